// Homogeneous 2D vectors: a point (x, y, w) with scale w, or the line
// x*X + y*Y + w = 0. Used by the Hough evaluation and by student programs.
#pragma once

#include "quol_types.h"

struct tagVEKTOR {
    double x;
    double y;
    double w;
    int index; // for a line found by the Hough search: its angle index
};

// Cross product a x b: the intersection of two lines or the line through two
// points. Normalised to w = 1 unless |w| <= 1e-6 (parallel lines, equal points),
// then the direction is returned as it is. index is left 0.
QUOL_API tagVEKTOR Kreuzprodukt(tagVEKTOR a, tagVEKTOR b);

// a * b.
QUOL_API double mu(double a, double b);
