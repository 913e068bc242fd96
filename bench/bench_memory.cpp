// Peak memory use of each operator on a 4096 x 4096 image: every allocation
// of the process is counted (malloc and friends, and anonymous mappings, in
// which the library keeps large image blocks, are replaced here and passed
// on to the C library), and the peak during one call is reported above what
// was held before it. A fresh workbench allocates its result (16 MiB) in the
// call; the rest is scratch. Run with QUOL_THREADS=1 and without: on several
// threads every band has its own scratch rows.
#include "TyxApplication.h"
#include "TyxHistogramm.h"
#include "TyxXWorkbench.h"

#include <dlfcn.h>
#include <malloc.h>
#include <sys/mman.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void __libc_free(void*);
void* __libc_memalign(size_t, size_t);
}

namespace {

std::atomic<long long> gLive{0};
std::atomic<long long> gPeak{0};

void counted(void* p)
{
    if (!p)
        return;
    const long long now = gLive.fetch_add(static_cast<long long>(malloc_usable_size(p))) +
                          static_cast<long long>(malloc_usable_size(p));
    long long peak = gPeak.load();
    while (now > peak && !gPeak.compare_exchange_weak(peak, now)) {
    }
}

void released(void* p)
{
    if (p)
        gLive.fetch_sub(static_cast<long long>(malloc_usable_size(p)));
}

void countBytes(long long n)
{
    const long long now = gLive.fetch_add(n) + n;
    long long peak = gPeak.load();
    while (now > peak && !gPeak.compare_exchange_weak(peak, now)) {
    }
}

// The anonymous mappings made through mmap, so that munmap of a file
// mapping (fonts, shared memory) or of a part of one is counted right.
struct Range {
    std::uintptr_t start = 0, end = 0;
};
std::mutex gRangeLock;
Range gRanges[1024];

void mapped(void* p, size_t len)
{
    std::lock_guard<std::mutex> hold(gRangeLock);
    for (Range& r : gRanges)
        if (r.start == r.end) {
            r.start = reinterpret_cast<std::uintptr_t>(p);
            r.end = r.start + len;
            // Not a peak yet: a large image block is mapped 2 MiB longer for
            // its alignment, which is given back at once, never touched.
            gLive.fetch_add(static_cast<long long>(len));
            return;
        }
}

void unmapped(void* p, size_t len)
{
    std::lock_guard<std::mutex> hold(gRangeLock);
    const auto a = reinterpret_cast<std::uintptr_t>(p), b = a + len;
    for (Range& r : gRanges) {
        if (r.start == r.end || b <= r.start || a >= r.end)
            continue;
        // Only a head or a tail is ever given back, or the whole range.
        const std::uintptr_t lo = a > r.start ? a : r.start, hi = b < r.end ? b : r.end;
        gLive.fetch_sub(static_cast<long long>(hi - lo));
        if (lo == r.start)
            r.start = hi;
        else
            r.end = lo;
        if (r.start >= r.end)
            r.start = r.end = 0;
    }
}

} // namespace

extern "C" {
void* malloc(size_t n)
{
    void* p = __libc_malloc(n);
    counted(p);
    return p;
}
void* calloc(size_t n, size_t m)
{
    void* p = __libc_calloc(n, m);
    counted(p);
    return p;
}
void* realloc(void* old, size_t n)
{
    released(old);
    void* p = __libc_realloc(old, n);
    counted(p ? p : (n ? old : nullptr));
    return p;
}
void free(void* p)
{
    released(p);
    __libc_free(p);
}
void* memalign(size_t a, size_t n)
{
    void* p = __libc_memalign(a, n);
    counted(p);
    return p;
}
void* aligned_alloc(size_t a, size_t n) { return memalign(a, n); }
int posix_memalign(void** out, size_t a, size_t n)
{
    *out = memalign(a, n);
    return *out ? 0 : 12; // ENOMEM
}
void* mmap(void* addr, size_t len, int prot, int flags, int fd, off_t off)
{
    using Fn = void* (*)(void*, size_t, int, int, int, off_t);
    static const Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "mmap"));
    void* p = real(addr, len, prot, flags, fd, off);
    if (p != MAP_FAILED && (flags & MAP_ANONYMOUS))
        mapped(p, len);
    return p;
}
int munmap(void* addr, size_t len)
{
    using Fn = int (*)(void*, size_t);
    static const Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "munmap"));
    const int r = real(addr, len);
    if (r == 0)
        unmapped(addr, len);
    return r;
}
}

namespace {

constexpr int kSide = 4096;

void fill(TyxDIBitmap& img, unsigned seed)
{
    img.ReAlloc(kSide, kSide);
    for (int y = 0; y < kSide; ++y) {
        BYTE* row = img.Row(y);
        for (int x = 0; x < kSide; ++x) {
            seed = seed * 1664525u + 1013904223u;
            row[x] = static_cast<BYTE>(seed >> 24);
        }
    }
}

} // namespace

int main()
{
    TyxApplication::bReportErr = 0;
    TyxDIBitmap a, b, half;
    fill(a, 1);
    fill(b, 2);
    half.ReAlloc(2048, 2048);
    static double kernel[3][3] = {{0.1, 0.1, 0.1}, {0.1, 0.2, 0.1}, {0.1, 0.1, 0.1}};
    static double proj[8] = {0.9, 0.1, 20.0, -0.05, 0.95, 30.0, 0.00008, 0.00005};
    using Op = std::function<void(TyxXWorkbench&)>;
    const std::vector<std::pair<const char*, Op>> ops = {
        {"Binarize", [&](TyxXWorkbench& w) { w.Binarize(a, 127, 0, 255); }},
        {"Lin_Gw_Int 3", [&](TyxXWorkbench& w) { w.Lin_Gw_Int(a, 0, 255, 3); }},
        {"Equ_Gw_Tr", [&](TyxXWorkbench& w) { w.Equ_Gw_Tr(a); }},
        {"Sobel", [&](TyxXWorkbench& w) { w.Sobel(a); }},
        {"Kirsch", [&](TyxXWorkbench& w) { w.Kirsch(a, 0); }},
        {"Kirsch with direction image", [&](TyxXWorkbench& w) { TyxDIBitmap directions(w.Kirsch(a, 1)); }},
        {"Median", [&](TyxXWorkbench& w) { w.Median(a); }},
        {"Rang_Op 9", [&](TyxXWorkbench& w) { w.Rang_Op(a, 9); }},
        {"Conv 4", [&](TyxXWorkbench& w) { w.Conv(a, kernel, 4); }},
        {"Ueberstich", [&](TyxXWorkbench& w) { w.Ueberstich(a); }},
        {"Add_Pic ADD_SCALE", [&](TyxXWorkbench& w) { w.Add_Pic(a, b, ADD_SCALE); }},
        {"MAX_Pic", [&](TyxXWorkbench& w) { w.MAX_Pic(a, b); }},
        {"Rotate90", [&](TyxXWorkbench& w) { w.Rotate90(a); }},
        {"ScaleXY to 1280 x 1024", [&](TyxXWorkbench& w) { w.ScaleXY(a, 1280, 1024); }},
        {"ProjTrans bilinear", [&](TyxXWorkbench& w) { w.ProjTrans(a, proj, 1, nullptr, nullptr); }},
        {"HoughTrafo 180 x 1000", [&](TyxXWorkbench& w) { w.HoughTrafo(a, 180, 1000, 255); }},
        {"Calc_Histo",
         [&](TyxXWorkbench&) {
             static TyxHistogramm* h = new TyxHistogramm;
             h->Calc_Histo(a);
         }},
    };
    const char* threads = std::getenv("QUOL_THREADS");
    std::printf("Peak memory (heap and anonymous mappings) above the start of the call, 4096 x 4096 source, QUOL_THREADS=%s\n\n",
                threads ? threads : "(all cores)");
    std::printf("| Operator | Result | Peak in the call | Scratch |\n|---|---|---|---|\n");
    for (const auto& [name, op] : ops) {
        TyxXWorkbench w;
        op(w); // a first run: lazily made tables, thread pool
        TyxXWorkbench fresh;
        const long long before = gLive.load();
        gPeak.store(before);
        op(fresh);
        countBytes(0); // what is held at the end, if the last step was a mapping
        const long long peak = gPeak.load() - before;
        // The result block: pixels, header and colour table.
        const long long result =
            fresh.GetHandle() ? static_cast<long long>(fresh.GetStride()) * fresh.Height() + 1064 : 0;
        std::printf("| %s | %.1f MiB | %.1f MiB | %lld KiB |\n", name, result / 1048576.0, peak / 1048576.0,
                    (peak - result) / 1024);
    }
    return 0;
}
