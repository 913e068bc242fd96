// Helpers for projective rectification that need no image: solving the 8x8
// system of the eight transform coefficients, and reading point files.
#pragma once

#include "quol_types.h"

// Gaussian elimination with partial pivoting on the augmented 8x9 matrix a
// (column 8 the right-hand side), modified in place. Returns 1 with the
// solution in solution[0..7], or 0 when the system is singular: a pivot
// column without a nonzero entry, or a pivot below 1e-6 of the first pivot
// in magnitude (the last pivot included, so no division by zero can happen).
QUOL_API int Gauss(double a[8][9], double* solution);

// Reads a point file (*.pkt): five lines of two decimal integers (x, then y;
// the rest of a line is ignored, lines may be of any length). Lines 1 to 4 go
// to xs[0..3], ys[0..3], line 5 to *x5, *y5. When the file cannot be opened
// the user picks one in the open dialog. Returns 1 when all five lines were
// read; otherwise 0, with the values read so far stored. Never raises a
// library error.
QUOL_API int Get_xyP_pix(const char* fileName, int* xs, int* ys, int* x5, int* y5);
