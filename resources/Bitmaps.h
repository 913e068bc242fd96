// Bitmaps and icons of the shared resource set. They are drawn by code, so the
// resource set is plain source.
#pragma once

#include "quol_types.h"

class QIcon;
class QPixmap;

namespace quol {

// "BITMAP_2" (the about box picture) or a number such as "135"; null if unknown.
HBITMAP LoadResourceBitmap(const char* name);
void DeleteResourceBitmap(HBITMAP bitmap);
const QPixmap* PixmapOf(HBITMAP bitmap);

// Icon 1009 is the application icon; unknown ids give it as well.
QIcon ResourceIcon(int id);

} // namespace quol
