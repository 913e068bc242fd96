// Result rows written past the cache. A pass over large images moves more
// than the last-level cache holds, so its target lines would only be read
// in (each store first fetches its line) to be written back later; streaming
// stores write whole lines without fetching them, a quarter less traffic for
// an operator of two sources and a third for one. Smaller passes keep plain
// stores: their results are still in the cache for the next operator.
// PlainRow runs the same kernels with them. Internal to the workbench sources.
#pragma once

#include "OperatorFrame.h"

#include <cstddef>
#include <cstdint>

#if defined(QUOL_AVX2)
#include <immintrin.h>
#endif

namespace quol::op {

// Bytes a pass must move (sources and result) before its stores stream:
// below it the streaming stores were no faster here, above it (from about
// 2900 x 2900 pixels for two sources) clearly so.
constexpr std::size_t kStreamBytes = std::size_t(16) << 20;

#if defined(QUOL_AVX2)

// Whether a pass moving `bytes` on rows of `width` pixels writes through
// StreamRow; a row needs two whole lines to be worth it.
inline bool Streams(std::size_t bytes, int width)
{
    return bytes >= kStreamBytes && width >= 128 && HasAvx2();
}

// Pixels x0..x1-1 of a row with plain stores: two overlapping vectors where
// there are 32 or more, else one by one. Stays inside x0..x1.
template <class Op> QUOL_AVX2_KERNEL inline void PlainPart(const Op& op, BYTE* d, int x0, int x1)
{
    if (x1 - x0 >= 32) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + x0), op.Vec(x0));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + x1 - 32), op.Vec(x1 - 32));
        return;
    }
    for (int x = x0; x < x1; ++x)
        d[x] = op.One(x);
}

// d[x] = op.One(x) for x = 0..n-1, 32 at a time by op.Vec(x): the whole
// cache lines by streaming stores, the partial lines at both ends by plain
// ones, so that no line is written both ways. The caller ends its pass with
// StreamFence before the result is read elsewhere.
template <class Op> QUOL_AVX2_KERNEL void StreamRow(const Op& ops, BYTE* d, int n)
{
    const Op op = ops; // a local copy, whose members the stores cannot change
    int x = static_cast<int>((64 - (reinterpret_cast<std::uintptr_t>(d) & 63)) & 63);
    if (x > n)
        x = n;
    PlainPart(op, d, 0, x);
    for (; x + 64 <= n; x += 64) {
        _mm256_stream_si256(reinterpret_cast<__m256i*>(d + x), op.Vec(x));
        _mm256_stream_si256(reinterpret_cast<__m256i*>(d + x + 32), op.Vec(x + 32));
    }
    PlainPart(op, d, x, n);
}

// The same with plain stores, for passes that fit the cache; the last step
// overlaps the one before instead of a rest pixel by pixel.
template <class Op> QUOL_AVX2_KERNEL void PlainRow(const Op& ops, BYTE* d, int n)
{
    const Op op = ops;
    int x = 0;
    // Four steps at a time keep more loads in flight.
    for (; x + 128 <= n; x += 128) {
        const __m256i v0 = op.Vec(x), v1 = op.Vec(x + 32), v2 = op.Vec(x + 64), v3 = op.Vec(x + 96);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + x), v0);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + x + 32), v1);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + x + 64), v2);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + x + 96), v3);
    }
    for (; x + 32 <= n; x += 32)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + x), op.Vec(x));
    if (x < n)
        PlainPart(op, d, n >= 32 ? n - 32 : x, n);
}

// Orders a thread's streaming stores before what it does next (a band ends,
// another thread reads the rows).
QUOL_AVX2_KERNEL inline void StreamFence() { _mm_sfence(); }

QUOL_AVX2_KERNEL inline __m256i Load32(const BYTE* p)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

#else

inline bool Streams(std::size_t, int) { return false; }

#endif

} // namespace quol::op
