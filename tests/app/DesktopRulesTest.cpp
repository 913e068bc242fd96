// What a window system shows a student, checked headless: every button and
// box of the dialogs takes the click at its own place, the pad's text line
// holds the lessons' texts whole, edits show a long text from its beginning,
// message boxes are wide enough for their caption, Qt's own texts are German,
// and the platform choice on a Wayland session.
#include "Application.h"
#include "DialogBuilder.h"
#include "ScriptedUser.h"
#include "Text.h"
#include "Window.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QScreen>
#include <QDate>
#include <QLocale>
#include <QWidget>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

BOOL CALLBACK Quiet(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

QString Shown(const char* cp1252) { return QString::fromUtf8(quol::Cp1252ToUtf8(cp1252)); }

} // namespace

// Group boxes are built after the buttons they frame; a click on any button
// or box must still reach it, the lower half of the list's scroll bar too.
TEST(DialogLayout, EveryButtonTakesTheClickAtItsCentre)
{
    for (const char* name : {"IDD_TYXLISTBOX", "MATRIX3X3", "STEUERUNG", "AIBO_IP", "AIBOREMOTE", "ABOUTBOX"}) {
        SCOPED_TRACE(name);
        HWND h = quol::CreateDialogFromTemplate(name, nullptr, Quiet);
        ASSERT_TRUE(quol::IsWindow(h));
        QWidget* dialog = quol::WidgetOf(h);
        int buttons = 0;
        for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>()) {
            if (button->isHidden())
                continue;
            ++buttons;
            const QPoint centre = button->mapTo(dialog, button->rect().center());
            QWidget* hit = dialog->childAt(centre);
            EXPECT_TRUE(hit == button || button->isAncestorOf(hit))
                << "button " << button->objectName().toStdString() << " is covered by "
                << (hit ? hit->metaObject()->className() : "nothing");
        }
        EXPECT_GT(buttons, 0);
        if (QWidget* list = dialog->findChild<QWidget*>(QStringLiteral("1011"))) {
            const QPoint lowerEdge = list->mapTo(dialog, QPoint(list->width() / 2, list->height() - 3));
            QWidget* hit = dialog->childAt(lowerEdge);
            EXPECT_TRUE(hit == list || list->isAncestorOf(hit)) << "the list's lower edge is covered";
        }
        quol::DestroyWindow(h);
    }
}

// The pad's line shows at most 40 characters; the longest texts the lessons
// and the pad itself put there must be whole in the dialog's own font (also
// run with QT_SCALE_FACTOR=2).
TEST(DialogLayout, PadLineHoldsTheLessonsTextsWhole)
{
    HWND h = quol::CreateDialogFromTemplate("STEUERUNG", nullptr, Quiet);
    ASSERT_TRUE(quol::IsWindow(h));
    auto* line = quol::WidgetOf(h)->findChild<QLabel*>(QStringLiteral("100"));
    ASSERT_NE(line, nullptr);
    const QFontMetrics metrics(line->font());
    for (const char* text : {"Rangordnungsoperator: Übergangsschwelle ", "Unterste Matrix-Zeile muss lauten: 0 0 1",
                             "Fertig!  Ende mit 'Steuerung' links/oben", "Weiter: ZHK-Mark.;  Demo-Mode (0,1,2): ",
                             "Falls ASC-Bild: JA;  bei NEIN: BMP-Bild", "Binarisierung:Schwellwert automatisch?",
                             "weiter mit zu verarbeitendem Input-Bild", "Achtung: 1 Kaestchen = 10*10 Einheiten!",
                             "TyxMain läuft. Stop mit ESC-Taste.", "Aendern mit <<,<,>,>> Schwelle=255"}) {
        EXPECT_LE(metrics.horizontalAdvance(Shown(text)), line->contentsRect().width() - 2 * line->margin())
            << text << " in a line of " << line->contentsRect().width() << " px";
    }
    quol::DestroyWindow(h);
}

// A proposal longer than its field shows its beginning, as the platform's
// edit control does, also once the field has the focus with its whole text
// selected (typing replaces it).
TEST(DialogLayout, LongEditTextShowsItsBeginning)
{
    HWND h = quol::CreateDialogFromTemplate("MATRIX3X3", nullptr, Quiet);
    ASSERT_TRUE(quol::IsWindow(h));
    quol::SetDlgItemText(h, 1, "0.111111111");
    quol::SetDlgItemText(h, 2, "-1.");
    auto* field = quol::WidgetOf(h)->findChild<QLineEdit*>(QStringLiteral("1"));
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->cursorPosition(), 0);
    quol::ActivateForInput(h);
    QCoreApplication::processEvents();
    for (int id : {1, 2}) {
        auto* edit = quol::WidgetOf(h)->findChild<QLineEdit*>(QString::number(id));
        edit->setFocus(Qt::TabFocusReason);
        QCoreApplication::processEvents();
        EXPECT_EQ(edit->selectedText(), edit->text()) << id;
        EXPECT_EQ(edit->cursorPosition(), 0) << id;
    }
    quol::DestroyWindow(h);
}

TEST(DialogLayout, DialogsAreWideEnoughForTheirCaption)
{
    for (const char* name : {"MATRIX3X3", "ABOUTBOX", "STEUERUNG", "IDD_TYXLISTBOX", "AIBO_IP"}) {
        HWND h = quol::CreateDialogFromTemplate(name, nullptr, Quiet);
        ASSERT_TRUE(quol::IsWindow(h));
        QWidget* dialog = quol::WidgetOf(h);
        const std::string caption = quol::Utf8ToCp1252(dialog->windowTitle().toStdString());
        EXPECT_GE(dialog->width(), quol::MinimumCaptionWidth(caption.c_str())) << name;
        EXPECT_FALSE(dialog->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)) << name;
        quol::DestroyWindow(h);
    }
}

// Beside the title a window manager draws an icon and three buttons, each a
// square as high as the title bar (openbox also for a dialog of fixed size):
// the small dialogs leave that room and half a square's padding.
TEST(DialogLayout, SmallDialogsLeaveRoomForTitleBarButtons)
{
    for (const char* name : {"MATRIX3X3", "ABOUTBOX"}) {
        HWND h = quol::CreateDialogFromTemplate(name, nullptr, Quiet);
        ASSERT_TRUE(quol::IsWindow(h));
        QWidget* dialog = quol::WidgetOf(h);
        QFont title = QApplication::font();
        title.setBold(true);
        const QFontMetrics metrics(title);
        const int bar = metrics.height() + 6;
        EXPECT_GE(dialog->width() - metrics.horizontalAdvance(dialog->windowTitle()), 4 * bar + bar / 2) << name;
        quol::DestroyWindow(h);
    }
}

// An error's location is the box's caption: it must be readable whole.
TEST(DialogLayout, MessageBoxIsWideEnoughForItsCaption)
{
    const char* caption = "TyxBitmap24Window::GetWinBmpRelation";
    int width = 0, screen = 0;
    ScriptedUser user;
    user.Add({"measure and close", [](const ScriptedUser::WaitState& s) { return s.point == quol::WaitPoint::Modal; },
              [&](ScriptedUser&, const ScriptedUser::WaitState& s) {
                  width = s.modal->width();
                  screen = s.modal->screen()->availableGeometry().width();
                  if (auto* box = qobject_cast<QMessageBox*>(s.modal))
                      box->button(QMessageBox::Ok)->click();
              }});
    quol::ShowMessageBox(nullptr, "[Abmessungen der Bitmap sind <= 0!]", caption, quol::kBoxOk | quol::kBoxIconError);
    // Qt keeps a box within a small screen (the offscreen one at a scale factor of 2).
    EXPECT_GE(width, std::min(quol::MinimumCaptionWidth(caption), screen));
}

TEST(DesktopPlatform, QtsOwnDialogTextsAreGerman)
{
    auto* app = dynamic_cast<quol::Application*>(QCoreApplication::instance());
    ASSERT_NE(app, nullptr);
    if (!app->HasGermanTranslations())
        GTEST_SKIP() << "Qt's German translations (qt6-translations-l10n) are not installed";
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Look in:").toStdString(), "Suchen in:");
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel").toStdString(), "Abbrechen");
}

TEST(DesktopPlatform, WaylandSessionsRunThroughTheirXServer)
{
    struct Case {
        const char* qpa;
        const char* session;
        const char* wayland;
        const char* x11;
        const char* chosen;
    };
    const Case cases[] = {
        {nullptr, "wayland", "wayland-0", ":0", "xcb"},   // a usual Wayland desktop with XWayland
        {nullptr, nullptr, "wayland-0", ":1", "xcb"},     // Wayland display without a session type
        {nullptr, "wayland", "wayland-0", nullptr, ""},   // no X server: Qt's own choice
        {"wayland", "wayland", "wayland-0", ":0", ""},    // the user chose
        {"offscreen", nullptr, nullptr, ":0", ""},
        {nullptr, "x11", nullptr, ":0", ""},              // X session: nothing to choose
        {"", "wayland", "wayland-0", ":0", "xcb"},        // an empty choice is none
    };
    for (const Case& c : cases)
        EXPECT_EQ(quol::ChooseDisplayPlatform(c.qpa, c.session, c.wayland, c.x11), c.chosen)
            << (c.qpa ? c.qpa : "-") << " " << (c.session ? c.session : "-") << " " << (c.x11 ? c.x11 : "-");
}

// Whatever the session's locale (a lab PC set to English), Qt formats as the
// program speaks: the file chooser's sizes, dates and type names in German.
// The library's own numbers keep the decimal point.
TEST(QtLocale, QtFormatsInGermanAndTheLibraryKeepsTheDecimalPoint)
{
    const QLocale system = QLocale::system();
    EXPECT_EQ(system.language(), QLocale::German);
    EXPECT_EQ(system.formattedDataSize(13363), QStringLiteral("13,05 KiB"));
    EXPECT_EQ(system.toString(QDate(2027, 1, 4), QLocale::ShortFormat), QStringLiteral("04.01.27"));
    EXPECT_EQ(QLocale().language(), QLocale::German);
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", 13.05);
    EXPECT_STREQ(text, "13.05");
    EXPECT_EQ(std::strtod("0.5", nullptr), 0.5);
}
