// File names that are no UTF-8, as a USB stick from an old machine brings
// them ("\xE4rger.bmp" in Latin-1): the program's CP1252 text, a name typed
// in the dialog and the text the dialog shows for it all reach the file,
// for reading and for replacing.
#include "ImageTestUtil.h"
#include "PhotoIo.h"
#include "ScriptedUser.h"
#include "TyxAiboSimulation.h"
#include "Text.h"
#include "Unattended.h"

#include <QFileDialog>
#include <QLineEdit>

#include <sys/inotify.h>
#include <unistd.h>

#include <cstdio>

using namespace imgtest;

namespace {

// What the file dialog shows of a stray byte.
const char* const kShown = "\xEF\xBF\xBD";

TyxDIBitmap Picture(int w, int h, int seed)
{
    TyxDIBitmap img(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.SetPixel(x, y, static_cast<BYTE>(x * 7 + y * 3 + seed));
    return img;
}

// A picture written under a plain name and then given the raw bytes `name`.
void PutPicture(const TempDir& dir, const std::string& name, int w, int h, int seed)
{
    const std::string plain = dir.file("plain.bmp");
    ASSERT_EQ(Picture(w, h, seed).WriteBmp(plain.c_str()), 1);
    ASSERT_EQ(std::rename(plain.c_str(), (dir.path().string() + "/" + name).c_str()), 0);
}

std::vector<std::string> Entries(const std::string& dir)
{
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(ForeignNames, Latin1NamesAreFoundByTheirLettersAndByWhatTheDialogShows)
{
    TempDir dir;
    ASSERT_EQ(::mkdir(dir.file("\xC4nderungen").c_str(), 0700), 0); // "Änderungen" in Latin-1
    PutPicture(dir, "\xC4nderungen/\xE4rger.bmp", 6, 4, 1);
    const std::string base = dir.path().string();
    // The same file as a program writes it (CP1252) and as the dialog hands it over.
    const std::string byLetters = base + "\\\xC4NDERUNGEN\\\xE4rger.bmp";
    const std::string asShown =
        quol::PathToCp1252(base + "/" + kShown + "nderungen/" + kShown + "rger.bmp");

    ReportScope quiet(0);
    for (const std::string& name : {byLetters, asShown}) {
        SCOPED_TRACE(name);
        TyxDIBitmap img(2, 2);
        ASSERT_EQ(img.ReadBmp(name.c_str()), 1);
        EXPECT_EQ(img.Width(), 6);
        EXPECT_EQ(img.GetPixel(5, 3), static_cast<BYTE>(5 * 7 + 3 * 3 + 1));
    }
    // Saved again under either name, the file is replaced where it is.
    ASSERT_EQ(Picture(9, 2, 0).WriteBmp(asShown.c_str()), 1);
    ASSERT_EQ(Picture(3, 5, 0).WritePic(byLetters.c_str()), 1);
    EXPECT_EQ(Entries(base), std::vector<std::string>{"\xC4nderungen"});
    EXPECT_EQ(Entries(base + "/\xC4nderungen"), std::vector<std::string>{"\xE4rger.bmp"});
    EXPECT_EQ(ReadAll(base + "/\xC4nderungen/\xE4rger.bmp").size(), 4u + 15u);

    // A photo too, which is decoded by another reader.
    const std::string photo = base + "/\xC4nderungen/\xF6l.png";
    TyxDIBitmap grey = Picture(6, 4, 3);
    ASSERT_EQ(quol::fmt::WritePng(photo, grey.GetHandle(), 8), true);
    TyxDIBitmap img;
    ASSERT_EQ(img.ReadBmp((base + "/\xC4nderungen/\xD6L.PNG").c_str()), 1);
    EXPECT_EQ(img.GetPixel(5, 3), static_cast<BYTE>(5 * 7 + 3 * 3 + 3));
}

// Two names the dialog shows alike: neither is taken for the other, while
// their letters still tell them apart.
TEST(ForeignNames, NamesThatLookAlikeAreNotGuessedAt)
{
    TempDir dir;
    PutPicture(dir, "\xE4rger.bmp", 4, 4, 0); // ärger
    PutPicture(dir, "\xF6rger.bmp", 8, 8, 0); // örger
    const std::string base = dir.path().string();
    ReportScope quiet(0);
    TyxDIBitmap img(2, 2);
    EXPECT_EQ(img.ReadBmp(quol::PathToCp1252(base + "/" + kShown + "rger.bmp").c_str()), 0);
    ASSERT_EQ(img.ReadBmp((base + "/\xD6RGER.BMP").c_str()), 1);
    EXPECT_EQ(img.Width(), 8);
    ASSERT_EQ(img.ReadBmp((base + "/\xE4rger.bmp").c_str()), 1);
    EXPECT_EQ(img.Width(), 4);
}

// The student types a name into the dialog, in `folder`.
ScriptedUser::Answer Type(const std::string& folder, const std::string& utf8Name)
{
    return {"type " + utf8Name,
            [](const ScriptedUser::WaitState& s) { return qobject_cast<QFileDialog*>(s.modal) != nullptr; },
            [folder, utf8Name](ScriptedUser& user, const ScriptedUser::WaitState& s) {
                auto* dialog = qobject_cast<QFileDialog*>(s.modal);
                dialog->setDirectory(QString::fromStdString(folder));
                auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                if (!edit) {
                    user.Fail("no file name field", s);
                    return;
                }
                edit->setText(QString::fromStdString(utf8Name));
                static_cast<QDialog*>(dialog)->accept();
            }};
}

// The dialog does not list a name that is no UTF-8, but the student who
// types it by its letters gets that file, and is asked before it is replaced.
TEST(ForeignNames, ANameTypedInTheDialogFindsTheFileAndIsAskedAboutBeforeItIsReplaced)
{
    TempDir dir;
    PutPicture(dir, "\xE4rger.bmp", 6, 4, 2);
    PutPicture(dir, "alt.bmp", 3, 3, 2);
    const std::string base = dir.path().string();
    const std::string oldAlt = ReadAll(base + "/alt.bmp");

    ScriptedUser user;
    user.Add(Type(base, "\xC3\xA4rger.bmp"));                       // ärger.bmp
    user.Add(Type(base, "\xC3\x84rger.bmp")).Box(quol::kAnswerYes); // Ärger.bmp
    // A name typed in another case is the file the library would replace.
    user.PickFile(base + "/ALT.BMP").Box(quol::kAnswerNo).CancelFile();
    TyxDIBitmap img(2, 2);
    {
        ReportScope on(1);
        EXPECT_EQ(img.ReadBmp(nullptr), 1);
        EXPECT_EQ(img.Width(), 6);
        EXPECT_EQ(Picture(5, 5, 0).WriteBmp(nullptr), 1);
        EXPECT_EQ(Picture(5, 5, 0).WriteBmp(nullptr), 0);
    }
    EXPECT_TRUE(user.Failures().empty()) << user.Report();
    ASSERT_EQ(user.Boxes().size(), 2u);
    EXPECT_EQ(user.Boxes()[0].text, "\xC4rger.bmp ist bereits vorhanden.\nM\xF6" "chten Sie sie ersetzen?");
    EXPECT_EQ(user.Boxes()[1].text, "ALT.BMP ist bereits vorhanden.\nM\xF6" "chten Sie sie ersetzen?");
    EXPECT_EQ(Entries(base), (std::vector<std::string>{"alt.bmp", "\xE4rger.bmp"}));
    EXPECT_EQ(ReadAll(base + "/\xE4rger.bmp").size(), 1078u + 8u * 5u);
    EXPECT_EQ(ReadAll(base + "/alt.bmp"), oldAlt);
}

bool IsUtf8(const std::string& s)
{
    const QByteArray bytes = QByteArray::fromStdString(s);
    return QString::fromUtf8(bytes).toUtf8() == bytes;
}

// A name of 255 bytes whose 200th byte is inside a letter: the temporary
// file written beside it has a name that is UTF-8 too (a FAT stick refuses
// any other), and the file arrives under its full name.
TEST(ForeignNames, TemporariesOfLongNamesAreUtf8)
{
    TempDir dir;
    std::string cp1252(199, 'a');
    for (int i = 0; i < 26; ++i)
        cp1252 += "\xE4"; // two bytes each on disk
    struct Case {
        const char* what;
        std::string name;
        std::function<bool(const std::string&)> write;
    };
    const Case cases[] = {
        {"WriteBmp", cp1252 + ".bmp", [](const std::string& p) { return Picture(3, 3, 0).WriteBmp(p.c_str()) == 1; }},
        {"robot protocol", cp1252 + ".pro",
         [](const std::string& p) {
             TyxAiboSimulation sim;
             return sim.Record(p.c_str(), 0) && sim.StopRecord();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ASSERT_GE(watch, 0);
        ASSERT_GE(::inotify_add_watch(watch, dir.path().c_str(), IN_CREATE), 0);
        ASSERT_TRUE(c.write(dir.path().string() + "/" + c.name));
        std::vector<std::string> created;
        alignas(inotify_event) char buf[8192];
        for (ssize_t n; (n = ::read(watch, buf, sizeof buf)) > 0;)
            for (char* p = buf; p < buf + n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(p);
                created.emplace_back(e->len ? e->name : "");
                p += sizeof(inotify_event) + e->len;
            }
        ::close(watch);
        ASSERT_FALSE(created.empty());
        for (const std::string& name : created)
            EXPECT_TRUE(IsUtf8(name)) << name;
        const std::string onDisk = quol::Cp1252ToUtf8(c.name.c_str());
        EXPECT_EQ(onDisk.size(), 255u);
        EXPECT_TRUE(std::filesystem::is_regular_file(dir.path() / onDisk));
    }
}

// A file whose name holds a backslash (a Windows archive unpacked here),
// picked in the dialog, opens; the library's own "..\\DATEN" still works.
TEST(ForeignNames, ABackslashInAFileNameIsPartOfTheName)
{
    TempDir dir;
    PutPicture(dir, "Bilder\\bild.bmp", 5, 3, 0);
    ScriptedUser user;
    user.PickFile(dir.file("Bilder\\bild.bmp"));
    TyxDIBitmap img(2, 2);
    {
        ReportScope on(1);
        EXPECT_EQ(img.ReadBmp(nullptr), 1);
    }
    EXPECT_TRUE(user.Failures().empty()) << user.Report();
    EXPECT_EQ(img.Width(), 5);
    std::filesystem::create_directory(dir.path() / "DATEN");
    PutPicture(dir, "DATEN/bild.bmp", 7, 3, 0);
    ReportScope quiet(0);
    ASSERT_EQ(img.ReadBmp((dir.path().string() + "\\daten\\BILD.BMP").c_str()), 1);
    EXPECT_EQ(img.Width(), 7);
}

} // namespace
