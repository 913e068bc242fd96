// Pixel-by-pixel combinations of two equally sized images.
#include "TyxWorkbench.h"

#include "OperatorFrame.h"
#include "RowKernels.h"
#include "StreamStores.h"

#include <climits>
#include <cstdlib>
#include <mutex>
#include <type_traits>

namespace {

using quol::op::WaitCursor;

// No streaming variant: the plain kernel on every size.
struct NoVec;

#if defined(QUOL_AVX2)
// A two-source kernel for StreamRow; V gives the 32-pixel step and the pixel.
template <class V> struct PairOp {
    const BYTE* a;
    const BYTE* b;
    QUOL_AVX2_KERNEL __m256i Vec(int x) const { return V::Vec(quol::op::Load32(a + x), quol::op::Load32(b + x)); }
    BYTE One(int x) const { return V::One(a[x], b[x]); }
};

struct MinVec {
    QUOL_AVX2_KERNEL static __m256i Vec(__m256i a, __m256i b) { return _mm256_min_epu8(a, b); }
    static BYTE One(BYTE a, BYTE b) { return quol::rows::minOne(a, b); }
};
struct MaxVec {
    QUOL_AVX2_KERNEL static __m256i Vec(__m256i a, __m256i b) { return _mm256_max_epu8(a, b); }
    static BYTE One(BYTE a, BYTE b) { return quol::rows::maxOne(a, b); }
};
struct AddCutVec {
    QUOL_AVX2_KERNEL static __m256i Vec(__m256i a, __m256i b) { return _mm256_adds_epu8(a, b); }
    static BYTE One(BYTE a, BYTE b) { return quol::rows::addCutOne(a, b); }
};
struct SubCutVec {
    QUOL_AVX2_KERNEL static __m256i Vec(__m256i a, __m256i b) { return _mm256_subs_epu8(a, b); }
    static BYTE One(BYTE a, BYTE b) { return quol::rows::subCutOne(a, b); }
};
struct AbsDiffVec {
    QUOL_AVX2_KERNEL static __m256i Vec(__m256i a, __m256i b)
    {
        return _mm256_or_si256(_mm256_subs_epu8(a, b), _mm256_subs_epu8(b, a));
    }
    static BYTE One(BYTE a, BYTE b) { return quol::rows::absDiffOne(a, b); }
};
struct HalfVec {
    // avg rounds up; subtract the carry of odd sums.
    QUOL_AVX2_KERNEL static __m256i Vec(__m256i a, __m256i b)
    {
        return _mm256_sub_epi8(_mm256_avg_epu8(a, b), _mm256_and_si256(_mm256_xor_si256(a, b), _mm256_set1_epi8(1)));
    }
    static BYTE One(BYTE a, BYTE b) { return quol::rows::halfOne(a, b); }
};
#else
using MinVec = NoVec;
using MaxVec = NoVec;
using AddCutVec = NoVec;
using SubCutVec = NoVec;
using AbsDiffVec = NoVec;
using HalfVec = NoVec;
#endif

// kernel(a row, b row, target row, width) on every row (the SSE2 rows of
// RowKernels.h), or V's AVX2 row where the processor has it, streaming on
// passes larger than the cache.
// Rows without padding lie end to end, so a band is one long row where no
// per-row pump is due (none asked for, or reporting off, where the pump does
// nothing): narrow rows then cost no call per row.
template <class V = NoVec, class Kernel>
void forRows(TyxDIBitmap& dst, TyxDIBitmap& a, TyxDIBitmap& b, bool pump, Kernel kernel)
{
    const int w = dst.Width(), h = dst.Height();
    WaitCursor cursor;
    const bool joined = dst.GetStride() == w && (!pump || TyxApplication::bReportErr == 0);
#if defined(QUOL_AVX2)
    constexpr bool hasVec = !std::is_same_v<V, NoVec>;
    const bool avx2 = hasVec && quol::op::HasAvx2();
    const bool stream = hasVec && quol::op::Streams(std::size_t(3) * std::size_t(w) * std::size_t(h), w);
#endif
    auto span = [&](const BYTE* pa, const BYTE* pb, BYTE* pd, int n) {
#if defined(QUOL_AVX2)
        if constexpr (hasVec) {
            if (stream)
                return quol::op::StreamRow(PairOp<V>{pa, pb}, pd, n);
            if (avx2)
                return quol::op::PlainRow(PairOp<V>{pa, pb}, pd, n);
        }
#endif
        kernel(pa, pb, pd, n);
    };
    // Rows in memory order (bottom row first, i counts from the bottom): the
    // prefetcher follows ascending addresses; the result does not depend on the order.
    quol::op::ForBands(0, h, w, pump, [&](int i0, int i1) {
        if (joined) {
            // The band's lowest row in memory is its first; blocks stay below 2 GiB.
            const int y = h - 1 - i0;
            span(a.Row(y), b.Row(y), dst.Row(y), (i1 - i0) * w);
        } else {
            for (int i = i0; i < i1; ++i) {
                if (pump)
                    quol::op::PumpInBand();
                const int y = h - 1 - i;
                span(a.Row(y), b.Row(y), dst.Row(y), w);
            }
        }
#if defined(QUOL_AVX2)
        if (stream)
            quol::op::StreamFence();
#endif
    }, quol::op::kStreamGrain);
}

// Raw value of a scaled variant and its range over the image: sum, signed or
// absolute difference.
enum class Raw { Sum, Diff, AbsDiff };

inline int rawValue(Raw kind, int a, int b)
{
    switch (kind) {
    case Raw::Sum: return a + b;
    case Raw::Diff: return a - b;
    default: return std::abs(a - b);
    }
}

// Two passes: the raw value's range lo..hi over all pixels, then its range
// normalisation. The raw values lie in -255..510, so the second pass maps
// through a table of the normalised values.
void writeScaled(TyxDIBitmap& dst, TyxDIBitmap& a, TyxDIBitmap& b, Raw kind)
{
    const int w = dst.Width(), h = dst.Height();
    WaitCursor cursor;
    int lo = 0, hi = 0;
    bool first = true;
    std::mutex merge;
    quol::op::ForBands(0, h, w, false, [&](int y0, int y1) {
        int blo = INT_MAX, bhi = INT_MIN;
        for (int y = y0; y < y1; ++y) {
            const BYTE* pa = a.Row(y);
            const BYTE* pb = b.Row(y);
            for (int x = 0; x < w; ++x) {
                const int v = rawValue(kind, pa[x], pb[x]);
                blo = v < blo ? v : blo;
                bhi = v > bhi ? v : bhi;
            }
        }
        if (blo > bhi)
            return;
        std::lock_guard<std::mutex> hold(merge);
        lo = first || blo < lo ? blo : lo;
        hi = first || bhi > hi ? bhi : hi;
        first = false;
    }, quol::op::kStreamGrain);
    constexpr int kOffset = 255;
    BYTE table[255 + 511];
    const quol::op::RangeNorm norm(lo, hi);
    for (int v = lo; v <= hi; ++v)
        table[v + kOffset] = static_cast<BYTE>(norm(v));
    quol::op::ForBands(0, h, w, false, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const BYTE* pa = a.Row(y);
            const BYTE* pb = b.Row(y);
            BYTE* d = dst.Row(y);
            for (int x = 0; x < w; ++x)
                d[x] = table[rawValue(kind, pa[x], pb[x]) + kOffset];
        }
    }, quol::op::kStreamGrain);
}

} // namespace

int TyxWorkbench::_TwoImageFrame(TyxDIBitmap& a, TyxDIBitmap& b, const char* name)
{
    if (!_NotSelf(a, name) || !_NotSelf(b, name))
        return 0;
    if (!a.SameSize(b)) {
        _ThrowIdentErr(name, 0);
        return 0;
    }
    return quol::op::Resize(*this, a);
}

void TyxWorkbench::MIN_Pic(TyxDIBitmap& a, TyxDIBitmap& b)
{
    if (_TwoImageFrame(a, b, "MIN_Pic"))
        forRows<MinVec>(*this, a, b, true, quol::rows::Min);
}

void TyxWorkbench::MAX_Pic(TyxDIBitmap& a, TyxDIBitmap& b)
{
    if (_TwoImageFrame(a, b, "MAX_Pic"))
        forRows<MaxVec>(*this, a, b, true, quol::rows::Max);
}

void TyxWorkbench::AND_Pic(TyxDIBitmap& a, TyxDIBitmap& b, BYTE marker, BYTE bFalse, BYTE bTrue)
{
    if (!_TwoImageFrame(a, b, "AND_Pic"))
        return;
    forRows(*this, a, b, true, [=](const BYTE* pa, const BYTE* pb, BYTE* d, int w) {
        for (int x = 0; x < w; ++x)
            d[x] = (pa[x] == marker && pb[x] == marker) ? bTrue : bFalse;
    });
}

void TyxWorkbench::OR_Pic(TyxDIBitmap& a, TyxDIBitmap& b, BYTE marker, BYTE bFalse, BYTE bTrue)
{
    if (!_TwoImageFrame(a, b, "OR_Pic"))
        return;
    forRows(*this, a, b, false, [=](const BYTE* pa, const BYTE* pb, BYTE* d, int w) {
        for (int x = 0; x < w; ++x)
            d[x] = (pa[x] == marker || pb[x] == marker) ? bTrue : bFalse;
    });
}

void TyxWorkbench::Add_Pic(TyxDIBitmap& a, TyxDIBitmap& b, ADD_TR tr)
{
    const bool keptSize = GetHandle() && Width() == a.Width() && Height() == a.Height();
    if (!_TwoImageFrame(a, b, "Add_Pic"))
        return;
    switch (tr) {
    case ADD_CUT: forRows<AddCutVec>(*this, a, b, false, quol::rows::AddCut); break;
    case ADD_HALF: forRows<HalfVec>(*this, a, b, false, quol::rows::Half); break;
    case ADD_SCALE: writeScaled(*this, a, b, Raw::Sum); break;
    default: {
        // An unknown transformation writes no pixel.
        WaitCursor cursor;
        quol::op::ClearIfResized(*this, keptSize);
        break;
    }
    }
}

void TyxWorkbench::Sub_Pic(TyxDIBitmap& a, TyxDIBitmap& b, SUB_TR tr)
{
    const bool keptSize = GetHandle() && Width() == a.Width() && Height() == a.Height();
    if (!_TwoImageFrame(a, b, "Sub_Pic"))
        return;
    switch (tr) {
    case SUB_CUT: forRows<SubCutVec>(*this, a, b, false, quol::rows::SubCut); break;
    case SUB_ABS: forRows<AbsDiffVec>(*this, a, b, false, quol::rows::AbsDiff); break;
    case SUB_SCALE: writeScaled(*this, a, b, Raw::Diff); break;
    case SUB_ABS_SCALE: writeScaled(*this, a, b, Raw::AbsDiff); break;
    default: {
        WaitCursor cursor;
        quol::op::ClearIfResized(*this, keptSize);
        break;
    }
    }
}
