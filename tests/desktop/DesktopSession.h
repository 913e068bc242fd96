// One program under a real X server with a window manager, driven the way a
// student drives it: keys go to whatever window has the focus, clicks land at
// screen coordinates taken from the window geometry (xdotool), and no window
// is ever activated except by such a click.
//
// Texts given to a session are CP1252, like every text of the library.
//
// Every session has its own X display (Xvfb picks a free one), its own
// openbox, and a private bin/ + DATEN/ beside the help file; the program runs
// in bin/. It knows where the program waits from the program's wait trace
// (QUOL_WAIT_TRACE), and at every wait it checks that the window the student
// must answer is the active one before it types. A screenshot is taken at
// every step; they are kept in build/desktop-artifacts/<case> when the case
// fails. Every wait is bounded, and the destructor ends all processes. An
// input that had no effect fails the case: nothing is ever sent twice.
#pragma once

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <memory>
#include <string>
#include <vector>

struct ScreenRect {
    int x = 0, y = 0, w = 0, h = 0;
    bool Valid() const { return w > 0 && h > 0; }
};

class DesktopSession {
public:
    // Empty when the desktop tests can run here; otherwise the reason.
    static std::string Unavailable();

    explicit DesktopSession(const std::string& caseName);
    ~DesktopSession();
    DesktopSession(const DesktopSession&) = delete;
    DesktopSession& operator=(const DesktopSession&) = delete;

    // Starts the X server and the window manager; empty when they run,
    // otherwise why not (the case is then skipped).
    std::string StartDesktop();
    // Starts the program (a file in the program folder, or an absolute path)
    // in a fresh sandbox. False with a test failure if it does not start.
    bool Launch(const std::string& program, const std::vector<std::string>& arguments = {});
    // An environment variable for the program (before Launch).
    void SetProgramEnvironment(const std::string& name, const std::string& value);

    // Native path of a file in the session's DATEN.
    std::string Daten(const std::string& name) const;

    // Waits for the program's next wait of this kind ("pad", "modal", "click",
    // "idle") whose detail starts with `detail` (UTF-8), then until the window
    // titled `active` is the active one. Records a failure and returns false
    // when either does not come in time.
    bool At(const std::string& kind, const std::string& detail, const std::string& active);
    bool AtPad(const std::string& text) { return At("pad", text, "ControlPad"); }
    bool AtList(const std::string& caption) { return At("modal", caption, caption); }
    bool AtIdle() { return At("idle", "", kFrameTitle); }
    // Within the same wait (a dialog closed on top of another): until the
    // window titled `title` is the active one again.
    bool Active(const std::string& title);

    // Real input: xdotool key names ("Tab", "Return", "alt+s"), typed text,
    // a left click at screen coordinates.
    void Keys(const std::string& keys);
    void Type(const std::string& text);
    void Click(int x, int y, int button = 1);
    // A burst typed ahead in one xdotool run, whatever has the focus meanwhile:
    // `commands` are xdotool's own arguments ("key --delay 20 Return Tab").
    // What it answered is then read from the trace (Waits).
    void TypeAhead(const std::vector<std::string>& commands);
    // The waits the program reported so far, as "<kind>\t<detail>" (CP1252).
    std::vector<std::string> Waits() const { return TraceLines(); }

    // The client area of the visible top-level window with exactly this title.
    ScreenRect Window(const std::string& title);
    // A click into a dialog at a point given in its template's units, the
    // template being cx x cy units large.
    void ClickDialog(const std::string& title, double x, double y, double cx, double cy);
    // The window manager's close box of a top-level window.
    void ClickCloseBox(const std::string& title);
    // Actions the window manager offers for a window (_NET_WM_ALLOWED_ACTIONS).
    std::string AllowedActions(const std::string& title);
    // Minimises a top-level window, as its title-bar button does.
    void Minimize(const std::string& title);

    // The program's exit code; a failure and -1000 when it does not end in time.
    int WaitForExit(int seconds = 15);

    void Screenshot(const std::string& step);
    // Whether screenshots can be taken here (Pillow with X support).
    static bool CanScreenshot();
    // The top-left screen position of the first area of w x h pixels all of
    // the colour rgb (0xRRGGBB); invalid if there is none or no screenshot.
    ScreenRect FindArea(unsigned rgb, int w, int h);

    static constexpr const char* kFrameTitle = "Quol - Klassenbibliothek";

private:
    // Starts a tool (args[0]) on the session's display.
    void StartTool(QProcess& p, const std::vector<std::string>& args) const;
    std::string Run(const std::vector<std::string>& args, int timeoutMs = 8000);
    // Runs an input tool (xdotool key, type, click); a failure when it does
    // not run through.
    void Input(const std::vector<std::string>& args, bool remember = true);
    std::string Diagnosis();
    std::string NoEffect();
    bool StartDisplay();
    bool StartWindowManager();
    bool PrepareSandbox();
    std::vector<std::string> TraceLines() const;
    std::string ActiveTitle();
    std::string FocusTitle();
    bool WaitActive(const std::string& utf8Title, const std::string& what);
    unsigned long WindowId(const std::string& title);

    struct Clock {
        Clock();
        long long elapsed() const { return timer.elapsed(); }
        QElapsedTimer timer;
    } m_clock;
    std::string m_case;
    std::string m_artifacts;
    std::string m_display;
    QTemporaryDir m_root;
    std::unique_ptr<QProcess> m_xvfb;
    std::unique_ptr<QProcess> m_wm;
    std::unique_ptr<QProcess> m_program;
    std::vector<std::pair<std::string, std::string>> m_extraEnvironment;
    std::size_t m_traceSeen = 0;
    // The window of the wait reached last, and the inputs sent at it.
    std::string m_answering;
    std::vector<std::vector<std::string>> m_inputs;
    int m_step = 0;
    bool m_exited = false;
};
