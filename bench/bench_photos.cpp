// Reading a phone photo (an 8000 x 6000 JPEG) into both image classes, beside
// OpenCV's cv::imread of the same file in colour and in grey. Each benchmark
// also reports the peak resident memory of one read above what the process
// held before it (the kernel's high-water mark, reset before the read).
#include "quol.h"

#include <QImage>
#include <QImageWriter>

#include <benchmark/benchmark.h>

#if QUOL_WITH_OPENCV_IMGCODECS
#include <opencv2/imgcodecs.hpp>
#endif

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace {

constexpr int kW = 8000, kH = 6000;

// A picture with the detail of a photo: smooth shades, edges and some noise,
// saved at the quality of a phone camera (90).
const std::string& Photo()
{
    static const std::string name = [] {
        const std::string file =
            (std::filesystem::temp_directory_path() / ("quol-bench-" + std::to_string(::getpid()) + ".jpg")).string();
        QImage img(kW, kH, QImage::Format_RGB888);
        unsigned seed = 1;
        for (int y = 0; y < kH; ++y) {
            uchar* row = img.scanLine(y);
            for (int x = 0; x < kW; ++x) {
                seed = seed * 1103515245u + 12345u;
                const int n = static_cast<int>((seed >> 16) & 15) - 8;
                const bool edge = ((x / 300) + (y / 200)) % 2;
                row[3 * x] = static_cast<uchar>(std::clamp(x * 255 / kW + n + (edge ? 40 : 0), 0, 255));
                row[3 * x + 1] = static_cast<uchar>(std::clamp(y * 255 / kH + n, 0, 255));
                row[3 * x + 2] = static_cast<uchar>(std::clamp(128 + n + (edge ? -50 : 30), 0, 255));
            }
        }
        QImageWriter writer(QString::fromStdString(file), "jpeg");
        writer.setQuality(90);
        if (!writer.write(img))
            std::fprintf(stderr, "cannot write %s\n", file.c_str());
        std::atexit([] { std::filesystem::remove(Photo()); });
        return file;
    }();
    return name;
}

long long StatusKiB(const char* key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0)
            return std::atoll(line.c_str() + std::strlen(key));
    return 0;
}

// Peak resident memory of `read` above what was resident before, in MiB.
double PeakMiB(const std::function<void()>& read)
{
    std::ofstream("/proc/self/clear_refs") << "5";
    const long long before = StatusKiB("VmRSS:");
    read();
    return static_cast<double>(StatusKiB("VmHWM:") - before) / 1024.0;
}

template <class Image>
void ReadQuol(benchmark::State& state)
{
    const std::string& file = Photo();
    TyxApplication::bReportErr = 0;
    double peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Image img;
        state.ResumeTiming();
        peak = std::max(peak, PeakMiB([&] {
            if (img.ReadBmp(file.c_str()) != 1)
                state.SkipWithError("ReadBmp failed");
        }));
        benchmark::DoNotOptimize(img.GetHandle());
    }
    state.counters["peak_MiB"] = peak;
    state.SetItemsProcessed(state.iterations() * kW * kH);
}

void BM_ReadBmp_Jpeg_24bit(benchmark::State& state) { ReadQuol<TyxDIBitmap24>(state); }
BENCHMARK(BM_ReadBmp_Jpeg_24bit)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadBmp_Jpeg_8bit(benchmark::State& state) { ReadQuol<TyxDIBitmap>(state); }
BENCHMARK(BM_ReadBmp_Jpeg_8bit)->Unit(benchmark::kMillisecond)->UseRealTime();

#if QUOL_WITH_OPENCV_IMGCODECS
void ReadCv(benchmark::State& state, int flags)
{
    const std::string& file = Photo();
    double peak = 0;
    for (auto _ : state) {
        cv::Mat m;
        peak = std::max(peak, PeakMiB([&] { m = cv::imread(file, flags); }));
        if (m.cols != kW)
            state.SkipWithError("imread failed");
        benchmark::DoNotOptimize(m.data);
    }
    state.counters["peak_MiB"] = peak;
    state.SetItemsProcessed(state.iterations() * kW * kH);
}

void BM_CvImread_Colour(benchmark::State& state) { ReadCv(state, cv::IMREAD_COLOR); }
BENCHMARK(BM_CvImread_Colour)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CvImread_Grey(benchmark::State& state) { ReadCv(state, cv::IMREAD_GRAYSCALE); }
BENCHMARK(BM_CvImread_Grey)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

} // namespace

BENCHMARK_MAIN();
