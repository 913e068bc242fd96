/*
 * Shows a grey image, its binarised copy and a histogram, and lets the user change the threshold.
 * TyxMain loads the source, fills the result and opens the windows, then recomputes both after
 * each change until the control ends the loop. The source stays unchanged, so every pass starts
 * from the original pixels.
 */
#include "BinarisierungDemo.h"

namespace {

const char* const kHelpCaption = "Hinweise zur Benutzung     (Lorvat)";
const char* const kHelp[] = {
    "",
    "Demo zur Binarisierung",
    "==================",
    "",
    "Zuerst bitte ein BMP-Grauwertbild auswaehlen. (Das Bild wird in",
    " einem auf derselben Ebene liegenden Ordner 'daten' erwartet.",
    " Alternative: Ordner wechseln)",
    "",
    "Das Ergebnisbild wird in 'daten' als 'binarisier_erg.bmp' abgelegt.",
    "",
    "Sie koennen den Binarisierungs-Schwellwert mit den Pfeiltasten des",
    "Control-Pads aendern:  '<<' = -5;  '<' = -1;  '>' = +1;  '>>' = +5",
};

// Window titles; the window takes them as char*.
char originalTitle[] = "Originalbild";
char binarisedTitle[] = "Binarisiertes Bild";
char histogramTitle[] = "Histogramm";

// Narrow images are shown twice as large.
void zoomForWidth(TyxDIBitmap& image)
{
    // Width 128 sets the zoom to 2.0, while 129 leaves the current zoom as it is.
    if (image.getSize().cx < 129)
        TyxApplication::SetZoom(2.0);
}

} // namespace

void BinarisierungDemo::load(LessonWorkbench& source, TyxBitmapWindow& window)
{
    {
        TyxListBox help(kHelpCaption);
        for (const char* line : kHelp)
            help.AddItem(line, -1);
        help.ShowList(0, 0);
    }
    if (!source.ReadBmp(0))
        return; // an empty source ends the run at the next step
    zoomForWidth(source);
    window.SetDIBitmap(source, originalTitle);
}

void BinarisierungDemo::TyxMain()
{
    int threshold = 155;
    // Both images are declared before the windows that show them, so they are destroyed after
    // them.
    LessonWorkbench source;
    LessonWorkbench result;
    TyxBitmapWindow sourceWindow;
    TyxBitmapWindow resultWindow;
    TyxBitmapWindow histoWindow;

    load(source, sourceWindow);

    result.setSize(source.getSize());
    result.Binarize(source, static_cast<BYTE>(threshold), 50, 200);
    zoomForWidth(source);
    resultWindow.SetDIBitmap(result, binarisedTitle);
    result.histo.Calc_Histo(source);
    result.histo.Create_Histo(static_cast<BYTE>(threshold));
    // Undoes a zoom of 2.0 left by a narrow source, so it does not carry over to the histogram.
    TyxApplication::SetZoom(1.0);
    histoWindow.SetDIBitmap(result.histo, histogramTitle);

    TyxControl* pad = TyxApplication::m_pCtrl;
    pad->SetText("Aendern mit <<,<,>,>> Schwelle=");
    // The limits 0 and 255 match the BYTE casts, and the steps 1 and 5 match the help text.
    // Calc_Histo is not repeated, as the source's grey values stay the same.
    while (pad->UpdateValue(threshold, 0, 255, 0, 1, 5)) {
        result.Binarize(source, static_cast<BYTE>(threshold), 50, 200);
        resultWindow.Update(0);
        result.histo.Create_Histo(static_cast<BYTE>(threshold));
        histoWindow.Update(0);
    }
    // Written once after the loop, so the file holds the result for the last threshold.
    result.WriteBmp("..\\daten\\binarisier_erg.bmp");

    pad->SetText("Fertig!  Ende mit 'Steuerung' links/oben");
    pad->Wait(1);
}
