// Reading BMP files of every common kind into the block of an 8-bit or a
// 24-bit image: OS/2 and Windows headers of every version, top-down rows,
// 1, 2, 4 and 8 bits with short palettes, RLE4 and RLE8, 16 and 32 bits with
// and without bit fields. Both image classes read through this one place.
#pragma once

#include "TyxFile.h"
#include "quol_types.h"

namespace quol::fmt {

// What a BMP reader makes of a file.
enum class BmpVerdict {
    Read,     // the block holds the image
    NotBmp,   // no "BM" at the start: nothing to report
    Refused,  // a kind the target cannot take, or a broken file
    TooLarge, // a whole file whose picture the memory (or the image limit) cannot hold
};

// Reads the open file into a new block for an image of `bitCount` bits (8:
// 40-byte header, 256 colour entries, indices; 24: 40-byte header, BGR rows).
// Palette files become indices for 8 bits and are looked up for 24 bits;
// colour files are refused for 8 bits. Only the bytes the image needs are
// kept. `block` is null unless the verdict is Read.
BmpVerdict DecodeBmp(TyxFile& file, int bitCount, void*& block);

} // namespace quol::fmt
