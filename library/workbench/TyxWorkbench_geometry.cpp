// Resampling and quarter turns: the result size differs from the source size.
#include "TyxWorkbench.h"

#include "MemBlock.h"
#include "OperatorFrame.h"
#include "RowKernels.h"

#include <cstring>
#include <string>
#include <vector>

#if defined(QUOL_AVX2)
#include <immintrin.h>
#endif

namespace {

// One source sample's share of a target pixel: index and covered fraction.
struct Share {
    int index;
    double weight;
};

// Walks n source pixels onto m target pixels the way the area average does
// it (rem: unconsumed part of the current source pixel, need: part still
// missing for the current target pixel) and records, per target pixel, which
// source pixels it covers and by how much. The walk depends only on n and m,
// so one walk serves every row (or column). Indices past the last source
// pixel contribute 0 and are left out.
void areaShares(int n, int m, std::vector<Share>& shares, std::vector<int>& start)
{
    const double step = static_cast<double>(n) / m;
    shares.clear();
    start.assign(static_cast<std::size_t>(m) + 1, 0);
    double rem = 1.0, need = step;
    int k = 0, j = 0;
    while (j < m) {
        if (need <= rem) {
            if (k < n)
                shares.push_back({k, need});
            rem = rem - need;
            need = step;
            ++j;
            start[j] = static_cast<int>(shares.size());
        } else {
            if (k < n)
                shares.push_back({k, rem});
            need = need - rem;
            rem = 1.0;
            ++k;
        }
    }
}

// Reduce2's 2 x 2 block means in one pass: the truncated pair means of the
// rows a and b, then their truncated mean, as the two passes give them.
QUOL_ROW_KERNEL void quarterRow(const BYTE* __restrict a, const BYTE* __restrict b, BYTE* __restrict d, int n)
{
    for (int j = 0; j < n; ++j) {
        const unsigned p = (a[2 * j] + a[2 * j + 1]) >> 1;
        const unsigned q = (b[2 * j] + b[2 * j + 1]) >> 1;
        d[j] = static_cast<BYTE>((p + q) >> 1);
    }
}

#if defined(QUOL_AVX2)
// The same in 32 target pixels a step: a multiply-add of the bytes by 1 gives
// the pair sums as 16-bit words.
QUOL_AVX2_KERNEL inline __m256i halfPairs16(const BYTE* s)
{
    return _mm256_srli_epi16(
        _mm256_maddubs_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(s)), _mm256_set1_epi8(1)), 1);
}

QUOL_AVX2_KERNEL void quarterRowAvx2(const BYTE* a, const BYTE* b, BYTE* d, int n)
{
    int j = 0;
    for (; j + 32 <= n; j += 32) {
        const __m256i m0 = _mm256_srli_epi16(_mm256_add_epi16(halfPairs16(a + 2 * j), halfPairs16(b + 2 * j)), 1);
        const __m256i m1 =
            _mm256_srli_epi16(_mm256_add_epi16(halfPairs16(a + 2 * j + 32), halfPairs16(b + 2 * j + 32)), 1);
        // The pack interleaves the 128-bit lanes; the permutation puts them back in order.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + j),
                            _mm256_permute4x64_epi64(_mm256_packus_epi16(m0, m1), 0xD8));
    }
    quarterRow(a + 2 * j, b + 2 * j, d + j, n - j);
}
#endif

// Low 8 bits of the truncated mean.
inline BYTE truncated(double acc, double f) { return static_cast<BYTE>(static_cast<long long>(acc * f)); }

void zeroShares(std::vector<double>& acc) { acc.assign(acc.size(), 0.0); }

// With the factors 1, 2 and 1/2 every weight and factor is an exact binary
// fraction, and the walk reduces to copies, truncated pair means and doubled
// pixels.
bool isFastFactor(int n, int m) { return m == n || n == 2 * m || m == 2 * n; }

// The horizontal pass: source row y into cx samples.
class RowResampler {
public:
    RowResampler(TyxDIBitmap& src, int cx)
        : m_src(src), m_w(src.Width()), m_cx(cx), m_fx(static_cast<double>(cx) / src.Width())
    {
        if (!isFastFactor(m_w, cx))
            areaShares(m_w, cx, m_shares, m_start);
    }
    void operator()(int y, BYTE* d) const
    {
        const BYTE* s = m_src.Row(y);
        if (m_cx == m_w) {
            std::memcpy(d, s, static_cast<std::size_t>(m_cx));
        } else if (m_w == 2 * m_cx) {
            quol::rows::HalfPairs(s, d, m_cx);
        } else if (m_cx == 2 * m_w) {
            quol::rows::Double(s, d, m_w);
        } else {
            for (int j = 0; j < m_cx; ++j) {
                double acc = 0.0;
                for (int i = m_start[j]; i < m_start[j + 1]; ++i)
                    acc = acc + s[m_shares[i].index] * m_shares[i].weight;
                d[j] = truncated(acc, m_fx);
            }
        }
    }

private:
    TyxDIBitmap& m_src;
    int m_w, m_cx;
    double m_fx;
    std::vector<Share> m_shares;
    std::vector<int> m_start;
};

// The 2 x 2 block means of src, counted by their source pixels, four to a
// target pixel, which stream through as in a point operation.
void quarterInto(TyxDIBitmap& dst, TyxDIBitmap& src, int cx, int cy)
{
    auto quarter = quarterRow;
#if defined(QUOL_AVX2)
    if (quol::op::HasAvx2())
        quarter = quarterRowAvx2;
#endif
    quol::op::ForBands(0, cy, 4 * cx, false, [&](int l0, int l1) {
        for (int l = l1 - 1; l >= l0; --l)
            quarter(src.Row(2 * l), src.Row(2 * l + 1), dst.Row(l), cx);
    }, quol::op::kStreamGrain);
}

// Target row l is the truncated mean of the resampled rows 2l and 2l + 1.
void halveRowsInto(TyxDIBitmap& dst, const RowResampler& horizontal, int cx, int cy)
{
    const std::size_t rowBytes = static_cast<std::size_t>(cx);
    quol::op::ForBands(0, cy, cx, false, [&](int l0, int l1) {
        std::vector<BYTE> pair(2 * rowBytes);
        for (int l = l1 - 1; l >= l0; --l) {
            horizontal(2 * l + 1, pair.data() + rowBytes);
            horizontal(2 * l, pair.data());
            quol::rows::Half(pair.data(), pair.data() + rowBytes, dst.Row(l), cx);
        }
    });
}

// Each resampled row feeds the two target rows 2m and 2m + 1.
void doubleRowsInto(TyxDIBitmap& dst, const RowResampler& horizontal, int cx, int h)
{
    quol::op::ForBands(0, h, 2 * cx, false, [&](int m0, int m1) {
        for (int m = m1 - 1; m >= m0; --m) {
            horizontal(m, dst.Row(2 * m + 1));
            std::memcpy(dst.Row(2 * m), dst.Row(2 * m + 1), static_cast<std::size_t>(cx));
        }
    });
}

// Any other height: every source row resampled into buffer (cx x h), then
// one target row over all columns at once; each column sees the same
// additions in the same order as a walk down it.
void areaRowsInto(TyxDIBitmap& dst, const RowResampler& horizontal, BYTE* buffer, int w, int h, int cx, int cy)
{
    const std::size_t rowBytes = static_cast<std::size_t>(cx);
    const double fy = static_cast<double>(cy) / h;
    auto bufferRow = [&](int m) { return buffer + rowBytes * m; };
    quol::op::ForBands(0, h, w, false, [&](int y0, int y1) {
        for (int y = y1 - 1; y >= y0; --y)
            horizontal(y, bufferRow(y));
    });
    std::vector<Share> vShares;
    std::vector<int> vStart;
    areaShares(h, cy, vShares, vStart);
    quol::op::ForBands(0, cy, cx, false, [&](int l0, int l1) {
        std::vector<double> acc(static_cast<std::size_t>(cx));
        for (int l = l1 - 1; l >= l0; --l) {
            zeroShares(acc);
            for (int i = vStart[l]; i < vStart[l + 1]; ++i) {
                const BYTE* s = bufferRow(vShares[i].index);
                const double wgt = vShares[i].weight;
                for (int x = 0; x < cx; ++x)
                    acc[x] = acc[x] + s[x] * wgt;
            }
            BYTE* d = dst.Row(l);
            for (int x = 0; x < cx; ++x)
                d[x] = truncated(acc[x], fy);
        }
    });
}

// The vertical pass, rows in memory order (the bottom row first). With a
// fast height a target row needs at most two horizontally resampled rows,
// made just before it; only the other heights use hBuffer.
void resampleInto(TyxDIBitmap& dst, TyxDIBitmap& src, int cx, int cy, void* hBuffer)
{
    const int w = src.Width(), h = src.Height();
    const RowResampler horizontal(src, cx);
    if (cy == h) {
        quol::op::ForBands(0, cy, cx, false, [&](int l0, int l1) {
            for (int l = l1 - 1; l >= l0; --l)
                horizontal(l, dst.Row(l));
        }, quol::op::kStreamGrain);
    } else if (h == 2 * cy && w == 2 * cx) {
        quarterInto(dst, src, cx, cy);
    } else if (h == 2 * cy) {
        halveRowsInto(dst, horizontal, cx, cy);
    } else if (cy == 2 * h) {
        doubleRowsInto(dst, horizontal, cx, h);
    } else {
        areaRowsInto(dst, horizontal, static_cast<BYTE*>(quol::MemLock(hBuffer)), w, h, cx, cy);
        quol::MemUnlock(hBuffer);
    }
}

} // namespace

void TyxWorkbench::ScaleXY(TyxDIBitmap& src, int cx, int cy)
{
    if (!_NotSelf(src, "ScaleXY"))
        return;
    if (cx < 1 || cy < 1 || static_cast<long long>(cx) * cy > 1280LL * 1024) {
        quol::op::Report(20017, "TyxWorkbench::ScaleXY");
        return;
    }
    const int w = src.Width(), h = src.Height();
    if (!ReAlloc(cx, cy))
        return;
    // The W' x H buffer of the horizontal pass is needed only for the heights
    // that are not fast.
    void* hBuffer = nullptr;
    if (!isFastFactor(h, cy)) {
        hBuffer = quol::MemAlloc(static_cast<std::size_t>(cx) * static_cast<std::size_t>(h > 0 ? h : 1), false);
        if (!hBuffer) {
            quol::op::Report(20035, "TyxWorkbench::ScaleSY");
            return;
        }
    }
    quol::op::WaitCursor cursor;
    if (w == 0 || h == 0) {
        // Nothing to average: every index lies past the source.
        for (int l = 0; l < cy; ++l)
            std::memset(Row(l), 0, static_cast<std::size_t>(cx));
    } else {
        resampleInto(*this, src, cx, cy, hBuffer);
    }
    quol::MemFree(hBuffer);
}

namespace {

// ScaleXY's exception comes back under the caller's name.
template <class Call>
void rethrowScaled(const char* name, Call call)
{
    try {
        call();
    } catch (TyxException& e) {
        const char* inner = e.GetMsgString();
        std::string text = std::string("TyxWorkbench::") + name + " [Fehler beim Skalieren aufgetreten: ";
        text += inner ? inner : "";
        text += "]";
        throw TyxException(text.c_str(), 0);
    }
}

} // namespace

void TyxWorkbench::Zoom2(TyxDIBitmap& src)
{
    rethrowScaled("Zoom2", [&] { ScaleXY(src, 2 * src.Width(), 2 * src.Height()); });
}

void TyxWorkbench::Reduce2(TyxDIBitmap& src)
{
    rethrowScaled("Reduce2", [&] { ScaleXY(src, src.Width() / 2, src.Height() / 2); });
}

void TyxWorkbench::Rotate90(TyxDIBitmap& src)
{
    if (!_NotSelf(src, "Rotate90"))
        return;
    const int w = src.Width(), h = src.Height();
    if (!ReAlloc(h, w))
        return;
    quol::op::WaitCursor cursor;
    // Target row r is source column W - 1 - r read from the top: 8 x 8
    // blocks are transposed whole, the edges pixel by pixel.
    const BYTE* top = src.Row(0);
    const long stride = src.GetStride(); // rows are stored bottom-up
    auto source = [&](int x, int y) { return top[x - static_cast<long>(y) * stride]; };
    const int w8 = w - w % 8, h8 = h - h % 8;
    // Bands of eight target rows each.
    quol::op::ForBands(0, w8 / 8, 8 * h, false, [&](int b0, int b1) {
        for (int r0 = 8 * b0; r0 < 8 * b1; r0 += 8) {
            BYTE* out[8];
            for (int i = 0; i < 8; ++i)
                out[i] = Row(r0 + i);
            const int x0 = w - 8 - r0; // source columns x0..x0+7 feed target rows r0+7..r0
            for (int c0 = 0; c0 < h8; c0 += 8)
                quol::rows::Transpose8(top + x0 - static_cast<long>(c0) * stride, -stride, out, c0);
            for (int c = h8; c < h; ++c)
                for (int i = 0; i < 8; ++i)
                    out[i][c] = source(w - 1 - (r0 + i), c);
        }
    });
    for (int r = w8; r < w; ++r) {
        BYTE* d = Row(r);
        for (int c = 0; c < h; ++c)
            d[c] = source(w - 1 - r, c);
    }
}
