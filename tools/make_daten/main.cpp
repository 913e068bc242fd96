// Writes the lessons' sample data into the folder named on the command line
// (the DATEN folder beside the programs' folder). Same bytes on every run.
#include "Pictures.h"

#include "TyxApplication.h"
#include "TyxDIBitmap.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// Set once in main before the first writer runs; pathOf builds every output path from it.
std::string g_folder;

std::string pathOf(const char* name) { return g_folder + "/" + name; }

// Always returns false, so a writer can chain it with || and report and return the failure in one
// expression.
bool fail(const char* name)
{
    std::fprintf(stderr, "make_daten: cannot write %s\n", pathOf(name).c_str());
    return false;
}

bool writeBmp(const char* name, daten::PictureSize size, void (*draw)(TyxDIBitmap&))
{
    TyxDIBitmap image(size.cx, size.cy);
    draw(image);
    return image.WriteBmp(pathOf(name).c_str()) == 1 || fail(name);
}

bool writeAsc(const char* name, daten::PictureSize size, void (*draw)(TyxDIBitmap&))
{
    TyxDIBitmap image(size.cx, size.cy);
    draw(image);
    return image.WriteAsc(pathOf(name).c_str()) == 1 || fail(name);
}

// DrawGear takes a second argument and so does not fit writeBmp's function pointer.
bool writeGear(const char* name, bool noisy)
{
    TyxDIBitmap image(daten::kGear.cx, daten::kGear.cy);
    daten::DrawGear(image, noisy);
    return image.WriteBmp(pathOf(name).c_str()) == 1 || fail(name);
}

// Only the palette is written, so a single pixel is enough to carry it.
bool writePalette(const char* name)
{
    TyxDIBitmap image(1, 1);
    daten::SetLabelColours(image);
    return image.WritePal(pathOf(name).c_str()) == 1 || fail(name);
}

// The square and its reference point of the 2D transformation lesson.
bool writePoints(const char* name)
{
    // Binary mode keeps the explicit \r\n as written; text mode on Windows would turn it into
    // \r\r\n.
    std::ofstream out(pathOf(name), std::ios::binary | std::ios::trunc);
    out << "0 0 1\r\n10 10 1\r\n50 10 1\r\n50 50 1\r\n10 50 1\r\n";
    return out.good() || fail(name);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_daten <folder>\n");
        return 2;
    }
    g_folder = argv[1];
    // With an error_code the call reports failure without throwing, and a folder that already
    // exists is not an error.
    std::error_code error;
    std::filesystem::create_directories(g_folder, error);
    if (error) {
        std::fprintf(stderr, "make_daten: cannot create %s: %s\n", g_folder.c_str(), error.message().c_str());
        return 1;
    }
    TyxApplication::bReportErr = 0; // failures come back as results, reported here

    using namespace daten;
    // &= evaluates its right side even when ok is already false, so one failed file does not stop
    // the rest. Each failure prints its own line, and the exit code is 1 if there was any.
    bool ok = true;
    ok &= writeBmp("BUS128.BMP", kBus, DrawBus);
    ok &= writeBmp("muenzen.bmp", kCoins, DrawCoins);
    ok &= writeBmp("zellen.bmp", kCells, DrawCells);
    ok &= writeBmp("haus.bmp", kHouse, DrawHouse);
    ok &= writeGear("zahnrad.bmp", false);
    ok &= writeGear("zahnrad_rauschen.bmp", true);
    ok &= writeBmp("kante.bmp", kStep, DrawStep);
    ok &= writeBmp("fertigng.bmp", kSetup, DrawSetup);
    ok &= writeBmp("welle.bmp", kShaft, DrawShaft);
    ok &= writeAsc("ZHK.ASC", kLabels, DrawLabels);
    ok &= writeAsc("rangfolge.asc", kRank, DrawRank);
    ok &= writeAsc("faltung.asc", kConvolution, DrawConvolution);
    ok &= writePalette("MULTCOL4.PAL");
    ok &= writePoints("punkte.dat");
    return ok ? 0 : 1;
}
