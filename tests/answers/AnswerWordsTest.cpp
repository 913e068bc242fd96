// The table of answer words: what the loader takes and refuses, what the
// player does with a line the loader never saw, and the teachers' page's table and
// a program's --help written from it.
#include "AnswerFile.h"
#include "AnswerWords.h"
#include "ScriptedUser.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

struct LineCase {
    const char* line;
    const char* error; // "" for an answer the loader takes
};

const LineCase kLines[] = {
    {"STEP", ""},
    {"escape 3", ""},
    {"arrow up >>", ""},
    {"matrix 1 0 0 0 1 0 0.5 -2 1", ""},
    {"listbox save liste.txt", ""},
    {"rightclick 3 4 Quellbild 2", ""},
    {"close image", ""},
    {"menu \xC3\x9C" "berlappend", ""},
    {"step 2", "'step' takes nothing after it"},
    {"escape viele", "'escape' takes at most a number of polls to let pass"},
    {"escape 1 2", "'escape' takes at most a number of polls to let pass"},
    {"arrow sideways", "'arrow' needs one of <<  <  >  >>  up >  up >>  down <  down <<  left  right  up  down"},
    {"arrow up > >", "'arrow' needs one of"},
    {"matrix 1 0 0 0 1 0 0 0 x", "'x' is not a number"},
    {"matrix 1 0 0 0 1 0 0 0 1 1", "'matrix' needs nine numbers (row by row); 'ok' keeps the proposal"},
    {"listbox 0", "'listbox' needs a line number (from 1) or 'save FILE'"},
    {"listbox save", "'listbox' needs a line number (from 1) or 'save FILE'"},
    {"click 3", "'click' needs the image coordinates X Y, then the window title if not the waiting one"},
    {"rightclick 3 y", "'rightclick' needs the image coordinates X Y"},
    {"close", "'close' needs 'frame' or 'image [TITLE]'"},
    {"close frame now", "'close' needs 'frame' or 'image [TITLE]'"},
    {"open", "'open' needs a file name"},
    {"menu", "no menu item '' (Start, Beenden"},
    {"menu Nirgends", "no menu item 'Nirgends' (Start, Beenden, \xC3\x9C" "berlappend,"},
    {"weiter", "unknown word 'weiter'"},
};

void PrintTo(const LineCase& c, std::ostream* os) { *os << c.line; }

class AnswerLines : public ::testing::TestWithParam<LineCase> {};

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

} // namespace

TEST_P(AnswerLines, AreTakenOrRefusedWithTheFilesLine)
{
    const LineCase& c = GetParam();
    QTemporaryDir folder;
    const std::string path = QDir(folder.path()).filePath("antworten.txt").toStdString();
    {
        std::ofstream out(path, std::ios::binary);
        out << "ok\n" << c.line << "\n";
    }
    quol::AnswerFile file;
    const bool loaded = file.Load(path);
    if (!*c.error) {
        EXPECT_TRUE(loaded) << file.Error();
        ASSERT_EQ(file.Lines().size(), 2u);
        return;
    }
    EXPECT_FALSE(loaded);
    EXPECT_EQ(file.Error().rfind(path + ":2: " + c.error, 0), 0u) << file.Error();
}

INSTANTIATE_TEST_SUITE_P(Table, AnswerLines, ::testing::ValuesIn(kLines));

// A line that is no answer, queued without the loader, fails where it is
// played with the loader's reason, and the run still ends.
TEST(AnswerWords, TheQueueChecksALineTheLoaderNeverSaw)
{
    ScriptedUser user;
    quol::QueueAnswerLine(user, {7, "click 3", {"click", "3"}}, {"", nullptr});
    user.Run([](LessonApplication& app) { app.m_pCtrl->Wait(0); });
    EXPECT_FALSE(user.Ok());
    EXPECT_NE(user.Report().find("'click' needs the image coordinates"), std::string::npos) << user.Report();
}

// The teachers' page's table of answers is the one the program knows.
TEST(AnswerWords, TheTeachersPageTableIsTheTable)
{
    const std::string page = ReadText(QUOL_SOURCE_DIR "/docs/teachers.md");
    const std::string table = quol::AnswerWordsTable();
    const std::string header = table.substr(0, table.find('\n') + 1);
    const std::size_t at = page.find(header);
    ASSERT_NE(at, std::string::npos) << "docs/teachers.md has no table starting with " << header;
    std::size_t end = at;
    while (end < page.size() && page[end] == '|')
        end = page.find('\n', end) + 1;
    EXPECT_EQ(page.substr(at, end - at), table) << "the table in docs/teachers.md should read:\n" << table;
}

// --help needs no display and names every word of the table.
TEST(AnswerWords, ALessonsHelpListsTheWords)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    env.remove("QT_QPA_PLATFORM");
    process.setProcessEnvironment(env);
    process.start(QString(QUOL_PROGRAM_DIR) + "/binarisierung_demo", {"--help"});
    ASSERT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    const std::string help = process.readAllStandardOutput().toStdString();
    EXPECT_NE(help.find("--answers FILE"), std::string::npos) << help;
    EXPECT_NE(help.find(quol::AnswerWordsHelp()), std::string::npos) << help;
    // A word without its own help row is named in the row before.
    std::string usage;
    for (const quol::AnswerWord& w : quol::AnswerWords()) {
        if (!w.help.empty())
            usage.clear();
        for (const quol::AnswerHelp& row : w.help)
            usage += row.usage;
        EXPECT_NE(usage.find(std::string("`") + w.word), std::string::npos) << w.word << " in " << usage;
    }
}
