/*
 * A file descriptor owned for a scope: closed when its owner goes.
 */
#pragma once

#include <unistd.h>

/* Owns a file descriptor for a scope. */
class folio_descriptor
{
public:
	explicit folio_descriptor( int descriptor ) : descriptor_( descriptor ) {}
	~folio_descriptor()
	{
		if( descriptor_ != -1 )
		{
			::close( descriptor_ );
		}
	}
	folio_descriptor( const folio_descriptor & ) = delete;
	folio_descriptor &operator=( const folio_descriptor & ) = delete;
	folio_descriptor( folio_descriptor &&other ) noexcept : descriptor_( other.release() ) {}
	folio_descriptor &operator=( folio_descriptor &&other ) noexcept
	{
		if( this != &other )
		{
			if( descriptor_ != -1 )
			{
				::close( descriptor_ );
			}
			descriptor_ = other.release();
		}
		return *this;
	}

	int get() const { return descriptor_; }
	explicit operator bool() const { return descriptor_ != -1; }

	int release()
	{
		const int descriptor = descriptor_;

		descriptor_ = -1;
		return descriptor;
	}

private:
	int descriptor_;
};
