#include "quol.h"

#include "AnswerFile.h"
#include "Application.h"
#include "MessageLoop.h"
#include "Platform.h"
#include "RunRecorder.h"
#include "ScriptedUser.h"
#include "Window.h"
#include "WorkFolder.h"

#include <QApplication>
#include <QFileInfo>

#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/time.h>
#include <unistd.h>

namespace {

LessonApplication* g_instance = nullptr;

// The program's own instance handle; resources are the library's in any case.
HINSTANCE ProgramInstance() { return reinterpret_cast<HINSTANCE>(std::uintptr_t(0x400000)); }

constexpr int kShowMaximized = 3;
constexpr int kShowNormal = 1;

} // namespace

LessonApplication::LessonApplication() { g_instance = this; }
LessonApplication* LessonApplication::Instance() { return g_instance; }

void LessonApplication::ResetForNewRun()
{
    delete m_pCtrl;
    m_pCtrl = nullptr;
    TyxControl::ResetClassState();
    quol::ResetMessageQueue();
    hMainWnd = nullptr;
    bWait = 0;
    bIsRunning = 0;
    bWaitCursor = 0;
    hCursor = quol::LoadStandardCursor(false);
    quol::SetCursor(hCursor);
    nZoom = 1.0;
    TyxChildMDI::InitPos();
    bColorsOK = 1;
}

namespace {
// Reaches the frame's class-wide handles to clear them once its run is over.
struct FrameHandles : TyxWindowMDI {
    static void Forget()
    {
        hWndFrame = nullptr;
        hWndClient = nullptr;
    }
};
} // namespace

int RunLesson(LessonApplication& app, char* cmdLine)
{
    LessonApplication::ResetForNewRun();

    TyxApplication::bReportErr = 1;
    app.Init(nullptr, ProgramInstance(), cmdLine, kShowNormal);
    int code = 0;
    {
        TyxWindowMDI frame;
        frame.Show(kShowMaximized);
        app.GetInfo(TyxWindowMDI::GetFrame());
        if (app.InitPalette()) {
            try {
                for (;;) {
                    try {
                        app.TyxMain();
                    } catch (TyxException& e) {
                        e.DispError();
                    }
                    if (TyxApplication::m_pCtrl)
                        TyxApplication::m_pCtrl->Hide();
                    if (!app.Execute())
                        break;
                    TyxApplication::SetZoom(1.0);
                    TyxChildMDI::InitPos();
                    TyxControl::noStop = 0;
                }
            } catch (TyxEndMainException&) {
                code = 0;
            } catch (...) {
                quol::ShowMessageBox(nullptr,
                                     "Unbekannte Exception!\n(Bereichsüberschreitung?)\n"
                                     "Die Exception wird weiter an Win32 gegeben!",
                                     "TyxException", quol::kBoxOk | quol::kBoxIconError);
                code = -1;
            }
        }
    }
    // The process would end here and take its windows along; a run inside a
    // longer-lived process must not leave them behind, nor a stale frame
    // handle that would make the next PumpMsg end a program that is over.
    quol::DestroyWindow(TyxWindowMDI::GetFrame());
    FrameHandles::Forget();
    return code;
}

namespace {

// The shell's own options, taken off the command line before the lesson sees it.
struct ShellOptions {
    std::string answers;
    std::string record;
    int timeLimit = 120;
};

const char* Env(const char* name)
{
    const char* value = std::getenv(name);
    return value && *value ? value : nullptr;
}

// What --help prints: the shell's options and the words of an answer file.
void PrintShellHelp(const char* argv0)
{
    const std::string name = argv0 ? QFileInfo(QString::fromLocal8Bit(argv0)).fileName().toStdString() : "lesson";
    std::printf("usage: %s [--answers FILE] [--record DIR] [--time-limit S]\n"
                "  --answers FILE    play the answers in FILE instead of waiting for a person (QUOL_ANSWERS)\n"
                "  --record DIR      write the record of the run into DIR (QUOL_RECORD)\n"
                "  --time-limit S    end an answer run after S seconds, default 120 (QUOL_TIME_LIMIT)\n"
                "Exit codes beside the lesson's own: %d the command line, the answer file or the record\n"
                "folder cannot be used; %d an answer did not fit its wait, or a wait had no answer left;\n"
                "%d the run did not end within its time limit.\n\n"
                "An answer file holds one answer a line, in the order the program asks; '#' begins a\n"
                "comment. The first word says what the answer is:\n%s",
                name.c_str(), quol::kExitUsage, quol::kExitAnswersMisfit, quol::kExitTimeLimit,
                quol::AnswerWordsHelp().c_str());
    std::fflush(stdout);
}

// False with a message for an option without its value or a bad number.
bool TakeShellOptions(int& argc, char** argv, ShellOptions& options, std::string& error)
{
    if (const char* v = Env("QUOL_ANSWERS"))
        options.answers = v;
    if (const char* v = Env("QUOL_RECORD"))
        options.record = v;
    std::string limit;
    if (const char* v = Env("QUOL_TIME_LIMIT"))
        limit = v;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help") {
            PrintShellHelp(argv[0]);
            std::exit(0);
        }
        std::string* into = nullptr;
        std::string name;
        for (auto [option, target] : {std::pair<const char*, std::string*>{"--answers", &options.answers},
                                      {"--record", &options.record}, {"--time-limit", &limit}})
            if (arg == option || arg.rfind(std::string(option) + "=", 0) == 0) {
                into = target;
                name = option;
            }
        if (!into) {
            argv[kept++] = argv[i];
            continue;
        }
        if (arg.size() > name.size()) {
            *into = arg.substr(name.size() + 1);
        } else if (i + 1 < argc) {
            *into = argv[++i];
        } else {
            error = name + " needs a value";
            return false;
        }
        if (into->empty()) {
            error = name + " needs a value";
            return false;
        }
    }
    argc = kept;
    argv[argc] = nullptr;
    if (!limit.empty()) {
        char* end = nullptr;
        const long seconds = std::strtol(limit.c_str(), &end, 10);
        if (!end || *end || seconds < 1 || seconds > 86400) {
            error = "--time-limit needs a number of seconds from 1 to 86400";
            return false;
        }
        options.timeLimit = int(seconds);
    }
    return true;
}

bool HasDisplay() { return Env("DISPLAY") || Env("WAYLAND_DISPLAY"); }

// The offscreen platform says so for every raise() and size hint, and a
// session without a desktop has no runtime folder.
QtMessageHandler g_previousHandler = nullptr;
void QuietOffscreen(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message.startsWith(QLatin1String("This plugin does not support")) ||
        message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set")))
        return;
    if (g_previousHandler)
        g_previousHandler(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

// The time limit for a program that computes without looking at its
// messages (the scripted user's own limit needs them): said on standard
// error and as the transcript's last line.
std::string g_timeLimitText;

void TimeLimitReached(int)
{
    quol::RunRecorder::EndFromSignal();
    if (write(2, g_timeLimitText.data(), g_timeLimitText.size()) < 0) {
    }
    _exit(quol::kExitTimeLimit);
}

// After `seconds` and a quarter: the scripted user's limit at `seconds`
// comes first where the program still handles its messages.
void ArmTimeLimit(int seconds)
{
    itimerval at{};
    at.it_value.tv_sec = seconds;
    at.it_value.tv_usec = 250000;
    setitimer(ITIMER_REAL, &at, nullptr);
}

void DisarmTimeLimit()
{
    itimerval off{};
    setitimer(ITIMER_REAL, &off, nullptr);
}

std::string ProgramName(const char* argv0)
{
    return argv0 ? QFileInfo(QString::fromLocal8Bit(argv0)).fileName().toStdString() : std::string();
}

// A record that could not be written whole is said so, and a run that
// ended well then does not end with 0: the student must not hand it in.
int RecordOutcome(const quol::RunRecorder& recorder, int code)
{
    if (recorder.WriteError().empty())
        return code;
    std::fprintf(stderr, "%s\n", recorder.WriteError().c_str());
    std::fflush(stderr);
    return code == 0 ? quol::kExitUsage : code;
}

// Nobody watches an answered run: without a display it runs offscreen, where
// the platform's chatter is kept off standard error.
void ChoosePlatform(bool answered)
{
    if (answered && !HasDisplay() && !Env("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (const char* platform = Env("QT_QPA_PLATFORM"); platform && std::strcmp(platform, "offscreen") == 0)
        g_previousHandler = qInstallMessageHandler(QuietOffscreen);
}

// The program ends through its own loops, not when Qt sees no window left;
// numbers are written and read the C way, whatever the user's locale says.
void SetUpQt()
{
    QApplication::setQuitOnLastWindowClosed(false);
    std::setlocale(LC_NUMERIC, "C");
}

// The lesson's command line: the arguments Qt and the shell left, one space apart.
void AppendArguments(std::string& cmdLine, int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            cmdLine += ' ';
        cmdLine += argv[i];
    }
}

// "..\\DATEN" and "..\\tyx.hlp" are relative to the current directory; an
// installed program gets a folder of the student's own. Paths given on the
// command line were taken before, relative to where the program was started.
// False (said and recorded) when an answered run has no folder.
bool EnterFolder(bool answered, quol::RunRecorder& recorder)
{
    if (!answered) {
        quol::EnterWorkFolder();
        return true;
    }
    // Nobody would answer the box that says why the folder is missing.
    std::string failure;
    if (!quol::EnterWorkFolder(&failure) && !failure.empty()) {
        const std::string why = "the work folder with the samples cannot be made: " + failure;
        std::fprintf(stderr, "%s\n", why.c_str());
        recorder.Finish(quol::kExitUsage, why);
        return false;
    }
    return true;
}

// A run with a person at the controls.
int RunWatched(quol::RunRecorder& recorder, bool recording, char* cmdLine)
{
    if (recording)
        recorder.WatchPerson();
    const int code = RunLesson(*g_instance, cmdLine);
    recorder.Finish(code, "");
    return RecordOutcome(recorder, code);
}

// The limit on the whole answered run, with the text and the record it ends with.
void ArmRunLimit(const quol::AnswerFile& answers, int seconds, quol::RunRecorder& recorder, bool recording)
{
    const std::string overrun =
        answers.Path() + ": the run did not end within " + std::to_string(seconds) + " s";
    g_timeLimitText = overrun + "\n";
    if (recording)
        recorder.PrepareEnd(quol::kExitTimeLimit, overrun);
    std::signal(SIGALRM, TimeLimitReached);
    ArmTimeLimit(seconds);
}

// The scripted user's hooks: a failure ends the run at once, and a recorded
// run notes every wait and answer.
void ConnectUser(ScriptedUser& user, quol::AnswerFile& answers, quol::RunRecorder& recorder, bool recording)
{
    // Closing a run whose answers went wrong in order would let the program
    // take the missing answer for an "Ende".
    user.onFailure = [&answers, &user, &recorder] {
        DisarmTimeLimit();
        std::string why;
        const int failed = answers.Outcome(user, why);
        std::fprintf(stderr, "%s\n", why.c_str());
        std::fflush(stderr);
        recorder.Finish(failed, why, answers.SavedFiles());
        _exit(RecordOutcome(recorder, failed));
    };
    if (recording) {
        user.onWait = [&recorder](const ScriptedUser::WaitState& s) { recorder.Wait(s); };
        user.onPlayed = [&recorder](const ScriptedUser::Answer& a, const ScriptedUser::WaitState&) {
            recorder.Answer(a.what);
        };
    }
}

// A run that the answer file plays, within the time limit.
int RunAnswered(quol::AnswerFile& answers, int timeLimit, quol::RunRecorder& recorder, bool recording,
                char* cmdLine)
{
    ArmRunLimit(answers, timeLimit, recorder, recording);
    int code = 0;
    std::string message;
    {
        ScriptedUser user;
        answers.Queue(user);
        user.SetRunLimit(timeLimit);
        ConnectUser(user, answers, recorder, recording);
        code = user.RunProgram(*g_instance, cmdLine);
        if (const int misfit = answers.Outcome(user, message))
            code = misfit;
    }
    DisarmTimeLimit();
    if (!message.empty())
        std::fprintf(stderr, "%s\n", message.c_str());
    recorder.Finish(code, message, answers.SavedFiles());
    return RecordOutcome(recorder, code);
}

} // namespace

int RunLessonShell(int argc, char** argv)
{
    ShellOptions options;
    std::string error;
    if (!TakeShellOptions(argc, argv, options, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return quol::kExitUsage;
    }
    quol::AnswerFile answers;
    const bool answered = !options.answers.empty();
    if (answered && !answers.Load(options.answers)) {
        std::fprintf(stderr, "%s\n", answers.Error().c_str());
        return quol::kExitUsage;
    }
    ChoosePlatform(answered);

    quol::Application qapp(argc, argv);
    SetUpQt();
    static std::string cmdLine;
    AppendArguments(cmdLine, argc, argv);
    if (!g_instance)
        return 0;

    quol::RunRecorder recorder;
    const bool recording = !options.record.empty();
    if (recording && !recorder.Open(options.record, ProgramName(argv[0]), error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return quol::kExitUsage;
    }
    if (!EnterFolder(answered, recorder))
        return quol::kExitUsage;
    if (recording)
        recorder.NoteDatenFiles();
    if (!answered)
        return RunWatched(recorder, recording, cmdLine.data());
    return RunAnswered(answers, options.timeLimit, recorder, recording, cmdLine.data());
}
