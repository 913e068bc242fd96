// Rank-order operators: the student chains erosion, dilation, median and
// range, each applied to the loaded image or to the last intermediate result,
// chosen from a menu in a list box.
#pragma once

#include "quol.h"

class RangfolgeDemo : public LessonApplication {
public:
    void TyxMain() override;

private:
    enum { kImages = 5 };
    struct Chain {
        TyxWorkbench image[kImages]; // 0 the loaded image, 1..4 the results in order
        TyxBitmapWindow window[kImages];
    };

    void showHelp(TyxListBox& list);
    void fillMenu(TyxListBox& list, int n);
    // Result `to` = rank operator `code` applied to image `from`; shown and,
    // for the ASCII image, written for checking by hand.
    void apply(Chain& chain, int from, int to, BYTE code, int ascii);
};
