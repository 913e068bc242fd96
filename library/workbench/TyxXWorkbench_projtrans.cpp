// Plane projective transform: forward-mapped bounding box, backward sampling.
#include "TyxXWorkbench.h"

#include "OperatorFrame.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

#if defined(QUOL_AVX2)
#include <immintrin.h>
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

#if defined(QUOL_AVX2)
// Four 64-bit lane masks as four 32-bit lanes.
QUOL_AVX2_KERNEL inline __m128i narrowMask(__m256d m)
{
    return _mm256_castsi256_si128(
        _mm256_permutevar8x32_epi32(_mm256_castpd_si256(m), _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7)));
}

// The scalar rows' test: both positions inside (-2^30, 2^30), not numbers fail.
QUOL_AVX2_KERNEL inline __m256d representable(__m256d x, __m256d y)
{
    const __m256d lo = _mm256_set1_pd(-kCoordinateLimit), hi = _mm256_set1_pd(kCoordinateLimit);
    return _mm256_and_pd(_mm256_and_pd(_mm256_cmp_pd(x, lo, _CMP_GT_OQ), _mm256_cmp_pd(x, hi, _CMP_LT_OQ)),
                         _mm256_and_pd(_mm256_cmp_pd(y, lo, _CMP_GT_OQ), _mm256_cmp_pd(y, hi, _CMP_LT_OQ)));
}

// The low bytes of four 32-bit lanes to four target pixels.
QUOL_AVX2_KERNEL inline void storeFour(__m128i v, BYTE* out)
{
    const int four = _mm_cvtsi128_si32(
        _mm_shuffle_epi8(v, _mm_setr_epi8(0, 4, 8, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1)));
    std::memcpy(out, &four, 4);
}

// nearestRow four pixels at a time; a 32-bit gather whose top byte is the
// pixel (three bytes before the bottom row lie in the block's header).
QUOL_AVX2_KERNEL int nearestRowAvx2(const double* __restrict xs, const double* __restrict ys, int n,
                                    const BYTE* __restrict bottom, long stride, int w, int hs, BYTE* __restrict out)
{
    const __m256d half = _mm256_set1_pd(0.5);
    const __m128i wv = _mm_set1_epi32(w), hv = _mm_set1_epi32(hs), minus = _mm_set1_epi32(-1);
    const __m128i rowStep = _mm_set1_epi32(static_cast<int>(stride));
    const int* base = reinterpret_cast<const int*>(bottom - 3);
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m256d xr = _mm256_loadu_pd(xs + i), yr = _mm256_loadu_pd(ys + i);
        const __m256d rep = representable(xr, yr);
        const __m256d x = _mm256_and_pd(rep, xr), y = _mm256_and_pd(rep, yr);
        __m128i k = _mm256_cvttpd_epi32(x), l = _mm256_cvttpd_epi32(y);
        // k += x - k >= 0.5 (the mask is -1 where it holds)
        k = _mm_sub_epi32(k, narrowMask(_mm256_cmp_pd(_mm256_sub_pd(x, _mm256_cvtepi32_pd(k)), half, _CMP_GE_OQ)));
        l = _mm_sub_epi32(l, narrowMask(_mm256_cmp_pd(_mm256_sub_pd(y, _mm256_cvtepi32_pd(l)), half, _CMP_GE_OQ)));
        // 0 <= k < w and 0 <= l < hs
        const __m128i inX = _mm_and_si128(_mm_cmpgt_epi32(k, minus), _mm_cmpgt_epi32(wv, k));
        const __m128i inY = _mm_and_si128(_mm_cmpgt_epi32(l, minus), _mm_cmpgt_epi32(hv, l));
        const __m128i in = _mm_and_si128(narrowMask(rep), _mm_and_si128(inX, inY));
        const __m128i at = _mm_and_si128(in, _mm_add_epi32(_mm_mullo_epi32(l, rowStep), k));
        const __m128i v = _mm_and_si128(in, _mm_srli_epi32(_mm_i32gather_epi32(base, at, 1), 24));
        storeFour(v, out + i);
    }
    return i;
}

// bilinearRow four pixels at a time: the same tests and the same double
// operations in the same order (no fused multiply-add), the four neighbours
// taken by 32-bit gathers whose top two bytes are the pixel and its right
// neighbour (so a gather never reads past a row's end; two bytes before the
// bottom row lie in the block's header).
QUOL_AVX2_KERNEL int bilinearRowAvx2(const double* __restrict xs, const double* __restrict ys, int n,
                                     const BYTE* __restrict bottom, long stride, int w, int hs,
                                     BYTE* __restrict out)
{
    const __m256d zero = _mm256_setzero_pd();
    const __m128i wMax = _mm_set1_epi32(w - 1), hMax = _mm_set1_epi32(hs - 1);
    const __m128i rowStep = _mm_set1_epi32(static_cast<int>(stride));
    const __m128i byteMask = _mm_set1_epi32(0xFF);
    const int* base = reinterpret_cast<const int*>(bottom - 2);
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m256d xr = _mm256_loadu_pd(xs + i), yr = _mm256_loadu_pd(ys + i);
        const __m256d rep = representable(xr, yr);
        const __m256d x = _mm256_and_pd(rep, xr), y = _mm256_and_pd(rep, yr);
        const __m128i k = _mm256_cvttpd_epi32(x), l = _mm256_cvttpd_epi32(y);
        const __m256d fxs = _mm256_sub_pd(x, _mm256_cvtepi32_pd(k));
        const __m256d fys = _mm256_sub_pd(y, _mm256_cvtepi32_pd(l));
        const __m256d nonNeg = _mm256_and_pd(_mm256_cmp_pd(x, zero, _CMP_GE_OQ), _mm256_cmp_pd(y, zero, _CMP_GE_OQ));
        const __m128i in = _mm_and_si128(_mm_and_si128(narrowMask(_mm256_and_pd(rep, nonNeg)), _mm_cmpgt_epi32(wMax, k)),
                                         _mm_cmpgt_epi32(hMax, l));
        const __m128i at = _mm_and_si128(in, _mm_add_epi32(_mm_mullo_epi32(l, rowStep), k));
        const __m128i low = _mm_i32gather_epi32(base, at, 1);
        const __m128i high = _mm_i32gather_epi32(base, _mm_add_epi32(at, rowStep), 1);
        const __m256d p00 = _mm256_cvtepi32_pd(_mm_and_si128(_mm_srli_epi32(low, 16), byteMask));
        const __m256d p10 = _mm256_cvtepi32_pd(_mm_srli_epi32(low, 24));
        const __m256d p01 = _mm256_cvtepi32_pd(_mm_and_si128(_mm_srli_epi32(high, 16), byteMask));
        const __m256d p11 = _mm256_cvtepi32_pd(_mm_srli_epi32(high, 24));
        // p00 + (p10 - p00) * fxs + (p01 - p00) * fys + fxs * fys * (p11 - p10 - p01 + p00)
        __m256d v = _mm256_add_pd(p00, _mm256_mul_pd(_mm256_sub_pd(p10, p00), fxs));
        v = _mm256_add_pd(v, _mm256_mul_pd(_mm256_sub_pd(p01, p00), fys));
        const __m256d cross = _mm256_add_pd(_mm256_sub_pd(_mm256_sub_pd(p11, p10), p01), p00);
        v = _mm256_add_pd(v, _mm256_mul_pd(_mm256_mul_pd(fxs, fys), cross));
        const __m128i r = _mm_and_si128(in, _mm_and_si128(_mm256_cvttpd_epi32(v), byteMask));
        storeFour(r, out + i);
    }
    return i;
}
#endif

// The bounding box of the source corners' images; false for a corner on the
// horizon (or coefficients that are not numbers), which has no place in a
// target image.
bool cornerBounds(const Forward& f, int w, int hs, double& lowX, double& highX, double& lowY, double& highY)
{
    const double cx[4] = {0.0, w - 1.0, 0.0, w - 1.0};
    const double cy[4] = {0.0, 0.0, hs - 1.0, hs - 1.0};
    for (int i = 0; i < 4; ++i) {
        double X, Y;
        f.map(cx[i], cy[i], X, Y);
        if (!(std::fabs(X) < kCoordinateLimit) || !(std::fabs(Y) < kCoordinateLimit))
            return false;
        if (i == 0 || X < lowX)
            lowX = X;
        if (i == 0 || X > highX)
            highX = X;
        if (i == 0 || Y < lowY)
            lowY = Y;
        if (i == 0 || Y > highY)
            highY = Y;
    }
    return true;
}

// The inverse map's coefficients, each factor and product as in
// xs = ((h5 h7 - h4) X + (h1 - h7 h2) Y + h4 h2 - h5 h1)
//    / ((h4 h6 - h3 h7) X + (h7 h0 - h6 h1) Y + h3 h1 - h4 h0), ys likewise.
struct Inverse {
    explicit Inverse(const double* h)
        : ax(h[5] * h[7] - h[4]), bx(h[1] - h[7] * h[2]), cx1(h[4] * h[2]), cx2(h[5] * h[1]),
          dx(h[4] * h[6] - h[3] * h[7]), ex(h[7] * h[0] - h[6] * h[1]), fx1(h[3] * h[1]), fx2(h[4] * h[0]),
          ay(h[5] * h[6] - h[3]), by(h[0] - h[6] * h[2]), cy1(h[3] * h[2]), cy2(h[5] * h[0]),
          dy(h[3] * h[7] - h[4] * h[6]), ey(h[6] * h[1] - h[7] * h[0]), fy1(h[4] * h[0]), fy2(h[3] * h[1])
    {
    }
    // The source positions of the n target pixels from x0 on in row Y.
    void positions(int x0, int n, int Y, double* xs, double* ys) const
    {
        const double bxY = bx * Y, exY = ex * Y, byY = by * Y, eyY = ey * Y;
        positionsRow(x0, n, ax, bxY, cx1, cx2, dx, exY, fx1, fx2, xs);
        positionsRow(x0, n, ay, byY, cy1, cy2, dy, eyY, fy1, fy2, ys);
    }
    double ax, bx, cx1, cx2, dx, ex, fx1, fx2;
    double ay, by, cy1, cy2, dy, ey, fy1, fy2;
};

// The source, as the samplers take it: source row l (counted upward) lies l
// strides above the bottom row.
struct Sampled {
    const BYTE* bottom;
    long stride;
    int w, hs;
};

// One target row of n pixels at the source positions xs, ys: nearest
// (interpolation 0) or bilinear, 0 where there are no four pixels to take.
void sampleRow(const Sampled& s, int interpolation, const double* xs, const double* ys, int n, BYTE* out)
{
    int done = 0;
    if (interpolation == 0) {
#if defined(QUOL_AVX2)
        if (quol::op::HasAvx2())
            done = nearestRowAvx2(xs, ys, n, s.bottom, s.stride, s.w, s.hs, out);
#endif
        nearestRow(xs + done, ys + done, n - done, s.bottom, s.stride, s.w, s.hs, out + done);
    } else if (s.w >= 2 && s.hs >= 2) {
#if defined(QUOL_AVX2)
        if (quol::op::HasAvx2())
            done = bilinearRowAvx2(xs, ys, n, s.bottom, s.stride, s.w, s.hs, out);
#endif
        bilinearRow(xs + done, ys + done, n - done, s.bottom, s.stride, s.w, s.hs, out + done);
    } else {
        std::memset(out, 0, static_cast<std::size_t>(n));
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
    double lowX = 0, highX = 0, lowY = 0, highY = 0;
    if (!cornerBounds(Forward{h}, w, hs, lowX, highX, lowY, highY)) {
        quol::op::Report(20017, "TyxXWorkbench::ProjTrans");
        return;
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
    const Inverse inverse(h);
    // A source without pixels leaves every target pixel outside it.
    const bool sampling = (interpolation == 0 || interpolation == 1) && src.GetHandle() && w > 0 && hs > 0;
    const Sampled source{sampling ? src.Row(hs - 1) : nullptr, src.GetStride(), w, hs};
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
            inverse.positions(x0, static_cast<int>(tw), Y, rowXs.data(), rowYs.data());
            sampleRow(source, interpolation, rowXs.data(), rowYs.data(), static_cast<int>(tw), out);
        }
    });
    if (xMin)
        *xMin = x0;
    if (yMin)
        *yMin = y0;
}
