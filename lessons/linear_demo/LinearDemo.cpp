/*
 * Steps two parameters of a grey-value mapping and redraws what depends on them. TyxMain loads the
 * source, takes its histogram and grey range once, and opens the windows with the unchanged image
 * as the first result. Each round then recomputes the result, measures its range with greyRange
 * and passes both ranges to drawGuides and drawBars, which draw into the same graph image. When
 * the pad ends the loop, the last result is written to disk.
 */
#include "LinearDemo.h"

#include <algorithm>

namespace {

const char* const kHelpCaption = "Hinweise zur Benutzung     (Lorvat)";
const char* const kHelp[] = {
    "",
    "Demo zur Linearen Grauwert-Transformation",
    "===================================",
    "",
    "Zuerst bitte ein BMP-Grauwertbild auswaehlen. (Das Bild wird in",
    " einem auf derselben Ebene liegenden Ordner 'daten' erwartet.",
    " Alternative: Ordner wechseln)",
    "Das Ergebnisbild wird in 'daten' als 'linear_erg.bmp' abgelegt.",
    "",
    "Sie koennen die Parameter der linearen Grauwert-Transformation",
    "(g' = mult*g + add) mit den Pfeiltesten des Control-Pads aendern.",
    "Aenderung von 'add':  '<<' = -5;  '<' = -1;  '>' = +1;  '>>' = +5",
    "Aenderung von 'mult' mit oberen Tasten:  '<<' = +0.5;  '<' = +0.1;",
    "Aenderung von 'mult' mit unteren Tasten:  '<<' = -0.5;  '<' = -0.1;",
    "",
    "Die Graphik zeigt die Abbildung der alten Grauwerte g (x-Achse)",
    "auf die neuen Grauwerte g' (y-Achse)",
};

// Window titles; the window takes them as char*.
char originalTitle[] = "Original";
char originalHistoTitle[] = "Original-Histogramm";
char resultTitle[] = "Ergebnis";
char resultHistoTitle[] = "Ergebnis-Histogramm";
char graphTitle[] = "g' = mult*g + add";

// Graph colours: white ground, green source range, dark green result range,
// grey guides, black mapping line.
constexpr BYTE kGround = 255;
constexpr BYTE kSourceBar = 1;
constexpr BYTE kResultBar = 2;
constexpr BYTE kGuide = 128;
constexpr BYTE kMapping = 0;
constexpr int kGraphSize = 128;
constexpr int kTop = kGraphSize - 1; // the graph's y axis points up

// Sets nothing for wider images, so the zoom set last stays in force; TyxMain therefore returns to
// 1.0 before it opens a histogram.
void zoomForWidth(int width)
{
    if (width < 129)
        TyxApplication::SetZoom(2.0);
}

} // namespace

void LinearDemo::showHelp()
{
    TyxListBox help(kHelpCaption);
    for (const char* line : kHelp)
        help.AddItem(line, -1);
    help.ShowList(0, 0);
}

LinearDemo::Range LinearDemo::greyRange(TyxDIBitmap& image)
{
    const SIZE size = image.getSize();
    // Starting inside out lets the first pixel set both ends; if the loops visit no pixel, 255 and
    // 0 come back unchanged.
    Range r{255, 0};
    for (int y = 0; y <= size.cy - 2; ++y)
        for (int x = 0; x <= size.cx - 2; ++x) {
            const int v = image.GetPixel(x, y);
            r.min = std::min(r.min, v);
            r.max = std::max(r.max, v);
        }
    return r;
}

// Halving fits 256 grey values on 128 pixels. A source range of 40 to 200 becomes x = 20 to 100 on
// the two bottom rows; a result minimum of 60 lies at y = 127 - 30 = 97.
void LinearDemo::drawBars(TyxWorkbench& graph, Range orig, Range res)
{
    graph.Linie(orig.min / 2, kTop, orig.max / 2, kTop, kSourceBar);
    graph.Linie(orig.min / 2, kTop - 1, orig.max / 2, kTop - 1, kSourceBar);
    graph.Linie(1, kTop - res.min / 2, 1, kTop - res.max / 2, kResultBar);
    graph.Linie(0, kTop - res.min / 2, 0, kTop - res.max / 2, kResultBar);
}

// Guides from the ends of the source range up to the result range and across
// to the y axis; a falling mapping pairs the source minimum with the result maximum.
void LinearDemo::drawGuides(TyxWorkbench& graph, Range orig, Range res, bool falling)
{
    // For mult = -1 and add = 255 a source range of 40 to 200 gives 55 to 215: the guide at x = 20
    // rises to y = 127 - 107 = 20, the one at x = 100 only to 127 - 27 = 100.
    const int atMin = falling ? res.max : res.min;
    const int atMax = falling ? res.min : res.max;
    graph.Linie(orig.min / 2, kTop, orig.min / 2, kTop - atMin / 2, kGuide);
    graph.Linie(orig.max / 2, kTop, orig.max / 2, kTop - atMax / 2, kGuide);
    graph.Linie(0, kTop - atMin / 2, orig.min / 2, kTop - atMin / 2, kGuide);
    graph.Linie(0, kTop - atMax / 2, orig.max / 2, kTop - atMax / 2, kGuide);
}

void LinearDemo::TyxMain()
{
    TyxBitmapWindow sourceWindow;
    TyxBitmapWindow sourceHistoWindow;
    TyxBitmapWindow resultWindow;
    TyxBitmapWindow resultHistoWindow;
    TyxBitmapWindow graphWindow;
    TyxWorkbench source;
    TyxWorkbench result;
    TyxWorkbench graph;
    TyxHistogramm sourceHisto;
    TyxHistogramm resultHisto;
    TyxControl* pad = TyxApplication::m_pCtrl;

    showHelp();

    int width = 0;
    if (source.ReadBmp(0)) {
        width = source.getSize().cx;
        zoomForWidth(width);
        sourceWindow.SetDIBitmap(source, originalTitle);
    }
    // A cancelled choice leaves source empty; a later operation reports it.
    sourceHisto.Calc_Histo(source);
    sourceHisto.Create_Histo(0);
    TyxApplication::SetZoom(1.0);
    sourceHistoWindow.SetDIBitmap(sourceHisto, originalHistoTitle);

    const Range orig = greyRange(source);

    result = source;
    zoomForWidth(width);
    resultWindow.SetDIBitmap(result, resultTitle);
    resultHisto.Calc_Histo(result);
    resultHisto.Create_Histo(255);
    TyxApplication::SetZoom(1.0);
    resultHistoWindow.SetDIBitmap(resultHisto, resultHistoTitle);

    graph.ReAlloc(kGraphSize, kGraphSize);
    graph.OneCol_Pic(kGround);
    graph.SetPalIndexRGB(kSourceBar, 0, 255, 0);
    graph.SetPalIndexRGB(kResultBar, 0, 128, 0);
    drawBars(graph, orig, orig);
    drawGuides(graph, orig, orig, false);
    graph.Gerade(1.0, -1.0, 0.0, kMapping);
    TyxApplication::SetZoom(2.0);
    graphWindow.SetDIBitmap(graph, graphTitle);

    int add = 0;
    int mult10 = 10; // mult in tenths
    pad->SetText("add bzw. mult/10:  ");
    // Both values are stepped as integers, so a step of 0.1 in mult is exact in mult10; -100 to
    // 100 stands for -10.0 to 10.0.
    while (pad->UpdateTwoValues(add, mult10, -255, 255, -100, 100, 0, 1, 5)) {
        // Always from the source, so steps never pile up rounding errors.
        result.Lin_Gw_Trans(source, static_cast<float>(mult10 / 10.0), static_cast<float>(add));
        const Range res = greyRange(result);

        // The graph is wiped each round, or old guides would remain. The mapping line is drawn
        // last to lie above guides and bars.
        graph.OneCol_Pic(kGround);
        drawGuides(graph, orig, res, mult10 < 0);
        drawBars(graph, orig, res);
        // The coefficients stand for mult*x - y + add/2 = 0. On the halved axes the slope stays
        // mult while the offset halves: add = 50 shifts the line by 25.
        graph.Gerade(mult10 / 10.0, -1.0, add / 2.0, kMapping);

        graphWindow.Update(0);
        resultWindow.Update(0);
        resultHisto.Calc_Histo(result);
        resultHisto.Create_Histo(255);
        resultHistoWindow.Update(0);
    }
    // If no step was made, the file receives the plain copy of source.
    result.WriteBmp("..\\daten\\linear_erg.bmp");
}
