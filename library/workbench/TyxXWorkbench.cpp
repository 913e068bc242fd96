/*
 * Hands construction and assignment on to the base workbench and draws a five-pixel plus mark.
 */
#include "TyxXWorkbench.h"

#include "OperatorFrame.h"

TyxXWorkbench::TyxXWorkbench(unsigned short cx, unsigned short cy) : TyxWorkbench(cx, cy) {}
TyxXWorkbench::TyxXWorkbench(TyxDIBitmap& src) : TyxWorkbench(src) {}
// The cast selects the base constructor for a plain TyxDIBitmap, as in the constructor above.
TyxXWorkbench::TyxXWorkbench(TyxXWorkbench& src) : TyxWorkbench(static_cast<TyxDIBitmap&>(src)) {}
TyxXWorkbench::TyxXWorkbench(void* hDIB) : TyxWorkbench(hDIB) {}
TyxXWorkbench::~TyxXWorkbench() {}

TyxXWorkbench& TyxXWorkbench::operator=(TyxXWorkbench& src)
{
    TyxWorkbench::operator=(src);
    return *this;
}

void TyxXWorkbench::Marke(int x, int y, BYTE colour)
{
    // Tested before the first write, so a refused mark changes no pixel. Width 5 admits x from 1
    // to 3; a side below 3 admits none.
    if (x < 1 || x > Width() - 2 || y < 1 || y > Height() - 2) {
        quol::op::Report(20008, "TyxXWorkbench::Marke");
        return;
    }
    SetPixel(x, y, colour);
    SetPixel(x - 1, y, colour);
    SetPixel(x + 1, y, colour);
    SetPixel(x, y - 1, colour);
    SetPixel(x, y + 1, colour);
}
