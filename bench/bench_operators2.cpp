// Two-image, geometric, Hough, projective and labelling operators against
// their OpenCV counterparts (at the same thread setting, see SingleThread).
#include "LabelScans.h"
#include "TyxLabel.h"
#include "TyxXWorkbench.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>
#include <cstdlib>
#include <string>

#if QUOL_WITH_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

constexpr int kBig = 4096;
constexpr int kHough = 1024;

void fillRandom(TyxDIBitmap& img, int w, int h, std::uint32_t seed)
{
    img.ReAlloc(w, h);
    for (int y = 0; y < h; ++y) {
        BYTE* row = img.Row(y);
        for (int x = 0; x < w; ++x) {
            seed = seed * 1664525u + 1013904223u;
            row[x] = static_cast<BYTE>(seed >> 24);
        }
    }
}

// Sparse edges: a few straight lines and 1 % scattered points.
void fillEdges(TyxDIBitmap& img, int n)
{
    img.ReAlloc(n, n);
    std::uint32_t seed = 17;
    for (int y = 0; y < n; ++y) {
        BYTE* row = img.Row(y);
        for (int x = 0; x < n; ++x) {
            seed = seed * 1664525u + 1013904223u;
            row[x] = (seed >> 24) < 3 ? 255 : 0;
        }
    }
    for (int i = 0; i < n; ++i) {
        img.Row(i)[i] = 255;
        img.Row(n / 3)[i] = 255;
        img.Row(i)[n - 1 - i / 2] = 255;
    }
}

// Blobs: random values thresholded after a cheap smoothing, zero border, as
// the labelling lessons prepare their input.
void fillBinary(TyxDIBitmap& img, int n)
{
    TyxDIBitmap noise;
    fillRandom(noise, n, n, 3);
    img.ReAlloc(n, n);
    for (int y = 0; y < n; ++y) {
        BYTE* d = img.Row(y);
        for (int x = 0; x < n; ++x) {
            if (x == 0 || y == 0 || x == n - 1 || y == n - 1) {
                d[x] = 0;
                continue;
            }
            const int s = noise.Row(y)[x] + noise.Row(y - 1)[x] + noise.Row(y + 1)[x] + noise.Row(y)[x - 1] +
                          noise.Row(y)[x + 1];
            d[x] = s > 5 * 140 ? 255 : 0;
        }
    }
}

struct Images {
    TyxDIBitmap a, b, half, edges, binary, proj;
    Images()
    {
        fillRandom(a, kBig, kBig, 1);
        fillRandom(b, kBig, kBig, 2);
        fillRandom(half, 2048, 2048, 4);
        fillRandom(proj, kHough, kHough, 5);
        fillEdges(edges, kHough);
        fillBinary(binary, kBig);
    }
};

Images& images()
{
    static Images img;
    return img;
}

// A mild perspective that keeps the target near the source size.
double kProj[8] = {0.9, 0.1, 20.0, -0.05, 0.95, 30.0, 0.00008, 0.00005};

void setPixels(benchmark::State& state, TyxDIBitmap& img)
{
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(img.Width()) * img.Height());
}

// ---- ours ----

void BM_MIN_Pic(benchmark::State& state)
{
    TyxWorkbench w;
    for (auto _ : state)
        w.MIN_Pic(images().a, images().b);
    setPixels(state, images().a);
}
void BM_MAX_Pic(benchmark::State& state)
{
    TyxWorkbench w;
    for (auto _ : state)
        w.MAX_Pic(images().a, images().b);
    setPixels(state, images().a);
}
void BM_Add_Pic_CUT(benchmark::State& state)
{
    TyxWorkbench w;
    for (auto _ : state)
        w.Add_Pic(images().a, images().b, ADD_CUT);
    setPixels(state, images().a);
}
void BM_Sub_Pic_ABS(benchmark::State& state)
{
    TyxWorkbench w;
    for (auto _ : state)
        w.Sub_Pic(images().a, images().b, SUB_ABS);
    setPixels(state, images().a);
}
void BM_Reduce2_2048(benchmark::State& state)
{
    TyxWorkbench w;
    for (auto _ : state)
        w.Reduce2(images().half);
    setPixels(state, images().half);
}
void BM_Rotate90(benchmark::State& state)
{
    TyxWorkbench w;
    for (auto _ : state)
        w.Rotate90(images().a);
    setPixels(state, images().a);
}
void BM_HoughTrafo_1024(benchmark::State& state)
{
    for (auto _ : state) {
        TyxXWorkbench acc; // fresh: votes add to what the accumulator holds
        acc.HoughTrafo(images().edges, 180, 1000, 255);
        benchmark::DoNotOptimize(acc.Row(0));
    }
    setPixels(state, images().edges);
}
void BM_Verduennung(benchmark::State& state)
{
    TyxXWorkbench w;
    for (auto _ : state)
        w.Verduennung(images().binary, 8);
    setPixels(state, images().binary);
}
void BM_ProjTrans_1024(benchmark::State& state)
{
    TyxXWorkbench w;
    const int interp = static_cast<int>(state.range(0));
    for (auto _ : state)
        w.ProjTrans(images().proj, kProj, interp, nullptr, nullptr);
    setPixels(state, images().proj);
}

using namespace labelscan;

void BM_Label_TwoPass(benchmark::State& state)
{
    TyxDIBitmap& b = images().binary;
    const int w = b.Width(), h = b.Height();
    TyxWorkbench marks(w, h), result(w, h);
    {
        // Checked once against the scan as the lessons write it, pixel for pixel.
        TyxWorkbench m2(w, h), r2(w, h);
        labelByPixels(b, m2, r2);
        labelTwoPass(b, marks, result);
        for (int y = 1; y < h - 1; ++y)
            if (!std::equal(result.Row(y) + 1, result.Row(y) + w - 1, r2.Row(y) + 1) ||
                !std::equal(marks.Row(y), marks.Row(y) + w, m2.Row(y))) {
                state.SkipWithError("the scans differ");
                return;
            }
    }
    for (auto _ : state) {
        labelTwoPass(b, marks, result);
        benchmark::DoNotOptimize(result.Row(0));
    }
    setPixels(state, b);
}

void BM_Label_Runs(benchmark::State& state)
{
    TyxDIBitmap& b = images().binary;
    const int w = b.Width(), h = b.Height();
    TyxWorkbench marks(w, h), result(w, h);
    {
        TyxWorkbench m2(w, h), r2(w, h);
        labelByPixels(b, m2, r2);
        labelRuns(b, marks, result);
        for (int y = 1; y < h - 1; ++y)
            if (!std::equal(result.Row(y) + 1, result.Row(y) + w - 1, r2.Row(y) + 1) ||
                !std::equal(marks.Row(y), marks.Row(y) + w, m2.Row(y))) {
                state.SkipWithError("the scans differ");
                return;
            }
    }
    for (auto _ : state) {
        labelRuns(b, marks, result);
        benchmark::DoNotOptimize(result.Row(0));
    }
    setPixels(state, b);
}

void BM_Label_TwoPass_AsWritten(benchmark::State& state)
{
    TyxDIBitmap& b = images().binary;
    const int w = b.Width(), h = b.Height();
    TyxWorkbench marks(w, h), result(w, h);
    for (auto _ : state) {
        labelByPixels(b, marks, result);
        benchmark::DoNotOptimize(result.Row(0));
    }
    setPixels(state, b);
}


#if QUOL_WITH_OPENCV

// A view of an image's pixels; OpenCV's rows run top down with a negative step.
cv::Mat view(TyxDIBitmap& img)
{
    // Row 0 is the top row; rows are stored bottom-up, so the top row is the
    // last one in memory. Hand OpenCV the bottom row as its first and flip
    // nothing: every operator here treats all rows alike.
    return cv::Mat(img.Height(), img.Width(), CV_8UC1, img.Row(img.Height() - 1), img.GetStride());
}

// QUOL_THREADS=1 compares one thread with one thread; otherwise OpenCV keeps
// its default thread count, as ours does.
struct SingleThread {
    SingleThread()
    {
        const char* t = std::getenv("QUOL_THREADS");
        if (t && std::string(t) == "1")
            cv::setNumThreads(1);
    }
};

void single()
{
    static SingleThread once;
}

void BM_cv_min(benchmark::State& state)
{
    single();
    cv::Mat a = view(images().a), b = view(images().b), d;
    for (auto _ : state)
        cv::min(a, b, d);
    setPixels(state, images().a);
}
void BM_cv_max(benchmark::State& state)
{
    single();
    cv::Mat a = view(images().a), b = view(images().b), d;
    for (auto _ : state)
        cv::max(a, b, d);
    setPixels(state, images().a);
}
void BM_cv_add(benchmark::State& state)
{
    single();
    cv::Mat a = view(images().a), b = view(images().b), d;
    for (auto _ : state)
        cv::add(a, b, d);
    setPixels(state, images().a);
}
void BM_cv_absdiff(benchmark::State& state)
{
    single();
    cv::Mat a = view(images().a), b = view(images().b), d;
    for (auto _ : state)
        cv::absdiff(a, b, d);
    setPixels(state, images().a);
}
void BM_cv_resize_area_2048(benchmark::State& state)
{
    single();
    cv::Mat a = view(images().half), d;
    for (auto _ : state)
        cv::resize(a, d, cv::Size(1024, 1024), 0, 0, cv::INTER_AREA);
    setPixels(state, images().half);
}
void BM_cv_rotate(benchmark::State& state)
{
    single();
    cv::Mat a = view(images().a), d;
    for (auto _ : state)
        cv::rotate(a, d, cv::ROTATE_90_COUNTERCLOCKWISE);
    setPixels(state, images().a);
}
void BM_cv_HoughLines_1024(benchmark::State& state)
{
    single();
    cv::Mat e = view(images().edges);
    std::vector<cv::Vec2f> lines;
    for (auto _ : state)
        cv::HoughLines(e, lines, 3, CV_PI / 180, 400);
    setPixels(state, images().edges);
}
void BM_cv_warpPerspective_1024(benchmark::State& state)
{
    single();
    cv::Mat s = view(images().proj), d;
    cv::Mat m = (cv::Mat_<double>(3, 3) << kProj[0], kProj[1], kProj[2], kProj[3], kProj[4], kProj[5], kProj[6],
                 kProj[7], 1.0);
    // The same target size as ProjTrans.
    TyxXWorkbench ours;
    ours.ProjTrans(images().proj, kProj, 0, nullptr, nullptr);
    const cv::Size size(ours.Width(), ours.Height());
    const int flags = state.range(0) == 0 ? cv::INTER_NEAREST : cv::INTER_LINEAR;
    for (auto _ : state)
        cv::warpPerspective(s, d, m, size, flags);
    setPixels(state, images().proj);
}
void BM_cv_connectedComponents(benchmark::State& state)
{
    single();
    cv::Mat b = view(images().binary), labels;
    for (auto _ : state)
        benchmark::DoNotOptimize(cv::connectedComponents(b, labels, 8, CV_32S));
    setPixels(state, images().binary);
}


#endif

} // namespace

// Each of ours right before its OpenCV counterpart, so that both meet the
// same caches and clocks.
#if QUOL_WITH_OPENCV
#define WITH_OPENCV(...) __VA_ARGS__
#else
#define WITH_OPENCV(...)
#endif
BENCHMARK(BM_MIN_Pic)->Unit(benchmark::kMillisecond);
WITH_OPENCV(BENCHMARK(BM_cv_min)->Unit(benchmark::kMillisecond);)
BENCHMARK(BM_MAX_Pic)->Unit(benchmark::kMillisecond);
WITH_OPENCV(BENCHMARK(BM_cv_max)->Unit(benchmark::kMillisecond);)
BENCHMARK(BM_Add_Pic_CUT)->Unit(benchmark::kMillisecond);
WITH_OPENCV(BENCHMARK(BM_cv_add)->Unit(benchmark::kMillisecond);)
BENCHMARK(BM_Sub_Pic_ABS)->Unit(benchmark::kMillisecond);
WITH_OPENCV(BENCHMARK(BM_cv_absdiff)->Unit(benchmark::kMillisecond);)
BENCHMARK(BM_Reduce2_2048)->Unit(benchmark::kMillisecond);
WITH_OPENCV(BENCHMARK(BM_cv_resize_area_2048)->Unit(benchmark::kMillisecond);)
BENCHMARK(BM_Rotate90)->Unit(benchmark::kMillisecond);
WITH_OPENCV(BENCHMARK(BM_cv_rotate)->Unit(benchmark::kMillisecond);)
BENCHMARK(BM_HoughTrafo_1024)->Unit(benchmark::kMillisecond);
WITH_OPENCV(BENCHMARK(BM_cv_HoughLines_1024)->Unit(benchmark::kMillisecond);)
BENCHMARK(BM_ProjTrans_1024)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
WITH_OPENCV(BENCHMARK(BM_cv_warpPerspective_1024)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);)
BENCHMARK(BM_Label_Runs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Label_TwoPass)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Label_TwoPass_AsWritten)->Unit(benchmark::kMillisecond);
WITH_OPENCV(BENCHMARK(BM_cv_connectedComponents)->Unit(benchmark::kMillisecond);)
BENCHMARK(BM_Verduennung)->Unit(benchmark::kMillisecond);


BENCHMARK_MAIN();
