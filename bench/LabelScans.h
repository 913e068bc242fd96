// Scans of the labelling lessons' first pass and resolution, shared by the
// labelling benchmark and the test that checks them against each other.
#pragma once

#include "TyxLabel.h"
#include "TyxWorkbench.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace labelscan {

// The two passes of the labelling lessons: provisional 8-bit marks with the
// equivalences in a TyxLabel of 256 entries, 8-neighbourhood, pixel by pixel
// in the lessons' order. labelByPixels is the scan as the lessons write it;
// labelTwoPass is the same scan with its decisions taken without branches
// (the mark of a pixel is its left neighbour's, else the first marked one
// above, else a new one) and Aequi_Label called only for labels of two
// different classes, where it changes the table. Same marks, same table, for
// images of 0 and 255 (it takes every object pixel as 255).
inline void labelByPixels(TyxDIBitmap& b, TyxWorkbench& marks, TyxWorkbench& result)
{
    const int w = b.Width(), h = b.Height();
    TyxLabel table(256);
    int k = 1;
    for (int y = 0; y < h; ++y)
        std::fill_n(marks.Row(y), w, 0);
    for (int y = 1; y < h - 1; ++y) {
        const BYTE* bUp = b.Row(y - 1);
        const BYTE* bRow = b.Row(y);
        const BYTE* mUp = marks.Row(y - 1);
        BYTE* mRow = marks.Row(y);
        for (int x = 1; x < w - 1; ++x) {
            if (!bRow[x])
                continue;
            int cur = (bRow[x - 1] == 255 && mRow[x - 1]) ? mRow[x - 1] : 0;
            for (int dx = -1; dx <= 1; ++dx) {
                const int l = mUp[x + dx];
                if (bUp[x + dx] != 255 || l == 0)
                    continue;
                if (cur == 0)
                    cur = l;
                else if (cur != l)
                    table.Aequi_Label(cur, l);
            }
            if (cur == 0) {
                cur = k;
                if (k < 255)
                    ++k;
            }
            mRow[x] = static_cast<BYTE>(cur);
        }
    }
    table.Aequi_End();
    for (int y = 1; y < h - 1; ++y) {
        const BYTE* m = marks.Row(y);
        BYTE* r = result.Row(y);
        for (int x = 1; x < w - 1; ++x)
            r[x] = m[x] ? static_cast<BYTE>(table[m[x]]) : 0;
    }
}

// up[x] = mUp[x] where bUp[x] is 255, else 0; eight bytes at a time.
inline void maskedMarks(const BYTE* __restrict bUp, const BYTE* __restrict mUp, BYTE* __restrict up, int w)
{
    constexpr std::uint64_t low7 = 0x7F7F7F7F7F7F7F7Full;
    int x = 0;
    for (; x + 8 <= w; x += 8) {
        std::uint64_t b, m;
        std::memcpy(&b, bUp + x, 8);
        std::memcpy(&m, mUp + x, 8);
        const std::uint64_t n = ~b; // a byte of 255 becomes 0
        const std::uint64_t nonzero = ((n & low7) + low7) | n;
        const std::uint64_t is255 = ~nonzero & ~low7; // high bit of each 255 byte
        std::uint64_t r = m & ((is255 >> 7) * 0xFF);
        std::memcpy(up + x, &r, 8);
    }
    for (; x < w; ++x)
        up[x] = bUp[x] == 255 ? mUp[x] : 0;
}

// a where it is not 0, else b, without a branch.
inline int orElse(int a, int b) { return a | (b & -static_cast<int>(a == 0)); }

inline void labelTwoPass(TyxDIBitmap& b, TyxWorkbench& marks, TyxWorkbench& result)
{
    const int w = b.Width(), h = b.Height();
    TyxLabel table(256);
    int k = 1;
    std::fill_n(marks.Row(0), w, 0);
    std::fill_n(marks.Row(h - 1), w, 0);
    std::vector<BYTE> up(static_cast<std::size_t>(w));
    for (int y = 1; y < h - 1; ++y) {
        const BYTE* bUp = b.Row(y - 1);
        const BYTE* bRow = b.Row(y);
        const BYTE* mUp = marks.Row(y - 1);
        BYTE* mRow = marks.Row(y);
        // The marks above that count: those of object pixels (255).
        maskedMarks(bUp, mUp, up.data(), w);
        mRow[0] = mRow[w - 1] = 0;
        int left = 0;
        for (int x = 1; x < w - 1; ++x) {
            const int u0 = up[x - 1], u1 = up[x], u2 = up[x + 1];
            const int first = orElse(left, orElse(u0, orElse(u1, u2)));
            const int object = bRow[x] != 0;
            const int cur = orElse(first, k) & -object;
            k += object & (first == 0) & (k < 255);
            const bool other = object & (((u0 != 0) & (u0 != cur)) | ((u1 != 0) & (u1 != cur)) |
                                         ((u2 != 0) & (u2 != cur)));
            if (other) {
                for (int l : {u0, u1, u2})
                    if (l != 0 && l != cur && table[static_cast<UINT>(l)] != table[static_cast<UINT>(cur)])
                        table.Aequi_Label(static_cast<UINT>(cur), static_cast<UINT>(l));
            }
            mRow[x] = static_cast<BYTE>(cur);
            left = cur;
        }
    }
    table.Aequi_End();
    BYTE final[256];
    final[0] = 0;
    for (int m = 1; m < 256; ++m)
        final[m] = static_cast<BYTE>(table[static_cast<UINT>(m)]);
    for (int y = 1; y < h - 1; ++y) {
        const BYTE* m = marks.Row(y);
        BYTE* r = result.Row(y);
        for (int x = 1; x < w - 1; ++x)
            r[x] = final[m[x]];
    }
}


// The same scan by runs. Within a row, a pixel takes its left neighbour's mark
// when that neighbour is 255, so a run (an object pixel, then every following
// object pixel whose left neighbour is 255) carries one mark: the first marked
// 255-pixel above its first pixel (columns s-1, s, s+1), else a new one, and
// it meets every marked 255-pixel above columns s-1 .. e+1. The table entries
// hold the smallest label of each class whatever the order of the merges, so
// merging only labels of different classes gives the same table. Same marks,
// same table as labelByPixels. Runs are found from bit masks of the row (one
// bit a pixel), so finding one costs no branch that depends on the pixels.
namespace detail {

// Bit x of obj: pixel x is not 0; of full: pixel x is 255; columns 1 .. w-2 only.
inline void rowMasks(const BYTE* row, int w, std::uint64_t* obj, std::uint64_t* full)
{
    const int words = (w + 63) / 64;
    for (int i = 0; i < words; ++i) {
        std::uint64_t o = 0, f = 0;
        const int x0 = i * 64;
        const int n = std::min(64, w - x0);
        if (n == 64) {
#if defined(__SSE2__)
            const __m128i zero = _mm_setzero_si128(), ones = _mm_set1_epi8(-1);
            for (int b = 0; b < 64; b += 16) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x0 + b));
                const auto z = static_cast<std::uint64_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, zero)));
                const auto f255 = static_cast<std::uint64_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, ones)));
                o |= (~z & 0xFFFF) << b;
                f |= f255 << b;
            }
#else
            for (int j = 0; j < 64; ++j) {
                o |= static_cast<std::uint64_t>(row[x0 + j] != 0) << j;
                f |= static_cast<std::uint64_t>(row[x0 + j] == 255) << j;
            }
#endif
        } else {
            for (int j = 0; j < n; ++j) {
                o |= static_cast<std::uint64_t>(row[x0 + j] != 0) << j;
                f |= static_cast<std::uint64_t>(row[x0 + j] == 255) << j;
            }
        }
        obj[i] = o;
        full[i] = f;
    }
    // Columns 0 and w-1 are never marked.
    obj[0] &= ~std::uint64_t(1);
    full[0] &= ~std::uint64_t(1);
    obj[(w - 1) / 64] &= ~(std::uint64_t(1) << ((w - 1) % 64));
}

inline int lowBit(std::uint64_t v) { return __builtin_ctzll(v); }

// High bit of every byte of v that is not 0.
inline std::uint64_t nonzeroBytes(std::uint64_t v)
{
    constexpr std::uint64_t low7 = 0x7F7F7F7F7F7F7F7Full;
    return (((v & low7) + low7) | v) & ~low7;
}

} // namespace detail

inline void labelRuns(TyxDIBitmap& b, TyxWorkbench& marks, TyxWorkbench& result)
{
    const int w = b.Width(), h = b.Height();
    TyxLabel table(256);
    int k = 1;
    std::fill_n(marks.Row(0), w, 0);
    std::fill_n(marks.Row(h - 1), w, 0);
    const int words = (w + 63) / 64;
    std::vector<std::uint64_t> obj(static_cast<std::size_t>(words)), full(obj.size()), cont(obj.size());
    // The marks above that count (those of 255-pixels), 8 bytes of slack for whole-word reads.
    std::vector<BYTE> up(static_cast<std::size_t>(w) + 8, 0);
    for (int y = 1; y < h - 1; ++y) {
        const BYTE* bRow = b.Row(y);
        BYTE* mRow = marks.Row(y);
        maskedMarks(b.Row(y - 1), marks.Row(y - 1), up.data(), w);
        std::fill_n(mRow, w, 0);
        detail::rowMasks(bRow, w, obj.data(), full.data());
        // A pixel continues a run when it is an object pixel right of a 255-pixel.
        std::uint64_t carry = 0;
        for (int i = 0; i < words; ++i) {
            cont[i] = obj[i] & ((full[i] << 1) | carry);
            carry = full[i] >> 63;
        }
        for (int i = 0; i < words; ++i) {
            for (std::uint64_t starts = obj[i] & ~cont[i]; starts; starts &= starts - 1) {
                const int s = i * 64 + detail::lowBit(starts);
                // The run ends before the next pixel that does not continue it.
                int wi = i;
                std::uint64_t stop = (s % 64 == 63) ? 0 : ~cont[wi] & (~std::uint64_t(0) << (s % 64 + 1));
                while (!stop) {
                    ++wi;
                    stop = wi < words ? ~cont[wi] : 1;
                }
                const int e = wi * 64 + detail::lowBit(stop) - 1;
                const int first = orElse(up[s - 1], orElse(up[s], up[s + 1]));
                const int mark = orElse(first, k);
                k += (first == 0) & (k < 255);
                // Merges: only where a mark above is neither 0 nor this run's.
                const std::uint64_t same = 0x0101010101010101ull * static_cast<unsigned>(mark);
                for (int x = s - 1; x <= e + 1; x += 8) {
                    std::uint64_t u;
                    std::memcpy(&u, up.data() + x, 8);
                    const int n = std::min(8, e + 2 - x);
                    const std::uint64_t in = n == 8 ? ~std::uint64_t(0) : (std::uint64_t(1) << (8 * n)) - 1;
                    if (!(detail::nonzeroBytes(u) & detail::nonzeroBytes(u ^ same) & in))
                        continue;
                    for (int j = 0; j < n; ++j) {
                        const UINT l = up[static_cast<std::size_t>(x + j)];
                        if (l && table[l] != table[static_cast<UINT>(mark)])
                            table.Aequi_Label(static_cast<UINT>(mark), l);
                    }
                }
                const int len = e - s + 1;
                if (len < 8 && s + 8 <= w) {
                    // The bytes after the run are still 0 and belong to later runs or none.
                    const std::uint64_t v = same & ((std::uint64_t(1) << (8 * len)) - 1);
                    std::memcpy(mRow + s, &v, 8);
                } else {
                    std::fill(mRow + s, mRow + e + 1, static_cast<BYTE>(mark));
                }
                // Starts inside this run are impossible (its pixels continue it).
            }
        }
    }
    table.Aequi_End();
    BYTE final[256];
    final[0] = 0;
    for (int m = 1; m < 256; ++m)
        final[m] = static_cast<BYTE>(table[static_cast<UINT>(m)]);
    for (int y = 1; y < h - 1; ++y) {
        const BYTE* m = marks.Row(y);
        BYTE* r = result.Row(y);
        for (int x = 1; x < w - 1; ++x)
            r[x] = final[m[x]];
    }
}

} // namespace labelscan
