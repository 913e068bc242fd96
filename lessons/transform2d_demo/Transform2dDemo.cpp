/*
 * Draws a square and a reference point on a grid and lets the student transform them step by step.
 * TyxMain reads five points and then, for each image, checks their range, draws them, asks for a
 * matrix and overwrites the points with the result, so the matrices act one after the other.
 * DrawGrids has to run before DrawSquare, since it gives the images their size, background and
 * palette. One list box first shows the help and then gathers matrices and points; it is shown
 * after the loop, also when that was left early.
 */
#include "Transform2dDemo.h"

#include "Paths.h"

#include <cstdio>
#include <fstream>

namespace {

const char* const kHelpCaption = "Hinweise zur Benutzung     (Lorvat)";
const char* const kHelp[] = {
    "",
    "Demo zu 2D-Transformationen",
    "========================",
    "",
    "Die Transformations-Matrix kann interaktiv geaendert werden.",
    "Achtung: 1 Kaestchen entspricht 10 * 10 Einheiten!!!",
    "",
    "Das Quadrat (blau) soll bezueglich des Bezugspunktes (magenta)",
    "transformiert werden!",
    "",
    "Die Daten des Quadrates und des Bezugspunktes stehen in der ",
    "editierbaren Datei 'punkte.dat' im Daten-Ordner 'daten':",
    "1. Zeile: Bezugspunkt (in homogenen Koordinaten)",
    "2. - 5. Zeile: Eckpunkte des Quadrates (in homogenen Koordinaten)",
    "",
    "(Die Zwischenergebnisse werden am Ende in einer List-Box  ",
    " ausgegeben, die auf Wunsch abgespeichert werden kann).",
};

// In the order of m_point: the reference point first, then the four corners.
const char* const kPointFormats[TransformLesson::kPoints] = {
    "Bez.-Punkt:  %8.2f   %8.2f   %8.2f",    "1. Eck-Punkt:  %8.2f   %8.2f   %8.2f",
    "2. Eck-Punkt:  %8.2f   %8.2f   %8.2f", "3. Eck-Punkt:  %8.2f   %8.2f   %8.2f",
    "4. Eck-Punkt:  %8.2f   %8.2f   %8.2f",
};

const char* const kPointsFile = "..\\daten\\punkte.dat";
const char* const kUnits = "Achtung: 1 Kaestchen = 10*10 Einheiten!";

char stepTitle[] = "(Zwischen-)Ergebnis";
char startTitle[] = "Ausgangs-Situation";

constexpr int kSize = 256;
constexpr int kCentre = 128;
// Leaves room for the arms of a cross: x = 125 falls on column 253 and the arm reaches 255, the
// last one; x = -125 falls on column 3 and the arm reaches 1.
constexpr int kDrawable = 125;
constexpr BYTE kGrid = 180;
constexpr BYTE kAxes = 0;
// The colour constants are palette indices and must agree with the entries set in DrawGrids.
constexpr BYTE kRed = 254;
constexpr BYTE kGreen = 253;
constexpr BYTE kBlue = 252;
constexpr BYTE kMagenta = 250;

// Drawing position of a point: the origin at the image centre, y upward.
int column(double x) { return static_cast<int>(x) + kCentre; }
// The cast cuts towards zero: y = 30.7 gives row 98 and y = -30.7 gives row 158.
int row(double y) { return kCentre - static_cast<int>(y); }

} // namespace

TransformLesson::TransformLesson() : m_point{} {}

TransformLesson::~TransformLesson() = default;

void TransformLesson::DrawGrids()
{
    for (int n = 0; n < kImages; ++n) {
        TyxWorkbench& image = m_image[n];
        image.setSize(kSize, kSize);
        image.OneCol_Pic(255);
        // Starting at 8 puts a line on 128 (8 + 12 * 10), so the axes drawn afterwards cover grid
        // lines and the cells count from the origin.
        for (int p = 8; p < kSize; p += 10) { // one cell is 10 x 10 units
            image.Linie(0, p, kSize - 1, p, kGrid);
            image.Linie(p, 0, p, kSize - 1, kGrid);
        }
        image.Linie(0, kCentre, kSize - 1, kCentre, kAxes);
        image.Linie(kCentre, 0, kCentre, kSize - 1, kAxes);
        m_window[n].SetDIBitmap(image, stepTitle);
        image.SetPalIndexRGB(254, 255, 0, 0);
        image.SetPalIndexRGB(253, 0, 255, 0);
        image.SetPalIndexRGB(252, 0, 0, 255);
        image.SetPalIndexRGB(251, 255, 255, 0);
        image.SetPalIndexRGB(250, 255, 0, 255);
        image.SetPalIndexRGB(249, 0, 255, 255);
    }
    // The loop has given all windows the title of a step; the first one shows the starting
    // position and gets its own.
    m_window[0].SetDIBitmap(m_image[0], startTitle);
}

TransformLesson::PointsRead TransformLesson::ReadPoints()
{
    const std::string native = quol::NativePath(kPointsFile);
    // Only a file: a pipe would block the opening, a device never ends.
    std::ifstream in;
    if (quol::IsRegularFile(native))
        in.open(native);
    if (!in.is_open())
        return PointsRead::NoFile;
    // After a failed read the stream stays failed and further reads do nothing, so one test at the
    // end covers all fifteen numbers. Text that is not a number therefore counts as TooFew as
    // well.
    for (Point& p : m_point)
        in >> p.x >> p.y >> p.w;
    return in ? PointsRead::Ok : PointsRead::TooFew;
}

bool TransformLesson::PointsInside() const
{
    for (const Point& p : m_point)
        if (p.x < -kDrawable || p.x > kDrawable || p.y < -kDrawable || p.y > kDrawable)
            return false;
    return true;
}

// The point must have passed PointsInside, as the arms reach two pixels further in each direction.
// For (10, 20) the centre is column 138, row 108.
void TransformLesson::Cross(int n, const Point& p, BYTE colour)
{
    const int px = column(p.x);
    const int py = row(p.y);
    m_image[n].Linie(px - 2, py - 2, px + 2, py + 2, colour);
    m_image[n].Linie(px - 2, py + 2, px + 2, py - 2, colour);
    m_window[n].Update(0);
}

void TransformLesson::DrawSquare(int n)
{
    for (int i = 1; i < kPoints; ++i) {
        const Point& from = m_point[i];
        // The edges run 1-2, 2-3, 3-4 and, with i at 4, back to 1. Index 0 is the reference point
        // and no corner.
        const Point& to = m_point[i == kPoints - 1 ? 1 : i + 1];
        m_image[n].Linie(column(from.x), row(from.y), column(to.x), row(to.y), kBlue);
    }
    // Drawn after the edges so that the blue lines do not cover them. Two corners in different
    // colours show how the square has been turned or mirrored.
    Cross(n, m_point[1], kRed);
    Cross(n, m_point[2], kGreen);
    Cross(n, m_point[0], kMagenta);
}

void TransformLesson::Transform(const double matrix[3][3])
{
    for (Point& p : m_point) {
        // All rows need the old coordinates, so the point is replaced after the whole product is
        // done. With the rows 1 0 10, 0 1 20 and 0 0 1 the point (5, 5, 1) becomes (15, 25, 1).
        const double v[3] = {p.x, p.y, p.w};
        double r[3];
        for (int i = 0; i < 3; ++i)
            r[i] = matrix[i][0] * v[0] + matrix[i][1] * v[1] + matrix[i][2] * v[2];
        p = {r[0], r[1], r[2]};
    }
}

void TransformLesson::ListPoints(TyxListBox& list) const
{
    char line[96];
    for (int i = 0; i < kPoints; ++i) {
        // Very large coordinates make the text longer than the buffer; snprintf then cuts it off.
        std::snprintf(line, sizeof line, kPointFormats[i], m_point[i].x, m_point[i].y, m_point[i].w);
        list.AddItem(line, -1);
    }
}

void Transform2dDemo::showHelp(TyxListBox& list)
{
    for (const char* line : kHelp)
        list.AddItem(line, -1);
    list.ShowList(0, 0);
    // TyxMain collects the results in this same list, so the help lines have to go first.
    list.DeleteItems();
}

// The matrix is both the starting value and the result. The return value comes from the last call
// of GetValue, so after a correction it is the later answer that counts.
int Transform2dDemo::askMatrix(TyxConvolution& dialog, double matrix[3][3])
{
    TyxControl* pad = TyxApplication::m_pCtrl;
    int ok = dialog.GetValue(matrix, 1);
    // Only affine matrices; "Abbrechen" keeps a refused matrix, so it has to
    // be corrected before the dialog can be left.
    while (matrix[2][0] != 0.0 || matrix[2][1] != 0.0 || matrix[2][2] != 1.0) {
        pad->SetText("Unterste Matrix-Zeile muss lauten: 0 0 1");
        pad->Wait(1);
        pad->SetText(kUnits);
        ok = dialog.GetValue(matrix, 1);
    }
    return ok;
}

void Transform2dDemo::TyxMain()
{
    TransformLesson lesson;
    TyxListBox list(kHelpCaption);
    TyxConvolution dialog;
    TyxControl* pad = TyxApplication::m_pCtrl;

    showHelp(list);
    lesson.DrawGrids();
    // Both failures end the lesson with the empty grids on show, before points are listed or
    // drawn: a missing file through Error and return, too few numbers through an exception.
    switch (lesson.ReadPoints()) {
    case TransformLesson::PointsRead::Ok:
        break;
    case TransformLesson::PointsRead::NoFile:
        Error(20010, "TransformLesson::ReadPoints");
        return;
    case TransformLesson::PointsRead::TooFew:
        throw TyxException("'punkte.dat' muss 5 Punkte mit je 3 Koordinaten enthalten!");
    }

    pad->SetText(kUnits);
    list.AddItem("", -1);
    list.AddItem("Urspruengliche Punkte:", -1);
    lesson.ListPoints(list);

    char line[96];
    for (int n = 0; n < TransformLesson::kImages; ++n) {
        // Tested in each round, because the previous matrix may have moved a point off the
        // drawable area. The points in question are already in the list by then.
        if (!lesson.PointsInside()) {
            pad->SetText("Punkt(e) ausserhalb: Abbruch!");
            pad->Wait(1);
            break;
        }
        lesson.DrawSquare(n);

        double matrix[3][3] = {{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}};
        if (!askMatrix(dialog, matrix))
            break;
        list.AddItem("", -1);
        std::snprintf(line, sizeof line, "Transformation Nr. %2d:", n + 1);
        list.AddItem(line, -1);
        for (int i = 0; i < 3; ++i) {
            std::snprintf(line, sizeof line, "%8.2f   %8.2f   %8.2f", matrix[i][0], matrix[i][1], matrix[i][2]);
            list.AddItem(line, -1);
        }
        list.AddItem("transformierte Punkte:", -1);
        // The result is drawn in the next round. After the sixth matrix there is no further
        // window, so that result appears in the list alone.
        lesson.Transform(matrix);
        lesson.ListPoints(list);
    }
    list.ShowList(0, 0);
}
