/*
 * Labels the connected objects of an image in two passes and shows the stages in separate windows.
 * TyxMain loads the image, binarizes it unless it came as ASCII, and clears its border. firstPass
 * then gives object pixels provisional labels and enters in the table which labels meet. After
 * Aequi_End the second pass replaces each provisional label by its table entry; the table must not
 * be read for this before that call.
 */
#include "ZhkDemo.h"

namespace {

const char* const kHelpCaption = "Hinweise zur Benutzung     (Lorvat)";
const char* const kHelp[] = {
    "",
    "Demo zur ZHK-Markierung",
    "=====================",
    "",
    "(Ein Grauwertbild ('bus128.bmp' oder vorgegebenes editierbares ",
    " ASCII-Bild 'zhk.asc') wird in einem auf derselben Ebene",
    " liegenden Ordner 'daten' erwartet.Alternative: Ordner wechseln)",
    "",
    "Bei 'STEP' im Control-Pad wird der 1. Durchgang Zeile ",
    "fuer Zeile durchgefuehrt. Bei 'GO' geht's in einem Rutsch.",
    "",
    "Das Ergebnisbild erhaelt einen 1-pixel breiten schwarzen Rand.",
    "",
    "Bei ASCII-Bildern wird das Ergebnis in 'daten' zur spaeteren Kontrolle",
    "als 'zhk_erg1.asc' (vorlaeufige Markierung) und 'zhk_erg2.asc'",
    "(endgueltige Markierung: ZHKs) abgespeichert.",
};

// Window titles; the window takes them as char*.
char originalTitle[] = "Original";
char binaryTitle[] = "Binarisierung";
char markTitle[] = "vorlaeufige Markierung";
char resultTitle[] = "endgueltige Markierung: ZHKs";

constexpr BYTE kObject = 255;
// Labels are stored as BYTE pixels, so 255 is the highest that fits.
constexpr UINT kLastLabel = 255;

} // namespace

void ZhkDemo::showHelp()
{
    TyxListBox help(kHelpCaption);
    for (const char* line : kHelp)
        help.AddItem(line, -1);
    help.ShowList(0, 0);
}

void ZhkDemo::TyxMain()
{
    // The images are declared before the windows and so are destroyed after them.
    TyxWorkbench input;
    TyxWorkbench binary;
    TyxWorkbench mark;
    TyxWorkbench result;
    TyxBitmapWindow inputWindow;
    TyxBitmapWindow binaryWindow;
    TyxBitmapWindow markWindow;
    TyxBitmapWindow resultWindow;
    TyxControl* pad = TyxApplication::m_pCtrl;

    showHelp();

    pad->SetText("Falls ASC-Bild: JA;  bei NEIN: BMP-Bild");
    const int ascMode = pad->GetLogical(0);
    if (ascMode) {
        input.ReadAsc("..\\DATEN\\ZHK.ASC");
        TyxApplication::SetZoom(20.0);
    } else {
        input.ReadBmp("..\\DATEN\\BUS128.BMP");
        TyxApplication::SetZoom(2.2);
    }
    inputWindow.SetDIBitmap(input, originalTitle);

    const SIZE size = input.getSize();
    const int w = size.cx;
    const int h = size.cy;
    if (ascMode) {
        binary = input; // the file holds 0 for background and 255 for objects
    } else {
        binary.setSize(w, h);
        // firstPass compares neighbours with exactly kObject, so objects have to carry this value.
        binary.Binarize(input, 155, 0, kObject);
        binaryWindow.SetDIBitmap(binary, binaryTitle);
    }
    // Objects on the border would touch the frame the first pass never visits.
    for (int x = 0; x < w; ++x) {
        binary.SetPixel(x, 0, 0);
        binary.SetPixel(x, h - 1, 0);
    }
    for (int y = 0; y < h; ++y) {
        binary.SetPixel(0, y, 0);
        binary.SetPixel(w - 1, y, 0);
    }

    pad->SetText("N4-ZHKs? (Ja)  bei Nein: N8-ZHKs");
    const int n4Mode = pad->GetLogical(0);

    // One entry for each value a BYTE pixel can have, so a label read from the image is a valid
    // index.
    TyxLabel table(256);
    mark.setSize(w, h);
    mark.ReadPal("..\\DATEN\\MULTCOL4.PAL");
    // firstPass takes 0 as "no label yet", so the image has to be cleared before it starts.
    mark.OneCol_Pic(0);

    pad->SetText("1. Durchgang: STEP oder GO wählen!");
    pad->Wait(1);
    pad->SetText("nach GO: anhalten mit ESC!");
    markWindow.SetDIBitmap(mark, markTitle);
    firstPass(binary, mark, markWindow, table, n4Mode);

    pad->SetText("endgueltige Markierung: ZHKs");
    pad->Wait(1);
    result.setSize(w, h);
    // With the same palette a label that keeps its number also keeps its colour in the result
    // window.
    result.CopyPalette(mark);
    result.OneCol_Pic(0);
    table.Aequi_End();
    // The frame is left out and keeps the 0 set above, which gives the black border named in the
    // help. Pixels without a label stay 0 too; a pixel marked 3 whose table entry is 1 becomes 1.
    for (int y = 1; y <= h - 2; ++y)
        for (int x = 1; x <= w - 2; ++x)
            if (const BYTE m = mark.GetPixel(x, y))
                result.SetPixel(x, y, static_cast<BYTE>(table[m]));
    resultWindow.SetDIBitmap(result, resultTitle);

    if (ascMode) {
        mark.WriteAsc("..\\DATEN\\zhk_erg1.asc");
        result.WriteAsc("..\\DATEN\\zhk_erg2.asc");
    }
    pad->SetText("Fertig!  Ende mit 'Steuerung' links/oben");
    pad->Wait(1);
}

// Works row by row, so the left and the upper neighbours already have their labels when a pixel is
// reached. The first label found is taken over, and a different one found later is entered as
// equivalent. Example with 8-neighbourhood: left 3 and upper right 1 give the pixel 3 and the pair
// (3, 1) for the table.
void ZhkDemo::firstPass(TyxWorkbench& binary, TyxWorkbench& mark, TyxBitmapWindow& window, TyxLabel& table,
                        int n4Mode)
{
    const SIZE size = binary.getSize();
    const int w = size.cx;
    const int h = size.cy;
    // Neighbours already visited, in the order they are looked at: upper
    // left, upper, upper right; the diagonals only for 8-neighbourhood.
    struct Offset {
        int dx;
        int diagonal;
    };
    const Offset upper[] = {{-1, 1}, {0, 0}, {1, 1}};
    UINT k = 1;

    // Leaving out the frame keeps x - 1, x + 1 and y - 1 inside the image. With fewer than three
    // rows or columns no pixel is visited.
    for (int y = 1; y <= h - 2; ++y) {
        for (int x = 1; x <= w - 2; ++x) {
            if (binary.GetPixel(x, y) == 0)
                continue;
            UINT cur = 0;
            if (binary.GetPixel(x - 1, y) == kObject && mark.GetPixel(x - 1, y) != 0)
                cur = mark.GetPixel(x - 1, y);
            for (const Offset& o : upper) {
                if (o.diagonal && n4Mode)
                    continue;
                if (binary.GetPixel(x + o.dx, y - 1) != kObject)
                    continue;
                const UINT l = mark.GetPixel(x + o.dx, y - 1);
                if (l == 0)
                    continue;
                if (cur == 0)
                    cur = l;
                else if (cur != l)
                    table.Aequi_Label(cur, l);
            }
            if (cur == 0) {
                // The first component gets 1. The counter has to stop at 255, because 256 cast to
                // BYTE would be 0 and the pixel would count as unlabelled.
                cur = k;
                if (k < kLastLabel) // beyond 254 new components all share 255
                    ++k;
            }
            mark.SetPixel(x, y, static_cast<BYTE>(cur));
        }
        // Drawing and the call to the pad come once per row, which makes a row the unit of a step.
        window.Update(0);
        TyxApplication::m_pCtrl->Wait(0);
    }
}
