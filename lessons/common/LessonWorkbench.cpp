/*
 * Starts each workbench at 0 by 0, with its histogram default-constructed.
 */
#include "LessonWorkbench.h"

LessonWorkbench::LessonWorkbench() : TyxWorkbench(0, 0) {}

LessonWorkbench::~LessonWorkbench() = default;
