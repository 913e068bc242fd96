// aibo_longrun: a program run under the real shell against the robot
// stand-in: camera updates, commands and sensor reads by the thousand, then
// a recorded stretch and its replay. It prints the resident memory along
// the way and its peak, and fails when the memory of the rounds grows (runs
// of 2000 rounds and more) or a call is not answered. Linked with
// LeakSanitizer, the end of the program reports any leak (and fails with
// its exit code).
//
//     build/run/bin/aibo_longrun [--iterations N]     (default 10000)
//     build/run/bin/aibo_longrun --busy-wait          (waits for a robot that
//         stays busy: for closing the frame during a robot wait by hand)
//     build/run/bin/aibo_longrun --global-busy        (a global robot object,
//         connected to a robot that stays busy, when the program ends)
//     build/run/bin/aibo_longrun --global-replay      (a global robot object
//         in the middle of a replay when the program ends)
#include "StandInProcess.h"

#include "LessonApplication.h"
#include "MessageLoop.h"
#include "TyxAibo.h"
#include "TyxControl.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <fstream>
#include <string>

namespace {

int g_result = 0;

// For --global-busy: a robot object that is a global of the program, as in
// many students' programs, and its stand-in, which goes after it.
// For --global-replay the folder of the replayed protocol, removed after it.
std::unique_ptr<aibo_sim::StandInProcess> g_busyRobot;
struct RemovedAtExit {
    std::filesystem::path path;
    ~RemovedAtExit()
    {
        std::error_code ec;
        if (!path.empty())
            std::filesystem::remove_all(path, ec);
    }
} g_replayFolder;
TyxAibo g_globalAibo;

// A field of /proc/self/status in kB ("VmRSS", "VmHWM").
long StatusKb(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.compare(0, key.size(), key) == 0)
            return std::atol(line.c_str() + key.size());
    return -1;
}

std::string ProgramFolder()
{
    std::error_code ec;
    return std::filesystem::read_symlink("/proc/self/exe", ec).parent_path().string();
}

class LongRun : public LessonApplication {
public:
    void TyxMain() override
    {
        if (m_pszCmdLine && std::strstr(m_pszCmdLine, "--busy-wait")) {
            BusyWait();
            return;
        }
        if (m_pszCmdLine && std::strstr(m_pszCmdLine, "--global-busy")) {
            GlobalBusy();
            return;
        }
        if (m_pszCmdLine && std::strstr(m_pszCmdLine, "--global-replay")) {
            GlobalReplay();
            return;
        }
        int iterations = 10000;
        if (m_pszCmdLine) {
            if (const char* at = std::strstr(m_pszCmdLine, "--iterations "))
                iterations = std::atoi(at + 13);
        }
        Run(iterations > 0 ? iterations : 1);
        // The run is over: the program ends instead of waiting for "&Start...".
        quol::PostQuitMessage(0);
    }

private:
    void Fail(const std::string& why)
    {
        std::printf("FEHLER: %s\n", why.c_str());
        g_result = 1;
    }

    // WaitForAibo on a robot whose "Wait" never drops: ends when the frame
    // is closed (or the robot stops answering).
    void BusyWait()
    {
        aibo_sim::StandInProcess standIn(ProgramFolder() + "/aibo_sim", {"--fault", "value-70000"});
        TyxAibo aibo;
        if (!standIn.Started() || !aibo.Connect(standIn.Address().c_str())) {
            Fail("keine Verbindung zum AIBO-Ersatz");
            return;
        }
        m_pCtrl->SetText("Warte auf AIBO ...");
        std::printf("wartet\n");
        std::fflush(stdout);
        aibo.WaitForAibo();
        std::printf("zu Ende gewartet\n");
        std::fflush(stdout);
    }

    // Connects the global robot object and leaves it connected: the program
    // then waits for "&Start..." or its end like every lesson.
    void GlobalBusy()
    {
        g_busyRobot = std::make_unique<aibo_sim::StandInProcess>(ProgramFolder() + "/aibo_sim",
                                                                 std::vector<std::string>{"--fault", "value-70000"});
        if (!g_busyRobot->Started() || !g_globalAibo.Connect(g_busyRobot->Address().c_str())) {
            Fail("keine Verbindung zum AIBO-Ersatz");
            return;
        }
        std::printf("verbunden\n");
        std::fflush(stdout);
    }

    // Replays the first of two recorded turns with the global robot object
    // and leaves the replay under way.
    void GlobalReplay()
    {
        g_replayFolder.path = std::filesystem::temp_directory_path() /
                              ("quol_replay_" + std::to_string(static_cast<long>(::getpid())));
        std::filesystem::create_directories(g_replayFolder.path);
        const std::string pro = (g_replayFolder.path / "lauf.pro").string();
        std::ofstream(pro, std::ios::binary) << "// Tyx Protokolldatei zur Simulation von AIBO\r\nToleranz: 0\r\n\r\n"
                                                "Connect\r\nTurn 10\r\nTurn 20\r\nDisconnect\r\n";
        if (!g_globalAibo.Simulation(pro.c_str(), -1, 0) || !g_globalAibo.Connect("127.0.0.1") ||
            !g_globalAibo.Turn(10)) {
            Fail("die Wiedergabe beginnt nicht");
            return;
        }
        std::printf("wiedergabe\n");
        std::fflush(stdout);
    }

    void Run(int iterations)
    {
        aibo_sim::StandInProcess standIn(ProgramFolder() + "/aibo_sim", {"--busy-ms", "0"});
        if (!standIn.Started()) {
            Fail(standIn.Error());
            return;
        }
        const auto start = std::chrono::steady_clock::now();
        long warmRss = -1, lastRss = -1;
        int stale = 0, unanswered = 0;
        {
            TyxAibo aibo;
            if (!aibo.Connect(standIn.Address().c_str())) {
                Fail("keine Verbindung zum AIBO-Ersatz");
                return;
            }
            std::printf("%8s %10s\n", "Runde", "RSS (kB)");
            for (int i = 0; i < iterations; ++i) {
                if (aibo.UpdateImage() != i)
                    ++unanswered;
                stale += aibo.IsNewImage() ? 0 : 1;
                bool ok = true;
                switch (i % 8) {
                case 0: ok = aibo.Walk(i % 30); break;
                case 1: ok = aibo.Turn(i % 90 - 45); break;
                case 2: ok = aibo.MoveHead(-(i % 60), i % 90 - 45, i % 20 - 10); break;
                case 3: ok = aibo.EyeLights(i & 1, i & 2, i & 4, i & 8, i & 16, i & 32); break;
                case 4: ok = aibo.GetBatteryRest() == 87; break;
                case 5: ok = aibo.GetHeadPitch() != 999; break;
                case 6: ok = !aibo.GetTouchHead() && aibo.InitTouchHead(); break;
                default: {
                    // The images handed out by value, as a program uses them.
                    TyxDIBitmap24 rgb = aibo.GetRGB24();
                    TyxDIBitmap hue = aibo.GetHue();
                    ok = rgb.Width() == 176 && hue.Height() == 144;
                }
                }
                if (!ok)
                    ++unanswered;
                if ((i + 1) % 1000 == 0 || i + 1 == iterations) {
                    const long rss = StatusKb("VmRSS");
                    if (warmRss < 0)
                        warmRss = rss;
                    lastRss = rss;
                    std::printf("%8d %10ld\n", i + 1, rss);
                    m_pCtrl->SetText(("Runde " + std::to_string(i + 1)).c_str());
                }
            }
            aibo.Disconnect();
        }
        RecordAndReplay(standIn);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const long endRss = StatusKb("VmRSS"), peak = StatusKb("VmHWM");
        std::printf("%d Runden in %.1f s; RSS nach der ersten Tausend %ld kB, nach der letzten Runde %ld kB, "
                    "nach Aufnahme und Wiedergabe %ld kB, Spitze %ld kB\n",
                    iterations, seconds, warmRss, lastRss, endRss, peak);
        if (stale > 0 || unanswered > 0)
            Fail(std::to_string(stale) + " Bilder nicht neu, " + std::to_string(unanswered) + " Aufrufe ohne Antwort");
        // Flat: after the first thousand rounds (tables, caches, fonts) the
        // memory of the rounds stays within 2 MB. A shorter run shows nothing.
        if (iterations >= 2000 && lastRss - warmRss > 2048)
            Fail("der Speicher waechst um " + std::to_string(lastRss - warmRss) + " kB");
    }

    // Fifty rounds recorded with their images, then replayed and compared.
    void RecordAndReplay(aibo_sim::StandInProcess& standIn)
    {
        const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                          ("quol_longrun_" + std::to_string(static_cast<long>(::getpid())));
        std::filesystem::create_directories(dir);
        const std::string pro = (dir / "lauf.pro").string();
        {
            TyxAibo aibo;
            aibo.Record(pro.c_str(), 0);
            aibo.Connect(standIn.Address().c_str());
            for (int i = 0; i < 50; ++i) {
                aibo.UpdateImage();
                aibo.Turn(i);
            }
            aibo.Disconnect();
            aibo.StopRecord();
        }
        try {
            TyxAibo aibo;
            aibo.Simulation(pro.c_str(), -1, 0);
            aibo.Connect("127.0.0.1");
            for (int i = 0; i < 50; ++i) {
                if (aibo.UpdateImage() != i || !aibo.Turn(i))
                    Fail("Wiedergabe weicht ab bei " + std::to_string(i));
            }
            aibo.Disconnect();
            Fail("die Wiedergabe endete nicht am aufgezeichneten Disconnect");
        } catch (TyxException& e) {
            if (!e.GetMsgString() || std::strcmp(e.GetMsgString(), "Ende der Simulation erreicht!") != 0)
                Fail(std::string("Wiedergabe: ") + (e.GetMsgString() ? e.GetMsgString() : "?"));
        }
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

LongRun theApp;

} // namespace

int main(int argc, char** argv)
{
    const int code = RunLessonShell(argc, argv);
    return code != 0 ? code : g_result;
}
