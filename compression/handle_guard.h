/*
 * Owns a handle of this library (a bit stream, a Huffman tree) for the scope
 * that created it and frees it on the way out without a message: the paths
 * that leave early have reported their own failure. A path that succeeds
 * frees the handle itself first, and reports a failure to free.
 */
#pragma once

#include "core/mishap_error.h"

template <typename Handle, int ( *Free )( Handle **, mishap_error_t ** )>
struct handle_guard
{
	Handle *handle = nullptr;

	handle_guard() = default;
	handle_guard( const handle_guard & ) = delete;
	handle_guard &operator=( const handle_guard & ) = delete;
	~handle_guard() { Free( &handle, nullptr ); }
};
