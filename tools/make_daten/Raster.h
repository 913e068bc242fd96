// Small drawing kit for the sample pictures: clipped filled shapes, lines and
// reproducible noise on an 8-bit image. Everything is integer or plain double
// arithmetic with a fixed-seed generator, so every build makes the same bytes.
#pragma once

#include "TyxDIBitmap.h"

#include <cstdint>
#include <vector>

namespace daten {

// xorshift32 with a fixed seed: the same sequence on every machine.
class Rng {
public:
    explicit Rng(std::uint32_t seed) : m_state(seed ? seed : 1u) {}
    std::uint32_t next()
    {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 17;
        m_state ^= m_state << 5;
        return m_state;
    }
    // Uniform integer in lo..hi (inclusive).
    int range(int lo, int hi) { return lo + static_cast<int>(next() % static_cast<std::uint32_t>(hi - lo + 1)); }

private:
    std::uint32_t m_state;
};

struct Point {
    double x;
    double y;
};

class Canvas {
public:
    explicit Canvas(TyxDIBitmap& image) : m_image(image), m_w(image.Width()), m_h(image.Height()) {}

    int width() const { return m_w; }
    int height() const { return m_h; }
    bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < m_w && y < m_h; }
    int get(int x, int y) const { return inside(x, y) ? m_image.GetP(x, y) : 0; }
    void set(int x, int y, int value);

    void fill(int value);
    // Inclusive corners.
    void rect(int x0, int y0, int x1, int y1, int value);
    void frame(int x0, int y0, int x1, int y1, int value);
    // Pixels whose centre lies inside the ellipse.
    void ellipse(double cx, double cy, double rx, double ry, int value);
    void ring(double cx, double cy, double rOuter, double rInner, int value);
    // Pixels whose centre lies inside the polygon (even-odd rule).
    void polygon(const std::vector<Point>& corners, int value);
    void line(int x0, int y0, int x1, int y1, int value, int thickness = 1);
    // Vertical gradient from top to bottom over rows y0..y1, columns x0..x1.
    void gradientV(int x0, int y0, int x1, int y1, int top, int bottom);
    // Adds uniform noise in -amplitude..amplitude to every pixel whose value
    // lies in lo..hi, clamped to 0..255.
    void noise(Rng& rng, int amplitude, int lo = 0, int hi = 255);
    // Adds a signed offset to every pixel in lo..hi (lighting), clamped.
    void shade(int lo, int hi, int (*offset)(int x, int y, int w, int h));

private:
    TyxDIBitmap& m_image;
    int m_w;
    int m_h;
};

} // namespace daten
