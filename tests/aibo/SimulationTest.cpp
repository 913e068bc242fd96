// TyxAiboSimulation: the protocol file and images of a recording, and the
// comparisons, list lines and ends of a replay.
#include "AiboTest.h"
#include "RobotTestSupport.h"
#include "Unattended.h"

#include "TyxAibo.h"

#include "TyxAiboSimulation.h"
#include "TyxControl.h"
#include "TyxDIBitmap24.h"

#include <csignal>
#include <dirent.h>
#include <sys/resource.h>
#include <vector>

using namespace robot_test;

namespace {

// The number at the end is the tolerance from the protocol's Toleranz line, so this title fits
// only replays of a file written with Protocol(5, ...).
const char* const kCaption5 = "Protokollvergleich - Akzeptierte Parameterabweichung: +/- 5";

// RGBTRIPLE is laid out blue, green, red, so the third initializer is the red value that the tests
// read back. Two pixels take 6 bytes, which a BMP row pads to 8, so a round trip through a file
// also covers the row padding.
TyxDIBitmap24 Tiny(BYTE red)
{
    TyxDIBitmap24 image(2, 1);
    image.SetP(0, 0, RGBTRIPLE{0, 0, red});
    image.SetP(1, 0, RGBTRIPLE{9, 9, 9});
    return image;
}

TEST(Simulation, RecordingWritesTheProtocolAndNumberedImagesBesideIt)
{
    TempFolder tmp;
    const std::string pro = tmp.Path("lauf.pro");
    TyxAiboSimulation sim;
    // Without a running recording StopRecord reports false and the image number is -2. The same -2
    // must come back after the recording has ended.
    EXPECT_FALSE(sim.StopRecord());
    EXPECT_EQ(sim.GetNumSavedImg(), -2);
    ASSERT_TRUE(sim.Record(pro.c_str(), 7));
    EXPECT_TRUE(sim.GetProtoStatus());
    EXPECT_FALSE(sim.Record(pro.c_str(), 7)) << "a second recording is refused";
    EXPECT_TRUE(sim.WriteAction("Connect"));
    TyxDIBitmap24 first = Tiny(200), second = Tiny(100);
    EXPECT_TRUE(sim.SaveImg(&first));
    // GetNumSavedImg gives the number of the image saved last, not a count: 0 after the first
    // image, 1 after the second.
    EXPECT_EQ(sim.GetNumSavedImg(), 0);
    EXPECT_TRUE(sim.SaveImg(&second));
    EXPECT_EQ(sim.GetNumSavedImg(), 1);
    // SaveImg adds no line to the protocol by itself. Two images are saved here, but the file
    // expected below holds only the UpdateImage line written by this call.
    sim.WriteAction("UpdateImage 1");
    EXPECT_TRUE(sim.StopRecord());
    EXPECT_FALSE(sim.GetProtoStatus());
    EXPECT_EQ(sim.GetNumSavedImg(), -2);

    // The header appears once although Record was called twice, so the refused call did not touch
    // the running protocol. Stopping adds no closing line.
    EXPECT_EQ(FileBytes(pro),
              "// Tyx Protokolldatei zur Simulation von AIBO\r\nToleranz: 7\r\n\r\nConnect\r\nUpdateImage 1\r\n");
    // The second image has red 100 and the first 200, so reading 100 from image001.bmp shows that
    // the numbers follow the order of saving.
    TyxDIBitmap24 back;
    ASSERT_TRUE(back.ReadBmp(tmp.Path("image001.bmp").c_str()));
    EXPECT_EQ(back.GetP(0, 0).rgbtRed, 100);
    EXPECT_NE(FileBytes(tmp.Path("image000.bmp")), "<missing>");
}

TEST(Simulation, AProtocolThatCannotBeCreatedThrowsAndLeavesRecordingOff)
{
    TempFolder tmp;
    TyxAiboSimulation sim;
    // The folder "fehlt" is never created in the temp folder, so opening a file inside it must
    // fail.
    const Caught c = Thrown([&] { sim.Record(tmp.Path("fehlt/lauf.pro").c_str(), 0); });
    EXPECT_TRUE(c.thrown);
    EXPECT_EQ(c.msg, "Abbruch der Aufnahme!\n*Datei konnte nicht angelegt werden!*");
    EXPECT_EQ(c.where, "Abbruch");
    EXPECT_FALSE(sim.GetProtoStatus());
    EXPECT_TRUE(sim.Record(tmp.Path("lauf.pro").c_str(), 0)) << "a later recording can start";
}

// Returns the names in a folder without "." and "..", or an empty list when the folder cannot be
// opened. readdir promises no order, so a comparison with a fixed list holds only for a single
// entry; sort the names before expecting more.
std::vector<std::string> FolderEntries(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* e = readdir(dir))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                names.push_back(e->d_name);
        closedir(dir);
    }
    return names;
}

TEST(Simulation, AProtocolThatCannotBeWrittenLeavesTheOldOneWhole)
{
    TempFolder tmp;
    const std::string pro = tmp.Path("lauf.pro");
    // The old protocol has its own tolerance and entries, so neither a truncated file nor a new
    // header could pass for it in the comparison at the end.
    const std::string old = Protocol(2, "Connect\r\nStand\r\nDisconnect\r\n");
    ASSERT_TRUE(WriteFile(pro, old));
    TyxAiboSimulation sim;
    Caught c;
    {
        // The limit applies to the whole process, including test output redirected to a file. It
        // therefore ends with this block, before the results are checked.
        FileSizeLimit limit(20); // not even the header fits
        c = Thrown([&] { sim.Record(pro.c_str(), 0); });
    }
    EXPECT_EQ(c.msg, "Abbruch der Aufnahme!\n*Datei konnte nicht angelegt werden!*");
    EXPECT_FALSE(sim.GetProtoStatus());
    EXPECT_EQ(FileBytes(pro), old);
    // Path() without a name gives the folder itself. A leftover file under any other name would
    // appear here as a second entry.
    EXPECT_EQ(FolderEntries(tmp.Path()), std::vector<std::string>{"lauf.pro"}) << "no half-made file left";
}

TEST(Simulation, AWriteErrorIsReportedOnceAndEndsTheRecordingAtItsLastCompleteLine)
{
    TempFolder tmp;
    const std::string pro = tmp.Path("lauf.pro");
    ASSERT_TRUE(WriteFile(pro, "alt"));
    TyxAiboSimulation sim;
    // With error reporting on, the write error appears as a message box, which UnattendedBoxes()
    // collects. The list outlives a single test, so it is emptied first to make the count below
    // reliable.
    ReportErrors loud(1);
    UnattendedBoxes().clear();
    {
        // The limit is exactly the header plus "Connect" and its line break. The first action
        // still fits, and "Stand" is the first write to fail.
        FileSizeLimit limit(Protocol(0, "Connect\r\n").size());
        ASSERT_TRUE(sim.Record(pro.c_str(), 0));
        // The header must already be on disk when Record returns, while the recording is still
        // open. The earlier content "alt" is gone by then.
        EXPECT_EQ(FileBytes(pro), Protocol(0, "")) << "the new protocol took the old one's place";
        EXPECT_TRUE(sim.WriteAction("Connect"));
        // The action goes on; the recording is over.
        EXPECT_TRUE(sim.WriteAction("Stand"));
        // The failed write itself switched the recording off, so StopRecord finds nothing to stop
        // and answers false, as it does before any recording.
        EXPECT_FALSE(sim.GetProtoStatus());
        EXPECT_FALSE(sim.StopRecord());
    }
    // One box for the whole sequence: StopRecord after the failed write must not report the same
    // error again.
    ASSERT_EQ(UnattendedBoxes().size(), 1u);
    EXPECT_EQ(UnattendedBoxes()[0].text, "Schreibfehler beim Speichern der Datei.");
    EXPECT_EQ(UnattendedBoxes()[0].caption, pro);
    EXPECT_EQ(FileBytes(pro), Protocol(0, "Connect\r\n"));
}

TEST(Simulation, TheThousandAndFirstImageIsRefusedWithAMessage)
{
    TempFolder tmp;
    TyxAiboSimulation sim;
    ASSERT_TRUE(sim.Record(tmp.Path("lauf.pro").c_str(), 0));
    TyxDIBitmap24 image = Tiny(1);
    // The loop uses the numbers 000 to 999, which is a thousand files and all that the three
    // digits in the name can hold. The next image would need a fourth digit.
    for (int i = 0; i < 1000; ++i)
        ASSERT_TRUE(sim.SaveImg(&image)) << "image " << i;
    EXPECT_NE(FileBytes(tmp.Path("image999.bmp")), "<missing>");
    // Emptied only after the loop, so the single box expected below can come only from the refused
    // image.
    UnattendedBoxes().clear();
    EXPECT_FALSE(sim.SaveImg(&image));
    ASSERT_EQ(UnattendedBoxes().size(), 1u);
    EXPECT_EQ(UnattendedBoxes()[0].caption, "QuolError!");
    EXPECT_EQ(UnattendedBoxes()[0].text, "Es können nicht mehr als 999 Bilder aufgezeichnet werden!");
    EXPECT_FALSE(sim.GetProtoStatus()) << "a line for the missing image would end its replay there";
}

// Comparisons of mode 0: only mismatches show the list, which the user
// confirms by choosing a line.
TEST(Simulation, ActionsAreComparedWithTheRecordedEntriesWithinTheTolerance)
{
    TempFolder tmp;
    const std::string pro = tmp.Path("lauf.pro");
    // The comment and the blank line are no entries. That leaves eight entries for the eight cases
    // below, paired strictly by order.
    ASSERT_TRUE(WriteFile(pro, Protocol(5, "Turn 30\r\nTurn 30\r\n// Kommentar\r\n\r\nStand\r\nStand\r\n"
                                          "SpotLight 0\r\nMoveHead -10 20 5\r\nMoveHead 0 0 0\r\nKick 10\r\n")));
    struct Case {
        const char* action;
        bool expected;
    };
    // Each comparison uses up one entry, also when it fails: "Sit" is held against the second
    // Stand. With tolerance 5, Turn 35 against 30 is just inside and 36 is outside. SpotLight 1
    // against 0 fails although it differs by only 1, so the tolerance does not apply there. Kick
    // without a value counts as 0 against 10.
    const std::vector<Case> cases = {
        {"Turn 35", true},           {"Turn 36", false},           {"Stand", true},
        {"Sit", false},              {"SpotLight 1", false},       {"MoveHead -14 24 1", true},
        {"MoveHead 0 0 0 0", true}, // extra values of the action are not compared
        {"Kick", false},             // the missing value stays 0 (the action word's)
    };
    // One answer for each expected mismatch: Turn 36, Sit, SpotLight 1 and Kick. A new case that
    // fails needs another answer here.
    ScriptedUser user;
    for (int i = 0; i < 4; ++i)
        user.ListOk(1);
    RunWith(user, [&](LessonApplication&) {
        TyxAiboSimulation sim;
        // The -1 means no start image, so comparing begins with the first entry. The last argument
        // is the mode.
        ASSERT_TRUE(sim.Simulation(pro.c_str(), -1, 0));
        EXPECT_TRUE(sim.GetSimuStatus());
        for (const Case& c : cases) {
            EXPECT_EQ(sim.CompareAction(c.action), c.expected) << c.action;
            // The head angles come from the performed action, not from the protocol: -14, 24 and 1
            // instead of the recorded -10, 20 and 5.
            if (std::string(c.action) == "MoveHead -14 24 1") {
                EXPECT_EQ(sim.GetPitch(), -14);
                EXPECT_EQ(sim.GetYaw(), 24);
                EXPECT_EQ(sim.GetRoll(), 1);
            }
        }
    });
    ASSERT_EQ(user.Lists().size(), 4u);
    EXPECT_EQ(user.Lists()[0].title, kCaption5);
    // The newest comparison stands on top, under a heading and a blank line, and numbering starts
    // at 000. Right comparisons are listed too, even though only the mismatch opened the list.
    const std::vector<std::string> firstShown = {"Nr.    Ist\tSoll\tBewertung", " ", "001.  Turn 36\tTurn 30\tERROR",
                                                 "000.  Turn 35\tTurn 30\tRIGHT"};
    EXPECT_EQ(user.Lists()[0].lines, firstShown);
    const std::vector<std::string>& last = user.Lists()[3].lines;
    // The list keeps growing over the replay: two heading lines and all eight comparisons. Number
    // n therefore stands at index 9 - n, which puts 007 at 2 and 004 at 5.
    ASSERT_EQ(last.size(), 2u + 8u);
    EXPECT_EQ(last[2], "007.  Kick\tKick 10\tERROR");
    EXPECT_EQ(last[5], "004.  SpotLight 1\tSpotLight 0\tERROR");
}

// Even an identical action fails when the protocol has a fourth value. The reverse case, extra
// values only in the action, is accepted in the test above.
TEST(Simulation, MoveHeadWithAFourthRecordedValueIsAMismatch)
{
    TempFolder tmp;
    const std::string pro = tmp.Path("lauf.pro");
    ASSERT_TRUE(WriteFile(pro, Protocol(0, "MoveHead 1 2 3 4\r\n")));
    ScriptedUser user;
    user.ListOk(1);
    RunWith(user, [&](LessonApplication&) {
        TyxAiboSimulation sim;
        ASSERT_TRUE(sim.Simulation(pro.c_str(), -1, 0));
        EXPECT_FALSE(sim.CompareAction("MoveHead 1 2 3 4"));
    });
}

TEST(Simulation, ModeOneShowsEveryComparisonAndCancellingEndsTheReplay)
{
    TempFolder tmp;
    const std::string pro = tmp.Path("lauf.pro");
    ASSERT_TRUE(WriteFile(pro, Protocol(5, "Stand\r\nSit\r\nLie\r\n")));
    ScriptedUser user;
    // The first list is confirmed and the second cancelled. Both belong to matching actions, which
    // mode 0 would pass without showing anything.
    user.ListOk(1).ListCancel();
    RunWith(user, [&](LessonApplication&) {
        TyxAiboSimulation sim;
        ASSERT_TRUE(sim.Simulation(pro.c_str(), -1, 1));
        EXPECT_TRUE(sim.CompareAction("Stand"));
        // Sit matches its entry, so the exception comes from the cancelled list alone and not from
        // the comparison.
        const Caught c = Thrown([&] { sim.CompareAction("Sit"); });
        EXPECT_EQ(c.msg, "Abbruch der Simulation!\n*Simulation nicht vollständig durchgeführt*");
        EXPECT_EQ(c.where, "Abbruch");
        // The next entry would be Lie. An attempt to compare Quit with it would open a third list,
        // for which the user has no answer.
        EXPECT_TRUE(sim.CompareAction("Quit")) << "after the end every comparison succeeds";
        // An ended replay still counts as a simulation. Callers that ask this status must not take
        // the end of the comparisons for the end of the simulation.
        EXPECT_TRUE(sim.GetSimuStatus());
    });
    EXPECT_EQ(user.Lists().size(), 2u);
}

// Tolerance bounds at the ends of int: the sum must not wrap (a wide
// tolerance accepts everything, a negative one nothing).
TEST(Simulation, ToleranceBoundsDoNotOverflow)
{
    struct Case {
        int tolerance;
        const char* recorded;
        const char* performed;
        bool right;
    };
    // Walk 2147483647 with tolerance 5 has the upper bound 2147483652, which does not fit an int;
    // wrapped to a negative number it would reject the equal value. 2147483641 is 6 below and
    // stays wrong. A negative tolerance puts the lower bound above the upper one, so not even
    // equal values match.
    const Case cases[] = {
        {2147483647, "MoveHead 10 20 30", "MoveHead 10 20 30", true},
        {2147483647, "Walk 2147483647", "Walk 0", true},
        {2147483647, "Turn -2147483647", "Turn 0", true},
        {5, "Walk 2147483647", "Walk 2147483647", true},
        {5, "Walk -2147483648", "Walk -2147483648", true},
        {5, "Walk 2147483647", "Walk 2147483641", false},
        {-2147483647, "Kick 0", "Kick 0", false},
        {-2147483647, "Kick -5", "Kick -5", false},
    };
    for (const Case& c : cases) {
        TempFolder tmp;
        const std::string pro = tmp.Path("lauf.pro");
        ASSERT_TRUE(WriteFile(pro, Protocol(c.tolerance, std::string(c.recorded) + "\r\nStand\r\n")));
        ScriptedUser user;
        if (!c.right)
            user.ListOk(1); // a mismatch shows the list
        RunWith(user, [&](LessonApplication&) {
            TyxAiboSimulation sim;
            ASSERT_TRUE(sim.Simulation(pro.c_str(), -1, 0));
            EXPECT_EQ(sim.CompareAction(c.performed), c.right) << c.recorded << " / " << c.performed;
        });
    }
}

// The protocol has a single entry and the action differs from it. The second call also shows that
// mode 2 does not end the replay when the entries run out.
TEST(Simulation, ModeTwoComparesNothing)
{
    TempFolder tmp;
    const std::string pro = tmp.Path("lauf.pro");
    ASSERT_TRUE(WriteFile(pro, Protocol(0, "Stand\r\n")));
    TyxAiboSimulation sim;
    ASSERT_TRUE(sim.Simulation(pro.c_str(), -1, 2));
    EXPECT_TRUE(sim.CompareAction("Sit"));
    EXPECT_TRUE(sim.CompareAction("Sit"));
}

TEST(Simulation, TheReplayEndsByExceptions)
{
    TempFolder tmp;
    struct Case {
        const char* what;
        std::string file;
        const char* msg;
        const char* where;
    };
    // The ShutDown case uses bare line feeds, so both kinds of line end must be understood. In the
    // last case only a blank line and a comment follow Stand, which counts as having no entry
    // left.
    const std::vector<Case> cases = {
        {"recorded Disconnect", Protocol(0, "Stand\r\nDisconnect\r\n"), "Ende der Simulation erreicht!",
         "Disconnect/ShutDown"},
        {"recorded ShutDown", Protocol(0, "Stand\nShutDown\n"), "Ende der Simulation erreicht!",
         "Disconnect/ShutDown"},
        {"no more entries", Protocol(0, "Stand\r\n\r\n// nur noch Kommentar\r\n"),
         "Abbruch der Simulation!\n*Keine weiteren Einträge in der Protokolldatei!*", "Abbruch"},
    };
    for (const Case& c : cases) {
        const std::string pro = tmp.Path("lauf.pro");
        ASSERT_TRUE(WriteFile(pro, c.file));
        TyxAiboSimulation sim;
        ASSERT_TRUE(sim.Simulation(pro.c_str(), -1, 0)) << c.what;
        EXPECT_TRUE(sim.CompareAction("Stand")) << c.what;
        // The recorded entry decides how the replay ends, not the action. Disconnect against a
        // recorded ShutDown is no mismatch but the regular end.
        const Caught caught = Thrown([&] { sim.CompareAction("Disconnect"); });
        EXPECT_EQ(caught.msg, c.msg) << c.what;
        EXPECT_EQ(caught.where, c.where) << c.what;
        EXPECT_TRUE(sim.CompareAction("Stand")) << c.what << ": finished";
    }
}

TEST(Simulation, AProtocolWithoutToleranceLineIsRefusedAndTheNextComparisonEndsTheReplay)
{
    TempFolder tmp;
    const std::string pro = tmp.Path("lauf.pro");
    // The file has entries but no Toleranz line. The search for it runs to the end of the file,
    // which is why the comparison with Stand further down finds no entry although Stand is in the
    // file.
    ASSERT_TRUE(WriteFile(pro, "// Tyx Protokolldatei zur Simulation von AIBO\r\n\r\nStand\r\nSit\r\n"));
    ScriptedUser user; // no list may be shown
    RunWith(user, [&](LessonApplication&) {
        TyxAiboSimulation sim;
        const Caught c = Thrown([&] { sim.Simulation(pro.c_str(), -1, 0); });
        EXPECT_EQ(c.msg, "Abbruch der Simulation!\n*Ende der Protokolldatei erreicht!*");
        EXPECT_EQ(c.where, "Abbruch");
        EXPECT_TRUE(sim.GetSimuStatus()) << "a program that goes on must not drive the robot";
        // The refused protocol still throws once at the first comparison. Only after this second
        // exception do the actions pass uncompared.
        const Caught next = Thrown([&] { sim.CompareAction("Stand"); });
        EXPECT_EQ(next.msg, "Abbruch der Simulation!\n*Keine weiteren Einträge in der Protokolldatei!*");
        EXPECT_TRUE(sim.CompareAction("Sit")) << "the replay has ended: nothing is compared";
    });
    EXPECT_TRUE(user.Lists().empty());
}

// The robot object of a program that catches the replay's exceptions and
// goes on: nothing reaches the robot, and once the replay has ended nothing
// more is compared (no ERROR list from the destructor's Disconnect).
TEST(Simulation, AfterABrokenReplayTheRobotIsNeverReachedNorComparedWith)
{
    TempFolder tmp;
    auto standIn = aibo_test::StartStandIn();
    const std::string broken = tmp.Path("kaputt.pro");
    ASSERT_TRUE(WriteFile(broken, "// Tyx Protokolldatei zur Simulation von AIBO\r\nStand\r\n"));
    const std::string noImage = tmp.Path("ohnebild.pro");
    // image000.bmp is deliberately not written, so the replay breaks at UpdateImage with Stand and
    // Lie still unread.
    ASSERT_TRUE(WriteFile(noImage, Protocol(0, "Connect\r\nUpdateImage 0\r\nStand\r\nLie\r\n")));
    ScriptedUser user;
    RunWith(user, [&](LessonApplication&) {
        {
            // Each robot object has its own block, so its destructor runs while the application
            // still exists. A list opened by the destructor's Disconnect would then be counted
            // below.
            TyxAibo aibo;
            EXPECT_TRUE(Thrown([&] { aibo.Simulation(broken.c_str(), -1, 0); }).thrown);
            EXPECT_TRUE(Thrown([&] { aibo.Connect(standIn->Address().c_str()); }).thrown);
            EXPECT_TRUE(aibo.Walk(50));
            EXPECT_TRUE(aibo.Kick(30));
        }
        {
            TyxAibo aibo;
            ASSERT_TRUE(aibo.Simulation(noImage.c_str(), -1, 0));
            ASSERT_TRUE(aibo.Connect(standIn->Address().c_str()));
            const Caught missing = Thrown([&] { aibo.UpdateImage(); });
            EXPECT_EQ(missing.msg, "Abbruch der Simulation!\n*Bild image000.bmp existiert nicht im angegebenen Pfad!*");
            EXPECT_TRUE(aibo.Sit()) << "compared after the end, against the recorded Stand";
        }
    });
    EXPECT_TRUE(user.Lists().empty()) << user.Lists().size() << " lists shown";
    EXPECT_EQ(standIn->Log().find("Verbindung von"), std::string::npos) << standIn->Log();
}

TEST(Simulation, AStartImageLetsEarlierActionsPassUnread)
{
    TempFolder tmp;
    const std::string pro = tmp.Path("lauf.pro");
    ASSERT_TRUE(WriteFile(pro, Protocol(0, "Connect\r\nUpdateImage 0\r\nUpdateImage 1\r\nStand\r\nUpdateImage 2\r\n"
                                          "UpdateImage 3\r\nSit\r\n")));
    TyxDIBitmap24 image = Tiny(3);
    // Only the start image exists on disk. Loading image 0, 1 or 2 on the way there would end the
    // replay with a missing file.
    ASSERT_TRUE(image.WriteBmp(tmp.Path("image003.bmp").c_str()));
    TyxAiboSimulation sim;
    ASSERT_TRUE(sim.Simulation(pro.c_str(), 3, 0));
    EXPECT_TRUE(sim.CompareAction("Connect"));
    EXPECT_TRUE(sim.CompareAction("Lie")) << "before the start image nothing is compared";
    TyxDIBitmap24 loaded;
    // GetImg goes straight to image 3 and past the entries before it, among them the Stand that no
    // action has matched.
    ASSERT_TRUE(sim.GetImg(&loaded));
    EXPECT_EQ(sim.GetNumLoadedImg(), 3);
    EXPECT_EQ(loaded.GetP(0, 0).rgbtRed, 3);
    EXPECT_TRUE(sim.CompareAction("UpdateImage 3"));
    EXPECT_TRUE(sim.CompareAction("Sit"));
    // From the start image on, entries are used up again: after UpdateImage 3 and Sit nothing is
    // left, so Stand meets the end of the file.
    const Caught end = Thrown([&] { sim.CompareAction("Stand"); });
    EXPECT_EQ(end.msg, "Abbruch der Simulation!\n*Keine weiteren Einträge in der Protokolldatei!*");
}

TEST(Simulation, AMissingImageFileEndsTheReplay)
{
    TempFolder tmp;
    const std::string pro = tmp.Path("lauf.pro");
    ASSERT_TRUE(WriteFile(pro, Protocol(0, "UpdateImage 0\r\n")));
    TyxAiboSimulation sim;
    ASSERT_TRUE(sim.Simulation(pro.c_str(), -1, 0));
    TyxDIBitmap24 image;
    // Without a start image the first image asked for is number 0, and no comparison has to come
    // before it.
    const Caught c = Thrown([&] { sim.GetImg(&image); });
    EXPECT_EQ(c.msg, "Abbruch der Simulation!\n*Bild image000.bmp existiert nicht im angegebenen Pfad!*");
    EXPECT_EQ(c.where, "Abbruch");
}

TEST(Simulation, LongLinesAndLongRunsOfBlankLinesAreHandled)
{
    TempFolder tmp;
    const std::string pro = tmp.Path("lauf.pro");
    const std::string longWord(5000, 'x');
    // The blank lines must be skipped in a loop, since one nested call for each of 300000 lines
    // could exhaust the stack. The 5000-letter word makes a line longer than a usual line buffer.
    ASSERT_TRUE(WriteFile(pro, Protocol(0, std::string(300000, '\n') + "Stand " + longWord + "\r\nSit\r\n")));
    TyxAiboSimulation sim;
    ASSERT_TRUE(sim.Simulation(pro.c_str(), -1, 2));
    // Stopping resets the object completely, back to status false and image number -2. The next
    // replay then starts at the first entry again.
    sim.StopSimulation();
    EXPECT_FALSE(sim.GetSimuStatus());
    EXPECT_EQ(sim.GetNumLoadedImg(), -2);
    ASSERT_TRUE(sim.Simulation(pro.c_str(), -1, 0)) << "a second replay on the same object";
    EXPECT_TRUE(sim.CompareAction("Stand")) << "the entry's (cut) word is not a number: 0 against 0";
    // The cut-off rest of the long line must be dropped. If it were read as an entry of its own,
    // Sit would be compared with a run of x.
    EXPECT_TRUE(sim.CompareAction("Sit"));
}

// The frame closed at a pad stop in the middle of a replay, while recording
// it again: the robot object's destructor compares nothing more (no ERROR
// list after the frame has gone) and the new recording gets its end.
TEST(Simulation, ClosingTheFrameInTheMiddleOfAReplayEndsItWithoutAList)
{
    TempFolder tmp;
    const std::string pro = tmp.Path("lauf.pro");
    ASSERT_TRUE(WriteFile(pro, Protocol(0, "Connect\r\nTurn 10\r\nTurn 20\r\nDisconnect\r\n")));
    bool after = false;
    ScriptedUser user;
    user.CloseFrame();
    const int code = user.Run([&](LessonApplication&) {
        TyxAibo aibo;
        ASSERT_TRUE(aibo.Simulation(pro.c_str(), -1, 0));
        ASSERT_TRUE(aibo.Record(tmp.Path("wieder.pro").c_str(), 0));
        ASSERT_TRUE(aibo.Connect("127.0.0.1"));
        ASSERT_TRUE(aibo.Turn(10));
        // The scripted user closes the frame during this wait. The body is left from here, which
        // destroys aibo and keeps the flag from being set.
        TyxApplication::m_pCtrl->Wait(1);
        after = true;
    });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(user.Ok()) << user.Report();
    EXPECT_FALSE(after);
    // Googletest evaluates the streamed message only when the check fails, so Lists()[0] is not
    // touched while the list is empty.
    EXPECT_TRUE(user.Lists().empty()) << user.Lists()[0].lines.back();
    const std::string again = FileBytes(tmp.Path("wieder.pro"));
    // The next recorded entry is Turn 20, so comparing the destructor's Disconnect would have
    // opened a list. The new recording still receives Disconnect and the robot's closing actions
    // after it.
    EXPECT_NE(again.find("Turn 10\r\nDisconnect\r\nSpotLight 0\r\n"), std::string::npos) << again;
    EXPECT_NE(again.find("\r\nLie\r\n"), std::string::npos) << again;
}

} // namespace
