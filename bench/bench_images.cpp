// Pixel access and file formats of the 8-bit image on a 512 x 512 image.
#include "quol.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

// Three read loops sum every pixel of one image and differ only in the accessor, so the gap
// between their times is the cost of that accessor per pixel. The sum goes to DoNotOptimize,
// without which the compiler could drop the reads. The file benchmarks write and read back one
// temporary file.
constexpr int kSide = 512;

std::string TempName(const char* ext)
{
    // The process id keeps two runs at the same time from writing to each other's file.
    return (std::filesystem::temp_directory_path() / ("quol-bench-" + std::to_string(::getpid()) + ext)).string();
}

void BM_GetPixelChecked(benchmark::State& state)
{
    TyxDIBitmap img(kSide, kSide);
    for (auto _ : state) {
        unsigned sum = 0;
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x)
                sum += img.GetPixel(x, y);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(BM_GetPixelChecked);

void BM_GetPUnchecked(benchmark::State& state)
{
    TyxDIBitmap img(kSide, kSide);
    for (auto _ : state) {
        unsigned sum = 0;
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x)
                sum += img.GetP(x, y);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(BM_GetPUnchecked);

void BM_RowAccess(benchmark::State& state)
{
    TyxDIBitmap img(kSide, kSide);
    for (auto _ : state) {
        unsigned sum = 0;
        for (int y = 0; y < kSide; ++y) {
            // The row address is fetched once for 512 pixels, which leaves a plain array read in
            // the inner loop.
            const BYTE* row = img.Row(y);
            for (int x = 0; x < kSide; ++x)
                sum += row[x];
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(BM_RowAccess);

void BM_BmpWriteRead(benchmark::State& state)
{
    TyxDIBitmap img(kSide, kSide), back;
    const std::string name = TempName(".bmp");
    for (auto _ : state) {
        // One iteration is a write and a read of the same name, so the reported time covers both.
        img.WriteBmp(name.c_str());
        back.ReadBmp(name.c_str());
    }
    std::remove(name.c_str());
}
BENCHMARK(BM_BmpWriteRead);

void BM_AscWriteRead(benchmark::State& state)
{
    TyxDIBitmap img(kSide, kSide), back;
    const std::string name = TempName(".asc");
    for (auto _ : state) {
        img.WriteAsc(name.c_str());
        back.ReadAsc(name.c_str());
    }
    std::remove(name.c_str());
}
BENCHMARK(BM_AscWriteRead);

void BM_Linie(benchmark::State& state)
{
    TyxDIBitmap img(kSide, kSide);
    // One iteration is 64 calls, from 0, 0, 511, 511 to 0, 504, 511, 7, so slopes of both signs
    // are timed.
    for (auto _ : state)
        for (int i = 0; i < kSide; i += 8)
            img.Linie(0, i, kSide - 1, kSide - 1 - i, 255);
}
BENCHMARK(BM_Linie);

} // namespace

BENCHMARK_MAIN();
