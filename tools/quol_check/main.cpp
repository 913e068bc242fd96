// quol-check EXPECTED_DIR RECORD_DIR: compares a recorded run of a lesson
// program with an expected one, line by line in transcript.txt, picture by
// picture (pixel-exact or within a tolerance per colour channel) and file by
// file under files/. Prints the first differences and, with --html DIR, writes
// a page that shows them (pictures side by side with a difference picture).
// Exit code 0 when the two agree, 1 when they differ, 2 when they cannot be
// compared.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSaveFile>
#include <QStringList>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr int kAgree = 0;
constexpr int kDiffer = 1;
// Covers more than bad arguments: an unreadable transcript.txt and a page folder that cannot be
// prepared or written end with this code too.
constexpr int kUsage = 2;

// The initial values are the defaults that apply when an option is not given, and the text in
// Usage() repeats them, so a change here has to be made there as well. An empty html means that no
// page was asked for.
struct Options {
    QString expected;
    QString recorded;
    int tolerance = 0;
    int maxDifferences = 10;
    QString html;
};

// Prints differences as they are found and counts them. main() takes its verdict from the count
// alone, so a difference that is shown on the page but not added here would leave the exit code at
// 0.
class Report {
public:
    explicit Report(int limit) : m_limit(limit) {}
    void Add(const std::string& text)
    {
        // The count goes on past the limit, so that main() can give the full number. With a limit
        // of 10 and 12 differences, the first 10 texts are printed and Count() is 12.
        if (m_count++ < m_limit)
            std::printf("%s\n", text.c_str());
    }
    int Count() const { return m_count; }
    int Limit() const { return m_limit; }

private:
    int m_limit;
    int m_count = 0;
};

// The page of --html: the differences as a person looks at them. Holds the
// sections' markup; each differing picture is copied into the folder beside a
// difference picture, so the folder opens on its own, offline.
class HtmlPage {
public:
    // Has to succeed before the page takes anything in. Until then Picture(), Line() and File()
    // return without doing anything, which lets the comparing functions call them without knowing
    // whether a page was asked for.
    bool Open(const QString& folder, std::string& error);
    bool Active() const { return m_active; }
    void Picture(const std::string& name, const QString& note, const QImage& expected, const QString& expectedPath,
                 const QImage& recorded, const QString& recordedPath, const QImage& difference);
    void Line(std::size_t number, const std::string* expected, const std::string* recorded);
    void File(const std::string& name, const QString& note);
    bool Write(bool agree, const QString& expected, const QString& recorded, std::string& error);

private:
    QString Copy(const QImage& image, const QString& path, const char* role);

    // Set as the last step of Open(), so a folder that was refused or could not be written leaves
    // the page switched off.
    bool m_active = false;
    QDir m_dir;
    // Path of a picture that could not be stored, empty as long as none has failed. Copy() has no
    // error result of its own, so the failure waits here until Write() reports it.
    QString m_failed;
    // Number of the current picture section. It becomes part of the file names, which keeps
    // pictures with the same name in different folders of the record apart.
    int m_pictures = 0;
    // Counts the differing lines handed to Line(), including those beyond kHtmlLines that get no
    // table row.
    std::size_t m_lines = 0;
    // Finished markup, collected separately because the page groups its sections by kind:
    // pictures, then transcript lines, then result files. Text from the records must go through
    // Esc() before it is appended here.
    QString m_pictureHtml, m_lineHtml, m_fileHtml;
};

// Bounds the size of the page when two transcripts drift apart early, since from then on nearly
// each line may count as different.
constexpr std::size_t kHtmlLines = 200;
// Opaque red. The other pixels of a difference picture have equal red, green and blue, so this
// value cannot occur among them.
constexpr QRgb kMarked = 0xffff0000;
// Name of an empty file that identifies a folder as one this program made. Open() deletes old
// output only where it finds this file or where the folder was empty.
const char* const kMarker = ".quol-check-html";

QString Esc(const QString& text)
{
    return text.toHtmlEscaped();
}

QString Esc(const std::string& text)
{
    // Reads the bytes as UTF-8, the encoding in which the page is written.
    return QString::fromStdString(text).toHtmlEscaped();
}

// The page's style, shared with the class report (quol-check --html-style).
const char* const kStyle = R"(body { font-family: sans-serif; margin: 1em; line-height: 1.4; color: #222; background: #fff; }
h1 { font-size: 1.4em; }
h2 { font-size: 1.2em; margin-top: 1.6em; border-bottom: 1px solid #ccc; }
h3 { font-size: 1em; margin-bottom: .3em; }
.wide { overflow-x: auto; }
table { border-collapse: collapse; }
th, td { border: 1px solid #ccc; padding: .3em .5em; text-align: left; vertical-align: top; }
.verdict { font-weight: bold; padding: .1em .4em; border-radius: .3em; white-space: nowrap; }
.v-agrees { background: #c6efc6; color: #0b4a0b; }
.v-differs { background: #ffd9a0; color: #6a3d00; }
.v-build { background: #d8d8d8; color: #333; }
.v-crashed { background: #ffc4c4; color: #7a0000; }
.v-timeout { background: #e2d4ff; color: #3b1a78; }
.v-answers { background: #c8e2ff; color: #083a6b; }
.v-other { background: #f0f0c0; color: #4a4a00; }
.detail { font-size: .85em; color: #555; overflow-wrap: anywhere; }
.pictures { display: flex; flex-wrap: wrap; gap: 1em; }
.pictures figure { margin: 0; flex: 0 1 20em; min-width: 0; }
.pictures img { width: 100%; height: auto; image-rendering: pixelated; border: 1px solid #999; }
figcaption { font-size: .9em; }
img.thumb { max-width: 6em; max-height: 5em; width: auto; height: auto; border: 1px solid #999; }
.line { font-family: monospace; white-space: pre-wrap; overflow-wrap: anywhere; margin: 0; padding: .1em .3em; }
.expected { background: #e8f4e8; }
.recorded { background: #fbe8e8; }
.lines th { white-space: nowrap; }
@media (max-width: 40em) {
  table.class, table.class tbody, table.class tr, table.class td { display: block; }
  table.class thead { display: none; }
  table.class tr { border: 1px solid #ccc; margin-bottom: .6em; }
  table.class td { border: none; }
  table.class td[data-label]::before { content: attr(data-label) ": "; }
}
)";

bool HtmlPage::Open(const QString& folder, std::string& error)
{
    m_dir = QDir(QDir(folder).absolutePath());
    const QString where = folder.toHtmlEscaped();
    if (m_dir.exists()) {
        // A folder of something else is not written into; one of ours loses its old pictures.
        const QStringList all = m_dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        // The listing includes hidden entries for two reasons: the marker's own name begins with a
        // dot, and a folder that holds nothing but somebody's hidden files must not pass as empty.
        if (!all.isEmpty() && !all.contains(kMarker)) {
            error = folder.toStdString() + ": holds files of something else; give another folder for --html";
            return false;
        }
        // Picture numbers start again at 1 in each run, so a run with fewer differences would
        // otherwise leave pictures of the previous one lying beside the new page. Files with other
        // names stay.
        for (const QString& name : m_dir.entryList({"bild-*.png", "index.html", "section.html"}, QDir::Files))
            m_dir.remove(name);
    } else if (!QDir().mkpath(m_dir.path())) {
        error = folder.toStdString() + ": cannot be made";
        return false;
    }
    // Written before any picture, so that a folder left behind by a run that stopped halfway is
    // still recognised and can be used again.
    QFile marker(m_dir.filePath(kMarker));
    if (!marker.open(QIODevice::WriteOnly)) {
        error = folder.toStdString() + ": cannot be written";
        return false;
    }
    m_active = true;
    return true;
}

// Stores one picture in the page's folder and returns its bare file name. As the links are
// relative to the page, the folder can be moved. An empty result means that nothing was stored,
// and the caller then leaves the figure out.
QString HtmlPage::Copy(const QImage& image, const QString& path, const char* role)
{
    // With the counter at 3 and the role "abgabe" this gives bild-3-abgabe.png. The prefix and
    // ending must match the pattern by which Open() clears old pictures.
    const QString name = QStringLiteral("bild-%1-%2.png").arg(m_pictures).arg(role);
    const QString target = m_dir.filePath(name);
    // A recorded PNG as it is; any other picture (a BMP result) as PNG, so every browser shows it.
    const bool copied = path.endsWith(".png", Qt::CaseInsensitive) && QFile::copy(path, target);
    // Saving the decoded image also steps in when copying a PNG fails. The difference picture has
    // no source file and comes with an empty path, so it takes this way directly.
    if (!copied && !image.save(target, "PNG")) {
        m_failed = target;
        return {};
    }
    return name;
}

void HtmlPage::Picture(const std::string& name, const QString& note, const QImage& expected,
                       const QString& expectedPath, const QImage& recorded, const QString& recordedPath,
                       const QImage& difference)
{
    if (!m_active)
        return;
    // Has to come before the calls of Copy(), which build their file names from this number; the
    // up to three pictures of one section share it and differ in their role.
    ++m_pictures;
    QString html = "<h3>" + Esc(name) + "</h3>\n<p>" + Esc(note) + "</p>\n<div class=\"pictures\">\n";
    // Appends one linked picture to html. An empty name comes from a failed Copy(), and skipping
    // it avoids a figure with a broken link.
    const auto figure = [&](const QString& file, const char* caption) {
        if (file.isEmpty())
            return;
        html += "<figure><a href=\"" + file + "\"><img src=\"" + file + "\" alt=\"" + caption + "\"></a><figcaption>" +
                caption + "</figcaption></figure>\n";
    };
    // A null image stands for a side that has no picture to show, such as the recorded one when
    // the file is missing there. The section then has fewer figures but keeps its heading and
    // note.
    if (!expected.isNull())
        figure(Copy(expected, expectedPath, "loesung"), "Lösung");
    if (!recorded.isNull())
        figure(Copy(recorded, recordedPath, "abgabe"), "Abgabe");
    if (!difference.isNull())
        figure(Copy(difference, {}, "unterschied"), "Unterschied (rot: weicht ab)");
    m_pictureHtml += html + "</div>\n";
}

void HtmlPage::Line(std::size_t number, const std::string* expected, const std::string* recorded)
{
    // The order of the two tests matters: an inactive page does not count, while an active one
    // counts the line even when it is no longer shown. Write() needs that count for its closing
    // remark.
    if (!m_active || m_lines++ >= kHtmlLines)
        return;
    // The pointer, not the text, tells a missing line from an empty one: null gives the words in
    // missing, an empty string gives an empty box.
    const auto cell = [](const std::string* text, const char* what, const char* missing) {
        return QString("<div class=\"line ") + what + "\">" + (text ? Esc(*text) : QString("<em>") + missing + "</em>") +
               "</div>";
    };
    m_lineHtml += "<tr><th>Zeile " + QString::number(number) + "</th><td>" +
                  cell(expected, "expected", "(keine Zeile)") + cell(recorded, "recorded", "(fehlt)") + "</td></tr>\n";
}

void HtmlPage::File(const std::string& name, const QString& note)
{
    if (m_active)
        m_fileHtml += "<li><code>" + Esc(name) + "</code>: " + Esc(note) + "</li>\n";
}

// Puts the collected sections together and writes two files: section.html with the bare sections,
// and index.html with the same sections inside a complete page with style, folders and verdict.
// Call it once, after the comparisons are done.
bool HtmlPage::Write(bool agree, const QString& expected, const QString& recorded, std::string& error)
{
    // Comes first so that no page is written whose pictures are incomplete.
    if (!m_failed.isEmpty()) {
        error = m_failed.toStdString() + ": cannot be written";
        return false;
    }
    QString section;
    if (!m_pictureHtml.isEmpty())
        section += "<h3 class=\"kind\">Bilder, die abweichen</h3>\n" + m_pictureHtml;
    if (m_lines) {
        section += "<h3 class=\"kind\">Zeilen der Mitschrift, die abweichen</h3>\n<p>Oben die Lösung, darunter die "
                   "Abgabe.</p>\n<div class=\"wide\"><table class=\"lines\">\n" +
                   m_lineHtml + "</table></div>\n";
        // With 250 differing lines the table has 200 rows and this adds a remark about the other
        // 50.
        if (m_lines > kHtmlLines)
            section += "<p>… und " + QString::number(m_lines - kHtmlLines) + " weitere Zeilen.</p>\n";
    }
    if (!m_fileHtml.isEmpty())
        section += "<h3 class=\"kind\">Ergebnisdateien, die abweichen</h3>\n<ul>\n" + m_fileHtml + "</ul>\n";

    const QString page =
        QString("<!DOCTYPE html>\n<html lang=\"de\">\n<head>\n<meta charset=\"utf-8\">\n"
                "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
                "<title>Vergleich zweier Aufzeichnungen</title>\n<style>\n") +
        kStyle + "</style>\n</head>\n<body>\n<h1>Vergleich zweier Aufzeichnungen</h1>\n<p>Lösung: <code>" +
        Esc(expected) + "</code><br>Abgabe: <code>" + Esc(recorded) + "</code></p>\n<p><span class=\"verdict " +
        (agree ? "v-agrees\">Die Aufzeichnungen stimmen überein" : "v-differs\">Die Aufzeichnungen weichen ab") +
        "</span></p>\n" + section + "</body>\n</html>\n";
    for (const auto& [name, text] : {std::pair{"section.html", section}, std::pair{"index.html", page}}) {
        // The text goes to a temporary file that takes the final name on commit(), so a failed
        // write does not leave half a page under that name.
        QSaveFile file(m_dir.filePath(name));
        if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit()) {
            error = m_dir.filePath(name).toStdString() + ": cannot be written";
            return false;
        }
    }
    return true;
}

// Goes to stderr after a mistake in the arguments, but to stdout for --help, where the text is the
// requested output.
void Usage(std::FILE* to = stderr)
{
    std::fprintf(to,
                 "usage: quol-check [--tolerance N] [--max-differences N] [--html DIR] EXPECTED_DIR RECORD_DIR\n"
                 "  --tolerance N        largest difference allowed per colour channel of a pixel (0..255, default 0)\n"
                 "  --max-differences N  how many differences to print (default 10)\n"
                 "  --html DIR           also writes DIR/index.html, a page that shows the differences\n"
                 "  --html-style         prints that page's style sheet\n"
                 "Exit code 0 when the records agree, 1 when they differ, 2 when they cannot be compared.\n");
}

// Accepts a whole decimal number within min..max and leaves value untouched otherwise, so a
// default survives a bad argument.
bool Number(const char* text, int min, int max, int& value)
{
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    // Each test catches a different input: *end finds trailing characters as in "5px", end == text
    // finds an empty text or one without digits, and the range test also catches numbers too large
    // for long, which strtol turns into its limits.
    if (!end || *end || end == text || v < min || v > max)
        return false;
    value = int(v);
    return true;
}

// Fills options from the arguments, which may mix options and folders in any order. Returns false
// when they cannot be used, and main() then prints the usage text. --help and --html-style end the
// program on the spot, without looking at later arguments.
bool ParseOptions(int argc, char** argv, Options& options)
{
    std::vector<QString> folders;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            Usage(stdout);
            std::exit(kAgree);
        }
        if (arg == "--html-style") {
            std::fputs(kStyle, stdout);
            std::exit(kAgree);
        }
        if (arg == "--html") {
            // An empty folder name is refused because main() reads an empty html as "no page
            // wanted" and would silently leave the page out.
            if (i + 1 >= argc || !*argv[i + 1]) {
                std::fprintf(stderr, "--html needs a folder\n");
                return false;
            }
            options.html = QString::fromLocal8Bit(argv[++i]);
        } else if (arg == "--tolerance" || arg == "--max-differences") {
            // Both numeric options share this branch and differ in range and target: 0..255 for
            // the tolerance, 1..1000000 for the number of differences. The ++i steps over the
            // value, so it is not taken for a folder in the next round.
            if (i + 1 >= argc ||
                !Number(argv[++i], arg == "--tolerance" ? 0 : 1, arg == "--tolerance" ? 255 : 1000000,
                        arg == "--tolerance" ? options.tolerance : options.maxDifferences)) {
                std::fprintf(stderr, "%s needs a number\n", arg.c_str());
                return false;
            }
        } else if (arg.rfind("--", 0) == 0) {
            // This branch must stay behind the known options, since it catches whatever else
            // begins with two dashes. A folder with such a name can be given as ./--name.
            std::fprintf(stderr, "unknown option %s\n", arg.c_str());
            return false;
        } else {
            folders.push_back(QString::fromLocal8Bit(argv[i]));
        }
    }
    // The first folder is the expected record and the second the recorded one; swapping them would
    // turn "missing" into "not expected".
    if (folders.size() != 2)
        return false;
    options.expected = folders[0];
    options.recorded = folders[1];
    return true;
}

// The transcript's lines without the comment lines ("# program").
bool ReadTranscript(const QString& folder, std::vector<std::string>& lines)
{
    // Appends to lines and returns false, with a message on stderr, when the file cannot be
    // opened. An empty file is no error and gives no lines.
    QFile file(QDir(folder).filePath("transcript.txt"));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "%s: no transcript.txt\n", folder.toLocal8Bit().constData());
        return false;
    }
    for (QByteArray line : file.readAll().split('\n')) {
        // Removes the carriage return of Windows line ends, so records made on different systems
        // can agree.
        if (line.endsWith('\r'))
            line.chop(1);
        if (!line.startsWith('#'))
            lines.push_back(line.toStdString());
    }
    // Splitting "a\nb\n" gives "a", "b" and an empty last piece. Dropping empty lines at the end
    // makes a final newline, or several, irrelevant; empty lines in between still count.
    while (!lines.empty() && lines.back().empty())
        lines.pop_back();
    return true;
}

// Compares by position and does not look for shifted lines: one extra line near the top makes the
// following ones differ too, unless neighbouring lines are equal. The numbers count the lines left
// after comments were dropped, so they can be lower than those an editor shows.
void CompareTranscripts(const std::vector<std::string>& expected, const std::vector<std::string>& recorded,
                        Report& report, HtmlPage& page)
{
    const std::size_t n = std::max(expected.size(), recorded.size());
    for (std::size_t i = 0; i < n; ++i) {
        const std::string line = "transcript line " + std::to_string(i + 1) + ": ";
        // Null marks the side that has run out of lines. As i stays below the longer length, a and
        // b are not both null, which the branches below rely on when they dereference the other
        // one.
        const std::string* a = i < expected.size() ? &expected[i] : nullptr;
        const std::string* b = i < recorded.size() ? &recorded[i] : nullptr;
        if (a && b && *a == *b)
            continue;
        // Adds one difference per line number, even where the text spans two printed lines. The
        // spaces are as long as the prefix, so expected and recorded stand below each other for
        // comparison by eye.
        if (!b)
            report.Add(line + "missing, expected \"" + *a + "\"");
        else if (!a)
            report.Add(line + "not expected: \"" + *b + "\"");
        else
            report.Add(line + "expected \"" + *a + "\"\n" + std::string(line.size(), ' ') + "recorded \"" + *b + "\"");
        page.Line(i + 1, a, b);
    }
}

std::string Hex(QRgb c)
{
    char text[16];
    // Two digits per channel, as in #ff8000; alpha is left out because it is not compared either.
    std::snprintf(text, sizeof text, "#%02x%02x%02x", qRed(c), qGreen(c), qBlue(c));
    return text;
}

// The solution's picture faded to light grey, the pixels beyond the tolerance
// in one strong colour that no faded pixel has.
QImage DifferencePicture(const QImage& x, const QImage& y, int tolerance)
{
    // Needs two pictures of equal size in a format with 32 bits per pixel, because the rows are
    // read as QRgb values. CompareImages() has checked the size and converted both before it calls
    // this.
    QImage out(x.size(), QImage::Format_RGB32);
    for (int row = 0; row < x.height(); ++row) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        auto* o = reinterpret_cast<QRgb*>(out.scanLine(row));
        for (int col = 0; col < x.width(); ++col) {
            // Must stay the same measure as in CompareImages(), or the marked pixels would not
            // match the number reported for the picture.
            const int d = std::max({std::abs(qRed(p[col]) - qRed(q[col])), std::abs(qGreen(p[col]) - qGreen(q[col])),
                                    std::abs(qBlue(p[col]) - qBlue(q[col]))});
            // Squeezes the grey values 0..255 into 170..255: black becomes 255 - 255 / 3 = 170, a
            // grey of 100 becomes 255 - 155 / 3 = 204, white stays 255. The motif remains visible,
            // but pale enough for the marked pixels to stand out.
            const int faded = 255 - (255 - qGray(p[col])) / 3;
            o[col] = d > tolerance ? kMarked : qRgb(faded, faded, faded);
        }
    }
    return out;
}

// Pictures compared as they are shown: the colours of their pixels.
void CompareImages(const std::string& name, const QImage& a, const QString& pathA, const QImage& b,
                   const QString& pathB, int tolerance, Report& report, HtmlPage& page)
{
    // Without equal sizes there is no pixel to pixel relation, and the loops below would read
    // beyond the smaller picture. The page therefore shows both pictures without a difference
    // picture.
    if (a.size() != b.size()) {
        report.Add(name + ": " + std::to_string(b.width()) + " x " + std::to_string(b.height()) + " pixels, expected " +
                   std::to_string(a.width()) + " x " + std::to_string(a.height()));
        page.Picture(name,
                     QString("Die Abgabe hat %1 × %2 Pixel, die Lösung %3 × %4.")
                         .arg(b.width())
                         .arg(b.height())
                         .arg(a.width())
                         .arg(a.height()),
                     a, pathA, b, pathB, {});
        return;
    }
    // Brings both pictures to one layout, so a palette picture and a true-colour one with the same
    // colours agree, and the rows can be read as QRgb.
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    long differing = 0;
    int firstX = -1, firstY = -1, worst = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col) {
            // The largest of the three channel differences, not their sum. For #102030 against
            // #10252e they are 0, 5 and 2, so d is 5: a tolerance of 5 accepts the pixel, one of 4
            // counts it.
            const int d = std::max({std::abs(qRed(p[col]) - qRed(q[col])), std::abs(qGreen(p[col]) - qGreen(q[col])),
                                    std::abs(qBlue(p[col]) - qBlue(q[col]))});
            if (d <= tolerance)
                continue;
            // Rows run from top to bottom and columns from left to right, so this keeps the
            // topmost differing pixel, and the leftmost one within its row.
            if (differing++ == 0) {
                firstX = col;
                firstY = row;
            }
            worst = std::max(worst, d);
        }
    }
    if (!differing)
        return;
    const std::string expected = Hex(x.pixel(firstX, firstY)), recorded = Hex(y.pixel(firstX, firstY));
    // One difference for the whole picture, however many pixels are affected, so a single picture
    // cannot use up the limit of printed differences.
    report.Add(name + ": " + std::to_string(differing) + " pixels differ by more than " + std::to_string(tolerance) +
               " (at most " + std::to_string(worst) + "); first at (" + std::to_string(firstX) + ", " +
               std::to_string(firstY) + "): expected " + expected + ", recorded " + recorded);
    // Picture() would ignore the call on an inactive page, but its arguments would still be
    // computed; the test saves building a difference picture that nobody sees.
    if (page.Active())
        page.Picture(name,
                     QString("%1 Pixel weichen um mehr als %2 ab (höchstens um %3); das erste bei (%4, %5): Lösung "
                             "%6, Abgabe %7.")
                         .arg(differing)
                         .arg(tolerance)
                         .arg(worst)
                         .arg(firstX)
                         .arg(firstY)
                         .arg(QString::fromStdString(expected), QString::fromStdString(recorded)),
                     a, pathA, b, pathB, DifferencePicture(x, y, tolerance));
}

// Gives the names of the files in a folder, relative to it, so that the sets of two records can be
// compared. A folder that does not exist gives an empty set, which lets a record do without
// files/. The set is sorted, so differences come out in the same order in each run. The filters
// apply only when recursive is false.
std::set<QString> Entries(const QString& folder, const QStringList& filters, bool recursive)
{
    std::set<QString> names;
    // Absolute, or relativeFilePath() below would hand back a relative path unchanged.
    const QDir dir(QDir(folder).absolutePath());
    if (!recursive) {
        for (const QString& name : dir.entryList(filters, QDir::Files))
            names.insert(name);
        return names;
    }
    // Folders still to be visited. Subfolders are added here instead of by recursion, and their
    // files enter the set with their path, such as sub/a.txt. An empty subfolder leaves no trace
    // in the result.
    std::vector<QString> pending = {dir.path()};
    while (!pending.empty()) {
        const QDir here(pending.back());
        pending.pop_back();
        for (const QFileInfo& info : here.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
            if (info.isDir())
                pending.push_back(info.filePath());
            else
                names.insert(dir.relativeFilePath(info.filePath()));
        }
    }
    return names;
}

// Calls missing(name, true) for each name only expected, (name, false) for each only recorded.
template <typename Missing>
void CompareSets(const std::string& what, const std::set<QString>& expected, const std::set<QString>& recorded,
                 Report& report, Missing missing)
{
    // Deals only with names that one side lacks. Names found in both sets are left to the caller,
    // which compares their contents. Each call of missing follows the report of the same name, so
    // the callback need only serve the page.
    for (const QString& name : expected)
        if (!recorded.count(name)) {
            report.Add(what + name.toStdString() + ": missing");
            missing(name, true);
        }
    for (const QString& name : recorded)
        if (!expected.count(name)) {
            report.Add(what + name.toStdString() + ": not expected");
            missing(name, false);
        }
}

const char* const kOnlyExpected = "fehlt in der Abgabe.";
const char* const kOnlyRecorded = "hat nur die Abgabe, die Lösung nicht.";

// The pictures of the two records: each one is in both, and they agree.
void CompareScreenImages(const Options& options, Report& report, HtmlPage& page)
{
    const QDir expectedDir(options.expected), recordedDir(options.recorded);
    const int tolerance = options.tolerance;
    const auto expectedImages = Entries(options.expected, {"*.png"}, false);
    const auto recordedImages = Entries(options.recorded, {"*.png"}, false);
    CompareSets("", expectedImages, recordedImages, report, [&](const QString& name, bool onlyExpected) {
        // The difference has already been reported by CompareSets(); leaving here saves loading a
        // picture that would not be shown.
        if (!page.Active())
            return;
        const QString path = (onlyExpected ? expectedDir : recordedDir).filePath(name);
        const QImage image(path);
        // The path is passed for both sides, but the null image on the side without the file keeps
        // Picture() from copying it there.
        page.Picture(name.toStdString(), onlyExpected ? kOnlyExpected : kOnlyRecorded, onlyExpected ? image : QImage(),
                     path, onlyExpected ? QImage() : image, path, {});
    });
    for (const QString& name : expectedImages) {
        // A name without a counterpart was already reported above and must not be counted twice.
        if (!recordedImages.count(name))
            continue;
        const QString pathA = expectedDir.filePath(name), pathB = recordedDir.filePath(name);
        const QImage a(pathA);
        const QImage b(pathB);
        // Two unreadable pictures count as a difference even if their bytes are equal, unlike
        // result files, which fall back to a comparison of bytes.
        if (a.isNull() || b.isNull()) {
            report.Add(name.toStdString() + ": cannot be read");
            page.File(name.toStdString(), "lässt sich nicht lesen.");
        } else {
            CompareImages(name.toStdString(), a, pathA, b, pathB, tolerance, report, page);
        }
    }
}

// Two result files that are not pictures, byte for byte.
void CompareFileBytes(const std::string& label, const QString& pathA, const QString& pathB, Report& report,
                      HtmlPage& page)
{
    // Reads both files completely into memory. A file that cannot be opened counts as a difference
    // and does not stop the run.
    QFile fa(pathA), fb(pathB);
    if (!fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly)) {
        report.Add(label + ": cannot be read");
        page.File(label, "lässt sich nicht lesen.");
        return;
    }
    const QByteArray x = fa.readAll(), y = fb.readAll();
    if (x == y)
        return;
    // Counts from 0 and stops at the end of the shorter file. For "abc" expected and "abcd"
    // recorded it ends at 3, which reads: differs from byte 3 on (4 bytes, expected 3).
    qsizetype at = 0;
    while (at < x.size() && at < y.size() && x[at] == y[at])
        ++at;
    report.Add(label + ": differs from byte " + std::to_string(at) + " on (" + std::to_string(y.size()) +
               " bytes, expected " + std::to_string(x.size()) + ")");
    page.File(label, QString("weicht ab Byte %1 ab (%2 Bytes, die Lösung hat %3).")
                         .arg(at)
                         .arg(y.size())
                         .arg(x.size()));
}

// Result files: images by their pixels, everything else byte for byte.
void CompareResultFiles(const Options& options, Report& report, HtmlPage& page)
{
    const QDir expectedDir(options.expected), recordedDir(options.recorded);
    const int tolerance = options.tolerance;
    const QString expectedFiles = expectedDir.filePath("files");
    const QString recordedFiles = recordedDir.filePath("files");
    const auto expectedSet = Entries(expectedFiles, {}, true);
    const auto recordedSet = Entries(recordedFiles, {}, true);
    CompareSets("files/", expectedSet, recordedSet, report, [&](const QString& name, bool onlyExpected) {
        // Unlike for the pictures beside the transcript, the page gets a list entry here and no
        // image, even when the file is a BMP.
        page.File("files/" + name.toStdString(), QString(onlyExpected ? kOnlyExpected : kOnlyRecorded));
    });
    for (const QString& name : expectedSet) {
        if (!recordedSet.count(name))
            continue;
        const QString pathA = QDir(expectedFiles).filePath(name);
        const QString pathB = QDir(recordedFiles).filePath(name);
        const std::string label = "files/" + name.toStdString();
        // The ending decides, and .bmp is the only one treated as a picture; a PNG below files/ is
        // compared byte for byte.
        const bool picture = name.endsWith(".bmp", Qt::CaseInsensitive);
        const QImage a = picture ? QImage(pathA) : QImage();
        const QImage b = picture ? QImage(pathB) : QImage();
        // Pixels are compared only when both files could be decoded. If one is damaged the bytes
        // decide, so two identical files agree even when neither is a valid picture.
        if (!a.isNull() && !b.isNull())
            CompareImages(label, a, pathA, b, pathB, tolerance, report, page);
        else
            CompareFileBytes(label, pathA, pathB, report, page);
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        Usage();
        return kUsage;
    }
    std::vector<std::string> expectedLines, recordedLines;
    // Both transcripts are read before the page is opened, so a mistyped record folder ends the
    // run before anything in the page's folder is deleted.
    if (!ReadTranscript(options.expected, expectedLines) || !ReadTranscript(options.recorded, recordedLines))
        return kUsage;
    HtmlPage page;
    std::string error;
    if (!options.html.isEmpty() && !page.Open(options.html, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return kUsage;
    }

    Report report(options.maxDifferences);
    CompareTranscripts(expectedLines, recordedLines, report, page);
    CompareScreenImages(options, report, page);
    CompareResultFiles(options, report, page);

    // Taken after the last comparison, as the page and the exit code both depend on it.
    const bool agree = report.Count() == 0;
    if (agree)
        std::printf("the records agree\n");
    else if (report.Count() > report.Limit())
        std::printf("... %d differences in all\n", report.Count());
    // A page that cannot be written turns the exit code into 2, even though the differences have
    // already been printed, so a caller does not look for a page that is not there.
    if (page.Active() &&
        !page.Write(agree, QDir(options.expected).absolutePath(), QDir(options.recorded).absolutePath(), error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return kUsage;
    }
    return agree ? kAgree : kDiffer;
}
