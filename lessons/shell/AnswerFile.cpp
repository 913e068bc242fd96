/*
 * Turns an answer file into queued answers for the scripted user, and the end of the run into a
 * message and an exit code. Load reads the lines, strips comments and has each remaining line
 * checked against the word table, so a bad line stops the loading before anything is queued. Queue
 * hands over the kept lines and stamps each answer with its text and line number. Outcome needs
 * these stamps, because it finds the failed answer by its index and names its line. The order is
 * therefore Load, Queue, the run, Outcome.
 */
#include "AnswerFile.h"

#include "Paths.h"
#include "RunRecorder.h"
#include "Text.h"

#include <QDir>
#include <QFileInfo>

#include <fstream>
#include <sstream>

namespace quol {
namespace {

using Answer = ScriptedUser::Answer;


// Longer than any path or text an answer names: a longer line is no answer,
// and reading it whole could take all the memory.
constexpr std::size_t kMaxLineBytes = 16384;

// One line without its LF, at most kMaxLineBytes kept; false at the end.
// `tooLong` tells that the line went on (the rest is not read).
bool ReadLine(std::istream& in, std::string& line, bool& tooLong)
{
    line.clear();
    tooLong = false;
    // Read byte by byte from the buffer, because std::getline would take in a line of any length
    // before its size could be checked.
    std::streambuf* buf = in.rdbuf();
    for (;;) {
        const int c = buf->sbumpc();
        if (c == std::char_traits<char>::eof())
            return !line.empty();
        if (c == '\n')
            return true;
        // 16384 bytes plus a CR still pass, as the LF is met before this test. Load drops the CR
        // and checks the length again, which catches 16385 bytes without one.
        if (line.size() == kMaxLineBytes + 1) { // room for the CR of a CR LF
            tooLong = true;
            return true;
        }
        line += char(c);
    }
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
        // A file to be written need not exist yet, but its folder must, and the path itself must
        // not be a folder.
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
        // A byte order mark would otherwise become part of the first word and make it unknown.
        if (number == 1 && raw.rfind("\xEF\xBB\xBF", 0) == 0)
            raw.erase(0, 3);
        // A comment starts with '#' at the beginning or after white space.
        for (std::size_t at = raw.find('#'); at != std::string::npos; at = raw.find('#', at + 1))
            if (at == 0 || raw[at - 1] == ' ' || raw[at - 1] == '\t') {
                // Reached for "ok # help", but not for "open a#1.bmp", where the # follows a
                // letter.
                raw.erase(at);
                break;
            }
        Line line{number, AnswerTrim(raw), {}};
        if (line.text.empty())
            continue;
        if (QString::fromUtf8(line.text.c_str()).contains(QChar::ReplacementCharacter)) {
            m_error = path + ":" + std::to_string(number) + ": the line is not UTF-8";
            return false;
        }
        std::istringstream words(line.text);
        for (std::string w; words >> w;)
            line.words.push_back(w);
        // The first word alone is lowered. File names and titles are cut from text, which keeps
        // its case.
        line.words[0] = AnswerLower(line.words[0]);
        if (const std::string why = CheckAnswerLine(line); !why.empty()) {
            m_error = path + ":" + std::to_string(number) + ": " + why;
            return false;
        }
        m_lines.push_back(std::move(line));
    }
    return true;
}

void AnswerFile::Queue(ScriptedUser& user) const
{
    // m_saved is shared with the queued answers, which add their paths as they are played, so
    // SavedFiles is complete after the run.
    const AnswerPlace place{m_folder, m_saved};
    for (const Line& line : m_lines) {
        QueueAnswerLine(user, line, place);
        // Taken back to be labelled and added again, which relies on QueueAnswerLine leaving
        // exactly one answer per line.
        ScriptedUser::Answer answer = user.TakeLast();
        answer.what = line.text;
        answer.line = line.number;
        user.Add(std::move(answer));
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
            out << "; the next answer was line " << answers[first.answer].line << " " << QuotedAnswer(answers[first.answer].what);
        message = OneLine(out.str());
        return kExitTimeLimit;
    }
    if (first.answer < answers.size()) {
        const Answer& a = answers[first.answer];
        out << m_path << ":" << a.line << ": " << QuotedAnswer(a.what) << ": ";
        // Two reasons are recognised by how they begin and reworded for the file's line; the
        // others are passed on as they are.
        if (first.why.rfind("the next answer is", 0) == 0)
            out << "does not fit here";
        else if (first.why.rfind("answer not played", 0) == 0)
            out << "never asked for: the program ended before";
        else
            out << why;
    } else {
        // The index lies past the last answer: the program waited once more than the file provides
        // for.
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
