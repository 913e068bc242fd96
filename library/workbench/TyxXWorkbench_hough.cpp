// Hough transform for straight lines and its evaluation chain: column sums,
// cyclic smoothing, one peak per hill, the strongest cells of each peak column.
#include "TyxXWorkbench.h"

#include "OperatorFrame.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#define QUOL_HOUGH_AVX2 1
#endif


namespace {

constexpr double kPi = 3.141592654;
constexpr int kSelected = INT_MAX;
// Votes worth a thread of their own: some hundred microseconds of work.
constexpr long long kVoteGrain = 1 << 17;

// Bar of `height` pixels (limited to the picture) in column i, from the bottom up.
void bar(TyxDIBitmap& pic, int i, long long height, BYTE colour)
{
    const int hp = pic.Height();
    const long long n = height < hp ? height : hp;
    for (int j = 0; j < n; ++j)
        pic.Row(hp - 1 - j)[i] = colour;
}

// Edge pixels gathered before they vote, so that the cells of a few angles
// are visited by many edge pixels while they are in the cache: at least
// kStrip, and twice the rows, so that settling the counts of a pass (one per
// row) costs less than the votes; at most kMostStrip.
constexpr int kStrip = 4096;
constexpr int kMostStrip = 1 << 15;

// Angles voted on in one pass over the gathered edge pixels: their cells lie
// in different rows of the turned accumulator, so the votes do not wait for
// each other.
constexpr int kPass = 4;

// Edge pixels whose cells are computed at a time, for the pass's angles.
constexpr int kChunk = 512;

// The cell offsets of a pass, kPass * (nRho + 2), stay within an int.
constexpr int kMostTurnedRows = 1 << 28;

// Edge pixels are looked for in blocks of 32 columns. One bit per block, set
// once for the whole image, says which blocks hold any, so that each band
// looks at those only.
constexpr int kBlock = 32;

// Sets the bits of the blocks of row[0, w) that hold a nonzero byte in
// words[0, (blocks + 63) / 64) and returns the number of such bytes. The
// high bit of each byte of `nonzero` marks a byte that is not 0.
int occupiedBlocks(const BYTE* __restrict row, int w, std::uint64_t* __restrict words)
{
    constexpr std::uint64_t low7 = 0x7F7F7F7F7F7F7F7FULL, high = 0x8080808080808080ULL;
    const int blocks = (w + kBlock - 1) / kBlock;
    std::fill_n(words, (blocks + 63) / 64, std::uint64_t{0});
    int count = 0;
    for (int b = 0; b < blocks; ++b) {
        const int x0 = b * kBlock;
        int found = 0;
        if (w - x0 >= kBlock) {
            // Summed over the bytes by a multiplication: at most 8 per byte.
            for (int q = 0; q < kBlock; q += 8) {
                std::uint64_t v;
                std::memcpy(&v, row + x0 + q, 8);
                found += static_cast<int>((((((v & low7) + low7) | v) & high) >> 7) * 0x0101010101010101ULL >> 56);
            }
        } else {
            for (int x = x0; x < w; ++x)
                found += row[x] != 0;
        }
        count += found;
        words[b >> 6] |= static_cast<std::uint64_t>(found != 0) << (b & 63);
    }
    return count;
}

// Columns x0 + j and row Y of the nonzero bytes of p[0, len), len <= 32,
// into xs and Ys; their count. Writes up to 32 entries of each.
int blockEdgesPlain(const BYTE* __restrict p, int len, int x0, int Y, int* __restrict xs, int* __restrict Ys)
{
    int n = 0;
    for (int j = 0; j < len; ++j) {
        xs[n] = x0 + j;
        Ys[n] = Y;
        n += p[j] != 0;
    }
    return n;
}

// The row an edge pixel votes for: nRho/2 - rho/3 with rho = x cos + Y sin,
// the formula's operations in its order, truncated toward zero. A position at
// or below -1 is held at -1 and one at or beyond nRho at nRho, which gives the
// spare cells on either side of the rows.
inline int cellRow(int x, int Y, double c, double s, double middle, double top)
{
    double pos = middle - (static_cast<double>(x) * c + static_cast<double>(Y) * s) / 3;
    pos = pos > -1.0 ? pos : -1.0;
    pos = pos < top ? pos : top;
    return static_cast<int>(pos);
}

// Cells hit by the edge pixels (xs, Ys) at `count` angles: angle a's row r
// is cell a * stride + 1 + r, its spare cells a * stride and a * stride +
// nRho + 1; angle a's cells go to cells[a * n, a * n + n).
void edgeCellsPlain(const int* __restrict xs, const int* __restrict Ys, int n, int count,
                    const double* __restrict c, const double* __restrict s, double middle, int nRho, int stride,
                    int* __restrict cells)
{
    for (int a = 0; a < count; ++a) {
        const int base = a * stride + 1;
        int* out = cells + static_cast<std::size_t>(a) * static_cast<std::size_t>(n);
        for (int i = 0; i < n; ++i)
            out[i] = base + cellRow(xs[i], Ys[i], c[a], s[a], middle, nRho);
    }
}

#if defined(QUOL_HOUGH_AVX2)
// The same four at a time. The formula's operations stay in their order and
// none is fused (AVX2 without FMA), so the doubles are the same;
// max(p, -1) and min(p, top) keep p when it lies strictly between.
__attribute__((target("avx2"))) void edgeCellsAvx2(const int* __restrict xs, const int* __restrict Ys, int n,
                                                   int count, const double* __restrict c,
                                                   const double* __restrict s, double middle, int nRho,
                                                   int stride, int* __restrict cells)
{
    const __m256d mid = _mm256_set1_pd(middle), three = _mm256_set1_pd(3.0);
    const __m256d low = _mm256_set1_pd(-1.0), top = _mm256_set1_pd(nRho);
    for (int a = 0; a < count; ++a) {
        const int base = a * stride + 1;
        const __m256d ca = _mm256_set1_pd(c[a]), sa = _mm256_set1_pd(s[a]);
        const __m128i b = _mm_set1_epi32(base);
        int* out = cells + static_cast<std::size_t>(a) * static_cast<std::size_t>(n);
        int i = 0;
        for (; i + 4 <= n; i += 4) {
            const __m256d x = _mm256_cvtepi32_pd(_mm_loadu_si128(reinterpret_cast<const __m128i*>(xs + i)));
            const __m256d Y = _mm256_cvtepi32_pd(_mm_loadu_si128(reinterpret_cast<const __m128i*>(Ys + i)));
            const __m256d rho = _mm256_add_pd(_mm256_mul_pd(x, ca), _mm256_mul_pd(Y, sa));
            __m256d pos = _mm256_sub_pd(mid, _mm256_div_pd(rho, three));
            pos = _mm256_min_pd(_mm256_max_pd(pos, low), top);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_add_epi32(_mm256_cvttpd_epi32(pos), b));
        }
        for (; i < n; ++i)
            out[i] = base + cellRow(xs[i], Ys[i], c[a], s[a], middle, nRho);
    }
}
#endif

#if defined(QUOL_HOUGH_AVX2)
// Positions of the set bits of each byte value, one position per byte, lowest first.
struct BitPositions {
    std::uint64_t at[256];
    constexpr BitPositions() : at()
    {
        for (int m = 0; m < 256; ++m) {
            int k = 0;
            for (int b = 0; b < 8; ++b)
                if (m >> b & 1)
                    at[m] |= static_cast<std::uint64_t>(b) << (8 * k++);
        }
    }
};
constexpr BitPositions kBitPositions;

// The same for a whole block, eight columns at a time without a branch.
__attribute__((target("avx2,popcnt"))) int blockEdgesAvx2(const BYTE* __restrict p, int len, int x0, int Y,
                                                          int* __restrict xs, int* __restrict Ys)
{
    if (len < kBlock)
        return blockEdgesPlain(p, len, x0, Y, xs, Ys);
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const std::uint32_t nonzero =
        ~static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, _mm256_setzero_si256())));
    const __m256i row = _mm256_set1_epi32(Y);
    int n = 0;
    for (int q = 0; q < 4; ++q) {
        const unsigned m = nonzero >> (8 * q) & 0xFF;
        const __m128i at = _mm_cvtsi64_si128(static_cast<long long>(kBitPositions.at[m]));
        const __m256i cols = _mm256_add_epi32(_mm256_cvtepu8_epi32(at), _mm256_set1_epi32(x0 + 8 * q));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(xs + n), cols);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(Ys + n), row);
        n += _mm_popcnt_u32(m);
    }
    return n;
}
#endif

using EdgesFn = int (*)(const BYTE*, int, int, int, int*, int*);

EdgesFn blockEdges()
{
#if defined(QUOL_HOUGH_AVX2)
    static const EdgesFn fn =
        quol::op::HasAvx2() && __builtin_cpu_supports("popcnt") ? blockEdgesAvx2 : blockEdgesPlain;
    return fn;
#else
    return blockEdgesPlain;
#endif
}

using CellsFn = void (*)(const int*, const int*, int, int, const double*, const double*, double, int, int, int*);

CellsFn edgeCells()
{
#if defined(QUOL_HOUGH_AVX2)
    static const CellsFn fn = quol::op::HasAvx2() ? edgeCellsAvx2 : edgeCellsPlain;
    return fn;
#else
    return edgeCellsPlain;
#endif
}

// A vote adds 4 while the cell holds at most limit (limit <= 251, so no wrap).
inline BYTE voted(BYTE v, int limit) { return static_cast<BYTE>(v + ((v <= limit) << 2)); }

// Cells after `votes[j]` votes each, counts back to 0: a cell takes
// (limit - v) / 4 + 1 votes at most.
void settle(BYTE* __restrict cells, std::uint32_t* __restrict votes, int n, int limit)
{
    for (int j = 0; j < n; ++j) {
        const int v = cells[j];
        const int free = limit - v;
        const std::uint32_t room = free >= 0 ? static_cast<std::uint32_t>(free / 4 + 1) : 0;
        const std::uint32_t taken = votes[j] < room ? votes[j] : room;
        cells[j] = static_cast<BYTE>(v + 4 * static_cast<int>(taken));
        votes[j] = 0;
    }
}

// cos and sin of the nTheta angles; the angles advance by repeated addition of the step.
void angleTables(int nTheta, std::vector<double>& cosT, std::vector<double>& sinT)
{
    cosT.resize(static_cast<std::size_t>(nTheta));
    sinT.resize(cosT.size());
    const double dTheta = kPi / nTheta;
    double theta = 0.0;
    for (int k = 0; k < nTheta; ++k) {
        cosT[k] = std::cos(theta);
        sinT[k] = std::sin(theta);
        theta = theta + dTheta;
    }
}

// An accumulator that is its own edge image is read as it is being voted
// on: worked in place, row by row and angle by angle. So is one too tall for
// the cell offsets of a pass.
void voteInPlace(TyxDIBitmap& edges, BYTE* const* cells, const double* cosT, const double* sinT, int nTheta,
                 int nRho, int limit)
{
    const int w = edges.Width(), h = edges.Height();
    const int middle = nRho / 2;
    std::vector<double> xs(static_cast<std::size_t>(w > 0 ? w : 0) + 1);
    std::vector<double> pos(xs.size());
    for (int y = 0; y < h; ++y) {
        quol::op::PumpRow();
        const BYTE* row = edges.Row(y);
        int n = 0;
        for (int x = 0; x < w; ++x)
            if (row[x])
                xs[n++] = x;
        const double Y = h - 1 - y;
        for (int k = 0; k < nTheta && n > 0; ++k) {
            const double c = cosT[k], ys = Y * sinT[k];
            for (int i = 0; i < n; ++i)
                pos[i] = middle - (xs[i] * c + ys) / 3;
            for (int i = 0; i < n; ++i) {
                // Truncation toward zero; positions beyond the rows miss.
                if (!(pos[i] > -1.0 && pos[i] < nRho))
                    continue;
                BYTE& cell = cells[static_cast<int>(pos[i])][k];
                cell = voted(cell, limit);
            }
        }
    }
}

// The blocks of `edges` that hold edge pixels, row by row from the bottom
// (Y = 0), the rows' order in memory; gives the number of edge pixels.
long long markEdgeBlocks(TyxDIBitmap& edges, int words, std::vector<std::uint64_t>& occupied)
{
    const int w = edges.Width(), h = edges.Height();
    occupied.assign(static_cast<std::size_t>(h) * static_cast<std::size_t>(words), 0);
    std::vector<int> rowEdges(static_cast<std::size_t>(h));
    quol::op::ForBands(0, h, w, false, [&](int Y0, int Y1) {
        for (int Y = Y0; Y < Y1; ++Y)
            rowEdges[Y] = occupiedBlocks(edges.Row(h - 1 - Y), w, occupied.data() + static_cast<std::size_t>(Y) * words);
    }, quol::op::kTableGrain);
    long long edgePixels = 0;
    for (int n : rowEdges)
        edgePixels += n;
    return edgePixels;
}

// Copies the columns [k0, k1) of the accumulator rows into `turned` (one
// angle per row, a spare cell at either end), or back with `out`.
void turnColumns(BYTE* const* at, int k0, int k1, int rows, int step, BYTE* turned, bool out)
{
    for (int r = 0; r < rows; ++r) {
        BYTE* row = at[r] + k0;
        BYTE* column = turned + 1 + r;
        if (out)
            for (int k = 0; k < k1 - k0; ++k)
                row[k] = column[static_cast<std::size_t>(k) * step];
        else
            for (int k = 0; k < k1 - k0; ++k)
                column[static_cast<std::size_t>(k) * step] = row[k];
    }
}

// Where the gathering of edge pixels stands: row Y, its next word of block
// bits, the blocks of the current word not yet taken.
struct EdgeCursor {
    int Y = 0, word = 0, wordBase = 0;
    std::uint64_t bits = 0;
    bool pumped = false;
};

// Gathers the edge pixels of the next blocks into xs, Ys until fewer than a
// block's worth of room is left; 0 once every row has been gathered.
int gatherEdges(EdgeCursor& cursor, TyxDIBitmap& edges, const std::uint64_t* blocks, int wpr, EdgesFn edgesOf,
                int strip, int* xs, int* Ys)
{
    // On a local copy: the stores through xs and Ys may alias anything.
    EdgeCursor c = cursor;
    const int width = edges.Width(), height = edges.Height();
    int n = 0;
    while (c.Y < height && n <= strip - kBlock) {
        if (!c.pumped) {
            quol::op::PumpInBand();
            c.pumped = true;
        }
        if (c.bits == 0) {
            if (c.word == wpr) {
                ++c.Y, c.word = 0, c.pumped = false;
                continue;
            }
            c.bits = blocks[static_cast<std::size_t>(c.Y) * wpr + c.word];
            c.wordBase = c.word++ * 64;
            continue;
        }
        const int x0 = (c.wordBase + std::countr_zero(c.bits)) * kBlock;
        c.bits &= c.bits - 1;
        n += edgesOf(edges.Row(height - 1 - c.Y) + x0, std::min(kBlock, width - x0), x0, c.Y, xs + n, Ys + n);
    }
    cursor = c;
    return n;
}

// The geometry of a vote: the angles' tables, the middle row, the rows and
// the turned stride, and the highest value a cell still takes a vote at.
struct VoteGeometry {
    const double* cs;
    const double* sn;
    double mid;
    int rows, step, lim;
};

// The votes of n gathered edge pixels for the angles [k0, k1): counted a
// pass of kPass angles at a time, then settled into the turned cells.
void voteGathered(const VoteGeometry& g, const int* xs, const int* Ys, int n, int k0, int k1, CellsFn cellsOf,
                  int* hit, std::uint32_t* count, BYTE* turned)
{
    const double* const cs = g.cs;
    const double* const sn = g.sn;
    const double mid = g.mid;
    const int rows = g.rows, step = g.step, lim = g.lim;
    for (int k = k0; k < k1; k += kPass) {
        const int angles = std::min(kPass, k1 - k);
        for (int e = 0; e < n; e += kChunk) {
            const int m = std::min(kChunk, n - e);
            cellsOf(xs + e, Ys + e, m, angles, cs + k, sn + k, mid, rows, step, hit);
            const int* i0 = hit;
            if (angles == kPass) {
                const int *i1 = i0 + m, *i2 = i1 + m, *i3 = i2 + m;
                for (int i = 0; i < m; ++i) {
                    ++count[i0[i]];
                    ++count[i1[i]];
                    ++count[i2[i]];
                    ++count[i3[i]];
                }
            } else {
                for (int i = 0; i < m * angles; ++i)
                    ++count[i0[i]];
            }
        }
        settle(turned + static_cast<std::size_t>(k - k0) * step, count, angles * step, lim);
    }
}

// All votes are equal, so a cell's result depends only on how many it gets,
// not on their order: bands of angles run on their own, each over every edge
// pixel, and the votes of a pass are counted, then settled. The votes of one
// angle go to one accumulator column and neighbouring edge pixels hit
// neighbouring rows, so the columns are worked on turned (one angle per row
// of `turned`, with a spare cell at either end), where those cells lie side
// by side.
void voteInBands(TyxDIBitmap& edges, BYTE* const* cells, const double* cosT, const double* sinT, int nTheta,
                 int nRho, int limit)
{
    const int w = edges.Width();
    const int stride = nRho + 2;
    std::vector<BYTE> turned(static_cast<std::size_t>(nTheta) * static_cast<std::size_t>(stride));
    // Each band goes over the occupied blocks once: as many bands as
    // threads, of at least two passes and kVoteGrain votes each.
    const int words = ((w + kBlock - 1) / kBlock + 63) / 64;
    std::vector<std::uint64_t> occupied;
    const long long edgePixels = markEdgeBlocks(edges, words, occupied);
    const long long most = std::min<long long>(nTheta / (2 * kPass), edgePixels * nTheta / kVoteGrain);
    const int bands = static_cast<int>(std::max(1LL, std::min<long long>(quol::op::Threads(), most)));
    const int perBand = (nTheta + bands - 1) / bands;
    const long long votes = std::min<long long>(edgePixels * perBand, INT_MAX);
    const CellsFn cellsOf = edgeCells();
    const EdgesFn edgesOf = blockEdges();
    const VoteGeometry geometry{cosT, sinT, static_cast<double>(nRho / 2), nRho, stride, limit};
    quol::op::ForBands(0, bands, static_cast<int>(votes), true, [&](int b0, int b1) {
        const int k0 = b0 * perBand, k1 = std::min(nTheta, b1 * perBand);
        if (k0 >= k1)
            return;
        BYTE* const acc = turned.data() + static_cast<std::size_t>(k0) * stride;
        turnColumns(cells, k0, k1, nRho, stride, acc, false);
        const int strip = std::clamp(2 * nRho, kStrip, kMostStrip);
        std::vector<int> xs(strip), Ys(strip), hit(static_cast<std::size_t>(kChunk) * kPass);
        std::vector<std::uint32_t> tally(static_cast<std::size_t>(kPass) * stride);
        EdgeCursor cursor;
        while (const int n = gatherEdges(cursor, edges, occupied.data(), words, edgesOf, strip, xs.data(), Ys.data()))
            voteGathered(geometry, xs.data(), Ys.data(), n, k0, k1, cellsOf, hit.data(), tally.data(), acc);
        turnColumns(cells, k0, k1, nRho, stride, acc, true);
    }, kVoteGrain);
}

} // namespace

void TyxXWorkbench::HoughTrafo(TyxDIBitmap& edges, int nTheta, int nRho, int maximum)
{
    if (nTheta < 1 || nRho < 1) {
        nTheta = edges.Width();
        nRho = edges.Height();
    }
    if (!ReAlloc(nTheta, nRho))
        return;
    quol::op::WaitCursor cursor;
    std::vector<double> cosT, sinT;
    angleTables(nTheta, cosT, sinT);
    // A cell holds 8 bits: a maximum above 255 would let 252 + 4 wrap to 0.
    const int limit = (maximum > 255 ? 255 : maximum) - 4;
    std::vector<BYTE*> cells(static_cast<std::size_t>(nRho));
    for (int r = 0; r < nRho; ++r)
        cells[r] = Row(r);
    if (&edges == this || nRho >= kMostTurnedRows)
        voteInPlace(edges, cells.data(), cosT.data(), sinT.data(), nTheta, nRho, limit);
    else
        voteInBands(edges, cells.data(), cosT.data(), sinT.data(), nTheta, nRho, limit);
}

void TyxXWorkbench::HoughHisto(TyxDIBitmap& acc, int* sums, int height)
{
    if (!ReAlloc(acc.Width(), height < 1 ? acc.Height() : height))
        return;
    // Read acc's size after the resize: it may be this workbench.
    const int w = acc.Width(), h = acc.Height();
    std::vector<long long> total(static_cast<std::size_t>(w), 0);
    for (int y = 0; y < h; ++y) {
        const BYTE* row = acc.Row(y);
        for (int x = 0; x < w; ++x)
            if (row[x] > 100)
                total[x] += row[x];
    }
    for (int i = 0; i < w; ++i) {
        quol::op::PumpRow();
        sums[i] = static_cast<int>(total[i] / 50);
        bar(*this, i, static_cast<long long>(sums[i]) + 1, 253);
    }
}

void TyxXWorkbench::Glaettung(int* sums, int* smoothed)
{
    const int n = Width();
    if (n < 4) {
        quol::op::Report(20030, "TyxXWorkbench::Glaettung");
        return;
    }
    auto s = [&](int i) { return static_cast<long long>(sums[(i + n) % n]); };
    for (int i = 0; i < n; ++i) {
        smoothed[i] = static_cast<int>((s(i - 2) + s(i - 1) + 3 * s(i) + s(i + 1) + s(i + 2)) / 7);
        bar(*this, i, static_cast<long long>(smoothed[i]) + 1, 255);
    }
}

void TyxXWorkbench::LokaMax(int* smoothed, int* markers)
{
    const int n = Width();
    if (n < 4) {
        quol::op::Report(20030, "TyxXWorkbench::LokaMax");
        return;
    }
    markers[0] = markers[n - 1] = 0;
    int peak = 0, at = 0;
    bool newHill = true;
    for (int i = 1; i <= n - 2; ++i) {
        markers[i] = 0;
        if (smoothed[i] == 0 && peak != 0) {
            markers[at] = kSelected;
            SetPixel(at, Height() - 1, 254);
            newHill = true;
        }
        if (smoothed[i] >= smoothed[i - 1] && smoothed[i] >= smoothed[i + 1] && smoothed[i - 1] > 0) {
            if (newHill) {
                peak = smoothed[i];
                at = i;
                newHill = false;
            } else if (smoothed[i] > peak) {
                peak = smoothed[i];
                at = i;
            }
        }
    }
}

void TyxXWorkbench::Suche(int* markers, tagVEKTOR* lines)
{
    const int nTheta = Width(), nRho = Height();
    int count = 0;
    for (int j = 0; j < nTheta; ++j) {
        if (markers[j] != kSelected)
            continue;
        quol::op::PumpRow();
        int v[3] = {0, 0, 0}, r[3] = {0, 0, 0};
        for (int l = 0; l < nRho; ++l) {
            const int c = Row(l)[j];
            if (c > v[0]) {
                v[2] = v[1], r[2] = r[1];
                v[1] = v[0], r[1] = r[0];
                v[0] = c, r[0] = l;
            } else if (c > v[1]) {
                v[2] = v[1], r[2] = r[1];
                v[1] = c, r[1] = l;
            } else if (c > v[2]) {
                v[2] = c, r[2] = l;
            }
        }
        for (int i = 0; i < 3; ++i)
            Row(r[i])[j] = 253;
        const double theta = j * kPi / nTheta;
        for (int l = 0; l < nRho; ++l)
            if (Row(l)[j] == 253)
                lines[count++] = tagVEKTOR{std::cos(theta), std::sin(theta), 3.0 * (l - nRho / 2), j};
    }
}

void TyxXWorkbench::Geraden(tagVEKTOR* lines, int nTheta, BYTE colour)
{
    for (int i = 0; i < 9; ++i)
        Gerade(lines[i].index, -lines[i].w, nTheta, colour);
}
