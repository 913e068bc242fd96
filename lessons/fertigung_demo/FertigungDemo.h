// An inspection chain on the image of a workpiece: automatic threshold,
// connected components, removal of the components on the border, area,
// centroid, axis and grip points in pixel and world coordinates, and a
// disturbance found by a closing, framed in the final picture.
#pragma once

#include "quol.h"
#include "LessonWorkbench.h"

class FertigungDemo : public LessonApplication {
public:
    void TyxMain() override;

private:
    struct Box {
        int xmin = 1000;
        int ymin = 1000;
        int xmax = 0;
        int ymax = 0;
        bool found = false;
    };
    struct Grip {
        int g1x = 0;
        int g1y = 0;
        int g2x = 0;
        int g2y = 0;
    };
    // Images and windows of one run.
    struct Stages {
        LessonWorkbench input;
        LessonWorkbench binary;
        LessonWorkbench label;
        LessonWorkbench inner;
        LessonWorkbench object;
        LessonWorkbench disturbance;
        LessonWorkbench final;
        LessonWorkbench difference;
        TyxBitmapWindow inputWindow;
        TyxBitmapWindow histoWindow;
        TyxBitmapWindow binaryWindow;
        TyxBitmapWindow labelWindow;
        TyxBitmapWindow innerWindow;
        TyxBitmapWindow objectWindow;
        TyxBitmapWindow differenceWindow;
        TyxBitmapWindow disturbanceWindow;
        TyxBitmapWindow finalWindow;
    };

    void loadInput(Stages& s);
    void binarise(Stages& s);
    // The threshold where the cumulative histogram rises least over four
    // grey values, between the darkest 1100 pixels and the brightest 4 %.
    int searchThreshold(Stages& s);
    int askDemoMode();
    void labelComponents(Stages& s, int mode);
    void removeBorderComponents(Stages& s);
    Grip measureObject(Stages& s);
    Box findDisturbance(Stages& s);
    void showFinal(Stages& s, const Box& box, const Grip& grip);
};
