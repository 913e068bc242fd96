// The extended workbench: skeleton thinning, the Hough transform for straight
// lines with its evaluation chain, a marker, and the projective transform.
// The Hough and projective members use coordinates with the origin in the
// lower left corner (Y = H - 1 - y).
#pragma once

#include "quol_types.h"

#include "TyxProjective.h"
#include "TyxVektor.h"
#include "TyxWorkbench.h"

class QUOL_API TyxXWorkbench : public TyxWorkbench {
public:
    TyxXWorkbench(unsigned short cx = 0, unsigned short cy = 0);
    TyxXWorkbench(TyxDIBitmap& src);
    TyxXWorkbench(TyxXWorkbench& src);
    TyxXWorkbench(void* hDIB);
    virtual ~TyxXWorkbench();
    TyxXWorkbench& operator=(TyxXWorkbench& src);

    // Thins the nonzero objects of src to a skeleton (connectivity 4, or 8 for
    // any other value): cycles of four sub-passes, each removing in parallel the
    // simple non-end pixels whose west, east, north or south neighbour is 0,
    // until a cycle removes nothing. Kept pixels keep their value; the one-pixel
    // frame of the workbench is not written. May run in place.
    void Verduennung(TyxDIBitmap& src, int connectivity);

    // Adds the votes of every nonzero pixel of edges into the workbench, an
    // accumulator of nTheta columns (theta_k = k*pi/nTheta) and nRho rows
    // (row = nRho/2 - rho/3, truncated; rho = x*cos + Y*sin). A vote adds 4 to
    // a cell holding at most maximum - 4. nTheta or nRho < 1: the edge image's
    // size. Not cleared first. Pumps per edge-image row.
    void HoughTrafo(TyxDIBitmap& edges, int nTheta, int nRho, int maximum);
    // sums[i] = (sum of the cells > 100 of accumulator column i) / 50, drawn as
    // bars of colour 253 (sums[i] + 1 pixels from the bottom) into the workbench,
    // resized to the accumulator's width and `height` rows (its height when < 1).
    void HoughHisto(TyxDIBitmap& acc, int* sums, int height);
    // smoothed[i] = (s[i-2] + s[i-1] + 3 s[i] + s[i+1] + s[i+2]) / 7, indices
    // cyclic over the workbench width n (>= 4, else 20030); bars of colour 255.
    void Glaettung(int* sums, int* smoothed);
    // Marks with 2147483647 the highest local maximum of each run of nonzero
    // values that a zero ends within 1..n-2 (colour 254 in the bottom row);
    // every other entry 0. Width n >= 4, else 20030.
    void LokaMax(int* smoothed, int* markers);
    // For every marked column of this accumulator: its three largest cells are
    // set to 253, and every cell of the column holding 253 gives a line
    // (cos theta, sin theta, 3*(row - nRho/2), column). lines needs three
    // entries per marked column. Pumps per column.
    void Suche(int* markers, tagVEKTOR* lines);
    // Plus-shaped mark of five pixels; (x, y) must lie 1 pixel inside (20008).
    void Marke(int x, int y, BYTE colour);
    // Draws lines[0..8] as X*cos + Y*sin = -w with the angle index `index`.
    void Geraden(tagVEKTOR* lines, int nTheta, BYTE colour);

    // Resamples src through X = (h0 x + h1 y + h2) / (h6 x + h7 y + 1),
    // Y = (h3 x + h4 y + h5) / (h6 x + h7 y + 1) onto the bounding box of the
    // mapped corners (truncated minima, truncated maxima + 1), mapping every
    // target pixel back; interpolation 0 nearest, 1 bilinear, else all 0.
    // *xMin, *yMin (when not null) receive the box's lower left corner.
    // Corners mapped to infinity or to a box too large for memory are refused.
    void ProjTrans(TyxDIBitmap& src, double* h, int interpolation, int* xMin, int* yMin);

private:
    // 1 when pixel (x, y) of image may be removed: not an end point and its
    // connectivity number is 1.
    int EinPunkt(int x, int y, TyxDIBitmap& image, int connectivity);
};
