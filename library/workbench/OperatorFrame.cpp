#include "OperatorFrame.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>

#include <map>
#include <memory>
#include <optional>
#include <thread>

#if defined(QUOL_AVX2)
#include <immintrin.h>
#endif

#if defined(QUOL_HAVE_TBB)
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>
#include <tbb/task_arena.h>
#endif

namespace quol::op {

void ThrowMessage(const char* text)
{
    if (TyxApplication::bReportErr == 1)
        throw TyxException(text, 0);
}

#if defined(QUOL_AVX2)
bool HasAvx2()
{
    // QUOL_NO_AVX2=1 takes the kernels of processors without it, so that
    // they are tested on any machine.
    static const bool has = [] {
        const char* off = std::getenv("QUOL_NO_AVX2");
        return __builtin_cpu_supports("avx2") && !(off && *off && std::strcmp(off, "0") != 0);
    }();
    return has;
}
#endif

namespace {
// Set while one band covers a pumping operator's whole range on this thread.
thread_local bool t_rowPump = false;
} // namespace

int Threads()
{
    if (const char* s = std::getenv("QUOL_THREADS"); s && *s) {
        char* end = nullptr;
        const long n = std::strtol(s, &end, 10);
        if (end && *end == '\0' && n >= 1)
            return n > 1024 ? 1024 : static_cast<int>(n);
    }
#if defined(QUOL_HAVE_TBB)
    return tbb::this_task_arena::max_concurrency();
#else
    return 1;
#endif
}

#if defined(QUOL_HAVE_TBB)
namespace {
// Where the bands of one thread count run: an arena of that many threads
// (none for every core: the calling thread's own), and the partitioner that
// sends each band to the thread that had it last time, so that an operator
// run again on the same image (every step of a lesson) finds its band's rows
// still in that core's cache. A partitioner serves one loop at a time; a
// call made meanwhile (from the pump, inside a band) takes the plain one.
struct BandPool {
    explicit BandPool(int threads)
    {
        if (threads > 0)
            arena.emplace(threads);
    }
    std::optional<tbb::task_arena> arena;
    tbb::affinity_partitioner affinity;
    std::atomic<bool> affinityInUse{false};
};

// The pool of each thread count below the cores, made on first use and
// kept for the program's life: at most one per count.
BandPool& PoolFor(int threads)
{
    static std::mutex lock;
    static std::map<int, std::unique_ptr<BandPool>> pools;
    std::lock_guard<std::mutex> hold(lock);
    std::unique_ptr<BandPool>& p = pools[threads];
    if (!p)
        p = std::make_unique<BandPool>(threads);
    return *p;
}

// Events during a parallel operator. The GUI thread takes bands like the
// other threads and pumps its messages before each band it takes (and at
// least once), so the frame stays responsive however long the operator
// runs; the other threads never see an event. What a handler may do there
// is what it may do between two rows of the same operator on one thread:
// draw, move and close windows, run another operator on other images (it
// runs in its own bands, on the plain partitioner). It may not change the
// operator's source or target, which the other threads are reading and
// writing; a window showing the target draws a picture that is partly done,
// as it does on one thread. Closing the frame throws from the pump: the
// bands not yet started are skipped and the exception leaves RunBands once
// every thread has left its band.
void RunParallel(int begin, int end, int threads, bool pump, BandFn fn, void* ctx)
{
    const int n = end - begin;
    // Several bands per thread keep the threads evenly busy, and the GUI
    // thread comes back to its pump often enough.
    const int chunk = std::max(1, n / (threads * 8));
    const int chunks = (n + chunk - 1) / chunk;
    std::atomic<bool> stop{false};
    std::exception_ptr error;
    std::mutex errorLock;
    const std::thread::id gui = std::this_thread::get_id();
    bool pumped = false;
    auto fail = [&] {
        std::lock_guard<std::mutex> hold(errorLock);
        if (!error)
            error = std::current_exception();
        stop.store(true, std::memory_order_relaxed);
    };
    auto body = [&](const tbb::blocked_range<int>& r) {
        const bool onGui = pump && std::this_thread::get_id() == gui;
        for (int c = r.begin(); c != r.end(); ++c) {
            if (stop.load(std::memory_order_relaxed))
                return;
            try {
                if (onGui) {
                    pumped = true;
                    PumpRow();
                }
                const int i0 = begin + c * chunk;
                fn(ctx, i0, std::min(end, i0 + chunk));
            } catch (...) {
                fail();
            }
        }
    };
    const tbb::blocked_range<int> range(0, chunks, 1);
    // A count above the cores splits the rows as asked but runs on every core.
    const bool everyCore = threads >= tbb::this_task_arena::max_concurrency();
    BandPool& pool = PoolFor(everyCore ? 0 : threads);
    struct Claim {
        std::atomic<bool>& inUse;
        const bool held = !inUse.exchange(true, std::memory_order_acquire);
        ~Claim()
        {
            if (held)
                inUse.store(false, std::memory_order_release);
        }
    };
    auto bands = [&] {
        const Claim affinity{pool.affinityInUse};
        if (affinity.held)
            tbb::parallel_for(range, body, pool.affinity);
        else
            tbb::parallel_for(range, body, tbb::simple_partitioner());
    };
    if (pool.arena)
        pool.arena->execute(bands);
    else
        bands();
    // The GUI thread looks at its messages at least once, however quickly
    // the others took the bands.
    if (pump && !pumped && !error) {
        try {
            PumpRow();
        } catch (...) {
            fail();
        }
    }
    if (error)
        std::rethrow_exception(error);
}
} // namespace
#endif

void RunBands(int begin, int end, int width, bool pump, BandFn fn, void* ctx, long long grain)
{
    const int n = end - begin;
    if (n <= 0)
        return;
    const long long pixels = static_cast<long long>(n) * (width > 1 ? width : 1);
    const long long most = pixels / (grain > 0 ? grain : 1);
    int threads = Threads();
    if (threads > most)
        threads = static_cast<int>(most);
#if defined(QUOL_HAVE_TBB)
    if (threads > 1) {
        RunParallel(begin, end, threads, pump, fn, ctx);
        return;
    }
#endif
    if (!pump) {
        fn(ctx, begin, end);
        return;
    }
    struct RowPump {
        RowPump() { t_rowPump = true; }
        ~RowPump() { t_rowPump = false; }
    } rows;
    fn(ctx, begin, end);
}

void PumpInBand()
{
    if (t_rowPump)
        PumpRow();
}

void ClearFrame(TyxDIBitmap& img, int border)
{
    const int w = img.Width();
    const int h = img.Height();
    if (w <= 0 || h <= 0 || !img.GetHandle())
        return;
    for (int y = 0; y < h; ++y) {
        BYTE* row = img.Row(y);
        if (y < border || y >= h - border) {
            std::memset(row, 0, static_cast<std::size_t>(w));
            continue;
        }
        const int n = border < w ? border : w;
        std::memset(row, 0, static_cast<std::size_t>(n));
        std::memset(row + (w - n), 0, static_cast<std::size_t>(n));
    }
}

void ClipBounds(const unsigned long h[256], long n, int& lo, int& hi)
{
    const long long t = n / 100;
    long long sum = 0;
    int g = 0;
    while (sum < t && g <= 255)
        sum += h[g++];
    lo = g - 1;
    sum = 0;
    g = 255;
    while (sum < t && g >= 0)
        sum += h[g--];
    hi = g + 1;
}

namespace {

// Four partial tables keep runs of equal values from serialising on one
// counter; 32-bit counters keep the tables small (a row has < 2^31 pixels).
QUOL_ROW_KERNEL void countRow(const BYTE* __restrict row, int w, std::uint32_t (*__restrict part)[256])
{
    int x = 0;
    for (; x + 8 <= w; x += 8) {
        std::uint64_t v;
        std::memcpy(&v, row + x, 8);
        ++part[0][v & 0xFF];
        ++part[1][(v >> 8) & 0xFF];
        ++part[2][(v >> 16) & 0xFF];
        ++part[3][(v >> 24) & 0xFF];
        ++part[0][(v >> 32) & 0xFF];
        ++part[1][(v >> 40) & 0xFF];
        ++part[2][(v >> 48) & 0xFF];
        ++part[3][v >> 56];
    }
    for (; x < w; ++x)
        ++part[0][row[x]];
}

QUOL_ROW_KERNEL void lutRow(const BYTE* s, BYTE* d, int w, const BYTE* __restrict lut)
{
    int x = 0;
    // Eight pixels per load and store; safe in place, as each word is read whole first.
    for (; x + 8 <= w; x += 8) {
        std::uint64_t v;
        std::memcpy(&v, s + x, 8);
        std::uint64_t r = 0;
        for (int i = 0; i < 8; ++i)
            r |= static_cast<std::uint64_t>(lut[(v >> (8 * i)) & 0xFF]) << (8 * i);
        std::memcpy(d + x, &r, 8);
    }
    for (; x < w; ++x)
        d[x] = lut[s[x]];
}

#if defined(QUOL_AVX2)
// The table for the byte shuffle, which looks up 16 entries at a time and
// gives 0 where the index byte has its top bit set. Piece j holds entries
// 16j..16j+15 XORed with piece j+1 of the same half (pieces 7 and 15 as
// they are). For the lower half, index v + 16 * (7 - j) saturated keeps its
// top bit clear exactly for v < 16 * (j + 1), so a pixel of piece k is looked
// up in pieces k..7, whose XOR is its own entry; the upper half does the same
// with v - 128.
struct ShuffleLut {
    alignas(32) BYTE piece[16][32]; // each piece twice, once per 128-bit lane
    explicit ShuffleLut(const BYTE lut[256])
    {
        for (int j = 0; j < 16; ++j)
            for (int l = 0; l < 16; ++l)
                piece[j][l] = piece[j][l + 16] =
                    static_cast<BYTE>(lut[16 * j + l] ^ ((j & 7) != 7 ? lut[16 * (j + 1) + l] : 0));
    }
};

QUOL_AVX2_KERNEL void lutRowShuffle(const BYTE* s, BYTE* d, int w, const ShuffleLut& t, const BYTE* __restrict lut)
{
    __m256i piece[16];
    for (int j = 0; j < 16; ++j)
        piece[j] = _mm256_load_si256(reinterpret_cast<const __m256i*>(t.piece[j]));
    const __m256i top = _mm256_set1_epi8(static_cast<char>(0x80));
    int x = 0;
    // In place too: each 32 pixels are read before they are written.
    for (; x + 32 <= w; x += 32) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + x));
        const __m256i u = _mm256_xor_si256(v, top);
        __m256i lo = _mm256_setzero_si256();
        __m256i hi = _mm256_setzero_si256();
        for (int j = 0; j < 8; ++j) {
            const __m256i up = _mm256_set1_epi8(static_cast<char>(16 * (7 - j)));
            lo = _mm256_xor_si256(lo, _mm256_shuffle_epi8(piece[j], _mm256_adds_epu8(v, up)));
            hi = _mm256_xor_si256(hi, _mm256_shuffle_epi8(piece[8 + j], _mm256_adds_epu8(u, up)));
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + x), _mm256_xor_si256(lo, hi));
    }
    for (; x < w; ++x)
        d[x] = lut[s[x]];
}
#endif

} // namespace

void CountGreys(TyxDIBitmap& img, unsigned long h[256], int border)
{
    unsigned long long total[256] = {};
    std::mutex totalLock;
    const int w = img.Width() - 2 * border;
    const int rows = img.GetHandle() && w > 0 ? img.Height() - border : 0;
    ForBands(border, rows, w, false, [&](int i0, int i1) {
        std::uint32_t part[4][256] = {};
        unsigned long long band[256] = {};
        auto flush = [&] {
            for (int v = 0; v < 256; ++v) {
                band[v] += static_cast<unsigned long long>(part[0][v]) + part[1][v] + part[2][v] + part[3][v];
                part[0][v] = part[1][v] = part[2][v] = part[3][v] = 0;
            }
        };
        // Flushed before the partial counters could overflow.
        long long pending = 0;
        for (int y = i1 - 1; y >= i0; --y) { // bottom row first: memory order
            if (pending + w > 0x7FFFFFFFLL) {
                flush();
                pending = 0;
            }
            countRow(img.Row(y) + border, w, part);
            pending += w;
        }
        flush();
        std::lock_guard<std::mutex> hold(totalLock);
        for (int v = 0; v < 256; ++v)
            total[v] += band[v];
    }, kTableGrain);
    for (int v = 0; v < 256; ++v)
        h[v] = static_cast<unsigned long>(total[v]);
}

void ClipBoundsOf(TyxDIBitmap& img, int border, int& lo, int& hi)
{
    unsigned long h[256];
    CountGreys(img, h, border);
    ClipBounds(h, static_cast<long>(img.Width()) * img.Height(), lo, hi);
}

void ApplyLut(TyxDIBitmap& dst, const TyxDIBitmap& src, const BYTE lut[256], int border)
{
    const int w = src.Width() - 2 * border;
    const int rows = w > 0 ? src.Height() - border : 0;
#if defined(QUOL_AVX2)
    // Rows of 32 pixels and more by byte shuffles, about twice as fast as a load per pixel.
    if (w >= 32 && HasAvx2()) {
        const ShuffleLut table(lut);
        ForBands(border, rows, w, false, [&](int i0, int i1) {
            for (int y = i1 - 1; y >= i0; --y)
                lutRowShuffle(src.Row(y) + border, dst.Row(y) + border, w, table, lut);
        }, kTableGrain);
        return;
    }
#endif
    ForBands(border, rows, w, false, [&](int i0, int i1) {
        for (int y = i1 - 1; y >= i0; --y) // bottom row first: memory order
            lutRow(src.Row(y) + border, dst.Row(y) + border, w, lut);
    }, kTableGrain);
}

} // namespace quol::op
