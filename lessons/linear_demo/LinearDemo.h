// Linear grey-value transformation g' = mult*g + add: the student steps add
// and mult with the pad's arrows and sees the result, both histograms and a
// graph of the mapping with the grey-value ranges before and after.
#pragma once

#include "quol.h"

class LinearDemo : public LessonApplication {
public:
    void TyxMain() override;

private:
    struct Range {
        int min;
        int max;
    };

    void showHelp();
    // Smallest and largest grey value, without the last row and column.
    static Range greyRange(TyxDIBitmap& image);
    // The graph: grey values g along x at g/2, g' along y at 127 - g'/2.
    static void drawBars(TyxWorkbench& graph, Range orig, Range res);
    static void drawGuides(TyxWorkbench& graph, Range orig, Range res, bool falling);
};
