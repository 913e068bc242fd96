// Resampling and quarter turns: the result size differs from the source size.
#include "TyxWorkbench.h"

#include "MemBlock.h"
#include "OperatorFrame.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// One source sample's share of a target pixel: index and covered fraction.
struct Share {
    int index;
    double weight;
};

// Walks n source pixels onto m target pixels the way the area average does
// it (rem: unconsumed part of the current source pixel, need: part still
// missing for the current target pixel) and records, per target pixel, which
// source pixels it covers and by how much. The walk depends only on n and m,
// so one walk serves every row (or column). Indices past the last source
// pixel contribute 0 and are left out.
void areaShares(int n, int m, std::vector<Share>& shares, std::vector<int>& start)
{
    const double step = static_cast<double>(n) / m;
    shares.clear();
    start.assign(static_cast<std::size_t>(m) + 1, 0);
    double rem = 1.0, need = step;
    int k = 0, j = 0;
    while (j < m) {
        if (need <= rem) {
            if (k < n)
                shares.push_back({k, need});
            rem = rem - need;
            need = step;
            ++j;
            start[j] = static_cast<int>(shares.size());
        } else {
            if (k < n)
                shares.push_back({k, rem});
            need = need - rem;
            rem = 1.0;
            ++k;
        }
    }
}

// Low 8 bits of the truncated mean.
inline BYTE truncated(double acc, double f) { return static_cast<BYTE>(static_cast<long long>(acc * f)); }

void zeroShares(std::vector<double>& acc) { acc.assign(acc.size(), 0.0); }

} // namespace

void TyxWorkbench::ScaleXY(TyxDIBitmap& src, int cx, int cy)
{
    if (!_NotSelf(src, "ScaleXY"))
        return;
    if (cx < 1 || cy < 1 || static_cast<long long>(cx) * cy > 1280LL * 1024) {
        quol::op::Report(20017, "TyxWorkbench::ScaleXY");
        return;
    }
    const int w = src.Width(), h = src.Height();
    if (!ReAlloc(cx, cy))
        return;
    void* hBuffer = quol::MemAlloc(static_cast<std::size_t>(cx) * static_cast<std::size_t>(h > 0 ? h : 1), false);
    if (!hBuffer) {
        quol::op::Report(20035, "TyxWorkbench::ScaleSY");
        return;
    }
    quol::op::WaitCursor cursor;
    if (w == 0 || h == 0) {
        // Nothing to average: every index lies past the source.
        for (int l = 0; l < cy; ++l)
            std::memset(Row(l), 0, static_cast<std::size_t>(cx));
        quol::MemFree(hBuffer);
        return;
    }
    BYTE* buffer = static_cast<BYTE*>(quol::MemLock(hBuffer));
    const double fx = static_cast<double>(cx) / w;
    const double fy = static_cast<double>(cy) / h;

    // Horizontal pass: each source row into a buffer row of cx samples.
    std::vector<Share> shares;
    std::vector<int> start;
    areaShares(w, cx, shares, start);
    for (int y = 0; y < h; ++y) {
        const BYTE* s = src.Row(y);
        BYTE* d = buffer + static_cast<std::size_t>(cx) * y;
        for (int j = 0; j < cx; ++j) {
            double acc = 0.0;
            for (int i = start[j]; i < start[j + 1]; ++i)
                acc = acc + s[shares[i].index] * shares[i].weight;
            d[j] = truncated(acc, fx);
        }
    }

    // Vertical pass, one target row at a time over all columns at once; each
    // column sees the same additions in the same order as a walk down it.
    areaShares(h, cy, shares, start);
    std::vector<double> acc(static_cast<std::size_t>(cx));
    for (int l = 0; l < cy; ++l) {
        zeroShares(acc);
        for (int i = start[l]; i < start[l + 1]; ++i) {
            const BYTE* s = buffer + static_cast<std::size_t>(cx) * shares[i].index;
            const double wgt = shares[i].weight;
            for (int x = 0; x < cx; ++x)
                acc[x] = acc[x] + s[x] * wgt;
        }
        BYTE* d = Row(l);
        for (int x = 0; x < cx; ++x)
            d[x] = truncated(acc[x], fy);
    }
    quol::MemUnlock(hBuffer);
    quol::MemFree(hBuffer);
}

namespace {

// ScaleXY's exception comes back under the caller's name.
template <class Call>
void rethrowScaled(const char* name, Call call)
{
    try {
        call();
    } catch (TyxException& e) {
        const char* inner = e.GetMsgString();
        std::string text = std::string("TyxWorkbench::") + name + " [Fehler beim Skalieren aufgetreten: ";
        text += inner ? inner : "";
        text += "]";
        throw TyxException(text.c_str(), 0);
    }
}

} // namespace

void TyxWorkbench::Zoom2(TyxDIBitmap& src)
{
    rethrowScaled("Zoom2", [&] { ScaleXY(src, 2 * src.Width(), 2 * src.Height()); });
}

void TyxWorkbench::Reduce2(TyxDIBitmap& src)
{
    rethrowScaled("Reduce2", [&] { ScaleXY(src, src.Width() / 2, src.Height() / 2); });
}

void TyxWorkbench::Rotate90(TyxDIBitmap& src)
{
    if (!_NotSelf(src, "Rotate90"))
        return;
    const int w = src.Width(), h = src.Height();
    if (!ReAlloc(h, w))
        return;
    quol::op::WaitCursor cursor;
    // Target row r is source column W - 1 - r read from the top. Tiles keep
    // both the rows read and the rows written in cache.
    constexpr int kTile = 32;
    const BYTE* top = src.Row(0);
    const long stride = src.GetStride(); // rows are stored bottom-up
    for (int r0 = 0; r0 < w; r0 += kTile) {
        const int r1 = r0 + kTile < w ? r0 + kTile : w;
        for (int c0 = 0; c0 < h; c0 += kTile) {
            const int c1 = c0 + kTile < h ? c0 + kTile : h;
            for (int r = r0; r < r1; ++r) {
                BYTE* d = Row(r);
                const BYTE* s = top + (w - 1 - r);
                for (int c = c0; c < c1; ++c)
                    d[c] = s[-static_cast<long>(c) * stride];
            }
        }
    }
}
