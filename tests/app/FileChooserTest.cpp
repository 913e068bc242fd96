// The file chooser: filter, title, start folder and the open/save rules.
#include "Platform.h"
#include "ScriptedUser.h"
#include "Text.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QStyle>
#include <QTreeView>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// The byte written makes the file exist with some content. A failed ASSERT leaves only this
// helper, and the calling test goes on.
void Touch(const QString& path)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
}

// Changes the process-wide current directory for one scope and puts the old one back, also when an
// ASSERT leaves the test early. The initialiser stores the old path before the body changes it.
// Declare it after the QTemporaryDir it points into, so that the process has left that directory
// before it is removed.
struct CurrentDir {
    explicit CurrentDir(const QString& dir) : saved(QDir::currentPath()) { QDir::setCurrent(dir); }
    ~CurrentDir() { QDir::setCurrent(saved); }
    QString saved;
};

// The start folder is given as "..\\daten" while the current directory is root/bin, so the chooser
// has to turn the backslash, resolve the relative path and find DATEN in spite of the other case.
TEST(FileChooser, OpenDialogShowsFilterTitleAndStartFolderAndReturnsTheCp1252Path)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    QDir(root.path()).mkpath(QStringLiteral("DATEN"));
    QDir(root.path()).mkpath(QStringLiteral("bin"));
    const QString file = root.path() + QStringLiteral("/DATEN/Gr\u00fc\u00dfe.bmp");
    Touch(file);
    CurrentDir in(root.path() + QStringLiteral("/bin"));

    ScriptedUser user;
    // The answer has to be in the script before ChooseFile is called, because that call returns
    // only when the dialog has been closed.
    user.Add({"look", [](const ScriptedUser::WaitState& s) { return qobject_cast<QFileDialog*>(s.modal) != nullptr; },
              [&](ScriptedUser&, const ScriptedUser::WaitState& s) {
                  auto* d = qobject_cast<QFileDialog*>(s.modal);
                  EXPECT_EQ(d->windowTitle(), QStringLiteral("\u00d6ffnen..."));
                  EXPECT_EQ(d->nameFilters(), QStringList{QStringLiteral("Bitmap (*.bmp)")});
                  // Canonical paths are compared so that a leftover ".." or a symbolic link in the
                  // temporary path makes no difference.
                  EXPECT_EQ(QDir(d->directory()).canonicalPath(), QDir(root.path() + "/DATEN").canonicalPath());
                  EXPECT_EQ(d->acceptMode(), QFileDialog::AcceptOpen);
                  d->selectFile(file);
                  // QFileDialog::accept is protected. The call through QDialog is allowed and,
                  // being virtual, still runs the file dialog's own checks.
                  static_cast<QDialog*>(d)->accept();
              }});
    std::string chosen;
    ASSERT_TRUE(quol::ChooseFile(nullptr, true, "Bitmap", "*.bmp", "..\\daten", "Öffnen...", 255, chosen));
    EXPECT_EQ(chosen, quol::Utf8ToCp1252(file.toStdString()));
    // In Cp1252 the two special letters are one byte each, FC and DF. The literal is split after
    // \xDF because a hex escape would otherwise take the following "e" as another digit.
    EXPECT_NE(chosen.find("Gr\xFC\xDF" "e.bmp"), std::string::npos);
}

// A name typed into the open dialog: any case finds the file, as everywhere
// in the library; a name of no file is answered with a message and the
// dialog stays open.
TEST(FileChooser, OpenTakesATypedNameInAnyCaseAndAnswersAnUnknownOne)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    QDir(root.path()).mkpath(QStringLiteral("Bilder"));
    const QString file = root.path() + QStringLiteral("/Bilder/Zellen.bmp");
    Touch(file);
    // Builds an answer that types a name and confirms it. The text is captured by value because
    // the action runs later, when this lambda's parameter is gone.
    auto type = [](const QString& text) {
        return ScriptedUser::Answer{"type " + text.toStdString(),
                                  [](const ScriptedUser::WaitState& s) { return qobject_cast<QFileDialog*>(s.modal) != nullptr; },
                                  [text](ScriptedUser& user, const ScriptedUser::WaitState& s) {
                                      // This is the object name Qt gives the line edit in its own
                                      // file dialog.
                                      auto* edit = s.modal->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                                      if (!edit) {
                                          user.Fail("no file name field", s);
                                          return;
                                      }
                                      edit->setText(text);
                                      static_cast<QDialog*>(s.modal)->accept();
                                  }};
    };
    QString message;
    ScriptedUser user;
    // Both typed names wait for the same condition, a file dialog, so only their order in the
    // script tells them apart. The second one can be typed only if the dialog is still there after
    // the message box.
    user.Add(type(QStringLiteral("fehlt.bmp")))
        .Add({"read the message", [](const ScriptedUser::WaitState& s) { return qobject_cast<QMessageBox*>(s.modal) != nullptr; },
              [&](ScriptedUser&, const ScriptedUser::WaitState& s) {
                  message = qobject_cast<QMessageBox*>(s.modal)->text();
                  qobject_cast<QMessageBox*>(s.modal)->accept();
              }})
        .Add(type(QStringLiteral("ZELLEN.bmp")));
    std::string chosen;
    const std::string start = (root.path() + QStringLiteral("/Bilder")).toStdString();
    ASSERT_TRUE(quol::ChooseFile(nullptr, true, "Bitmap", "*.bmp", start.c_str(), "Öffnen...", 255, chosen));
    EXPECT_TRUE(user.Failures().empty()) << user.Report();
    EXPECT_TRUE(message.startsWith(QStringLiteral("fehlt.bmp\n"))) << message.toStdString();
    // Compares the files and not the spelling. If the chooser handed back "ZELLEN.bmp" on a
    // case-sensitive file system, the canonical path would be empty and the check would fail.
    EXPECT_EQ(QFileInfo(QString::fromStdString(quol::Cp1252ToUtf8(chosen.c_str()))).canonicalFilePath(),
              QFileInfo(file).canonicalFilePath());
}

// Two calls share one script: the first is cancelled, the second picks a file whose path is longer
// than the limit. Both must return false and leave the output string as it was.
TEST(FileChooser, CancelAndTooLongNamesGiveNothing)
{
    QTemporaryDir root;
    const QString file = root.path() + QStringLiteral("/a.bmp");
    Touch(file);
    ScriptedUser user;
    user.CancelFile().PickFile(file.toStdString());
    std::string chosen = "unchanged";
    EXPECT_FALSE(quol::ChooseFile(nullptr, true, "Bitmap (*.bmp)", "*.bmp", nullptr, "Öffnen...", 255, chosen));
    // "/a.bmp" alone has 6 characters, so the full path exceeds the limit of 5 wherever the
    // temporary directory lies.
    EXPECT_FALSE(quol::ChooseFile(nullptr, true, "Bitmap (*.bmp)", "*.bmp", nullptr, "Öffnen...", 5, chosen));
    EXPECT_EQ(chosen, "unchanged");
    EXPECT_TRUE(user.Failures().empty()) << user.Report();
}

// One ChooseFile call runs through the whole script: each refused choice brings the dialog back
// for the next PickFile, and the call returns at the final Yes.
TEST(FileChooser, SaveAsksBeforeOverwritingAndRefusesReadOnlyFiles)
{
    QTemporaryDir root;
    const QString existing = root.path() + QStringLiteral("/alt.bmp");
    const QString locked = root.path() + QStringLiteral("/fest.bmp");
    Touch(existing);
    Touch(locked);
    QFile::setPermissions(locked, QFileDevice::ReadOwner);
    const bool canWriteLocked = QFileInfo(locked).isWritable(); // root may write anyway

    ScriptedUser user;
    user.PickFile(existing.toStdString()).Box(quol::kAnswerNo);   // not replaced: the dialog again
    // For a user who may write the file anyway, the chooser has no reason to refuse it, so this
    // step and its check below are left out.
    if (!canWriteLocked)
        user.PickFile(locked.toStdString()).Box(quol::kAnswerOk); // read-only: refused
    user.PickFile(existing.toStdString()).Box(quol::kAnswerYes);
    std::string chosen;
    ASSERT_TRUE(quol::ChooseFile(nullptr, false, "Bitmap (*.bmp)", "*.bmp", nullptr, "Speichern unter...", 255, chosen));
    EXPECT_EQ(chosen, existing.toStdString());
    // An ASSERT, because the lines below index the list. The boxes are the question answered No,
    // then the read-only refusal if it was scripted, then the question answered Yes: three in all,
    // or two without the refusal.
    ASSERT_GE(user.Boxes().size(), 2u);
    EXPECT_EQ(user.Boxes().front().text, "alt.bmp ist bereits vorhanden.\nMöchten Sie sie ersetzen?");
    EXPECT_EQ(user.Boxes().front().caption, "Speichern unter...");
    if (!canWriteLocked) {
        EXPECT_EQ(user.Boxes()[1].text, "fest.bmp ist schreibgeschützt.");
    }
    EXPECT_TRUE(user.Failures().empty()) << user.Report();
}

} // namespace

// The detail columns show their texts whole (size, type, date), and the name
// takes the room that is left, also once the dialog is made larger; the
// open and the save dialog alike. Also run at a scale factor of 2.
TEST(DialogLayout, FileDialogColumnsFitTheirContents)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    {
        QFile f(root.path() + QStringLiteral("/haus.bmp"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // 13363 / 1024 is about 13.05, so the size column has to hold a text with decimals and a
        // unit.
        f.write(QByteArray(13363, 'x'));
    }
    const std::string start = root.path().toStdString();
    // Qt's dialog takes the columns as it left them last from the user's
    // settings: here none, as on a new account.
    QTemporaryDir settings;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
    // The settings path holds for the whole process, so later tests need it put back. The object
    // is declared after the temporary directory and is therefore destroyed before it.
    struct RestoreSettings {
        ~RestoreSettings()
        {
            QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                               QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
        }
    } restore;
    for (const bool open : {true, false}) {
        SCOPED_TRACE(open ? "open" : "save");
        std::vector<std::string> problems;
        // Collects the problems as texts so that both measurements of a dialog are reported
        // together after it has closed.
        auto check = [&problems](QTreeView* view, const char* when) {
            QHeaderView* header = view->header();
            const int room = view->viewport()->width();
            // Starts at 1 because column 0 is the name, which gets what the others leave. It is
            // covered by the sum checked below.
            for (int c = 1; c < header->count(); ++c) {
                if (header->isSectionHidden(c))
                    continue;
                // What the item view draws: the text between a margin each side.
                const int margin = view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
                // Starting from the header's own hint makes the column title count as well as the
                // cells.
                int needed = header->sectionSizeHint(c);
                for (int row = 0; row < view->model()->rowCount(view->rootIndex()); ++row) {
                    const QString text = view->model()->index(row, c, view->rootIndex()).data().toString();
                    needed = std::max(needed, view->fontMetrics().horizontalAdvance(text) + 2 * margin);
                }
                if (header->sectionSize(c) < needed)
                    problems.push_back(std::string(when) + ": column " + std::to_string(c) + " is " +
                                       std::to_string(header->sectionSize(c)) + " wide, needs " + std::to_string(needed));
            }
            // The sections must fill the viewport exactly: in a view 600 wide whose other columns
            // take 250, the name must be 350. Less leaves a gap, more needs a scroll bar.
            if (header->length() != room)
                problems.push_back(std::string(when) + ": the columns take " + std::to_string(header->length()) +
                                   " of " + std::to_string(room));
        };
        ScriptedUser user;
        user.Add({"measure", [](const ScriptedUser::WaitState& s) { return qobject_cast<QFileDialog*>(s.modal) != nullptr; },
                  [&](ScriptedUser& u, const ScriptedUser::WaitState& s) {
                      auto* view = s.modal->findChild<QTreeView*>();
                      // Qt's dialog holds a list view and a detail view, of which one is shown, so
                      // finding the tree is not enough.
                      if (!view || !view->isVisible()) {
                          u.Fail("no detail view", s);
                          static_cast<QDialog*>(s.modal)->reject();
                          return;
                      }
                      QElapsedTimer clock;
                      clock.start();
                      // The file model reads the directory in the background, so events are
                      // processed until a row arrives, for at most 10 seconds. Measured earlier,
                      // the columns would have no cell texts to fit.
                      while (view->model()->rowCount(view->rootIndex()) == 0 && clock.elapsed() < 10000)
                          QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
                      QCoreApplication::processEvents();
                      check(view, "as opened");
                      s.modal->resize(s.modal->width() * 2, s.modal->height());
                      QCoreApplication::processEvents();
                      check(view, "twice as wide");
                      // Rejecting ends the modal call, which is why ChooseFile is expected to
                      // return false below.
                      static_cast<QDialog*>(s.modal)->reject();
                  }});
        std::string chosen;
        EXPECT_FALSE(quol::ChooseFile(nullptr, open, "Bitmap", "*.bmp", start.c_str(), "Datei", 255, chosen));
        EXPECT_TRUE(user.Failures().empty()) << user.Report();
        std::string all;
        for (const std::string& p : problems)
            all += p + "\n";
        EXPECT_TRUE(problems.empty()) << all;
    }
}
