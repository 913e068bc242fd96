// The operator class: a grey-value image that stores the result of the last
// operator applied to it. Every operator takes its source(s) by reference,
// resizes the workbench to the source and writes the result pixels.
//
// Arithmetic: integer division and float-to-int conversion truncate toward
// zero; "clamped" means limited to 0..255. Operators marked "in place" may
// take the workbench itself as source; all others report error 20020.
// Neighbourhood operators set the frame where their window does not fit to 0.
#pragma once

#include "quol_types.h"

#include "TyxDIBitmap.h"

// Result transformation of Add_Pic. A fixed type: every int is a value
// (an unknown one is refused at run time, not undefined).
enum ADD_TR : int {
    ADD_CUT = 0,   // a + b, limited to 255
    ADD_HALF = 1,  // (a + b) / 2
    ADD_SCALE = 2, // range normalisation of a + b
};

// Result transformation of Sub_Pic.
enum SUB_TR : int {
    SUB_CUT = 4,       // a - b, negative values 0
    SUB_ABS = 5,       // |a - b|
    SUB_SCALE = 6,     // range normalisation of a - b
    SUB_ABS_SCALE = 7, // range normalisation of |a - b|
};

class QUOL_API TyxWorkbench : public TyxDIBitmap {
public:
    TyxWorkbench(int cx = 0, int cy = 0);
    TyxWorkbench(void* hDIB);
    TyxWorkbench(TyxDIBitmap& src);
    TyxWorkbench(TyxWorkbench& src);
    virtual ~TyxWorkbench();
    TyxWorkbench& operator=(TyxWorkbench& src);

    // ---- Point operations -------------------------------------------------

    // In place. b where v > t, else a.
    void Binarize(TyxDIBitmap& src, BYTE t, BYTE a, BYTE b);
    // In place. lo = min(t1, t2), hi = max: v <= lo -> a, lo < v <= hi -> m, v > hi -> b.
    void Bin_Window(TyxDIBitmap& src, BYTE t1, BYTE t2, BYTE a, BYTE m, BYTE b);
    // In place. 255 - v.
    void Invert(TyxDIBitmap& src);
    // v*f + o in double, truncated, clamped.
    void Lin_Gw_Trans(TyxDIBitmap& src, float f, float o);
    // Maps [lo, hi] linearly onto [a, b] (b < a inverts), clamped:
    // (v*(b - a) + a*hi - b*lo + d/2) / d with d = hi - lo. Mode 1: lo, hi = 0, 255;
    // mode 2: the image's extremes; mode 3: the 1 % clipping bounds. hi = lo gives a.
    void Lin_Gw_Int(TyxDIBitmap& src, int a, int b, int mode);
    // Histogram equalisation: L[k] = trunc(S[k]*256/N + 0.5), minus 1 when > 0, at most 255.
    void Equ_Gw_Tr(TyxDIBitmap& src);
    // 256 * (v/256)^(1/g) in double, truncated; g in [0.2, 4.5].
    void Gamma(TyxDIBitmap& src, float g);
    // Keeps the k (1..7) upper bits: (v / 2^(8-k)) * 2^(8-k).
    void ReduceColor(TyxDIBitmap& src, BYTE k);
    // Grey-level slicing at n ascending thresholds: the first i with v <= thr[i]
    // gives col[i] (v without colours); above the last, col[n] (0 without colours).
    void Polyrize(TyxDIBitmap& src, BYTE* thr, BYTE n, BYTE* col);
    // Bit p of v: mode 1 keeps v where set, else a; other modes b where set, else a.
    void Bitplane(TyxDIBitmap& src, BYTE p, int mode, BYTE a, BYTE b);
    // In place. p % of the pixels (rand() % 100 < p) move by +-amp where that stays
    // inside 0..255. Seeds rand() with the time, reseeds it with 1 afterwards.
    void Rauschen(TyxDIBitmap& src, BYTE p, BYTE amp);

    // ---- Neighbourhood filters (3x3 window unless noted; frame 0) --------
    // The gradient operators map their raw value g onto 0..255 by the range
    // normalisation over the interior: (255*g - 255*lo + d/2) / d, d = hi - lo or 1.

    // g = |p(0,0) - p(1,1)| + |p(1,0) - p(0,1)|; frame: last row and column.
    void RobertsKreuz(TyxDIBitmap& src);
    // g = |vertical Sobel| + |horizontal Sobel|.
    void Sobel(TyxDIBitmap& src);
    // Largest |response| of the eight compass masks (+5 on three neighbours, -3
    // on five). With bDirection != 0 returns the handle of a direction image
    // (codes 0..8, coloured palette) that the caller owns; otherwise null.
    void* Kirsch(TyxDIBitmap& src, int bDirection);
    // g = N + W + E + S - 4*Z.
    void Laplace(TyxDIBitmap& src);
    // (w*Z + sum of the eight neighbours) / (w + 8).
    void Mittelwert(TyxDIBitmap& src, BYTE w);
    // Median of the window.
    void Median(TyxDIBitmap& src);
    // Rank code 0..8: s[r] of the sorted window; 9..16: derived ranks.
    void Rang_Op(TyxDIBitmap& src, BYTE r);
    // Correlation with the coefficients trunc(m*250) (|m| <= 255), scaled by mode:
    // 1 fixed 0..63750, 2 theoretical range, 3 actual range, 4 actual range then
    // 1 % clipping stretch.
    void Conv(TyxDIBitmap& src, double m[3][3], BYTE mode);
    // 5x5 window: mean of the 3x3 sub-window with the smallest spread; frame of 2.
    void Ueberstich(TyxDIBitmap& src);
    // Mean of the pixel group (variant 1: four-pixel corners, 2: lines of three)
    // with the smallest max - min spread.
    void UeberSt3(TyxDIBitmap& src, BYTE variant);
    // Z - ((N + W - 4*Z + E + S) * q) / 100, clamped; q in 0..100.
    void Kontrast(TyxDIBitmap& src, BYTE q);
    // Number of neighbours darker (mode 1, centre lowered by a) or brighter
    // (mode 0, centre raised by a) than the centre.
    void Monotonie(TyxDIBitmap& src, BYTE a, BYTE mode);

    // Two-image and geometric operations
    // Both sources must differ from the workbench (20020) and have equal sizes
    // (20006), checked in that order; a is the pixel of the first, b of the second.

    // min(a, b); pumps per row.
    void MIN_Pic(TyxDIBitmap& a, TyxDIBitmap& b);
    // max(a, b); pumps per row.
    void MAX_Pic(TyxDIBitmap& a, TyxDIBitmap& b);
    // bTrue where a = marker and b = marker, else bFalse; pumps per row.
    void AND_Pic(TyxDIBitmap& a, TyxDIBitmap& b, BYTE marker, BYTE bFalse, BYTE bTrue);
    // bTrue where a = marker or b = marker, else bFalse.
    void OR_Pic(TyxDIBitmap& a, TyxDIBitmap& b, BYTE marker, BYTE bFalse, BYTE bTrue);
    // a + b limited to 255, (a + b) / 2, or a + b range-normalised over the image.
    // Any other tr writes nothing (the workbench is only resized).
    void Add_Pic(TyxDIBitmap& a, TyxDIBitmap& b, ADD_TR tr);
    // a - b with negatives 0, |a - b|, or a - b / |a - b| range-normalised over
    // the image. Any other tr writes nothing.
    void Sub_Pic(TyxDIBitmap& a, TyxDIBitmap& b, SUB_TR tr);
    // Separable area averaging to cx x cy (cx, cy >= 1, cx*cy <= 1280*1024, else
    // 20017): every target pixel is the covered-fraction-weighted mean of its
    // source area, in double, truncated after the horizontal and again after
    // the vertical pass. Uses a temporary block of cx * source-height bytes.
    void ScaleXY(TyxDIBitmap& src, int cx, int cy);
    // ScaleXY to 2W x 2H; its exception comes back as "TyxWorkbench::Zoom2 [...]".
    void Zoom2(TyxDIBitmap& src);
    // ScaleXY to W/2 x H/2; its exception comes back as "TyxWorkbench::Reduce2 [...]".
    void Reduce2(TyxDIBitmap& src);
    // Quarter turn counter-clockwise on the screen: (x, y) -> (y, W - 1 - x), size H x W.
    void Rotate90(TyxDIBitmap& src);

protected:
    // Identity check of both sources, size check and resize of the two-image
    // operators; 0 after a report or a failed resize.
    int _TwoImageFrame(TyxDIBitmap& a, TyxDIBitmap& b, const char* name);

protected:
    // Reports "TyxWorkbench::<name>": kind 0 error 20006 (sizes differ),
    // kind 1 error 20020 (source is the workbench); other kinds nothing.
    void _ThrowIdentErr(const char* name, int kind);
    // Identity check of the operator frame: 0 after reporting 20020 when src
    // is this workbench, else 1.
    int _NotSelf(const TyxDIBitmap& src, const char* name)
    {
        if (&src != this)
            return 1;
        _ThrowIdentErr(name, 1);
        return 0;
    }
};
