#include "AnswerFile.h"

#include "ChildWindow.h"
#include "Menus.h"
#include "Paths.h"
#include "ReplacingFile.h"
#include "RunRecorder.h"
#include "Text.h"
#include "TyxBitmap24Window.h"
#include "TyxBitmapWindow.h"
#include "TyxChildMDI.h"
#include "TyxDIBitmap.h"
#include "TyxDIBitmap24.h"
#include "Window.h"

#include <QAbstractButton>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QWidget>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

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

std::string Lower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return s;
}

std::string Trim(const std::string& s)
{
    const auto b = s.find_first_not_of(" \t");
    if (b == std::string::npos)
        return "";
    return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

// The text after the first n words.
std::string Rest(const std::string& text, int n)
{
    std::size_t at = 0;
    for (int i = 0; i < n; ++i) {
        at = text.find_first_not_of(" \t", at);
        at = text.find_first_of(" \t", at);
        if (at == std::string::npos)
            return "";
    }
    return Trim(text.substr(at));
}

// Longer than any path or text an answer names: a longer line is no answer,
// and reading it whole could take all the memory.
constexpr std::size_t kMaxLineBytes = 16384;
constexpr std::size_t kQuotedBytes = 60;

// A word as a message quotes it: its first letters, "..." for the rest.
std::string Quoted(const std::string& word)
{
    if (word.size() <= kQuotedBytes)
        return "'" + word + "'";
    return "'" + NamePrefix(word, kQuotedBytes) + "...'";
}

// One line without its LF, at most kMaxLineBytes kept; false at the end.
// `tooLong` tells that the line went on (the rest is not read).
bool ReadLine(std::istream& in, std::string& line, bool& tooLong)
{
    line.clear();
    tooLong = false;
    std::streambuf* buf = in.rdbuf();
    for (;;) {
        const int c = buf->sbumpc();
        if (c == std::char_traits<char>::eof())
            return !line.empty();
        if (c == '\n')
            return true;
        if (line.size() == kMaxLineBytes + 1) { // room for the CR of a CR LF
            tooLong = true;
            return true;
        }
        line += char(c);
    }
}

bool IsNumber(const std::string& s)
{
    if (s.empty())
        return false;
    char* end = nullptr;
    std::strtod(s.c_str(), &end);
    return end && *end == 0;
}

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
    QString key = text;
    key.remove('&');
    if (key.endsWith(QLatin1String("...")))
        key.chop(3);
    return key.trimmed().toCaseFolded();
}

int MenuId(const std::string& name)
{
    int id = 0;
    const MenuTemplate* menu = FindMenuTemplate("APPLMENU");
    if (IsCount(name, id)) {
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
            if (item.id && item.text &&
                MenuKey(QString::fromUtf8(Cp1252ToUtf8(item.text).c_str())) == wanted)
                return item.id;
        }
    return 0;
}

bool IsFileDialog(const WaitState& s, QFileDialog::AcceptMode mode)
{
    auto* dialog = qobject_cast<QFileDialog*>(s.modal);
    return s.point == WaitPoint::Modal && dialog && dialog->acceptMode() == mode;
}

// One answer out of several: the first that fits the wait plays.
Answer AnyOf(std::vector<Answer> choices)
{
    Answer any;
    any.applies = [choices](const WaitState& s) {
        for (const Answer& a : choices)
            if (a.applies(s))
                return true;
        return false;
    };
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
    auto find = [wanted](QWidget* dialog) -> QAbstractButton* {
        if (!dialog)
            return nullptr;
        for (QAbstractButton* b : dialog->findChildren<QAbstractButton*>())
            if (b->isVisible() && MenuKey(b->text()) == wanted)
                return b;
        return nullptr;
    };
    Answer a;
    a.applies = [find](const WaitState& s) {
        return s.point == WaitPoint::Modal && !qobject_cast<QFileDialog*>(s.modal) && find(s.modal);
    };
    a.play = [find, text](ScriptedUser& user, const WaitState& s) {
        QAbstractButton* b = find(s.modal);
        if (!b->isEnabled())
            user.Fail("the button '" + Utf8ToCp1252(text) + "' is greyed", s);
        else
            b->click();
    };
    return a;
}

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
        if (!open)
            saved->push_back(file);
        auto* dialog = qobject_cast<QFileDialog*>(s.modal);
        dialog->selectFile(QString::fromStdString(file));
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
        QWidget* target = title.empty() ? ScriptedUser::WaitingImageWindow() : ScriptedUser::ImageWindow(cpTitle);
        int width = 0, height = 0;
        if (!target || !ImageSize(target, width, height)) {
            user.Fail("no image window '" + cpTitle + "'", s);
            return;
        }
        if (x < 0 || y < 0 || x >= width || y >= height) {
            user.Fail("(" + std::to_string(x) + ", " + std::to_string(y) + ") lies outside the image of " +
                          std::to_string(width) + " x " + std::to_string(height) + " pixels",
                      s);
            return;
        }
        const double rx = double(target->width()) / width;
        const double ry = double(target->height()) / height;
        ScriptedUser::SendClick(target, int((x + 0.5) * rx), int((y + 0.5) * ry), right);
    };
    return a;
}

} // namespace

std::string ResolveAnswerPath(const std::string& path, const std::string& answerFolder, bool forReading)
{
    const QString given = QString::fromUtf8(path.c_str());
    std::vector<QString> candidates;
    if (QDir::isAbsolutePath(given)) {
        candidates.push_back(given);
    } else {
        const QString datenFolder = QString::fromUtf8(NativePath("..\\DATEN").c_str());
        for (const QString& base : {QString::fromUtf8(answerFolder.c_str()), datenFolder, QStringLiteral("..")})
            if (!base.isEmpty())
                candidates.push_back(QDir(base).filePath(given));
    }
    for (const QString& c : candidates) {
        // Case as on disk where the exact spelling does not exist ("daten/BUS128.bmp").
        // Every letter kept, also those CP1252 has no code for ("open дом.bmp").
        const QString native = QString::fromUtf8(NativePath(PathToCp1252(c.toStdString()).c_str()).c_str());
        const QFileInfo info(native);
        if (forReading ? info.isFile() : (!info.isDir() && info.dir().exists()))
            return QFileInfo(native).absoluteFilePath().toStdString();
    }
    return "";
}

bool AnswerFile::Load(const std::string& path)
{
    m_path = path;
    m_lines.clear();
    m_error.clear();
    // Checked before opening: a pipe would block the opening.
    std::ifstream in;
    if (IsRegularFile(path))
        in.open(path, std::ios::binary);
    if (!in.is_open()) {
        m_error = path + ": cannot read the answer file";
        return false;
    }
    m_folder = QFileInfo(QString::fromUtf8(path.c_str())).absolutePath().toStdString();
    std::string raw;
    int number = 0;
    bool tooLong = false;
    while (ReadLine(in, raw, tooLong)) {
        ++number;
        if (!raw.empty() && raw.back() == '\r')
            raw.pop_back();
        if (tooLong || raw.size() > kMaxLineBytes) {
            m_error = path + ":" + std::to_string(number) + ": the line is longer than " +
                      std::to_string(kMaxLineBytes) + " bytes";
            return false;
        }
        if (number == 1 && raw.rfind("\xEF\xBB\xBF", 0) == 0)
            raw.erase(0, 3);
        // A comment starts with '#' at the beginning or after white space.
        for (std::size_t at = raw.find('#'); at != std::string::npos; at = raw.find('#', at + 1))
            if (at == 0 || raw[at - 1] == ' ' || raw[at - 1] == '\t') {
                raw.erase(at);
                break;
            }
        Line line{number, Trim(raw), {}};
        if (line.text.empty())
            continue;
        if (QString::fromUtf8(line.text.c_str()).contains(QChar::ReplacementCharacter)) {
            m_error = path + ":" + std::to_string(number) + ": the line is not UTF-8";
            return false;
        }
        std::istringstream words(line.text);
        for (std::string w; words >> w;)
            line.words.push_back(w);
        line.words[0] = Lower(line.words[0]);
        if (!Check(line))
            return false;
        m_lines.push_back(std::move(line));
    }
    return true;
}

bool AnswerFile::Check(const Line& line)
{
    const auto& w = line.words;
    const std::string& word = w[0];
    const std::size_t n = w.size();
    auto fail = [&](const std::string& why) {
        m_error = m_path + ":" + std::to_string(line.number) + ": " + why;
        return false;
    };
    int count = 0;
    if (word == "step" || word == "go" || word == "enter" || word == "ok" || word == "cancel" || word == "ja" ||
        word == "nein" || word == "ende" || word == "start" || word == "beenden")
        return n == 1 || fail(Quoted(word) + " takes nothing after it");
    if (word == "escape")
        return n == 1 || (n == 2 && IsCount(w[1], count)) ||
               fail("'escape' takes at most a number of polls to let pass");
    if (word == "value")
        return n >= 2 || fail("'value' needs the text to type, e.g. 'value 12.9'");
    if (word == "arrow")
        return kArrows.count(Lower(Rest(line.text, 1))) ||
               fail("'arrow' needs one of <<  <  >  >>  up >  up >>  down <  down <<  left  right  up  down");
    if (word == "open" || word == "save")
        return n >= 2 || fail(Quoted(word) + " needs a file name");
    if (word == "matrix") {
        if (n != 10)
            return fail("'matrix' needs nine numbers (row by row); 'ok' keeps the proposal");
        for (std::size_t i = 1; i < n; ++i)
            if (!IsNumber(w[i]))
                return fail(Quoted(w[i]) + " is not a number");
        return true;
    }
    if (word == "listbox") {
        if (n == 2 && IsCount(w[1], count) && count > 0)
            return true;
        if (n >= 3 && Lower(w[1]) == "save")
            return true;
        return fail("'listbox' needs a line number (from 1) or 'save FILE'");
    }
    if (word == "click" || word == "rightclick") {
        int y = 0;
        if (n >= 3 && IsCount(w[1], count) && IsCount(w[2], y))
            return true;
        return fail(Quoted(word) + " needs the image coordinates X Y, then the window title if not the waiting one");
    }
    if (word == "close") {
        if (n >= 2 && (Lower(w[1]) == "image" || (n == 2 && Lower(w[1]) == "frame")))
            return true;
        return fail("'close' needs 'frame' or 'image [TITLE]'");
    }
    if (word == "menu")
        return (n >= 2 && MenuId(Rest(line.text, 1)) != 0) ||
               fail("no menu item " + Quoted(Rest(line.text, 1)) + " " +
                    Cp1252ToUtf8("(Start, Beenden, Überlappend, Nebeneinander, Icons anordnen, Schließen, "
                                 "Inhalt, Über)"));
    if (word == "button")
        return n >= 2 || fail("'button' needs the button's text");
    return fail("unknown word " + Quoted(w[0]));
}

void AnswerFile::Queue(ScriptedUser& user) const
{
    for (const Line& line : m_lines) {
        QueueLine(user, line);
        ScriptedUser::Answer answer = user.TakeLast();
        answer.what = line.text;
        answer.line = line.number;
        user.Add(std::move(answer));
    }
}

void AnswerFile::QueueLine(ScriptedUser& user, const Line& line) const
{
    const auto& w = line.words;
    const std::string& word = w[0];
    // Builds an answer with the user's own helper, then takes it back to combine it.
    auto take = [&user](ScriptedUser&) { return user.TakeLast(); };
    if (word == "step") {
        user.Step();
    } else if (word == "go") {
        user.Go();
    } else if (word == "enter") {
        user.Enter();
    } else if (word == "escape") {
        int polls = 0;
        if (w.size() == 2)
            IsCount(w[1], polls);
        Answer key = take(user.Escape(polls));
        Answer list = take(user.ListEscape());
        Answer matrix = take(user.MatrixEscape());
        Answer any = AnyOf({key, list, matrix});
        any.skipPolls = polls;
        user.Add(std::move(any));
    } else if (word == "value") {
        user.EnterValue(Utf8ToCp1252(Rest(line.text, 1)));
    } else if (word == "ok") {
        std::vector<Answer> choices;
        choices.push_back(take(user.Box(kAnswerOk)));
        choices.push_back(take(user.ListOk()));
        choices.push_back(take(user.Matrix({}, true)));
        // The value entry's OK takes the proposal as it stands.
        Answer entry;
        entry.applies = [](const WaitState& s) {
            return s.point == WaitPoint::Blocking && !s.modal && ScriptedUser::PadWaitKind() == "OK";
        };
        entry.play = [](ScriptedUser&, const WaitState&) { ScriptedUser::ClickPad(6); };
        choices.push_back(entry);
        choices.push_back(DialogButton("OK"));
        user.Add(AnyOf(std::move(choices)));
    } else if (word == "cancel") {
        std::vector<Answer> choices;
        choices.push_back(take(user.CancelValue()));
        choices.push_back(take(user.CancelFile()));
        choices.push_back(take(user.ListCancel()));
        choices.push_back(take(user.Matrix({}, false)));
        choices.push_back(DialogButton("Abbrechen"));
        user.Add(AnyOf(std::move(choices)));
    } else if (word == "ja" || word == "nein") {
        const bool yes = word == "ja";
        Answer pad = take(yes ? user.Yes() : user.No());
        Answer box = take(user.Box(yes ? kAnswerYes : kAnswerNo));
        user.Add(AnyOf({pad, box}));
    } else if (word == "ende") {
        user.End();
    } else if (word == "arrow") {
        user.Arrow(kArrows.at(Lower(Rest(line.text, 1))));
    } else if (word == "open" || word == "save") {
        user.Add(PickFile(Rest(line.text, 1), m_folder, word == "open", m_saved));
    } else if (word == "matrix") {
        user.Matrix(std::vector<std::string>(w.begin() + 1, w.end()), true);
    } else if (word == "listbox") {
        int number = 0;
        if (IsCount(w[1], number)) {
            user.ListOk(number);
        } else {
            const std::string name = Rest(line.text, 2);
            const std::string file = ResolveAnswerPath(name, m_folder, false);
            // An empty name would cancel the save dialog; a missing folder is reported instead.
            user.ListSave(file.empty() ? name : file);
            if (!file.empty()) {
                Answer save = user.TakeLast();
                auto play = save.play;
                save.play = [play, file, saved = m_saved](ScriptedUser& u, const WaitState& s) {
                    saved->push_back(file);
                    play(u, s);
                };
                user.Add(std::move(save));
            }
            if (file.empty()) {
                Answer bad = user.TakeLast();
                bad.play = [name](ScriptedUser& u, const WaitState& s) {
                    u.Fail("no folder to save " + Utf8ToCp1252(name) + " in", s);
                };
                user.Add(std::move(bad));
            }
        }
    } else if (word == "click" || word == "rightclick") {
        const bool right = word == "rightclick";
        user.Add(ImageClick(std::atoi(w[1].c_str()), std::atoi(w[2].c_str()), right, Rest(line.text, 3)));
    } else if (word == "close") {
        if (Lower(w[1]) == "frame")
            user.CloseFrame();
        else
            user.CloseImage(Utf8ToCp1252(Rest(line.text, 2)));
    } else if (word == "menu") {
        user.Menu(MenuId(Rest(line.text, 1)));
    } else if (word == "start") {
        user.Menu(kStartCommand);
    } else if (word == "beenden") {
        user.Menu(kQuitCommand);
    } else if (word == "button") {
        user.Add(DialogButton(Rest(line.text, 1)));
    }
}


int AnswerFile::Outcome(const ScriptedUser& user, std::string& message) const
{
    message.clear();
    if (user.Ok())
        return 0;
    const ScriptedUser::FirstFailure& first = user.First();
    const auto& answers = user.Answers();
    std::ostringstream out;
    const std::string wait = Cp1252ToUtf8(first.wait.c_str());
    const std::string why = Cp1252ToUtf8(first.why.c_str());
    if (first.timedOut) {
        out << m_path << ": " << why;
        if (first.answer < answers.size())
            out << "; the next answer was line " << answers[first.answer].line << " " << Quoted(answers[first.answer].what);
        message = OneLine(out.str());
        return kExitTimeLimit;
    }
    if (first.answer < answers.size()) {
        const Answer& a = answers[first.answer];
        out << m_path << ":" << a.line << ": " << Quoted(a.what) << ": ";
        if (first.why.rfind("the next answer is", 0) == 0)
            out << "does not fit here";
        else if (first.why.rfind("answer not played", 0) == 0)
            out << "never asked for: the program ended before";
        else
            out << why;
    } else {
        out << m_path << ": no answer left";
        if (!answers.empty())
            out << " after line " << answers.back().line;
    }
    if (!wait.empty())
        out << "; the program waits at: " << wait;
    message = OneLine(out.str());
    return kExitAnswersMisfit;
}

} // namespace quol
