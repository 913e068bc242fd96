// Neighbourhood filters. Each operator runs the shared frame (identity and
// parameter checks, resize, wait cursor, per-row pump where it has one) and
// hands the rows to a kernel that sees the rows above, at and below the
// pixel. Kernels write the interior x = 1..w-2 only; the frame is cleared last.
#include "TyxWorkbench.h"

#include "OperatorFrame.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <vector>

#if defined(QUOL_AVX2)
#include <immintrin.h>
#endif

using namespace quol::op;

namespace {

// ---- Row kernels ----------------------------------------------------------

QUOL_ROW_KERNEL void sobelRow(const BYTE* a, const BYTE* b, const BYTE* c, int* g, int w)
{
    for (int x = 1; x < w - 1; ++x) {
        const int v = (a[x - 1] + 2 * a[x] + a[x + 1]) - (c[x - 1] + 2 * c[x] + c[x + 1]);
        const int h = (a[x + 1] + 2 * b[x + 1] + c[x + 1]) - (a[x - 1] + 2 * b[x - 1] + c[x - 1]);
        g[x] = std::abs(v) + std::abs(h);
    }
}

QUOL_ROW_KERNEL void laplaceRow(const BYTE* a, const BYTE* b, const BYTE* c, int* g, int w)
{
    for (int x = 1; x < w - 1; ++x)
        g[x] = a[x] + b[x - 1] + b[x + 1] + c[x] - 4 * b[x];
}

// The raw value of the Roberts cross, for x = 0..w-2 of row a with b below.
QUOL_ROW_KERNEL void robertsRow(const BYTE* a, const BYTE* b, int* g, int w)
{
    for (int x = 0; x < w - 1; ++x)
        g[x] = std::abs(a[x] - b[x + 1]) + std::abs(a[x + 1] - b[x]);
}

// The eight Kirsch responses of the ring z0..z7 (clockwise from upper left).
inline void kirschResponses(const int z[8], int s[8])
{
    s[0] = 5 * (z[0] + z[1] + z[2]) - 3 * (z[3] + z[4] + z[5] + z[6] + z[7]);
    for (int k = 1; k < 8; ++k)
        s[k] = s[k - 1] + 8 * (z[(k + 2) & 7] - z[k - 1]);
}

inline void kirschRing(const BYTE* a, const BYTE* b, const BYTE* c, int x, int z[8])
{
    z[0] = a[x - 1];
    z[1] = a[x];
    z[2] = a[x + 1];
    z[3] = b[x + 1];
    z[4] = c[x + 1];
    z[5] = c[x];
    z[6] = c[x - 1];
    z[7] = b[x - 1];
}

QUOL_ROW_KERNEL void kirschRow(const BYTE* a, const BYTE* b, const BYTE* c, int* g, int w)
{
    for (int x = 1; x < w - 1; ++x) {
        int z[8];
        int s[8];
        kirschRing(a, b, c, x, z);
        kirschResponses(z, s);
        int m = 0;
        for (int k = 0; k < 8; ++k)
            m = std::max(m, std::abs(s[k]));
        g[x] = m;
    }
}

// For x = 1..w-2: the magnitude of the winning mask (the first of the largest
// |response|) and its direction code 1..8, moved by four when the response
// is negative (the bright side is opposite); 0 where all responses are 0.
QUOL_ROW_KERNEL void kirschBestRow(const BYTE* __restrict a, const BYTE* __restrict b, const BYTE* __restrict c,
                                   int* __restrict g, BYTE* __restrict codes, int w)
{
    for (int x = 1; x < w - 1; ++x) {
        int z[8];
        int s[8];
        kirschRing(a, b, c, x, z);
        kirschResponses(z, s);
        int best = s[0];
        int code = s[0] != 0 ? 1 : 0;
        for (int k = 1; k < 8; ++k) {
            const bool better = std::abs(s[k]) > std::abs(best);
            best = better ? s[k] : best;
            code = better ? k + 1 : code;
        }
        const bool negative = best < 0;
        g[x] = negative ? -best : best;
        codes[x] = static_cast<BYTE>(negative ? (code + 4 > 8 ? code - 4 : code + 4) : code);
    }
}

// Range normalisation of g[x0..x1) onto out. The terms stay below 2^24 and
// d below 2^16 for these operators, so the float quotient truncates exactly.
QUOL_ROW_KERNEL void normaliseSmallRow(const int* g, BYTE* out, int x0, int x1, int lo, int d)
{
    const int half = d / 2;
    const float fd = static_cast<float>(d);
    for (int x = x0; x < x1; ++x)
        out[x] = static_cast<BYTE>(static_cast<int>(static_cast<float>(255 * (g[x] - lo) + half) / fd));
}

QUOL_ROW_KERNEL void minMaxRow(const int* g, int x0, int x1, int& lo, int& hi)
{
    int l = lo;
    int h = hi;
    for (int x = x0; x < x1; ++x) {
        l = std::min(l, g[x]);
        h = std::max(h, g[x]);
    }
    lo = l;
    hi = h;
}

QUOL_ROW_KERNEL void meanRow(const BYTE* a, const BYTE* b, const BYTE* c, BYTE* out, int w, int weight)
{
    const float div = static_cast<float>(weight + 8);
    for (int x = 1; x < w - 1; ++x) {
        const int sum = a[x - 1] + a[x] + a[x + 1] + b[x - 1] + b[x + 1] + c[x - 1] + c[x] + c[x + 1] + weight * b[x];
        // sum < 2^17 and the divisor at most 263: the float quotient truncates exactly.
        out[x] = static_cast<BYTE>(static_cast<int>(static_cast<float>(sum) / div));
    }
}

inline BYTE mn(BYTE a, BYTE b) { return a < b ? a : b; }
inline BYTE mx(BYTE a, BYTE b) { return a < b ? b : a; }
inline BYTE med3(BYTE a, BYTE b, BYTE c) { return mx(mn(a, b), mn(mx(a, b), c)); }

// 3x3 median from the sorted columns: the median of (largest column minimum,
// median of the column medians, smallest column maximum).
QUOL_ROW_KERNEL void medianRow(const BYTE* __restrict a, const BYTE* __restrict b, const BYTE* __restrict c,
                               BYTE* __restrict lo, BYTE* __restrict me, BYTE* __restrict hi, BYTE* __restrict out,
                               int w)
{
    for (int x = 0; x < w; ++x) {
        const BYTE p = a[x], q = b[x], r = c[x];
        lo[x] = mn(mn(p, q), r);
        me[x] = med3(p, q, r);
        hi[x] = mx(mx(p, q), r);
    }
    for (int x = 1; x < w - 1; ++x)
        out[x] = med3(mx(mx(lo[x - 1], lo[x]), lo[x + 1]), med3(me[x - 1], me[x], me[x + 1]),
                      mn(mn(hi[x - 1], hi[x]), hi[x + 1]));
}

#if defined(QUOL_AVX2)
QUOL_AVX2_KERNEL inline __m256i load32(const BYTE* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
QUOL_AVX2_KERNEL inline void store32(BYTE* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
QUOL_AVX2_KERNEL inline __m256i med3v(__m256i a, __m256i b, __m256i c)
{
    return _mm256_max_epu8(_mm256_min_epu8(a, b), _mm256_min_epu8(_mm256_max_epu8(a, b), c));
}

// The sorted columns (smallest, median, largest) of a, b, c at 32 pixels.
struct SortedColumns {
    __m256i lo, me, hi;
};

QUOL_AVX2_KERNEL inline SortedColumns sortColumns(const BYTE* a, const BYTE* b, const BYTE* c)
{
    const __m256i p = load32(a), q = load32(b), r = load32(c);
    const __m256i small = _mm256_min_epu8(p, q), large = _mm256_max_epu8(p, q);
    return {_mm256_min_epu8(small, r), _mm256_max_epu8(small, _mm256_min_epu8(large, r)), _mm256_max_epu8(large, r)};
}

// medianRow for w >= 34, 32 pixels a step with their columns sorted in
// registers (each column three times, which costs less than the round trip
// through scratch rows on large images); the last step overlaps the one
// before instead of a pixel-by-pixel rest, writing the same values again.
QUOL_AVX2_KERNEL void medianRowAvx2(const BYTE* a, const BYTE* b, const BYTE* c, BYTE* __restrict out, int w)
{
    for (int x = 1;; x += 32) {
        if (x > w - 33)
            x = w - 33;
        const SortedColumns l = sortColumns(a + x - 1, b + x - 1, c + x - 1);
        const SortedColumns m = sortColumns(a + x, b + x, c + x);
        const SortedColumns r = sortColumns(a + x + 1, b + x + 1, c + x + 1);
        const __m256i lo = _mm256_max_epu8(_mm256_max_epu8(l.lo, m.lo), r.lo);
        const __m256i me = med3v(l.me, m.me, r.me);
        const __m256i hi = _mm256_min_epu8(_mm256_min_epu8(l.hi, m.hi), r.hi);
        store32(out + x, med3v(lo, me, hi));
        if (x == w - 33)
            break;
    }
}
#endif

// The 3x3 median row by the fastest kernel at hand.
void median3Row(const BYTE* a, const BYTE* b, const BYTE* c, BYTE* lo, BYTE* me, BYTE* hi, BYTE* out, int w)
{
#if defined(QUOL_AVX2)
    if (w >= 34 && HasAvx2()) {
        medianRowAvx2(a, b, c, out, w);
        return;
    }
#endif
    medianRow(a, b, c, lo, me, hi, out, w);
}

QUOL_ROW_KERNEL void erodeRow(const BYTE* __restrict a, const BYTE* __restrict b, const BYTE* __restrict c,
                              BYTE* __restrict col, BYTE* __restrict out, int w)
{
    for (int x = 0; x < w; ++x)
        col[x] = mn(mn(a[x], b[x]), c[x]);
    for (int x = 1; x < w - 1; ++x)
        out[x] = mn(mn(col[x - 1], col[x]), col[x + 1]);
}

QUOL_ROW_KERNEL void dilateRow(const BYTE* __restrict a, const BYTE* __restrict b, const BYTE* __restrict c,
                               BYTE* __restrict col, BYTE* __restrict out, int w)
{
    for (int x = 0; x < w; ++x)
        col[x] = mx(mx(a[x], b[x]), c[x]);
    for (int x = 1; x < w - 1; ++x)
        out[x] = mx(mx(col[x - 1], col[x]), col[x + 1]);
}

#define QUOL_SORT2(p, q)                                                                                             \
    do {                                                                                                             \
        const BYTE t_ = mn(p, q);                                                                                    \
        q = mx(p, q);                                                                                                \
        p = t_;                                                                                                      \
    } while (0)

// The sorted window s0..s8 of every interior x into nine scratch rows
// (odd-even transposition: nine rounds sort nine values).
// The nine targets are separate restrict pointers so the stores need no alias checks.
QUOL_ROW_KERNEL void sortedRows9(const BYTE* __restrict a, const BYTE* __restrict b, const BYTE* __restrict c,
                                 BYTE* __restrict t0, BYTE* __restrict t1, BYTE* __restrict t2, BYTE* __restrict t3,
                                 BYTE* __restrict t4, BYTE* __restrict t5, BYTE* __restrict t6, BYTE* __restrict t7,
                                 BYTE* __restrict t8, int w)
{
    for (int x = 1; x < w - 1; ++x) {
        BYTE v0 = a[x - 1], v1 = a[x], v2 = a[x + 1], v3 = b[x - 1], v4 = b[x], v5 = b[x + 1], v6 = c[x - 1],
             v7 = c[x], v8 = c[x + 1];
        for (int round = 0; round < 5; ++round) {
            QUOL_SORT2(v0, v1);
            QUOL_SORT2(v2, v3);
            QUOL_SORT2(v4, v5);
            QUOL_SORT2(v6, v7);
            QUOL_SORT2(v1, v2);
            QUOL_SORT2(v3, v4);
            QUOL_SORT2(v5, v6);
            QUOL_SORT2(v7, v8);
        }
        t0[x] = v0;
        t1[x] = v1;
        t2[x] = v2;
        t3[x] = v3;
        t4[x] = v4;
        t5[x] = v5;
        t6[x] = v6;
        t7[x] = v7;
        t8[x] = v8;
    }
}
#undef QUOL_SORT2

// Sorted window values s0..s8 into the nine scratch rows s + k*w.
void sortedRows(const BYTE* a, const BYTE* b, const BYTE* c, BYTE* s, int w)
{
    sortedRows9(a, b, c, s, s + w, s + 2 * w, s + 3 * w, s + 4 * w, s + 5 * w, s + 6 * w, s + 7 * w, s + 8 * w, w);
}

// Rank codes 1..16 (but 4 and 8) from the sorted rows and the centre row z.
QUOL_ROW_KERNEL void rankFromSorted(const BYTE* __restrict s, const BYTE* __restrict z, BYTE* __restrict out, int w,
                                    int code)
{
    const BYTE* s0 = s;
    const BYTE* s1 = s + w;
    const BYTE* s4 = s + 4 * w;
    const BYTE* s7 = s + 7 * w;
    const BYTE* s8 = s + 8 * w;
    switch (code) {
    case 9:
        for (int x = 1; x < w - 1; ++x)
            out[x] = static_cast<BYTE>(s8[x] - s0[x]);
        break;
    case 10: // the first rank holding Z: the number of window values below it
        for (int x = 1; x < w - 1; ++x) {
            int n = 0;
            for (int k = 0; k < 9; ++k)
                n += s[k * w + x] < z[x];
            out[x] = static_cast<BYTE>(n);
        }
        break;
    case 11:
        for (int x = 1; x < w - 1; ++x)
            out[x] = static_cast<BYTE>(z[x] == s8[x] ? z[x] - s7[x] : 0);
        break;
    case 12:
        for (int x = 1; x < w - 1; ++x)
            out[x] = static_cast<BYTE>(z[x] == s0[x] ? s1[x] - z[x] : 0);
        break;
    case 13:
        for (int x = 1; x < w - 1; ++x)
            out[x] = static_cast<BYTE>((s0[x] + s8[x]) / 2);
        break;
    case 14:
        // Z lies between s0 and s8, so |Z - s0| < |Z - s8| reads Z - s0 < s8 - Z.
        for (int x = 1; x < w - 1; ++x)
            out[x] = z[x] - s0[x] < s8[x] - z[x] ? s0[x] : s8[x];
        break;
    case 15:
        for (int x = 1; x < w - 1; ++x)
            out[x] = static_cast<BYTE>(z[x] > s4[x] ? z[x] - s4[x] : s4[x] - z[x]);
        break;
    case 16:
        for (int x = 1; x < w - 1; ++x)
            out[x] = mn(static_cast<BYTE>(s4[x] - s0[x]), static_cast<BYTE>(s8[x] - s4[x]));
        break;
    default:
        for (int x = 1; x < w - 1; ++x)
            out[x] = s[code * w + x];
        break;
    }
}

QUOL_ROW_KERNEL void monotonyRow(const BYTE* a, const BYTE* b, const BYTE* c, BYTE* out, int w, int margin, int mode)
{
    for (int x = 1; x < w - 1; ++x) {
        const int z = b[x];
        const int zz = mode == 1 ? (z > margin ? z - margin : 0) : (z < 255 - margin ? z + margin : 255);
        const int n[8] = {a[x - 1], a[x], a[x + 1], b[x - 1], b[x + 1], c[x - 1], c[x], c[x + 1]};
        // The rank of the lowered centre among the sorted nine is the number of
        // neighbours below it; for the raised centre, 8 minus its highest rank
        // is the number of neighbours above it.
        int count = 0;
        for (int k = 0; k < 8; ++k)
            count += mode == 1 ? (n[k] < zz) : (n[k] > zz);
        out[x] = static_cast<BYTE>(count);
    }
}

QUOL_ROW_KERNEL void contrastRow(const BYTE* a, const BYTE* b, const BYTE* c, BYTE* out, int w, int q)
{
    for (int x = 1; x < w - 1; ++x) {
        const int z = b[x];
        const int lap = a[x] + b[x - 1] - 4 * z + b[x + 1] + c[x];
        out[x] = Clamp255(z - (lap * q) / 100);
    }
}

QUOL_ROW_KERNEL void convRow(const BYTE* __restrict a, const BYTE* __restrict b, const BYTE* __restrict c,
                             const int* __restrict k, int* __restrict out, int w)
{
    const int k0 = k[0], k1 = k[1], k2 = k[2], k3 = k[3], k4 = k[4], k5 = k[5], k6 = k[6], k7 = k[7], k8 = k[8];
    for (int x = 1; x < w - 1; ++x)
        out[x] = k0 * a[x - 1] + k1 * a[x] + k2 * a[x + 1] + k3 * b[x - 1] + k4 * b[x] + k5 * b[x + 1] +
                 k6 * c[x - 1] + k7 * c[x] + k8 * c[x + 1];
}

// The same sum for coefficients that fit 16 bits (|m| <= 131, the usual
// matrices): 16-bit products summed in 32 bits, which vectorises twice as wide.
QUOL_ROW_KERNEL void convRow16(const BYTE* __restrict a, const BYTE* __restrict b, const BYTE* __restrict c,
                               const short* __restrict k, int* __restrict out, int w)
{
    const short k0 = k[0], k1 = k[1], k2 = k[2], k3 = k[3], k4 = k[4], k5 = k[5], k6 = k[6], k7 = k[7], k8 = k[8];
    for (int x = 1; x < w - 1; ++x) {
        const short p[9] = {a[x - 1], a[x], a[x + 1], b[x - 1], b[x], b[x + 1], c[x - 1], c[x], c[x + 1]};
        out[x] = (k0 * p[0] + k1 * p[1]) + (k2 * p[2] + k3 * p[3]) + (k4 * p[4] + k5 * p[5]) + (k6 * p[6] + k7 * p[7]) +
                 k8 * p[8];
    }
}

// Range normalisation of the convolution sums, exact for every accepted
// matrix. t = A - lo fits 32 bits (|A|, |lo| < 2^28), but 255*t need not, so
// t is first limited to 0..2d: below 0 the quotient is 0 and from 2d on the
// term exceeds 256*d (255) either way. For d < 2^16 the term then stays below
// 2^25, is limited to 256*d < 2^24 and the float quotient truncates exactly;
// else it is formed in 64 bits and the double quotient (below 2^53) does.
QUOL_ROW_KERNEL void convNormaliseRow(const int* __restrict g, BYTE* __restrict out, int w, int lo, int d)
{
    // A row without interior pixels leaves lo and hi at their start values.
    if (w < 3)
        return;
    const int half = d / 2;
    if (d < 65536) {
        const int top = 256 * d;
        const int twice = 2 * d;
        const float fd = static_cast<float>(d);
        for (int x = 1; x < w - 1; ++x) {
            int t = g[x] - lo;
            t = std::max(0, std::min(t, twice));
            const int num = std::min(255 * t + half, top);
            const int q = static_cast<int>(static_cast<float>(num) / fd);
            out[x] = static_cast<BYTE>(std::min(q, 255));
        }
        return;
    }
    const long long top = 256LL * d;
    const long long twice = 2LL * d;
    const double dd = d;
    for (int x = 1; x < w - 1; ++x) {
        long long t = static_cast<long long>(g[x]) - lo;
        t = t < 0 ? 0 : (t > twice ? twice : t);
        long long num = 255 * t + half;
        num = num > top ? top : num;
        const int q = static_cast<int>(static_cast<double>(num) / dd);
        out[x] = static_cast<BYTE>(q > 255 ? 255 : q);
    }
}

// Rounded mean and spread (sum of squared deviations from that mean) of the
// 3x3 window centred on each column 1..w-2 of row b. The spread comes from
// the sums of the values and of their squares: sum (p - m)^2 = Q - 2mS + 9m^2.
QUOL_ROW_KERNEL void windowStatsRow(const BYTE* __restrict a, const BYTE* __restrict b, const BYTE* __restrict c,
                                    int* __restrict mean, int* __restrict spread, int w)
{
    for (int x = 1; x < w - 1; ++x) {
        const int p[9] = {a[x - 1], a[x], a[x + 1], b[x - 1], b[x], b[x + 1], c[x - 1], c[x], c[x + 1]};
        int sum = 0;
        int sq = 0;
        for (int v : p) {
            sum += v;
            sq += v * v;
        }
        const int m = (sum + 4) / 9;
        mean[x] = m;
        spread[x] = sq - 2 * m * sum + 9 * m * m;
    }
}

// For x = 2..w-3: the mean of the least-spread window among the nine centred
// at (x-1..x+1) on the rows of (m0, v0), (m1, v1), (m2, v2), the first in row
// order winning ties.
QUOL_ROW_KERNEL void leastSpreadRow(const int* __restrict m0, const int* __restrict v0, const int* __restrict m1,
                                    const int* __restrict v1, const int* __restrict m2, const int* __restrict v2,
                                    BYTE* __restrict out, int w)
{
    for (int x = 2; x < w - 2; ++x) {
        int best = v0[x - 1];
        int result = m0[x - 1];
        const int vs[8] = {v0[x], v0[x + 1], v1[x - 1], v1[x], v1[x + 1], v2[x - 1], v2[x], v2[x + 1]};
        const int ms[8] = {m0[x], m0[x + 1], m1[x - 1], m1[x], m1[x + 1], m2[x - 1], m2[x], m2[x + 1]};
        for (int k = 0; k < 8; ++k) {
            const bool better = vs[k] < best;
            result = better ? ms[k] : result;
            best = better ? vs[k] : best;
        }
        out[x] = static_cast<BYTE>(result);
    }
}

// The eight neighbours in the directions east, then counter-clockwise on
// the screen: (1,0) (1,-1) (0,-1) (-1,-1) (-1,0) (-1,1) (0,1) (1,1).
inline void compassNeighbours(const BYTE* a, const BYTE* b, const BYTE* c, int x, int d[8])
{
    d[0] = b[x + 1];
    d[1] = a[x + 1];
    d[2] = a[x];
    d[3] = a[x - 1];
    d[4] = b[x - 1];
    d[5] = c[x - 1];
    d[6] = c[x];
    d[7] = c[x + 1];
}

// Mean of the first group with the smallest max - min spread; the initial bound 256
// lets the first group always win.
#define QUOL_GROUP_CHOICE(lo, hi, mean)                                                                              \
    do {                                                                                                             \
        const bool better = (hi) - (lo) < bound;                                                                     \
        result = better ? (mean) : result;                                                                           \
        bound = better ? (hi) - (lo) : bound;                                                                        \
    } while (0)

// Groups of Z with the neighbours in directions k-1, k, k+1, k = 0..7: mean sum / 4.
QUOL_ROW_KERNEL void cornerGroupsRow(const BYTE* __restrict a, const BYTE* __restrict b, const BYTE* __restrict c,
                                     BYTE* __restrict out, int w)
{
    for (int x = 1; x < w - 1; ++x) {
        int d[8];
        compassNeighbours(a, b, c, x, d);
        const int z = b[x];
        int bound = 256;
        int result = 0;
        // Written out group by group (k = 0..7) so that the loop over x vectorises.
#define QUOL_CORNER(i, j, l)                                                                                         \
    QUOL_GROUP_CHOICE(std::min(std::min(z, d[i]), std::min(d[j], d[l])),                                            \
                      std::max(std::max(z, d[i]), std::max(d[j], d[l])), (z + d[i] + d[j] + d[l]) / 4)
        QUOL_CORNER(7, 0, 1);
        QUOL_CORNER(0, 1, 2);
        QUOL_CORNER(1, 2, 3);
        QUOL_CORNER(2, 3, 4);
        QUOL_CORNER(3, 4, 5);
        QUOL_CORNER(4, 5, 6);
        QUOL_CORNER(5, 6, 7);
        QUOL_CORNER(6, 7, 0);
#undef QUOL_CORNER
        out[x] = static_cast<BYTE>(result);
    }
}

// Lines of three through the centre, Z with directions k and k+4, k = 0..3: mean sum / 3.
QUOL_ROW_KERNEL void lineGroupsRow(const BYTE* __restrict a, const BYTE* __restrict b, const BYTE* __restrict c,
                                   BYTE* __restrict out, int w)
{
    for (int x = 1; x < w - 1; ++x) {
        int d[8];
        compassNeighbours(a, b, c, x, d);
        const int z = b[x];
        int bound = 256;
        int result = 0;
#define QUOL_LINE(i, j)                                                                                              \
    QUOL_GROUP_CHOICE(std::min(z, std::min(d[i], d[j])), std::max(z, std::max(d[i], d[j])), (z + d[i] + d[j]) / 3)
        QUOL_LINE(0, 4);
        QUOL_LINE(1, 5);
        QUOL_LINE(2, 6);
        QUOL_LINE(3, 7);
#undef QUOL_LINE
        out[x] = static_cast<BYTE>(result);
    }
}
#undef QUOL_GROUP_CHOICE

// ---- Shared frames --------------------------------------------------------

// The rows y0..y1-1 of one band. Where the operator pumps messages per row
// they go top to bottom (a closed frame leaves the upper part computed);
// otherwise bottom to top, which is the order of the rows in memory. Rows
// of a page or more are not followed backwards by the hardware prefetchers,
// so there the pumping operators go down in blocks of 32 rows, each block
// from its bottom row up.
template <class F> void bandRows(int y0, int y1, bool pump, int w, F f)
{
    if (pump) {
        const int block = w >= 1024 ? 32 : 1;
        for (int top = y0; top < y1; top += block) {
            for (int y = std::min(y1, top + block) - 1; y >= top; --y) {
                PumpInBand();
                f(y);
            }
        }
    } else {
        for (int y = y1 - 1; y >= y0; --y)
            f(y);
    }
}

// Smallest and largest value over all bands, merged from each band's own.
class Extremes {
public:
    void merge(int lo, int hi)
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_lo = std::min(m_lo, lo);
        m_hi = std::max(m_hi, hi);
    }
    int lo() const { return m_lo; }
    int hi() const { return m_hi; }
    Extremes(int lo = INT_MAX, int hi = INT_MIN) : m_lo(lo), m_hi(hi) {}

private:
    std::mutex m_lock;
    int m_lo;
    int m_hi;
};

using GradientRow = void (*)(const BYTE*, const BYTE*, const BYTE*, int*, int);

void gradient3(TyxDIBitmap& wb, TyxDIBitmap& src, GradientRow kernel, bool pump)
{
    const int w = src.Width();
    const int h = src.Height();
    if (h < 3) {
        ClearFrame(wb, 1);
        return;
    }
    Extremes range;
    ForBands(1, h - 1, w, pump, [&](int y0, int y1) {
        std::vector<int> g(static_cast<std::size_t>(w));
        int lo = INT_MAX;
        int hi = INT_MIN;
        bandRows(y0, y1, pump, w, [&](int y) {
            kernel(src.Row(y - 1), src.Row(y), src.Row(y + 1), g.data(), w);
            minMaxRow(g.data(), 1, w - 1, lo, hi);
        });
        range.merge(lo, hi);
    });
    const int lo = range.lo();
    const int hi = range.hi();
    if (lo <= hi) {
        const int d = hi - lo == 0 ? 1 : hi - lo;
        ForBands(1, h - 1, w, pump, [&](int y0, int y1) {
            std::vector<int> g(static_cast<std::size_t>(w));
            bandRows(y0, y1, pump, w, [&](int y) {
                kernel(src.Row(y - 1), src.Row(y), src.Row(y + 1), g.data(), w);
                normaliseSmallRow(g.data(), wb.Row(y), 1, w - 1, lo, d);
            });
        });
    }
    ClearFrame(wb, 1);
}

// Resize, then run body with the wait cursor; the frame of width `border` is
// cleared by the caller's body where it needs it.
template <class Body> void withFrame(TyxDIBitmap& wb, TyxDIBitmap& src, Body body)
{
    if (!Resize(wb, src))
        return;
    WaitCursor wait;
    body(src.Width(), src.Height());
}

// One output row per source row y = 1..h-2 from the rows around it, with
// `scratch` bytes of the band's own for the kernel.
// `grain` as for ForBands: the cheap kernels (minimum, maximum, median at a
// few tenths of a nanosecond per pixel) need more pixels per thread.
template <class RowFn>
void eachInteriorRow(TyxDIBitmap& wb, TyxDIBitmap& src, bool pump, std::size_t scratch, RowFn fn,
                     long long grain = kFilterGrain)
{
    const int h = src.Height();
    if (h >= 3) {
        ForBands(1, h - 1, src.Width(), pump, [&](int y0, int y1) {
            std::vector<BYTE> own(scratch);
            bandRows(y0, y1, pump, src.Width(), [&](int y) {
                fn(src.Row(y - 1), src.Row(y), src.Row(y + 1), wb.Row(y), own.data());
            });
        }, grain);
    }
    ClearFrame(wb, 1);
}

} // namespace

void TyxWorkbench::RobertsKreuz(TyxDIBitmap& src)
{
    if (!_NotSelf(src, "RobertsKreuz"))
        return;
    withFrame(*this, src, [&](int w, int h) {
        Extremes range;
        ForBands(0, h - 1, w, true, [&](int y0, int y1) {
            std::vector<int> g(static_cast<std::size_t>(w));
            int lo = INT_MAX;
            int hi = INT_MIN;
            bandRows(y0, y1, true, w, [&](int y) {
                robertsRow(src.Row(y), src.Row(y + 1), g.data(), w);
                minMaxRow(g.data(), 0, w - 1, lo, hi);
            });
            range.merge(lo, hi);
        });
        const int lo = range.lo();
        const int hi = range.hi();
        if (lo <= hi) {
            const int d = hi - lo == 0 ? 1 : hi - lo;
            ForBands(0, h - 1, w, true, [&](int y0, int y1) {
                std::vector<int> g(static_cast<std::size_t>(w));
                bandRows(y0, y1, true, w, [&](int y) {
                    robertsRow(src.Row(y), src.Row(y + 1), g.data(), w);
                    normaliseSmallRow(g.data(), Row(y), 0, w - 1, lo, d);
                });
            });
        }
        for (int y = 0; y < h; ++y)
            Row(y)[w - 1] = 0;
        std::fill_n(Row(h - 1), w, BYTE(0));
    });
}

void TyxWorkbench::Sobel(TyxDIBitmap& src)
{
    if (!_NotSelf(src, "Sobel"))
        return;
    withFrame(*this, src, [&](int, int) { gradient3(*this, src, sobelRow, true); });
}

void TyxWorkbench::Laplace(TyxDIBitmap& src)
{
    if (!_NotSelf(src, "Laplace"))
        return;
    withFrame(*this, src, [&](int, int) { gradient3(*this, src, laplaceRow, false); });
}

void* TyxWorkbench::Kirsch(TyxDIBitmap& src, int bDirection)
{
    if (!_NotSelf(src, "Kirsch") || !Resize(*this, src))
        return nullptr;
    WaitCursor wait;
    const int w = src.Width();
    const int h = src.Height();
    // The direction image only when the caller takes it; otherwise the codes
    // go to a scratch row of each band.
    TyxDIBitmap dir(bDirection != 0 ? w : 0, bDirection != 0 ? h : 0);
    if (bDirection != 0 && !dir.GetHandle())
        return nullptr;
    Extremes range;
    if (h >= 3) {
        ForBands(1, h - 1, w, true, [&](int y0, int y1) {
            std::vector<int> g(static_cast<std::size_t>(w));
            int lo = INT_MAX;
            int hi = INT_MIN;
            bandRows(y0, y1, true, w, [&](int y) {
                kirschRow(src.Row(y - 1), src.Row(y), src.Row(y + 1), g.data(), w);
                minMaxRow(g.data(), 1, w - 1, lo, hi);
            });
            range.merge(lo, hi);
        });
    }
    const int lo = range.lo();
    const int hi = range.hi();
    const int d = lo <= hi && hi != lo ? hi - lo : 1;
    if (h >= 3) {
        ForBands(1, h - 1, w, true, [&](int y0, int y1) {
            std::vector<int> g(static_cast<std::size_t>(w));
            std::vector<BYTE> codes(bDirection != 0 ? 0 : static_cast<std::size_t>(w));
            bandRows(y0, y1, true, w, [&](int y) {
                kirschBestRow(src.Row(y - 1), src.Row(y), src.Row(y + 1), g.data(),
                              bDirection != 0 ? dir.Row(y) : codes.data(), w);
                normaliseSmallRow(g.data(), Row(y), 1, w - 1, lo, d);
            });
        });
    }
    ClearFrame(*this, 1);
    if (bDirection == 0)
        return nullptr;
    ClearFrame(dir, 1);
    static const BYTE colours[8][3] = {
        {0, 252, 0}, {252, 252, 0}, {252, 124, 0}, {252, 0, 0}, {252, 0, 252}, {0, 0, 252}, {0, 252, 252}, {252, 252, 252},
    };
    for (int i = 0; i < 8; ++i)
        dir.SetPalIndexRGB(i + 1, colours[i][0], colours[i][1], colours[i][2]);
    dir.DoNotDiscardHandle();
    return dir.GetHandle();
}

void TyxWorkbench::Mittelwert(TyxDIBitmap& src, BYTE weight)
{
    if (!_NotSelf(src, "Mittelwert"))
        return;
    withFrame(*this, src, [&](int w, int) {
        eachInteriorRow(*this, src, false, 0, [&](const BYTE* a, const BYTE* b, const BYTE* c, BYTE* out, BYTE*) {
            meanRow(a, b, c, out, w, weight);
        });
    });
}

void TyxWorkbench::Median(TyxDIBitmap& src)
{
    if (!_NotSelf(src, "Median"))
        return;
    withFrame(*this, src, [&](int w, int) {
        eachInteriorRow(*this, src, true, 3 * static_cast<std::size_t>(w),
                        [&](const BYTE* a, const BYTE* b, const BYTE* c, BYTE* out, BYTE* lo) {
            median3Row(a, b, c, lo, lo + w, lo + 2 * w, out, w);
        }, kRankGrain);
    });
}

void TyxWorkbench::Rang_Op(TyxDIBitmap& src, BYTE r)
{
    if (!_NotSelf(src, "Rang_Op"))
        return;
    if (r > 16) {
        Report(20017, "TyxWorkbench::Rang_Op");
        return;
    }
    withFrame(*this, src, [&](int w, int) {
        eachInteriorRow(*this, src, false, 9 * static_cast<std::size_t>(w),
                        [&](const BYTE* a, const BYTE* b, const BYTE* c, BYTE* out, BYTE* col) {
            if (r == 0)
                erodeRow(a, b, c, col, out, w);
            else if (r == 8)
                dilateRow(a, b, c, col, out, w);
            else if (r == 4)
                median3Row(a, b, c, col, col + w, col + 2 * w, out, w);
            else {
                sortedRows(a, b, c, col, w);
                rankFromSorted(col, b, out, w, r);
            }
        }, r == 0 || r == 4 || r == 8 ? kRankGrain : kFilterGrain);
    });
}

void TyxWorkbench::Monotonie(TyxDIBitmap& src, BYTE margin, BYTE mode)
{
    if (!_NotSelf(src, "Monotonie"))
        return;
    if (mode > 1) {
        Report(20017, "TyxWorkbench::Monotonie");
        return;
    }
    withFrame(*this, src, [&](int w, int) {
        eachInteriorRow(*this, src, false, 0, [&](const BYTE* a, const BYTE* b, const BYTE* c, BYTE* out, BYTE*) {
            monotonyRow(a, b, c, out, w, margin, mode);
        });
    });
}

void TyxWorkbench::Kontrast(TyxDIBitmap& src, BYTE q)
{
    if (!_NotSelf(src, "Kontrast"))
        return;
    if (q > 100) {
        Report(20017, "TyxWorkbench::Kontrast");
        return;
    }
    withFrame(*this, src, [&](int w, int) {
        eachInteriorRow(*this, src, false, 0, [&](const BYTE* a, const BYTE* b, const BYTE* c, BYTE* out, BYTE*) {
            contrastRow(a, b, c, out, w, q);
        });
    });
}

void TyxWorkbench::Ueberstich(TyxDIBitmap& src)
{
    if (!_NotSelf(src, "Ueberstich"))
        return;
    withFrame(*this, src, [&](int w, int h) {
        // Mean and spread of the 3x3 window centred on each pixel of the rows
        // y-1, y, y+1, kept in a ring of three rows.
        if (h >= 5) {
            ForBands(2, h - 2, w, false, [&](int y0, int y1) {
                // Mean and spread of the 3x3 window centred on each pixel of the rows
                // y-1, y, y+1, kept in a ring of three rows of the band's own.
                std::vector<int> stats(6 * static_cast<std::size_t>(w));
                auto mean = [&](int r) { return stats.data() + (r % 3) * 2 * w; };
                auto spread = [&](int r) { return stats.data() + (r % 3) * 2 * w + w; };
                auto compute = [&](int r) {
                    windowStatsRow(src.Row(r - 1), src.Row(r), src.Row(r + 1), mean(r), spread(r), w);
                };
                compute(y0 - 1);
                compute(y0);
                for (int y = y0; y < y1; ++y) {
                    compute(y + 1);
                    leastSpreadRow(mean(y - 1), spread(y - 1), mean(y), spread(y), mean(y + 1), spread(y + 1), Row(y),
                                   w);
                }
            });
        }
        ClearFrame(*this, 2);
    });
}

void TyxWorkbench::UeberSt3(TyxDIBitmap& src, BYTE variant)
{
    if (!_NotSelf(src, "UeberSt3"))
        return;
    if (variant == 0 || variant > 2) {
        Report(20017, "TyxWorkbench::UeberSt3");
        return;
    }
    withFrame(*this, src, [&](int w, int) {
        eachInteriorRow(*this, src, false, 0, [&](const BYTE* a, const BYTE* b, const BYTE* c, BYTE* out, BYTE*) {
            if (variant == 1)
                cornerGroupsRow(a, b, c, out, w);
            else
                lineGroupsRow(a, b, c, out, w);
        });
    });
}

namespace {

// The kernel in steps of 1/250, or false once an element is out of range
// (reported with the message reporting shows).
bool quantiseKernel(double m[3][3], int k[9])
{
    for (int i = 0; i < 9; ++i) {
        const double e = m[i / 3][i % 3];
        // NaN is refused with the too-large elements: it has no quantised value.
        if (!(e >= -255.0 && e <= 255.0)) {
            ThrowMessage("TyxWorkbench::Conv \n[Falscher Parameter! Matrixelement(e) waren > 255.]");
            return false;
        }
        k[i] = static_cast<int>(e * 250);
    }
    return true;
}

// The 3x3 sums of a row, in 16-bit steps where every element fits.
class ConvSums {
public:
    ConvSums(const int k[9], int w) : m_k(k), m_w(w)
    {
        for (int i = 0; i < 9; ++i) {
            m_narrow = m_narrow && k[i] >= -32768 && k[i] <= 32767;
            m_k16[i] = static_cast<short>(k[i]);
        }
    }
    void operator()(const BYTE* r0, const BYTE* r1, const BYTE* r2, int* out) const
    {
        if (m_narrow)
            convRow16(r0, r1, r2, m_k16, out, m_w);
        else
            convRow(r0, r1, r2, m_k, out, m_w);
    }

private:
    const int* m_k;
    int m_w;
    bool m_narrow = true;
    short m_k16[9];
};

// The least and greatest sum the kernel can give on 8-bit pixels.
void kernelRange(const int k[9], int& lo, int& hi)
{
    lo = 0;
    hi = 0;
    for (int i = 0; i < 9; ++i)
        (k[i] > 0 ? hi : lo) += 255 * k[i];
}

// The least and greatest sum over the interior of src.
void actualRange(TyxDIBitmap& src, const ConvSums& sums, int& lo, int& hi)
{
    const int w = src.Width();
    const int h = src.Height();
    Extremes actual(15000000, -15000000);
    if (h >= 3) {
        ForBands(1, h - 1, w, false, [&](int y0, int y1) {
            std::vector<int> a(static_cast<std::size_t>(w));
            int blo = 15000000;
            int bhi = -15000000;
            bandRows(y0, y1, false, w, [&](int y) {
                sums(src.Row(y - 1), src.Row(y), src.Row(y + 1), a.data());
                minMaxRow(a.data(), 1, w - 1, blo, bhi);
            });
            actual.merge(blo, bhi);
        });
    }
    lo = actual.lo();
    hi = actual.hi();
}

// The interior of dst: the sums of src mapped from [lo, hi] to 0..255.
void convolveInto(TyxDIBitmap& dst, TyxDIBitmap& src, const ConvSums& sums, int lo, int hi)
{
    const int w = src.Width();
    const int h = src.Height();
    const int d = hi - lo == 0 ? 1 : hi - lo;
    if (h < 3)
        return;
    ForBands(1, h - 1, w, false, [&](int y0, int y1) {
        std::vector<int> a(static_cast<std::size_t>(w));
        bandRows(y0, y1, false, w, [&](int y) {
            sums(src.Row(y - 1), src.Row(y), src.Row(y + 1), a.data());
            convNormaliseRow(a.data(), dst.Row(y), w, lo, d);
        });
    });
}

// Stretches the interior once more between its 1 % clipping bounds.
void stretchInterior(TyxDIBitmap& img)
{
    int lo = 0;
    int hi = 0;
    ClipBoundsOf(img, 1, lo, hi);
    const RangeNorm norm(lo, hi);
    BYTE lut[256];
    for (int v = 0; v < 256; ++v)
        lut[v] = Clamp255(norm(v));
    ApplyLut(img, img, lut, 1);
}

} // namespace

void TyxWorkbench::Conv(TyxDIBitmap& src, double m[3][3], BYTE mode)
{
    if (!_NotSelf(src, "Conv"))
        return;
    int k[9];
    if (!quantiseKernel(m, k))
        return;
    const bool sameSize = GetHandle() && Width() == src.Width() && Height() == src.Height();
    if (!Resize(*this, src))
        return;
    WaitCursor wait;
    if (mode < 1 || mode > 4) {
        quol::op::ClearIfResized(*this, sameSize);
        Report(20017, "TyxWorkbench::Conv");
        return;
    }
    const ConvSums sums(k, src.Width());
    int lo = 0;
    int hi = 63750;
    if (mode == 2)
        kernelRange(k, lo, hi);
    else if (mode >= 3)
        actualRange(src, sums, lo, hi);
    convolveInto(*this, src, sums, lo, hi);
    ClearFrame(*this, 1);
    if (mode == 4 && src.Width() >= 3 && src.Height() >= 3)
        stretchInterior(*this);
}
