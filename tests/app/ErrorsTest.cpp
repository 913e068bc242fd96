/*
 * Checks how error numbers become German texts and how these reach the caller: thrown by Error as
 * a TyxException, shown by ErrorMsg in a message box, or read straight from the string table.
 * Whether Error and ErrorMsg report at all hangs on the process-wide flag
 * TyxApplication::bReportErr, so the tests that call them set it through a ReportScope. The
 * message box test queues its answer with a ScriptedUser before the call and compares the recorded
 * boxes afterwards.
 */
#include "quol.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct ReportScope {
    // The old flag is saved in the initialiser, before the body changes it. The destructor
    // therefore restores it on every way out of the scope, also after a failed ASSERT or a thrown
    // exception.
    explicit ReportScope(int on) : saved(TyxApplication::bReportErr) { SetReportErr(on); }
    ~ReportScope() { TyxApplication::bReportErr = saved; }
    int saved;
};

TEST(Errors, ErrorThrowsTextAndLocationWhenReporting)
{
    ReportScope on(1);
    try {
        LibraryApplication().Error(20040, "TyxBitmapWindow::SetDIBitmap");
        FAIL() << "no exception";
    } catch (TyxException& e) {
        EXPECT_STREQ(e.GetMsgString(), "[Abmessungen der Bitmap sind <= 0!]");
        EXPECT_STREQ(e.GetWhere(), "TyxBitmapWindow::SetDIBitmap");
    }
}

TEST(Errors, ErrorIsSilentWhenNotReporting)
{
    ReportScope off(0);
    EXPECT_NO_THROW(LibraryApplication().Error(20040, "TyxBitmapWindow::SetDIBitmap"));
}

TEST(Errors, UnknownIdGivesEmptyMessage)
{
    ReportScope on(1);
    try {
        // 20003 has no entry in the string table, so the lookup gives "". The exception is thrown
        // all the same.
        LibraryApplication().Error(20003, "X::Y");
        FAIL() << "no exception";
    } catch (TyxException& e) {
        EXPECT_STREQ(e.GetMsgString(), "");
    }
}

TEST(Errors, TextsAreCp1252)
{
    ReportScope on(1);
    try {
        LibraryApplication().Error(20006, "X");
    } catch (TyxException& e) {
        // The expected bytes are split before the "e" because a hex escape takes in every hex
        // digit that follows: \xDFe would be read as one number.
        const std::string text = e.GetMsgString();
        // "Größe": ö = 0xF6, ß = 0xDF in code page 1252.
        EXPECT_NE(text.find("Gr\xF6\xDF" "e"), std::string::npos);
    }
}

} // namespace

#include "ScriptedUser.h"

namespace {

TEST(Errors, ErrorMsgShowsTheTextWithTheCaptionAndReturns)
{
    ScriptedUser user;
    // One answer for two calls: only the call with reporting on may open a box, which the count of
    // 1 below confirms.
    user.Box(quol::kAnswerOk);
    {
        ReportScope on(1);
        EXPECT_NO_THROW(LibraryApplication().ErrorMsg(20010, "..\\DATEN\\fehlt.bmp"));
    }
    {
        ReportScope off(0);
        LibraryApplication().ErrorMsg(20010, "still");
    }
    ASSERT_EQ(user.Boxes().size(), 1u);
    EXPECT_EQ(user.Boxes()[0].text, "Datei kann nicht gefunden werden.");
    EXPECT_EQ(user.Boxes()[0].caption, "..\\DATEN\\fehlt.bmp");
    EXPECT_EQ(user.Boxes()[0].icon, 0u);
}

TEST(Errors, EndMainExceptionIsNoTyxException)
{
    bool asTyx = false, asEnd = false;
    try {
        // If TyxEndMainException derived from TyxException, the inner handler would take it and
        // the outer one would never run. Code that catches library errors must let the end of the
        // program pass.
        try {
            throw TyxEndMainException();
        } catch (TyxException&) {
            asTyx = true;
        }
    } catch (TyxEndMainException&) {
        asEnd = true;
    }
    EXPECT_FALSE(asTyx);
    EXPECT_TRUE(asEnd);
}

} // namespace

#include "StringTable.h"

namespace {

TEST(Errors, StringTableKeepsTheTextsLetterForLetter)
{
    // The doubled words, odd blanks and mixed spellings are part of the expected texts, so tidying
    // an entry in the table fails here.
    const std::pair<int, const char*> odd[] = {
        {20035, "[Es ist konnte kein Speicher mehr angefordert werden!]"},
        {20044, "[Maximale Anzahl Spalten ueberschritten!]"},
        {20041, "[Die Bitmap die dem Fenster zugeordnet werden soll, ist schon mit einem anderen Fenster verbunden! \n"
                "Eine Bitmap darf  nur mit einem Fenster \"\n                            \" verbunden werden.]\n"},
        {20070, "[Index n1 und/oder n2 liegen\n außerhalb der vorhanden Labels]"},
        {20073, "Der Kick-Winkel muß zwischen 90 und -90 Grad liegen!"},
        {20005, "Datei kann nicht erstellt werden"},
        {20034, "[Es darf nur ein TyxControl instanziiert sein!]"},
    };
    for (auto [id, text] : odd)
        EXPECT_STREQ(quol::LoadResourceString(id), text) << id;
    EXPECT_STREQ(quol::LoadResourceString(20003), "");
}

} // namespace
