// Two-pass connected-component labelling: the first pass gives provisional
// labels row by row and collects their equivalences, the second shows the
// final components in colour.
#pragma once

#include "quol.h"

class ZhkDemo : public LessonApplication {
public:
    void TyxMain() override;

private:
    void showHelp();
    // Provisional labels of the binary image's interior into mark; one pad
    // stop (in step mode) after every row.
    void firstPass(TyxWorkbench& binary, TyxWorkbench& mark, TyxBitmapWindow& window, TyxLabel& table,
                   int n4Mode);
};
