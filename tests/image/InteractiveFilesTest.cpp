// The file dialog and the messages of the readers and writers, answered by
// the scripted user inside a lesson run.
#include "ImageTestUtil.h"
#include "ScriptedUser.h"
#include "Text.h"

#include <QFileDialog>

using namespace imgtest;

namespace {

// What the file chooser showed, recorded by an answer that then cancels it.
struct SeenDialog {
    std::string title;
    std::string filter;
    std::string directory;
    bool save = false;
};

// Pairs a condition with an action for the scripted user. The action keeps a reference to the
// record, so the record must outlive the run that uses the answer.
ScriptedUser::Answer LookAndCancel(SeenDialog& seen)
{
    return {"look at the file dialog and cancel",
            [](const ScriptedUser::WaitState& s) {
                // The cast yields null for a widget of another type, so a message box does not
                // match this answer.
                return s.point == quol::WaitPoint::Modal && qobject_cast<QFileDialog*>(s.modal);
            },
            [&seen](ScriptedUser&, const ScriptedUser::WaitState& s) {
                auto* d = qobject_cast<QFileDialog*>(s.modal);
                seen.title = quol::Utf8ToCp1252(d->windowTitle().toStdString());
                // Joining the filters gives one string, in which a test finds its entry wherever
                // it stands in the list.
                seen.filter = quol::Utf8ToCp1252(d->nameFilters().join("|").toStdString());
                seen.directory = d->directory().absolutePath().toStdString();
                seen.save = d->acceptMode() == QFileDialog::AcceptSave;
                // The record is complete before the dialog is dismissed. The rejection makes the
                // library call that is waiting for a name return 0.
                d->reject();
            }};
}

// Callers script their answers before this call, because closing the frame is added here as the
// last step. Checks inside the body run during the lesson run; a failed ASSERT there leaves only
// the body, and the checks below still follow.
void ExpectRunOk(ScriptedUser& user, const std::function<void(LessonApplication&)>& body)
{
    user.CloseFrame();
    EXPECT_EQ(user.Run(body), 0);
    EXPECT_TRUE(user.Ok()) << user.Report();
}

std::string SmallBmp(const TempDir& dir, const char* name, BYTE value)
{
    ReportScope off(0);
    TyxDIBitmap img(3, 2);
    // In a 3 x 2 image this is the last column of the last row, so reading it back also depends on
    // the row padding being handled: each row holds 3 pixel bytes and 1 filler byte.
    img.SetPixel(2, 1, value);
    const std::string path = dir.file(name);
    img.WriteBmp(path.c_str());
    return path;
}

TEST(InteractiveFiles, DialogSettingsForEveryUse)
{
    TempDir dir;
    SeenDialog open, save, all;
    ScriptedUser user;
    // The answers are listed in the order of the three calls in the body, each with a record of
    // its own.
    user.Add(LookAndCancel(open)).Add(LookAndCancel(save)).Add(LookAndCancel(all));
    ExpectRunOk(user, [&](LessonApplication&) {
        TyxFile f("stored.bmp");
        // The second argument picks the direction: 1 brings up an open dialog and 0 a save dialog,
        // as the flags checked after the run show.
        EXPECT_EQ(f.GetFilenameInteractive(FT_BMP, 1), 0);
        EXPECT_EQ(f.GetFilename(), nullptr); // the stored name is gone after a cancel
        EXPECT_EQ(f.GetFilenameInteractive(FT_PAL, 0), 0);
        // A type value of 42 ends up with the filter for all files, which the last check of this
        // test expects.
        EXPECT_EQ(f.GetFilenameInteractive(static_cast<FileType>(42), 0), 0);
    });
    // The literal is split because a hex escape takes in every hex digit that follows, and the
    // letter f is one.
    EXPECT_EQ(open.title, "\xD6" "ffnen...");
    EXPECT_NE(open.filter.find("Bilddatei (*.bmp)"), std::string::npos) << open.filter;
    EXPECT_FALSE(open.save);
    EXPECT_EQ(save.title, "Speichern unter...");
    EXPECT_NE(save.filter.find("Palettendatei (*.pal)"), std::string::npos) << save.filter;
    EXPECT_TRUE(save.save);
    EXPECT_NE(all.filter.find("Alle Dateien (*.*)"), std::string::npos) << all.filter;
}

TEST(InteractiveFiles, ChosenFileIsReadAndOpened)
{
    TempDir dir;
    const std::string path = SmallBmp(dir, "chosen.bmp", 42);
    ScriptedUser user;
    // The first pick serves ReadBmp, the second GetFilenameInteractive, and the cancel serves the
    // last ReadBmp.
    user.PickFile(path).PickFile(path).CancelFile();
    ExpectRunOk(user, [&](LessonApplication&) {
        TyxDIBitmap img;
        ASSERT_EQ(img.ReadBmp(nullptr), 1);
        EXPECT_EQ(img.GetPixel(2, 1), 42);
        TyxFile f(nullptr, "rb");
        ASSERT_NE(f.GetFilenameInteractive(FT_BMP, 1), 0);
        EXPECT_EQ(f.Open(nullptr, nullptr), 1); // the chosen file with the stored mode
        // An 8-bit file has 14 + 40 header bytes and 256 palette entries of 4 bytes, 1078 in all.
        // The two rows of 3 pixels take 4 bytes each, which adds 8.
        EXPECT_EQ(f.GetFileSize(), 1078u + 8);
        TyxDIBitmap keep(2, 2);
        EXPECT_EQ(keep.ReadBmp(nullptr), 0); // cancelled
        // A cancelled read leaves the image as it was, still 2 pixels wide.
        EXPECT_EQ(keep.getSize().cx, 2);
    });
}

TEST(InteractiveFiles, MissingFileGetsASecondChance)
{
    TempDir dir;
    const std::string good = SmallBmp(dir, "good.bmp", 7);
    const std::string missing = dir.file("fehlt.bmp");
    ScriptedUser user;
    user.Box(quol::kAnswerOk).PickFile(good);   // ReadBmp: message, then the dialog
    user.Box(quol::kAnswerOk).CancelFile();     // ReadAsc: message, cancel
    user.CancelFile();                          // ReadPal: no message
    user.CancelFile();                          // reporting off: no message, still the dialog
    ExpectRunOk(user, [&](LessonApplication&) {
        TyxDIBitmap img;
        EXPECT_EQ(img.ReadBmp(missing.c_str()), 1);
        EXPECT_EQ(img.GetPixel(2, 1), 7);
        EXPECT_EQ(img.ReadAsc(dir.file("fehlt.asc").c_str()), 0);
        EXPECT_EQ(img.ReadPal(dir.file("fehlt.pal").c_str()), 0);
        // Lasts to the end of the body, so only the ReadPic call runs with reporting off.
        ReportScope off(0);
        EXPECT_EQ(img.ReadPic(dir.file("fehlt.pic").c_str()), 0);
        // The width still comes from good.bmp: none of the cancelled reads touched the image.
        EXPECT_EQ(img.getSize().cx, 3);
    });
    ASSERT_EQ(user.Boxes().size(), 2u);
    EXPECT_EQ(user.Boxes()[0].text, "Datei kann nicht gefunden werden.");
    // The caption is the path that was asked for, not the one picked afterwards.
    EXPECT_EQ(user.Boxes()[0].caption, missing);
    EXPECT_EQ(user.Boxes()[1].caption, dir.file("fehlt.asc"));
}

TEST(InteractiveFiles, WritersAskForANameAndReportUnwritableTextFiles)
{
    TempDir dir;
    const std::string target = dir.file("neu.bmp");
    // The folders in this path are never created, so no file can be created there.
    const std::string blocked = dir.file("kein/ordner/x.asc");
    ScriptedUser user;
    user.PickFile(target).CancelFile().Box(quol::kAnswerOk).Box(quol::kAnswerOk).PickFile(dir.file("w.asw"));
    ExpectRunOk(user, [&](LessonApplication&) {
        TyxDIBitmap img(4, 4);
        EXPECT_EQ(img.WriteBmp(nullptr), 1);
        EXPECT_EQ(img.WritePal(nullptr), 0); // cancelled
        // Unlike a reader with a missing file, a writer with an unusable name offers no dialog
        // after its message: the call uses up one box answer and returns 0.
        EXPECT_EQ(img.WriteAsc(blocked.c_str()), 0);
        TyxLabelImage labels(2, 2);
        labels.clear(1);
        EXPECT_EQ(labels.WriteAsc(blocked.c_str()), 0);
        EXPECT_EQ(img.WriteAscWindow(nullptr, 3, 3, 0, 0), 1);
    });
    // Rows of 4 bytes need no filler, so the pixels add exactly 16 bytes.
    EXPECT_EQ(ReadAll(target).size(), 1078u + 16);
    EXPECT_TRUE(std::filesystem::exists(dir.file("w.asw")));
    ASSERT_EQ(user.Boxes().size(), 2u);
    EXPECT_EQ(user.Boxes()[0].text, "Datei kann nicht erstellt werden");
    EXPECT_EQ(user.Boxes()[0].caption, blocked);
    EXPECT_EQ(user.Boxes()[1].caption, blocked);
}

TEST(InteractiveFiles, WrongBmpKindWithReportingOffShowsItsOwnBox)
{
    TempDir dir;
    ReportScope off(0);
    TyxDIBitmap24 colour(2, 2);
    const std::string colourPath = dir.file("farbe.bmp");
    ASSERT_EQ(colour.WriteBmp(colourPath.c_str()), 1);
    const std::string cutPath = dir.file("kurz.bmp");
    // The full file has 54 header bytes and two rows of 8, 70 in all. The cut at 60 keeps the
    // headers and 6 bytes of the first row.
    WriteAll(cutPath, ReadAll(colourPath).substr(0, 60)); // rows missing
    ScriptedUser user;
    user.Box(quol::kAnswerOk).Box(quol::kAnswerOk);
    ExpectRunOk(user, [&](LessonApplication&) {
        // Set again inside the run, so the reads below see reporting off whatever starting the run
        // does to the switch.
        ReportScope silent(0);
        TyxDIBitmap grey(2, 2);
        EXPECT_EQ(grey.ReadBmp(colourPath.c_str()), 0);
        // The failed read drops the 2 x 2 image held before, whereas a cancelled dialog keeps it.
        EXPECT_EQ(grey.GetHandle(), nullptr);
        TyxDIBitmap24 rgb;
        EXPECT_EQ(rgb.ReadBmp(cutPath.c_str()), 0);
    });
    ASSERT_EQ(user.Boxes().size(), 2u);
    EXPECT_EQ(user.Boxes()[0].text, "Es sind nur unkomprimierte Graustufen-Bitmaps erlaubt!");
    EXPECT_EQ(user.Boxes()[0].caption, "QuolError!");
    EXPECT_EQ(user.Boxes()[0].icon, quol::kBoxIconError);
    // The shortened file is a 24-bit one, yet it is reported with the same text as a wrong kind.
    EXPECT_EQ(user.Boxes()[1].text, "Es sind nur unkomprimierte 24 Bit Bitmaps erlaubt!");
    EXPECT_EQ(user.Boxes()[1].caption, "QuolError!");
}

// Names chosen in the dialogs with letters outside CP1252: saving never
// overwrites another file of the same length, opening never reads one.
TEST(InteractiveFiles, ChosenNamesInOtherAlphabets)
{
    TempDir dir;
    // Paths are given as UTF-8 bytes here. The names pair up by length, two with five letters and
    // two with three, so replacing each letter by a question mark would make both names of a pair
    // equal.
    const std::string tests = dir.file("\xD1\x82\xD0\xB5\xD1\x81\xD1\x82\xD1\x8B.bmp"); // тесты.bmp
    const std::string fresh = dir.file("\xD0\xBD\xD0\xBE\xD0\xB2\xD1\x8B\xD0\xB9.bmp"); // новый.bmp
    const std::string cat = dir.file("\xD0\xBA\xD0\xBE\xD1\x82.bmp");                       // кот.bmp
    const std::string house = dir.file("\xD0\xB4\xD0\xBE\xD0\xBC.bmp");                     // дом.bmp
    // The image is written under an ASCII name and then renamed, since the library takes CP1252
    // names.
    const std::string keep = SmallBmp(dir, "tmp.bmp", 11);
    std::filesystem::rename(keep, tests);
    // Both existing names of the pairs now differ in content: pixel (2, 1) is 11 in this copy and
    // 22 in the file made next, so the value read tells which one was opened.
    std::filesystem::copy_file(tests, cat);
    SmallBmp(dir, "h.bmp", 22);
    std::filesystem::rename(dir.file("h.bmp"), house);
    const std::string testsBefore = ReadAll(tests);

    ScriptedUser user;
    user.PickFile(fresh).PickFile(house).PickFile(fresh);
    std::string chosen;
    ExpectRunOk(user, [&](LessonApplication&) {
        TyxDIBitmap img(3, 2);
        img.SetPixel(0, 0, 33);
        EXPECT_EQ(img.WriteBmp(nullptr), 1);
        TyxDIBitmap back;
        ASSERT_EQ(back.ReadBmp(nullptr), 1);
        EXPECT_EQ(back.GetPixel(2, 1), 22); // дом, not кот
        TyxFile f;
        ASSERT_EQ(f.GetFilenameInteractive(FT_BMP, 1), 1);
        // Copied into a string that outlives the TyxFile, which ends with the body.
        chosen = f.GetFilename();
    });
    EXPECT_EQ(ReadAll(tests), testsBefore);
    TyxDIBitmap written;
    ReportScope off(0);
    ASSERT_EQ(written.ReadBmp(quol::PathToCp1252(fresh).c_str()), 1); // library names are CP1252
    EXPECT_EQ(written.GetPixel(0, 0), 33);
    // A file of this name would mean that the five letters had been replaced on the way to the
    // disk.
    EXPECT_FALSE(std::filesystem::exists(dir.file("?????.bmp")));
    // The stored name shows the letters as they are.
    EXPECT_EQ(quol::Cp1252ToUtf8(chosen.c_str()), fresh);
}

} // namespace
