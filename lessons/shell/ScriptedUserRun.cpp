// The runs of the scripted user: a lesson through the shell's RunLesson,
// with the user answering its waits. Here in the shell, not in the answer
// engine, which reaches the program only through the wait hook.
#include "ScriptedUser.h"

#include "TyxApplication.h"

#include <QApplication>
#include <QDialog>
#include <QMainWindow>
#include <QTimer>

namespace {

class TestLesson : public LessonApplication {
public:
    explicit TestLesson(std::function<void(LessonApplication&)> body, int& runs) : m_body(std::move(body)), m_runs(runs) {}
    void TyxMain() override
    {
        ++m_runs;
        if (m_body)
            m_body(*this);
    }

private:
    std::function<void(LessonApplication&)> m_body;
    int& m_runs;
};

} // namespace

int ScriptedUser::Run(std::function<void(LessonApplication&)> body, char* cmdLine)
{
    m_runs = 0;
    TestLesson lesson(std::move(body), m_runs);
    return RunProgram(lesson, cmdLine);
}

int ScriptedUser::RunProgram(LessonApplication& app, char* cmdLine)
{
    m_closing = false;
    m_spins = 0;
    const int reporting = TyxApplication::bReportErr;
    // The bound of every run: a program stuck where no answer reaches it is ended.
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [this] {
        NoteFailure("the run did not end within " + std::to_string(m_runLimitSeconds) + " s", "", true);
        m_closing = true;
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            dialog->done(0);
        if (QMainWindow* frame = Frame())
            frame->close();
    });
    watchdog.start(m_runLimitSeconds * 1000);
    const int code = RunLesson(app, cmdLine);
    TyxApplication::bReportErr = reporting;
    for (std::size_t i = m_next; i < m_answers.size(); ++i)
        NoteFailure("answer not played: " + m_answers[i].what, "");
    m_next = m_answers.size();
    // The shell's objects must not outlive the lesson object of this run.
    LessonApplication::ResetForNewRun();
    return code;
}
