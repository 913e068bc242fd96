/*
 * Plays queued answers at the program's waits in place of a person. Constructing a user installs
 * OnWait as the library's wait hook, and the builder methods append answers, each a test of where
 * it applies plus an action. While m_closing is not set, OnWait tests the answer at m_next,
 * advances and then plays it; an action that opens a dialog re-enters OnWait, which goes on with
 * the following answer. A blocking or modal wait that does not fit normally ends in Fail, which
 * abandons the script and closes dialog and frame. After that OnWait only winds the program down.
 */
#include "ScriptedUser.h"

#include "Text.h"
#include "TyxControl.h"
#include "TyxWindowMDI.h"
#include "Window.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>

#include <sstream>

namespace {

// The pad reuses two buttons: 6 serves as STEP, OK, Ja or Ende and 7 as GO, Abbr. or Nein,
// depending on the wait. That is why kEnde equals kStep.
constexpr int kStep = 6;
constexpr int kGo = 7;
constexpr int kLine = 100;
constexpr int kEntry = 104;
constexpr int kEnde = 6;

std::string Cp(const QString& s) { return quol::Utf8ToCp1252(s.toStdString()); }
QString Uni(const std::string& s) { return QString::fromUtf8(quol::Cp1252ToUtf8(s.c_str())); }

// True only at a blocking wait without a dialog whose button 6 shows exactly this caption, so a
// Step is not played at a value entry, where the caption is "OK".
bool AtPad(const ScriptedUser::WaitState& s, const std::string& kind)
{
    return s.point == quol::WaitPoint::Blocking && !s.modal && ScriptedUser::PadWaitKind() == kind;
}

} // namespace

namespace {
// The users alive, newest first: each one's hook replaced the one below it.
ScriptedUser* g_topUser = nullptr;
} // namespace

ScriptedUser::ScriptedUser()
{
    // The hook captures this, so the object must stay at its address while it is installed. OnWait
    // does not call the replaced hook; it is kept only to be put back.
    m_previousHook =
        quol::SetUserWaitHook([this](quol::WaitPoint point, QWidget* modal) { return OnWait(point, modal); });
    m_below = g_topUser;
    g_topUser = this;
}

ScriptedUser::~ScriptedUser()
{
    if (g_topUser == this) {
        g_topUser = m_below;
        quol::SetUserWaitHook(std::move(m_previousHook));
        return;
    }
    // Not the newest: the one above takes over what this one replaced, so
    // that no hook of a user that is gone comes back.
    for (ScriptedUser* above = g_topUser; above; above = above->m_below)
        if (above->m_below == this) {
            // With users A, B and C created in that order, destroying B links C to A and gives C
            // the hook of A that B had replaced. Destroying C later then puts A back in charge.
            above->m_below = m_below;
            above->m_previousHook = std::move(m_previousHook);
            break;
        }
}

// Null means there is no main window, which OnWait takes as the sign that the frame is gone.
QMainWindow* ScriptedUser::Frame() { return qobject_cast<QMainWindow*>(quol::WidgetOf(TyxWindowMDI::GetFrame())); }
QWidget* ScriptedUser::Pad() { return quol::WidgetOf(TyxControl::hWndControl); }

QWidget* ScriptedUser::PadItem(int id)
{
    QWidget* pad = Pad();
    // Pad controls carry their id as object name, so id 104 is looked up as "104".
    return pad ? pad->findChild<QWidget*>(QString::number(id)) : nullptr;
}

std::string ScriptedUser::PadItemText(int id)
{
    return quol::GetDlgItemText(TyxControl::hWndControl, id, 1000);
}

bool ScriptedUser::PadItemEnabled(int id)
{
    QWidget* w = PadItem(id);
    return w && w->isEnabled();
}

int ScriptedUser::PadFocusId()
{
    QWidget* pad = Pad();
    // QWidget::focusWidget gives the child that has, or would get, the focus within the pad, even
    // while another window is active. A name that is not a number yields 0.
    QWidget* focus = pad ? pad->focusWidget() : nullptr;
    return focus ? focus->objectName().toInt() : 0;
}

bool ScriptedUser::MenuEnabled(int id) { return quol::IsMenuItemEnabled(TyxWindowMDI::GetMenuSteuerung(), id); }

std::string ScriptedUser::PadWaitKind()
{
    // The caption of button 6 tells the kind of wait. A missing or hidden pad, or a disabled
    // button 6, counts as not waiting and gives "".
    QWidget* pad = Pad();
    if (!pad || !pad->isVisible() || !PadItemEnabled(kStep))
        return "";
    return PadItemText(kStep);
}

void ScriptedUser::ClickPad(int id)
{
    // QAbstractButton::click does nothing on a disabled button and an unknown id is ignored, so a
    // caller that wants a failure must test first, as Arrow does.
    if (auto* button = qobject_cast<QAbstractButton*>(PadItem(id)))
        button->click();
}

void ScriptedUser::RecordBox(QWidget* widget, std::vector<ShownBox>& into)
{
    // Any dialog, or null, may be passed; what is not a message box is ignored. A box without an
    // icon is recorded with 0, and yesNo only tells whether it has a Yes button.
    auto* box = qobject_cast<QMessageBox*>(widget);
    if (!box)
        return;
    unsigned icon = 0;
    switch (box->icon()) {
    case QMessageBox::Critical: icon = quol::kBoxIconError; break;
    case QMessageBox::Question: icon = quol::kBoxIconQuestion; break;
    case QMessageBox::Warning: icon = quol::kBoxIconWarning; break;
    case QMessageBox::Information: icon = quol::kBoxIconInformation; break;
    default: break;
    }
    into.push_back(ShownBox{Cp(box->windowTitle()), Cp(box->text()), icon, box->button(QMessageBox::Yes) != nullptr});
}

ScriptedUser& ScriptedUser::Add(Answer answer)
{
    m_answers.push_back(std::move(answer));
    return *this;
}

ScriptedUser::Answer ScriptedUser::TakeLast()
{
    // The queue must not be empty, since back() needs an element.
    Answer last = std::move(m_answers.back());
    m_answers.pop_back();
    return last;
}

ScriptedUser& ScriptedUser::PadButton(const std::string& what, const std::string& kind, int id)
{
    // The kind is compared with button 6, but id is the button clicked: No waits for "Ja" on 6 and
    // then clicks 7.
    return Add({what, [kind](const WaitState& s) { return AtPad(s, kind); },
                [id](ScriptedUser&, const WaitState&) { ClickPad(id); }});
}

ScriptedUser& ScriptedUser::Step() { return PadButton("STEP", "STEP", kStep); }
ScriptedUser& ScriptedUser::Go() { return PadButton("GO", "STEP", kGo); }
ScriptedUser& ScriptedUser::CancelValue() { return PadButton("Abbr.", "OK", kGo); }
ScriptedUser& ScriptedUser::Yes() { return PadButton("Ja", "Ja", kStep); }
ScriptedUser& ScriptedUser::No() { return PadButton("Nein", "Ja", kGo); }
ScriptedUser& ScriptedUser::End() { return PadButton("Ende", "Ende", kEnde); }

ScriptedUser& ScriptedUser::Arrow(int id)
{
    return Add({"arrow " + std::to_string(id), [](const WaitState& s) { return AtPad(s, "Ende"); },
                [id](ScriptedUser& user, const WaitState& s) {
                    if (!PadItemEnabled(id))
                        user.Fail("pad button " + std::to_string(id) + " is disabled", s);
                    else
                        ClickPad(id);
                }});
}

ScriptedUser& ScriptedUser::Escape(int skipPolls)
{
    // Not strict, so a blocking wait that does not fit is let through rather than failed. A modal
    // dialog still fails it, because the test refuses dialogs.
    Answer a{"Escape",
             [](const WaitState& s) {
                 if (s.modal)
                     return false;
                 if (s.point == quol::WaitPoint::Poll)
                     return TyxControl::noStop == 1;
                 return s.point == quol::WaitPoint::Blocking && !PadWaitKind().empty();
             },
             [](ScriptedUser&, const WaitState&) {
                 QWidget* target = QApplication::focusWidget();
                 if (!target)
                     target = Pad() ? Pad() : static_cast<QWidget*>(Frame());
                 if (!target)
                     return;
                 // Posted rather than sent, so the key is handled by the program's own event loop
                 // after this action has returned. The event queue owns and deletes the events.
                 QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
                 QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier));
             },
             skipPolls, false};
    return Add(std::move(a));
}

ScriptedUser& ScriptedUser::Enter()
{
    return Add({"Enter",
                [](const WaitState& s) {
                    return s.point == quol::WaitPoint::Blocking && !s.modal && !PadWaitKind().empty();
                },
                [](ScriptedUser&, const WaitState&) {
                    // A pad exists here, since the test required a non-empty PadWaitKind; the
                    // fallback to the pad itself therefore has a target.
                    QWidget* target = Pad() ? Pad()->focusWidget() : nullptr;
                    if (!target)
                        target = Pad();
                    QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier));
                    QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier));
                }});
}

ScriptedUser& ScriptedUser::TypeValue(const std::string& text)
{
    return Add({"type '" + text + "'", [](const WaitState& s) { return AtPad(s, "OK"); },
                [text](ScriptedUser&, const WaitState&) {
                    if (auto* edit = qobject_cast<QLineEdit*>(PadItem(kEntry)))
                        edit->setText(Uni(text));
                }});
}

ScriptedUser& ScriptedUser::EnterValue(const std::string& text)
{
    return Add({"enter '" + text + "' + OK", [](const WaitState& s) { return AtPad(s, "OK"); },
                [text](ScriptedUser&, const WaitState&) {
                    // The wait kind is read again after typing, because the text alone can end the
                    // entry. Clicking regardless could press button 6 for whatever wait comes
                    // next.
                    if (auto* edit = qobject_cast<QLineEdit*>(PadItem(kEntry)))
                        edit->setText(Uni(text));
                    // A space in the text has ended the entry already.
                    if (PadWaitKind() == "OK" && quol::IsWindow(TyxControl::hWndControl))
                        ClickPad(kStep);
                }});
}

ScriptedUser& ScriptedUser::Box(int answer)
{
    return Add({"box answer " + std::to_string(answer),
                [](const WaitState& s) { return s.point == quol::WaitPoint::Modal && qobject_cast<QMessageBox*>(s.modal); },
                [answer](ScriptedUser& user, const WaitState& s) {
                    auto* box = qobject_cast<QMessageBox*>(s.modal);
                    // Recorded before the click, which closes the box.
                    RecordBox(box, user.m_boxes);
                    // Every answer other than Yes and No looks for the Ok button.
                    const auto standard = answer == quol::kAnswerYes  ? QMessageBox::Yes
                                          : answer == quol::kAnswerNo ? QMessageBox::No
                                                                      : QMessageBox::Ok;
                    if (QAbstractButton* button = box->button(standard))
                        button->click();
                    else
                        user.Fail("the box has no button for answer " + std::to_string(answer), s);
                }});
}

ScriptedUser& ScriptedUser::PickFile(const std::string& path)
{
    return Add({"pick file " + path,
                [](const WaitState& s) { return s.point == quol::WaitPoint::Modal && qobject_cast<QFileDialog*>(s.modal); },
                [path](ScriptedUser& user, const WaitState& s) {
                    auto* dialog = qobject_cast<QFileDialog*>(s.modal);
                    // The path is read as UTF-8, unlike the texts typed into the pad, which are
                    // CP1252.
                    const QString file = QString::fromStdString(path);
                    // Only opening needs an existing file; when saving, a new name is fine.
                    if (dialog->acceptMode() == QFileDialog::AcceptOpen && !QFileInfo(file).isFile()) {
                        user.Fail("cannot open " + path + ": no such file", s);
                        return;
                    }
                    dialog->selectFile(file);
                    // QFileDialog::accept is protected, so the call goes through the QDialog base;
                    // being virtual, it still runs the file dialog's own version.
                    static_cast<QDialog*>(dialog)->accept();
                }});
}

ScriptedUser& ScriptedUser::CancelFile()
{
    return Add({"cancel file",
                [](const WaitState& s) { return s.point == quol::WaitPoint::Modal && qobject_cast<QFileDialog*>(s.modal); },
                [](ScriptedUser&, const WaitState& s) { static_cast<QDialog*>(s.modal)->reject(); }});
}

ScriptedUser& ScriptedUser::Menu(int id)
{
    return Add({"menu " + std::to_string(id),
                [](const WaitState& s) { return s.point == quol::WaitPoint::Blocking && !s.modal; },
                [id](ScriptedUser& user, const WaitState& s) {
                    QMainWindow* frame = Frame();
                    // Menu actions are found by object name, the id in decimal. Both failures are
                    // reported here because trigger() on a disabled action would silently do
                    // nothing.
                    QAction* action = frame ? frame->findChild<QAction*>(QString::number(id)) : nullptr;
                    if (!action)
                        user.Fail("no menu item " + std::to_string(id), s);
                    else if (!action->isEnabled())
                        user.Fail("menu item " + std::to_string(id) + " is greyed", s);
                    else
                        action->trigger();
                }});
}

ScriptedUser& ScriptedUser::CloseFrame(bool whileRunning, int skipPolls)
{
    Answer a{"close frame",
             [whileRunning](const WaitState& s) {
                 if (s.point == quol::WaitPoint::Poll)
                     return whileRunning;
                 return s.point == quol::WaitPoint::Blocking && !s.modal;
             },
             [](ScriptedUser& user, const WaitState&) {
                 // Set before close(), so that a dialog raised while closing is dismissed by
                 // OnWait instead of taking the next answer.
                 user.m_closing = true;
                 if (QMainWindow* frame = Frame())
                     frame->close();
             },
             skipPolls, !whileRunning};
    return Add(std::move(a));
}

ScriptedUser& ScriptedUser::Check(const std::string& what, std::function<void()> check)
{
    return Add({"check " + what, [](const WaitState& s) { return s.point == quol::WaitPoint::Blocking; },
                [check](ScriptedUser&, const WaitState&) { check(); }});
}

std::string ScriptedUser::Describe(const WaitState& s)
{
    std::ostringstream out;
    switch (s.point) {
    case quol::WaitPoint::Modal:
        out << "modal dialog '" << (s.modal ? Cp(s.modal->windowTitle()) : "") << "'";
        if (auto* box = qobject_cast<QMessageBox*>(s.modal))
            out << " with text '" << Cp(box->text()) << "'";
        else if (auto* files = qobject_cast<QFileDialog*>(s.modal))
            out << (files->acceptMode() == QFileDialog::AcceptOpen ? " (open a file)" : " (save a file)");
        break;
    case quol::WaitPoint::Poll: out << "poll"; break;
    case quol::WaitPoint::Blocking:
        // The order decides: a pad wait wins over a click wait, and the idle loop is reported only
        // when neither holds.
        if (!PadWaitKind().empty())
            out << "pad wait '" << PadWaitKind() << "', text line '" << PadItemText(kLine) << "'";
        else if (AtClickWait()) {
            QWidget* window = WaitingImageWindow();
            // The title belongs to the parent of the client widget, not to the widget itself.
            QWidget* sub = window ? window->parentWidget() : nullptr;
            out << "click wait in image window '" << (sub ? Cp(sub->windowTitle()) : "") << "'";
        } else if (MenuEnabled(103))
            out << "idle loop";
        else
            out << "blocking wait";
        break;
    }
    return out.str();
}

void ScriptedUser::NoteFailure(const std::string& why, const std::string& wait, bool timedOut)
{
    const bool first = m_failures.empty();
    // While an answer is being played it takes the blame, otherwise the one that was due. With
    // none left, the index equals the number of answers.
    if (first)
        m_first = FirstFailure{why, wait, m_playing != kNone ? m_playing : m_next, timedOut};
    // Stored before onFailure runs, so the callback already sees Ok() false and First() filled.
    m_failures.push_back(wait.empty() ? why : why + " (program at " + wait + ")");
    if (first && onFailure)
        onFailure();
}

void ScriptedUser::Fail(const std::string& why, const WaitState& s)
{
    // Must come before m_next moves to the end, since NoteFailure stores m_next as the answer due.
    // Moving it also keeps RunProgram from reporting each remaining answer as not played.
    NoteFailure(why, Describe(s));
    // The rest of the script no longer fits either; the first failure says why.
    m_next = m_answers.size();
    // Set before anything is closed, as closing can lead to further waits, and those must take the
    // winding-down branch of OnWait.
    m_closing = true;
    if (auto* dialog = qobject_cast<QDialog*>(s.modal)) {
        RecordBox(dialog, m_boxes);
        dialog->done(0);
    }
    if (QMainWindow* frame = Frame())
        frame->close();
}

bool ScriptedUser::OnWait(quol::WaitPoint point, QWidget* modal)
{
    const WaitState state{point, modal};
    if (m_closing) {
        // Ending: dialogs are closed, everything else runs out by itself.
        if (auto* dialog = qobject_cast<QDialog*>(modal)) {
            RecordBox(dialog, m_boxes);
            dialog->done(0);
            return true;
        }
        // With the frame gone, a loop that still blocks is woken by a posted event so that it can
        // notice the end. The 1001st such wait records a failure and posts a quit message.
        if (point == quol::WaitPoint::Blocking && !Frame()) {
            if (++m_spins > 1000) {
                NoteFailure("the program keeps waiting after the frame was closed", "");
                quol::PostQuitMessage(0);
                return true;
            }
            QCoreApplication::postEvent(qApp, new QEvent(QEvent::User));
        }
        return false;
    }
    // Recorded per call and before any answer is played, so a stop that is asked about twice
    // appears twice.
    if (point == quol::WaitPoint::Blocking && !modal && !PadWaitKind().empty())
        m_padTexts.push_back(PadItemText(kLine));
    if (onWait)
        onWait(state);

    // Tested after onWait, so an answer added by that callback can still be played at this wait.
    if (m_next >= m_answers.size()) {
        if (point == quol::WaitPoint::Poll)
            return false;
        Fail("no answer left", state);
        return true;
    }
    // A reference into the vector: neither onPlayed nor the action may add or take back answers
    // while it is in use.
    Answer& answer = m_answers[m_next];
    if (point == quol::WaitPoint::Poll) {
        if (!answer.applies(state))
            return false;
        // Only polls where the answer applies are counted. With skipPolls 2, two of them pass and
        // the third plays the answer.
        if (m_pollsSeen < answer.skipPolls) {
            ++m_pollsSeen;
            return false;
        }
    } else if (!answer.applies(state)) {
        if (!answer.strict && point == quol::WaitPoint::Blocking)
            return false;
        Fail("the next answer is '" + answer.what + "'", state);
        return true;
    }
    // Advanced before playing, so a dialog opened by the action is met by the next answer and not
    // by this one again.
    ++m_next;
    m_pollsSeen = 0;
    // Described before playing, because the action changes what is on screen.
    m_transcript.push_back(answer.what + " at " + Describe(state));
    if (onPlayed)
        onPlayed(answer, state);
    // A failure inside the answer names this answer, also from a dialog it opens.
    const std::size_t outer = m_playing;
    m_playing = m_next - 1;
    answer.play(*this, state);
    // Restores the outer answer after a nested one: if answer 3 opens a box that answer 4 closes,
    // a later failure in 3 is still charged to 3.
    m_playing = outer;
    return true;
}

std::string ScriptedUser::Report() const
{
    std::ostringstream out;
    for (const auto& f : m_failures)
        out << "failure: " << f << "\n";
    for (const auto& t : m_transcript)
        out << "played: " << t << "\n";
    return out.str();
}
