/*
 * Rasterises the shapes, lines, gradients and noise that the pictures are built from. Every write
 * ends in Canvas::set, which drops pixels outside the image and clamps values to 0..255, so the
 * other methods may pass coordinates and sums that overshoot. Loop bounds cut to the image only
 * save work. Noise and shade read a pixel before writing it, so they act on whatever has been
 * painted so far.
 */
#include "Raster.h"

#include <algorithm>
#include <cstdlib>

namespace daten {

namespace {
int clampByte(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }
} // namespace

void Canvas::set(int x, int y, int value)
{
    if (inside(x, y))
        m_image.SetP(x, y, static_cast<BYTE>(clampByte(value)));
}

void Canvas::fill(int value) { rect(0, 0, m_w - 1, m_h - 1, value); }

void Canvas::rect(int x0, int y0, int x1, int y1, int value)
{
    for (int y = std::max(0, y0); y <= std::min(m_h - 1, y1); ++y)
        for (int x = std::max(0, x0); x <= std::min(m_w - 1, x1); ++x)
            set(x, y, value);
}

void Canvas::frame(int x0, int y0, int x1, int y1, int value)
{
    line(x0, y0, x1, y0, value);
    line(x0, y1, x1, y1, value);
    line(x0, y0, x0, y1, value);
    line(x1, y0, x1, y1, value);
}

void Canvas::ellipse(double cx, double cy, double rx, double ry, int value)
{
    for (int y = std::max(0, static_cast<int>(cy - ry) - 1); y <= std::min(m_h - 1, static_cast<int>(cy + ry) + 1); ++y)
        for (int x = std::max(0, static_cast<int>(cx - rx) - 1); x <= std::min(m_w - 1, static_cast<int>(cx + rx) + 1); ++x) {
            const double dx = (x - cx) / rx;
            const double dy = (y - cy) / ry;
            if (dx * dx + dy * dy <= 1.0)
                set(x, y, value);
        }
}

void Canvas::ring(double cx, double cy, double rOuter, double rInner, int value)
{
    for (int y = std::max(0, static_cast<int>(cy - rOuter) - 1); y <= std::min(m_h - 1, static_cast<int>(cy + rOuter) + 1); ++y)
        for (int x = std::max(0, static_cast<int>(cx - rOuter) - 1); x <= std::min(m_w - 1, static_cast<int>(cx + rOuter) + 1); ++x) {
            // Compares squared distances, which needs no root. The outer edge counts and the inner
            // one does not, so a disc of radius rInner fits inside without overlap.
            const double d2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
            if (d2 <= rOuter * rOuter && d2 > rInner * rInner)
                set(x, y, value);
        }
}

void Canvas::polygon(const std::vector<Point>& corners, int value)
{
    const std::size_t n = corners.size();
    for (int y = 0; y < m_h; ++y) {
        const double py = y;
        for (int x = 0; x < m_w; ++x) {
            const double px = x;
            bool in = false;
            // j trails i by one and starts at the last corner, which closes the outline. With no
            // corners the body never runs.
            for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
                const Point& a = corners[i];
                const Point& b = corners[j];
                // Flips for each edge crossed to the right of the pixel. Comparing both ends with
                // the same strict test counts a shared corner once and skips horizontal edges, so
                // b.y - a.y is never zero in the division.
                if ((a.y > py) != (b.y > py) && px < (b.x - a.x) * (py - a.y) / (b.y - a.y) + a.x)
                    in = !in;
            }
            if (in)
                set(x, y, value);
        }
    }
}

void Canvas::line(int x0, int y0, int x1, int y1, int value, int thickness)
{
    const int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
    // Bresenham with dy kept negative, so one error term serves all slopes and directions.
    const int dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
    // The square brush covers 0..0 for thickness 1, 0..1 for 2 and -1..1 for 3.
    const int lo = -(thickness - 1) / 2, hi = thickness / 2;
    int err = dx + dy;
    for (;;) {
        for (int ty = lo; ty <= hi; ++ty)
            for (int tx = lo; tx <= hi; ++tx)
                set(x0 + tx, y0 + ty, value);
        if (x0 == x1 && y0 == y1)
            break;
        // Saved before either step changes err, so both tests see the same error and a diagonal
        // move can take both.
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += sy;
        }
    }
}

void Canvas::gradientV(int x0, int y0, int x1, int y1, int top, int bottom)
{
    // At least 1, so a single-row gradient does not divide by zero. Row y1 gets exactly bottom
    // when there are more rows.
    const int rows = std::max(1, y1 - y0);
    for (int y = y0; y <= y1; ++y) {
        const int v = top + (bottom - top) * (y - y0) / rows;
        for (int x = x0; x <= x1; ++x)
            set(x, y, v);
    }
}

void Canvas::noise(Rng& rng, int amplitude, int lo, int hi)
{
    for (int y = 0; y < m_h; ++y)
        for (int x = 0; x < m_w; ++x) {
            const int v = get(x, y);
            // Drawn even for pixels outside lo..hi, so a call uses one number per pixel whatever
            // the picture holds, and later noise keeps its place in the sequence.
            const int n = rng.range(-amplitude, amplitude);
            if (v >= lo && v <= hi)
                set(x, y, v + n);
        }
}

void Canvas::shade(int lo, int hi, int (*offset)(int x, int y, int w, int h))
{
    for (int y = 0; y < m_h; ++y)
        for (int x = 0; x < m_w; ++x) {
            const int v = get(x, y);
            if (v >= lo && v <= hi)
                set(x, y, v + offset(x, y, m_w, m_h));
        }
}

} // namespace daten
