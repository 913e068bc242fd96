// Binarisation with a global threshold: the student moves the threshold with
// the pad's arrows and watches the binarised image and the histogram follow.
#pragma once

#include "quol.h"
#include "LessonWorkbench.h"

class BinarisierungDemo : public LessonApplication {
public:
    void TyxMain() override;

private:
    void load(LessonWorkbench& source, TyxBitmapWindow& window);
};
