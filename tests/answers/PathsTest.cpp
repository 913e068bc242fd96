// Where the files named in answers are looked for: the answer file's folder,
// then DATEN, then the folder that holds DATEN; any case where the exact
// spelling is missing.
#include "AnswerFile.h"
#include "LessonHarness.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Resolves links and dots so that two spellings of one file compare equal. Qt returns an empty
// string when the path does not exist, so only existing files and folders can be told apart this
// way.
std::string Canonical(const std::string& path) { return QFileInfo(QString::fromStdString(path)).canonicalFilePath().toStdString(); }

// Returns void because ASSERT_TRUE leaves the function with a plain return; a failure is recorded,
// but the calling test runs on.
void Touch(const QString& path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
}

} // namespace

TEST(AnswerPaths, ReadingAndWritingLookInTheirOrder)
{
    LessonSandbox box;
    ASSERT_TRUE(box.Ok());
    QTemporaryDir answers;
    const std::string folder = answers.path().toStdString();
    Touch(QDir(answers.path()).filePath("zellen.bmp")); // shadows the sample of the same name
    const std::string house = "\xD0\xB4\xD0\xBE\xD0\xBC.bmp"; // Cyrillic, no letter of it in CP1252
    const std::string cat = "\xD0\xBA\xD0\xBE\xD1\x82.bmp";
    Touch(QString::fromStdString(folder + "/" + house));
    const std::string daten = QFileInfo(QString::fromStdString(box.Daten("BUS128.BMP"))).absolutePath().toStdString();

    struct Case {
        std::string path;
        // true: the file itself must exist; false: a name still to be written, for which its
        // folder is enough.
        bool reading;
        std::string expected; // "" = not found
    };
    // "DATEN/haus.bmp" is found from the folder that holds DATEN, as the answer folder has no
    // DATEN of its own.
    const Case cases[] = {
        {"zellen.bmp", true, folder + "/zellen.bmp"},
        {"BUS128.BMP", true, daten + "/BUS128.BMP"},
        {"bus128.bmp", true, daten + "/BUS128.BMP"},
        {"DATEN/haus.bmp", true, daten + "/haus.bmp"},
        {"daten/HAUS.BMP", true, daten + "/haus.bmp"},
        {box.Daten("kante.bmp"), true, daten + "/kante.bmp"},
        {"gibtsnicht.bmp", true, ""},
        {house, true, folder + "/" + house},
        {"\xD0\x94\xD0\x9E\xD0\x9C.BMP", true, folder + "/" + house}, // in capitals
        {cat, false, folder + "/" + cat},
        {"neu.bmp", false, folder + "/neu.bmp"},
        {"gibtsnicht/neu.bmp", false, ""},
        {"DATEN/neu.his", false, daten + "/neu.his"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const std::string got = quol::ResolveAnswerPath(c.path, folder, c.reading);
        // Compared raw: Canonical would turn a wrong, nonexistent path into "" and hide it.
        if (c.expected.empty()) {
            EXPECT_EQ(got, "");
        } else if (c.reading) {
            EXPECT_EQ(Canonical(got), Canonical(c.expected));
        } else {
            // A file to be written, such as neu.his, may not exist yet, so its name is compared as
            // spelt and only its folder is canonicalised.
            EXPECT_EQ(QFileInfo(QString::fromStdString(got)).fileName(),
                      QFileInfo(QString::fromStdString(c.expected)).fileName());
            EXPECT_EQ(Canonical(QFileInfo(QString::fromStdString(got)).absolutePath().toStdString()),
                      Canonical(QFileInfo(QString::fromStdString(c.expected)).absolutePath().toStdString()));
        }
    }
}
