// Plane projective transform: forward-mapped bounding box, backward sampling.
#include "TyxXWorkbench.h"

#include "OperatorFrame.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Coordinates beyond this cannot give an image we could hold, and every
// integer below it converts exactly.
constexpr double kCoordinateLimit = 1073741824.0; // 2^30

struct Forward {
    const double* h;
    void map(double x, double y, double& X, double& Y) const
    {
        const double d = h[6] * x + h[7] * y + 1;
        X = (h[0] * x + h[1] * y + h[2]) / d;
        Y = (h[3] * x + h[4] * y + h[5]) / d;
    }
};

// Truncation toward zero for a value already known to lie inside the int range.
inline int truncInt(double v) { return static_cast<int>(v); }

inline bool representable(double v) { return v > -kCoordinateLimit && v < kCoordinateLimit; }

} // namespace

void TyxXWorkbench::ProjTrans(TyxDIBitmap& src, double* h, int interpolation, int* xMin, int* yMin)
{
    if (&src == this) {
        quol::op::Report(20020, "TyxXWorkbench::ProjTrans");
        return;
    }
    const int w = src.Width(), hs = src.Height();
    const Forward f{h};
    const double cx[4] = {0.0, w - 1.0, 0.0, w - 1.0};
    const double cy[4] = {0.0, 0.0, hs - 1.0, hs - 1.0};
    double lowX = 0, highX = 0, lowY = 0, highY = 0;
    for (int i = 0; i < 4; ++i) {
        double X, Y;
        f.map(cx[i], cy[i], X, Y);
        // A corner on the horizon (or coefficients that are not numbers)
        // has no place in a target image.
        if (!(std::fabs(X) < kCoordinateLimit) || !(std::fabs(Y) < kCoordinateLimit)) {
            quol::op::Report(20017, "TyxXWorkbench::ProjTrans");
            return;
        }
        if (i == 0 || X < lowX)
            lowX = X;
        if (i == 0 || X > highX)
            highX = X;
        if (i == 0 || Y < lowY)
            lowY = Y;
        if (i == 0 || Y > highY)
            highY = Y;
    }
    const int x0 = truncInt(lowX), x1 = truncInt(highX) + 1;
    const int y0 = truncInt(lowY), y1 = truncInt(highY) + 1;
    const long long tw = static_cast<long long>(x1) - x0 + 1, th = static_cast<long long>(y1) - y0 + 1;
    if (tw > INT_MAX || th > INT_MAX) {
        quol::op::Report(20035, "TyxXWorkbench::ProjTrans");
        return;
    }
    if (!ReAlloc(static_cast<int>(tw), static_cast<int>(th)))
        return;
    quol::op::WaitCursor cursor;

    // The inverse map's coefficients, each factor and product as in
    // xs = ((h5 h7 - h4) X + (h1 - h7 h2) Y + h4 h2 - h5 h1)
    //    / ((h4 h6 - h3 h7) X + (h7 h0 - h6 h1) Y + h3 h1 - h4 h0), ys likewise.
    const double ax = h[5] * h[7] - h[4], bx = h[1] - h[7] * h[2], cx1 = h[4] * h[2], cx2 = h[5] * h[1];
    const double dx = h[4] * h[6] - h[3] * h[7], ex = h[7] * h[0] - h[6] * h[1], fx1 = h[3] * h[1], fx2 = h[4] * h[0];
    const double ay = h[5] * h[6] - h[3], by = h[0] - h[6] * h[2], cy1 = h[3] * h[2], cy2 = h[5] * h[0];
    const double dy = h[3] * h[7] - h[4] * h[6], ey = h[6] * h[1] - h[7] * h[0], fy1 = h[4] * h[0], fy2 = h[3] * h[1];

    // Source row l (counted upward) lies l strides above the bottom row. A
    // source without pixels leaves every target pixel outside it.
    const bool sampling = (interpolation == 0 || interpolation == 1) && src.GetHandle() && w > 0 && hs > 0;
    const BYTE* bottom = sampling ? src.Row(hs - 1) : nullptr;
    const long stride = src.GetStride();
    // Bands of target rows, Y upward from y0; one row at a time on one thread, pumping before each.
    quol::op::ForBands(y0, y1 + 1, static_cast<int>(tw), true, [&](int Y0, int Y1) {
        std::vector<double> rowXs(static_cast<std::size_t>(tw)), rowYs(rowXs.size());
        for (int Y = Y0; Y < Y1; ++Y) {
            BYTE* out = Row(y1 - Y);
            if (!sampling) {
                std::memset(out, 0, static_cast<std::size_t>(tw));
                continue;
            }
            const double bxY = bx * Y, exY = ex * Y, byY = by * Y, eyY = ey * Y;
            // Source positions of the whole row first; two at a time where the
            // processor can, with the very same operations in the same order.
            int X = x0;
#if defined(__SSE2__)
            for (; X + 1 <= x1; X += 2) {
                const __m128d Xv = _mm_set_pd(X + 1.0, static_cast<double>(X));
                auto lin = [&](double a, double bY, double c1, double c2) {
                    return _mm_sub_pd(_mm_add_pd(_mm_add_pd(_mm_mul_pd(_mm_set1_pd(a), Xv), _mm_set1_pd(bY)),
                                                 _mm_set1_pd(c1)),
                                      _mm_set1_pd(c2));
                };
                _mm_storeu_pd(&rowXs[X - x0], _mm_div_pd(lin(ax, bxY, cx1, cx2), lin(dx, exY, fx1, fx2)));
                _mm_storeu_pd(&rowYs[X - x0], _mm_div_pd(lin(ay, byY, cy1, cy2), lin(dy, eyY, fy1, fy2)));
            }
#endif
            for (; X <= x1; ++X) {
                rowXs[X - x0] = (ax * X + bxY + cx1 - cx2) / (dx * X + exY + fx1 - fx2);
                rowYs[X - x0] = (ay * X + byY + cy1 - cy2) / (dy * X + eyY + fy1 - fy2);
            }
            for (int i = 0; i < tw; ++i) {
                const double xs = rowXs[i], ys = rowYs[i];
                int value = 0;
                // Positions beyond the int range lie outside every source.
                if (representable(xs) && representable(ys)) {
                    int k = truncInt(xs), l = truncInt(ys);
                    const double fxs = xs - k, fys = ys - l;
                    if (interpolation == 0) {
                        if (fxs >= 0.5)
                            ++k;
                        if (fys >= 0.5)
                            ++l;
                        if (k >= 0 && k < w && l >= 0 && l < hs)
                            value = bottom[l * stride + k];
                    } else if (xs >= 0.0 && ys >= 0.0 && k < w - 1 && l < hs - 1) {
                        // Tested before truncation: a position in (-1, 0) truncates
                        // to 0 but lies outside the source.
                        const BYTE* lower = bottom + l * stride;
                        const BYTE* upper = lower + stride;
                        const double p00 = lower[k], p10 = lower[k + 1], p01 = upper[k], p11 = upper[k + 1];
                        const double v = p00 + (p10 - p00) * fxs + (p01 - p00) * fys + fxs * fys * (p11 - p10 - p01 + p00);
                        value = truncInt(v);
                    }
                }
                out[i] = static_cast<BYTE>(value);
            }
        }
    });
    if (xMin)
        *xMin = x0;
    if (yMin)
        *yMin = y0;
}
