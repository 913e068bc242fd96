// Drawing and region operations of the 8-bit image. Every write goes through
// the checked pixel access; lines and straight lines are clipped beforehand.
#include "Cursor.h"
#include "TyxApplication.h"
#include "TyxDIBitmap.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

TyxApplication& app() { return LibraryApplication(); }

constexpr double kPi = 3.141592654;

// Truncates toward zero; false when the value is no usable coordinate.
bool truncated(double v, long& out)
{
    if (!std::isfinite(v) || v <= -2147483648.0 || v >= 2147483648.0)
        return false;
    out = static_cast<long>(std::trunc(v));
    return true;
}

struct Point {
    long x, y;
};

} // namespace

void TyxDIBitmap::OneCol_Pic(BYTE value)
{
    quol::ShowWaitCursorDirect(true);
    if (m_hDIB)
        for (int y = 0; y < m_cy; ++y)
            std::memset(Row(y), value, static_cast<std::size_t>(m_cx));
    quol::ShowWaitCursorDirect(false);
}

void TyxDIBitmap::Linie(int x0, int y0, int x1, int y1, BYTE colour)
{
    // 64-bit steps: the end points may lie anywhere in the int range.
    long long x = x0, y = y0;
    const long long ex = x1, ey = y1;
    const long long sx = x0 >= x1 ? -1 : 1;
    const long long sy = y0 >= y1 ? -1 : 1;
    const long long dx = x > ex ? x - ex : ex - x;
    const long long dy = y > ey ? y - ey : ey - y;
    auto plot = [&](long long px, long long py) {
        if (px >= 0 && px < m_cx && py >= 0 && py < m_cy)
            SetPixel(static_cast<int>(px), static_cast<int>(py), colour);
    };
    plot(x, y);
    if (dy < dx) {
        long long e = dx / 2;
        while (x != ex) {
            x += sx;
            e -= dy;
            if (e < 0) {
                y += sy;
                e += dx;
            }
            plot(x, y);
        }
    } else {
        long long e = dy / 2;
        while (y != ey) {
            y += sy;
            e -= dx;
            if (e < 0) {
                x += sx;
                e += dy;
            }
            plot(x, y);
        }
    }
}

void TyxDIBitmap::Rahmen(int x, int y, int w, int h, BYTE colour)
{
    // The corners in 64 bits, then pulled in to one pixel outside the image:
    // the four sides are axis-parallel, so that changes none of their pixels,
    // and a corner beyond the int range cannot wrap into the image.
    auto clip = [](long long v, int size) { return static_cast<int>(v < -1 ? -1 : (v > size ? size : v)); };
    const int x1 = clip(x, m_cx), y1 = clip(y, m_cy);
    const int x2 = clip(static_cast<long long>(x) + w, m_cx);
    const int y2 = clip(static_cast<long long>(y) + h, m_cy);
    Linie(x1, y1, x2, y1, colour);
    Linie(x1, y1, x1, y2, colour);
    Linie(x2, y1, x2, y2, colour);
    Linie(x1, y2, x2, y2, colour);
}

void TyxDIBitmap::Gerade(double a, double b, double c, BYTE colour)
{
    if (!m_hDIB) {
        app().Error(20023, "TyxDIBitmap::Gerade(double, double, double,BYTE)");
        return;
    }
    TyxApplication::SetWaitCursor(1);
    const long W = m_cx, H = m_cy;
    std::vector<Point> points;
    long v;
    // Border crossings in the upward system: left, right, bottom, top.
    if (b != 0 && truncated(-c / b, v) && v >= 0 && v <= H - 1)
        points.push_back({0, v});
    if (b != 0 && truncated(-a * (W - 1) / b - c / b, v) && v >= 0 && v <= H - 1)
        points.push_back({W - 1, v});
    if (a != 0 && truncated(-c / a, v) && v >= 0 && v <= W - 1)
        points.push_back({v, 0});
    if (a != 0 && truncated(-b * (H - 1) / a - c / a, v) && v >= 0 && v <= W - 1)
        points.push_back({v, H - 1});

    if (points.size() > 2) {
        // Through a corner: keep the first point and the farthest of the others.
        std::size_t best = 1;
        long bestDistance = 0;
        for (std::size_t k = 1; k < points.size(); ++k) {
            const long d = std::labs(points[k].x - points[0].x) + std::labs(points[k].y - points[0].y);
            if (d > bestDistance) {
                best = k;
                bestDistance = d;
            }
        }
        points = {points[0], points[best]};
    }
    if (points.size() == 2)
        Linie(static_cast<int>(points[0].x), static_cast<int>(H - 1 - points[0].y), static_cast<int>(points[1].x),
              static_cast<int>(H - 1 - points[1].y), colour);
    TyxApplication::SetWaitCursor(0);
}

void TyxDIBitmap::Gerade(int phi, double r, int rad, BYTE colour)
{
    if (!m_hDIB) {
        app().Error(20023, "TyxDIBitmap::Gerade(int, double, int,BYTE)");
        return;
    }
    if (phi >= rad) {
        app().Error(20031, "TyxXWorkbench::Gerade");
        return;
    }
    TyxApplication::SetWaitCursor(1);
    const double theta = phi * (kPi / rad);
    const double s = std::sin(theta), co = std::cos(theta);
    const int q = rad / 4;
    const long W = m_cx, H = m_cy;
    long v;
    if (q < phi && phi < 3 * q) {
        for (long x = 0; x < W; ++x)
            if (std::fabs(s) > 0.001 && truncated((r - x * co) / s, v) && v >= 0 && v < H)
                SetPixel(static_cast<int>(x), static_cast<int>(H - 1 - v), colour);
    } else {
        for (long y = 0; y < H; ++y)
            if (std::fabs(co) > 0.001 && truncated((r - y * s) / co, v) && v >= 0 && v < W)
                SetPixel(static_cast<int>(v), static_cast<int>(H - 1 - y), colour);
    }
    TyxApplication::SetWaitCursor(0);
}

void TyxDIBitmap::CopyWindow(TyxDIBitmap& src, int w, int h, int x0, int y0)
{
    const SIZE s = src.getSize();
    if (static_cast<long long>(x0) + w > s.cx || static_cast<long long>(y0) + h > s.cy) {
        app().Error(20001, "TyxDIBitmap::CopyWindow");
        return;
    }
    // A window of this very image: resizing would destroy the source first.
    if (&src == this) {
        TyxDIBitmap copy(src);
        CopyWindow(copy, w, h, x0, y0);
        return;
    }
    if (ReAlloc(w, h) == 0)
        return;
    for (int i = 0; i < h; ++i)
        for (int j = 0; j < w; ++j)
            SetPixel(j, i, src.GetPixel(x0 + j, y0 + i));
}

void TyxDIBitmap::InsertPic(TyxDIBitmap& base, TyxDIBitmap& ins, int x0, int y0)
{
    const SIZE b = base.getSize();
    const SIZE n = ins.getSize();
    if (!(b.cx >= static_cast<long long>(x0) + n.cx && b.cy >= static_cast<long long>(y0) + n.cy)) {
        app().Error(20019, "TyxDIBitmap::InsertPic");
        return;
    }
    // Pasting this image into another base: keep its pixels before resizing.
    if (&ins == this && &base != this) {
        TyxDIBitmap copy(ins);
        InsertPic(base, copy, x0, y0);
        return;
    }
    if (&base != this) {
        if (ReAlloc(b.cx, b.cy) == 0)
            return;
        for (int y = 0; y < b.cy; ++y)
            for (int x = 0; x < b.cx; ++x)
                SetPixel(x, y, base.GetPixel(x, y));
    }
    for (int i = 0; i < n.cy; ++i)
        for (int j = 0; j < n.cx; ++j)
            SetPixel(x0 + j, y0 + i, ins.GetPixel(j, i));
}
