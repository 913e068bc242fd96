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
// The small size of every operator, where fixed costs show.
constexpr int kSmall = 512;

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
    TyxDIBitmap smallA, smallB, smallEdges, smallProj;
    Images()
    {
        fillRandom(a, kBig, kBig, 1);
        fillRandom(b, kBig, kBig, 2);
        fillRandom(half, 2048, 2048, 4);
        fillRandom(proj, kHough, kHough, 5);
        fillEdges(edges, kHough);
        fillBinary(binary, kBig);
        fillRandom(smallA, kSmall, kSmall, 6);
        fillRandom(smallB, kSmall, kSmall, 7);
        fillEdges(smallEdges, kSmall);
        fillRandom(smallProj, kSmall, kSmall, 8);
    }
};

Images& images()
{
    static Images img;
    return img;
}

// The pictures of a benchmark whose first argument is the side: the large
// one, or the small one at kSmall.
bool isSmall(const benchmark::State& state) { return state.range(0) == kSmall; }
TyxDIBitmap& first(const benchmark::State& state) { return isSmall(state) ? images().smallA : images().a; }
TyxDIBitmap& second(const benchmark::State& state) { return isSmall(state) ? images().smallB : images().b; }
// Reduce2's source: 2048² (the largest that ScaleXY halves) or the small one.
TyxDIBitmap& halved(const benchmark::State& state) { return isSmall(state) ? images().smallA : images().half; }
TyxDIBitmap& edges(const benchmark::State& state) { return isSmall(state) ? images().smallEdges : images().edges; }
// ProjTrans: the side is the second argument, the first the interpolation.
TyxDIBitmap& projected(const benchmark::State& state)
{
    return state.range(1) == kSmall ? images().smallProj : images().proj;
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
        w.MIN_Pic(first(state), second(state));
    setPixels(state, first(state));
}
void BM_MAX_Pic(benchmark::State& state)
{
    TyxWorkbench w;
    for (auto _ : state)
        w.MAX_Pic(first(state), second(state));
    setPixels(state, first(state));
}
void BM_Add_Pic_CUT(benchmark::State& state)
{
    TyxWorkbench w;
    for (auto _ : state)
        w.Add_Pic(first(state), second(state), ADD_CUT);
    setPixels(state, first(state));
}
void BM_Sub_Pic_ABS(benchmark::State& state)
{
    TyxWorkbench w;
    for (auto _ : state)
        w.Sub_Pic(first(state), second(state), SUB_ABS);
    setPixels(state, first(state));
}
void BM_Reduce2(benchmark::State& state)
{
    TyxWorkbench w;
    for (auto _ : state)
        w.Reduce2(halved(state));
    setPixels(state, halved(state));
}
void BM_Rotate90(benchmark::State& state)
{
    TyxWorkbench w;
    for (auto _ : state)
        w.Rotate90(first(state));
    setPixels(state, first(state));
}
void BM_HoughTrafo(benchmark::State& state)
{
    for (auto _ : state) {
        TyxXWorkbench acc; // fresh: votes add to what the accumulator holds
        acc.HoughTrafo(edges(state), 180, 1000, 255);
        benchmark::DoNotOptimize(acc.Row(0));
    }
    setPixels(state, edges(state));
}
void BM_Verduennung(benchmark::State& state)
{
    TyxXWorkbench w;
    for (auto _ : state)
        w.Verduennung(images().binary, 8);
    setPixels(state, images().binary);
}
void BM_ProjTrans(benchmark::State& state)
{
    TyxXWorkbench w;
    const int interp = static_cast<int>(state.range(0));
    for (auto _ : state)
        w.ProjTrans(projected(state), kProj, interp, nullptr, nullptr);
    setPixels(state, projected(state));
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
    cv::Mat a = view(first(state)), b = view(second(state)), d;
    for (auto _ : state)
        cv::min(a, b, d);
    setPixels(state, first(state));
}
void BM_cv_max(benchmark::State& state)
{
    single();
    cv::Mat a = view(first(state)), b = view(second(state)), d;
    for (auto _ : state)
        cv::max(a, b, d);
    setPixels(state, first(state));
}
void BM_cv_add(benchmark::State& state)
{
    single();
    cv::Mat a = view(first(state)), b = view(second(state)), d;
    for (auto _ : state)
        cv::add(a, b, d);
    setPixels(state, first(state));
}
void BM_cv_absdiff(benchmark::State& state)
{
    single();
    cv::Mat a = view(first(state)), b = view(second(state)), d;
    for (auto _ : state)
        cv::absdiff(a, b, d);
    setPixels(state, first(state));
}
void BM_cv_resize_area(benchmark::State& state)
{
    single();
    cv::Mat a = view(halved(state)), d;
    for (auto _ : state)
        cv::resize(a, d, cv::Size(a.cols / 2, a.rows / 2), 0, 0, cv::INTER_AREA);
    setPixels(state, halved(state));
}
void BM_cv_rotate(benchmark::State& state)
{
    single();
    cv::Mat a = view(first(state)), d;
    for (auto _ : state)
        cv::rotate(a, d, cv::ROTATE_90_COUNTERCLOCKWISE);
    setPixels(state, first(state));
}
void BM_cv_HoughLines(benchmark::State& state)
{
    single();
    cv::Mat e = view(edges(state));
    std::vector<cv::Vec2f> lines;
    for (auto _ : state)
        cv::HoughLines(e, lines, 3, CV_PI / 180, isSmall(state) ? 200 : 400);
    setPixels(state, edges(state));
}
void BM_cv_warpPerspective(benchmark::State& state)
{
    single();
    cv::Mat s = view(projected(state)), d;
    cv::Mat m = (cv::Mat_<double>(3, 3) << kProj[0], kProj[1], kProj[2], kProj[3], kProj[4], kProj[5], kProj[6],
                 kProj[7], 1.0);
    // The same target size as ProjTrans.
    TyxXWorkbench ours;
    ours.ProjTrans(projected(state), kProj, 0, nullptr, nullptr);
    const cv::Size size(ours.Width(), ours.Height());
    const int flags = state.range(0) == 0 ? cv::INTER_NEAREST : cv::INTER_LINEAR;
    for (auto _ : state)
        cv::warpPerspective(s, d, m, size, flags);
    setPixels(state, projected(state));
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
#define SIZES(big) ->Arg(big)->Arg(kSmall)->Unit(benchmark::kMillisecond)
BENCHMARK(BM_MIN_Pic) SIZES(kBig);
WITH_OPENCV(BENCHMARK(BM_cv_min) SIZES(kBig);)
BENCHMARK(BM_MAX_Pic) SIZES(kBig);
WITH_OPENCV(BENCHMARK(BM_cv_max) SIZES(kBig);)
BENCHMARK(BM_Add_Pic_CUT) SIZES(kBig);
WITH_OPENCV(BENCHMARK(BM_cv_add) SIZES(kBig);)
BENCHMARK(BM_Sub_Pic_ABS) SIZES(kBig);
WITH_OPENCV(BENCHMARK(BM_cv_absdiff) SIZES(kBig);)
BENCHMARK(BM_Reduce2) SIZES(2048);
WITH_OPENCV(BENCHMARK(BM_cv_resize_area) SIZES(2048);)
BENCHMARK(BM_Rotate90) SIZES(kBig);
WITH_OPENCV(BENCHMARK(BM_cv_rotate) SIZES(kBig);)
BENCHMARK(BM_HoughTrafo) SIZES(kHough);
WITH_OPENCV(BENCHMARK(BM_cv_HoughLines) SIZES(kHough);)
#define PROJ ->Args({0, kHough})->Args({1, kHough})->Args({0, kSmall})->Args({1, kSmall})->Unit(benchmark::kMillisecond)
BENCHMARK(BM_ProjTrans) PROJ;
WITH_OPENCV(BENCHMARK(BM_cv_warpPerspective) PROJ;)
BENCHMARK(BM_Label_Runs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Label_TwoPass)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Label_TwoPass_AsWritten)->Unit(benchmark::kMillisecond);
WITH_OPENCV(BENCHMARK(BM_cv_connectedComponents)->Unit(benchmark::kMillisecond);)
BENCHMARK(BM_Verduennung)->Unit(benchmark::kMillisecond);


BENCHMARK_MAIN();
