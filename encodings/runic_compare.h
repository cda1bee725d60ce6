/*
 * Results of the string compare functions of the text encodings: the order of
 * code point values, not of any collation.
 */
#pragma once

enum RUNIC_COMPARE_RESULTS : int
{
	RUNIC_COMPARE_LESS    = 0,
	RUNIC_COMPARE_EQUAL   = 1,
	RUNIC_COMPARE_GREATER = 2,
};
