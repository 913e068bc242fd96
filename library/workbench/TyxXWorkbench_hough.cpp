// Hough transform for straight lines and its evaluation chain: column sums,
// cyclic smoothing, one peak per hill, the strongest cells of each peak column.
#include "TyxXWorkbench.h"

#include "OperatorFrame.h"

#include <climits>
#include <cmath>
#include <vector>


namespace {

constexpr double kPi = 3.141592654;
constexpr int kSelected = INT_MAX;

// Bar of `height` pixels (limited to the picture) in column i, from the bottom up.
void bar(TyxDIBitmap& pic, int i, long long height, BYTE colour)
{
    const int hp = pic.Height();
    const long long n = height < hp ? height : hp;
    for (int j = 0; j < n; ++j)
        pic.Row(hp - 1 - j)[i] = colour;
}

// row = nRho/2 - rho/3 with rho = x cos + Y sin for the edge pixels xs of
// one row at one angle: the formula's operations in its order, so the
// vector build gives the same doubles.
QUOL_ROW_KERNEL void rowPositions(const double* __restrict xs, int n, double c, double ys, double middle,
                                  double* __restrict pos)
{
    for (int i = 0; i < n; ++i)
        pos[i] = middle - (xs[i] * c + ys) / 3;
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
    // A vote adds 4 while the cell holds at most maximum - 4; all votes are
    // equal, so their order does not matter and each angle can take the
    // whole row of edge pixels at once.
    // A cell holds 8 bits: a maximum above 255 would let 252 + 4 wrap to 0.
    const int limit = (maximum > 255 ? 255 : maximum) - 4;
    const int middle = nRho / 2;
    std::vector<double> xs(static_cast<std::size_t>(w > 0 ? w : 0) + 1);
    std::vector<double> pos(xs.size());
    // The votes of one angle go to one accumulator column, and neighbouring
    // edge pixels hit neighbouring rows: the accumulator is worked on turned
    // (one angle per row of `turned`), where those cells lie side by side, and
    // turned back at the end. An accumulator that is its own edge image is
    // read as it is being voted on, so it is worked on in place.
    const bool self = &edges == this;
    std::vector<BYTE> turned(self ? 0 : static_cast<std::size_t>(nTheta) * static_cast<std::size_t>(nRho));
    std::vector<BYTE*> cells(static_cast<std::size_t>(nRho));
    for (int r = 0; r < nRho; ++r)
        cells[r] = Row(r);
    if (!self)
        for (int r = 0; r < nRho; ++r)
            for (int k = 0; k < nTheta; ++k)
                turned[static_cast<std::size_t>(k) * nRho + r] = cells[r][k];
    for (int y = 0; y < h; ++y) {
        quol::op::PumpRow();
        const BYTE* row = edges.Row(y);
        int n = 0;
        for (int x = 0; x < w; ++x)
            if (row[x])
                xs[n++] = x;
        if (n == 0)
            continue;
        const double Y = h - 1 - y;
        for (int k = 0; k < nTheta; ++k) {
            const double c = cosT[k], ys = Y * sinT[k];
            rowPositions(xs.data(), n, c, ys, middle, pos.data());
            if (self) {
                for (int i = 0; i < n; ++i) {
                    // Truncation toward zero; positions beyond the rows miss.
                    if (!(pos[i] > -1.0 && pos[i] < nRho))
                        continue;
                    BYTE& cell = cells[static_cast<int>(pos[i])][k];
                    if (cell <= limit)
                        cell = static_cast<BYTE>(cell + 4);
                }
                continue;
            }
            BYTE* column = turned.data() + static_cast<std::size_t>(k) * nRho;
            for (int i = 0; i < n; ++i) {
                if (!(pos[i] > -1.0 && pos[i] < nRho))
                    continue;
                BYTE& cell = column[static_cast<int>(pos[i])];
                if (cell <= limit)
                    cell = static_cast<BYTE>(cell + 4);
            }
        }
    }
    if (!self)
        for (int r = 0; r < nRho; ++r)
            for (int k = 0; k < nTheta; ++k)
                cells[r][k] = turned[static_cast<std::size_t>(k) * nRho + r];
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
