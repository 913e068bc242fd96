// Directional skeleton thinning with the simple-point test.
#include "TyxXWorkbench.h"

#include "OperatorFrame.h"

#include <array>
#include <atomic>

namespace {

// Neighbour flags as bits: bit k-1 is e_k, counter-clockwise from the east on
// the screen: e1 (x+1, y), e2 (x+1, y-1), e3 (x, y-1), e4 (x-1, y-1),
// e5 (x-1, y), e6 (x-1, y+1), e7 (x, y+1), e8 (x+1, y+1).
enum : unsigned { kEast = 1u << 0, kNorth = 1u << 2, kWest = 1u << 4, kSouth = 1u << 6 };

int connectivityNumber(const int e[9])
{
    return e[1] + e[3] + e[5] + e[7] - e[1] * e[2] * e[3] - e[3] * e[4] * e[5] - e[5] * e[6] * e[7] -
           e[7] * e[8] * e[1];
}

// The simple-point test on the eight flags.
int removable(unsigned mask, int connectivity)
{
    int e[9] = {0};
    int all = 0;
    for (int k = 1; k <= 8; ++k) {
        e[k] = (mask >> (k - 1)) & 1u;
        all += e[k];
    }
    if (connectivity == 4) {
        if (e[1] + e[3] + e[5] + e[7] < 2)
            return 0;
        return connectivityNumber(e) == 1 ? 1 : 0;
    }
    if (all < 2)
        return 0;
    int inv[9] = {0};
    for (int k = 1; k <= 8; ++k)
        inv[k] = 1 - e[k];
    return connectivityNumber(inv) == 1 ? 1 : 0;
}

using Table = std::array<BYTE, 256>;

Table removableTable(int connectivity)
{
    Table t{};
    for (unsigned m = 0; m < 256; ++m)
        t[m] = static_cast<BYTE>(removable(m, connectivity));
    return t;
}

inline unsigned neighbourMask(const BYTE* up, const BYTE* row, const BYTE* down, int x)
{
    return (row[x + 1] != 0) | (up[x + 1] != 0) << 1 | (up[x] != 0) << 2 | (up[x - 1] != 0) << 3 |
           (row[x - 1] != 0) << 4 | (down[x - 1] != 0) << 5 | (down[x] != 0) << 6 | (down[x + 1] != 0) << 7;
}

// One sub-pass over the interior: a nonzero pixel of `from` whose neighbour in
// direction `open` is 0 and that passes the test becomes 0 in `to`; every
// other interior pixel is copied. Returns 1 when a pixel was removed.
// Every decision reads only `from`, so the rows are done in bands on all cores.
int subPass(TyxDIBitmap& from, TyxDIBitmap& to, unsigned open, const Table& table)
{
    const int w = from.Width(), h = from.Height();
    std::atomic<int> removed{0};
    quol::op::ForBands(1, h - 1, w, false, [&](int y0, int y1) {
        int any = 0;
        for (int y = y1 - 1; y >= y0; --y) { // bottom row first: memory order
            const BYTE* up = from.Row(y - 1);
            const BYTE* row = from.Row(y);
            const BYTE* down = from.Row(y + 1);
            BYTE* out = to.Row(y);
            for (int x = 1; x < w - 1; ++x) {
                const BYTE v = row[x];
                if (v != 0) {
                    const unsigned m = neighbourMask(up, row, down, x);
                    if (!(m & open) && table[m]) {
                        out[x] = 0;
                        any = 1;
                        continue;
                    }
                }
                out[x] = v;
            }
        }
        if (any)
            removed.store(1, std::memory_order_relaxed);
    });
    return removed.load(std::memory_order_relaxed);
}

} // namespace

int TyxXWorkbench::EinPunkt(int x, int y, TyxDIBitmap& image, int connectivity)
{
    const int dx[8] = {1, 1, 0, -1, -1, -1, 0, 1};
    const int dy[8] = {0, -1, -1, -1, 0, 1, 1, 1};
    unsigned mask = 0;
    for (int k = 0; k < 8; ++k)
        if (image.GetPixel(x + dx[k], y + dy[k]) != 0)
            mask |= 1u << k;
    return removable(mask, connectivity);
}

void TyxXWorkbench::Verduennung(TyxDIBitmap& src, int connectivity)
{
    if (!quol::op::Resize(*this, src))
        return;
    quol::op::WaitCursor cursor;
    TyxDIBitmap t(src);
    static const Table table4 = removableTable(4);
    static const Table table8 = removableTable(8);
    const Table& table = connectivity == 4 ? table4 : table8;
    int removed = 1;
    while (removed) {
        quol::op::PumpRow();
        removed = subPass(t, *this, kWest, table);
        removed |= subPass(*this, t, kEast, table);
        removed |= subPass(t, *this, kNorth, table);
        removed |= subPass(*this, t, kSouth, table);
    }
}
