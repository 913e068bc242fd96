// Point operations, histogram and neighbourhood filters on random images of
// 512, 2048 and 4096 pixels square, with error reporting off and on (on: the
// wait cursor and the per-row message pump run as in a lesson). With OpenCV
// the nearest OpenCV call is timed single-threaded on the same pixels and a
// summary prints ours / OpenCV.
#include "quol.h"

#include <QApplication>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#if QUOL_WITH_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

// Tables of operators are turned into named benchmarks, run once through a reporter that keeps
// their times, and read back by name for the summary. Each name is built from the table entry, the
// reporting mode and the size, and the summary must build exactly the same string to find its
// time. Source images are made on first use and shared by all benchmarks of that size, with the
// OpenCV side working on a copy. Registration has to come before the run, and the run before the
// summary.
const int kSizes[] = {512, 2048, 4096};

// Exactly "1" counts; an unset variable or any other text gives false. The answer sets OpenCV's
// thread count and also the label of the ratio table, so the two agree.
bool singleThreaded()
{
    const char* t = std::getenv("QUOL_THREADS");
    return t && std::string(t) == "1";
}

TyxDIBitmap& source(int n)
{
    static std::map<int, std::unique_ptr<TyxDIBitmap>> images;
    // A size seen for the first time inserts an empty pointer, which the next lines fill. The
    // image stays in the static map, so the returned reference remains valid until the program
    // ends.
    auto& img = images[n];
    if (!img) {
        img = std::make_unique<TyxDIBitmap>(n, n);
        // The start value depends only on the size, 12857 for 512, so every run gets the same
        // pixels.
        unsigned seed = 12345u + static_cast<unsigned>(n);
        for (int y = 0; y < n; ++y) {
            BYTE* row = img->Row(y);
            for (int x = 0; x < n; ++x) {
                seed = seed * 1664525u + 1013904223u;
                // The top byte is taken because the low bits of such a generator repeat quickly;
                // with an odd factor and an odd addend the lowest bit merely alternates.
                row[x] = static_cast<BYTE>(seed >> 24);
            }
        }
    }
    return *img;
}

using Op = std::function<void(TyxWorkbench&, TyxDIBitmap&)>;

struct OurOp {
    // Serves as part of the benchmark name and as the key by which a Pair finds its operator, so a
    // change here must be made in kPairs too.
    const char* name;
    Op run;
};

// The weights add up to 1 (8 * 0.1 + 0.2). The OpenCV kernel of the Conv/1 pair repeats these
// numbers and has to change with them, or the two sides compute different things.
double gKernel[3][3] = {{0.1, 0.1, 0.1}, {0.1, 0.2, 0.1}, {0.1, 0.1, 0.1}};
BYTE gThr[] = {40, 90, 160, 210};
// One value more than there are thresholds: four limits divide the grey scale into five ranges.
BYTE gCol[] = {0, 60, 120, 180, 240};

const OurOp kOurs[] = {
    {"Binarize", [](TyxWorkbench& w, TyxDIBitmap& s) { w.Binarize(s, 127, 0, 255); }},
    {"Bin_Window", [](TyxWorkbench& w, TyxDIBitmap& s) { w.Bin_Window(s, 60, 180, 0, 128, 255); }},
    {"Invert", [](TyxWorkbench& w, TyxDIBitmap& s) { w.Invert(s); }},
    {"Lin_Gw_Trans", [](TyxWorkbench& w, TyxDIBitmap& s) { w.Lin_Gw_Trans(s, 1.5f, -10.0f); }},
    {"Lin_Gw_Int/3", [](TyxWorkbench& w, TyxDIBitmap& s) { w.Lin_Gw_Int(s, 0, 255, 3); }},
    {"Equ_Gw_Tr", [](TyxWorkbench& w, TyxDIBitmap& s) { w.Equ_Gw_Tr(s); }},
    {"Gamma", [](TyxWorkbench& w, TyxDIBitmap& s) { w.Gamma(s, 2.2f); }},
    {"ReduceColor", [](TyxWorkbench& w, TyxDIBitmap& s) { w.ReduceColor(s, 3); }},
    {"Polyrize", [](TyxWorkbench& w, TyxDIBitmap& s) { w.Polyrize(s, gThr, 4, gCol); }},
    {"Bitplane", [](TyxWorkbench& w, TyxDIBitmap& s) { w.Bitplane(s, 7, 0, 0, 255); }},
    {"Rauschen", [](TyxWorkbench& w, TyxDIBitmap& s) { w.Rauschen(s, 10, 30); }},
    {"Calc_Histo",
     [](TyxWorkbench&, TyxDIBitmap& s) {
         // Static, so that constructing the histogram is not part of each timed call.
         static TyxHistogramm h;
         h.Calc_Histo(s);
         // The result is in h and not in the workbench, so one entry is read here to keep the
         // count from being optimised away.
         benchmark::DoNotOptimize(h[0]);
     }},
    {"RobertsKreuz", [](TyxWorkbench& w, TyxDIBitmap& s) { w.RobertsKreuz(s); }},
    {"Sobel", [](TyxWorkbench& w, TyxDIBitmap& s) { w.Sobel(s); }},
    {"Kirsch", [](TyxWorkbench& w, TyxDIBitmap& s) { w.Kirsch(s, 0); }},
    {"Laplace", [](TyxWorkbench& w, TyxDIBitmap& s) { w.Laplace(s); }},
    {"Mittelwert", [](TyxWorkbench& w, TyxDIBitmap& s) { w.Mittelwert(s, 1); }},
    {"Median", [](TyxWorkbench& w, TyxDIBitmap& s) { w.Median(s); }},
    {"Rang_Op/0", [](TyxWorkbench& w, TyxDIBitmap& s) { w.Rang_Op(s, 0); }},
    {"Rang_Op/8", [](TyxWorkbench& w, TyxDIBitmap& s) { w.Rang_Op(s, 8); }},
    {"Rang_Op/9", [](TyxWorkbench& w, TyxDIBitmap& s) { w.Rang_Op(s, 9); }},
    {"Conv/1", [](TyxWorkbench& w, TyxDIBitmap& s) { w.Conv(s, gKernel, 1); }},
    {"Conv/4", [](TyxWorkbench& w, TyxDIBitmap& s) { w.Conv(s, gKernel, 4); }},
    {"Ueberstich", [](TyxWorkbench& w, TyxDIBitmap& s) { w.Ueberstich(s); }},
    {"UeberSt3/1", [](TyxWorkbench& w, TyxDIBitmap& s) { w.UeberSt3(s, 1); }},
    {"Kontrast", [](TyxWorkbench& w, TyxDIBitmap& s) { w.Kontrast(s, 50); }},
    {"Monotonie", [](TyxWorkbench& w, TyxDIBitmap& s) { w.Monotonie(s, 5, 1); }},
};

#if QUOL_WITH_OPENCV
using CvOp = std::function<void(const cv::Mat&, cv::Mat&)>;

struct Pair {
    const char* ours;
    const char* cvName;
    // Highest wanted ratio of our time to OpenCV's. It is only printed, in the 4096 rows; nothing
    // fails when it is exceeded.
    double target;
    CvOp run;
};

const Pair kPairs[] = {
    {"Binarize", "threshold", 1.5, [](const cv::Mat& s, cv::Mat& d) { cv::threshold(s, d, 127, 255, cv::THRESH_BINARY); }},
    {"Median", "medianBlur 3", 2, [](const cv::Mat& s, cv::Mat& d) { cv::medianBlur(s, d, 3); }},
    {"Rang_Op/0", "erode 3x3", 2, [](const cv::Mat& s, cv::Mat& d) { cv::erode(s, d, cv::Mat()); }},
    {"Rang_Op/8", "dilate 3x3", 2, [](const cv::Mat& s, cv::Mat& d) { cv::dilate(s, d, cv::Mat()); }},
    {"Mittelwert", "blur 3x3", 1, [](const cv::Mat& s, cv::Mat& d) { cv::blur(s, d, cv::Size(3, 3)); }},
    {"Conv/1", "filter2D 3x3", 1,
     [](const cv::Mat& s, cv::Mat& d) {
         // Built in the first call only. The depth of -1 in the call below keeps the result at the
         // 8 bits of the source.
         static const cv::Mat k = (cv::Mat_<float>(3, 3) << 0.1f, 0.1f, 0.1f, 0.1f, 0.2f, 0.1f, 0.1f, 0.1f, 0.1f);
         cv::filter2D(s, d, -1, k);
     }},
    {"Sobel", "Sobel dx+dy, convertScaleAbs, add", 1,
     [](const cv::Mat& s, cv::Mat& d) {
         static cv::Mat gx, gy, ax, ay; // kept, as our operator keeps its workbench
         // Signed 16 bits are needed because a 3 x 3 Sobel sum of 8-bit pixels reaches from -1020
         // to 1020. The conversion then takes the absolute value and saturates, so -300 becomes
         // 255, and the final add saturates as well.
         cv::Sobel(s, gx, CV_16S, 1, 0);
         cv::Sobel(s, gy, CV_16S, 0, 1);
         cv::convertScaleAbs(gx, ax);
         cv::convertScaleAbs(gy, ay);
         cv::add(ax, ay, d);
     }},
    {"Laplace", "Laplacian 1 (16S), convertScaleAbs", 1,
     [](const cv::Mat& s, cv::Mat& d) {
         static cv::Mat l;
         cv::Laplacian(s, l, CV_16S, 1);
         cv::convertScaleAbs(l, d);
     }},
    {"Equ_Gw_Tr", "equalizeHist", 1, [](const cv::Mat& s, cv::Mat& d) { cv::equalizeHist(s, d); }},
    {"Calc_Histo", "calcHist", 1,
     [](const cv::Mat& s, cv::Mat& d) {
         const int channels[] = {0};
         const int bins[] = {256};
         // The upper bound is exclusive, so it must be 256 for the value 255 to be counted.
         const float range[] = {0, 256};
         const float* ranges[] = {range};
         cv::calcHist(&s, 1, channels, cv::Mat(), d, 1, bins, ranges);
     }},
};

cv::Mat cvSource(int n)
{
    TyxDIBitmap& img = source(n);
    cv::Mat m(n, n, CV_8UC1);
    // Copied row by row, since the rows of the two images need not be spaced alike in memory.
    for (int y = 0; y < n; ++y)
        std::copy(img.Row(y), img.Row(y) + n, m.ptr<unsigned char>(y));
    return m;
}
#endif

// For example "ours/Sobel/report_off@512". Registration and summary both go through here, which
// keeps their strings identical.
std::string key(const std::string& name, int n) { return name + "@" + std::to_string(n); }

// The registered name, without the suffix the library appends for real time.
std::string baseName(std::string name)
{
    const std::string suffix = "/real_time";
    // "ours/Sobel/report_off@512/real_time" becomes the string that key() made; with the suffix
    // left on, every lookup in the summary would miss.
    if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
        name.erase(name.size() - suffix.size());
    return name;
}

// Collects the real time (ms) of every benchmark for the summary: the median
// when repetitions are asked for, else the mean of the one run.
class Collector : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> ms;
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs) {
            const std::string name = baseName(r.run_name.str());
            // The adjusted time is in the run's own unit. Dividing by the units per second gives
            // seconds, and 1e3 makes milliseconds: 2.5 ms is 2.5 / 1000 * 1000 = 2.5.
            const double value = r.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r.time_unit) * 1e3;
            // Other aggregates, such as mean and standard deviation, match neither branch and are
            // passed over. Single repetitions overwrite one another in ms until a median is known.
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")
                medians[name] = value;
            else if (r.run_type == Run::RT_Iteration && !medians.count(name))
                ms[name] = value;
        }
        for (const auto& [name, value] : medians)
            ms[name] = value;
        // The base class still prints the usual console lines; without this call the run would
        // show no results until the summary.
        ConsoleReporter::ReportRuns(runs);
    }

private:
    // Kept across calls and apart from ms, so that a single repetition cannot replace a median.
    std::map<std::string, double> medians;
};

void registerOurs(const OurOp& op, int n, int report)
{
    const std::string name = std::string("ours/") + op.name + (report ? "/report_on" : "/report_off");
    // The lambda captures by value because it runs only after this function has returned, when
    // references to its parameters would be dangling.
    benchmark::RegisterBenchmark(key(name, n).c_str(), [op, n, report](benchmark::State& state) {
        // Image and workbench are set up before the timed loop, so neither filling the source nor
        // this allocation counts.
        TyxDIBitmap& src = source(n);
        TyxWorkbench wb(n, n);
        TyxApplication::bReportErr = report;
        for (auto _ : state) {
            op.run(wb, src);
            benchmark::ClobberMemory();
        }
        // The flag is global and is put back to 0, so that reporting does not stay on for whatever
        // runs next.
        TyxApplication::bReportErr = 0;
        state.SetItemsProcessed(state.iterations() * static_cast<long long>(n) * n);
    })->Unit(benchmark::kMillisecond)->UseRealTime();
}

#if QUOL_WITH_OPENCV
// Returns a pointer into kOurs, or null for an unknown name. The caller dereferences it unchecked,
// so every Pair must name an existing entry.
const OurOp* findOurs(const char* name)
{
    for (const OurOp& op : kOurs)
        if (std::string(op.name) == name)
            return &op;
    return nullptr;
}

#endif

void registerAll()
{
#if QUOL_WITH_OPENCV
    // Each compared pair runs back to back, so both see the same machine load.
    for (const Pair& p : kPairs)
        for (int n : kSizes) {
            registerOurs(*findOurs(p.ours), n, 0);
            const std::string name = std::string("opencv/") + p.cvName;
            benchmark::RegisterBenchmark(key(name, n).c_str(), [p, n](benchmark::State& state) {
                const cv::Mat src = cvSource(n);
                // Declared outside the loop: OpenCV reuses a destination of fitting size and type,
                // so only the first call allocates.
                cv::Mat dst;
                for (auto _ : state) {
                    p.run(src, dst);
                    benchmark::ClobberMemory();
                }
                state.SetItemsProcessed(state.iterations() * static_cast<long long>(n) * n);
            })->Unit(benchmark::kMillisecond)->UseRealTime();
        }
#endif
    for (const OurOp& op : kOurs)
        for (int n : kSizes)
            for (int report : {0, 1}) {
#if QUOL_WITH_OPENCV
                bool paired = false;
                // Only the reporting-off run of a compared operator was registered above. Sobel,
                // for instance, is skipped here for report 0 but still registered for report 1;
                // without the check it would be measured twice.
                for (const Pair& p : kPairs)
                    paired = paired || (report == 0 && std::string(p.ours) == op.name);
                if (paired)
                    continue;
#endif
                registerOurs(op, n, report);
            }
}

void printSummary(const Collector& c)
{
#if QUOL_WITH_OPENCV
    std::printf("\nours / OpenCV (reporting off, %s, OpenCV %d threads, %d cores)\n",
                singleThreaded() ? "QUOL_THREADS=1" : "all threads", cv::getNumThreads(), cv::getNumberOfCPUs());
    std::printf("| Operator | OpenCV | Size | Ours ms | OpenCV ms | Ratio | Target |\n|---|---|---|---|---|---|---|\n");
    for (const Pair& p : kPairs)
        for (int n : kSizes) {
            const auto o = c.ms.find(key(std::string("ours/") + p.ours + "/report_off", n));
            const auto v = c.ms.find(key(std::string("opencv/") + p.cvName, n));
            // A benchmark excluded by a filter has no entry, and a ratio needs both times, so the
            // row is dropped.
            if (o == c.ms.end() || v == c.ms.end())
                continue;
            char target[16] = "";
            if (n == 4096)
                std::snprintf(target, sizeof target, "<= %.1f", p.target);
            // A ratio below 1 means ours is faster: 3 ms against 2 ms prints 1.50.
            std::printf("| %s | %s | %d | %.2f | %.2f | %.2f | %s |\n", p.ours, p.cvName, n, o->second, v->second,
                        o->second / v->second, target);
        }
#else
    std::printf("\nOpenCV not found: no ratio table.\n");
#endif
    std::printf("\nreporting off / on (ms)\n| Operator | 512 off | 512 on | 4096 off | 4096 on |\n|---|---|---|---|---|\n");
    for (const OurOp& op : kOurs) {
        // Filled in the order of the column heads: 512 off, 512 on, 4096 off, 4096 on. A missing
        // time stays 0, and the row appears if at least one was measured. The 2048 times are not
        // shown here.
        double t[4] = {0, 0, 0, 0};
        int i = 0;
        for (int n : {512, 4096})
            for (const char* mode : {"/report_off", "/report_on"}) {
                const auto it = c.ms.find(key(std::string("ours/") + op.name + mode, n));
                t[i++] = it == c.ms.end() ? 0.0 : it->second;
            }
        if (t[0] + t[1] + t[2] + t[3] > 0) // left out by a filter otherwise
            std::printf("| %s | %.3f | %.3f | %.2f | %.2f |\n", op.name, t[0], t[1], t[2], t[3]);
    }
}

} // namespace

int main(int argc, char** argv)
{
    // Reporting on runs the wait cursor and the message pump, which want an application object.
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Created after the platform variable is set, because Qt reads it while the application object
    // is constructed. It also removes Qt's own options from argv before the benchmark library
    // parses the rest.
    QApplication app(argc, argv);
#if QUOL_WITH_OPENCV
    // QUOL_THREADS=1 compares one thread with one thread; otherwise both sides
    // use their default thread count.
    if (singleThreaded())
        cv::setNumThreads(1);
#endif
    registerAll();
    benchmark::Initialize(&argc, argv);
    Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    printSummary(collector);
    benchmark::Shutdown();
    return 0;
}
