// Grey-value histogram of an 8-bit image that draws itself: a 256 x 256
// image with a small palette (0 white background, 1/2 dark green/green bars
// below/from the marker, 3..5 the same under the cumulative curve, 6 black
// grid). Counting, drawing and the cumulative sums are separate calls.
#pragma once

#include "quol_types.h"

#include "TyxDIBitmap.h"

class QUOL_API TyxHistogramm : public TyxDIBitmap {
public:
    TyxHistogramm();
    TyxHistogramm(TyxHistogramm& src);
    virtual ~TyxHistogramm();
    TyxHistogramm& operator=(TyxHistogramm& src);

    // Counts the grey values of img and remembers its size.
    void Calc_Histo(TyxDIBitmap& img);
    // Draws the bars (at least one pixel for every occurring value) over the
    // 1 % grid; bars below `marker` dark green, from it on green.
    void Create_Histo(BYTE marker);
    // New count of 1..254: (old[v-1] + old[v] + old[v+1]) / 3.
    void Smooth_Histo();
    void Calc_Cumu();
    // Adds 3 to the palette index under the cumulative curve, with its top
    // line and, over an undrawn picture, its 10 % grid.
    void Create_Cumu();

    unsigned long& operator[](BYTE v) { return m_Histo[v]; }
    unsigned long GetValue_Histo(BYTE v) { return m_Histo[v]; }
    void SetValue_Histo(BYTE v, unsigned long n) { m_Histo[v] = n; }
    long& operator()(BYTE v) { return m_Cumu[v]; }
    long GetValue_Cumu(BYTE v) { return m_Cumu[v]; }
    void SetValue_Cumu(BYTE v, long n) { m_Cumu[v] = n; }

    // Text listings (CR LF); a null name asks with the save dialog.
    void Print_Histo(const char* name);
    void Print_Cumu(const char* name);

protected:
    unsigned long m_Histo[256];
    long m_Cumu[256];
    int m_nSrcWidth;
    int m_nSrcHeight;
    int m_bHistoDrawn;

private:
    void setPalette();
    void hLine(int y, BYTE colour);
    void printListing(const char* name, bool cumulative);
};
