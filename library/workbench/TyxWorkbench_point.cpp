// Point operations: each result pixel depends only on the source pixel at the
// same place, so most of them reduce to a 256-entry table applied row by row.
#include "TyxWorkbench.h"

#include "OperatorFrame.h"
#include "StreamStores.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

using namespace quol::op;

namespace {

// Row kernels of the operators that may run in place. They take distinct
// rows (restrict lets them vectorise); in place, the row is copied first.
QUOL_ROW_KERNEL void binarizeRow(const BYTE* __restrict s, BYTE* __restrict d, int w, BYTE t, BYTE a, BYTE b)
{
    for (int x = 0; x < w; ++x)
        d[x] = s[x] > t ? b : a;
}

QUOL_ROW_KERNEL void binWindowRow(const BYTE* __restrict s, BYTE* __restrict d, int w, BYTE lo, BYTE hi, BYTE a, BYTE m,
                                  BYTE b)
{
    // Both bounds belong to the class below them: with lo 50 and hi 100, grey 50 gives a, 51 and
    // 100 give m, 101 gives b. When lo equals hi, no pixel gets m. The caller must pass lo <= hi.
    for (int x = 0; x < w; ++x) {
        const BYTE v = s[x];
        d[x] = v <= lo ? a : (v <= hi ? m : b);
    }
}

QUOL_ROW_KERNEL void invertRow(const BYTE* __restrict s, BYTE* __restrict d, int w)
{
    for (int x = 0; x < w; ++x)
        d[x] = static_cast<BYTE>(255 - s[x]);
}

// Resize step of the operators that may run in place: skipped on themselves.
int resizeUnlessSelf(TyxDIBitmap& wb, TyxDIBitmap& src)
{
    // The callers take 0 as failure and return, so working in place has to answer 1.
    return &wb == &src ? 1 : Resize(wb, src);
}

// Runs kernel(source row, target row) over all rows; on itself through a
// copy of each row.
template <class Kernel> void eachRow(TyxDIBitmap& wb, TyxDIBitmap& src, Kernel kernel)
{
    const int w = src.Width();
    const bool self = &wb == &src;
    ForBands(0, src.Height(), w, false, [&](int y0, int y1) {
        // The scratch row belongs to one call of the band function, so bands never share it. Its
        // size also serves as the flag: it stays empty when source and target differ, and the
        // kernel then reads the source row directly.
        std::vector<BYTE> copy(self ? static_cast<std::size_t>(w) : 0);
        // Bottom row first: the rows are stored bottom-up, so this reads memory in order.
        for (int y = y1 - 1; y >= y0; --y) {
            const BYTE* s = src.Row(y);
            if (!copy.empty()) {
                std::memcpy(copy.data(), s, static_cast<std::size_t>(w));
                s = copy.data();
            }
            kernel(s, wb.Row(y), w);
        }
    }, kStreamGrain);
}

#if defined(QUOL_AVX2)
// Binarize's kernel for StreamRow: b above t, else a.
struct BinarizeOp {
    const BYTE* s;
    BYTE t, a, b;
    QUOL_AVX2_KERNEL __m256i Vec(int x) const
    {
        const __m256i v = Load32(s + x), vt = _mm256_set1_epi8(static_cast<char>(t));
        // AVX2 has no unsigned greater-than for bytes, so v <= t is tested as max(v, t) == t. With
        // t 100, grey 100 gives max 100, a match, and takes a; grey 200 gives max 200, no match,
        // and takes b.
        const __m256i notAbove = _mm256_cmpeq_epi8(_mm256_max_epu8(v, vt), vt);
        return _mm256_blendv_epi8(_mm256_set1_epi8(static_cast<char>(b)), _mm256_set1_epi8(static_cast<char>(a)),
                                  notAbove);
    }
    // Must decide exactly as Vec does, equality included, or pixels of one row would follow
    // different rules.
    BYTE One(int x) const { return s[x] > t ? b : a; }
};
#endif

} // namespace

void TyxWorkbench::Binarize(TyxDIBitmap& src, BYTE t, BYTE a, BYTE b)
{
    if (!resizeUnlessSelf(*this, src))
        return;
    WaitCursor wait;
#if defined(QUOL_AVX2)
    // On itself the result lines are in the cache already.
    const int w = src.Width();
    // The factors are widened before multiplying, so the byte count of a large image cannot
    // overflow int.
    if (&src != this && Streams(std::size_t(2) * std::size_t(w) * std::size_t(src.Height()), w)) {
        ForBands(0, src.Height(), w, false, [&](int y0, int y1) {
            for (int y = y1 - 1; y >= y0; --y)
                StreamRow(BinarizeOp{src.Row(y), t, a, b}, Row(y), w);
            // Streaming stores are weakly ordered; the fence at the end of each band orders them
            // before whatever follows the band.
            StreamFence();
        }, kStreamGrain);
        return;
    }
#endif
    eachRow(*this, src, [&](const BYTE* s, BYTE* d, int w) { binarizeRow(s, d, w, t, a, b); });
}

void TyxWorkbench::Bin_Window(TyxDIBitmap& src, BYTE t1, BYTE t2, BYTE a, BYTE m, BYTE b)
{
    if (!resizeUnlessSelf(*this, src))
        return;
    WaitCursor wait;
    // The thresholds may come in either order: 200 and 50 give lo 50 and hi 200.
    const BYTE lo = t1 < t2 ? t1 : t2;
    const BYTE hi = t1 < t2 ? t2 : t1;
    eachRow(*this, src, [&](const BYTE* s, BYTE* d, int w) { binWindowRow(s, d, w, lo, hi, a, m, b); });
}

void TyxWorkbench::Invert(TyxDIBitmap& src)
{
    if (!resizeUnlessSelf(*this, src))
        return;
    WaitCursor wait;
    eachRow(*this, src, [](const BYTE* s, BYTE* d, int w) { invertRow(s, d, w); });
}

void TyxWorkbench::Lin_Gw_Trans(TyxDIBitmap& src, float f, float o)
{
    if (!_NotSelf(src, "Lin_Gw_Trans") || !Resize(*this, src))
        return;
    WaitCursor wait;
    BYTE lut[256];
    for (int v = 0; v < 256; ++v) {
        // The fraction is cut off, not rounded: with f 1.5 and o 10, grey 101 gives 161.5 and
        // becomes 161, while 164 gives 256 and becomes 255.
        const double r = static_cast<double>(v) * static_cast<double>(f) + static_cast<double>(o);
        // Compared before the conversion so that huge values and NaN stay defined.
        lut[v] = r >= 255.0 ? 255 : (r > 0.0 ? static_cast<BYTE>(r) : 0);
    }
    ApplyLut(*this, src, lut);
}

void TyxWorkbench::Lin_Gw_Int(TyxDIBitmap& src, int a, int b, int mode)
{
    if (!_NotSelf(src, "Lin_Gw_Int"))
        return;
    if (a < 0 || a > 255 || b < 0 || b > 255 || mode < 1 || mode > 3) {
        Report(20017, "TyxWorkbench::Lin_Gw_Int");
        return;
    }
    if (!Resize(*this, src))
        return;
    WaitCursor wait;
    unsigned long h[256];
    int lo = 0;
    int hi = 0;
    if (mode == 3) {
        ClipBoundsOf(src, 0, lo, hi);
    } else {
        CountGreys(src, h);
        lo = 0;
        while (lo < 255 && h[lo] == 0)
            ++lo;
        hi = 255;
        while (hi > 0 && h[hi] == 0)
            --hi;
    }
    BYTE lut[256];
    if (hi == lo) {
        for (int v = 0; v < 256; ++v)
            lut[v] = static_cast<BYTE>(a);
    } else {
        if (mode == 1) {
            lo = 0;
            hi = 255;
        }
        const long long d = hi - lo;
        for (int v = 0; v < 256; ++v)
            lut[v] = Clamp255((static_cast<long long>(v) * (b - a) + static_cast<long long>(a) * hi -
                               static_cast<long long>(b) * lo + d / 2) / d);
    }
    ApplyLut(*this, src, lut);
}

void TyxWorkbench::Equ_Gw_Tr(TyxDIBitmap& src)
{
    if (!_NotSelf(src, "Equ_Gw_Tr") || !Resize(*this, src))
        return;
    WaitCursor wait;
    unsigned long h[256];
    CountGreys(src, h);
    unsigned long long sum[256];
    sum[0] = h[0];
    for (int k = 1; k < 256; ++k)
        sum[k] = sum[k - 1] + h[k];
    const double q = 256.0 / static_cast<double>(sum[255]);
    BYTE lut[256];
    for (int k = 0; k < 256; ++k) {
        // The cumulative share is scaled to 0..256, rounded and lowered by one. With 1000 pixels,
        // 250 of them at or below k, this gives 64 and then 63; the full 1000 give 256 and then
        // 255. A share rounding to 0 stays 0.
        long long l = static_cast<long long>(static_cast<double>(sum[k]) * q + 0.5);
        if (l > 0)
            --l;
        if (l > 255)
            l = 255;
        lut[k] = static_cast<BYTE>(l);
    }
    ApplyLut(*this, src, lut);
}

void TyxWorkbench::Gamma(TyxDIBitmap& src, float g)
{
    if (!_NotSelf(src, "Gamma"))
        return;
    const double gd = g;
    // Written as a negated range test so that NaN, which fails every comparison, is rejected too.
    if (!(gd >= 0.2 && gd <= 4.5)) {
        ThrowMessage("TyxWorkbench::Gamma \n[muß im Intervall [0.2, 4.5] liegen!]");
        return;
    }
    // The resize result is not looked at: a workbench without pixels takes no writes.
    Resize(*this, src);
    if (!GetHandle() || !SameSize(src))
        return;
    // Greys are normalised by the number of levels, not by the largest grey. At 8 bits and g 2,
    // grey 64 gives 256 * sqrt(0.25) = 128, and 255 gives 255.49, cut to 255, so the table stays
    // within a byte. Values of g above 1 brighten.
    const double n = std::pow(2.0, GetBitPixel());
    BYTE lut[256];
    for (int v = 0; v < 256; ++v)
        lut[v] = static_cast<BYTE>(static_cast<long>(n * std::pow(v / n, 1.0 / gd)));
    ApplyLut(*this, src, lut);
}

void TyxWorkbench::ReduceColor(TyxDIBitmap& src, BYTE k)
{
    if (!_NotSelf(src, "ReduceColor"))
        return;
    // The lower limit matters for the step below: k 0 would give 256, which wraps to 0 in a BYTE
    // and would then be a divisor.
    if (k < 1 || k > 7) {
        Report(20017, "TyxWorkbench::ReduceColor");
        return;
    }
    Resize(*this, src);
    if (!GetHandle() || !SameSize(src))
        return;
    // Keeps the k highest bits: k 3 gives step 32, so 100 becomes 96 and 255 becomes 224.
    const BYTE step = static_cast<BYTE>(std::pow(2.0, 8 - k));
    BYTE lut[256];
    for (int v = 0; v < 256; ++v)
        lut[v] = static_cast<BYTE>((v / step) * step);
    ApplyLut(*this, src, lut);
}

// Splits the greys at n ascending thresholds into n + 1 classes, so col, if given, must hold n + 1
// entries. Without col, greys up to the last threshold keep their value and those above become 0.
void TyxWorkbench::Polyrize(TyxDIBitmap& src, BYTE* thr, BYTE n, BYTE* col)
{
    if (!_NotSelf(src, "Polyrize"))
        return;
    if (!thr) {
        Report(20017, "TyxWorkbench::Polyrize");
        return;
    }
    for (int i = 0; i + 1 < n; ++i) {
        // Equal neighbours pass; the class between them is simply empty.
        if (thr[i] > thr[i + 1]) {
            ThrowMessage("TyxWorkbench::Polyrize \n[Falscher Paramter! Die Schwellwerte müssen aufsteigend "
                         "geordnet sein!]");
            return;
        }
    }
    if (!Resize(*this, src))
        return;
    WaitCursor wait;
    BYTE lut[256];
    for (int v = 0; v < 256; ++v) {
        // Finds the first threshold not below v. With thresholds 50 and 100, grey 50 takes col[0],
        // 51 takes col[1] and 101 takes col[2].
        int i = 0;
        while (i < n && v > thr[i])
            ++i;
        if (i < n)
            lut[v] = col ? col[i] : static_cast<BYTE>(v);
        else
            lut[v] = col ? col[n] : 0;
    }
    ApplyLut(*this, src, lut);
}

void TyxWorkbench::Bitplane(TyxDIBitmap& src, BYTE p, int mode, BYTE a, BYTE b)
{
    if (!_NotSelf(src, "Bitplane"))
        return;
    if (p > GetBitPixel() - 1) {
        Report(20017, "TyxWorkbench::Bitplane ");
        return;
    }
    if (!Resize(*this, src))
        return;
    WaitCursor wait;
    const int mask = 1 << p;
    BYTE lut[256];
    for (int v = 0; v < 256; ++v) {
        const bool set = (v & mask) != 0;
        // Mode 1 keeps the grey where the bit is set and ignores b; any other mode gives a
        // two-valued image. For p 3 the mask is 8: grey 12 has the bit, 16 does not.
        lut[v] = mode == 1 ? (set ? static_cast<BYTE>(v) : a) : (set ? b : a);
    }
    ApplyLut(*this, src, lut);
}

// Shifts about p percent of the pixels by amp, up or down with equal chance. Each pixel is read
// before its own place is written, so no row copy is needed in place.
void TyxWorkbench::Rauschen(TyxDIBitmap& src, BYTE p, BYTE amp)
{
    if (p > 100) {
        Report(20017, "TyxWorkbench::Rauschen");
        return;
    }
    if (!resizeUnlessSelf(*this, src))
        return;
    WaitCursor wait;
    // The seed changes once a second, so two calls within the same second draw the same sequence.
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    const int w = src.Width();
    for (int y = 0; y < src.Height(); ++y) {
        const BYTE* s = src.Row(y);
        BYTE* d = Row(y);
        for (int x = 0; x < w; ++x) {
            const int v = s[x];
            int r = v;
            // The draw lies in 0..99, so p 0 changes nothing and p 100 selects every pixel.
            if (std::rand() % 100 < p) {
                if (std::rand() % 100 < 50)
                    r = v <= 255 - amp ? v + amp : v;
                else
                    r = v >= amp ? v - amp : v;
            }
            d[x] = static_cast<BYTE>(r);
        }
    }
    // Seed 1 is the state rand has before any srand call, so later draws elsewhere in the program
    // follow that fixed sequence and not the time.
    std::srand(1);
}
