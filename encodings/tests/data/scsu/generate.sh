#!/bin/sh
# Makes the SCSU fixtures: each text of ../text/ encoded by ICU's SCSU encoder
# (package icu-devtools). Run by hand from this folder; the output is checked in.
set -eu
for text in ../text/*.txt; do
	name=$(basename "$text" .txt)
	uconv -f UTF-8 -t SCSU < "$text" > "$name.scsu"
	# The encoder's output must decode back to the text with ICU's decoder too.
	uconv -f SCSU -t UTF-8 < "$name.scsu" | cmp -s - "$text"
done
