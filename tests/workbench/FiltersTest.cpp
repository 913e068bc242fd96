// Neighbourhood filters against deliberately naive references written from
// the formulas (GetPixel per pixel, bubble sort, 64-bit sums), on small
// random images of several shapes, plus the documented cases and the checks.
#include "WorkbenchTestUtil.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <memory>

using namespace wbtest;

namespace {

// Every pixel of img set to v.
void Flat(TyxDIBitmap& img, int v)
{
    // The size comes from the image itself, so the caller has to give it one first. Only the low 8
    // bits of v are stored.
    for (int y = 0; y < img.Height(); ++y)
        for (int x = 0; x < img.Width(); ++x)
            img.SetPixel(x, y, static_cast<BYTE>(v));
}

using Image = std::vector<int>; // top row first, width known from the source

// Holds a reference, so the image must outlive it, and pixels are read at the moment of the call.
// The int result lets the references subtract without wrapping.
struct Src {
    TyxDIBitmap& img;
    int W() const { return img.Width(); }
    int H() const { return img.Height(); }
    int p(int x, int y) const { return img.GetPixel(x, y); }
};

// Maps lo to 0 and hi to 255; adding d / 2 rounds to nearest for v in the range. With lo 10 and hi
// 20, v 15 gives (3825 - 2550 + 5) / 10 = 128. A v outside lo..hi leaves 0..255, which is why
// refConv clamps the result.
long long norm(long long v, long long lo, long long hi)
{
    // With a single value in the range, v equals lo, and the divisor 1 turns that into 0 instead
    // of a division by zero.
    long long d = hi - lo;
    if (d == 0)
        d = 1;
    return (255 * v - 255 * lo + d / 2) / d;
}

// The comparison is made in 64 bits before narrowing, so a huge value saturates at 255 and does
// not wrap.
int clamp(long long v) { return static_cast<int>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

void bubble(int* s, int n)
{
    // After pass i the i + 1 largest values stand at the end, so the inner loop can stop earlier
    // each time. The order is ascending.
    for (int i = 0; i < n; ++i)
        for (int j = 0; j + 1 < n - i; ++j)
            if (s[j] > s[j + 1])
                std::swap(s[j], s[j + 1]);
}

// Window values in the order (-1,-1) (0,-1) (1,-1) (-1,0) ... (1,1), sorted.
void sortedWindow(const Src& s, int x, int y, int out[9])
{
    // The pixel needs all eight neighbours inside the image. After the sort out[0] is the minimum,
    // out[4] the median and out[8] the maximum.
    int n = 0;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            out[n++] = s.p(x + dx, y + dy);
    bubble(out, 9);
}

// Interior x0..x1, y0..y1 inclusive gets f(x, y); everything else 0.
template <class F> Image pointwise(const Src& s, int border, F f)
{
    // The frame of width border keeps the 0 set here. When the image is too small for an interior
    // the loops do not run and the whole result is 0, as for 6 x 4 with border 2.
    Image r(static_cast<std::size_t>(s.W() * s.H()), 0);
    for (int y = border; y < s.H() - border; ++y)
        for (int x = border; x < s.W() - border; ++x)
            r[static_cast<std::size_t>(y * s.W() + x)] = f(x, y);
    return r;
}

// Two passes: raw g over the interior, then its range normalisation.
template <class G> Image normalised(const Src& s, int x0, int y0, int x1, int y1, G g)
{
    // If the interior is empty, lo and hi keep these extremes, but the second pass is empty as
    // well, so norm never computes with them. g is called again for every pixel and must return
    // the same value each time.
    long long lo = LLONG_MAX, hi = LLONG_MIN;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            lo = std::min(lo, g(x, y));
            hi = std::max(hi, g(x, y));
        }
    Image r(static_cast<std::size_t>(s.W() * s.H()), 0);
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            r[static_cast<std::size_t>(y * s.W() + x)] = static_cast<int>(norm(g(x, y), lo, hi));
    return r;
}

// The 2 x 2 window reaches one pixel right and down, so only the last column and the last row stay
// 0. The value is the sum of the absolute differences along both diagonals.
Image refRoberts(const Src& s)
{
    return normalised(s, 0, 0, s.W() - 2, s.H() - 2, [&](int x, int y) {
        return static_cast<long long>(std::abs(s.p(x, y) - s.p(x + 1, y + 1)) + std::abs(s.p(x + 1, y) - s.p(x, y + 1)));
    });
}

// v is the weighted row above minus the row below, h the right column minus the left. Their
// absolute values are added, so the direction of an edge does not matter.
Image refSobel(const Src& s)
{
    return normalised(s, 1, 1, s.W() - 2, s.H() - 2, [&](int x, int y) {
        auto P = [&](int dx, int dy) { return s.p(x + dx, y + dy); };
        const int v = (P(-1, -1) + 2 * P(0, -1) + P(1, -1)) - (P(-1, 1) + 2 * P(0, 1) + P(1, 1));
        const int h = (P(1, -1) + 2 * P(1, 0) + P(1, 1)) - (P(-1, -1) + 2 * P(-1, 0) + P(-1, 1));
        return static_cast<long long>(std::abs(v) + std::abs(h));
    });
}

// The sum keeps its sign, so the normalisation shifts it: with responses from -100 to 100, a
// response of 0 becomes (25500 + 100) / 200 = 128 and not black.
Image refLaplace(const Src& s)
{
    return normalised(s, 1, 1, s.W() - 2, s.H() - 2, [&](int x, int y) {
        return static_cast<long long>(s.p(x, y - 1) + s.p(x - 1, y) + s.p(x + 1, y) + s.p(x, y + 1) - 4 * s.p(x, y));
    });
}

// The eight compass responses from the mask definition: +5 on z_k, z_k+1,
// z_k+2, -3 on the rest.
void kirschMasks(const Src& s, int x, int y, long long out[8])
{
    // The neighbours run clockwise from the top left, so mask 0 puts its +5 on the row above.
    const int z[8] = {s.p(x - 1, y - 1), s.p(x, y - 1), s.p(x + 1, y - 1), s.p(x + 1, y),
                      s.p(x + 1, y + 1), s.p(x, y + 1), s.p(x - 1, y + 1), s.p(x - 1, y)};
    for (int k = 0; k < 8; ++k) {
        long long r = 0;
        for (int i = 0; i < 8; ++i) {
            // Clockwise distance of neighbour i from the start of mask k; the + 8 keeps the
            // remainder from going negative. For k = 7 the distances 0, 1, 2 fall on i = 7, 0, 1:
            // left, top left, top. The weights add up to 3 * 5 - 5 * 3 = 0, so a flat area answers
            // 0.
            const int off = (i - k + 8) % 8;
            r += (off <= 2 ? 5 : -3) * z[i];
        }
        out[k] = r;
    }
}

// grad gets the largest absolute response, normalised over the interior. dir gets the number of
// the mask behind it, 1 to 8, or 0 where all eight responses are 0; dir is not normalised.
void refKirsch(const Src& s, Image& grad, Image& dir)
{
    grad = normalised(s, 1, 1, s.W() - 2, s.H() - 2, [&](int x, int y) {
        long long m[8];
        kirschMasks(s, x, y, m);
        long long g = 0;
        for (long long v : m)
            g = std::max(g, std::llabs(v));
        return g;
    });
    dir = pointwise(s, 1, [&](int x, int y) {
        long long m[8];
        kirschMasks(s, x, y, m);
        long long best = m[0];
        int code = m[0] != 0 ? 1 : 0;
        // The strict comparison keeps the first of several equally strong masks. If m[0] is 0, the
        // first response other than 0 replaces it, so code 0 is left only when all are 0.
        for (int k = 1; k < 8; ++k)
            if (std::llabs(m[k]) > std::llabs(best)) {
                best = m[k];
                code = k + 1;
            }
        // A negative winner means the bright side lies opposite to the mask's +5 side, so the code
        // turns by half a circle: 1 becomes 5, and 6 becomes 10 and then 2.
        if (best < 0) {
            code += 4;
            if (code > 8)
                code -= 8;
        }
        return code;
    });
}

// The centre counts w times and each neighbour once, hence the divisor w + 8. It is at least 8, so
// w = 0 is allowed and leaves the centre out. The division drops the fraction.
Image refMean(const Src& s, int w)
{
    return pointwise(s, 1, [&](int x, int y) {
        int sum = 0;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                sum += (dx == 0 && dy == 0 ? w : 1) * s.p(x + dx, y + dy);
        return sum / (w + 8);
    });
}

// Codes 0 to 8 pick that place in the sorted window, so 4 is the median; 9 to 16 combine places
// with the centre z. A larger code would index past v in the default branch.
Image refRank(const Src& s, int code)
{
    return pointwise(s, 1, [&](int x, int y) {
        int v[9];
        sortedWindow(s, x, y, v);
        const int z = s.p(x, y);
        switch (code) {
        case 9: return v[8] - v[0];
        case 10: {
            // Counts the window values smaller than the centre; among equal values the first place
            // counts. The loop ends because z itself is one of the nine.
            int k = 0;
            while (v[k] != z)
                ++k;
            return k;
        }
        // Only a centre that is the maximum gives its lead over the next value. If another pixel
        // shares the maximum, v[7] equals z and the result is 0. Code 12 does the same at the
        // minimum.
        case 11: return z == v[8] ? z - v[7] : 0;
        case 12: return z == v[0] ? v[1] - z : 0;
        case 13: return (v[0] + v[8]) / 2;
        // Moves to the nearer extreme. At equal distance the strict comparison picks the maximum:
        // z 100 between 50 and 150 gives 150.
        case 14: return std::abs(z - v[0]) < std::abs(z - v[8]) ? v[0] : v[8];
        case 15: return std::abs(z - v[4]);
        case 16: return std::min(v[4] - v[0], v[8] - v[4]);
        default: return v[code];
        }
    });
}

Image refMonotonie(const Src& s, int a, int mode)
{
    return pointwise(s, 1, [&](int x, int y) {
        const int z = s.p(x, y);
        // The centre is lowered by a in mode 1 and raised otherwise, stopping at 0 or 255. Raising
        // z = 100 by a = 200 fails 100 < 55 and gives 255.
        const int zz = mode == 1 ? (z > a ? z - a : 0) : (z < 255 - a ? z + a : 255);
        int v[9];
        int n = 0;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                v[n++] = (dx == 0 && dy == 0) ? zz : s.p(x + dx, y + dy);
        bubble(v, 9);
        if (mode == 1) {
            // Mode 1 counts the neighbours darker than the moved centre, searching from below; the
            // other mode counts the brighter ones from above. Neighbours equal to it are not
            // counted, and both results lie in 0..8.
            int k = 0;
            while (v[k] != zz)
                ++k;
            return k;
        }
        int k = 8;
        while (v[k] != zz)
            --k;
        return 8 - k;
    });
}

// Subtracts q percent of the Laplace sum, so q = 0 leaves the interior unchanged. The division
// truncates towards zero for both signs: lap -50 with q 37 gives -1850 / 100 = -18, and the pixel
// rises by 18.
Image refKontrast(const Src& s, int q)
{
    return pointwise(s, 1, [&](int x, int y) {
        const int z = s.p(x, y);
        const int lap = s.p(x, y - 1) + s.p(x - 1, y) - 4 * z + s.p(x + 1, y) + s.p(x, y + 1);
        return clamp(z - (lap * q) / 100);
    });
}

// Looks at the nine 3 x 3 windows that contain the pixel and takes the mean of the most even one.
// Their centres lie up to one pixel away, so the reach is 5 x 5 and the border 2.
Image refUeberstich(const Src& s)
{
    return pointwise(s, 2, [&](int x, int y) {
        long long best = LLONG_MAX;
        int result = 0;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                const int cx = x + j - 1, cy = y + i - 1;
                int sum = 0;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                        sum += s.p(cx + dx, cy + dy);
                // Rounds to the nearest integer: a sum of 13 gives 1 and 14 gives 2. The spread
                // below is measured from this rounded mean.
                const int mean = (sum + 4) / 9;
                long long spread = 0;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int e = s.p(cx + dx, cy + dy) - mean;
                        spread += e * e;
                    }
                // On equal spreads the first window in row order stays, so the order of the i and
                // j loops is part of the result.
                if (spread < best) {
                    best = spread;
                    result = mean;
                }
            }
        return result;
    });
}

Image refUeberSt3(const Src& s, int variant)
{
    // The eight neighbours start at the right and run anticlockwise on the screen, where y grows
    // downwards. Neighbours k and k + 4 therefore face each other across the centre.
    const int dx[8] = {1, 1, 0, -1, -1, -1, 0, 1};
    const int dy[8] = {0, -1, -1, -1, 0, 1, 1, 1};
    return pointwise(s, 1, [&](int x, int y) {
        auto d = [&](int k) { return s.p(x + dx[(k + 8) % 8], y + dy[(k + 8) % 8]); };
        int bound = 256, result = 0;
        // Variant 1 tries eight groups of the centre and three adjacent neighbours, variant 2 the
        // four straight lines of three pixels through the centre.
        const int groups = variant == 1 ? 8 : 4;
        for (int k = 0; k < groups; ++k) {
            std::vector<int> g = {s.p(x, y)};
            if (variant == 1)
                g.insert(g.end(), {d(k - 1), d(k), d(k + 1)});
            else
                g.insert(g.end(), {d(k), d(k + 4)});
            int sum = 0;
            for (int v : g)
                sum += v;
            const int spread = *std::max_element(g.begin(), g.end()) - *std::min_element(g.begin(), g.end());
            // The start value 256 lies above the largest possible spread of 255, so the first
            // group is always taken. After that only a smaller spread replaces it, so ties go to
            // the lower k.
            if (spread < bound) {
                bound = spread;
                result = sum / static_cast<int>(g.size());
            }
        }
        return result;
    });
}

Image refConv(const Src& s, double m[3][3], int mode)
{
    long long k[3][3], thMax = 0, thMin = 0;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            // Coefficients become integers in units of 1/250, truncated towards zero: 1/9 gives
            // 27.78 and is stored as 27. Positive and negative terms are summed apart, which
            // yields the largest and smallest raw value that pixels of 0..255 can produce.
            k[i][j] = static_cast<long long>(m[i][j] * 250);
            (k[i][j] > 0 ? thMax : thMin) += 255 * k[i][j];
        }
    auto A = [&](int x, int y) {
        long long a = 0;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                a += k[i][j] * s.p(x + j - 1, y + i - 1);
        return a;
    };
    // Mode 1 only undoes the scaling: 63750 is 255 * 250, so norm amounts to dividing by 250 with
    // rounding. What falls outside 0..255 is clamped below.
    long long lo = 0, hi = 63750;
    // Mode 2 uses the range the kernel could reach, whatever the image holds. A kernel of zeros
    // has lo = hi = 0 and yields 0.
    if (mode == 2) {
        lo = thMin;
        hi = thMax;
    }
    // Modes 3 and 4 stretch the range found in this image. The start values count too: if every
    // raw value lies above 15000000, lo stays there. Kernels with an absolute sum up to 235 cannot
    // get that far, as 235 * 250 * 255 = 14981250.
    if (mode >= 3) {
        lo = 15000000;
        hi = -15000000;
        for (int y = 1; y < s.H() - 1; ++y)
            for (int x = 1; x < s.W() - 1; ++x) {
                lo = std::min(lo, A(x, y));
                hi = std::max(hi, A(x, y));
            }
    }
    Image r = pointwise(s, 1, [&](int x, int y) { return clamp(norm(A(x, y), lo, hi)); });
    // Mode 4 stretches the finished mode 3 result once more, between the grey values reached after
    // about one percent of the pixels from either end. The border is neither counted nor changed.
    if (mode == 4) {
        unsigned long h[256] = {};
        for (int y = 1; y < s.H() - 1; ++y)
            for (int x = 1; x < s.W() - 1; ++x)
                ++h[r[static_cast<std::size_t>(y * s.W() + x)]];
        // One percent of the whole image, border included. Below 100 pixels this is 0, neither
        // loop runs, and the limits become -1 and 256; the stretch then narrows slightly, 0 going
        // to 383 / 257 = 1 and 255 to 254. From 100 pixels on, the interior must hold at least t
        // pixels for the sums to get there, which matters when adding shapes.
        const long t = s.W() * s.H() / 100;
        long sum = 0;
        int g = 0;
        while (sum < t)
            sum += h[g++];
        // The loop has already stepped past the value that completed the sum, hence the - 1 here
        // and the + 1 at the upper end.
        const int clo = g - 1;
        sum = 0;
        g = 255;
        while (sum < t)
            sum += h[g--];
        const int chi = g + 1;
        for (int y = 1; y < s.H() - 1; ++y)
            for (int x = 1; x < s.W() - 1; ++x) {
                int& v = r[static_cast<std::size_t>(y * s.W() + x)];
                v = clamp(norm(v, clo, chi));
            }
    }
    return r;
}

// Shapes from degenerate to a few rows of interior, and rows of one and of
// several vector steps with a rest.
const std::pair<int, int> kShapes[] = {{1, 1}, {2, 2}, {3, 3},  {1, 6},  {6, 1},  {4, 3},
                                       {5, 5}, {17, 6}, {9, 13}, {40, 7}, {34, 4}, {75, 5}};

// Random images of every shape, with full range and with few grey values
// (ties in sorting, in the compass masks and among the spreads).
template <class Check> void forRandomImages(Check check)
{
    // Every image gets its own seed, so the 24 images do not repeat one pattern at different
    // sizes.
    unsigned seed = 1;
    for (auto [w, h] : kShapes)
        for (int levels : {256, 3}) {
            TyxDIBitmap img;
            Random(img, w, h, seed++);
            // Reduces the image to the grey values 0, 100 and 200; the remainder is taken before
            // the multiplication.
            if (levels != 256)
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x)
                        img.SetPixel(x, y, static_cast<BYTE>(img.GetPixel(x, y) % levels * 100));
            // The checks do not know which image they are given, so the trace adds shape and
            // levels to each failure message.
            SCOPED_TRACE(testing::Message() << w << "x" << h << " levels " << levels);
            check(img);
        }
}

TEST(Filters, GradientOperatorsMatchReference)
{
    ReportScope off(0);
    forRandomImages([](TyxDIBitmap& img) {
        Src s{img};
        // One workbench takes all results in turn. The whole image is compared, border included,
        // so pixels left over from the operator before would show up.
        TyxWorkbench wb;
        wb.RobertsKreuz(img);
        EXPECT_EQ(Pixels(wb), refRoberts(s)) << "RobertsKreuz";
        wb.Sobel(img);
        EXPECT_EQ(Pixels(wb), refSobel(s)) << "Sobel";
        wb.Laplace(img);
        EXPECT_EQ(Pixels(wb), refLaplace(s)) << "Laplace";

        Image grad, dir;
        refKirsch(s, grad, dir);
        // With 0 no direction image is handed out. The gradient is compared after both calls,
        // because asking for directions must not change it.
        EXPECT_EQ(wb.Kirsch(img, 0), nullptr);
        EXPECT_EQ(Pixels(wb), grad) << "Kirsch";
        void* handle = wb.Kirsch(img, 1);
        ASSERT_NE(handle, nullptr);
        TyxWorkbench direction(handle); // takes ownership of the block
        EXPECT_EQ(Pixels(wb), grad) << "Kirsch";
        EXPECT_EQ(Pixels(direction), dir) << "Kirsch directions";
    });
}

TEST(Filters, SmoothingAndRankOperatorsMatchReference)
{
    ReportScope off(0);
    forRandomImages([](TyxDIBitmap& img) {
        Src s{img};
        TyxWorkbench wb;
        // 0 leaves the centre out, 1 is the plain mean, and 255 is the largest weight a BYTE can
        // carry.
        for (int w : {0, 1, 5, 255}) {
            wb.Mittelwert(img, static_cast<BYTE>(w));
            EXPECT_EQ(Pixels(wb), refMean(s, w)) << "Mittelwert " << w;
        }
        wb.Median(img);
        EXPECT_EQ(Pixels(wb), refRank(s, 4)) << "Median";
        // Covers every valid code; code 4 has to agree with the same reference as Median.
        for (int code = 0; code <= 16; ++code) {
            wb.Rang_Op(img, static_cast<BYTE>(code));
            EXPECT_EQ(Pixels(wb), refRank(s, code)) << "Rang_Op " << code;
        }
        // The amount 200 drives many centres into the stops at 0 and 255, and 0 leaves the centre
        // as it is.
        for (int mode = 0; mode <= 1; ++mode)
            for (int a : {0, 7, 200}) {
                wb.Monotonie(img, static_cast<BYTE>(a), static_cast<BYTE>(mode));
                EXPECT_EQ(Pixels(wb), refMonotonie(s, a, mode)) << "Monotonie " << a << " " << mode;
            }
        for (int q : {0, 37, 100}) {
            wb.Kontrast(img, static_cast<BYTE>(q));
            EXPECT_EQ(Pixels(wb), refKontrast(s, q)) << "Kontrast " << q;
        }
        wb.Ueberstich(img);
        EXPECT_EQ(Pixels(wb), refUeberstich(s)) << "Ueberstich";
        for (int v = 1; v <= 2; ++v) {
            wb.UeberSt3(img, static_cast<BYTE>(v));
            EXPECT_EQ(Pixels(wb), refUeberSt3(s, v)) << "UeberSt3 " << v;
        }
    });
}

TEST(Filters, ConvolutionMatchesReferenceInEveryMode)
{
    ReportScope off(0);
    // The zero kernel tests the empty range. The kernel with absolute sum 130 is near the 32-bit
    // limit: 130 * 250 * 255 * 255 = 2113312500 still fits a signed integer. The last one has no
    // positive coefficient, so its upper limit in mode 2 is 0.
    double kernels[][3][3] = {
        {{0, 0, 0}, {0, 1, 0}, {0, 0, 0}},
        {{1.0 / 9, 1.0 / 9, 1.0 / 9}, {1.0 / 9, 1.0 / 9, 1.0 / 9}, {1.0 / 9, 1.0 / 9, 1.0 / 9}},
        {{-1, 0, 1}, {-2, 0, 2}, {-1, 0, 1}},
        {{0.3, -1.7, 2.25}, {-0.004, 4, -3.3}, {1, 0, -0.5}},
        {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
        {{10, -20, 10}, {-20, 40, -20}, {5, -5, 0}}, // absolute sum 130
        // Beyond 130 the terms 255*A no longer fit 32 bits.
        {{0, 0, 0}, {0, 255, 0}, {0, 0, 0}},
        {{255, 255, 255}, {255, 255, 255}, {255, 255, 255}},
        {{255, -255, 255}, {-255, 255, -255}, {255, -255, 255}},
        {{-200, -1.5, 0}, {0, -255, 0}, {0, 0, -131}},
    };
    forRandomImages([&](TyxDIBitmap& img) {
        Src s{img};
        TyxWorkbench wb;
        for (auto& m : kernels)
            for (int mode = 1; mode <= 4; ++mode) {
                wb.Conv(img, m, static_cast<BYTE>(mode));
                EXPECT_EQ(Pixels(wb), refConv(s, m, mode)) << "mode " << mode << " m00 " << m[0][0];
            }
    });
}

TEST(Filters, DocumentedCases)
{
    ReportScope off(0);
    TyxWorkbench wb;
    TyxDIBitmap flat(6, 5);
    Flat(flat, 90);
    // On a flat image the smallest and largest response are equal, so the normalisation gives 0
    // everywhere, for Laplace too.
    for (auto op : {&TyxWorkbench::RobertsKreuz, &TyxWorkbench::Sobel, &TyxWorkbench::Laplace}) {
        (wb.*op)(flat);
        EXPECT_EQ(Pixels(wb), std::vector<int>(30, 0));
    }
    TyxWorkbench dir(wb.Kirsch(flat, 1));
    EXPECT_EQ(Pixels(dir), std::vector<int>(30, 0));
    double ident[3][3] = {{0, 0, 0}, {0, 1, 0}, {0, 0, 0}};
    // Mode 3 stretches the range found, and a flat image has none: the result is 0, although the
    // identity kernel would return 90 in mode 1.
    wb.Conv(flat, ident, 3);
    EXPECT_EQ(Pixels(wb), std::vector<int>(30, 0));

    // Vertical step 0 | 255 between columns 2 and 3 of a 6-wide image.
    TyxDIBitmap step;
    Fill(step, {{0, 0, 0, 255, 255, 255}, {0, 0, 0, 255, 255, 255}, {0, 0, 0, 255, 255, 255},
                {0, 0, 0, 255, 255, 255}});
    // Columns 2 and 3 touch the step and answer 4 * 255 = 1020, columns 1 and 4 answer 0.
    // Normalised, that is 255 and 0, with the border left at 0.
    wb.Sobel(step);
    EXPECT_EQ(Pixels(wb), (std::vector<int>{0, 0, 0, 0, 0, 0, 0, 0, 255, 255, 0, 0, 0, 0, 255, 255, 0, 0,
                                            0, 0, 0, 0, 0, 0}));
    wb.Ueberstich(step);
    EXPECT_EQ(Pixels(wb), std::vector<int>(24, 0)); // 6x4: no 5x5 window fits
    TyxDIBitmap wide(8, 6);
    for (int y = 0; y < 6; ++y)
        for (int x = 4; x < 8; ++x)
            wide.SetPixel(x, y, 200);
    // The step between columns 3 and 4 stays sharp: pixels in column 3 find an even window centred
    // on column 2, those in column 4 one centred on column 5.
    wb.Ueberstich(wide);
    for (int y = 2; y < 4; ++y) {
        EXPECT_EQ(wb.GetPixel(2, y), 0);
        EXPECT_EQ(wb.GetPixel(3, y), 0);
        EXPECT_EQ(wb.GetPixel(4, y), 200);
        EXPECT_EQ(wb.GetPixel(5, y), 200);
    }

    // Horizontal edge: bright above gives code 1, bright below code 5.
    TyxDIBitmap edge;
    Fill(edge, {{200, 200, 200, 200}, {200, 200, 200, 200}, {0, 0, 0, 0}, {0, 0, 0, 0}});
    TyxWorkbench up(wb.Kirsch(edge, 1));
    // Here the top two rows of the window are bright. Mask 1 answers 5 * 600 - 3 * 400 = 1800, but
    // mask 5 answers -3 * 1000 = -3000 and wins; its code 5 turns to 9 and wraps to 1. At (2, 2)
    // mask 1 wins directly with 3000.
    EXPECT_EQ(up.GetPixel(1, 1), 1);
    EXPECT_EQ(up.GetPixel(2, 2), 1);
    Fill(edge, {{0, 0, 0, 0}, {0, 0, 0, 0}, {200, 200, 200, 200}, {200, 200, 200, 200}});
    TyxWorkbench down(wb.Kirsch(edge, 1));
    EXPECT_EQ(down.GetPixel(1, 1), 5);
    EXPECT_EQ(down.GetPixel(2, 2), 5);
    BYTE r, g, b;
    // The direction pixels hold only the codes; the colours come from the palette. Entry 9 lies
    // past the highest code 8 and is plain grey.
    down.GetPalIndexRGB(3, r, g, b);
    EXPECT_EQ((std::vector<int>{r, g, b}), (std::vector<int>{252, 124, 0}));
    down.GetPalIndexRGB(9, r, g, b);
    EXPECT_EQ((std::vector<int>{r, g, b}), (std::vector<int>{9, 9, 9}));

    TyxDIBitmap dot(5, 5);
    dot.SetPixel(2, 2, 255);
    // Each of the nine interior windows contains the dot, so all of them get 255 / 9 = 28 and the
    // border stays 0.
    wb.Mittelwert(dot, 1);
    EXPECT_EQ(Pixels(wb), (std::vector<int>{0, 0, 0, 0, 0, 0, 28, 28, 28, 0, 0, 28, 28, 28, 0, 0, 28, 28, 28, 0,
                                            0, 0, 0, 0, 0}));

    // 1/9 quantises to 27: mode 1 gives (27 * sum + 125) / 250.
    TyxDIBitmap grey(3, 3);
    Flat(grey, 100);
    double ninth[3][3] = {{1.0 / 9, 1.0 / 9, 1.0 / 9}, {1.0 / 9, 1.0 / 9, 1.0 / 9}, {1.0 / 9, 1.0 / 9, 1.0 / 9}};
    // Shows the loss from truncating the coefficients: 24425 / 250 is 97, not the 100 of the flat
    // input.
    wb.Conv(grey, ninth, 1);
    EXPECT_EQ(wb.GetPixel(1, 1), (27 * 900 + 125) / 250);
}

TEST(Filters, ParameterAndIdentityErrors)
{
    TyxDIBitmap src(4, 4);
    // 256 is just past the largest accepted element and 255 just within it, so the kernel named ok
    // gets through to the check of the mode.
    double big[3][3] = {{0, 0, 0}, {0, 256, 0}, {0, 0, 0}};
    double ok[3][3] = {{0, 0, 0}, {0, 255, 0}, {0, 0, 0}};
    struct Case {
        const char* expected;
        std::function<void(TyxWorkbench&)> run;
        bool resizes; // the error comes after the resize
    };
    const Case cases[] = {
        {"TyxWorkbench::Rang_Op|Falscher Parameter", [&](TyxWorkbench& wb) { wb.Rang_Op(src, 17); }, false},
        {"TyxWorkbench::Kontrast|Falscher Parameter", [&](TyxWorkbench& wb) { wb.Kontrast(src, 101); }, false},
        {"TyxWorkbench::Monotonie|Falscher Parameter", [&](TyxWorkbench& wb) { wb.Monotonie(src, 3, 2); }, false},
        {"TyxWorkbench::UeberSt3|Falscher Parameter", [&](TyxWorkbench& wb) { wb.UeberSt3(src, 0); }, false},
        {"TyxWorkbench::UeberSt3|Falscher Parameter", [&](TyxWorkbench& wb) { wb.UeberSt3(src, 3); }, false},
        {"(null)|TyxWorkbench::Conv \n[Falscher Parameter! Matrixelement(e) waren > 255.]",
         [&](TyxWorkbench& wb) { wb.Conv(src, big, 1); }, false},
        {"TyxWorkbench::Conv|Falscher Parameter", [&](TyxWorkbench& wb) { wb.Conv(src, ok, 5); }, true},
        {"TyxWorkbench::Conv|Falscher Parameter", [&](TyxWorkbench& wb) { wb.Conv(src, ok, 0); }, true},
    };
    for (const Case& c : cases) {
        TyxWorkbench wb;
        // The 2 x 2 start differs from the 4 x 4 source, so the width afterwards tells whether the
        // error came before or after the resize.
        Fill(wb, {{1, 2}, {3, 4}});
        EXPECT_EQ(Caught([&] { c.run(wb); }), c.expected);
        EXPECT_EQ(wb.Width(), c.resizes ? 4 : 2) << c.expected;
        // A workbench resized before the error holds no stray bytes.
        EXPECT_EQ(Pixels(wb), c.resizes ? std::vector<int>(16, 0) : (std::vector<int>{1, 2, 3, 4})) << c.expected;
    }
    {
        // Already of the source's size: the pixels stay as they were.
        TyxWorkbench same;
        Fill(same, {{9, 8, 7, 6}, {5, 4, 3, 2}, {1, 2, 3, 4}, {5, 6, 7, 8}});
        const std::vector<int> before = Pixels(same);
        EXPECT_EQ(Caught([&] { same.Conv(src, ok, 9); }), "TyxWorkbench::Conv|Falscher Parameter");
        EXPECT_EQ(Pixels(same), before);
        // Reshaped within the same block (8 x 2 to 4 x 4): the old bytes would show through.
        TyxWorkbench reshaped;
        Fill(reshaped, {{9, 9, 9, 9, 9, 9, 9, 9}, {9, 9, 9, 9, 9, 9, 9, 9}});
        EXPECT_EQ(Caught([&] { reshaped.Conv(src, ok, 0); }), "TyxWorkbench::Conv|Falscher Parameter");
        EXPECT_EQ(Pixels(reshaped), std::vector<int>(16, 0));
    }

    using Op = std::function<void(TyxWorkbench&)>;
    // Rang_Op gets code 99 and Conv the refused kernel on purpose: the identity message is still
    // expected, so that check has to come before the parameter checks.
    const std::pair<const char*, Op> ident[] = {
        {"RobertsKreuz", [](TyxWorkbench& wb) { wb.RobertsKreuz(wb); }},
        {"Sobel", [](TyxWorkbench& wb) { wb.Sobel(wb); }},
        {"Kirsch", [](TyxWorkbench& wb) { wb.Kirsch(wb, 1); }},
        {"Laplace", [](TyxWorkbench& wb) { wb.Laplace(wb); }},
        {"Mittelwert", [](TyxWorkbench& wb) { wb.Mittelwert(wb, 1); }},
        {"Median", [](TyxWorkbench& wb) { wb.Median(wb); }},
        {"Rang_Op", [](TyxWorkbench& wb) { wb.Rang_Op(wb, 99); }},
        {"Conv", [&](TyxWorkbench& wb) { wb.Conv(wb, big, 1); }},
        {"Ueberstich", [](TyxWorkbench& wb) { wb.Ueberstich(wb); }},
        {"UeberSt3", [](TyxWorkbench& wb) { wb.UeberSt3(wb, 1); }},
        {"Kontrast", [](TyxWorkbench& wb) { wb.Kontrast(wb, 5); }},
        {"Monotonie", [](TyxWorkbench& wb) { wb.Monotonie(wb, 1, 0); }},
    };
    for (const auto& [name, op] : ident) {
        TyxWorkbench wb;
        Fill(wb, {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
        // op is a structured binding, which C++17 does not let a lambda capture by default; the
        // capture with an initialiser gives it a reference of its own.
        EXPECT_EQ(Caught([&, &op = op] { op(wb); }), std::string("TyxWorkbench::") + name + "|Ausgabe und Eingabe Objekt identisch.");
        EXPECT_EQ(Pixels(wb), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9})) << name;
    }
    // From here errors are not reported: the calls run without Caught and must simply return, with
    // a null handle from Kirsch for an identical or an empty source.
    ReportScope off(0);
    TyxWorkbench wb;
    EXPECT_EQ(wb.Kirsch(wb, 1), nullptr);
    TyxDIBitmap empty;
    EXPECT_EQ(wb.Kirsch(empty, 1), nullptr);
    wb.Conv(src, big, 1);
    EXPECT_EQ(wb.Width(), 0); // refused before the resize
}

TEST(Filters, ReportingOnGivesTheSameResults)
{
    TyxDIBitmap img;
    Random(img, 12, 9, 99);
    Src s{img};
    // The same references apply as with reporting off, so switching it on may not change a single
    // pixel.
    ReportScope on(1);
    TyxWorkbench wb;
    wb.Sobel(img);
    EXPECT_EQ(Pixels(wb), refSobel(s));
    wb.Median(img);
    EXPECT_EQ(Pixels(wb), refRank(s, 4));
    Image grad, dir;
    refKirsch(s, grad, dir);
    TyxWorkbench direction(wb.Kirsch(img, 1));
    EXPECT_EQ(Pixels(direction), dir);
    wb.RobertsKreuz(img);
    EXPECT_EQ(Pixels(wb), refRoberts(s));
    // Checked after the last operator: a wait cursor switched on during the filters must have been
    // switched off again.
    EXPECT_EQ(TyxApplication::IsWaitCursor(), 0);
}

} // namespace
