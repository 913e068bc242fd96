// Start-up of the lesson programs: from the start of the process to the
// first wait of the lesson, and the peak resident memory by then. Each
// program runs with an empty answer file, so its first wait has no answer
// and it ends there at once (exit code 3). Offscreen always; on the X server
// of DISPLAY as well when one is set.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

const char* const kLessons[] = {"binarisierung_demo", "linear_demo",   "transform2d_demo", "faltung_demo",
                                "rangfolge_demo",     "zhk_demo",      "fertigung_demo"};

std::string AnswerFile()
{
    static std::string path = [] {
        char name[] = "/tmp/quol-bench-startup-XXXXXX";
        const int fd = mkstemp(name);
        if (fd >= 0) {
            const char text[] = "# no answer: the first wait ends the run\n";
            if (write(fd, text, sizeof text - 1) < 0) {
            }
            close(fd);
        }
        return std::string(name);
    }();
    return path;
}

struct Run {
    double seconds = 0;
    long peakKiB = 0;
    int code = -1;
};

// One start of the program in its own folder, as run-lesson starts it.
Run Start(const char* lesson, bool offscreen)
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        if (entry.rfind("QT_QPA_PLATFORM=", 0) == 0 || (offscreen && entry.rfind("DISPLAY=", 0) == 0) ||
            entry.rfind("QUOL_", 0) == 0)
            continue;
        env.push_back(entry);
    }
    if (offscreen)
        env.push_back("QT_QPA_PLATFORM=offscreen");
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    const std::string program = std::string(QUOL_PROGRAM_DIR) + "/" + lesson;
    const std::string answers = AnswerFile();
    std::vector<char*> argv = {const_cast<char*>(program.c_str()), const_cast<char*>("--answers"),
                               const_cast<char*>(answers.c_str()), nullptr};

    Run run;
    const auto begin = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        // Quiet: the expected "no answer left" line is not news here.
        if (!freopen("/dev/null", "w", stderr))
            _exit(126);
        if (chdir(QUOL_PROGRAM_DIR) != 0)
            _exit(127);
        execve(program.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    run.peakKiB = usage.ru_maxrss;
    run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

void StartToFirstWait(benchmark::State& state, const char* lesson, bool offscreen)
{
    long peak = 0;
    for (auto _ : state) {
        const Run run = Start(lesson, offscreen);
        if (run.code != 3) {
            state.SkipWithError(("the program ended with " + std::to_string(run.code) + ", not at its first wait").c_str());
            return;
        }
        state.SetIterationTime(run.seconds);
        peak = std::max(peak, run.peakKiB);
    }
    state.counters["peak_MB"] = double(peak) / 1024.0;
}

int Register()
{
    const bool display = std::getenv("DISPLAY") && *std::getenv("DISPLAY");
    for (const char* lesson : kLessons) {
        benchmark::RegisterBenchmark((std::string("StartToFirstWait/offscreen/") + lesson).c_str(), StartToFirstWait,
                                     lesson, true)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(10);
        if (display)
            benchmark::RegisterBenchmark((std::string("StartToFirstWait/x11/") + lesson).c_str(), StartToFirstWait,
                                         lesson, false)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond)
                ->Iterations(10);
    }
    return 0;
}

const int registered = Register();

} // namespace

BENCHMARK_MAIN();
