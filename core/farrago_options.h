/*
 * The options that every program reading a byte range shares: -o offset,
 * -s size (0: the size of the file) and -v.
 */
#pragma once

#include <cstdint>

#include "core/farrago.h"

namespace farrago {

/* -o offset, -s size (0: the file size) and -v. */
struct range_options
{
	int64_t offset = 0; /* -o */
	uint64_t size  = 0; /* -s, a negative value becoming a large size */
	int verbose    = 0; /* -v */
};

/* The parse_options handler for -o, -s and -v; other options are left to the
 * program (accepted here). */
option_status range_option(
	range_options &options,
	int option,
	const char *argument );

} // namespace farrago
