// The lesson programs run from answer files as a teacher runs them: each
// program started as a process, without a display, in a fresh bin/ + DATEN/
// sandbox, with --answers and --record; the record is then checked against
// values computed here from the input pictures.
#include "LessonHarness.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// Ends with a slash, so a file name can be appended directly.
const QString kAnswerFiles = QString(QUOL_SOURCE_DIR) + "/tests/answers/files/";

// How a started program ended. The code is its exit code, or -100 when it did not finish in time,
// or -99 when RunProgram saw it crash; neither number is one a test expects. Check() puts standard
// output into errors instead of stderr.
struct Outcome {
    int code = -100;
    std::string errors; // what the program wrote to stderr
};

// A lesson program started the way a teacher starts it over ssh: no display,
// no platform chosen, the sandbox's bin/ as the current folder.
// `inChild` runs in the new process before the program starts.
Outcome RunProgram(const std::string& program, const QStringList& arguments,
                   const std::function<void()>& inChild = {})
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A display, platform, answer file or record folder inherited from the shell that runs the
    // tests would change the run, so the arguments alone decide about answers and record.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "QUOL_ANSWERS", "QUOL_RECORD"})
        env.remove(name);
    process.setProcessEnvironment(env);
    // The modifier runs between fork and exec, so it may call nothing but async-signal-safe
    // functions.
    if (inChild)
        process.setChildProcessModifier(inChild);
    process.start(QString(QUOL_PROGRAM_DIR) + "/" + QString::fromStdString(program), arguments);
    Outcome out;
    // Also false when the program could not be started. The code then stays -100, and the second
    // wait lets the killed process end before the QProcess object is destroyed.
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        ADD_FAILURE() << program << " did not end within 60 s";
        return out;
    }
    // exitCode() means something only after a normal exit; a crash becomes -99.
    out.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -99;
    out.errors = process.readAllStandardError().toStdString();
    return out;
}

std::string ReadText(const QString& path)
{
    // A missing file gives a text instead of an error, so the comparison in the calling test fails
    // and its message names the path.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "(missing " + path.toStdString() + ")";
    return file.readAll().toStdString();
}

std::vector<std::string> Lines(const std::string& text)
{
    // Splits at LF without an empty line at the end: "a\nb\n" gives a and b, "a\n\nb" gives a, an
    // empty line and b. An empty text gives no lines at all, so back() on the result needs a check
    // first. A CR stays part of its line.
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find('\n', at);
        lines.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
    return lines;
}

// The last picture of the window with this (file-safe) title in a record, or a null image.
QImage LastImage(const QString& record, const QString& safeTitle)
{
    // The number in front has three digits, so sorting by name is sorting by number (009 before
    // 010) and the last name is the latest picture.
    QStringList names = QDir(record).entryList({"[0-9][0-9][0-9]-" + safeTitle + ".png"}, QDir::Files, QDir::Name);
    if (names.isEmpty()) {
        ADD_FAILURE() << "no picture of " << safeTitle.toStdString() << " in the record";
        return {};
    }
    return QImage(QDir(record).filePath(names.last()));
}

// The grey values of a picture, row by row (8-bit pictures keep them as indices).
std::vector<int> Values(const TyxDIBitmap& image)
{
    // Row by row from y = 0, the same order as the QImage version below, so the two vectors can be
    // compared directly.
    std::vector<int> v;
    for (int y = 0; y < image.Height(); ++y)
        for (int x = 0; x < image.Width(); ++x)
            v.push_back(image.GetPixel(x, y));
    return v;
}
std::vector<int> Values(const QImage& image)
{
    std::vector<int> v;
    // qGray weighs the channels 11, 16 and 5 out of 32, so a grey pixel keeps its value: (11 + 16
    // + 5) * 50 / 32 = 50. Indexed pictures bypass the colour table, as their index is the grey
    // value.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            v.push_back(image.format() == QImage::Format_Indexed8 ? image.pixelIndex(x, y) : qGray(image.pixel(x, y)));
    return v;
}
std::vector<int> Map(const std::vector<int>& in, const std::function<int(int)>& f)
{
    // Applies f to each value and keeps the order, so the result still lines up with the picture
    // the values came from.
    std::vector<int> out;
    for (int v : in)
        out.push_back(f(v));
    return out;
}

// ASCII pictures as the lessons write them: right-aligned values, CR LF.
std::string AscText(const std::vector<std::vector<int>>& rows)
{
    // Width 4 turns 0 into "   0" and 255 into " 255". The tests compare whole files with this
    // text, so each blank and line end counts.
    std::string text;
    for (const auto& row : rows) {
        for (int v : row) {
            char cell[8];
            std::snprintf(cell, sizeof cell, "%4d", v);
            text += cell;
        }
        text += "\r\n";
    }
    return text;
}

std::vector<std::vector<int>> Grid(const TyxDIBitmap& image)
{
    // Indexed [y][x], row first, as Rank3, Components8 and AscText expect it.
    std::vector<std::vector<int>> rows(image.Height(), std::vector<int>(image.Width()));
    for (int y = 0; y < image.Height(); ++y)
        for (int x = 0; x < image.Width(); ++x)
            rows[y][x] = image.GetPixel(x, y);
    return rows;
}

// 3x3 minimum or maximum; the frame where the window does not fit is black.
std::vector<std::vector<int>> Rank3(const std::vector<std::vector<int>>& in, bool maximum)
{
    // Needs at least one row, as the width is taken from the first one; the other rows must be as
    // long.
    const int h = int(in.size()), w = int(in[0].size());
    // Starts out all 0 and the loops leave out the outermost rows and columns, which makes the
    // black frame. A picture less than 3 pixels wide or high stays black altogether.
    std::vector<std::vector<int>> out(h, std::vector<int>(w, 0));
    for (int y = 1; y + 1 < h; ++y)
        for (int x = 1; x + 1 < w; ++x) {
            int v = in[y][x];
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    v = maximum ? std::max(v, in[y + dy][x + dx]) : std::min(v, in[y + dy][x + dx]);
            out[y][x] = v;
        }
    return out;
}

// Components of the bright pixels away from the border, 8-neighbourhood,
// numbered in the order a row-by-row scan meets them.
std::vector<std::vector<int>> Components8(const std::vector<std::vector<int>>& in)
{
    // Flood fill with its own stack instead of recursion, so a large component cannot exhaust the
    // call stack. label is the result and also the mark for pixels already visited; 0 means
    // background or not yet reached.
    const int h = int(in.size()), w = int(in[0].size());
    std::vector<std::vector<int>> label(h, std::vector<int>(w, 0));
    int next = 0;
    for (int y = 1; y + 1 < h; ++y)
        for (int x = 1; x + 1 < w; ++x) {
            if (in[y][x] == 0 || label[y][x])
                continue;
            // A bright pixel without a label starts a new component. In kShapes the U gets 1, its
            // right arm being reached through the bottom row before the scan comes to it, and the
            // diagonal gets 2. The pixel at the lower left lies on the border and stays 0.
            ++next;
            std::vector<std::pair<int, int>> stack = {{x, y}};
            // Labelled when pushed, not when popped, so no pixel gets onto the stack twice.
            label[y][x] = next;
            while (!stack.empty()) {
                auto [cx, cy] = stack.back();
                stack.pop_back();
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int nx = cx + dx, ny = cy + dy;
                        // The range checks come first, as they guard the two array accesses behind
                        // them. They also keep the fill off the border, like the scan. The centre
                        // pixel itself (dx = dy = 0) drops out because it has a label.
                        if (nx < 1 || ny < 1 || nx + 1 >= w || ny + 1 >= h || in[ny][nx] == 0 || label[ny][nx])
                            continue;
                        label[ny][nx] = next;
                        stack.push_back({nx, ny});
                    }
            }
        }
    return label;
}

// A U, a diagonal line of three pixels and a pixel on the border.
const std::vector<std::vector<int>> kShapes = {
    {0, 0, 0, 0, 0, 0, 0, 0, 0},       {0, 255, 0, 255, 0, 0, 0, 0, 0}, {0, 255, 0, 255, 0, 255, 0, 0, 0},
    {0, 255, 255, 255, 0, 0, 255, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 255, 0},  {255, 0, 0, 0, 0, 0, 0, 0, 0},
};

// Left half 0, right half 255.
const char* const kStepImage = "   0   0   0   0 255 255 255 255\r\n"
                               "   0   0   0   0 255 255 255 255\r\n"
                               "   0   0   0   0 255 255 255 255\r\n"
                               "   0   0   0   0 255 255 255 255\r\n";

// What a lesson's record must show, computed from the sandbox's input.
struct LessonCase {
    // Names the program, its answer file (program + ".txt") and the test itself.
    const char* program;
    // Puts input files into the sandbox before the start; empty for a lesson that uses what is
    // already there.
    std::function<void(LessonSandbox&)> prepare;
    // Runs after the program has ended with code 0. It gets the sandbox for the input, the record
    // folder and the text of transcript.txt.
    std::function<void(LessonSandbox&, const QString& record, const std::string& transcript)> check;
};

// googletest finds this by its name and argument types and prints the program's name for the
// parameter.
void PrintTo(const LessonCase& c, std::ostream* os) { *os << c.program; }

// The whole line must match, with its indent and trailing blanks; a line that merely contains the
// text does not count.
bool HasLine(const std::string& transcript, const std::string& line)
{
    const auto lines = Lines(transcript);
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

const LessonCase kLessons[] = {
    {"binarisierung_demo", nullptr,
     [](LessonSandbox& box, const QString& record, const std::string& transcript) {
         TyxDIBitmap original, written;
         ReadImage(original, box.Daten("zellen.bmp"));
         ReadImage(written, QDir(record).filePath("files/binarisier_erg.bmp").toStdString());
         // The threshold itself still counts as dark: 158 becomes 50, 159 becomes 200.
         const auto expected = Map(Values(original), [](int v) { return v > 158 ? 200 : 50; });
         EXPECT_EQ(Values(written), expected) << "the result file: threshold 158";
         EXPECT_EQ(Values(LastImage(record, "Binarisiertes_Bild")), expected) << "the window's last picture";
         EXPECT_EQ(Values(LastImage(record, "Originalbild")), Values(original));
         EXPECT_TRUE(HasLine(transcript, "006 pad Ende: Aendern mit <<,<,>,>> Schwelle=158")) << transcript;
     }},
    {"linear_demo", nullptr,
     [](LessonSandbox& box, const QString& record, const std::string& transcript) {
         TyxDIBitmap original, written;
         ReadImage(original, box.Daten("haus.bmp"));
         ReadImage(written, QDir(record).filePath("files/linear_erg.bmp").toStdString());
         // The pad line checked below shows 255 to add and -10 for a tenfold factor, so the factor
         // is -1 and v becomes 255 - v: 0 gives 255, 200 gives 55.
         const auto negative = Map(Values(original), [](int v) { return 255 - v; });
         EXPECT_EQ(Values(written), negative);
         EXPECT_EQ(Values(LastImage(record, "Ergebnis")), negative);
         EXPECT_NE(transcript.find("pad Ende: add bzw. mult/10:   255, -10 "), std::string::npos) << transcript;
     }},
    {"transform2d_demo", nullptr,
     [](LessonSandbox&, const QString& record, const std::string& transcript) {
         // Grid origin in the middle of 256 x 256, y upward: the square's lower
         // edge y = 10 runs from x = 10 to 50, after the move from 30 to 70.
         const QImage start = LastImage(record, "Ausgangs-Situation");
         // Taken by its number: LastImage would give the window's final picture, which need not be
         // the one after the move.
         const QImage moved(QDir(record).filePath("003-(Zwischen-)Ergebnis.png"));
         // Asserted first, since the pixel positions below count from the middle of a picture 256
         // wide.
         ASSERT_EQ(start.width(), 256);
         ASSERT_EQ(moved.width(), 256);
         // QRgb is laid out as 0xAARRGGBB: opaque, no red, no green, full blue.
         constexpr QRgb kBlue = 0xFF0000FF;
         // Picture rows count downward, so y = 10 is row 128 - 10 = 118. The samples from 12 to 48
         // keep 2 pixels away from the corners at 10 and 50.
         for (int x = 12; x <= 48; x += 4)
             EXPECT_EQ(start.pixel(128 + x, 128 - 10), kBlue) << "start, x = " << x;
         for (int x = 32; x <= 68; x += 4)
             EXPECT_EQ(moved.pixel(128 + x, 128 - 10), kBlue) << "moved, x = " << x;
         // x = 60 lies on the moved edge (30 to 70) but beyond the one at the start (10 to 50), so
         // the edge must really have moved.
         EXPECT_NE(start.pixel(128 + 60, 128 - 10), kBlue);
         EXPECT_TRUE(HasLine(transcript, "    | 1. Eck-Punkt:     30.00      10.00       1.00")) << transcript;
     }},
    {"faltung_demo", [](LessonSandbox& box) { box.WriteDaten("faltung.asc", kStepImage); },
     [](LessonSandbox&, const QString& record, const std::string& transcript) {
         // The mask -1 0 1 on the step: 3 * 255 on the two columns beside it,
         // 0 on the flat parts; scaled by the range reached that is 255 and 0,
         // inside a black frame.
         EXPECT_EQ(ReadText(QDir(record).filePath("files/faltung_erg2.asc")),
                   AscText({{0, 0, 0, 0, 0, 0, 0, 0},
                            {0, 0, 0, 255, 255, 0, 0, 0},
                            {0, 0, 0, 255, 255, 0, 0, 0},
                            {0, 0, 0, 0, 0, 0, 0, 0}}));
         // Counting columns from 0, column 3 has 255 on its right and 0 on its left in three rows:
         // 3 * 255 = 765. Column 4 gives the same. Columns 2 and 5 have equal neighbours on both
         // sides, so their sum is 0.
         EXPECT_TRUE(HasLine(transcript, "    |    *       0.0           0.0         765.0         765.0           0.0   ..."))
             << "the raw values in the list\n" << transcript;
     }},
    {"rangfolge_demo", nullptr,
     [](LessonSandbox& box, const QString& record, const std::string&) {
         TyxDIBitmap original;
         ReadImage(original, box.Daten("rangfolge.asc"));
         const auto eroded = Rank3(Grid(original), false);
         EXPECT_EQ(ReadText(QDir(record).filePath("files/rangfolge_erg_1.asc")), AscText(eroded));
         // The maximum is taken over the eroded picture with its black frame, not over the
         // original, so the second file depends on the first.
         EXPECT_EQ(ReadText(QDir(record).filePath("files/rangfolge_erg_2.asc")), AscText(Rank3(eroded, true)));
     }},
    {"zhk_demo", [](LessonSandbox& box) { box.WriteDaten("ZHK.ASC", AscText(kShapes)); },
     [](LessonSandbox&, const QString& record, const std::string& transcript) {
         // The labels are written as grey values, so the file holds 1 for the U, 2 for the
         // diagonal and 0 elsewhere.
         EXPECT_EQ(ReadText(QDir(record).filePath("files/zhk_erg2.asc")), AscText(Components8(kShapes)));
         EXPECT_EQ(std::count(transcript.begin(), transcript.end(), '\n') > 0, true);
         EXPECT_TRUE(HasLine(transcript, "    image 010-endgueltige_Markierung_ZHKs.png")) << transcript;
     }},
    {"fertigung_demo", nullptr,
     [](LessonSandbox& box, const QString&, const std::string& transcript) {
         // The workpiece at threshold 133: its bright pixels, their centroid.
         TyxDIBitmap shaft;
         ReadImage(shaft, box.Daten("welle.bmp"));
         // Pixel count and coordinate sums in one pass over the picture; long, to match the %6ld
         // below.
         long n = 0, sx = 0, sy = 0;
         for (int y = 0; y < shaft.Height(); ++y)
             for (int x = 0; x < shaft.Width(); ++x)
                 if (shaft.GetPixel(x, y) > 133) {
                     ++n;
                     sx += x;
                     sy += y;
                 }
         // Without a bright pixel the centroid below would divide by zero.
         ASSERT_GT(n, 0);
         char area[80], centre[80];
         // One pixel stands for 4 square millimetres, so 1000 pixels print as 1000 and 4000.
         std::snprintf(area, sizeof area, "    | Flaeche in Pixeln: %6ld   bzw. in mm^2: %6ld", n, 4 * n);
         // Integer division cuts the fraction off: a sum of 7 over 2 pixels gives 3, not 4.
         std::snprintf(centre, sizeof centre, "    | Schwerpunkt in Bildkoordinaten: %6ld %6ld", sx / n, sy / n);
         EXPECT_TRUE(HasLine(transcript, area)) << area << "\n" << transcript;
         EXPECT_TRUE(HasLine(transcript, centre)) << centre << "\n" << transcript;
     }},
};

class LessonFromAnswers : public ::testing::TestWithParam<LessonCase> {};

} // namespace

TEST_P(LessonFromAnswers, RunsHeadlessAndRecordsWhatItShowed)
{
    const LessonCase& c = GetParam();
    LessonSandbox box;
    ASSERT_TRUE(box.Ok());
    if (c.prepare)
        c.prepare(box);
    QTemporaryDir record;
    // The record folder exists already but is empty, which the program accepts; a folder with
    // other things in it is refused.
    const Outcome run = RunProgram(c.program, {"--answers", kAnswerFiles + c.program + ".txt", "--record", record.path()});
    ASSERT_EQ(run.code, 0) << run.errors;
    const std::string transcript = ReadText(QDir(record.path()).filePath("transcript.txt"));
    // back() on the next line needs at least one line.
    ASSERT_FALSE(transcript.empty());
    // The transcript closes with the exit code, so a record cut off on the way would not end like
    // this.
    EXPECT_EQ(Lines(transcript).back(), "end 0");
    c.check(box, record.path(), transcript);
}

INSTANTIATE_TEST_SUITE_P(Lessons, LessonFromAnswers, ::testing::ValuesIn(kLessons),
                         [](const ::testing::TestParamInfo<LessonCase>& info) { return std::string(info.param.program); });

namespace {

// A faulty answer file and how the program must end. Code 2 stands for a file that is refused for
// what is written in it, code 3 for answers that do not fit the course of the run.
struct BadAnswers {
    const char* name;
    const char* text;
    int code;
    const char* message; // what stderr must contain; "FILE" is the answer file
    // True only where the run got to its end and an answer was left over; the result file must
    // then exist, in the other cases it must not.
    bool ended = false;  // the lesson got as far as writing its result
};

const BadAnswers kBadAnswers[] = {
    {"ValueWhileThePadWaitsForEnde", "ok\nopen zellen.bmp\n# a comment\nvalue 12.9\n", 3,
     "FILE:4: 'value 12.9': does not fit here; the program waits at: pad wait 'Ende', text line "
     "'Aendern mit <<,<,>,>> Schwelle=155'"},
    {"ClickWhileTheListBoxIsOpen", "click 10 10\n", 3,
     "FILE:1: 'click 10 10': does not fit here; the program waits at: modal dialog 'Hinweise zur Benutzung     "
     "(Lorvat)'"},
    {"NoAnswerLeft", "ok\nopen zellen.bmp\n", 3,
     "FILE: no answer left after line 2; the program waits at: pad wait 'Ende'"},
    {"AnswerNeverAskedFor", "ok\nopen zellen.bmp\nende\nstep\nbeenden\nstep\n", 3,
     "FILE:6: 'step': never asked for: the program ended before", true},
    {"UnknownWord", "ok\n\n  h\xC3\xBCpf 3\n", 2, "FILE:3: unknown word 'h\xC3\xBCpf'"},
    {"NotUtf8", "ok\nh\xFCpf\n", 2, "FILE:2: the line is not UTF-8"},
    {"MatrixOfEightNumbers", "matrix 1 2 3 4 5 6 7 8\n", 2, "FILE:1: 'matrix' needs nine numbers"},
    {"FileNotFound", "ok\nopen gibtsnicht.bmp\n", 3,
     "FILE:2: 'open gibtsnicht.bmp': file not found: gibtsnicht.bmp; the program waits at: modal dialog"},
};

void PrintTo(const BadAnswers& c, std::ostream* os) { *os << c.name; }

class AnswersThatDoNotFit : public ::testing::TestWithParam<BadAnswers> {};

} // namespace

TEST_P(AnswersThatDoNotFit, EndTheProgramNamingTheLineAndTheWait)
{
    const BadAnswers& c = GetParam();
    LessonSandbox box;
    ASSERT_TRUE(box.Ok());
    QTemporaryDir folder;
    const QString answers = QDir(folder.path()).filePath("antworten.txt");
    {
        // The block closes the file before the program starts, so the whole text is on the disk
        // when it is read.
        QFile file(answers);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Written byte for byte up to the closing zero, so the byte that is not UTF-8 arrives
        // unchanged.
        file.write(c.text);
    }
    const Outcome run = RunProgram("binarisierung_demo", {"--answers", answers});
    EXPECT_EQ(run.code, c.code) << run.errors;
    std::string message = c.message;
    // Puts the real path in the place of the 4 letters: "FILE:3: ..." becomes "<path>:3: ...".
    // Each message in the table must contain FILE, as replace() throws when find() has found
    // nothing.
    message.replace(message.find("FILE"), 4, answers.toStdString());
    EXPECT_NE(run.errors.find(message), std::string::npos) << "expected: " << message << "\nstderr: " << run.errors;
    // A misfit ends the program where it waits: no answer is made up for it.
    EXPECT_EQ(QFile::exists(QString::fromStdString(box.Daten("binarisier_erg.bmp"))), c.ended);
}

INSTANTIATE_TEST_SUITE_P(Cases, AnswersThatDoNotFit, ::testing::ValuesIn(kBadAnswers),
                         [](const ::testing::TestParamInfo<BadAnswers>& info) { return std::string(info.param.name); });

TEST(AnswerFile, MissingFileMissingValueAndAForeignRecordFolderAreUsageErrors)
{
    LessonSandbox box;
    ASSERT_TRUE(box.Ok());
    Outcome run = RunProgram("binarisierung_demo", {"--answers", "gibtsnicht.txt"});
    EXPECT_EQ(run.code, 2);
    EXPECT_NE(run.errors.find("gibtsnicht.txt: cannot read the answer file"), std::string::npos) << run.errors;
    run = RunProgram("binarisierung_demo", {"--answers"});
    EXPECT_EQ(run.code, 2);
    EXPECT_NE(run.errors.find("--answers needs a value"), std::string::npos) << run.errors;
    // A folder with other things in it is not cleared for a record.
    QTemporaryDir other;
    // Any file that is not part of a record will do; opening it for writing creates it, empty.
    QFile keep(QDir(other.path()).filePath("bild.png"));
    ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
    keep.close();
    run = RunProgram("binarisierung_demo", {"--answers", kAnswerFiles + "binarisierung_demo.txt", "--record", other.path()});
    EXPECT_EQ(run.code, 2);
    EXPECT_NE(run.errors.find("the folder is not empty and holds no record"), std::string::npos) << run.errors;
    // exists() asks the disk again, so this shows that the refused run left the file alone.
    EXPECT_TRUE(keep.exists());
}

TEST(AnswerFile, TheEnvironmentVariableGivesTheAnswersToo)
{
    LessonSandbox box;
    ASSERT_TRUE(box.Ok());
    // Not through RunProgram, which removes QUOL_ANSWERS from the environment.
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DISPLAY");
    env.remove("QT_QPA_PLATFORM");
    env.insert("QUOL_ANSWERS", kAnswerFiles + "binarisierung_demo.txt");
    process.setProcessEnvironment(env);
    process.start(QString(QUOL_PROGRAM_DIR) + "/binarisierung_demo", {});
    ASSERT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    // The result file shows that the answers were really used and the lesson got as far as
    // writing.
    EXPECT_TRUE(QFile::exists(QString::fromStdString(box.Daten("binarisier_erg.bmp"))));
}

// The endless test program with one answer line, without a display, ended
// by a time limit of 1 s: its exit code, standard error and how long it took.
namespace {

struct EndlessRun {
    QString answers;
    int code = -1;
    std::string errors;
    qint64 ms = 0;
};

EndlessRun RunEndless(const QTemporaryDir& folder, const char* answer, const QStringList& extra)
{
    EndlessRun run;
    run.answers = QDir(folder.path()).filePath("antworten.txt");
    QFile file(run.answers);
    if (!file.open(QIODevice::WriteOnly))
        return run;
    file.write(answer);
    file.close();
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DISPLAY");
    env.remove("QT_QPA_PLATFORM");
    process.setProcessEnvironment(env);
    QElapsedTimer clock;
    clock.start();
    process.start(QString(QUOL_ENDLESS_PROGRAM), extra + QStringList{"--answers", run.answers, "--time-limit", "1"});
    if (!process.waitForFinished(60000))
        return run;
    run.ms = clock.elapsed();
    run.code = process.exitCode();
    run.errors = process.readAllStandardError().toStdString();
    return run;
}

} // namespace

// A student's program that runs on in GO mode for ever is ended at the time limit.
TEST(AnswerFile, TheTimeLimitEndsARunThatNeverStops)
{
    LessonSandbox box;
    ASSERT_TRUE(box.Ok());
    QTemporaryDir folder;
    const EndlessRun run = RunEndless(folder, "go\n", {});
    EXPECT_EQ(run.code, 4);
    EXPECT_NE(run.errors.find(run.answers.toStdString() + ": the run did not end within 1 s"), std::string::npos)
        << run.errors;
}

// A program that computes without looking at its messages ends at the limit
// too (not seconds later), and its record says so in its last line.
TEST(AnswerFile, TheTimeLimitEndsAProgramThatOnlyComputes)
{
    LessonSandbox box;
    ASSERT_TRUE(box.Ok());
    QTemporaryDir folder;
    const QString record = QDir(folder.path()).filePath("record");
    const EndlessRun run = RunEndless(folder, "step\n", {"rechnen", "--record", record});
    EXPECT_EQ(run.code, 4);
    EXPECT_LT(run.ms, 8000) << "ended long after its limit of 1 s";
    EXPECT_NE(run.errors.find(run.answers.toStdString() + ": the run did not end within 1 s"), std::string::npos)
        << run.errors;
    const auto lines = Lines(ReadText(QDir(record).filePath("transcript.txt")));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "end 4: " + run.answers.toStdString() + ": the run did not end within 1 s");
}

// "listbox save" writes the list beside the answer file; the record keeps a copy.
TEST(AnswerFile, ASavedListIsWrittenAndRecorded)
{
    LessonSandbox box;
    ASSERT_TRUE(box.Ok());
    box.WriteDaten("faltung.asc", kStepImage);
    QTemporaryDir folder;
    const QString answers = QDir(folder.path()).filePath("faltung.txt");
    {
        QFile file(answers);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("ok\nja\nok\nlistbox save liste.txt\ncancel\nstep\nbeenden\n");
    }
    // Does not exist yet; the program has to create it.
    const QString record = QDir(folder.path()).filePath("record");
    const Outcome run = RunProgram("faltung_demo", {"--answers", answers, "--record", record});
    ASSERT_EQ(run.code, 0) << run.errors;
    // The answer names the file without a folder, and it is looked for beside the answer file, not
    // in the sandbox.
    const std::string list = ReadText(QDir(folder.path()).filePath("liste.txt"));
    EXPECT_NE(list.find("Faltungs-Matrix"), std::string::npos) << list;
    EXPECT_EQ(ReadText(QDir(record).filePath("files/liste.txt")), list);
    EXPECT_TRUE(HasLine(ReadText(QDir(record).filePath("transcript.txt")), "file liste.txt"));
}

// Every file under `folder` (hidden ones too) with its bytes.
std::map<QString, QByteArray> Tree(const QString& folder)
{
    std::map<QString, QByteArray> tree;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        tree[QDir(folder).relativeFilePath(path)] =
            QFileInfo(path).isDir() ? QByteArray("(folder)") : (file.open(QIODevice::ReadOnly) ? file.readAll() : "?");
    }
    return tree;
}

// A disk that fills up during the run: the record cannot be whole; the
// program says so and how much is missing, the transcript's last line says
// so where it fits, and no empty file is left.
TEST(Record, ARecordThatCannotBeWrittenWholeIsNoSuccess)
{
    LessonSandbox box;
    ASSERT_TRUE(box.Ok());
    const struct {
        rlim_t limit;   // bytes a file may grow to
        const char* last; // the transcript's last line, or null without a transcript
        const char* missing;
    } cases[] = {
        // The transcript fits, the large picture does not (nor does the
        // program's own result file, so there is none to copy).
        {2048, "end 2: the record is incomplete: 1 file missing", "cannot write 1 file: 003-Originalbild.png"},
        // Not a byte fits.
        {0, nullptr, "cannot write 11 files: manifest.txt, transcript.txt, 003-Originalbild.png and 8 more"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.limit);
        QTemporaryDir folder;
        const QString record = QDir(folder.path()).filePath("record");
        const rlim_t limit = c.limit;
        const Outcome run = RunProgram("binarisierung_demo",
                                       {"--answers", kAnswerFiles + "binarisierung_demo.txt", "--record", record},
                                       [limit] {
                                           std::signal(SIGXFSZ, SIG_IGN);
                                           const rlimit small{limit, limit};
                                           ::setrlimit(RLIMIT_FSIZE, &small);
                                       });
        EXPECT_EQ(run.code, 2);
        EXPECT_NE(run.errors.find(QFileInfo(record).absoluteFilePath().toStdString() +
                                  ": the record is incomplete: " + c.missing),
                  std::string::npos)
            << run.errors;
        for (const auto& [name, bytes] : Tree(record))
            EXPECT_FALSE(bytes.isEmpty()) << name.toStdString() << " is empty";
        if (!c.last) {
            EXPECT_FALSE(QFileInfo::exists(QDir(record).filePath("transcript.txt")));
            continue;
        }
        const std::string transcript = ReadText(QDir(record).filePath("transcript.txt"));
        EXPECT_EQ(transcript.rfind("# binarisierung_demo", 0), 0u);
        EXPECT_EQ(Lines(transcript).back(), c.last);
    }
}

// A record replaces an earlier one in its folder, exactly the files that
// record wrote; a folder with anything else in it (a student's own files,
// or a file put into an earlier record) is refused and left as it was.
TEST(Record, ReplacesOnlyWhatARecordWrote)
{
    LessonSandbox box;
    ASSERT_TRUE(box.Ok());
    const QString answers = kAnswerFiles + "binarisierung_demo.txt";
    QTemporaryDir root;
    auto record = [&](const QString& folder) {
        return RunProgram("binarisierung_demo", {"--answers", answers, "--record", folder});
    };
    auto put = [](const QString& path, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    };
    const QString fresh = QDir(root.path()).filePath("frisch");
    ASSERT_EQ(record(fresh).code, 0);
    const auto freshTree = Tree(fresh);

    // An earlier record, and one left by a run that wrote one more picture.
    const QString again = QDir(root.path()).filePath("wieder");
    ASSERT_EQ(record(again).code, 0);
    ASSERT_TRUE(put(QDir(again).filePath("007-Alt.png"), "alt"));
    {
        QFile manifest(QDir(again).filePath("manifest.txt"));
        ASSERT_TRUE(manifest.open(QIODevice::Append));
        manifest.write("007-Alt.png\n");
    }
    const Outcome replaced = record(again);
    EXPECT_EQ(replaced.code, 0) << replaced.errors;
    std::set<QString> names, freshNames;
    for (const auto& [name, bytes] : Tree(again))
        names.insert(name);
    for (const auto& [name, bytes] : freshTree)
        freshNames.insert(name);
    EXPECT_EQ(names, freshNames);

    const struct {
        const char* what;
        bool earlierRecord;
        std::vector<std::pair<QString, QByteArray>> own;
        const char* named; // what the message names
    } cases[] = {
        {"a student's folder",
         false,
         {{"transcript.txt", "meine Notizen"},
          {"files/arbeit.txt", "Arbeit"},
          {"files/fotos/001.jpg", "jpg"},
          {"100-Skizze.png", "png"}},
         "the folder is not empty and holds no record"},
        {"a file handed in inside a record", true, {{"files/abgabe.txt", "Abgabe"}}, "files/abgabe.txt is no part"},
        {"a folder inside a record", true, {{"files/eigene/x.txt", "x"}}, "files/eigene is no part"},
        {"a manifest naming a file outside", true, {{"manifest.txt", "transcript.txt\n../anderes.txt\n"}},
         "names a file outside it"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir folder;
        const QString target = QDir(folder.path()).filePath("abgabe");
        if (c.earlierRecord) {
            ASSERT_EQ(record(target).code, 0);
        }
        for (const auto& [name, bytes] : c.own)
            ASSERT_TRUE(put(QDir(target).filePath(name), bytes));
        ASSERT_TRUE(put(QDir(folder.path()).filePath("anderes.txt"), "daneben"));
        const auto before = Tree(folder.path());
        const Outcome run = record(target);
        EXPECT_EQ(run.code, 2);
        EXPECT_NE(run.errors.find(c.named), std::string::npos) << run.errors;
        EXPECT_TRUE(Tree(folder.path()) == before) << "the folder was changed";
    }
}

namespace {

// A recorded run of the binarisation lesson with these answers.
QString Record(const QTemporaryDir& root, const QString& name, const QString& answers)
{
    // Gives back the folder even when the run failed, as EXPECT does not stop the test. The caller
    // must hold a LessonSandbox, where the lesson finds its input.
    const QString folder = QDir(root.path()).filePath(name);
    const Outcome run = RunProgram("binarisierung_demo", {"--answers", answers, "--record", folder});
    EXPECT_EQ(run.code, 0) << run.errors;
    return folder;
}

Outcome Check(const QStringList& arguments, const QString& workingFolder = {})
{
    // Runs quol-check on two record folders: 0 means they agree, 1 that they differ, 2 that the
    // arguments are wrong. The report comes on standard output and goes into errors. After a
    // timeout the code stays -100.
    QProcess process;
    // An empty folder name leaves the child in the test's own current folder.
    process.setWorkingDirectory(workingFolder);
    process.start(QString(QUOL_PROGRAM_DIR) + "/quol-check", arguments);
    Outcome out;
    if (!process.waitForFinished(60000))
        return out;
    out.code = process.exitCode();
    out.errors = process.readAllStandardOutput().toStdString();
    return out;
}

} // namespace

TEST(QuolCheck, AgreesWithARepeatedRunAndShowsTheFirstDifferences)
{
    LessonSandbox box;
    ASSERT_TRUE(box.Ok());
    QTemporaryDir root;
    const QString answers = kAnswerFiles + "binarisierung_demo.txt";
    const QString expected = Record(root, "erwartet", answers);
    const QString again = Record(root, "wieder", answers);
    Outcome check = Check({expected, again});
    EXPECT_EQ(check.code, 0) << check.errors;
    EXPECT_EQ(check.errors, "the records agree\n");
    // The way a teacher types it, from the folder that holds the records.
    check = Check({"erwartet", "wieder"}, root.path());
    EXPECT_EQ(check.code, 0) << check.errors;

    // One press of '>>' instead of '>': the threshold line and the pictures differ.
    QString text = QString::fromStdString(ReadText(answers));
    // "arrow >\n" is 8 characters long. The line end belongs to the search, so an existing "arrow
    // >>" is not hit, and only the first match is replaced.
    text.replace(text.indexOf("arrow >\n"), 8, "arrow >>\n");
    const QString otherAnswers = QDir(root.path()).filePath("anders.txt");
    {
        QFile file(otherAnswers);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.toUtf8());
    }
    const QString other = Record(root, "anders", otherAnswers);
    check = Check({"--max-differences", "2", expected, other});
    EXPECT_EQ(check.code, 1);
    const auto lines = Lines(check.errors);
    // Each difference takes two lines, expected and recorded, so two differences fill four.
    // Asserted, as the lines are indexed below.
    ASSERT_GE(lines.size(), 4u) << check.errors;
    EXPECT_TRUE(QString::fromStdString(lines[0]).contains(QRegularExpression(R"(^transcript line \d+: expected "    > arrow >"$)")))
        << check.errors;
    EXPECT_TRUE(lines[1].ends_with(" recorded \"    > arrow >>\"")) << check.errors;
    // The expected side of the second difference: after '>' the threshold is 156.
    EXPECT_TRUE(lines[2].starts_with("transcript line ") && lines[2].ends_with("Schwelle=156\"")) << check.errors;
    // The total is reported although --max-differences cuts the list off after two.
    EXPECT_NE(check.errors.find(" differences in all"), std::string::npos);
}

namespace {

// A copy of a record, to be changed by a test.
QString CopyRecord(const QTemporaryDir& root, const QString& from, const QString& name)
{
    const QString to = QDir(root.path()).filePath(name);
    EXPECT_TRUE(QDir().mkpath(QDir(to).filePath("files")));
    for (const QString& file : QDir(from).entryList(QDir::Files))
        EXPECT_TRUE(QFile::copy(QDir(from).filePath(file), QDir(to).filePath(file)));
    for (const QString& file : QDir(QDir(from).filePath("files")).entryList(QDir::Files))
        EXPECT_TRUE(QFile::copy(QDir(from).filePath("files/" + file), QDir(to).filePath("files/" + file)));
    return to;
}

// Each (x, y, step) of the picture made brighter by step grey values.
void Brighten(const QString& picture, const std::vector<std::array<int, 3>>& pixels)
{
    QImage image = QImage(picture).convertToFormat(QImage::Format_RGB32);
    for (const auto& [x, y, step] : pixels) {
        const QRgb was = image.pixel(x, y);
        image.setPixel(x, y, qRgb(qRed(was) + step, qGreen(was) + step, qBlue(was) + step));
    }
    ASSERT_TRUE(image.save(picture, "PNG"));
}

} // namespace

TEST(QuolCheck, ToleranceDecidesAboutPixelDifferences)
{
    LessonSandbox box;
    ASSERT_TRUE(box.Ok());
    QTemporaryDir root;
    const QString expected = Record(root, "erwartet", kAnswerFiles + "binarisierung_demo.txt");
    const QString changed = CopyRecord(root, expected, "geaendert");
    // One pixel of one picture three grey values brighter.
    Brighten(QDir(changed).filePath("003-Originalbild.png"), {{5, 7, 3}});

    Outcome check = Check({expected, changed});
    EXPECT_EQ(check.code, 1);
    EXPECT_EQ(check.errors.rfind("003-Originalbild.png: 1 pixels differ by more than 0 (at most 3); first at (5, 7)", 0),
              0u)
        << check.errors;
    check = Check({"--tolerance", "3", expected, changed});
    EXPECT_EQ(check.code, 0) << check.errors;
    // A result file that is missing.
    ASSERT_TRUE(QFile::remove(QDir(changed).filePath("files/binarisier_erg.bmp")));
    check = Check({"--tolerance", "3", expected, changed});
    EXPECT_EQ(check.code, 1);
    EXPECT_EQ(check.errors, "files/binarisier_erg.bmp: missing\n");
    EXPECT_EQ(Check({expected}).code, 2) << "one folder is not enough";
}

TEST(QuolCheck, HtmlPageShowsTheDifferencesBeyondTheTolerance)
{
    LessonSandbox box;
    ASSERT_TRUE(box.Ok());
    QTemporaryDir root;
    const QString expected = Record(root, "erwartet", kAnswerFiles + "binarisierung_demo.txt");
    const QString changed = CopyRecord(root, expected, "geaendert");
    // Within the tolerance of 3 at (5, 7), beyond it at (9, 2); one transcript line other.
    Brighten(QDir(changed).filePath("003-Originalbild.png"), {{5, 7, 3}, {9, 2, 10}});
    const QString transcript = QDir(changed).filePath("transcript.txt");
    QString text = QString::fromStdString(ReadText(transcript));
    ASSERT_GT(text.indexOf("    > arrow >\n"), 0);
    text.replace(text.indexOf("    > arrow >\n"), 14, "    > arrow <b>&\n");
    {
        QFile file(transcript);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text.toUtf8());
    }
    const QString page = QDir(root.path()).filePath("seite");
    Outcome check = Check({"--tolerance", "3", "--html", page, expected, changed});
    EXPECT_EQ(check.code, 1) << check.errors;
    const QString section = QString::fromStdString(ReadText(QDir(page).filePath("section.html")));
    EXPECT_TRUE(section.contains(QStringView(u"1 Pixel weichen um mehr als 3 ab (höchstens um 10); das erste bei (9, 2)"))) << section.toStdString();
    // The solution's line above the student's, the student's text escaped.
    const qsizetype solution = section.indexOf("<div class=\"line expected\">    &gt; arrow &gt;</div>");
    const qsizetype student = section.indexOf("<div class=\"line recorded\">    &gt; arrow &lt;b&gt;&amp;</div>");
    EXPECT_TRUE(solution >= 0 && student > solution) << section.toStdString();
    EXPECT_TRUE(QString::fromStdString(ReadText(QDir(page).filePath("index.html"))).contains(section));

    // The difference picture: the one pixel beyond the tolerance red, the rest a light grey.
    const QStringList differences = QDir(page).entryList({"bild-*-unterschied.png"}, QDir::Files);
    ASSERT_EQ(differences.size(), 1) << section.toStdString();
    const QImage marked = QImage(QDir(page).filePath(differences[0])).convertToFormat(QImage::Format_RGB32);
    const QImage original(QDir(expected).filePath("003-Originalbild.png"));
    ASSERT_EQ(marked.size(), original.size());
    for (int y = 0; y < marked.height(); ++y)
        for (int x = 0; x < marked.width(); ++x) {
            const QRgb c = marked.pixel(x, y);
            if (x == 9 && y == 2)
                ASSERT_EQ(c, qRgb(255, 0, 0));
            else
                ASSERT_TRUE(qRed(c) == qGreen(c) && qGreen(c) == qBlue(c) && qRed(c) >= 170) << x << ", " << y;
        }
    EXPECT_EQ(ReadText(QDir(page).filePath(differences[0]).replace("unterschied", "loesung")),
              ReadText(QDir(expected).filePath("003-Originalbild.png")));

    // Again into the same folder, now agreeing: the old pictures go.
    check = Check({"--html", page, expected, expected});
    EXPECT_EQ(check.code, 0) << check.errors;
    EXPECT_TRUE(QDir(page).entryList({"bild-*"}, QDir::Files).isEmpty());
    EXPECT_TRUE(QString::fromStdString(ReadText(QDir(page).filePath("index.html"))).contains(QStringView(u"stimmen überein")));
    // A folder of something else is not written into.
    const QString other = QDir(root.path()).filePath("fremd");
    ASSERT_TRUE(QDir().mkpath(other));
    {
        QFile file(QDir(other).filePath("index.html"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("mine");
    }
    check = Check({"--html", other, expected, changed});
    EXPECT_EQ(check.code, 2);
    EXPECT_EQ(ReadText(QDir(other).filePath("index.html")), "mine");
}
