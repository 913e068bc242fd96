/*
 * Takes a grey picture through a chain of stages to two grip points on an object and a box around
 * a hole in it. TyxMain hands one Stages object from stage to stage, and each stage reads images
 * that earlier ones left there, so the calls must keep their order. The grip points and the box
 * travel as return values to the final picture. The outermost rows and columns never get a label,
 * and the later scans rely on that by running from 1 to w - 2 and 1 to h - 2.
 */
#include "FertigungDemo.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// Window titles; the window takes them as char*.
char setupTitle[] = "Versuchsaufbau";
char inputTitle[] = "Originalbild";
char histoTitle[] = "Histogramm";
char binaryTitle[] = "Binarisiertes Bild";
char provisionalTitle[] = "vorlaeufige ZHK-Markierungen";
char finalLabelTitle[] = "endgültige ZHK-Markierungen";
char innerTitle[] = "ZHKs, die nicht am Rand liegen";
char objectTitle[] = "Weltkoordinaten + Ergebnisse";
char differenceTitle[] = "Bilddifferenz nach 2*Closing";
char disturbanceTitle[] = "Stoerung mit Bounding Box";
char finalTitle[] = "Originalbild mit Greifpunkten und Bounding-Box um Stoerung";

const char* const kObjectCaption = "Angaben zum Objekt";

// The labelling tests the binary image for exactly 0 and exactly this value, so the final
// binarisation must write no other.
constexpr BYTE kObject = 255;
// Both part values differ from the background 0 and lie below 252, where the overlay colours
// start, so drawing on a copy of the inner image recolours no part.
constexpr BYTE kBorderPart = 50;
constexpr BYTE kInnerPart = 200;
// A label has to fit a BYTE pixel and index the table of 256 entries; 0 means unlabelled, which
// leaves 1 to 255.
constexpr UINT kLastLabel = 255;
constexpr BYTE kDilation = 8;
constexpr BYTE kErosion = 0;

// World coordinates in mm: 2 mm per pixel, origin at pixel (20, 25), Y upward.
constexpr int kOriginX = 20;
constexpr int kOriginY = 25;
// The constants are twice the origin's pixel coordinates and must change together with kOriginX
// and kOriginY. Pixel (20, 25) gives (0, 0), and pixel (64, 64) gives x = 88 mm and y = -78 mm.
double worldX(int x) { return 2.0 * x - 40; }
double worldY(int y) { return 50 - 2.0 * y; }

TyxControl& pad() { return *TyxApplication::m_pCtrl; }

void plus(TyxDIBitmap& image, int cx, int cy, BYTE colour)
{
    image.SetPixel(cx, cy - 1, colour);
    image.SetPixel(cx - 1, cy, colour);
    image.SetPixel(cx, cy, colour);
    image.SetPixel(cx + 1, cy, colour);
    image.SetPixel(cx, cy + 1, colour);
}

void cross(TyxDIBitmap& image, int x, int y, BYTE colour)
{
    image.Linie(x - 2, y - 2, x + 2, y + 2, colour);
    image.Linie(x - 2, y + 2, x + 2, y - 2, colour);
}

void worldAxes(TyxDIBitmap& image, BYTE colour)
{
    const SIZE size = image.getSize();
    image.Linie(kOriginX, 0, kOriginX, size.cy - 1, colour);
    image.Linie(0, kOriginY, size.cx - 1, kOriginY, colour);
}

// Draws one pixel outside the given box, so the framed pixels stay visible. The boxes come from
// scans of 1 to w - 2 and 1 to h - 2, which keeps the frame within the image.
void frame(TyxDIBitmap& image, int xmin, int ymin, int xmax, int ymax, BYTE colour)
{
    image.Linie(xmin - 1, ymin - 1, xmax + 1, ymin - 1, colour);
    image.Linie(xmin - 1, ymax + 1, xmax + 1, ymax + 1, colour);
    image.Linie(xmin - 1, ymin - 1, xmin - 1, ymax + 1, colour);
    image.Linie(xmax + 1, ymin - 1, xmax + 1, ymax + 1, colour);
}

} // namespace

void FertigungDemo::TyxMain()
{
    Stages s;
    TyxApplication::SetZoom(2.0);

    loadInput(s);
    binarise(s);
    const int mode = askDemoMode();
    labelComponents(s, mode);
    removeBorderComponents(s);
    const Grip grip = measureObject(s);
    const Box box = findDisturbance(s);
    showFinal(s, box, grip);
}

void FertigungDemo::loadInput(Stages& s)
{
    {
        // The block ends the life of the setup picture before the input appears. The window is
        // declared after its image and is therefore destroyed before it.
        LessonWorkbench setup;
        TyxBitmapWindow setupWindow;
        setup.ReadBmp("..\\DATEN\\fertigng.bmp");
        setupWindow.SetDIBitmap(setup, setupTitle);
        pad().SetText("weiter mit zu verarbeitendem Input-Bild");
        pad().Wait(1);
    }
    // A failed read is reported by the reader; the stages after it report the empty image.
    if (s.input.ReadBmp("..\\DATEN\\welle.bmp"))
        s.inputWindow.SetDIBitmap(s.input, inputTitle);
}

void FertigungDemo::binarise(Stages& s)
{
    const SIZE size = s.input.getSize();
    s.binary.setSize(size);
    TyxApplication::SetZoom(1.0);
    // This value holds when the student declines the search.
    int t = 133;
    pad().SetText("Binarisierung:Schwellwert automatisch?");
    const bool automatic = pad().GetLogical(0) == 1;
    if (automatic)
        t = searchThreshold(s);
    // The search leaves the image binarised with 50 and 200, so it has to be done again with 0 and
    // kObject before the labelling.
    s.binary.Binarize(s.input, static_cast<BYTE>(t), 0, kObject);
    s.binaryWindow.SetDIBitmap(s.binary, binaryTitle);
    if (automatic) { // without the search there is no histogram to show
        // The search drew the histogram last for v = 250; this redraws it for the threshold
        // chosen.
        s.binary.histo.Create_Histo(static_cast<BYTE>(t));
        s.histoWindow.Update(0);
    }
}

// Looks for the flattest stretch of the cumulative histogram, where moving the threshold changes
// the fewest pixels, and shows each candidate on the way. The histogram stays in s.binary.histo,
// which binarise uses afterwards.
int FertigungDemo::searchThreshold(Stages& s)
{
    TyxHistogramm& histo = s.binary.histo;
    const SIZE size = s.input.getSize();
    histo.Calc_Histo(s.input);
    histo.Create_Histo(0);
    histo.Calc_Cumu();
    s.histoWindow.SetDIBitmap(histo, histoTitle);
    if (size.cx == 128)
        TyxApplication::SetZoom(2.0);

    pad().SetText("Automat. Suche nach opt. Schwellwert");
    s.binary.Binarize(s.input, 0, 50, 200);
    s.binaryWindow.SetDIBitmap(s.binary, binaryTitle);

    long cumu[256];
    for (int v = 0; v < 256; ++v)
        cumu[v] = histo.GetValue_Cumu(static_cast<BYTE>(v));
    // Together with the lower bound of 1100 pixels this keeps the flat ends of the curve out of
    // the choice. For 128 x 128 pixels the limit is 15728.
    const long limit = static_cast<long>(size.cx * size.cy * 0.96);
    int best = 0;
    long minSlope = 1000;
    // The slope reads cumu[v + 4], so the last index used is 254.
    for (int v = 0; v <= 250; ++v) {
        s.binary.Binarize(s.input, static_cast<BYTE>(v), 50, 200);
        histo.Create_Histo(static_cast<BYTE>(v));
        s.binaryWindow.Update(0);
        s.histoWindow.Update(0);
        const long slope = cumu[v + 4] - cumu[v]; // pixels with grey values v+1 .. v+4
        // The strict comparison keeps the first of several equally flat places, and a slope of
        // 1000 or more is never taken.
        if (cumu[v] > 1100 && cumu[v] < limit && slope < minSlope) {
            minSlope = slope;
            best = v;
        }
        pad().Wait(0);
    }
    // Puts the threshold inside the flat stretch: best = 100 stands for the grey values 101 to 104
    // and gives 103. If no value qualified, best is still 0 and the result is 3.
    return best + 3;
}

int FertigungDemo::askDemoMode()
{
    int mode = -1;
    do {
        if (!pad().GetValue(mode, 0, "Weiter: ZHK-Mark.;  Demo-Mode (0,1,2): "))
            mode = -1; // cancelled: ask again
    } while (mode < 0 || mode > 2);
    return mode;
}

// Two-pass component labelling. Mode 0 runs through without a stop after the first pass, 1 stops
// there once, and 2 also shows the labels after each row.
void FertigungDemo::labelComponents(Stages& s, int mode)
{
    const SIZE size = s.binary.getSize();
    const int w = size.cx;
    const int h = size.cy;
    TyxLabel table(256);
    s.label.setSize(size);
    s.label.ReadPal("..\\DATEN\\MULTCOL4.PAL");
    // The neighbour tests take 0 as "no label yet", so the image must be cleared before the first
    // pass.
    s.label.OneCol_Pic(0);
    pad().SetText("1. Durchgang: STEP oder GO wählen!");
    if (mode == 2)
        pad().Wait(1);
    s.labelWindow.SetDIBitmap(s.label, provisionalTitle);

    // First pass, 8-neighbourhood: left, upper left, upper, upper right.
    const int upper[] = {-1, 0, 1};
    UINT k = 1;
    bool exceeded = false;
    for (int y = 1; y <= h - 2; ++y) {
        for (int x = 1; x <= w - 2; ++x) {
            if (s.binary.GetPixel(x, y) == 0)
                continue;
            UINT cur = 0;
            // The label is tested as well as the binary value, because an object pixel in the
            // outermost column or row is never labelled and must not pass on a 0.
            if (s.binary.GetPixel(x - 1, y) == kObject && s.label.GetPixel(x - 1, y) != 0)
                cur = s.label.GetPixel(x - 1, y);
            for (int dx : upper) {
                if (s.binary.GetPixel(x + dx, y - 1) != kObject)
                    continue;
                const UINT l = s.label.GetPixel(x + dx, y - 1);
                if (l == 0)
                    continue;
                // The first label found is kept and each different one is noted as equivalent.
                // With 3 on the left and 5 at the upper right, the pixel gets 3 and the pair (3,
                // 5) goes into the table.
                if (cur == 0)
                    cur = l;
                else if (cur != l)
                    table.Aequi_Label(cur, l);
            }
            if (cur == 0) {
                cur = k;
                // From 255 on, k stops growing and further new components share that label; the
                // flag limits the message to one showing.
                if (k < kLastLabel) {
                    ++k;
                } else if (!exceeded) {
                    exceeded = true;
                    pad().SetText("Maximale Label-Zahl ueberschritten");
                    pad().Wait(1);
                }
            }
            s.label.SetPixel(x, y, static_cast<BYTE>(cur));
        }
        if (mode == 2) {
            s.labelWindow.Update(0);
            pad().Wait(0);
        }
    }

    // Keeps the first pass's labels, so the second pass reads from here while it overwrites
    // s.label.
    TyxWorkbench provisional(w, h);
    provisional.OneCol_Pic(0);
    for (int y = 1; y <= h - 2; ++y)
        for (int x = 1; x <= w - 2; ++x)
            provisional.SetPixel(x, y, s.label.GetPixel(x, y));
    if (mode == 1 || mode == 2) {
        s.labelWindow.Update(0);
        pad().SetText("weiter mit endgueltiger ZHK-Markierung");
        pad().Wait(1);
    }

    // All pairs have been entered by now; the table is read only after this call.
    table.Aequi_End();
    for (int y = 1; y <= h - 2; ++y)
        for (int x = 1; x <= w - 2; ++x)
            if (const BYTE m = provisional.GetPixel(x, y))
                s.label.SetPixel(x, y, static_cast<BYTE>(table[m]));
    s.labelWindow.SetDIBitmap(s.label, finalLabelTitle);
}

void FertigungDemo::removeBorderComponents(Stages& s)
{
    const SIZE size = s.label.getSize();
    const int w = size.cx;
    const int h = size.cy;
    s.inner.setSize(size);
    s.inner.OneCol_Pic(0);
    pad().SetText("weiter mit Entfernung der Rand-ZHKs");
    pad().Wait(1);

    // Labels on the outermost interior rows and columns touch the border.
    std::vector<bool> onBorder(256, false);
    for (int x = 1; x <= w - 2; ++x) {
        // Background pixels set entry 0 too, which does no harm: the loop below skips label 0.
        onBorder[s.label.GetPixel(x, 1)] = true;
        onBorder[s.label.GetPixel(x, h - 2)] = true;
    }
    for (int y = 1; y <= h - 2; ++y) {
        onBorder[s.label.GetPixel(1, y)] = true;
        onBorder[s.label.GetPixel(w - 2, y)] = true;
    }
    for (int y = 1; y <= h - 2; ++y)
        for (int x = 1; x <= w - 2; ++x)
            if (const BYTE l = s.label.GetPixel(x, y))
                s.inner.SetPixel(x, y, onBorder[l] ? kBorderPart : kInnerPart);
    s.innerWindow.SetDIBitmap(s.inner, innerTitle);
    pad().SetText("weiter: Umrechnung in Weltkkoord. usw.");
    pad().Wait(1);
}

namespace {

// Sums over the pixels of the inner part: their number, first and second moments.
struct Moments {
    int n = 0, sx = 0, sy = 0, sxy = 0, sxx = 0, syy = 0;
};

// Sums over all pixels with kInnerPart, so several inner components are measured as if they were
// one object. Parts at the border have another value and do not count.
Moments innerMoments(TyxDIBitmap& inner, int w, int h)
{
    Moments m;
    for (int y = 1; y <= h - 2; ++y)
        for (int x = 1; x <= w - 2; ++x)
            if (inner.GetPixel(x, y) == kInnerPart) {
                ++m.n;
                m.sx += x;
                m.sy += y;
                m.sxy += x * y;
                m.sxx += x * x;
                m.syy += y * y;
            }
    return m;
}

// The angle of the axis of the least second moment.
float axisAngle(const Moments& m)
{
    // Needs n > 0, since the sums are divided by it; measureObject throws before the call
    // otherwise.
    const float fn = static_cast<float>(m.n);
    const float fsx = static_cast<float>(m.sx);
    const float fsy = static_cast<float>(m.sy);
    // Moments about the centre, from the raw sums: for columns 1 and 3 this is 10 - 4 * 4 / 2 = 2.
    const float mxx = static_cast<float>(m.sxx) - fsx * fsx / fn;
    const float myy = static_cast<float>(m.syy) - fsy * fsy / fn;
    const float mxy = static_cast<float>(m.sxy) - fsy * fsx / fn;
    // The angle counts upward as positive although rows grow downward. With mxx = myy and mxy =
    // 10, an object falling to the right, num is -20 and den 20, which gives about -0.785.
    const float num = (mxx - myy) - std::sqrt((mxx - myy) * (mxx - myy) + 4 * mxy * mxy);
    const float den = 2 * mxy;
    if (std::fabs(den) >= 0.0001f)
        return std::atan(num / den);
    // Without a mixed moment the axis is vertical or horizontal: mxx = 10 and myy = 40 give num =
    // -60 and the right angle, while mxx = 40 and myy = 10 give num = 0 and the angle 0.
    if (std::fabs(num) >= 0.0001f)
        return 1.5707963f;
    return 0.0f;
}

// From the centre along the axis, a row at a time (upward or downward) and k
// columns a row, to the first pixel outside the object: its column px and row y.
void walkToEdge(TyxDIBitmap& inner, int cx, int cy, float k, bool upward, float& px, int& y)
{
    px = static_cast<float>(cx);
    y = cy;
    // The step comes before the test, so the centre pixel itself is not examined. Any 0 ends the
    // walk, a hole in the object included. There is no bounds test; the loop relies on the
    // outermost rows and columns of the inner image being 0.
    do {
        if (upward) {
            --y;
            px -= k;
        } else {
            ++y;
            px += k;
        }
    } while (inner.GetPixel(static_cast<int>(px + 0.5f), y) != 0);
}

// The centre in image and world coordinates and the area, in a list box.
void listMeasures(int cx, int cy, int n)
{
    TyxListBox list("TyxListBox");
    char line[96];
    list.AddItem("", -1);
    std::snprintf(line, sizeof line, "Schwerpunkt in Bildkoordinaten:  %5d  %5d", cx, cy);
    list.AddItem(line, -1);
    std::snprintf(line, sizeof line, "Schwerpunkt in Weltkoordinaten:  %6.2f  %6.2f", worldX(cx), worldY(cy));
    list.AddItem(line, -1);
    // A pixel covers 2 mm x 2 mm, hence the factor 4: 300 pixels are 1200 mm^2.
    std::snprintf(line, sizeof line, "Flaeche in Pixeln: %6d   bzw. in mm^2: %6d", n, 4 * n);
    list.AddItem(line, -1);
    list.ShowList(kObjectCaption, 0);
}

} // namespace

FertigungDemo::Grip FertigungDemo::measureObject(Stages& s)
{
    const SIZE size = s.inner.getSize();
    const int w = size.cx;
    const int h = size.cy;
    TyxWorkbench& image = s.object;
    // The overlays go onto this copy; s.inner must stay unmarked, because walkToEdge and
    // findDisturbance still read it.
    image.CopyWindow(s.inner, w, h, 0, 0);
    s.objectWindow.SetDIBitmap(image, objectTitle);

    image.SetPalIndexRGB(255, 255, 0, 0);
    // The sums are checked before anything is divided by n. The exception leaves TyxMain, so the
    // stages after this one do not run.
    const Moments m = innerMoments(s.inner, w, h);
    // Every component touches the border: there is nothing to measure.
    if (m.n == 0)
        throw TyxException("Kein Objekt gefunden: alle ZHKs liegen am Bildrand!");

    image.SetPalIndexRGB(253, 0, 255, 0);
    worldAxes(image, 253);
    s.objectWindow.Update(0);

    image.SetPalIndexRGB(254, 0, 0, 255);
    const int cx = m.sx / m.n;
    const int cy = m.sy / m.n;
    plus(image, cx, cy, 254);

    float d = 20 * std::sin(axisAngle(m));
    // Adding half a unit away from zero makes the cast below round to the nearest integer: 9.7
    // becomes 10 and -9.7 becomes -10.
    d = d >= 0 ? d + 0.5f : d - 0.5f;
    const int di = static_cast<int>(d);
    image.SetPalIndexRGB(252, 255, 255, 0);
    image.Linie(cx - 20, cy + di, cx + 20, cy - di, 252);
    // The line has just been drawn across the centre mark, so the mark is set again.
    plus(image, cx, cy, 254);

    // Grip points: along the axis up and down to the object's edge.
    image.SetPalIndexRGB(255, 255, 100, 100);
    // Used as columns per row, k leads the walk at right angles to the line drawn above. With d =
    // 10 the line runs from (cx - 20, cy + 10) to (cx + 20, cy - 10), and ten rows of the walk
    // upward end at (cx - 5, cy - 10).
    const float k = d / 20;
    Grip grip;
    float px = 0.0f;
    int y = 0;
    walkToEdge(s.inner, cx, cy, k, true, px, y);
    grip.g1x = static_cast<int>(px);
    grip.g1y = y;
    cross(image, static_cast<int>(px + 0.5f), y, 255);
    walkToEdge(s.inner, cx, cy, k, false, px, y);
    grip.g2x = static_cast<int>(px);
    grip.g2y = y;
    cross(image, static_cast<int>(px + 0.5f), y, 255);
    s.objectWindow.Update(0);

    pad().SetText("Weiter mit Stoerungs-Entdeckung");
    listMeasures(cx, cy, m.n);
    return grip;
}

FertigungDemo::Box FertigungDemo::findDisturbance(Stages& s)
{
    const SIZE size = s.inner.getSize();
    const int w = size.cx;
    const int h = size.cy;
    s.disturbance = s.inner;

    // Closing: twice dilation, twice erosion; the difference is 0 where it filled a hole.
    TyxWorkbench c1, c2, c3, c4, d;
    c1.Rang_Op(s.inner, kDilation);
    c2.Rang_Op(c1, kDilation);
    c3.Rang_Op(c2, kErosion);
    c4.Rang_Op(c3, kErosion);
    d.Sub_Pic(s.inner, c4, SUB_SCALE);
    // Assigns just the TyxWorkbench part. The loop below tests d and changes only this copy, so a
    // pixel already dropped does not influence the test of its neighbours.
    static_cast<TyxWorkbench&>(s.difference) = d;

    int count = 0;
    for (int y = 1; y <= h - 2; ++y)
        for (int x = 1; x <= w - 2; ++x) {
            // Only the four direct neighbours decide, so two dark pixels that touch at a corner
            // are both dropped.
            if (d.GetPixel(x, y) != 0)
                continue;
            ++count;
            // A single dark pixel is noise, not a disturbance.
            if (d.GetPixel(x, y - 1) && d.GetPixel(x - 1, y) && d.GetPixel(x + 1, y) && d.GetPixel(x, y + 1)) {
                s.difference.SetPixel(x, y, 200);
                --count;
            }
        }
    s.differenceWindow.SetDIBitmap(s.difference, differenceTitle);

    Box box;
    if (count < 1) {
        pad().SetText("Kein Fleck: Endergebnis");
        pad().Wait(1);
        return box;
    }
    TyxWorkbench& image = s.disturbance;
    image.SetPalIndexRGB(255, 255, 0, 0);
    image.SetPalIndexRGB(254, 255, 255, 0);
    image.SetPalIndexRGB(253, 0, 0, 255);
    image.SetPalIndexRGB(252, 0, 255, 0);
    // The interior pixels still 0 in s.difference are exactly the counted ones, so at least one is
    // found here. The comparisons need a new Box whose minima lie above and whose maxima lie below
    // any coordinate.
    for (int y = 1; y <= h - 2; ++y)
        for (int x = 1; x <= w - 2; ++x)
            if (s.difference.GetPixel(x, y) == 0) {
                image.SetPixel(x, y, 255);
                box.xmin = std::min(box.xmin, x);
                box.ymin = std::min(box.ymin, y);
                box.xmax = std::max(box.xmax, x);
                box.ymax = std::max(box.ymax, y);
            }
    box.found = true;
    frame(image, box.xmin, box.ymin, box.xmax, box.ymax, 253);
    // The middle of the box, not the mean of the hole's pixels; integer division rounds down, so
    // columns 40 to 47 give 43.
    const int bx = (box.xmin + box.xmax) / 2;
    const int by = (box.ymin + box.ymax) / 2;
    worldAxes(image, 252);
    s.disturbanceWindow.SetDIBitmap(image, disturbanceTitle);
    pad().SetText("Weiter mit Endergebnis");

    TyxListBox list("TyxListBox");
    char line[96];
    list.AddItem("", -1);
    list.AddItem("Angaben zu Störungen:", -1);
    std::snprintf(line, sizeof line, "Schwerpunkt des Loches Bildkoordinaten:  %5d  %5d", bx, by);
    list.AddItem(line, -1);
    std::snprintf(line, sizeof line, "Schwerpunkt des Loches in Weltkoordinaten:  %6.2f  %6.2f", worldX(bx),
                  worldY(by));
    list.AddItem(line, -1);
    std::snprintf(line, sizeof line, "Flaeche des Loches in Pixeln: %6d   bzw. in mm^2: %6d", count, 4 * count);
    list.AddItem(line, -1);
    list.ShowList(kObjectCaption, 0);
    return box;
}

// Draws on a copy of the input at the same pixel coordinates as the earlier stages, so the grip
// points and the box need no conversion.
void FertigungDemo::showFinal(Stages& s, const Box& box, const Grip& grip)
{
    TyxApplication::SetZoom(2.0);
    const SIZE size = s.input.getSize();
    TyxWorkbench& image = s.final;
    image.setSize(size);
    image.SetPalIndexRGB(254, 255, 0, 0);
    image.SetPalIndexRGB(253, 0, 0, 255);
    // Grey values above 252 would take the overlay colours.
    for (int y = 0; y < size.cy; ++y)
        for (int x = 0; x < size.cx; ++x)
            image.SetPixel(x, y, std::min<BYTE>(s.input.GetPixel(x, y), 252));
    if (box.found)
        frame(image, box.xmin, box.ymin, box.xmax, box.ymax, 253);
    cross(image, grip.g1x, grip.g1y, 254);
    cross(image, grip.g2x, grip.g2y, 254);
    s.finalWindow.SetDIBitmap(image, finalTitle);
    pad().SetText("Fertig!  Ende mit 'Steuerung' links/oben");
    pad().Wait(1);
}
