// Answer files: a program's waits answered from a short text, one answer a
// line, so that a lesson or a student's program runs without a person (a
// teacher checking a class's programs, CI). The answers are played by the
// scripted user; each one is checked against the wait that asks for it.
//
//     # binarisation: three steps up, then the end
//     ok                    # the help list
//     open zellen.bmp       # the file dialog
//     arrow >
//     ende
//     step
//     beenden
//
// The words are listed in AnswerFile.cpp and in docs/teachers.md.
#pragma once

#include "ScriptedUser.h"

#include <memory>
#include <string>
#include <vector>

namespace quol {

// Exit codes of a program run with answers, beside 0 and 255 (-1).
enum : int {
    kExitUsage = 2,        // the command line, the answer file or the record folder cannot be used
    kExitAnswersMisfit = 3, // an answer did not fit its wait, or a wait had no answer left
    kExitTimeLimit = 4,     // the run did not end within its time limit
};

class AnswerFile {
public:
    // Reads and checks the whole file; false with Error() set when it cannot
    // be read or a line is not an answer.
    bool Load(const std::string& path);
    const std::string& Error() const { return m_error; }

    // Puts the answers on the user's queue, in order.
    void Queue(ScriptedUser& user) const;

    // What went wrong in the user's run, naming the file's line and the wait
    // (UTF-8), and the exit code for it; 0 and "" when the run went as answered.
    int Outcome(const ScriptedUser& user, std::string& message) const;

    const std::string& Path() const { return m_path; }
    // The files that save answers wrote to, as resolved (absolute).
    const std::vector<std::string>& SavedFiles() const { return *m_saved; }

    struct Line {
        int number;
        std::string text;               // the answer as written (UTF-8), comment removed
        std::vector<std::string> words; // split at white space
    };
    const std::vector<Line>& Lines() const { return m_lines; }

private:
    bool Check(const Line& line);
    void QueueLine(ScriptedUser& user, const Line& line) const;

    std::string m_path;
    std::string m_folder;
    std::string m_error;
    std::vector<Line> m_lines;
    std::shared_ptr<std::vector<std::string>> m_saved = std::make_shared<std::vector<std::string>>();
};

// A relative path of an answer resolved against, in order, the answer file's
// folder, the sample folder (DATEN beside the program's folder) and the folder
// that holds DATEN: for reading the first place where the file exists, for
// writing the first place where its folder exists. Empty if there is none.
std::string ResolveAnswerPath(const std::string& path, const std::string& answerFolder, bool forReading);

} // namespace quol
