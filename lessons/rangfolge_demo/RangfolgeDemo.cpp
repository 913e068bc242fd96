/*
 * Lets the student build a chain of rank filters on one picture and shows the stages in windows of
 * their own. TyxMain owns the chain, the list box and the counter n. It loads image 0, prepares
 * four black result images of the same size and then loops over the menu until the list returns 0.
 * A pick under the first heading restarts the chain from image 0, one under the second continues
 * from the last result. The counter n names the next free image, and fillMenu uses it to offer the
 * second heading just while there is one.
 */
#include "RangfolgeDemo.h"

#include <cstdio>

namespace {

const char* const kHelpCaption = "Hinweise zur Benutzung     (Lorvat)";
const char* const kHelp[] = {
    "",
    "Demo zu Rangfolge-Operatoren",
    "=========================",
    "",
    "(Beliebiges BMP-Bild oder vorgegebenes editierbares ASCII-Bild",
    " 'rangfolge.asc' wird in einem auf derselben Ebene liegenden Ordner",
    " 'daten' erwartet. Alternative: Ordner wechseln)",
    "",
    "Jedes (Zwischen-)Ergebnisbild erhaelt einen 1-pixel breiten ",
    "schwarzen Rand; dieser kann sich u.U. auf Folge-Ergebnisse auswirken!",
    "",
    "Bei ASCII-Bildern werden die (Zwischen-)Ergebnisse in 'daten' zur ",
    "spaeteren Kontrolle als 'rangfolge_erg_1.asc', 'rangfolge_erg_2.asc' ",
    "usw. abgespeichert. Bei jedem Neubeginn mit dem Originalbild werden ",
    "die alten Dateien ueberschrieben!",
};

const char* const kOnOriginal[] = {
    "",
    "Anwendung auf das Origianlbild:",
    "  Erosion",
    "  Dilatation",
    "  Median",
    "  Spannweite",
    "  ",
};
const char* const kOnLast[] = {
    "Anwendung auf das letzte Zwischenergebnis:",
    "  Erosion",
    "  Dilatation",
    "  Median",
    "  Spannweite",
};

// Rank codes of erosion, dilation, median and range, in menu order.
constexpr BYTE kCodes[4] = {0, 8, 4, 9};
// Menu lines of the first operator under each heading.
constexpr int kFirstOnOriginal = 3;
constexpr int kFirstOnLast = 9;

char finalTitle[] = "Ergebnis_4";

} // namespace

void RangfolgeDemo::showHelp(TyxListBox& list)
{
    for (const char* line : kHelp)
        list.AddItem(line, -1);
    list.ShowList(0, 0);
}

void RangfolgeDemo::fillMenu(TyxListBox& list, int n)
{
    list.DeleteItems();
    for (const char* line : kOnOriginal)
        list.AddItem(line, -1);
    if (n < kImages) // the chain is full after four results
        for (const char* line : kOnLast)
            list.AddItem(line, -1);
}

void RangfolgeDemo::apply(Chain& chain, int from, int to, BYTE code, int ascii)
{
    chain.image[to].Rang_Op(chain.image[from], code);
    chain.window[to].Update(0);
    if (!ascii)
        return;
    // The file number is the image index, so a restarted chain overwrites the old files from 1 on.
    char name[64];
    std::snprintf(name, sizeof name, "..\\DATEN\\rangfolge_erg_%d.asc", to);
    chain.image[to].WriteAsc(name);
}

void RangfolgeDemo::TyxMain()
{
    Chain chain;
    TyxListBox list(kHelpCaption);
    TyxControl* pad = TyxApplication::m_pCtrl;
    TyxWorkbench& original = chain.image[0];

    showHelp(list);

    pad->SetText("Falls ASC-Bild: JA;  bei NEIN: BMP-Bild");
    const int ascii = pad->GetLogical(0) == 1;
    if (ascii) {
        original.ReadAsc("..\\DATEN\\rangfolge.asc");
        TyxApplication::SetZoom(20.0);
    } else {
        pad->SetText("BMP-Bild auswählen");
        original.ReadBmp(0);
        TyxApplication::SetZoom(original.getSize().cx > 129 ? 1.0 : 2.2);
    }

    const SIZE size = original.getSize();
    char title[64];
    std::snprintf(title, sizeof title, "Original (%d*%d Pixel)", static_cast<int>(size.cx), static_cast<int>(size.cy));
    chain.window[0].SetDIBitmap(original, title);
    for (int i = 1; i < kImages; ++i) {
        chain.image[i].setSize(size.cx, size.cy);
        chain.image[i].OneCol_Pic(0);
        std::snprintf(title, sizeof title, "(Zwischen-)Ergebnis_%d", i);
        chain.window[i].SetDIBitmap(chain.image[i], title);
    }
    // Handed over a second time so that the last window gets its own title instead of the loop's.
    chain.window[kImages - 1].SetDIBitmap(chain.image[kImages - 1], finalTitle);

    int n = 1; // the next result to fill
    pad->SetText("Rangfolge-Operation aufrufen");
    int sel;
    do {
        fillMenu(list, n);
        sel = list.ShowList(0, 0);
        if (sel >= kFirstOnOriginal && sel < kFirstOnOriginal + 4) {
            // A new chain: the later results of the old one turn black.
            apply(chain, 0, 1, kCodes[sel - kFirstOnOriginal], ascii);
            for (int i = 2; i < kImages; ++i) {
                chain.image[i].OneCol_Pic(0);
                chain.window[i].Update(0);
            }
            n = 2;
        } else if (sel >= kFirstOnLast && sel < kFirstOnLast + 4 && n < kImages) {
            // The test on n keeps image[n] inside the array. With n = 1 the source is the loaded
            // image itself.
            apply(chain, n - 1, n, kCodes[sel - kFirstOnLast], ascii);
            ++n;
        }
    } while (sel != 0);

    pad->SetText("Fertig!  Ende mit 'Steuerung' links/oben");
    pad->Wait(1);
}
