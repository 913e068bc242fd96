// The image windows' context menu and keys: the picture as shown to the
// clipboard, the image itself saved as PNG or BMP.
#include "AddressSpace.h"
#include "Probes.h"
#include "ScriptedUser.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QFileInfo>
#include <QImage>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <fstream>
#include <string>
#include <vector>

namespace {

// The entries in menu order, written as an enabled menu reports them; a disabled entry carries a
// leading minus.
const std::vector<std::string> kEntries{"Bild kopieren", "Bild speichern unter..."};

// A false-colour palette, so that a copy in grey values would show.
void Paint(TyxDIBitmap& image)
{
    // No entry is a grey, because red i and green 255 - i are equal for no whole number. Index
    // 100, for example, is red 100, green 155 and blue 300 - 256 = 44.
    for (int i = 0; i < 256; ++i)
        image.SetPalIndexRGB(i, BYTE(i), BYTE(255 - i), BYTE((3 * i) % 256));
    // Neighbouring pixels differ by 5 across and 11 down, so a copy shifted by one pixel or row
    // does not match.
    for (int y = 0; y < image.Height(); ++y)
        for (int x = 0; x < image.Width(); ++x)
            image.SetPixel(x, y, BYTE((5 * x + 11 * y) % 256));
}

// Red and blue run in opposite directions and are equal in no column, so exchanged channels show
// up in each pixel. Up to 256 columns and 128 rows the values do not wrap.
void Paint(TyxDIBitmap24& image)
{
    for (int y = 0; y < image.Height(); ++y)
        for (int x = 0; x < image.Width(); ++x)
            image.SetPixel(x, y, RGBTRIPLE{BYTE(x), BYTE(2 * y), BYTE(255 - x)});
}

// The expected colour is worked out from the pixel's index and the image's palette, without going
// through a window.
QRgb Shown(TyxDIBitmap& image, int x, int y)
{
    BYTE r, g, b;
    image.GetPalIndexRGB(image.GetPixel(x, y), r, g, b);
    return qRgb(r, g, b);
}

QRgb Shown(TyxDIBitmap24& image, int x, int y)
{
    const RGBTRIPLE c = image.GetPixel(x, y);
    return qRgb(c.rgbtRed, c.rgbtGreen, c.rgbtBlue);
}

// Every pixel of the copy is the colour of the image pixel a click there gives.
template <class Image>
void ExpectShownCopy(const QImage& copy, Image& image, SIZE client, const char* what)
{
    // The sizes must agree before the loops start, or pixels outside the copy would be read. A
    // failed ASSERT leaves only this function; the calling test runs on.
    ASSERT_EQ(copy.width(), client.cx) << what;
    ASSERT_EQ(copy.height(), client.cy) << what;
    int wrong = 0;
    for (int y = 0; y < client.cy; ++y)
        for (int x = 0; x < client.cx; ++x) {
            // The scale is taken from the real client size and not from the zoom, as a small image
            // may be shown larger than its zoom asks for. With 100 pixels over 150, client x 4
            // gives 4 / 1.5 = 2.7, so image x 2.
            const int ix = int(x / (double(client.cx) / image.Width()));
            const int iy = int(y / (double(client.cy) / image.Height()));
            // The mask drops the top byte, which is alpha and carries no colour. Mismatches are
            // counted, so that a wrong copy gives one failure and not thousands.
            if ((copy.pixel(x, y) & 0xffffff) != (Shown(image, ix, iy) & 0xffffff))
                ++wrong;
        }
    EXPECT_EQ(wrong, 0) << what;
}

QMdiSubWindow* SubOf(QWidget* content) { return qobject_cast<QMdiSubWindow*>(content->parentWidget()); }

// The key as the student types it, with the window active.
void PressInWindow(QWidget* content, Qt::Key key)
{
    QMdiSubWindow* sub = SubOf(content);
    // Activation arrives as an event, and there is no focus widget while no window of the program
    // is active. The events are therefore processed before the sub-window is chosen and focused.
    sub->window()->activateWindow();
    QApplication::processEvents();
    sub->mdiArea()->setActiveSubWindow(sub);
    sub->setFocus();
    QWidget* focus = QApplication::focusWidget();
    ASSERT_TRUE(focus && (focus == sub || sub->isAncestorOf(focus))) << "the image window has the focus";
    // Ctrl is added here, so callers name just the letter. The call returns after the key has been
    // handled, including any dialog it opened.
    QTest::keyClick(focus, key, Qt::ControlModifier);
}

TEST(CopySave, ContextMenuCopiesTheWindowAsShown)
{
    struct Case {
        const char* what;
        double zoom;
    };
    for (const Case& c : {Case{"zoom 2", 2.0}, Case{"zoom 1.5", 1.5}, Case{"zoom 1", 1.0}}) {
        // Emptied for each zoom, so that a picture left from the previous case cannot pass for a
        // new copy.
        QApplication::clipboard()->clear();
        QImage greyCopy, colourCopy;
        SIZE greyClient{}, colourClient{};
        // The images live outside the run because their pixels are compared after the windows have
        // gone.
        TyxDIBitmap grey(100, 60);
        TyxDIBitmap24 colour(100, 60);
        Paint(grey);
        Paint(colour);
        ScriptedUser user;
        // The clipboard holds one picture at a time, so the grey copy is fetched before the colour
        // window's menu replaces it.
        user.ImageMenu("grau", "Bild kopieren").Check("grey copy", [&] {
            greyCopy = QApplication::clipboard()->image();
        });
        user.ImageMenu("farbig", "Bild kopieren").Check("colour copy", [&] {
            colourCopy = QApplication::clipboard()->image();
        });
        user.Step().CloseFrame();
        user.Run([&](LessonApplication& app) {
            FrameMetrics::Set(2000, 2000);
            TyxApplication::SetZoom(c.zoom);
            GreyProbe g(grey, const_cast<char*>("grau"));
            ColourProbe rgb(colour, const_cast<char*>("farbig"));
            // Client sizes can be asked only while the windows exist, so they are kept for the
            // comparison after the run.
            greyClient = g.Client();
            colourClient = rgb.Client();
            app.m_pCtrl->Wait(1);
        });
        EXPECT_TRUE(user.Ok()) << c.what << "\n" << user.Report();
        ASSERT_EQ(user.ImageMenus().size(), 2u);
        EXPECT_EQ(user.ImageMenus()[0], kEntries);
        ExpectShownCopy(greyCopy, grey, greyClient, c.what);
        ExpectShownCopy(colourCopy, colour, colourClient, c.what);
    }
}

TEST(CopySave, CtrlCCopiesAndAWindowWithoutImageGreysItsEntries)
{
    QApplication::clipboard()->clear();
    QImage copy;
    SIZE client{};
    TyxDIBitmap grey(40, 30);
    Paint(grey);
    ScriptedUser user;
    user.ImageMenu("leer", "");
    user.Step().CloseFrame();
    user.Run([&](LessonApplication& app) {
        FrameMetrics::Set(2000, 2000);
        TyxApplication::SetZoom(3.0);
        TyxDIBitmap other(40, 30);
        GreyProbe empty(other, const_cast<char*>("leer"));
        // The window comes into being with its first image, so an empty one is made by binding an
        // image and taking it out again.
        empty.UnsetDIBitmap();
        GreyProbe g(grey, const_cast<char*>("grau"));
        client = g.Client();
        // The key acts at once, inside the body, so the clipboard can be read on the next line
        // without a step in the script.
        PressInWindow(g.Widget(), Qt::Key_C);
        copy = QApplication::clipboard()->image();
        app.m_pCtrl->Wait(1);
    });
    EXPECT_TRUE(user.Ok()) << user.Report();
    ExpectShownCopy(copy, grey, client, "Ctrl+C");
    ASSERT_EQ(user.ImageMenus().size(), 1u);
    EXPECT_EQ(user.ImageMenus()[0], (std::vector<std::string>{"-Bild kopieren", "-Bild speichern unter..."}));
}

TEST(CopySave, DuringAClickWaitTheRightButtonOnlyCancels)
{
    POINT pt{-99, -99};
    // Starts as true, so a body that ends before the menus are looked at fails the test.
    bool menuShown = true;
    ScriptedUser user;
    user.ClickImage(10, 10, true);
    user.CloseFrame();
    user.Run([&](LessonApplication&) {
        FrameMetrics::Set(2000, 2000);
        TyxDIBitmap image(100, 50);
        GreyProbe w(image, const_cast<char*>("Bild"));
        w.GetMousePos(pt);
        menuShown = false;
        // A menu object may well exist as a child of the window; what matters is that none is
        // visible.
        for (QMenu* menu : w.Widget()->findChildren<QMenu*>())
            menuShown = menuShown || menu->isVisible();
    });
    EXPECT_TRUE(user.Ok()) << user.Report();
    EXPECT_EQ(pt.x, -1);
    EXPECT_EQ(pt.y, -1);
    EXPECT_FALSE(menuShown);
}

// A file that cannot be opened gives the same empty array as an empty file. Two missing files
// would compare equal, so a comparison needs a check that something was written.
QByteArray Bytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(CopySave, SavesTheImageItselfAsPngOrBmp)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString png = dir.filePath("bericht.png");
    const QString colourPng = dir.filePath("farbe.png");
    const QString bmp = dir.filePath("bericht.bmp");
    const QString reference = dir.filePath("referenz.bmp");
    // With 37 columns a grey BMP row takes 37 bytes padded to 40, and a colour row 111 padded to
    // 112. A writer that forgot the padding would slant the picture.
    TyxDIBitmap grey(37, 21); // odd width: padded rows
    TyxDIBitmap24 colour(37, 21);
    Paint(grey);
    Paint(colour);
    ScriptedUser user;
    // Without a type in the name the chosen filter (PNG first) decides.
    user.ImageMenu("grau", "Bild speichern unter...").PickFile(dir.filePath("bericht").toStdString());
    user.ImageMenu("farbig", "Bild speichern unter...").PickFile(colourPng.toStdString());
    user.ImageMenu("grau", "Bild speichern unter...").PickFile(bmp.toStdString());
    user.Step().CloseFrame();
    user.Run([&](LessonApplication& app) {
        FrameMetrics::Set(2000, 2000);
        TyxApplication::SetZoom(2.0);
        GreyProbe g(grey, const_cast<char*>("grau"));
        ColourProbe rgb(colour, const_cast<char*>("farbig"));
        app.m_pCtrl->Wait(1);
        // Written after the menu commands have been played and compared byte for byte, so header,
        // palette and padding have to agree as well as the pixels.
        grey.WriteBmp(reference.toLocal8Bit().constData());
    });
    EXPECT_TRUE(user.Ok()) << user.Report();

    QImage greyRead(png), colourRead(colourPng);
    ASSERT_FALSE(greyRead.isNull());
    ASSERT_FALSE(colourRead.isNull());
    ASSERT_EQ(greyRead.size(), QSize(37, 21)) << "the image at its own size, not as shown";
    ASSERT_EQ(greyRead.format(), QImage::Format_Indexed8) << "the indices and their colour table";
    int wrong = 0;
    for (int y = 0; y < 21; ++y)
        for (int x = 0; x < 37; ++x) {
            // The index and the colour it stands for are checked separately: a file with
            // rearranged indices and a matching colour table would look right but fail here.
            wrong += greyRead.pixelIndex(x, y) != grey.GetPixel(x, y);
            wrong += (greyRead.pixel(x, y) & 0xffffff) != (Shown(grey, x, y) & 0xffffff);
            wrong += (colourRead.pixel(x, y) & 0xffffff) != (Shown(colour, x, y) & 0xffffff);
        }
    EXPECT_EQ(wrong, 0);
    const QByteArray written = Bytes(bmp);
    EXPECT_FALSE(written.isEmpty());
    EXPECT_EQ(written, Bytes(reference)) << "the BMP is the one the image class writes";
}

TEST(CopySave, CtrlSAsksBeforeReplacingAndReportsAFileItCannotCreate)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString existing = dir.filePath("alt.png");
    {
        QFile f(existing);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("keep me");
    }
    const std::string missingFolder = dir.filePath("fehlt/bild.png").toStdString();
    TyxDIBitmap image(20, 20);
    ScriptedUser user;
    // The first Ctrl+S uses up three answers: the existing file, the "Nein" and the cancelled
    // second dialog. The next two answers belong to the second Ctrl+S.
    user.PickFile(existing.toStdString()).Box(quol::kAnswerNo).CancelFile(); // "Nein": the dialog again
    user.PickFile(missingFolder);
    user.Box(quol::kAnswerOk);
    user.CloseFrame();
    user.Run([&](LessonApplication&) {
        FrameMetrics::Set(2000, 2000);
        GreyProbe w(image, const_cast<char*>("Bild"));
        PressInWindow(w.Widget(), Qt::Key_S);
        PressInWindow(w.Widget(), Qt::Key_S);
    });
    EXPECT_TRUE(user.Ok()) << user.Report();
    EXPECT_EQ(Bytes(existing), QByteArray("keep me"));
    ASSERT_EQ(user.Boxes().size(), 2u);
    EXPECT_EQ(user.Boxes()[0].text, "alt.png ist bereits vorhanden.\nMöchten Sie sie ersetzen?");
    EXPECT_EQ(user.Boxes()[1].caption, "Bild speichern unter");
    EXPECT_EQ(user.Boxes()[1].text, "Datei kann nicht erstellt werden");
}

// A disk that fills up while the picture is written, also only at its last
// bytes: reported, and the old file stays as it was instead of a picture cut
// short in its place.
TEST(CopySave, AWriteThatFailsHalfWayIsReportedAndKeepsTheOldFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString probe = dir.filePath("probe.png");
    const QString png = dir.filePath("alt.png");
    const QString bmp = dir.filePath("alt.bmp");
    for (const QString& path : {png, bmp}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("keep me");
    }
    TyxDIBitmap image(200, 200); // noise, so that the PNG is large too
    // The fixed seed gives the same noise in each run, and the unsigned product wraps by
    // definition. Bits 16 to 23 are taken because the lowest bits of such a generator repeat
    // quickly.
    unsigned seed = 12345;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x) {
            seed = seed * 1103515245u + 12345u;
            image.SetPixel(x, y, BYTE(seed >> 16));
        }
    ScriptedUser user;
    // The first save goes to a new file and measures how large this picture becomes as PNG; the
    // limit for the second save is derived from that.
    user.PickFile(probe.toStdString());
    for (const QString& path : {png, bmp})
        user.PickFile(path.toStdString()).Box(quol::kAnswerYes).Box(quol::kAnswerOk);
    user.CloseFrame();
    user.Run([&](LessonApplication&) {
        FrameMetrics::Set(2000, 2000);
        GreyProbe w(image, const_cast<char*>("Bild"));
        PressInWindow(w.Widget(), Qt::Key_S);
        const auto pngSize = rlim_t(QFileInfo(probe).size());
        // A BMP with 256 colours has 14 + 40 bytes of headers and 256 * 4 bytes of palette,
        // together 1078. Rows of 200 bytes need no padding, so the file has 41078 bytes and its
        // limit is 41068.
        const rlim_t bmpSize = 1078 + 200 * 200;
        rlimit saved{};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
        // Writing past the file size limit raises SIGXFSZ, which ends the process by default.
        // Ignored, it turns into a write error that the program can report.
        auto* previous = std::signal(SIGXFSZ, SIG_IGN);
        // Ten bytes short of each file.
        for (rlim_t size : {pngSize, bmpSize}) {
            rlimit small = saved;
            // Only the soft limit is lowered; the hard one stays, so the old value can be restored
            // without special rights.
            small.rlim_cur = size - 10;
            ::setrlimit(RLIMIT_FSIZE, &small);
            PressInWindow(w.Widget(), Qt::Key_S);
            ::setrlimit(RLIMIT_FSIZE, &saved);
        }
        std::signal(SIGXFSZ, previous);
    });
    EXPECT_TRUE(user.Ok()) << user.Report();
    EXPECT_GT(QFileInfo(probe).size(), 20000);
    EXPECT_EQ(Bytes(png), QByteArray("keep me"));
    EXPECT_EQ(Bytes(bmp), QByteArray("keep me"));
    // Hidden files are listed too, so a temporary file left behind by a failed save would be
    // noticed.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
              (QStringList{"alt.bmp", "alt.png", "probe.png"}));
    // Each failing save shows two boxes, the question about replacing and then the error, so the
    // errors are numbers 1 and 3.
    ASSERT_EQ(user.Boxes().size(), 4u);
    EXPECT_EQ(user.Boxes()[1].text, "Schreibfehler beim Speichern der Datei.");
    EXPECT_EQ(user.Boxes()[3].text, "Schreibfehler beim Speichern der Datei.");
}

// The name proposed for a window with a long title still makes a file.
TEST(CopySave, ALongTitleGivesANameThatFits)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    std::string title;
    for (int i = 0; i < 200; ++i)
        title += "\xE4"; // 200 letters of 2 bytes each in a file name
    TyxDIBitmap image(8, 8);
    QString proposed;
    ScriptedUser user;
    // A hand-made answer instead of PickFile, because the name the dialog proposes has to be
    // accepted as it is; only the folder is changed.
    user.Add({"take the proposal",
              [](const ScriptedUser::WaitState& s) { return qobject_cast<QFileDialog*>(s.modal) != nullptr; },
              [&](ScriptedUser&, const ScriptedUser::WaitState& s) {
                  auto* d = qobject_cast<QFileDialog*>(s.modal);
                  d->setDirectory(dir.path());
                  proposed = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text();
                  // accept is protected in QFileDialog but public in QDialog, hence the cast. The
                  // call is virtual and still runs the file dialog's own version.
                  static_cast<QDialog*>(d)->accept();
              }});
    user.CloseFrame();
    user.Run([&](LessonApplication&) {
        FrameMetrics::Set(2000, 2000);
        GreyProbe w(image, const_cast<char*>(title.c_str()));
        PressInWindow(w.Widget(), Qt::Key_S);
    });
    EXPECT_TRUE(user.Ok()) << user.Report();
    // The text behind the check is evaluated only on failure, when there is a box for front to
    // return.
    EXPECT_TRUE(user.Boxes().empty()) << user.Boxes().front().text;
    // Unshortened, the title alone would take 200 * 2 = 400 bytes, and common file systems allow
    // 255 bytes for a name. The next check wants at least 100 letters kept, so the title may be
    // cut but not replaced.
    EXPECT_LE(proposed.toUtf8().size(), 255);
    EXPECT_TRUE(proposed.startsWith(QString(100, QChar(0xE4)))) << proposed.toStdString();
    EXPECT_TRUE(QFileInfo(QDir(dir.path()).filePath(proposed)).isFile());
}

using quoltest::AddressSpaceInUse;

// A photo-sized colour image saved from its menu with little memory left:
// the BMP comes straight from the image's block (no copy of the file in
// memory), and the PNG, which needs a second copy of the picture, is refused
// with "out of memory" and no file, instead of crashing.
TEST(CopySave, ALargeImageIsSavedWithLittleMemoryLeft)
{
#if defined(QUOL_TEST_ASAN)
    GTEST_SKIP() << "the address sanitizer's shadow memory does not fit under an address-space limit";
#endif
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString bmp = dir.filePath("foto.bmp"), png = dir.filePath("foto.png"), reference = dir.filePath("referenz.bmp");
    // A row has 18000 bytes, a multiple of 4, so the BMP has no padding and its size is simply 54
    // + 3 * w * h = 72000054.
    constexpr int w = 6000, h = 4000; // 72 MB
    TyxDIBitmap24 colour(w, h);
    ASSERT_NE(colour.GetHandle(), nullptr);
    for (int y = 0; y < h; ++y) {
        BYTE* row = colour.Row(y);
        for (int i = 0; i < 3 * w; ++i)
            row[i] = BYTE((i * 7 + y) % 253);
    }
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_AS, &saved), 0);
    // The limit holds from the dialog's answer until the next answer, so the
    // save itself runs under it.
    auto limited = [&](ScriptedUser::Answer a) {
        // The previous play is copied into the new one, since assigning to a.play replaces it. The
        // limit has to be set before the answer is passed on, because the answer starts the save.
        a.play = [&, play = a.play](ScriptedUser& u, const ScriptedUser::WaitState& st) {
            // Measured when the answer is played, with windows and dialogs already in memory. The
            // 40 MB left on top are less than the 72 MB of a second copy of the picture.
            const rlimit little{AddressSpaceInUse() + (40u << 20), saved.rlim_max};
            ::setrlimit(RLIMIT_AS, &little);
            play(u, st);
        };
        return a;
    };
    auto restored = [&](ScriptedUser::Answer a) {
        // Lifts the limit before its own answer is given, so menus and dialogs do not have to work
        // with little memory.
        a.play = [&, play = a.play](ScriptedUser& u, const ScriptedUser::WaitState& st) {
            ::setrlimit(RLIMIT_AS, &saved);
            play(u, st);
        };
        return a;
    };
    ScriptedUser user;
    user.ImageMenu("foto", "Bild speichern unter...").PickFile(bmp.toStdString());
    // TakeLast takes back the answer just queued so that it can be wrapped and queued again in the
    // same place. Here this is the file choice and not the menu command before it.
    user.Add(limited(user.TakeLast()));
    user.ImageMenu("foto", "Bild speichern unter...");
    user.Add(restored(user.TakeLast()));
    user.PickFile(png.toStdString());
    user.Add(limited(user.TakeLast()));
    user.Box(quol::kAnswerOk);
    // Answering the error box lifts the last limit, so the reference BMP at the end of the body is
    // written with normal memory.
    user.Add(restored(user.TakeLast()));
    user.Step().CloseFrame();
    user.Run([&](LessonApplication& app) {
        FrameMetrics::Set(2000, 2000);
        ColourProbe rgb(colour, const_cast<char*>("foto"));
        app.m_pCtrl->Wait(1);
        colour.WriteBmp(reference.toLocal8Bit().constData());
    });
    ::setrlimit(RLIMIT_AS, &saved);
    EXPECT_TRUE(user.Ok()) << user.Report();
    const QByteArray written = Bytes(bmp);
    EXPECT_EQ(written.size(), 54 + 3 * w * h);
    // Compared as a plain truth value, because EXPECT_EQ would print both 72 MB arrays on failure.
    EXPECT_TRUE(written == Bytes(reference)) << "the BMP is the one the image class writes";
    EXPECT_FALSE(QFile::exists(png));
    ASSERT_EQ(user.Boxes().size(), 1u);
    EXPECT_EQ(user.Boxes()[0].caption, "Bild speichern unter");
    EXPECT_EQ(user.Boxes()[0].text, "[Es ist konnte kein Speicher mehr angefordert werden!]");
}

} // namespace
