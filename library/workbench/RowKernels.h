// Byte-row kernels of the pixel-wise and resampling operators: d[x] from
// a[x] (and b[x]) for x = 0..n-1, sixteen pixels at a time where the
// processor has SSE2, the same results one pixel at a time elsewhere.
// Internal to the workbench sources.
#pragma once

#include "quol_types.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quol::rows {

#if defined(__SSE2__)
inline __m128i load(const BYTE* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void store(BYTE* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// Applies vec to 16 bytes at a time and one to the rest.
template <class Vec, class One>
inline void binary(const BYTE* a, const BYTE* b, BYTE* d, int n, Vec vec, One one)
{
    int x = 0;
    for (; x + 16 <= n; x += 16)
        store(d + x, vec(load(a + x), load(b + x)));
    for (; x < n; ++x)
        d[x] = one(a[x], b[x]);
}
#else
template <class Vec, class One>
inline void binary(const BYTE* a, const BYTE* b, BYTE* d, int n, Vec, One one)
{
    for (int x = 0; x < n; ++x)
        d[x] = one(a[x], b[x]);
}
#endif

inline BYTE minOne(BYTE a, BYTE b) { return a < b ? a : b; }
inline BYTE maxOne(BYTE a, BYTE b) { return a > b ? a : b; }
inline BYTE addCutOne(BYTE a, BYTE b) { return static_cast<BYTE>(a + b > 255 ? 255 : a + b); }
inline BYTE subCutOne(BYTE a, BYTE b) { return static_cast<BYTE>(a > b ? a - b : 0); }
inline BYTE absDiffOne(BYTE a, BYTE b) { return static_cast<BYTE>(a > b ? a - b : b - a); }
// (a + b) / 2 truncated, without leaving 8 bits.
inline BYTE halfOne(BYTE a, BYTE b) { return static_cast<BYTE>((a & b) + ((a ^ b) >> 1)); }

#if defined(__SSE2__)
inline __m128i halfVec(__m128i a, __m128i b)
{
    // avg rounds up; subtract the carry of odd sums.
    return _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), _mm_set1_epi8(1)));
}
#define QUOL_VEC(expr) [](__m128i a, __m128i b) { return expr; }
#else
#define QUOL_VEC(expr) 0
#endif

inline void Min(const BYTE* a, const BYTE* b, BYTE* d, int n) { binary(a, b, d, n, QUOL_VEC(_mm_min_epu8(a, b)), minOne); }
inline void Max(const BYTE* a, const BYTE* b, BYTE* d, int n) { binary(a, b, d, n, QUOL_VEC(_mm_max_epu8(a, b)), maxOne); }
inline void AddCut(const BYTE* a, const BYTE* b, BYTE* d, int n)
{
    binary(a, b, d, n, QUOL_VEC(_mm_adds_epu8(a, b)), addCutOne);
}
inline void SubCut(const BYTE* a, const BYTE* b, BYTE* d, int n)
{
    binary(a, b, d, n, QUOL_VEC(_mm_subs_epu8(a, b)), subCutOne);
}
inline void AbsDiff(const BYTE* a, const BYTE* b, BYTE* d, int n)
{
    binary(a, b, d, n, QUOL_VEC(_mm_or_si128(_mm_subs_epu8(a, b), _mm_subs_epu8(b, a))), absDiffOne);
}
inline void Half(const BYTE* a, const BYTE* b, BYTE* d, int n) { binary(a, b, d, n, QUOL_VEC(halfVec(a, b)), halfOne); }

#undef QUOL_VEC

// d[j] = (s[2j] + s[2j + 1]) / 2 truncated, j = 0..n-1.
inline void HalfPairs(const BYTE* s, BYTE* d, int n)
{
    int j = 0;
#if defined(__SSE2__)
    const __m128i low = _mm_set1_epi16(0x00FF);
    for (; j + 16 <= n; j += 16) {
        const __m128i v0 = load(s + 2 * j), v1 = load(s + 2 * j + 16);
        const __m128i s0 = _mm_srli_epi16(_mm_add_epi16(_mm_and_si128(v0, low), _mm_srli_epi16(v0, 8)), 1);
        const __m128i s1 = _mm_srli_epi16(_mm_add_epi16(_mm_and_si128(v1, low), _mm_srli_epi16(v1, 8)), 1);
        store(d + j, _mm_packus_epi16(s0, s1));
    }
#endif
    for (; j < n; ++j)
        d[j] = static_cast<BYTE>((s[2 * j] + s[2 * j + 1]) >> 1);
}

// d[2k] = d[2k + 1] = s[k], k = 0..n-1.
inline void Double(const BYTE* s, BYTE* d, int n)
{
    int k = 0;
#if defined(__SSE2__)
    for (; k + 16 <= n; k += 16) {
        const __m128i v = load(s + k);
        store(d + 2 * k, _mm_unpacklo_epi8(v, v));
        store(d + 2 * k + 16, _mm_unpackhi_epi8(v, v));
    }
#endif
    for (; k < n; ++k)
        d[2 * k] = d[2 * k + 1] = s[k];
}

// The 8 x 8 block of bytes s[j * step + i] (rows j, columns i) turned so that
// column i, read from row 0 to 7, lands in out[7 - i][c0 .. c0 + 7].
inline void Transpose8(const BYTE* s, long step, BYTE* const out[8], int c0)
{
#if defined(__SSE2__)
    auto row = [&](int j) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + j * step)); };
    const __m128i a0 = _mm_unpacklo_epi8(row(0), row(1)), a1 = _mm_unpacklo_epi8(row(2), row(3));
    const __m128i a2 = _mm_unpacklo_epi8(row(4), row(5)), a3 = _mm_unpacklo_epi8(row(6), row(7));
    const __m128i b0 = _mm_unpacklo_epi16(a0, a1), b1 = _mm_unpackhi_epi16(a0, a1);
    const __m128i b2 = _mm_unpacklo_epi16(a2, a3), b3 = _mm_unpackhi_epi16(a2, a3);
    const __m128i cols[4] = {_mm_unpacklo_epi32(b0, b2), _mm_unpackhi_epi32(b0, b2), _mm_unpacklo_epi32(b1, b3),
                             _mm_unpackhi_epi32(b1, b3)};
    for (int q = 0; q < 4; ++q) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out[7 - 2 * q] + c0), cols[q]);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out[6 - 2 * q] + c0), _mm_unpackhi_epi64(cols[q], cols[q]));
    }
#else
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 8; ++j)
            out[7 - i][c0 + j] = s[j * step + i];
#endif
}

} // namespace quol::rows
