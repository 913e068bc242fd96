// The words of an answer file, in one table: each word with the arguments it
// takes, what it queues for the scripted user and its help text. The loader
// checks a line against it, the player queues from it, and a program's --help
// and the table of answers in docs/teachers.md are written from it.
#pragma once

#include "ScriptedUser.h"

#include <memory>
#include <string>
#include <vector>

namespace quol {

// One answer: its line in the file and its words (the first in lower case).
struct AnswerLine {
    int number;
    std::string text;               // the answer as written (UTF-8), comment removed
    std::vector<std::string> words; // split at white space
};

// What an answer needs from its file to be queued.
struct AnswerPlace {
    std::string folder; // the answer file's folder, for relative paths
    std::shared_ptr<std::vector<std::string>> saved; // files that save answers write to
};

// What the words after the first must be; the count is checked first.
enum class AnswerArgs {
    None,       // nothing
    Count,      // a number of polls
    Text,       // the rest of the line, taken as it is
    Arrow,      // an arrow's name, one or two words
    Numbers,    // numbers
    ListLine,   // a line number from 1, or "save PATH"
    Point,      // image coordinates X Y, then a window title
    CloseWhat,  // "frame", or "image" and a title
    MenuItem,   // a menu item's text or number
};

// A row of the word's help, in Markdown, as the teachers' page gives it.
struct AnswerHelp {
    const char* usage;
    const char* where;
    const char* does;
};

struct AnswerWord {
    const char* word;
    int minArgs;
    int maxArgs; // -1: any number
    AnswerArgs args;
    const char* misfit; // the error for arguments that do not fit; null: "takes nothing after it"
    void (*queue)(ScriptedUser& user, const AnswerLine& line, const AnswerPlace& place);
    // No rows: the word is named in the rows of the word before.
    std::vector<AnswerHelp> help;
};

const std::vector<AnswerWord>& AnswerWords();
// Null for a word that is no answer.
const AnswerWord* FindAnswerWord(const std::string& word);

// "" when the line is an answer, else why not (without the file and line).
std::string CheckAnswerLine(const AnswerLine& line);
// Puts the line's answer on the user's queue; a line that is no answer
// queues an answer that fails where it is played.
void QueueAnswerLine(ScriptedUser& user, const AnswerLine& line, const AnswerPlace& place);

// The words for --help (plain text) and as the teachers' page's Markdown table.
std::string AnswerWordsHelp();
std::string AnswerWordsTable();

// A word as a message quotes it: its first letters, "..." for the rest.
std::string QuotedAnswer(const std::string& word);

// Words match in any case; answer lines are read without the blanks around them.
std::string AnswerLower(std::string s);
std::string AnswerTrim(const std::string& s);

} // namespace quol
