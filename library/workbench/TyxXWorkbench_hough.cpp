// Hough transform for straight lines and its evaluation chain: column sums,
// cyclic smoothing, one peak per hill, the strongest cells of each peak column.
#include "TyxXWorkbench.h"

#include "OperatorFrame.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>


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

// Edge pixels gathered before they vote, so that each angle's cells are
// visited by many edge pixels while they are in the cache.
constexpr int kStrip = 2048;

// Angles voted on in one pass over the gathered edge pixels: their cells lie
// in different rows of the turned accumulator, so the votes do not wait for
// each other.
constexpr int kPass = 4;

// Columns of the nonzero pixels of one row. Runs of 32 zero bytes are
// skipped whole; within the others every byte is written and the count
// advances only for edge pixels, so there is no branch per pixel.
int edgeColumns(const BYTE* __restrict row, int w, double* __restrict xs)
{
    int n = 0, x = 0;
    for (; x + 32 <= w; x += 32) {
        std::uint64_t a, b, c, d;
        std::memcpy(&a, row + x, 8);
        std::memcpy(&b, row + x + 8, 8);
        std::memcpy(&c, row + x + 16, 8);
        std::memcpy(&d, row + x + 24, 8);
        if ((a | b | c | d) == 0)
            continue;
        for (int j = 0; j < 32; ++j) {
            xs[n] = x + j;
            n += row[x + j] != 0;
        }
    }
    for (; x < w; ++x) {
        xs[n] = x;
        n += row[x] != 0;
    }
    return n;
}

// Cells hit by the edge pixels (xs, Ys) at `count` angles: row = nRho/2 -
// rho/3 with rho = x cos + Y sin, the formula's operations in its order (so
// the vector build gives the same doubles), truncated toward zero. Angle a's
// row r is cell a * stride + 1 + r. A position at or below -1 is held at -1
// and one at or beyond nRho at nRho: it goes to one of the two spare cells
// around the rows, which are never read back.
QUOL_ROW_KERNEL void edgeCells(const double* __restrict xs, const double* __restrict Ys, int n, int count,
                               const double* __restrict c, const double* __restrict s, double middle, int nRho,
                               int stride, int* __restrict cells)
{
    const double top = nRho;
    for (int a = 0; a < count; ++a) {
        const double ca = c[a], sa = s[a];
        const int base = a * stride + 1;
        int* out = cells + static_cast<std::size_t>(a) * static_cast<std::size_t>(n);
        for (int i = 0; i < n; ++i) {
            double pos = middle - (xs[i] * ca + Ys[i] * sa) / 3;
            pos = pos > -1.0 ? pos : -1.0;
            pos = pos < top ? pos : top;
            out[i] = base + static_cast<int>(pos);
        }
    }
}

// A vote adds 4 while the cell holds at most limit (limit <= 251, so no wrap).
inline BYTE voted(BYTE v, int limit) { return static_cast<BYTE>(v + ((v <= limit) << 2)); }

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
    const int w = edges.Width(), h = edges.Height();
    // The angles advance by repeated addition of the step.
    std::vector<double> cosT(static_cast<std::size_t>(nTheta)), sinT(cosT.size());
    const double dTheta = kPi / nTheta;
    double theta = 0.0;
    for (int k = 0; k < nTheta; ++k) {
        cosT[k] = std::cos(theta);
        sinT[k] = std::sin(theta);
        theta = theta + dTheta;
    }
    // A cell holds 8 bits: a maximum above 255 would let 252 + 4 wrap to 0.
    const int limit = (maximum > 255 ? 255 : maximum) - 4;
    const int middle = nRho / 2;
    std::vector<BYTE*> cells(static_cast<std::size_t>(nRho));
    for (int r = 0; r < nRho; ++r)
        cells[r] = Row(r);

    if (&edges == this) {
        // An accumulator that is its own edge image is read as it is being
        // voted on: worked in place, row by row and angle by angle.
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
        return;
    }

    // All votes are equal and a cell's result depends only on how many it
    // gets, not on their order: bands of angles run on their own, each over
    // every edge pixel. The votes of one angle go to one accumulator column
    // and neighbouring edge pixels hit neighbouring rows, so each band works
    // on its columns turned (one angle per row of `turned`, with a spare cell
    // at either end), where those cells lie side by side.
    const int stride = nRho + 2;
    std::vector<BYTE> turned(static_cast<std::size_t>(nTheta) * static_cast<std::size_t>(stride));
    // Each band scans the edge rows once: as many bands as threads, of at
    // least two passes each.
    long long edgePixels = 0;
    int bands = 1;
    const int threads = quol::op::Threads();
    if (threads > 1) {
        for (int y = 0; y < h; ++y) {
            const BYTE* row = edges.Row(y);
            for (int x = 0; x < w; ++x)
                edgePixels += row[x] != 0;
        }
        bands = std::max(1, std::min(threads, nTheta / (2 * kPass)));
    }
    const int perBand = (nTheta + bands - 1) / bands;
    const long long votes = std::min<long long>(edgePixels * perBand, INT_MAX);
    quol::op::ForBands(0, bands, static_cast<int>(votes), true, [&](int b0, int b1) {
        // Byte stores may alias anything: the loops read only locals.
        const int k0 = b0 * perBand, k1 = std::min(nTheta, b1 * perBand);
        const int lim = limit, rows = nRho, step = stride, width = w, height = h;
        const double mid = middle;
        BYTE* const acc = turned.data() + static_cast<std::size_t>(k0) * step + 1;
        BYTE* const* const at = cells.data();
        const double* const cs = cosT.data();
        const double* const sn = sinT.data();
        if (k0 >= k1)
            return;
        for (int r = 0; r < rows; ++r) {
            const BYTE* src = at[r] + k0;
            BYTE* dst = acc + r;
            for (int k = 0; k < k1 - k0; ++k)
                dst[static_cast<std::size_t>(k) * step] = src[k];
        }
        const std::size_t room = static_cast<std::size_t>(kStrip) + static_cast<std::size_t>(width) + 1;
        std::vector<double> xs(room), Ys(room);
        std::vector<int> hit(room * kPass);
        for (int y = 0; y < height;) {
            int n = 0;
            for (; y < height && n < kStrip; ++y) {
                quol::op::PumpInBand();
                const int m = edgeColumns(edges.Row(y), width, xs.data() + n);
                std::fill_n(Ys.data() + n, m, static_cast<double>(height - 1 - y));
                n += m;
            }
            if (n == 0)
                continue;
            for (int k = k0; k < k1; k += kPass) {
                const int count = std::min(kPass, k1 - k);
                edgeCells(xs.data(), Ys.data(), n, count, cs + k, sn + k, mid, rows, step, hit.data());
                BYTE* base = acc - 1 + static_cast<std::size_t>(k - k0) * step;
                const int* i0 = hit.data();
                if (count == kPass) {
                    const int *i1 = i0 + n, *i2 = i1 + n, *i3 = i2 + n;
                    for (int i = 0; i < n; ++i) {
                        // Four different cells: read all, then write all.
                        BYTE* c0 = base + i0[i];
                        BYTE* c1 = base + i1[i];
                        BYTE* c2 = base + i2[i];
                        BYTE* c3 = base + i3[i];
                        const BYTE v0 = *c0, v1 = *c1, v2 = *c2, v3 = *c3;
                        *c0 = voted(v0, lim);
                        *c1 = voted(v1, lim);
                        *c2 = voted(v2, lim);
                        *c3 = voted(v3, lim);
                    }
                } else {
                    for (int i = 0; i < n * count; ++i)
                        base[i0[i]] = voted(base[i0[i]], lim);
                }
            }
        }
        for (int r = 0; r < rows; ++r) {
            BYTE* dst = at[r] + k0;
            const BYTE* src = acc + r;
            for (int k = 0; k < k1 - k0; ++k)
                dst[k] = src[static_cast<std::size_t>(k) * step];
        }
    }, kVoteGrain);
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
