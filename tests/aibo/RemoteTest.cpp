// TyxAiboRemote: the settings dialog and the control panel driven by the
// scripted user against the stand-in: limits of the edits, the grid and
// floor-distance lines, the light groups, shutdown and the recorded run.
#include "AiboTest.h"
#include "RobotTestSupport.h"

#include "TyxAiboRemote.h"

#include <QAbstractButton>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>

#include <set>
#include <sstream>

using namespace aibo_test;
using namespace robot_test;

namespace {

// The using-declarations republish inherited members so the tests can read them. The images, the
// picture number and the grid distance are reached as Remote::name without an object, so they are
// static and shared by whatever Remote a test creates.
struct Remote : TyxAiboRemote {
    using TyxAiboRemote::entfGrid;
    using TyxAiboRemote::gy;
    using TyxAiboRemote::hight;
    using TyxAiboRemote::numImg;
    using TyxAiboRemote::y;
    using TyxAiboRemote::aibo;
};

// Controls carry their decimal id as object name, so the ids in these tests lead straight to
// widgets. The result is null if the dialog has no such child.
QWidget* Control(QWidget* dialog, int id) { return dialog->findChild<QWidget*>(QString::number(id)); }

void Click(QWidget* dialog, int id)
{
    // qobject_cast passes null through, so a missing id and a control of the wrong kind end in the
    // same assertion. The assertion leaves this helper, not the script that called it.
    auto* button = qobject_cast<QAbstractButton*>(Control(dialog, id));
    ASSERT_NE(button, nullptr) << id;
    button->click();
}

void Type(QWidget* dialog, int id, const char* text)
{
    // setText replaces the whole text without key presses, so an out-of-range number can stand in
    // the edit until a button makes the panel read it.
    auto* edit = qobject_cast<QLineEdit*>(Control(dialog, id));
    ASSERT_NE(edit, nullptr) << id;
    edit->setText(QString::fromLatin1(text));
}

std::string Text(QWidget* dialog, int id)
{
    QWidget* w = Control(dialog, id);
    if (auto* edit = qobject_cast<QLineEdit*>(w))
        return edit->text().toStdString();
    if (auto* label = qobject_cast<QLabel*>(w))
        return label->text().toStdString();
    // A missing or different control yields a text that no expectation uses, so the comparison
    // fails legibly instead of dereferencing null.
    return "<none>";
}

bool Checked(QWidget* dialog, int id)
{
    auto* button = qobject_cast<QAbstractButton*>(Control(dialog, id));
    // A missing control counts as unchecked, so only a true result also proves that the box
    // exists.
    return button && button->isChecked();
}

ScriptedUser::Answer InDialog(const char* name, std::function<void(QWidget*)> act)
{
    ScriptedUser::Answer a;
    a.what = std::string("dialog ") + name;
    // The name is captured as a pointer and compared later, while the script runs, so callers must
    // pass a string that lives that long, such as a literal.
    a.applies = [name](const ScriptedUser::WaitState& s) {
        return s.point == quol::WaitPoint::Modal && s.modal && s.modal->objectName() == QLatin1String(name);
    };
    // The action runs inside the dialog's modal wait. Locals it captures by reference must
    // therefore outlive RunWith.
    a.play = [act](ScriptedUser&, const ScriptedUser::WaitState& s) { act(s.modal); };
    return a;
}

std::vector<std::string> Commands(const aibo_sim::StandInProcess& standIn)
{
    std::vector<std::string> texts;
    std::istringstream log(standIn.Log());
    std::string line;
    while (std::getline(log, line)) {
        // The marker is 8 characters long, blank included: a line ending in "Befehl: STOP" yields
        // "STOP". Lines without the marker, such as value requests, are skipped.
        const std::size_t at = line.find("Befehl: ");
        if (at != std::string::npos)
            texts.push_back(line.substr(at + 8));
    }
    return texts;
}

// The rows of column 0 of the Y working copy that carry the overlay (the
// camera's own values never reach 255).
std::vector<int> MarkedRows()
{
    // Column 0 is hit by dotted and solid lines alike, so one column is enough to find them. The
    // rows come out in ascending order, which lets a test compare them with a plain list.
    std::vector<int> rows;
    for (int yy = 0; yy < 144; ++yy)
        if (Remote::gy.GetP(0, yy) == 255)
            rows.push_back(yy);
    return rows;
}

// Start blocks through both dialogs, and the two script entries act from inside it. What the panel
// sent and recorded is checked after it has returned, with "before" marking where the connect
// texts end.
TEST(AiboRemote, ThePanelDrivesTheRobotAndRecordsTheRun)
{
    TempFolder tmp;
    const std::string pro = tmp.Path("fern.pro");
    auto standIn = StartStandIn();
    ASSERT_TRUE(standIn->Started());
    std::size_t before = 0;
    ScriptedUser user;
    user.Add(InDialog("AIBO_IP", [&](QWidget* d) {
        EXPECT_EQ(Text(d, 1021), standIn->Address());
        EXPECT_EQ(Text(d, 1076), pro);
        EXPECT_EQ(Text(d, 1080), "0");
        EXPECT_TRUE(Checked(d, 1032));
        EXPECT_FALSE(Checked(d, 1039));
        EXPECT_TRUE(Checked(d, 1086));
        Click(d, 1039); // Y as well
        // This number comes back at the start of the recorded protocol, which is checked below
        // against Protocol(4, "").
        Type(d, 1080, "4");
        Click(d, 1);
    }));
    user.Add(InDialog("AIBOREMOTE", [&](QWidget* d) {
        EXPECT_EQ(Text(d, 1056), "10");
        // Connecting sends 14 texts. Counting before they have arrived would let late ones pass
        // for commands of the panel.
        EXPECT_TRUE(Eventually([&] { return Commands(*standIn).size() >= 14; }));
        before = Commands(*standIn).size();

        // A grid box before the first image draws nothing.
        Click(d, 1087);
        EXPECT_EQ(Text(d, 1089), " ");
        EXPECT_EQ(Text(d, 1088), " ");

        // The limit takes effect on the click and is written back to the edit: 120 becomes 90 and
        // goes out as KICK:90. Likewise -5 becomes 0 below and goes out as WALK:0:0.
        Type(d, 1062, "120");
        Click(d, 1045);
        EXPECT_EQ(Text(d, 1062), "90");
        Type(d, 1056, "-5");
        Click(d, 1043);
        EXPECT_EQ(Text(d, 1056), "0");

        Click(d, 1047); // Stand: the head pivot at 17.89 cm
        Click(d, 1042);
        EXPECT_EQ(Remote::numImg, 0);
        EXPECT_EQ(Remote::entfGrid, 63);
        // The gaps widen down the picture, from 2 rows (114 to 116) to 5 (133 to 138), as floor
        // closer to the camera takes up more rows.
        EXPECT_EQ(MarkedRows(), (std::vector<int>{114, 116, 119, 122, 125, 129, 133, 138}));
        EXPECT_NE(Remote::gy.GetP(1, 138), 255) << "the distance lines are dotted";
        EXPECT_EQ(Remote::y.GetP(0, 138), Remote::gy.GetP(3, 137)) << "the plain image stays plain";
        EXPECT_NE(Remote::y.GetP(0, 138), 255);
        EXPECT_EQ(Text(d, 1089), "Entfernung ca.");
        EXPECT_EQ(Text(d, 1088), "63 cm zur 1. Linie");

        Click(d, 16); // LED 7 alone
        Click(d, 1067);
        // The spot box stays ticked, but its group has not changed, so this second 1067 sends just
        // the six Eye texts. Box 1 ends up as Eye_R1, the fourth value of the EyeLights line.
        Click(d, 10); // LED 1: the whole eye group
        Click(d, 1067);

        Click(d, 1085); // horizontal angle lines as well
        const std::vector<int> rows = MarkedRows();
        const std::set<int> marked(rows.begin(), rows.end());
        // The angle lines lie 15 rows apart around the middle row 72, from 72 - 60 = 12 to 72 + 60
        // = 132. The distance lines are still drawn too, hence the lookup in a set instead of a
        // comparison of lists.
        for (int yy : {12, 27, 42, 57, 72, 87, 102, 117, 132})
            EXPECT_TRUE(marked.count(yy)) << yy;
        for (int x = 0; x < 176; ++x)
            ASSERT_EQ(Remote::gy.GetP(x, 72), 255) << "the centre line is solid, x " << x;
        // The angle lines must go again, or MarkedRows could not come back empty below.
        Click(d, 1085);

        Type(d, 1070, "10"); // head raised: no floor lines
        Click(d, 1063);
        // Off and on again: the box ends as it was, but the grid is worked out anew for the raised
        // head without fetching another image.
        Click(d, 1087);
        Click(d, 1087);
        EXPECT_EQ(Remote::entfGrid, -1);
        EXPECT_EQ(MarkedRows(), std::vector<int>{});
        EXPECT_EQ(Text(d, 1088), " ");

        Click(d, 1050);
        // After the shutdown just the closing button remains usable, so the panel cannot send
        // anything behind HALT.
        for (int id : {1051, 1042, 1043, 1048, 1045, 1063, 1054, 1052, 1055, 1047, 1049, 1053, 1067, 1046, 1050})
            EXPECT_FALSE(Control(d, id)->isEnabled()) << id;
        EXPECT_TRUE(Control(d, 1)->isEnabled());
        Click(d, 1);
    }));
    bool started = false;
    RunWith(user, [&](LessonApplication&) {
        Remote remote;
        const Caught c = Thrown([&] { started = remote.Start(standIn->Address().c_str(), pro.c_str()); });
        EXPECT_FALSE(c.thrown) << c.msg;
    });
    EXPECT_TRUE(started);

    // The stand-in shows the last texts a little after they were sent.
    std::vector<std::string> sent;
    // The outcome of the wait is not checked here; "sent" keeps the last log read, and the
    // expectations below judge it.
    Eventually([&] {
        sent = Commands(*standIn);
        return !sent.empty() && sent.back() == "HALT";
    });
    // Without this guard the erase below could run past the end of a short log.
    ASSERT_GE(sent.size(), before);
    sent.erase(sent.begin(), sent.begin() + static_cast<long>(before));
    // Eleven texts reach from the kick to the first text of MoveHead. The minimum keeps the range
    // valid if fewer arrived.
    const std::vector<std::string> head(sent.begin(), sent.begin() + std::min<std::size_t>(sent.size(), 11));
    EXPECT_EQ(head, (std::vector<std::string>{"PLAY:ACTION:KICK:90:100000", "PLAY:ACTION:WALK:0:0",
                                              "PLAY:ACTION:STAND", "SET:Spot:1", "SET:Eye_L1:0", "SET:Eye_L2:0",
                                              "SET:Eye_L3:0", "SET:Eye_R1:1", "SET:Eye_R2:0", "SET:Eye_R3:0",
                                              "AP_GETJOINTS:joints:0:0xC03"}));
    EXPECT_EQ(sent.back(), "HALT");
    const std::string protocol = FileBytes(pro);
    EXPECT_EQ(protocol.substr(0, Protocol(4, "").size()), Protocol(4, ""));
    // Ticking grid boxes leaves no line in the protocol, and the limited values are recorded, not
    // the typed ones.
    EXPECT_NE(protocol.find("Connect\r\nKick 90\r\nWalk 0\r\nStand\r\nUpdateImage 0\r\nSpotLight 1\r\n"
                            "EyeLights 0 0 0 1 0 0\r\nMoveHead 10 0 0\r\nShutDown\r\n"),
              std::string::npos)
        << protocol;
    EXPECT_NE(FileBytes(tmp.Path("image000.bmp")), "<missing>");
}

TEST(AiboRemote, TheLightBoxesMapOntoTheLightGroups)
{
    TempFolder tmp;
    auto standIn = StartStandIn();
    std::size_t before = 0;
    ScriptedUser user;
    user.Add(InDialog("AIBO_IP", [](QWidget* d) { Click(d, 1); }));
    user.Add(InDialog("AIBOREMOTE", [&](QWidget* d) {
        EXPECT_TRUE(Eventually([&] { return Commands(*standIn).size() >= 14; }));
        before = Commands(*standIn).size();
        // Box n has id 10 + n - 1, so these are 17, 18, 24 and 27. They light Warn, Back_6, Back_9
        // and Face_2, one lamp in each of four groups, and each group is sent whole.
        for (int led : {8, 9, 15, 18})
            Click(d, 10 + led - 1);
        Click(d, 1067);
        // A repeated group would show up between Face_3 and the STOP that 1053 sends.
        Click(d, 1067); // nothing changed: nothing sent
        Click(d, 1053);
        Click(d, 1);
    }));
    RunWith(user, [&](LessonApplication&) {
        Remote remote;
        EXPECT_TRUE(remote.Start(standIn->Address().c_str(), tmp.Path("licht.pro").c_str()));
    });
    std::vector<std::string> sent = Commands(*standIn);
    ASSERT_GE(sent.size(), before + 14);
    // 1 + 6 + 3 + 3 light texts and STOP make 14; whatever follows them is left out.
    const std::vector<std::string> lights(sent.begin() + static_cast<long>(before),
                                          sent.begin() + static_cast<long>(before) + 14);
    EXPECT_EQ(lights, (std::vector<std::string>{"SET:Warn:1", "SET:Back_1:0", "SET:Back_2:0", "SET:Back_3:0",
                                                "SET:Back_4:0", "SET:Back_5:0", "SET:Back_6:1", "SET:Back_7:0",
                                                "SET:Back_8:0", "SET:Back_9:1", "SET:Face_1:0", "SET:Face_2:1",
                                                "SET:Face_3:0", "STOP"}));
}

TEST(AiboRemote, CancellingTheSettingsStartsNothing)
{
    ScriptedUser user;
    user.Add(InDialog("AIBO_IP", [](QWidget* d) { Click(d, 2); }));
    // Starting from true, the check cannot pass merely because Start was not reached.
    bool started = true;
    RunWith(user, [&](LessonApplication&) {
        Remote remote;
        started = remote.Start(nullptr, nullptr);
    });
    EXPECT_FALSE(started);
}

TEST(AiboRemote, AFailedConnectEndsTheRecordingItBegan)
{
    TempFolder tmp;
    const std::string pro = tmp.Path("fern.pro");
    auto refusing = StartStandIn({"--fault", "refuse"});
    ScriptedUser user;
    user.Add(InDialog("AIBO_IP", [](QWidget* d) { Click(d, 1); })).Box(quol::kAnswerOk);
    bool started = true;
    RunWith(user, [&](LessonApplication&) {
        Remote remote;
        started = remote.Start(refusing->Address().c_str(), pro.c_str());
        // StopRecord returns false when nothing is being recorded, so this shows that Start itself
        // ended the recording after the failed connect.
        EXPECT_FALSE(Remote::aibo().StopRecord()) << "no recording left running";
    });
    EXPECT_FALSE(started);
    ASSERT_EQ(user.Boxes().size(), 1u);
    EXPECT_EQ(user.Boxes()[0].text, "Verbindung zu AIBO konnte nicht hergestellt werden!");
    EXPECT_EQ(user.Boxes()[0].caption, "TyxError!");
}

} // namespace
