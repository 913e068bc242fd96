// The lessons' workbench: an operator image that carries the histogram of
// its source with it, so one object holds a result and its histogram.
#pragma once

#include "TyxHistogramm.h"
#include "TyxWorkbench.h"

class LessonWorkbench : public TyxWorkbench {
public:
    LessonWorkbench();
    // Members go first: histo is destroyed before the workbench.
    ~LessonWorkbench() override;

    TyxHistogramm histo;
};
