/*
 * Counts the grey values of an image, paints the counts and their running sums into the object's
 * own pixels, and writes either table as a text listing. Calc_Histo fills m_Histo, from which
 * smoothing, bar drawing and Calc_Cumu work; changing the counts does not refresh m_Cumu, so
 * Calc_Cumu has to run again before Create_Cumu or Print_Cumu. Create_Histo clears the picture
 * while Create_Cumu paints over what is there, so a combined picture needs the bars first.
 * m_bHistoDrawn tells Create_Cumu whether a grid is already present.
 */
#include "TyxHistogramm.h"

#include "OperatorFrame.h"
#include "TyxApplication.h"
#include "TyxFile.h"

#include <cstdint>
#include <cstdio>
#include <string>

#include <cmath>
#include <cstring>

TyxHistogramm::TyxHistogramm() : TyxDIBitmap(256, 256), m_nSrcWidth(0), m_nSrcHeight(0), m_bHistoDrawn(0)
{
    std::memset(m_Histo, 0, sizeof m_Histo);
    std::memset(m_Cumu, 0, sizeof m_Cumu);
    setPalette();
}

TyxHistogramm::TyxHistogramm(TyxHistogramm& src)
    : TyxDIBitmap(src), m_nSrcWidth(src.m_nSrcWidth), m_nSrcHeight(src.m_nSrcHeight), m_bHistoDrawn(src.m_bHistoDrawn)
{
    std::memcpy(m_Histo, src.m_Histo, sizeof m_Histo);
    std::memcpy(m_Cumu, src.m_Cumu, sizeof m_Cumu);
}

TyxHistogramm::~TyxHistogramm() {}

TyxHistogramm& TyxHistogramm::operator=(TyxHistogramm& src)
{
    if (&src == this)
        return *this;
    TyxDIBitmap::operator=(src);
    std::memcpy(m_Histo, src.m_Histo, sizeof m_Histo);
    std::memcpy(m_Cumu, src.m_Cumu, sizeof m_Cumu);
    m_nSrcWidth = src.m_nSrcWidth;
    m_nSrcHeight = src.m_nSrcHeight;
    m_bHistoDrawn = src.m_bHistoDrawn;
    return *this;
}

void TyxHistogramm::setPalette()
{
    if (!GetHandle())
        return;
    // The order matters: Create_Cumu adds 3 to a pixel, so entries 3 to 5 must stay the
    // counterparts of 0 to 2.
    static const BYTE rgb[7][3] = {
        {255, 255, 255}, {0, 100, 0}, {0, 200, 0}, {200, 0, 0}, {200, 100, 0}, {200, 200, 0}, {0, 0, 0},
    };
    for (int i = 0; i < 7; ++i)
        SetPalIndexRGB(i, rgb[i][0], rgb[i][1], rgb[i][2]);
}

// A line across the whole picture; rows outside it are skipped, as the line
// drawing clips.
void TyxHistogramm::hLine(int y, BYTE colour)
{
    if (!GetHandle() || y < 0 || y >= m_cy)
        return;
    std::memset(Row(y), colour, static_cast<std::size_t>(m_cx));
}

void TyxHistogramm::Calc_Histo(TyxDIBitmap& img)
{
    m_nSrcWidth = img.Width();
    m_nSrcHeight = img.Height();
    quol::op::CountGreys(img, m_Histo);
    // The old picture stays in place until Create_Histo runs; just the flag is reset.
    m_bHistoDrawn = 0;
}

void TyxHistogramm::Create_Histo(BYTE marker)
{
    if (!GetHandle())
        return;
    unsigned long max = 0;
    for (int v = 0; v < 256; ++v)
        if (m_Histo[v] > max)
            max = m_Histo[v];
    // Counts per pixel row. The added 1 keeps the tallest bar below 256 rows: a maximum of 255
    // gives 1, a maximum of 256 gives 2 and a bar of 128 rows.
    float s = static_cast<float>(std::trunc(max / 256.0) + 1.0);
    if (s == 0.0f)
        s = 1.0f;

    for (int y = 0; y < m_cy; ++y)
        std::memset(Row(y), 0, static_cast<std::size_t>(m_cx));

    // Rows per 1 % of the source pixels. For 512 x 512 pixels and a maximum of 5000, s is 20 and d
    // about 131.07, so the first line falls on row 124.
    const double d = (static_cast<long long>(m_nSrcWidth) * m_nSrcHeight) / 100.0 / s;
    const float top = static_cast<float>(m_cy) - static_cast<float>(max) / s;
    int y = static_cast<int>(std::trunc(m_cy - d));
    // The condition tests the line drawn before, so the last one may lie above the tallest bar;
    // hLine drops it if it is also outside the picture.
    for (int i = 1; i <= 100 && y >= 0 && static_cast<float>(y) >= top; ++i) {
        y = static_cast<int>(std::trunc(m_cy - i * d));
        hLine(y, 6);
    }

    for (int j = 0; j < 256; ++j) {
        const unsigned long h = m_Histo[j];
        float g = static_cast<float>(h) / s;
        if (std::trunc(g) == 0.0f && h != 0)
            g = 1.0f;
        const BYTE colour = j < marker ? 1 : 2;
        long n = static_cast<long>(std::trunc(g));
        if (n > 255) // float rounding of huge counts; the top row stays free
            n = 255;
        for (long k = 1; k <= n; ++k)
            SetP(j, static_cast<int>(256 - k), colour);
    }
    m_bHistoDrawn = 1;
}

void TyxHistogramm::Smooth_Histo()
{
    // The copy keeps each mean on unsmoothed neighbours. Values 0 and 255 lack a neighbour and
    // keep their counts.
    unsigned long old[256];
    std::memcpy(old, m_Histo, sizeof old);
    for (int v = 1; v <= 254; ++v)
        m_Histo[v] = static_cast<unsigned long>((old[v - 1] + old[v] + old[v + 1]) / 3);
}

void TyxHistogramm::Calc_Cumu()
{
    m_Cumu[0] = static_cast<long>(m_Histo[0]);
    for (int v = 1; v < 256; ++v)
        m_Cumu[v] = m_Cumu[v - 1] + static_cast<long>(m_Histo[v]);
}

void TyxHistogramm::Create_Cumu()
{
    if (!GetHandle())
        return;
    long max = 0;
    for (int v = 0; v < 256; ++v)
        if (m_Cumu[v] > max)
            max = m_Cumu[v];
    // Integer scale with the same purpose as in Create_Histo: a total of 262144 gives s = 1025 and
    // top = 255, so the top line is on row 1.
    const long s = max / 256 + 1;
    const long top = max / s;
    hLine(static_cast<int>(256 - top), 5);
    if (m_bHistoDrawn == 0) {
        // Grid lines run downward from the top line; with that total the step is 25 rows, giving
        // rows 26, 51 and so on to 226.
        const long step = (max / 10) / s;
        for (int i = 1; i <= 9; ++i)
            hLine(static_cast<int>(256 - top + i * step), 6);
    }
    for (int v = 0; v < 256; ++v) {
        long n = m_Cumu[v] / s;
        if (n == 0 && m_Cumu[v] != 0)
            n = 1;
        if (n > 256)
            n = 256;
        for (long k = 1; k <= n; ++k) {
            const int y = static_cast<int>(256 - k);
            // Adding instead of overwriting keeps the bars visible under the curve: 0 becomes 3, 1
            // becomes 4, 2 becomes 5.
            SetP(v, y, static_cast<BYTE>(GetP(v, y) + 3));
        }
    }
}

void TyxHistogramm::Print_Histo(const char* name) { printListing(name, false); }
void TyxHistogramm::Print_Cumu(const char* name) { printListing(name, true); }

namespace {

// Counts with 2 to 5 leading blanks by size, cumulative values with 1 to 5.
void appendField(std::string& out, long value, bool cumulative)
{
    const int v = static_cast<int>(static_cast<std::int32_t>(value));
    int blanks;
    // Blanks and digits together fill the six-character columns of the heading; cumulative values
    // hold that width up to 99999, counts up to 9999.
    if (cumulative)
        blanks = v >= 10000 ? 1 : (v >= 1000 ? 2 : (v >= 100 ? 3 : (v < 10 ? 5 : 4)));
    else
        blanks = v < 10 ? 5 : (v < 100 ? 4 : (v < 1000 ? 3 : 2));
    char text[32];
    std::snprintf(text, sizeof text, "%*s%d", blanks, "", v);
    out += text;
}

} // namespace

void TyxHistogramm::printListing(const char* name, bool cumulative)
{
    TyxFile file(NULL, "wb");
    if (!name) {
        // Without a name the listing is dropped silently when error reporting is off or the dialog
        // yields no file.
        if (TyxApplication::bReportErr != 1 || !file.GetFilenameInteractive(FT_HIS, 0))
            return;
        name = file.GetFilename();
        if (!name)
            return;
    }
    if (!file.Open(name, "wb")) {
        LibraryApplication().ErrorMsg(20005, file.GetFilename());
        return;
    }
    // Text mode of the listing: every line ends with CR LF.
    std::string out = "\r\n";
    out += cumulative ? "   Datei der kumulativen Häufigkeiten:" : "   Histogramm-Datei:";
    out += file.GetFilename();
    out += "\r\n\r\n";
    out += "   |      0     1     2     3     4     5     6     7     8     9\r\n";
    out += "---|-------------------------------------------------------------\r\n";
    out += "   | \r\n";
    for (int r = 0; r <= 25; ++r) {
        char head[16];
        std::snprintf(head, sizeof head, "%2d | ", r);
        out += head;
        // The second limit ends the last row, 25, after value 255, leaving it six fields.
        for (int v = 10 * r; v < 10 * r + 10 && v < 256; ++v)
            appendField(out, cumulative ? m_Cumu[v] : static_cast<long>(m_Histo[v]), cumulative);
        out += "\r\n";
    }
    // A write that fails (a full disk) is reported like a file that cannot be created.
    const std::string target = file.GetFilename();
    const bool written = file.Write(out.data(), static_cast<unsigned>(out.size())) == out.size();
    // Close comes first in the condition so that the file is closed even after a failed write.
    if (!file.Close() || !written)
        LibraryApplication().ErrorMsg(20005, target.c_str());
}
