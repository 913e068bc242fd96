// Plane projective transform: forward-mapped bounding box, backward sampling.
#include "TyxXWorkbench.h"

#include "OperatorFrame.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <vector>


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


// Source coordinate of the target pixels X = x0 .. x0+n-1 of one row:
// (a X + bY + c1 - c2) / (d X + eY + f1 - f2), the very operations of the
// formula in its order, so the vector build gives the same doubles.
QUOL_ROW_KERNEL void positionsRow(int x0, int n, double a, double bY, double c1, double c2, double d, double eY,
                                  double f1, double f2, double* __restrict out)
{
    for (int i = 0; i < n; ++i) {
        const double X = x0 + i;
        out[i] = (a * X + bY + c1 - c2) / (d * X + eY + f1 - f2);
    }
}

// The rows below decide per pixel without branches: positions beyond the
// int range (or not numbers) lie outside every source, an outside pixel reads the
// first source pixel harmlessly and stores 0.
QUOL_ROW_KERNEL void nearestRow(const double* __restrict xs, const double* __restrict ys, int n,
                                const BYTE* __restrict bottom, long stride, int w, int hs, BYTE* __restrict out)
{
    for (int i = 0; i < n; ++i) {
        // Bitwise & rather than &&: every test is evaluated, no branch taken.
        const bool rep = (xs[i] > -kCoordinateLimit) & (xs[i] < kCoordinateLimit) & (ys[i] > -kCoordinateLimit) &
                         (ys[i] < kCoordinateLimit);
        const double x = rep ? xs[i] : 0.0, y = rep ? ys[i] : 0.0;
        int k = truncInt(x), l = truncInt(y);
        k += x - k >= 0.5;
        l += y - l >= 0.5;
        const bool in = rep & (static_cast<unsigned>(k) < static_cast<unsigned>(w)) &
                        (static_cast<unsigned>(l) < static_cast<unsigned>(hs));
        const long at = static_cast<long>(l) * stride + k;
        const BYTE v = bottom[in ? at : 0];
        out[i] = static_cast<BYTE>(v & -static_cast<int>(in));
    }
}

// Needs a source of at least 2 x 2 pixels. "Outside" is tested before the
// truncation: a position in (-1, 0) truncates to 0 but lies outside.
QUOL_ROW_KERNEL void bilinearRow(const double* __restrict xs, const double* __restrict ys, int n,
                                 const BYTE* __restrict bottom, long stride, int w, int hs, BYTE* __restrict out)
{
    for (int i = 0; i < n; ++i) {
        const bool rep = (xs[i] > -kCoordinateLimit) & (xs[i] < kCoordinateLimit) & (ys[i] > -kCoordinateLimit) &
                         (ys[i] < kCoordinateLimit);
        const double x = rep ? xs[i] : 0.0, y = rep ? ys[i] : 0.0;
        const int k = truncInt(x), l = truncInt(y);
        const double fxs = x - k, fys = y - l;
        const bool in = rep & (x >= 0.0) & (y >= 0.0) & (k < w - 1) & (l < hs - 1);
        const BYTE* lower = bottom + (in ? static_cast<long>(l) * stride + k : 0);
        const double p00 = lower[0], p10 = lower[1], p01 = lower[stride], p11 = lower[stride + 1];
        const double v = p00 + (p10 - p00) * fxs + (p01 - p00) * fys + fxs * fys * (p11 - p10 - p01 + p00);
        out[i] = in ? static_cast<BYTE>(truncInt(v)) : 0;
    }
}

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
    // Bands of target rows, Y upward from y0, pumping before each row on one thread.
    quol::op::ForBands(y0, y1 + 1, static_cast<int>(tw), true, [&](int Y0, int Y1) {
        std::vector<double> rowXs(static_cast<std::size_t>(tw)), rowYs(rowXs.size());
        for (int Y = Y0; Y < Y1; ++Y) {
            quol::op::PumpInBand();
            BYTE* out = Row(y1 - Y);
            if (!sampling) {
                std::memset(out, 0, static_cast<std::size_t>(tw));
                continue;
            }
            const double bxY = bx * Y, exY = ex * Y, byY = by * Y, eyY = ey * Y;
            positionsRow(x0, static_cast<int>(tw), ax, bxY, cx1, cx2, dx, exY, fx1, fx2, rowXs.data());
            positionsRow(x0, static_cast<int>(tw), ay, byY, cy1, cy2, dy, eyY, fy1, fy2, rowYs.data());
            if (interpolation == 0)
                nearestRow(rowXs.data(), rowYs.data(), static_cast<int>(tw), bottom, stride, w, hs, out);
            else if (w >= 2 && hs >= 2)
                bilinearRow(rowXs.data(), rowYs.data(), static_cast<int>(tw), bottom, stride, w, hs, out);
            else
                std::memset(out, 0, static_cast<std::size_t>(tw)); // no four pixels to take
        }
    });
    if (xMin)
        *xMin = x0;
    if (yMin)
        *yMin = y0;
}
