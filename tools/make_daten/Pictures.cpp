/*
 * Paints synthetic grey pictures shape by shape into an image supplied by the caller, and fills a
 * colour palette for label images. Each Draw function wraps the image in a Canvas, lays down a
 * background and then paints over it, so statement order is depth order: later shapes cover
 * earlier ones. The textured pictures seed their own Rng with a constant, so adding, removing or
 * moving a noise call changes all the noise after it in that picture. Coordinates are mostly
 * literals matched to the sizes in the header.
 */
#include "Pictures.h"

#include "Raster.h"

#include <cmath>

namespace daten {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Light offset that falls linearly along the diagonal. For 256 x 192 it is 60 at (0, 0), 30 at the
// centre (128, 96) and 1 at (255, 191), so it stays positive inside the picture.
int coinLight(int x, int y, int w, int h) { return 60 - (x + y) * 60 / (w + h); }

} // namespace

void DrawBus(TyxDIBitmap& image)
{
    Canvas c(image);
    Rng rng(0xB05u);
    c.gradientV(0, 0, c.width() - 1, 57, 95, 118); // sky, brighter at the horizon
    c.rect(0, 58, c.width() - 1, 71, 90);          // pavement
    c.rect(0, 72, c.width() - 1, 95, 55);          // road
    for (int x = 4; x < c.width(); x += 24)         // lane marks
        c.rect(x, 88, x + 11, 89, 172);

    c.rect(8, 24, 119, 72, 128); // body with rounded roof corners
    c.rect(10, 21, 117, 23, 128);
    c.rect(12, 20, 115, 20, 128);
    // Windows start at 14, 34, 54 and 74 and are 16 pixels wide. The 4-pixel pillars between them
    // keep them separate objects after thresholding.
    for (int x = 14; x < 90; x += 20) // side windows
        c.rect(x, 28, x + 15, 44, 210);
    c.rect(96, 27, 115, 46, 225);  // windscreen
    c.rect(98, 22, 113, 24, 235);  // destination sign
    c.rect(8, 50, 119, 53, 182);   // stripe, cut by the door
    // Has to follow the stripe: it splits the stripe into columns 8..33 and 50..119.
    c.rect(34, 48, 49, 72, 96);    // door
    c.line(41, 49, 41, 71, 70);
    c.rect(6, 66, 121, 70, 70);    // bumper
    c.rect(114, 58, 118, 62, 245); // headlight
    for (int cx : {30, 96}) {      // wheels with hub caps
        c.ellipse(cx, 72, 10.5, 10.5, 25);
        c.ellipse(cx, 72, 4.5, 4.5, 196);
    }
    // An amplitude of 6 keeps the grey classes apart: the lane marks, the darkest of the bright
    // parts at 172, stay at 166 or above, while the body at 128 reaches at most 134.
    c.noise(rng, 6);
}

void DrawCoins(TyxDIBitmap& image)
{
    Canvas c(image);
    Rng rng(0xC0135u);
    struct Coin {
        double x, y, r;
        int face;
    };
    const Coin coins[] = {{50, 50, 26, 200}, {130, 40, 20, 185}, {205, 60, 30, 195}, {70, 130, 22, 170},
                          {150, 120, 28, 205}, {220, 152, 18, 180}, {110, 170, 14, 160}};
    c.fill(50);
    // Runs before any coin is painted, so only the cloth gets the gradient, from 110 at the upper
    // left down to 51. The coins take their own light below.
    c.shade(0, 255, coinLight);
    // All shadows go down before the first coin; in a shared loop a later shadow could darken a
    // coin already painted.
    for (const Coin& k : coins) // shadows towards the lower right
        c.ellipse(k.x + 3, k.y + 3, k.r, k.r, 32);
    for (const Coin& k : coins) {
        // Half the cloth's offset, taken once at the centre, so a coin has no gradient of its own.
        // The first coin at (50, 50) gets 47 / 2 = 23, which makes its face 200 + 23 - 20 = 203
        // and its rim 233.
        const int light = coinLight(static_cast<int>(k.x), static_cast<int>(k.y), c.width(), c.height()) / 2;
        c.ellipse(k.x, k.y, k.r, k.r, k.face + light - 20);
        c.ring(k.x, k.y, k.r, k.r - 3, k.face + light + 10);
        c.ring(k.x, k.y, k.r * 0.62, k.r * 0.62 - 2, k.face + light - 45);
        c.ellipse(k.x - k.r * 0.15, k.y - k.r * 0.1, k.r * 0.22, k.r * 0.3, k.face + light - 35); // relief
    }
    c.noise(rng, 8);
}

void DrawCells(TyxDIBitmap& image)
{
    Canvas c(image);
    Rng rng(0xCE11u);
    struct Cell {
        double x, y, rx, ry;
    };
    const Cell cells[] = {{20, 22, 11, 9},  {55, 18, 9, 9},   {92, 24, 13, 10}, {116, 60, 8, 11},
                          {28, 60, 12, 12}, {66, 52, 10, 8},  {96, 90, 12, 12}, {20, 104, 10, 8},
                          {54, 100, 13, 10}, {62, 75, 7, 6},  {112, 116, 7, 7}, {44, 36, 5, 5},
                          {84, 116, 6, 8}};
    c.fill(38);
    for (const Cell& k : cells) {
        // Scans the cell's bounding box with a spare pixel on each side; the d2 test decides which
        // pixels belong to the cell.
        for (int y = static_cast<int>(k.y - k.ry) - 1; y <= static_cast<int>(k.y + k.ry) + 1; ++y)
            for (int x = static_cast<int>(k.x - k.rx) - 1; x <= static_cast<int>(k.x + k.rx) + 1; ++x) {
                const double dx = (x - k.x) / k.rx, dy = (y - k.y) / k.ry;
                const double d2 = dx * dx + dy * dy;
                // d2 is 0 at the centre and 1 on the rim, so the value falls from 220 to 110.
                // Halfway out d2 is 0.25, giving 110 + 82 = 192.
                if (d2 <= 1.0)
                    c.set(x, y, 110 + static_cast<int>(110 * (1.0 - d2)));
            }
        c.ellipse(k.x + k.rx * 0.2, k.y - k.ry * 0.15, k.rx * 0.32, k.ry * 0.32, 95); // nucleus
    }
    c.noise(rng, 10);
}

void DrawHouse(TyxDIBitmap& image)
{
    Canvas c(image);
    Rng rng(0x4A05u);
    c.gradientV(0, 0, c.width() - 1, 84, 150, 215); // sky
    c.ellipse(138, 20, 10, 10, 250);                 // sun
    c.rect(0, 85, c.width() - 1, c.height() - 1, 105);
    // Only the grass at 105 lies in 90..120 at this point. Painting the tree crown (120) earlier
    // would expose it to this pass as well.
    c.noise(rng, 15, 90, 120);                       // grass
    c.rect(82, 22, 90, 44, 88);                      // chimney
    c.rect(30, 50, 100, 95, 175);                    // wall
    c.polygon({{22, 51}, {65, 18}, {108, 51}}, 70);  // roof
    c.line(22, 50, 65, 17, 40);
    c.line(65, 17, 108, 50, 40);
    for (int x : {38, 78}) {                         // windows with crossbars
        c.rect(x, 58, x + 14, 72, 45);
        c.frame(x, 58, x + 14, 72, 200);
        c.line(x + 7, 58, x + 7, 72, 200);
        c.line(x, 65, x + 14, 65, 200);
    }
    c.rect(58, 70, 70, 95, 95);                      // door with knob
    c.ellipse(67, 83, 1.2, 1.2, 225);
    c.polygon({{58, 96}, {71, 96}, {82, 120}, {46, 120}}, 150); // path
    c.rect(125, 70, 131, 100, 62);                   // tree
    c.ellipse(128, 60, 18, 20, 120);
    // Aimed at the crown's 120, but grass pixels that the first pass left at 100 or more are in
    // range too and get roughened again.
    c.noise(rng, 20, 100, 140);
    c.noise(rng, 3);
}

void DrawGear(TyxDIBitmap& image, bool saltAndPepper)
{
    Canvas c(image);
    Rng rng(0x6EA2u);
    const double cx = 96, cy = 96, root = 62, tip = 78;
    const int teeth = 12;
    c.fill(45);
    for (int y = 0; y < c.height(); ++y)
        for (int x = 0; x < c.width(); ++x) {
            const double dx = x - cx, dy = y - cy;
            const double r = std::sqrt(dx * dx + dy * dy);
            if (r > tip)
                continue;
            // Everything within the root radius is solid; only the band between root and tip needs
            // the tooth test.
            bool metal = r <= root;
            if (!metal) {
                // Angle counted in tooth pitches; dropping the whole part leaves the position
                // within one pitch, 0 to 1. A tooth is centred on 0.5: direction 0 degrees gives
                // 0, a gap, and 15 degrees gives 15 / 360 * 12 = 0.5, the middle of a tooth.
                double turn = std::atan2(dy, dx) / (2 * kPi) * teeth;
                turn -= std::floor(turn);
                // Falls from 0.28 at the root to 0.18 at the tip, so a tooth fills 56 % of the
                // pitch at its base and 36 % at its end.
                const double halfWidth = 0.28 - 0.10 * (r - root) / (tip - root); // teeth narrow outwards
                metal = std::fabs(turn - 0.5) <= halfWidth;
            }
            // Slight slope across the metal: 197 at dx = 50, dy = -50 and 173 at the opposite
            // point.
            if (metal)
                c.set(x, y, 185 + static_cast<int>((dx - dy) * 0.12));
        }
    c.ring(cx, cy, 51, 49, 160);
    // Centres sit 60 degrees apart at radius 36, so the holes span radii 27.5 to 44.5, clear of
    // both the hub hole and the ring at 49..51.
    for (int i = 0; i < 6; ++i) // lightening holes
        c.ellipse(cx + 36 * std::cos(i * kPi / 3), cy + 36 * std::sin(i * kPi / 3), 8.5, 8.5, 45);
    c.ellipse(cx, cy, 18, 18, 45); // hub hole with key way
    // The hub hole ends at row 78, so this overlaps it and sticks out four rows as a notch.
    c.rect(92, 74, 100, 80, 45);
    c.noise(rng, 5);
    // Comes after the common noise, so both variants share the same underlying picture. Every
    // pixel draws one number: n % 100 < 4 hits about 4 % of them, and bit 8 picks white or black.
    if (saltAndPepper) {
        for (int y = 0; y < c.height(); ++y)
            for (int x = 0; x < c.width(); ++x) {
                const std::uint32_t n = rng.next();
                if (n % 100 < 4)
                    c.set(x, y, (n >> 8) & 1 ? 255 : 0);
            }
    }
}

void DrawStep(TyxDIBitmap& image)
{
    Canvas c(image);
    c.fill(0);
    c.rect(c.width() / 2, 0, c.width() - 1, c.height() - 1, 255);
}

void DrawSetup(TyxDIBitmap& image)
{
    Canvas c(image);
    Rng rng(0x5E7u);
    c.gradientV(0, 0, c.width() - 1, 150, 210, 185); // wall
    c.rect(0, 151, c.width() - 1, c.height() - 1, 150); // floor
    c.line(0, 151, c.width() - 1, 151, 110);

    // Conveyor: belt loop over two rollers on legs.
    c.rect(60, 134, 65, 171, 80);
    c.rect(190, 134, 195, 171, 80);
    c.rect(54, 171, 71, 174, 60);
    c.rect(184, 171, 201, 174, 60);
    c.rect(40, 114, 216, 117, 50);
    c.rect(40, 131, 216, 134, 50);
    for (int x : {40, 216}) {
        c.ellipse(x, 124, 10, 10, 50);
        c.ellipse(x, 124, 7.5, 7.5, 95);
        c.ellipse(x, 124, 2.5, 2.5, 210);
    }
    for (int x = 50; x < 210; x += 16) // belt texture
        c.line(x, 114, x + 4, 117, 80);

    // The shaft lying on the belt.
    c.rect(104, 104, 114, 113, 235);
    c.rect(115, 97, 145, 113, 240);
    c.rect(146, 102, 156, 113, 235);
    // The three outlines share columns 115 and 145, so each step of the shaft has a single edge
    // line, not a double one.
    c.frame(104, 104, 115, 113, 20);
    c.frame(115, 97, 145, 113, 20);
    c.frame(145, 102, 156, 113, 20);
    c.ellipse(132, 102, 1.6, 1.6, 30); // the hole to be found

    // Camera stand: foot, post, arm, camera with lens, cable.
    c.rect(8, 174, 40, 180, 70);
    c.rect(20, 12, 25, 173, 95);
    c.rect(20, 20, 138, 24, 95);
    c.rect(110, 25, 146, 48, 60);
    c.frame(110, 25, 146, 48, 25);
    c.rect(114, 29, 122, 33, 200); // status lamp
    c.polygon({{118, 48}, {139, 48}, {135, 59}, {122, 59}}, 35);
    c.ellipse(128, 58, 4, 1.5, 120);
    c.line(110, 40, 30, 60, 40);
    c.line(30, 60, 24, 100, 40);

    // Field of view, dashed.
    for (int i = 0; i < 10; ++i) {
        if (i % 2)
            continue;
        const int y0 = 60 + i * 5, y1 = y0 + 5;
        // The two rays spread from columns 122 and 135 at row 60 by 24 and 27 columns per 50 rows.
        // At row 105, where the last dash ends, they stand at 101 and 159, just outside the
        // shaft's 104..156.
        c.line(122 - (y0 - 60) * 24 / 50, y0, 122 - (y1 - 60) * 24 / 50, y1, 140);
        c.line(135 + (y0 - 60) * 27 / 50, y0, 135 + (y1 - 60) * 27 / 50, y1, 140);
    }

    // Two lamps hanging from the ceiling, shining onto the belt.
    for (int x : {70, 190}) {
        c.line(x, 0, x, 30, 60, 2);
        c.polygon({{x - 10.0, 40}, {x + 10.0, 40}, {x + 5.0, 30}, {x - 5.0, 30}}, 70);
        c.ellipse(x, 42, 5, 4, 252);
        // Tilts the rays towards the middle: the left lamp shines right, the right lamp left.
        const int toward = x < 128 ? 1 : -1;
        for (int k = -1; k <= 1; ++k)
            c.line(x + 6 * k, 48, x + toward * 20 + 14 * k, 80, 235);
    }

    // Monitor showing the shaft's silhouette.
    c.rect(205, 148, 245, 178, 55);
    c.rect(209, 152, 241, 172, 175);
    c.rect(214, 160, 218, 165, 40);
    c.rect(219, 157, 233, 167, 40);
    c.rect(234, 159, 237, 165, 40);
    c.rect(222, 179, 228, 183, 55);
    c.rect(214, 184, 236, 186, 55);
    c.noise(rng, 3);
}

void DrawShaft(TyxDIBitmap& image)
{
    Canvas c(image);
    Rng rng(0x3E11Eu);
    c.fill(40);
    c.rect(24, 42, 35, 56, 210); // journal, body, journal
    c.rect(36, 34, 91, 64, 210);
    c.rect(92, 40, 105, 58, 210);
    // Uses the background's value and is drawn before the noise, so the hole gets the same spread
    // as the background.
    c.rect(76, 42, 78, 44, 40);  // the hole, away from the centre column
    // The two noise ranges do not overlap, so no pixel is changed twice and the values 51..194
    // stay empty.
    c.noise(rng, 10, 0, 100);    // background 30..50
    c.noise(rng, 15, 150, 255);  // metal 195..225
}

void DrawLabels(TyxDIBitmap& image)
{
    Canvas c(image);
    c.fill(0);
    // The arms stay apart down to row 7 and meet in row 8, so a scan from the top first sees two
    // separate pieces.
    c.rect(2, 2, 3, 9, 255); // U: two arms joined at the bottom
    c.rect(6, 2, 7, 9, 255);
    c.rect(2, 8, 7, 9, 255);
    // Neighbouring pixels touch only at their corners: one object with 8-connectivity, five with
    // 4-connectivity.
    for (int i = 0; i < 5; ++i) // diagonal line, one pixel wide
        c.set(9 + i, 2 + i, 255);
    c.rect(11, 9, 13, 10, 255); // small block
}

void DrawRank(TyxDIBitmap& image)
{
    Canvas c(image);
    c.fill(20);
    c.rect(3, 2, 8, 7, 200);
    // The hole and the three specks are single pixels whose eight neighbours all have the
    // surrounding value, so a 3 x 3 median removes them.
    c.set(5, 4, 20);  // dark hole in the block
    c.set(1, 8, 255); // bright specks in the background
    c.set(10, 1, 240);
    c.set(10, 7, 230);
}

void DrawConvolution(TyxDIBitmap& image)
{
    Canvas c(image);
    c.fill(20);
    c.rect(6, 0, c.width() - 1, c.height() - 1, 220); // vertical step
    // Overwrites part of the 20 area, leaving a vertical edge of 200 grey levels in rows 0..6 and
    // of 100 below.
    c.rect(0, 7, 5, c.height() - 1, 120);             // horizontal step in the left part
}

void SetLabelColours(TyxDIBitmap& image)
{
    static const BYTE colours[][3] = {
        {255, 0, 0},   {0, 200, 0},     {0, 80, 255},    {255, 255, 0}, {255, 0, 255},
        {0, 255, 255}, {255, 128, 0},   {128, 0, 255},   {128, 255, 0}, {255, 0, 128},
        {0, 128, 128}, {160, 82, 45},   {135, 206, 250}, {128, 128, 0}, {255, 255, 255}};
    constexpr int count = sizeof colours / sizeof colours[0];
    image.SetPalIndexRGB(0, 0, 0, 0);
    for (int i = 1; i < 256; ++i) {
        // The 15 colours repeat, so entries 1 and 16 are both red. Adjacent entries still differ,
        // also at the wrap from white (15) to red (16).
        const BYTE* rgb = colours[(i - 1) % count];
        image.SetPalIndexRGB(i, rgb[0], rgb[1], rgb[2]);
    }
}

} // namespace daten
