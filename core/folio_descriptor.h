/*
 * A file descriptor owned for a scope: closed when its owner goes.
 */
#pragma once

#include <algorithm>
#include <climits>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>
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

/* The path of what descriptor is open on, as /proc/self/fd names it for this
 * process; empty where /proc cannot tell (none mounted, a pipe, a socket). */
inline std::string folio_descriptor_path( int descriptor )
{
	char link[ 64 ];
	char path[ PATH_MAX ];

	std::snprintf( link, sizeof( link ), "/proc/self/fd/%d", descriptor );

	const ssize_t length = descriptor < 0 ? -1 : ::readlink( link, path, sizeof( path ) - 1 );

	if( length <= 0 || path[ 0 ] != '/' )
	{
		return {};
	}
	return std::string( path, static_cast<size_t>( length ) );
}

/* The names of a path, its empty ones left out: "/a//b/" gives "a" and "b". */
inline std::vector<std::string_view> folio_path_names( std::string_view path )
{
	std::vector<std::string_view> names;
	size_t start = 0;

	while( start < path.size() )
	{
		const size_t slash = std::min( path.find( '/', start ), path.size() );

		if( slash > start )
		{
			names.push_back( path.substr( start, slash - start ) );
		}
		start = slash + 1;
	}
	return names;
}
