/*
 * Runs a 3x3 mask over one input image and shows the outcome in two scalings. After the help text,
 * TyxMain loads an ASCII or BMP image, prepares two black results of the same size and hands all
 * of them to convolutionLoop as one Images object. The loop edits the mask, recomputes both
 * results from the untouched input and redraws them until a dialog ends it. In the ASCII case the
 * list functions also print the numbers, and the last two results are written to disk once the
 * loop has returned.
 */
#include "FaltungDemo.h"

#include <algorithm>
#include <cstdio>

namespace {

const char* const kHelpCaption = "Hinweise zur Benutzung     (Lorvat)";
const char* const kHelp[] = {
    "",
    "Demo zur Faltung",
    "==============",
    "",
    "(Beliebiges BMP-Bild oder vorgegebenes editierbares ASCII-Bild",
    " 'faltung.asc' wird in einem auf derselben Ebene liegenden Ordner",
    " 'daten' erwartet. Alternative: Ordner wechseln)",
    "",
    "Bei ASCII-Bildern wird das Ergebnis in 'daten' zur spaeteren Kontrolle",
    "als 'faltung_erg1.asc' und 'faltung_erg2.asc' abgespeichert.",
    "und die Faltungs- und die Ergebnis-Matrix (vor der lin. Grauwert-Transformation)",
    "werden in einer List-Box ausgegeben, die abgespeichert werden kann. ",
    "",
    "Das Ergebnisbild erhaelt einen 1-pixel breiten schwarzen Rand.",
    "",
    "Die Faltungs-Matrix kann interaktiv geaendert werden.",
};

const char* const kStars = "   *         *               *               *               *               *";

// Window titles; the window takes them as char*.
char theoreticalTitle[] = "Faltung; (theoretische MIN/MAX)";
char actualTitle[] = "Faltung; (tatsaechliche MIN/MAX)";

// Conv's scaling modes: by the mask's possible range, by the range reached.
constexpr BYTE kTheoreticalRange = 2;
constexpr BYTE kActualRange = 3;

} // namespace


void FaltungDemo::showHelp()
{
    TyxListBox help(kHelpCaption);
    for (const char* line : kHelp)
        help.AddItem(line, -1);
    help.ShowList(0, 0);
    help.DeleteItems();
}

void FaltungDemo::TyxMain()
{
    Images images;
    TyxControl* pad = TyxApplication::m_pCtrl;

    showHelp();

    pad->SetText("Falls ASC-Bild: JA;  bei NEIN: BMP-Bild");
    // Only the answer 1 counts as yes; whatever else comes back leads to the BMP choice. The flag
    // also decides later whether numbers are listed and results saved.
    const int ascii = pad->GetLogical(0) == 1;
    if (ascii) {
        images.input.ReadAsc("..\\DATEN\\faltung.asc");
        TyxApplication::SetZoom(20.0);
    } else {
        pad->SetText("BMP-Bild auswählen");
        images.input.ReadBmp(0);
        TyxApplication::SetZoom(images.input.getSize().cx > 128 ? 1.0 : 2.2);
    }

    const SIZE size = images.input.getSize();
    char title[64];
    std::snprintf(title, sizeof title, "Original (%d*%d Pixel)", static_cast<int>(size.cx), static_cast<int>(size.cy));
    images.inputWindow.SetDIBitmap(images.input, title);
    // The copy gives the result the input's size and the fill then blackens it, so both result
    // windows can open before the first convolution.
    images.theoretical = images.input;
    images.theoretical.OneCol_Pic(0);
    images.actual = images.theoretical;
    images.theoreticalWindow.SetDIBitmap(images.theoretical, theoreticalTitle);
    images.actualWindow.SetDIBitmap(images.actual, actualTitle);

    pad->SetText("Bild falten");
    convolutionLoop(images, ascii);

    // If the mask dialog is cancelled in the first round, the files receive the black start
    // images.
    if (ascii) {
        images.theoretical.WriteAsc("..\\DATEN\\faltung_erg1.asc");
        images.actual.WriteAsc("..\\DATEN\\faltung_erg2.asc");
    }
    pad->SetText("Fertig!  Ende mit 'Steuerung' links/oben");
    pad->Wait(1);
}

void FaltungDemo::convolutionLoop(Images& images, int ascii)
{
    TyxConvolution dialog;
    TyxListBox list("Ergebnisse");
    double matrix[3][3] = {{-1.0, 0.0, 1.0}, {-1.0, 0.0, 1.0}, {-1.0, 0.0, 1.0}}; // horizontal gradient
    double excerpt[5] = {0.0, 0.0, 0.0, 0.0, 0.0};

    if (ascii)
        listInputExcerpt(list, images.input);
    for (;;) {
        // The same matrix goes back into the dialog each round, so it opens with the mask used
        // last.
        if (!dialog.GetValue(matrix, 1))
            return;
        // Both calls start from the input, not from an earlier result, so the rounds don't build
        // on each other.
        images.theoretical.Conv(images.input, matrix, kTheoreticalRange);
        images.theoreticalWindow.Update(0);
        images.actual.Conv(images.input, matrix, kActualRange);
        images.actualWindow.Update(0);
        if (!ascii)
            continue;
        listResultExcerpt(list, images.input, matrix, excerpt);
        if (!list.ShowList(0, 0))
            return;
    }
}

// The top-left corner of the input, at most 6 columns and 7 rows.
void FaltungDemo::listInputExcerpt(TyxListBox& list, TyxWorkbench& input)
{
    const SIZE size = input.getSize();
    const int columns = std::min(6, static_cast<int>(size.cx) - 1);
    int row[6] = {0, 0, 0, 0, 0, 0};
    char line[128];

    list.AddItem("", -1);
    list.AddItem("Ausschnitt (links/oben) aus dem ASCII-Eingabe-Bild:", -1);
    for (int y = 0; y <= 6 && y < size.cy; ++y) {
        for (int x = 0; x < columns; ++x)
            row[x] = input.GetPixel(x, y);
        std::snprintf(line, sizeof line, "%03d  %03d  %03d  %03d  %03d  %03d   ...", row[0], row[1], row[2], row[3],
                      row[4], row[5]);
        list.AddItem(line, -1);
    }
    if (size.cy > 8)
        list.AddItem("   :       :       :       :       :       :", -1);
}

// The matrix and the raw correlation values of the top-left corner, before
// the result is scaled to grey values.
void FaltungDemo::listResultExcerpt(TyxListBox& list, TyxWorkbench& input, double matrix[3][3], double excerpt[5])
{
    const SIZE size = input.getSize();
    // Limits for the mask centres: x and y start at 1 and stop before the last column and row, so
    // all nine neighbours exist. Centres 1 to 5 at most also fit the five entries of excerpt.
    const int columns = std::min(6, static_cast<int>(size.cx) - 1);
    const int rows = std::min(6, static_cast<int>(size.cy) - 1);
    char line[160];

    list.AddItem("", -1);
    list.AddItem("Faltungs-Matrix", -1);
    for (int i = 0; i < 3; ++i) {
        std::snprintf(line, sizeof line, "%8.2f   %8.2f   %8.2f", matrix[i][0], matrix[i][1], matrix[i][2]);
        list.AddItem(line, -1);
    }
    list.AddItem("Ausschnitt (links/oben) aus der Ergebnis-Matrix; VOR der lin.Grauwert-Trafo.:", -1);
    list.AddItem(kStars, -1);
    for (int y = 1; y < rows; ++y) {
        for (int x = 1; x < columns; ++x) {
            double sum = 0.0;
            // The mask is laid on without mirroring: matrix[0][0] meets the upper left neighbour.
            // With the start mask, left neighbours of 10 and right ones of 20 give 3*20 - 3*10 =
            // 30.
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j)
                    sum += matrix[i][j] * input.GetPixel(x + j - 1, y + i - 1);
            excerpt[x - 1] = sum;
        }
        std::snprintf(line, sizeof line, "   *  %8.1f      %8.1f      %8.1f      %8.1f      %8.1f   ...", excerpt[0],
                      excerpt[1], excerpt[2], excerpt[3], excerpt[4]);
        list.AddItem(line, -1);
    }
    // A height of 7 ends with the printed row 5; a height of 8 still has row 6 to offer and gets
    // the dots.
    if (rows < size.cy - 1)
        list.AddItem("   *         :               :                :                :               :", -1);
    list.AddItem(kStars, -1);
}
