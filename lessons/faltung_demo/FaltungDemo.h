// 3x3 convolution: the student edits the matrix and sees the result scaled
// by the mask's possible range and by the range actually reached. For the
// small ASCII image the numbers behind the pictures are listed as well.
#pragma once

#include "quol.h"

class FaltungDemo : public LessonApplication {
public:
    void TyxMain() override;

private:
    struct Images {
        TyxWorkbench input;
        TyxWorkbench theoretical;
        TyxWorkbench actual;
        TyxBitmapWindow inputWindow;
        TyxBitmapWindow theoreticalWindow;
        TyxBitmapWindow actualWindow;
    };

    void showHelp();
    void convolutionLoop(Images& images, int ascii);
    void listInputExcerpt(TyxListBox& list, TyxWorkbench& input);
    void listResultExcerpt(TyxListBox& list, TyxWorkbench& input, double matrix[3][3], double excerpt[5]);
};
