/*
 * Defines the vocabulary of the answer files in one table, kWords, which drives the checking, the
 * queuing and the help texts alike. CheckAnswerLine finds the row of a line's first word, tests
 * the argument count and then the kind of the arguments. QueueAnswerLine repeats this check and
 * calls the row's queue function, which puts one answer on the scripted user's queue. An answer is
 * a pair of functions: applies tells whether it fits the current wait, play carries it out. Words
 * that fit several kinds of wait, such as ok or cancel, combine several answers into one with
 * AnyOf.
 */
#include "AnswerWords.h"

#include "AnswerFile.h"
#include "ChildWindow.h"
#include "Menus.h"
#include "ReplacingFile.h"
#include "Text.h"
#include "TyxBitmap24Window.h"
#include "TyxBitmapWindow.h"
#include "TyxChildMDI.h"
#include "TyxDIBitmap.h"
#include "TyxDIBitmap24.h"
#include "Window.h"

#include <QAbstractButton>
#include <QDialog>
#include <QFileDialog>
#include <QWidget>

#include <cstdlib>
#include <map>

namespace quol {
namespace {

using Answer = ScriptedUser::Answer;
using WaitState = ScriptedUser::WaitState;

// The pad's arrow buttons by the words after "arrow": the middle row changes
// the first value, the upper and lower rows the second; the remote control
// labels four of them as directions.
const std::map<std::string, int> kArrows = {
    {"<<", 1003}, {"<", 1002}, {">", 1000}, {">>", 1001},
    {"up >", 1004}, {"up >>", 1005}, {"down <", 1006}, {"down <<", 1007},
    {"left", 1003}, {"right", 1000}, {"up", 1004}, {"down", 1007},
};

constexpr int kQuitCommand = 101;
constexpr int kStartCommand = 103;
// Longest word, in bytes, that an error message quotes whole.
constexpr std::size_t kQuotedBytes = 60;

std::string Lower(std::string s) { return AnswerLower(std::move(s)); }
std::string Trim(const std::string& s) { return AnswerTrim(s); }

// The text after the first n words.
std::string Rest(const std::string& text, int n)
{
    // For "click 3 4 My image" and n = 3 the position ends up behind the 4, which leaves "My
    // image". Cutting the original text, instead of joining the split words, keeps repeated blanks
    // inside file names and titles. A text with no more than n words gives an empty result.
    std::size_t at = 0;
    for (int i = 0; i < n; ++i) {
        at = text.find_first_not_of(" \t", at);
        at = text.find_first_of(" \t", at);
        if (at == std::string::npos)
            return "";
    }
    return Trim(text.substr(at));
}

// The whole word must be used up by strtod: "12.9" and "1e3" pass, while "12x" fails because the
// end pointer stops at the x.
bool IsNumber(const std::string& s)
{
    if (s.empty())
        return false;
    char* end = nullptr;
    std::strtod(s.c_str(), &end);
    return end && *end == 0;
}

// Accepts digits alone, so signs and decimals are refused. The limit of six digits keeps atoi from
// overflowing, with 999999 as the largest value. On failure value stays untouched, and callers
// rely on the default they gave it.
bool IsCount(const std::string& s, int& value)
{
    if (s.empty() || s.size() > 6 || s.find_first_not_of("0123456789") != std::string::npos)
        return false;
    value = std::atoi(s.c_str());
    return true;
}

// Menu items by their text without '&' and "...", any case: "Start", "Beenden", "Nebeneinander".
QString MenuKey(const QString& text)
{
    // Both sides of a comparison pass through here, so "&Start..." from the menu and "START" from
    // an answer both become "start".
    QString key = text;
    key.remove('&');
    if (key.endsWith(QLatin1String("...")))
        key.chop(3);
    return key.trimmed().toCaseFolded();
}

// Finds the command id for a menu text or for a number, and returns 0 when the menu has no such
// item. CheckKind uses that 0 to refuse the line, so an id of 0 can't be asked for.
int MenuId(const std::string& name)
{
    int id = 0;
    const MenuTemplate* menu = FindMenuTemplate("APPLMENU");
    if (IsCount(name, id)) {
        // A number is taken only if an item of the menu carries it; other commands can't be sent
        // this way.
        for (int p = 0; menu && p < menu->popupCount; ++p)
            for (int i = 0; i < menu->popups[p].itemCount; ++i)
                if (menu->popups[p].items[i].id == id && id != 0)
                    return id;
        return 0;
    }
    const QString wanted = MenuKey(QString::fromUtf8(name.c_str()));
    for (int p = 0; menu && p < menu->popupCount; ++p)
        for (int i = 0; i < menu->popups[p].itemCount; ++i) {
            const MenuItemTemplate& item = menu->popups[p].items[i];
            // Items without an id or a text can't be chosen and are passed over. The template's
            // texts are CP1252 and the answer is UTF-8, hence the conversion before comparing.
            if (item.id && item.text &&
                MenuKey(QString::fromUtf8(Cp1252ToUtf8(item.text).c_str())) == wanted)
                return item.id;
        }
    return 0;
}

// The accept mode separates opening from saving, so that an "open" answer does not fit a save
// dialog and the other way round.
bool IsFileDialog(const WaitState& s, QFileDialog::AcceptMode mode)
{
    auto* dialog = qobject_cast<QFileDialog*>(s.modal);
    return s.point == WaitPoint::Modal && dialog && dialog->acceptMode() == mode;
}

// One answer out of several: the first that fits the wait plays.
Answer AnyOf(std::vector<Answer> choices)
{
    Answer any;
    // The choices are copied into both functions, because the answer is played long after the
    // vector of the caller is gone.
    any.applies = [choices](const WaitState& s) {
        for (const Answer& a : choices)
            if (a.applies(s))
                return true;
        return false;
    };
    // The choice isn't remembered from applies but searched again in the same order, so the order
    // of the list decides when several fit.
    any.play = [choices](ScriptedUser& user, const WaitState& s) {
        for (const Answer& a : choices)
            if (a.applies(s)) {
                a.play(user, s);
                return;
            }
    };
    return any;
}

// The button of an open dialog by its text ("OK", "Abbrechen"), without '&', any case.
Answer DialogButton(const std::string& text)
{
    const QString wanted = MenuKey(QString::fromUtf8(text.c_str()));
    // Shared by applies and play, so both look for the same button. Hidden buttons don't count,
    // and with no dialog open the result is null.
    auto find = [wanted](QWidget* dialog) -> QAbstractButton* {
        if (!dialog)
            return nullptr;
        for (QAbstractButton* b : dialog->findChildren<QAbstractButton*>())
            if (b->isVisible() && MenuKey(b->text()) == wanted)
                return b;
        return nullptr;
    };
    Answer a;
    // File dialogs are left out here because they have answers of their own. A greyed button still
    // fits, so that play can report it by name.
    a.applies = [find](const WaitState& s) {
        return s.point == WaitPoint::Modal && !qobject_cast<QFileDialog*>(s.modal) && find(s.modal);
    };
    a.play = [find, text](ScriptedUser& user, const WaitState& s) {
        QAbstractButton* b = find(s.modal);
        // Clicking a disabled button does nothing in Qt, so the dialog would stay open without any
        // message.
        if (!b->isEnabled())
            user.Fail("the button '" + Utf8ToCp1252(text) + "' is greyed", s);
        else
            b->click();
    };
    return a;
}

// The path is resolved when the answer is played, not when it is queued, so a file that the
// program itself wrote earlier in the run can be opened. Failing to resolve it ends in Fail, and
// the dialog is then not accepted.
Answer PickFile(const std::string& path, const std::string& folder, bool open,
                std::shared_ptr<std::vector<std::string>> saved)
{
    Answer a;
    const auto mode = open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave;
    a.applies = [mode](const WaitState& s) { return IsFileDialog(s, mode); };
    a.play = [path, folder, open, saved](ScriptedUser& user, const WaitState& s) {
        const std::string file = ResolveAnswerPath(path, folder, open);
        if (file.empty()) {
            user.Fail(open ? "file not found: " + Utf8ToCp1252(path)
                           : "no folder to save " + Utf8ToCp1252(path) + " in",
                      s);
            return;
        }
        // The resolved path is noted for AnswerFile::SavedFiles before the dialog closes.
        if (!open)
            saved->push_back(file);
        auto* dialog = qobject_cast<QFileDialog*>(s.modal);
        dialog->selectFile(QString::fromStdString(file));
        // QFileDialog declares accept as protected, while it is public in QDialog. The call is
        // virtual, so the file dialog's own version still runs.
        static_cast<QDialog*>(dialog)->accept();
    };
    return a;
}

// The image behind an image window's client widget, and its size.
bool ImageSize(QWidget* content, int& width, int& height)
{
    auto* child = static_cast<TyxChildMDI*>(GetWindowPointer(HandleOf(content)));
    if (auto* grey = dynamic_cast<TyxBitmapWindow*>(child); grey && grey->GetDIBitmap()) {
        width = grey->GetDIBitmap()->Width();
        height = grey->GetDIBitmap()->Height();
        return true;
    }
    if (auto* colour = dynamic_cast<TyxBitmap24Window*>(child); colour && colour->GetDIBitmap()) {
        width = colour->GetDIBitmap()->Width();
        height = colour->GetDIBitmap()->Height();
        return true;
    }
    return false;
}

// A click in image coordinates: the client point that the window maps back to (x, y).
Answer ImageClick(int x, int y, bool right, const std::string& title)
{
    Answer a;
    a.applies = [](const WaitState& s) {
        return s.point == WaitPoint::Blocking && !s.modal && ScriptedUser::AtClickWait();
    };
    a.play = [x, y, right, title](ScriptedUser& user, const WaitState& s) {
        const std::string cpTitle = Utf8ToCp1252(title);
        // Without a title the click goes to the window that is waiting for it.
        QWidget* target = title.empty() ? ScriptedUser::WaitingImageWindow() : ScriptedUser::ImageWindow(cpTitle);
        int width = 0, height = 0;
        if (!target || !ImageSize(target, width, height)) {
            user.Fail("no image window '" + cpTitle + "'", s);
            return;
        }
        // Valid coordinates run from 0 to width - 1 and height - 1; in an image 128 pixels wide, x
        // = 128 is already refused.
        if (x < 0 || y < 0 || x >= width || y >= height) {
            user.Fail("(" + std::to_string(x) + ", " + std::to_string(y) + ") lies outside the image of " +
                          std::to_string(width) + " x " + std::to_string(height) + " pixels",
                      s);
            return;
        }
        // The factors are window pixels per image pixel. Adding 0.5 aims at the middle of the
        // image pixel, away from rounding at its edges: 100 pixels shown 250 wide give rx = 2.5,
        // so x = 3 becomes int(3.5 * 2.5) = 8, and 8 / 2.5 = 3.2 leads back to pixel 3.
        const double rx = double(target->width()) / width;
        const double ry = double(target->height()) / height;
        ScriptedUser::SendClick(target, int((x + 0.5) * rx), int((y + 0.5) * ry), right);
    };
    return a;
}

// Builds an answer with the user's own helper, then takes it back to combine it.
Answer Take(ScriptedUser& user, ScriptedUser&) { return user.TakeLast(); }

// Escape can mean the key on the pad, the list box or the matrix dialog, so one answer covers all
// three.
void QueueEscape(ScriptedUser& user, const AnswerLine& line, const AnswerPlace&)
{
    int polls = 0;
    if (line.words.size() == 2)
        IsCount(line.words[1], polls);
    // The helper call stands in the argument of Take, so its answer is already on the queue when
    // the body of Take removes it again.
    Answer key = Take(user, user.Escape(polls));
    Answer list = Take(user, user.ListEscape());
    Answer matrix = Take(user, user.MatrixEscape());
    Answer any = AnyOf({key, list, matrix});
    // AnyOf builds a new answer and doesn't carry over the poll count of its choices, so it is set
    // again here.
    any.skipPolls = polls;
    user.Add(std::move(any));
}

// Collects what "ok" can confirm, with the general dialog button last, so that the specific
// answers are tried first.
void QueueOk(ScriptedUser& user, const AnswerLine&, const AnswerPlace&)
{
    std::vector<Answer> choices;
    choices.push_back(Take(user, user.Box(kAnswerOk)));
    choices.push_back(Take(user, user.ListOk()));
    // An empty list of values leaves the matrix as the program proposes it.
    choices.push_back(Take(user, user.Matrix({}, true)));
    // The value entry's OK takes the proposal as it stands.
    Answer entry;
    entry.applies = [](const WaitState& s) {
        return s.point == WaitPoint::Blocking && !s.modal && ScriptedUser::PadWaitKind() == "OK";
    };
    entry.play = [](ScriptedUser&, const WaitState&) { ScriptedUser::ClickPad(6); };
    choices.push_back(entry);
    choices.push_back(DialogButton("OK"));
    user.Add(AnyOf(std::move(choices)));
}

// Works like QueueOk, with the refusing side of each wait. The file dialog needs its own entry,
// since DialogButton does not fit file dialogs.
void QueueCancel(ScriptedUser& user, const AnswerLine&, const AnswerPlace&)
{
    std::vector<Answer> choices;
    choices.push_back(Take(user, user.CancelValue()));
    choices.push_back(Take(user, user.CancelFile()));
    choices.push_back(Take(user, user.ListCancel()));
    choices.push_back(Take(user, user.Matrix({}, false)));
    choices.push_back(DialogButton("Abbrechen"));
    user.Add(AnyOf(std::move(choices)));
}

// Serves both "ja" and "nein" and tells them apart by the first word, which the loader has already
// lowered. The question may come from the pad or from a message box.
void QueueYesNo(ScriptedUser& user, const AnswerLine& line, const AnswerPlace&)
{
    const bool yes = line.words[0] == "ja";
    Answer pad = Take(user, yes ? user.Yes() : user.No());
    Answer box = Take(user, user.Box(yes ? kAnswerYes : kAnswerNo));
    user.Add(AnyOf({pad, box}));
}

// "listbox 4" chooses a line, "listbox save list.txt" stores the list. CheckKind has made sure
// that a line that is no number starts with "save" and names a file.
void QueueListbox(ScriptedUser& user, const AnswerLine& line, const AnswerPlace& place)
{
    int number = 0;
    if (IsCount(line.words[1], number)) {
        user.ListOk(number);
        return;
    }
    const std::string name = Rest(line.text, 2);
    // Resolved while queuing, unlike the paths in PickFile, so the target folder must exist before
    // the run starts.
    const std::string file = ResolveAnswerPath(name, place.folder, false);
    // An empty name would cancel the save dialog; a missing folder is reported instead.
    user.ListSave(file.empty() ? name : file);
    // Taken back so that its play function can be replaced, while its test for the right wait
    // stays as it is.
    Answer save = user.TakeLast();
    if (file.empty()) {
        save.play = [name](ScriptedUser& u, const WaitState& s) {
            u.Fail("no folder to save " + Utf8ToCp1252(name) + " in", s);
        };
    } else {
        // The old play function is copied into the new one before the assignment replaces it. The
        // path is noted first, then the saving runs as before.
        save.play = [play = save.play, file, saved = place.saved](ScriptedUser& u, const WaitState& s) {
            saved->push_back(file);
            play(u, s);
        };
    }
    user.Add(std::move(save));
}

void QueueClick(ScriptedUser& user, const AnswerLine& line, const AnswerPlace&)
{
    const auto& w = line.words;
    // The coordinates need no test here, since CheckKind has accepted both as counts. What follows
    // them is the window title, blanks included, or empty for the waiting window.
    user.Add(ImageClick(std::atoi(w[1].c_str()), std::atoi(w[2].c_str()), w[0] == "rightclick", Rest(line.text, 3)));
}

void QueueClose(ScriptedUser& user, const AnswerLine& line, const AnswerPlace&)
{
    if (Lower(line.words[1]) == "frame")
        user.CloseFrame();
    else
        user.CloseImage(Utf8ToCp1252(Rest(line.text, 2)));
}

void QueueFile(ScriptedUser& user, const AnswerLine& line, const AnswerPlace& place)
{
    // The same function serves "open" and "save"; the first word decides the direction.
    user.Add(PickFile(Rest(line.text, 1), place.folder, line.words[0] == "open", place.saved));
}

// Texts here are UTF-8, as the answer file is: letters beyond ASCII are
// written as bytes, which the compiler's execution charset leaves alone.
const char* const kMenuItems =
    "(Start, Beenden, \xC3\x9C" "berlappend, Nebeneinander, Icons anordnen, Schlie\xC3\x9F" "en, Inhalt, \xC3\x9C" "ber)";

using Line = AnswerLine;
using Place = AnswerPlace;

// One row per word: the word, the least and the most arguments (-1 for no upper limit), their
// kind, the message for a misfit, the function that queues the answer, and the help rows. "arrow"
// allows two arguments because "up >" is split into two words. An empty help list means that the
// row of a related word describes both, as "ja" does for "nein". A null message belongs to words
// that take no arguments. A new kind of argument also needs a case in CheckKind.
const std::vector<AnswerWord> kWords = {
    {"step", 0, 0, AnswerArgs::None, nullptr, [](ScriptedUser& u, const Line&, const Place&) { u.Step(); },
     {{"`step`", "the pad waits with \"STEP\"", "presses STEP"}}},
    {"go", 0, 0, AnswerArgs::None, nullptr, [](ScriptedUser& u, const Line&, const Place&) { u.Go(); },
     {{"`go`", "the pad waits with \"STEP\"", "presses GO"}}},
    {"escape", 0, 1, AnswerArgs::Count, "'escape' takes at most a number of polls to let pass", QueueEscape,
     {{"`escape [N]`",
       "a pad wait; in GO mode while the program runs (after N looks at the queue); the list box or the matrix "
       "dialog",
       "the Escape key"}}},
    {"enter", 0, 0, AnswerArgs::None, nullptr, [](ScriptedUser& u, const Line&, const Place&) { u.Enter(); },
     {{"`enter`", "any pad wait", "the Enter key (the pad's default button)"}}},
    {"value", 1, -1, AnswerArgs::Text, "'value' needs the text to type, e.g. 'value 12.9'",
     [](ScriptedUser& u, const Line& l, const Place&) { u.EnterValue(Utf8ToCp1252(Rest(l.text, 1))); },
     {{"`value TEXT`", "the pad asks for a number (\"OK\"/\"Abbr.\")", "types TEXT into the field, then OK"}}},
    {"ok", 0, 0, AnswerArgs::None, nullptr, QueueOk,
     {{"`ok`",
       "a value entry (keeps the proposal), a message box with \"OK\", the list box (no line chosen), the matrix "
       "dialog (keeps the proposal), any dialog with an \"OK\" button",
       "OK"}}},
    {"cancel", 0, 0, AnswerArgs::None, nullptr, QueueCancel,
     {{"`cancel`",
       "a value entry (\"Abbr.\"), the file dialog, the list box or the matrix dialog (\"Abbrechen\"), any dialog "
       "with \"Abbrechen\"",
       "cancels"}}},
    {"ja", 0, 0, AnswerArgs::None, nullptr, QueueYesNo,
     {{"`ja`, `nein`", "a pad question (\"Ja\"/\"Nein\"), a message box with \"Ja\"/\"Nein\"", "answers it"}}},
    {"nein", 0, 0, AnswerArgs::None, nullptr, QueueYesNo, {}},
    {"arrow", 1, 2, AnswerArgs::Arrow,
     "'arrow' needs one of <<  <  >  >>  up >  up >>  down <  down <<  left  right  up  down",
     [](ScriptedUser& u, const Line& l, const Place&) { u.Arrow(kArrows.at(Lower(Rest(l.text, 1)))); },
     {{"`arrow <<`, `arrow <`, `arrow >`, `arrow >>`", "the pad waits with \"Ende\"",
       "the arrows of the first value (middle row)"},
      {"`arrow up >`, `arrow up >>`, `arrow down <`, `arrow down <<`", "the pad waits with \"Ende\"",
       "the arrows of the second value (upper and lower row)"},
      {"`arrow left`, `arrow right`, `arrow up`, `arrow down`", "the remote-control wait",
       "the four direction buttons"}}},
    {"ende", 0, 0, AnswerArgs::None, nullptr, [](ScriptedUser& u, const Line&, const Place&) { u.End(); },
     {{"`ende`", "the pad waits with \"Ende\"", "presses \"Ende\""}}},
    {"open", 1, -1, AnswerArgs::Text, "'open' needs a file name", QueueFile,
     {{"`open PATH`", "the file dialog for opening", "picks the file; it must exist"}}},
    {"save", 1, -1, AnswerArgs::Text, "'save' needs a file name", QueueFile,
     {{"`save PATH`", "the file dialog for saving", "saves under PATH; its folder must exist"}}},
    {"matrix", 9, 9, AnswerArgs::Numbers, "'matrix' needs nine numbers (row by row); 'ok' keeps the proposal",
     [](ScriptedUser& u, const Line& l, const Place&) {
         // Starts behind the first entry, which is the word "matrix" itself; the nine texts after
         // it have passed IsNumber.
         u.Matrix(std::vector<std::string>(l.words.begin() + 1, l.words.end()), true);
     },
     {{"`matrix A B C D E F G H I`", "the 3x3 matrix dialog", "types the nine numbers row by row, then OK"}}},
    {"listbox", 1, -1, AnswerArgs::ListLine, "'listbox' needs a line number (from 1) or 'save FILE'", QueueListbox,
     {{"`listbox N`", "the list box", "chooses line N (from 1), then OK"},
      {"`listbox save PATH`", "the list box",
       "\"Speichern\" into PATH (the message box after it is answered with OK)"}}},
    {"click", 2, -1, AnswerArgs::Point,
     "'click' needs the image coordinates X Y, then the window title if not the waiting one", QueueClick,
     {{"`click X Y [TITLE]`, `rightclick X Y [TITLE]`", "an image window waits for a click",
       "clicks image pixel (X, Y) (image coordinates, whatever the zoom) in the waiting window, or in the window "
       "with this title"}}},
    {"rightclick", 2, -1, AnswerArgs::Point,
     "'rightclick' needs the image coordinates X Y, then the window title if not the waiting one", QueueClick, {}},
    {"close", 1, -1, AnswerArgs::CloseWhat, "'close' needs 'frame' or 'image [TITLE]'", QueueClose,
     {{"`close image [TITLE]`", "an image window waits for a click", "the window's close request"},
      {"`close frame`", "any wait of the program", "the frame's close box"}}},
    {"menu", 1, -1, AnswerArgs::MenuItem, kMenuItems,
     [](ScriptedUser& u, const Line& l, const Place&) { u.Menu(MenuId(Rest(l.text, 1))); },
     {{"`menu NAME`", "any wait outside a dialog",
       "the menu command: `Start`, `Beenden`, `\xC3\x9C" "berlappend`, `Nebeneinander`, `Icons anordnen`, "
       "`Schlie\xC3\x9F" "en`, `Inhalt`, `\xC3\x9C" "ber` (without `&` and `...`), or its number"}}},
    {"start", 0, 0, AnswerArgs::None, nullptr, [](ScriptedUser& u, const Line&, const Place&) { u.Menu(kStartCommand); },
     {{"`start`, `beenden`", "the same", "\"&Start...\" and \"&Beenden\""}}},
    {"beenden", 0, 0, AnswerArgs::None, nullptr,
     [](ScriptedUser& u, const Line&, const Place&) { u.Menu(kQuitCommand); }, {}},
    {"button", 1, -1, AnswerArgs::Text, "'button' needs the button's text",
     [](ScriptedUser& u, const Line& l, const Place&) { u.Add(DialogButton(Rest(l.text, 1))); },
     {{"`button TEXT`", "a modal dialog", "the button with this text (the about box, the robot dialogs)"}}},
};

// Why the line's arguments do not fit its word.
std::string Misfit(const AnswerWord& word, const AnswerLine& line)
{
    // For menu items the row's text is the list of valid names, so it is put behind the name that
    // was not found.
    if (word.args == AnswerArgs::MenuItem)
        return "no menu item " + QuotedAnswer(Rest(line.text, 1)) + " " + word.misfit;
    return word.misfit ? word.misfit : QuotedAnswer(word.word) + " takes nothing after it";
}

// The arguments' kind, once their count fits; "" or why not.
std::string CheckKind(const AnswerWord& word, const AnswerLine& line)
{
    const auto& w = line.words;
    const std::size_t n = w.size();
    int count = 0;
    // Indexing w without a test is allowed in the cases below because CheckAnswerLine has compared
    // the count with minArgs first. Calling this function on its own would lose that protection.
    switch (word.args) {
    case AnswerArgs::None:
    case AnswerArgs::Text:
        return "";
    case AnswerArgs::Count:
        return n == 1 || IsCount(w[1], count) ? "" : Misfit(word, line);
    case AnswerArgs::Arrow:
        return kArrows.count(Lower(Rest(line.text, 1))) ? "" : Misfit(word, line);
    case AnswerArgs::Numbers:
        for (std::size_t i = 1; i < n; ++i)
            if (!IsNumber(w[i]))
                return QuotedAnswer(w[i]) + " is not a number";
        return "";
    case AnswerArgs::ListLine:
        // Lines count from 1, so "listbox 0" is refused. "listbox save" needs a third word, the
        // file name.
        if (n == 2 && IsCount(w[1], count) && count > 0)
            return "";
        return n >= 3 && Lower(w[1]) == "save" ? "" : Misfit(word, line);
    case AnswerArgs::Point:
        return IsCount(w[1], count) && IsCount(w[2], count) ? "" : Misfit(word, line);
    case AnswerArgs::CloseWhat:
        // "image" may be followed by a title, while "frame" must stand alone.
        return Lower(w[1]) == "image" || (n == 2 && Lower(w[1]) == "frame") ? "" : Misfit(word, line);
    case AnswerArgs::MenuItem:
        return MenuId(Rest(line.text, 1)) != 0 ? "" : Misfit(word, line);
    }
    return Misfit(word, line);
}

// Help texts carry backticks for the Markdown table; the console help drops them.
std::string Plain(const std::string& text)
{
    std::string out;
    for (char c : text)
        if (c != '`')
            out += c;
    return out;
}

} // namespace

// Quotes a word for a message. Longer ones are shortened through NamePrefix and marked with dots,
// so a line of thousands of bytes doesn't flood the output.
std::string QuotedAnswer(const std::string& word)
{
    if (word.size() <= kQuotedBytes)
        return "'" + word + "'";
    return "'" + NamePrefix(word, kQuotedBytes) + "...'";
}

const std::vector<AnswerWord>& AnswerWords() { return kWords; }

// Compares exactly, so the caller passes the word in lower case. The pointer leads into kWords and
// stays valid as long as the program runs; an unknown word gives null.
const AnswerWord* FindAnswerWord(const std::string& word)
{
    for (const AnswerWord& w : kWords)
        if (word == w.word)
            return &w;
    return nullptr;
}

// Returns an empty string for a line that fits, otherwise the reason, without file name or line
// number, which Load puts in front.
std::string CheckAnswerLine(const AnswerLine& line)
{
    if (line.words.empty())
        return "an empty answer";
    const AnswerWord* word = FindAnswerWord(line.words[0]);
    if (!word)
        return "unknown word " + QuotedAnswer(line.words[0]);
    // The count first: the kinds' checks index the words it allows.
    const int args = int(line.words.size()) - 1;
    // "matrix 1 2" has 2 arguments where 9 are needed and ends here. With a maxArgs of -1 the
    // upper test is skipped.
    if (args < word->minArgs || (word->maxArgs >= 0 && args > word->maxArgs))
        return Misfit(*word, line);
    return CheckKind(*word, line);
}

// Must leave exactly one answer on the queue, also for a bad line, because AnswerFile::Queue takes
// the last one back to label it.
void QueueAnswerLine(ScriptedUser& user, const AnswerLine& line, const AnswerPlace& place)
{
    const std::string why = CheckAnswerLine(line);
    if (!why.empty()) {
        // The loader refuses such a line; one queued anyway fails where it is played.
        ScriptedUser::Answer bad;
        // Fits any wait, so the failure is reported at the first wait that reaches it.
        bad.applies = [](const WaitState&) { return true; };
        bad.play = [why](ScriptedUser& u, const WaitState& s) { u.Fail(Utf8ToCp1252(why), s); };
        user.Add(std::move(bad));
        return;
    }
    // The lookup can't give null here, since the check above has already found the word.
    FindAnswerWord(line.words[0])->queue(user, line, place);
}

std::string AnswerWordsHelp()
{
    std::string out;
    for (const AnswerWord& w : kWords)
        for (const AnswerHelp& row : w.help)
            out += "  " + Plain(row.usage) + "\n      where: " + Plain(row.where) + "\n      does:  " + Plain(row.does) +
                   "\n";
    return out;
}

// Builds the same rows as AnswerWordsHelp, but as a Markdown table with the backticks kept.
std::string AnswerWordsTable()
{
    std::string out = "| Answer | Where it fits | What it does |\n|---|---|---|\n";
    for (const AnswerWord& w : kWords)
        for (const AnswerHelp& row : w.help)
            out += std::string("| ") + row.usage + " | " + row.where + " | " + row.does + " |\n";
    return out;
}

// Changes ASCII letters alone. The bytes of UTF-8 letters such as umlauts lie outside A to Z and
// pass unchanged, whatever the locale.
std::string AnswerLower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return s;
}

std::string AnswerTrim(const std::string& s)
{
    const auto b = s.find_first_not_of(" \t");
    // Without this test a text of blanks alone would make substr throw, since its start would be
    // npos.
    if (b == std::string::npos)
        return "";
    return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

} // namespace quol
