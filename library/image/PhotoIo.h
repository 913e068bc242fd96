// The common picture formats (PNG, JPEG, TIFF, PGM/PPM, GIF) for students'
// own photos: decoded a row at a time by the formats' own libraries straight
// into the block of an 8-bit or a 24-bit image, and PNG written from one.
#pragma once

#include <functional>
#include <string>

namespace quol::fmt {

// The second filter of the image classes' dialogs, after their own BMP filter.
extern const char* const kPhotoOpenFilter;
extern const char* const kPngSaveFilter;

// Whether a file name ends in one of the picture formats' extensions.
bool IsPhotoName(const std::string& name);
bool IsPngName(const std::string& name);

enum class PhotoVerdict { Read, Unreadable, TooLarge };

// Reads the picture at the native path into a new block for an image of
// `bitCount` bits: colours for 24 bits; for 8 bits palette pictures keep
// their indices and palette, grey ones their values, colour ones become grey
// through the ITU-R BT.601 weights (0.299 R + 0.587 G + 0.114 B, rounded).
// A file cut short or damaged is Unreadable; a picture no image block can
// hold is TooLarge before anything is decoded. `pump`, when given, is called
// now and then during the decode; what it throws ends the read.
PhotoVerdict DecodePhoto(const std::string& nativePath, int bitCount, void*& block,
                         const std::function<void()>& pump = {});

// Writes the block of an 8-bit (palette) or 24-bit image as PNG to the native
// path, replacing the file only when it is complete.
bool WritePng(const std::string& nativePath, void* block, int bitCount);

} // namespace quol::fmt
