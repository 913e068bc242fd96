// Managing the DIB block behind an image handle, the same for every pixel
// depth: the images keep only their header and palette rules.
#pragma once

#include "quol_types.h"

#include <cstddef>

namespace quol {

// A new block of `bytes` bytes; null when that is 0 (too large) or memory is out.
void* AllocDibBlock(std::size_t bytes, bool zeroFill);

// Copies `bytes` bytes, never more than the source block holds (an adopted
// block may be shorter than its header claims).
void CopyDibBlockBytes(void* to, void* from, std::size_t bytes);

// Frees the block if the image owns it; either way the image has none after.
void ReleaseDibBlock(void*& block, int ownHandle);

// The block part of ReAlloc for `needed` bytes (0: too large). A missing
// block is allocated zero-filled and `fresh` set; one whose size is off
// (short, or more than 40 bytes long) is resized. False when that fails:
// an own block is freed then, and `block` is null.
bool FitDibBlock(void*& block, int& ownHandle, std::size_t needed, bool& fresh);

// Size fields of a header after a resize, left alone when they fit already.
void FitDibHeader(BITMAPINFOHEADER& header, int cx, int cy, int stride);

} // namespace quol
