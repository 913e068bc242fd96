// Dialogs from templates: geometry in dialog units, start states, and the
// messages the dialog procedure receives.
#include "DialogBuilder.h"
#include "ScriptedUser.h"
#include "Text.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <gtest/gtest.h>

#include <vector>

namespace {

// One call of RecordingProc. For WM_COMMAND the low word of wParam is the control's id and the
// high word the notification: 0x03000014 splits into id 20 and code 0x300.
struct Message {
    UINT msg;
    int id;
    int code;
};
// Shared by the tests and never emptied by the procedure, so a test clears it before the phase
// whose messages it counts.
std::vector<Message> g_messages;
// A negative value keeps the dialog open when OK is clicked; otherwise it is the result passed to
// EndDialog.
int g_endWith = -1;

BOOL CALLBACK RecordingProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM)
{
    g_messages.push_back({msg, LOWORD(wParam), HIWORD(wParam)});
    if (msg == WM_COMMAND && LOWORD(wParam) == 1 && g_endWith >= 0)
        quol::EndDialog(dialog, g_endWith);
    return msg == WM_COMMAND ? TRUE : FALSE;
}

// Positions and sizes are in dialog units. The ids become the object names by which the tests find
// the widgets.
constexpr quol::ControlTemplate kControls[] = {
    {1, quol::ControlKind::DefPushButton, "OK", 10, 20, 40, 14, 0},
    {20, quol::ControlKind::Edit, "12", 10, 40, 40, 12, quol::kCtlBorder},
    {30, quol::ControlKind::Static, "Text", 60, 40, 40, 8, quol::kCtlDisabled},
    {40, quol::ControlKind::PushButton, "x", 60, 20, 20, 14, quol::kCtlHidden},
    {50, quol::ControlKind::Custom, nullptr, 80, 60, 20, 12, 0, "TestSpin"},
};
// The last number must match the count of entries in kControls.
constexpr quol::DialogTemplate kTest = {"TESTDIALOG", "Prüfung", "Sans", 8, 0, 0, 120, 80,
                                        quol::kDlgPopup | quol::kDlgCaption, kControls, 5};
// Registers during static initialisation, so the template can be found by name before the first
// test runs.
quol::DialogTemplateRegistration g_register(&kTest);

TEST(DialogBuilder, GeometryStatesAndCustomControls)
{
    // Must precede the creation of the dialog, whose control 50 asks for "TestSpin". The factory
    // only makes the widget; the builder gives it its object name.
    quol::RegisterControlFactory("TestSpin", [](QWidget* parent, const quol::ControlTemplate&) {
        return new QSpinBox(parent);
    });
    g_messages.clear();
    // The lower-case name must find "TESTDIALOG", so the lookup ignores case.
    HWND h = quol::CreateDialogFromTemplate("testdialog", nullptr, RecordingProc);
    ASSERT_TRUE(quol::IsWindow(h));
    QWidget* d = quol::WidgetOf(h);
    EXPECT_EQ(quol::Utf8ToCp1252(d->windowTitle().toStdString()), "Prüfung");
    const quol::DialogUnits u = quol::DialogBaseUnits("Sans", 8);
    // A horizontal unit is a quarter of baseX, a vertical one an eighth of baseY. Multiplying
    // first keeps the precision: with baseX 7, 10 units give 70 / 4, cut to 17 pixels.
    EXPECT_EQ(d->size(), QSize(120 * u.baseX / 4, 80 * u.baseY / 8));
    QWidget* ok = d->findChild<QWidget*>(QStringLiteral("1"));
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->geometry(), QRect(10 * u.baseX / 4, 20 * u.baseY / 8, 40 * u.baseX / 4, 14 * u.baseY / 8));
    EXPECT_TRUE(qobject_cast<QPushButton*>(ok)->isDefault());
    EXPECT_FALSE(d->findChild<QWidget*>(QStringLiteral("30"))->isEnabled());
    EXPECT_TRUE(d->findChild<QWidget*>(QStringLiteral("40"))->isHidden());
    EXPECT_NE(qobject_cast<QSpinBox*>(d->findChild<QWidget*>(QStringLiteral("50"))), nullptr);
    EXPECT_EQ(quol::GetDlgItemText(h, 20, 10), "12");
    ASSERT_FALSE(g_messages.empty());
    EXPECT_EQ(g_messages.front().msg, UINT(WM_INITDIALOG));

    // Drops the messages from creation, so that the three counted below come from the text change,
    // the click and Escape, in this order.
    g_messages.clear();
    quol::SetDlgItemText(h, 20, "7");
    // g_endWith is -1 here, so the click is recorded without ending the dialog.
    qobject_cast<QPushButton*>(ok)->click();
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(d, &escape);
    ASSERT_EQ(g_messages.size(), 3u);
    EXPECT_EQ(g_messages[0].id, 20);
    EXPECT_EQ(g_messages[0].code, EN_CHANGE);
    EXPECT_EQ(g_messages[1].id, 1);
    EXPECT_EQ(g_messages[1].code, BN_CLICKED);
    EXPECT_EQ(g_messages[2].id, IDCANCEL);
    EXPECT_TRUE(quol::IsWindow(h)) << "Escape only tells the procedure";

    g_messages.clear();
    quol::DestroyWindow(h);
    EXPECT_FALSE(quol::IsWindow(h));
    ASSERT_EQ(g_messages.size(), 1u);
    EXPECT_EQ(g_messages[0].msg, UINT(WM_DESTROY));
    // A missing template gives a null handle here, but -1 from the modal call, where 0 could be a
    // dialog's own result.
    EXPECT_EQ(quol::CreateDialogFromTemplate("NO_SUCH_DIALOG", nullptr, RecordingProc), nullptr);
    EXPECT_EQ(quol::DialogBoxFromTemplate("NO_SUCH_DIALOG", nullptr, RecordingProc), -1);
}

// A path with letters outside CP1252 put into a field (as the robot settings
// dialog does with the chosen protocol file) comes back as it was.
TEST(DialogBuilder, FieldTextKeepsLettersOutsideCp1252)
{
    HWND h = quol::CreateDialogFromTemplate("TESTDIALOG", nullptr, RecordingProc);
    ASSERT_TRUE(quol::IsWindow(h));
    // The four Cyrillic letters have no CP1252 code, so the converted path carries them in an
    // encoded form that the field must decode for display.
    const std::string path = quol::PathToCp1252("/home/\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD/lauf.pro"); // Иван
    quol::SetDlgItemText(h, 20, path.c_str());
    auto* edit = quol::WidgetOf(h)->findChild<QLineEdit*>(QStringLiteral("20"));
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->text().toStdString(), "/home/\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD/lauf.pro");
    EXPECT_EQ(quol::GetDlgItemText(h, 20, 259), path);
    // Cut short, the text never ends in half a carried letter.
    for (std::size_t n = 6; n < path.size(); ++n) {
        // The first six characters are "/home/", so the following limits also fall inside carried
        // letters. Such a letter is dropped whole, which can make the result shorter than n.
        const std::string cut = quol::GetDlgItemText(h, 20, n);
        EXPECT_LE(cut.size(), n);
        EXPECT_EQ(path.compare(0, cut.size(), cut), 0);
        // CP1252 leaves byte 0x81 unassigned; left alone by a bad cut, it would show up as U+0081,
        // in UTF-8 C2 81.
        EXPECT_EQ(quol::Cp1252ToUtf8(cut.c_str()).find("\xC2\x81"), std::string::npos) << n;
    }
    quol::DestroyWindow(h);
}

TEST(DialogBuilder, ModalDialogReturnsTheEndDialogResult)
{
    // Makes the click on OK end the dialog with 42.
    g_endWith = 42;
    ScriptedUser user;
    // DialogBoxFromTemplate blocks until the dialog ends, so the click has to be scripted
    // beforehand.
    user.Add({"OK", [](const ScriptedUser::WaitState& s) { return s.point == quol::WaitPoint::Modal; },
              [](ScriptedUser&, const ScriptedUser::WaitState& s) {
                  s.modal->findChild<QPushButton*>(QStringLiteral("1"))->click();
              }});
    EXPECT_EQ(quol::DialogBoxFromTemplate("TESTDIALOG", nullptr, RecordingProc), 42);
    // Back to -1, or a click on OK in another test would call EndDialog.
    g_endWith = -1;
}

TEST(WindowHandles, StaleHandlesAreHarmless)
{
    auto* w = new QWidget;
    HWND h = quol::HandleOf(w);
    EXPECT_EQ(quol::HandleOf(w), h);
    EXPECT_TRUE(quol::IsWindow(h));
    // Deleted directly, not through DestroyWindow, so the handle must notice the widget's end by
    // itself.
    delete w;
    EXPECT_FALSE(quol::IsWindow(h));
    EXPECT_EQ(quol::WidgetOf(h), nullptr);
    // The new widget may get the freed address, so a handle must not depend on the address alone.
    auto* other = new QWidget;
    EXPECT_NE(quol::HandleOf(other), h) << "handles are never reused";
    delete other;
    // Every operation on a stale or null handle does nothing.
    quol::ShowWindow(h, quol::SW_SHOW);
    quol::SetDlgItemText(h, 1, "x");
    quol::DestroyWindow(h);
    EXPECT_EQ(quol::SendMessage(h, WM_COMMAND, 1, 0), 0);
    EXPECT_FALSE(quol::IsWindow(nullptr));
}

} // namespace
