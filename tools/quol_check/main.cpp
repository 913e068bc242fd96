// quol-check EXPECTED_DIR RECORD_DIR: compares a recorded run of a lesson
// program with an expected one, line by line in transcript.txt, picture by
// picture (pixel-exact or within a tolerance per colour channel) and file by
// file under files/. Prints the first differences; exit code 0 when the two
// agree, 1 when they differ, 2 when they cannot be compared.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QStringList>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr int kAgree = 0;
constexpr int kDiffer = 1;
constexpr int kUsage = 2;

struct Options {
    QString expected;
    QString recorded;
    int tolerance = 0;
    int maxDifferences = 10;
};

class Report {
public:
    explicit Report(int limit) : m_limit(limit) {}
    void Add(const std::string& text)
    {
        if (m_count++ < m_limit)
            std::printf("%s\n", text.c_str());
    }
    int Count() const { return m_count; }
    int Limit() const { return m_limit; }

private:
    int m_limit;
    int m_count = 0;
};

void Usage(std::FILE* to = stderr)
{
    std::fprintf(to,
                 "usage: quol-check [--tolerance N] [--max-differences N] EXPECTED_DIR RECORD_DIR\n"
                 "  --tolerance N        largest difference allowed per colour channel of a pixel (0..255, default 0)\n"
                 "  --max-differences N  how many differences to print (default 10)\n"
                 "Exit code 0 when the records agree, 1 when they differ, 2 when they cannot be compared.\n");
}

bool Number(const char* text, int min, int max, int& value)
{
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (!end || *end || end == text || v < min || v > max)
        return false;
    value = int(v);
    return true;
}

bool ParseOptions(int argc, char** argv, Options& options)
{
    std::vector<QString> folders;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            Usage(stdout);
            std::exit(kAgree);
        }
        if (arg == "--tolerance" || arg == "--max-differences") {
            if (i + 1 >= argc ||
                !Number(argv[++i], arg == "--tolerance" ? 0 : 1, arg == "--tolerance" ? 255 : 1000000,
                        arg == "--tolerance" ? options.tolerance : options.maxDifferences)) {
                std::fprintf(stderr, "%s needs a number\n", arg.c_str());
                return false;
            }
        } else if (arg.rfind("--", 0) == 0) {
            std::fprintf(stderr, "unknown option %s\n", arg.c_str());
            return false;
        } else {
            folders.push_back(QString::fromLocal8Bit(argv[i]));
        }
    }
    if (folders.size() != 2)
        return false;
    options.expected = folders[0];
    options.recorded = folders[1];
    return true;
}

// The transcript's lines without the comment lines ("# program").
bool ReadTranscript(const QString& folder, std::vector<std::string>& lines)
{
    QFile file(QDir(folder).filePath("transcript.txt"));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "%s: no transcript.txt\n", folder.toLocal8Bit().constData());
        return false;
    }
    for (QByteArray line : file.readAll().split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (!line.startsWith('#'))
            lines.push_back(line.toStdString());
    }
    while (!lines.empty() && lines.back().empty())
        lines.pop_back();
    return true;
}

void CompareTranscripts(const std::vector<std::string>& expected, const std::vector<std::string>& recorded,
                        Report& report)
{
    const std::size_t n = std::max(expected.size(), recorded.size());
    for (std::size_t i = 0; i < n; ++i) {
        const std::string line = "transcript line " + std::to_string(i + 1) + ": ";
        if (i >= recorded.size())
            report.Add(line + "missing, expected \"" + expected[i] + "\"");
        else if (i >= expected.size())
            report.Add(line + "not expected: \"" + recorded[i] + "\"");
        else if (expected[i] != recorded[i])
            report.Add(line + "expected \"" + expected[i] + "\"\n" + std::string(line.size(), ' ') + "recorded \"" +
                       recorded[i] + "\"");
    }
}

std::string Hex(QRgb c)
{
    char text[16];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", qRed(c), qGreen(c), qBlue(c));
    return text;
}

// Pictures compared as they are shown: the colours of their pixels.
void CompareImages(const std::string& name, const QImage& a, const QImage& b, int tolerance, Report& report)
{
    if (a.size() != b.size()) {
        report.Add(name + ": " + std::to_string(b.width()) + " x " + std::to_string(b.height()) + " pixels, expected " +
                   std::to_string(a.width()) + " x " + std::to_string(a.height()));
        return;
    }
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    long differing = 0;
    int firstX = -1, firstY = -1, worst = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col) {
            const int d = std::max({std::abs(qRed(p[col]) - qRed(q[col])), std::abs(qGreen(p[col]) - qGreen(q[col])),
                                    std::abs(qBlue(p[col]) - qBlue(q[col]))});
            if (d <= tolerance)
                continue;
            if (differing++ == 0) {
                firstX = col;
                firstY = row;
            }
            worst = std::max(worst, d);
        }
    }
    if (differing)
        report.Add(name + ": " + std::to_string(differing) + " pixels differ by more than " + std::to_string(tolerance) +
                   " (at most " + std::to_string(worst) + "); first at (" + std::to_string(firstX) + ", " +
                   std::to_string(firstY) + "): expected " + Hex(x.pixel(firstX, firstY)) + ", recorded " +
                   Hex(y.pixel(firstX, firstY)));
}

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

void CompareSets(const std::string& what, const std::set<QString>& expected, const std::set<QString>& recorded,
                 Report& report)
{
    for (const QString& name : expected)
        if (!recorded.count(name))
            report.Add(what + name.toStdString() + ": missing");
    for (const QString& name : recorded)
        if (!expected.count(name))
            report.Add(what + name.toStdString() + ": not expected");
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
    if (!ReadTranscript(options.expected, expectedLines) || !ReadTranscript(options.recorded, recordedLines))
        return kUsage;

    Report report(options.maxDifferences);
    CompareTranscripts(expectedLines, recordedLines, report);

    const auto expectedImages = Entries(options.expected, {"*.png"}, false);
    const auto recordedImages = Entries(options.recorded, {"*.png"}, false);
    CompareSets("", expectedImages, recordedImages, report);
    for (const QString& name : expectedImages) {
        if (!recordedImages.count(name))
            continue;
        const QImage a(QDir(options.expected).filePath(name));
        const QImage b(QDir(options.recorded).filePath(name));
        if (a.isNull() || b.isNull())
            report.Add(name.toStdString() + ": cannot be read");
        else
            CompareImages(name.toStdString(), a, b, options.tolerance, report);
    }

    // Result files: images by their pixels, everything else byte for byte.
    const QString expectedFiles = QDir(options.expected).filePath("files");
    const QString recordedFiles = QDir(options.recorded).filePath("files");
    const auto expectedSet = Entries(expectedFiles, {}, true);
    const auto recordedSet = Entries(recordedFiles, {}, true);
    CompareSets("files/", expectedSet, recordedSet, report);
    for (const QString& name : expectedSet) {
        if (!recordedSet.count(name))
            continue;
        const QString pathA = QDir(expectedFiles).filePath(name);
        const QString pathB = QDir(recordedFiles).filePath(name);
        const std::string label = "files/" + name.toStdString();
        const bool picture = name.endsWith(".bmp", Qt::CaseInsensitive);
        const QImage a = picture ? QImage(pathA) : QImage();
        const QImage b = picture ? QImage(pathB) : QImage();
        if (!a.isNull() && !b.isNull()) {
            CompareImages(label, a, b, options.tolerance, report);
            continue;
        }
        QFile fa(pathA), fb(pathB);
        if (!fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly)) {
            report.Add(label + ": cannot be read");
            continue;
        }
        const QByteArray x = fa.readAll(), y = fb.readAll();
        if (x == y)
            continue;
        qsizetype at = 0;
        while (at < x.size() && at < y.size() && x[at] == y[at])
            ++at;
        report.Add(label + ": differs from byte " + std::to_string(at) + " on (" + std::to_string(y.size()) +
                   " bytes, expected " + std::to_string(x.size()) + ")");
    }

    if (report.Count() == 0) {
        std::printf("the records agree\n");
        return kAgree;
    }
    if (report.Count() > report.Limit())
        std::printf("... %d differences in all\n", report.Count());
    return kDiffer;
}
