/*
 * Owns a handle of this suite's libraries (a file, a bit stream, a tree, a
 * document) for the scope that created it, and frees it on the way out
 * without a message: the paths that leave early have reported their own
 * failure. A path that succeeds frees the handle itself first, through
 * address(), and reports a failure to free; handed_over() gives up a handle
 * that another owner took.
 */
#pragma once

#include "core/mishap_error.h"

template <typename Handle, int ( *Free )( Handle **, mishap_error_t ** )>
class handle_owner
{
public:
	handle_owner() = default;
	handle_owner( const handle_owner & ) = delete;
	handle_owner &operator=( const handle_owner & ) = delete;
	~handle_owner() { Free( &handle_, nullptr ); }

	Handle *get() const { return handle_; }
	Handle **address() { return &handle_; }
	explicit operator bool() const { return handle_ != nullptr; }
	void handed_over() { handle_ = nullptr; }

private:
	Handle *handle_ = nullptr;
};
