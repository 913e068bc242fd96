// The steps every workbench operator shares: error reports, the resize to
// the source, the wait cursor, the per-row message pump, the black frame,
// and the two range helpers (range normalisation, 1 % clipping bounds).
#pragma once

#include "TyxApplication.h"
#include "TyxDIBitmap.h"

#include <algorithm>
#include <type_traits>

// Row kernels get a second, AVX2 build chosen at load time where the
// processor has it; the results are the same integers either way.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && !defined(__SANITIZE_ADDRESS__)
#define QUOL_ROW_KERNEL __attribute__((target_clones("avx2", "default")))
#else
#define QUOL_ROW_KERNEL
#endif

// Kernels written with AVX2 intrinsics where the compiler would not find the
// instructions by itself: built for AVX2 whatever the build's target and
// called only where HasAvx2(); the results are the same integers as the
// plain kernels'.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define QUOL_AVX2 1
#define QUOL_AVX2_KERNEL __attribute__((target("avx2")))
#endif

namespace quol::op {

#if defined(QUOL_AVX2)
// Whether the processor has AVX2.
bool HasAvx2();
#endif

// Reports error id at `where` (throws with reporting on, else returns).
inline void Report(int id, const char* where) { LibraryApplication().Error(id, where); }

// A message without location, thrown only while reporting is on.
void ThrowMessage(const char* text);

// Resize step: dst takes the size of src. 0 when ReAlloc failed (it has reported).
inline int Resize(TyxDIBitmap& dst, TyxDIBitmap& src)
{
    return dst.ReAlloc(src.Width(), src.Height()) != 0 ? 1 : 0;
}

// For an error reported after the resize: a grown or reshaped block holds
// stray bytes (realloc does not clear), so a workbench whose size changed is
// set to 0; one that kept its size keeps its pixels.
inline void ClearIfResized(TyxDIBitmap& img, bool keptSize)
{
    if (keptSize)
        return;
    for (int y = 0; y < img.Height(); ++y)
        std::fill_n(img.Row(y), img.Width(), BYTE(0));
}

// Wait cursor for the pixel loops; switched off again also when a pump throws.
class WaitCursor {
public:
    WaitCursor() { TyxApplication::SetWaitCursor(1); }
    ~WaitCursor() { TyxApplication::SetWaitCursor(0); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

// Called once per row by the long operators so the frame stays responsive;
// may throw TyxEndMainException once the frame is gone.
inline void PumpRow() { TyxApplication::PumpMsg(); }

// ---- Bands of rows on several cores --------------------------------------
//
// Operators whose rows are independent run over bands of rows on all cores;
// each row's result depends only on its own inputs, so the image is the same
// for every thread count. Reductions (extremes, counts) are merged from
// per-band partials, which integers make exact in any order.

// Threads for the bands: QUOL_THREADS (1 = one thread, as before), else every core.
int Threads();

using BandFn = void (*)(void* ctx, int i0, int i1);

// Calls fn(ctx, i0, i1) on disjoint bands covering [begin, end). `width` is
// the row length: narrow images are not worth waking threads for. With pump,
// PumpRow runs on the calling (GUI) thread only: on one thread the band body
// pumps before each row through PumpInBand, on several the GUI thread pumps
// between its bands. A pump that throws (the frame is gone) stops the bands
// not yet started and its exception is rethrown here, after every thread
// has left. No exception leaves a worker.
// `grain` is the least number of pixels worth a thread of its own: waking a
// thread costs some tens of microseconds, which the cheapest kernels (a byte
// per pixel from memory to memory) only win back on a few million pixels;
// and a handful of threads already moves what the memory can.
void RunBands(int begin, int end, int width, bool pump, BandFn fn, void* ctx, long long grain);

// Grains: for neighbourhood filters and resampling; for the operators that
// read and write a byte per pixel in vector steps (point, two-image), which
// a second thread already speeds up at 512² where the pool is awake; for the
// vectorised 3×3 erosion, dilation and median; and for a table look-up or
// count per pixel (measured at 512², 2048² and 4096²).
constexpr long long kFilterGrain = 65536;
constexpr long long kStreamGrain = 1 << 17;
constexpr long long kRankGrain = 1 << 19;
constexpr long long kTableGrain = 1 << 18;

// Called by the band body of a pumping operator before each row: pumps when
// the whole range runs as one band on the GUI thread, else does nothing.
void PumpInBand();

template <class Body>
void ForBands(int begin, int end, int width, bool pump, Body&& body, long long grain = kFilterGrain)
{
    using B = std::remove_reference_t<Body>;
    RunBands(begin, end, width, pump, [](void* c, int i0, int i1) { (*static_cast<B*>(c))(i0, i1); },
             const_cast<void*>(static_cast<const void*>(&body)), grain);
}

// Sets every pixel within `border` of the image edge to 0.
void ClearFrame(TyxDIBitmap& img, int border);

// Range normalisation of v over [lo, hi]: (255*v - 255*lo + d/2) / d with
// d = hi - lo, or 1 when that is 0. Maps lo to 0 and hi to 255.
struct RangeNorm {
    long long lo;
    long long d;
    RangeNorm(long long lo_, long long hi_) : lo(lo_), d(hi_ - lo_ == 0 ? 1 : hi_ - lo_) {}
    long long operator()(long long v) const { return (255 * v - 255 * lo + d / 2) / d; }
};

// 1 % clipping bounds of a 256-bin histogram over n pixels. T = n / 100; the
// lower bound is the last grey value whose count was added while the sum from
// 0 upward was below T, the upper bound the same from 255 downward. T = 0
// gives -1 and 256.
void ClipBounds(const unsigned long h[256], long n, int& lo, int& hi);

// The 256 grey-value counts of img (all 0 for an image without pixels),
// leaving out the pixels within `border` of the edge.
void CountGreys(TyxDIBitmap& img, unsigned long h[256], int border = 0);

// ClipBounds of the greys at least `border` from the edge, with T taken from
// the whole image's pixel count.
void ClipBoundsOf(TyxDIBitmap& img, int border, int& lo, int& hi);

// dst row = lut[src row] for every row, leaving the pixels within `border`
// of the edge as they are; dst and src may be the same image.
void ApplyLut(TyxDIBitmap& dst, const TyxDIBitmap& src, const BYTE lut[256], int border = 0);

// Clamps to 0..255.
inline BYTE Clamp255(long long v) { return static_cast<BYTE>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

} // namespace quol::op
