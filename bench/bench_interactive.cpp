// One arrow press of the binarisation lesson on a 4096 x 4096 photo: the new
// threshold is applied (Binarize), the histogram counted and drawn
// (Calc_Histo, Create_Histo) and the result and histogram windows repainted,
// offscreen, at zoom 1 as the lesson shows such an image. The parts are
// timed one by one as well.
#include "quol.h"

#include <QApplication>
#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

constexpr int kSide = 4096;

struct Scene {
    Scene()
    {
        frame = new TyxWindowMDI;
        frame->Show(3);
        app.GetInfo(TyxWindowMDI::GetFrame());
        TyxApplication::SetZoom(1.0);
        source.ReAlloc(kSide, kSide);
        unsigned seed = 99;
        for (int y = 0; y < kSide; ++y) {
            BYTE* row = source.Row(y);
            for (int x = 0; x < kSide; ++x) {
                seed = seed * 1664525u + 1013904223u;
                // A smooth picture with noise, like a photo's histogram.
                row[x] = static_cast<BYTE>((x / 32 + y / 48) % 200 + (seed >> 27));
            }
        }
        result.Binarize(source, 155, 50, 200);
        histo.Calc_Histo(source);
        histo.Create_Histo(155);
        TyxChildMDI::InitPos();
        resultWindow.SetDIBitmap(result, const_cast<char*>("Binarisiert"));
        histoWindow.SetDIBitmap(histo, const_cast<char*>("Histogramm"));
        QCoreApplication::processEvents(); // shown and exposed
    }
    TyxApplication app;
    TyxWindowMDI* frame;
    TyxDIBitmap source;
    TyxWorkbench result;
    TyxHistogramm histo;
    TyxBitmapWindow resultWindow;
    TyxBitmapWindow histoWindow;
};

Scene& TheScene()
{
    static Scene* s = new Scene;
    return *s;
}

// The threshold walks up and down as the arrows would move it.
BYTE NextThreshold()
{
    static int t = 155, step = 1;
    t += step;
    if (t >= 250 || t <= 5)
        step = -step;
    return static_cast<BYTE>(t);
}

void BM_ThresholdStep(benchmark::State& state)
{
    Scene& s = TheScene();
    for (auto _ : state) {
        const BYTE t = NextThreshold();
        s.result.Binarize(s.source, t, 50, 200);
        s.resultWindow.Update(0);
        s.histo.Calc_Histo(s.source);
        s.histo.Create_Histo(t);
        s.histoWindow.Update(0);
    }
}
BENCHMARK(BM_ThresholdStep)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Part_Binarize(benchmark::State& state)
{
    Scene& s = TheScene();
    for (auto _ : state)
        s.result.Binarize(s.source, NextThreshold(), 50, 200);
}
BENCHMARK(BM_Part_Binarize)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Part_Calc_Histo(benchmark::State& state)
{
    Scene& s = TheScene();
    for (auto _ : state)
        s.histo.Calc_Histo(s.source);
}
BENCHMARK(BM_Part_Calc_Histo)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Part_Create_Histo(benchmark::State& state)
{
    Scene& s = TheScene();
    for (auto _ : state)
        s.histo.Create_Histo(NextThreshold());
}
BENCHMARK(BM_Part_Create_Histo)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Part_RepaintResult(benchmark::State& state)
{
    Scene& s = TheScene();
    for (auto _ : state)
        s.resultWindow.Update(0);
}
BENCHMARK(BM_Part_RepaintResult)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Part_RepaintHistogram(benchmark::State& state)
{
    Scene& s = TheScene();
    for (auto _ : state)
        s.histoWindow.Update(0);
}
BENCHMARK(BM_Part_RepaintHistogram)->Unit(benchmark::kMillisecond)->UseRealTime();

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
