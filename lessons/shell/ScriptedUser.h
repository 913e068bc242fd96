// The scripted user: plays a queue of answers whenever the program waits for
// the user, and records what the program showed. Tests run small lessons
// (a TyxMain body) through the real entry shell with it, and a program started
// with an answer file (AnswerFile.h) is driven by the same engine.
//
//     ScriptedUser user;
//     user.Step().EnterValue("12.9").Yes().Box(quol::kAnswerOk).CloseFrame();
//     const int code = user.Run([](LessonApplication& app) {
//         app.m_pCtrl->Wait(0);
//         ...
//     });
//     EXPECT_EQ(code, 0);
//     EXPECT_TRUE(user.Ok()) << user.Report();
//
// Where the program waits (quol::WaitPoint):
//   Blocking - a blocking wait of the library: the idle loop (menu command
//              103 enabled), a pad wait (BeginWait(0)), a click wait (BeginWait(1));
//   Poll     - a non-blocking look at the queue: Wait(0) in GO mode, PumpMsg;
//   Modal    - a modal dialog is on screen (message box, file chooser, ...).
//
// Answers are played strictly in order. Each knows where it may be played
// (Step only at a pad stop showing "STEP", Box only at a message box, ...);
// answers that are not for Poll points simply let polls pass. When the program
// blocks and the next answer does not fit (or none is left), the user records
// a failure, closes the open dialog and the frame, so the run always ends.
//
// Records: Boxes() (caption, text, icon of every message box answered),
// PadTexts() (the pad's text line at every pad stop), Transcript() (one line
// per played answer), Failures().
//
// An answer that opens a modal dialog (a menu command for the about box, a
// click that shows a message box) is followed by the answers for that dialog:
// the user is asked again from inside it. Every Run is bounded: after 60 s
// the run is ended with a failure.
//
// Extension point: a new kind of answer (a click in an image window, a list
// line, a matrix field) is an Answer with a test of where it applies and the
// action; add it with Add(), or add a named helper here that calls Add().
// Texts compared and typed are CP1252, like every text of the library.
#pragma once

#include "quol.h"
#include "MessageLoop.h"
#include "Platform.h"

#include <functional>
#include <string>
#include <vector>

class QDialog;
class QMainWindow;
class QWidget;

class ScriptedUser {
public:
    struct WaitState {
        quol::WaitPoint point;
        QWidget* modal; // the modal dialog at a Modal point, else null
    };
    struct Answer {
        std::string what;
        // Whether the answer can be played at this wait.
        std::function<bool(const WaitState&)> applies;
        std::function<void(ScriptedUser&, const WaitState&)> play;
        // Poll points that must pass before the answer is played at one.
        int skipPolls = 0;
        // Whether a Blocking point that does not fit is a failure (false: the
        // answer only waits for its point, e.g. a key press during a run).
        bool strict = true;
        // Where the answer came from (a line of an answer file), 0 if not known.
        int line = 0;
    };
    // The first failure of a run: why, where the program waited, and the
    // answer that was due (index into the answers; past the end: none left).
    struct FirstFailure {
        std::string why;
        std::string wait;
        std::size_t answer = 0;
        bool timedOut = false;
    };
    struct ShownBox {
        std::string caption;
        std::string text;
        unsigned icon; // quol::kBoxIcon... or 0
        bool yesNo;
    };

    ScriptedUser();
    ~ScriptedUser();
    ScriptedUser(const ScriptedUser&) = delete;
    ScriptedUser& operator=(const ScriptedUser&) = delete;

    // Pad stops (Wait): STEP, GO.
    ScriptedUser& Step();
    ScriptedUser& Go();
    // The Escape key: at a pad stop, or at a Poll point while running in GO
    // mode (after skipPolls polls).
    ScriptedUser& Escape(int skipPolls = 0);
    // The Enter key at any pad wait (it presses the button with the focus or the default one).
    ScriptedUser& Enter();
    // Value entry: type the text, then OK (unless a space already accepted it).
    ScriptedUser& EnterValue(const std::string& text);
    // Only type; a text with a space is accepted without OK.
    ScriptedUser& TypeValue(const std::string& text);
    ScriptedUser& CancelValue();
    // Yes/no question.
    ScriptedUser& Yes();
    ScriptedUser& No();
    // Arrow waits (UpdateValue, UpdateTwoValues, RemoteControl): a pad button by id, "Ende".
    ScriptedUser& Arrow(int id);
    ScriptedUser& End();
    // A message box: the button with this answer (quol::kAnswerOk/Yes/No).
    ScriptedUser& Box(int answer);
    // The file chooser: pick this file (a native path) or cancel.
    ScriptedUser& PickFile(const std::string& path);
    ScriptedUser& CancelFile();
    // A menu command of the frame by id; greyed is a failure.
    ScriptedUser& Menu(int id);
    // Close the frame (its close box) when the program waits next; with
    // whileRunning also at a Poll point (after skipPolls polls).
    ScriptedUser& CloseFrame(bool whileRunning = false, int skipPolls = 0);
    // Run a check (EXPECT_...) at the next blocking wait, without answering.
    ScriptedUser& Check(const std::string& what, std::function<void()> check);
    // Any other kind of answer.
    ScriptedUser& Add(Answer answer);
    // Takes the answer added last back off the queue (to combine answers).
    Answer TakeLast();

    // Image windows, while GetMousePos waits: a left or right click at client
    // coordinates (x, y), or a close request (the child's close shortcut), in
    // the window with this title ("" = the window that waits).
    ScriptedUser& ClickImage(int x, int y, bool right = false, const std::string& title = "");
    ScriptedUser& CloseImage(const std::string& title = "");
    // At any blocking wait without a dialog (a pad stop, a click wait): the
    // pointer moves to client (x, y) of the window with this title ("" = the
    // window that waits); "leave" moves it out of the window again.
    ScriptedUser& MoveOverImage(int x, int y, const std::string& title = "");
    ScriptedUser& LeaveImage(const std::string& title = "");
    // At a blocking wait without a dialog: a right click at (x, y) in the
    // window with this title; the context menu it opens is recorded
    // (ImageMenus()) and its entry with this text chosen ("" = closed again).
    // A failure when no menu opens.
    ScriptedUser& ImageMenu(const std::string& title, const std::string& entry, int x = 5, int y = 5);
    // The list box dialog: select a line (from 1) and leave the dialog open,
    // double-click a line, OK (after selecting line if it is > 0), "Abbrechen",
    // Escape, "Speichern" with this file ("" = cancel the save dialog).
    ScriptedUser& ListChoose(int line);
    ScriptedUser& ListDoubleClick(int line);
    ScriptedUser& ListOk(int line = 0);
    ScriptedUser& ListCancel();
    ScriptedUser& ListEscape();
    ScriptedUser& ListSave(const std::string& path);
    // The 3x3 matrix dialog: type the nine fields (none: keep the proposal),
    // then "OK" or "Abbrechen"; or press Escape or the close box (the dialog stays).
    ScriptedUser& Matrix(const std::vector<std::string>& fields, bool ok = true);
    ScriptedUser& MatrixEscape();
    ScriptedUser& MatrixCloseBox();
    // Run a check while a modal dialog of this template name is open.
    ScriptedUser& CheckDialog(const std::string& name, const std::string& what, std::function<void(QWidget*)> check);

    struct ShownList {
        std::string title;
        std::vector<std::string> lines;
    };
    // Every list box dialog answered, and the nine field texts of every matrix dialog answered.
    const std::vector<ShownList>& Lists() const { return m_lists; }
    const std::vector<std::vector<std::string>>& Matrices() const { return m_matrices; }
    // The entries (CP1252, "-" greyed) of every image context menu answered.
    const std::vector<std::vector<std::string>>& ImageMenus() const { return m_imageMenus; }

    // The open dialog with this template name (e.g. "IDD_TYXLISTBOX"), or null.
    static QDialog* OpenDialog(const std::string& name);
    // The client area (HWND widget) of the MDI child with this title, or null.
    static QWidget* ImageWindow(const std::string& title);
    // Pointer events on an image window's client area, as the platform sends them.
    static void MouseMove(QWidget* window, int x, int y);
    static void MouseLeave(QWidget* window);
    // One wheel turn of `delta` (120 a notch, positive away from the user).
    static void Wheel(QWidget* window, int x, int y, int delta, bool ctrl);
    // The frame's status line (CP1252).
    static std::string StatusText();
    // Whether an image window waits for a click (GetMousePos), and which.
    static bool AtClickWait();
    static QWidget* WaitingImageWindow();
    // A left or right click at client coordinates of an image window.
    static void SendClick(QWidget* target, int x, int y, bool right);
    // A picture of the frame with the pad and every open dialog on top, as a PNG.
    static bool Screenshot(const std::string& path);

    // Runs body as TyxMain of a lesson through the real entry shell and
    // returns the program's exit code. Unplayed answers are failures.
    // Both runs are the shell's (ScriptedUserRun.cpp): link quol_shell for them.
    int Run(std::function<void(LessonApplication&)> body, char* cmdLine = nullptr);
    // The same for a program's own lesson object.
    int RunProgram(LessonApplication& app, char* cmdLine);
    // The bound of every run (60 s unless set).
    void SetRunLimit(int seconds) { m_runLimitSeconds = seconds; }

    // Called at every wait (Poll points too) before it is answered, and
    // after each answer is played (with the state it was played at).
    std::function<void(const WaitState&)> onWait;
    std::function<void(const Answer&, const WaitState&)> onPlayed;
    // Called once, at the first failure (First() is set); without it the
    // user closes what is open so that the run ends.
    std::function<void()> onFailure;
    // How often TyxMain was called in the last Run.
    int Runs() const { return m_runs; }

    bool Ok() const { return m_failures.empty(); }
    std::string Report() const;
    const std::vector<std::string>& Failures() const { return m_failures; }
    const FirstFailure& First() const { return m_first; }
    const std::vector<Answer>& Answers() const { return m_answers; }
    // Where the program waits, in words (CP1252).
    static std::string Describe(const WaitState& state);
    const std::vector<ShownBox>& Boxes() const { return m_boxes; }
    const std::vector<std::string>& PadTexts() const { return m_padTexts; }
    const std::vector<std::string>& Transcript() const { return m_transcript; }

    // What is on screen now.
    static QMainWindow* Frame();
    static QWidget* Pad();
    static QWidget* PadItem(int id);
    static std::string PadItemText(int id); // CP1252
    static bool PadItemEnabled(int id);
    static int PadFocusId(); // id of the pad control with the focus, or 0
    static bool MenuEnabled(int id);
    // What the pad waits for: "STEP", "OK", "Ja", "Ende", or "" when it does not wait.
    static std::string PadWaitKind();
    static void ClickPad(int id);
    static void RecordBox(QWidget* box, std::vector<ShownBox>& into);

    // Marks a failure and closes whatever is open so that the run ends.
    void Fail(const std::string& why, const WaitState& state);

private:
    bool OnWait(quol::WaitPoint point, QWidget* modal);
    void NoteFailure(const std::string& why, const std::string& wait, bool timedOut = false);
    ScriptedUser& PadButton(const std::string& what, const std::string& kind, int id);

    std::vector<Answer> m_answers;
    std::size_t m_next = 0;
    static constexpr std::size_t kNone = std::size_t(-1);
    std::size_t m_playing = kNone; // the answer being played
    int m_pollsSeen = 0;
    bool m_closing = false;
    int m_spins = 0;
    int m_runs = 0;
    int m_runLimitSeconds = 60;
    quol::UserWaitHook m_previousHook;
    ScriptedUser* m_below = nullptr;
    FirstFailure m_first;
    std::vector<std::string> m_failures;
    std::vector<ShownBox> m_boxes;
    std::vector<std::string> m_padTexts;
    std::vector<std::string> m_transcript;
    std::vector<ShownList> m_lists;
    std::vector<std::vector<std::string>> m_matrices;
    std::vector<std::vector<std::string>> m_imageMenus;

    ScriptedUser& ListAnswer(const std::string& what, std::function<void(ScriptedUser&, QDialog*)> act);
    ScriptedUser& MatrixAnswer(const std::string& what, std::function<void(ScriptedUser&, QDialog*)> act);
    void RecordList(QDialog* dialog);
};
