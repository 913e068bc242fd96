// Repainting an image window straight from the image's block (Update after a
// change, as the lessons do), offscreen, for a 512 x 512 image at several zooms.
#include "quol.h"

#include <QApplication>
#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

// The frame lives for the whole program; each benchmark binds its own window.
struct Frame {
    Frame()
    {
        frame = new TyxWindowMDI;
        frame->Show(3);
        app.GetInfo(TyxWindowMDI::GetFrame());
    }
    TyxApplication app;
    TyxWindowMDI* frame;
};

Frame& TheFrame()
{
    static Frame* f = new Frame;
    return *f;
}

void BM_GreyWindowUpdate(benchmark::State& state)
{
    TheFrame();
    TyxApplication::SetZoom(state.range(0) / 100.0);
    TyxDIBitmap image(512, 512);
    image.SetGreyPalette();
    TyxChildMDI::InitPos();
    TyxBitmapWindow window(image, const_cast<char*>("Bild"));
    window.BitmapSize(1);
    QCoreApplication::processEvents(); // shown and exposed
    int v = 0;
    for (auto _ : state) {
        image.SetPixel(0, 0, BYTE(v++));
        window.Update(0);
    }
    state.SetItemsProcessed(state.iterations() * 512 * 512);
}
BENCHMARK(BM_GreyWindowUpdate)->Arg(50)->Arg(100)->Arg(200);

void BM_ColourWindowUpdate(benchmark::State& state)
{
    TheFrame();
    TyxApplication::SetZoom(state.range(0) / 100.0);
    TyxDIBitmap24 image(512, 512);
    TyxChildMDI::InitPos();
    TyxBitmap24Window window(image, const_cast<char*>("Farbbild"));
    window.BitmapSize(1);
    QCoreApplication::processEvents();
    for (auto _ : state)
        window.Update(0);
    state.SetItemsProcessed(state.iterations() * 512 * 512);
}
BENCHMARK(BM_ColourWindowUpdate)->Arg(50)->Arg(100)->Arg(200);

} // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication qapp(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
