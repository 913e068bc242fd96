/*
 * Leaves construction and assignment to the base bitmap and reports unsuitable operator sources by
 * operator name.
 */
#include "TyxWorkbench.h"

#include "OperatorFrame.h"

#include <cstdio>

TyxWorkbench::TyxWorkbench(int cx, int cy) : TyxDIBitmap(cx, cy) {}
TyxWorkbench::TyxWorkbench(void* hDIB) : TyxDIBitmap(hDIB) {}
TyxWorkbench::TyxWorkbench(TyxDIBitmap& src) : TyxDIBitmap(src) {}
TyxWorkbench::TyxWorkbench(TyxWorkbench& src) : TyxDIBitmap(src) {}
TyxWorkbench::~TyxWorkbench() {}

TyxWorkbench& TyxWorkbench::operator=(TyxWorkbench& src)
{
    // The class adds no data members, so base assignment suffices.
    TyxDIBitmap::operator=(src);
    return *this;
}

void TyxWorkbench::_ThrowIdentErr(const char* name, int kind)
{
    char where[128];
    // Longer text is cut to 127 characters plus the terminator.
    std::snprintf(where, sizeof where, "TyxWorkbench::%s", name);
    if (kind == 0)
        quol::op::Report(20006, where);
    else if (kind == 1)
        quol::op::Report(20020, where);
}
