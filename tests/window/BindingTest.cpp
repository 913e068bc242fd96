// Binding images to windows, painting straight from the image's block, and
// the stale handle left when the user closes a window.
#include "Probes.h"
#include "ScriptedUser.h"

#include <QImage>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// Compared character for character: the doubled blank, the quotes and the long run of blanks after
// the line break belong to the message. Grey and colour windows are held to the same text.
const std::string kAlreadyBound =
    "[Die Bitmap die dem Fenster zugeordnet werden soll, ist schon mit einem anderen Fenster verbunden! \n"
    "Eine Bitmap darf  nur mit einem Fenster \"\n                            \" verbunden werden.]\n";

// Runs the body as a lesson whose user does nothing but close the frame. The script has to be
// complete before Run starts; an exit code other than 0 or a script that did not play out as
// written fails the calling test.
void RunBody(std::function<void(LessonApplication&)> body)
{
    ScriptedUser user;
    user.CloseFrame();
    EXPECT_EQ(user.Run(std::move(body)), 0);
    EXPECT_TRUE(user.Ok()) << user.Report();
}

TEST(Binding, AnImageIsShownInAtMostOneWindow)
{
    RunBody([](LessonApplication&) {
        FrameMetrics::Set(2000, 2000);
        TyxDIBitmap a(100, 100), b(120, 100), empty;
        GreyProbe w1, w2;
        w1.SetDIBitmap(a, const_cast<char*>("Quelle"));
        EXPECT_EQ(a.m_bBound, 1);
        EXPECT_EQ(w1.GetDIBitmap(), &a);

        // Thrown hands back the message and the reporting location as a pair. The refusal must
        // come before anything is created: w2 ends up with neither an image nor a window.
        auto [text, where] = Thrown([&] { w2.SetDIBitmap(a, nullptr); });
        EXPECT_EQ(text, kAlreadyBound);
        EXPECT_EQ(where, "TyxBitmapWindow::SetDIBitmap");
        EXPECT_EQ(w2.GetDIBitmap(), nullptr);
        EXPECT_FALSE(w2.Exists());

        std::tie(text, where) = Thrown([&] { w2.SetDIBitmap(empty, nullptr); });
        EXPECT_EQ(text, "[Abmessungen der Bitmap sind <= 0!]");
        EXPECT_EQ(where, "TyxBitmapWindow::SetDIBitmap");
        // For a null pointer only the reporting location is pinned down; the message is fetched
        // but not compared.
        std::tie(text, where) = Thrown([&] { w2.SetDIBitmap(static_cast<TyxDIBitmap*>(nullptr), nullptr); });
        EXPECT_EQ(where, "TyxBitmapWindow::SetDIBitmap");

        // B into the window that shows A releases A, which then fits the second window.
        w1.SetDIBitmap(&b, nullptr);
        EXPECT_EQ(a.m_bBound, 0);
        EXPECT_EQ(b.m_bBound, 1);
        w2.SetDIBitmap(a, nullptr);
        EXPECT_EQ(w2.GetDIBitmap(), &a);

        // Unsetting returns the image it released, so a second call has nothing to return and
        // gives null. The window itself outlives its image.
        EXPECT_EQ(w2.UnsetDIBitmap(), &a);
        EXPECT_EQ(a.m_bBound, 0);
        EXPECT_EQ(w2.UnsetDIBitmap(), nullptr);
        EXPECT_TRUE(w2.Exists());
        {
            // The inner block ends the window before the image, and its destructor has to clear
            // the mark; otherwise the image could not be shown in another window afterwards.
            GreyProbe w3;
            w3.SetDIBitmap(a, nullptr);
            EXPECT_EQ(a.m_bBound, 1);
        }
        EXPECT_EQ(a.m_bBound, 0);
    });
}

TEST(Binding, BindingTheSameImageAgainOnlyRedrawsAndRetitles)
{
    RunBody([](LessonApplication&) {
        FrameMetrics::Set(2000, 2000);
        TyxChildMDI::InitPos();
        TyxDIBitmap a(100, 100);
        GreyProbe w;
        w.SetDIBitmap(a, const_cast<char*>("eins"));
        // Read after the first binding, so it is the place for the next window; the last check
        // proves that the two later bindings did not use it up.
        const POINT origin = GreyProbe::Origin();
        w.Move(500, 300);
        // The image grows from 100 to 300 pixels a side while bound. Binding it again still leaves
        // the client area 100 wide and the window at x 500, where it was moved.
        a.ReAlloc(300, 300);
        w.SetDIBitmap(a, nullptr);
        // A null title keeps the present one; a given title replaces it.
        EXPECT_EQ(w.Title(), "eins");
        w.SetDIBitmap(a, const_cast<char*>("zwei"));
        EXPECT_EQ(w.Title(), "zwei");
        EXPECT_EQ(w.Place().x, 500);
        EXPECT_EQ(w.Client().cx, 100);
        EXPECT_EQ(GreyProbe::Origin().x, origin.x);
    });
}

TEST(Binding, RebindingMovesTheWindowToTheCurrentPlaceWithoutAdvancing)
{
    RunBody([](LessonApplication&) {
        FrameMetrics::Set(2000, 2000);
        // The placement must start over before the first binding, since the expected 138 is
        // counted from the starting place.
        TyxChildMDI::InitPos();
        TyxDIBitmap a(100, 100), b(200, 150);
        GreyProbe w;
        w.SetDIBitmap(a, nullptr);
        const POINT next = GreyProbe::Origin();
        EXPECT_EQ(next.x, 10 + 100 + 28);
        w.SetDIBitmap(b, nullptr);
        // The second binding moves the window to x 138, the place a new window would get, and fits
        // it to the new image's 200 x 150. That place stays at 138, so the next window opens
        // exactly there.
        EXPECT_EQ(w.Place().x, next.x);
        EXPECT_EQ(w.Client().cx, 200);
        EXPECT_EQ(w.Client().cy, 150);
        EXPECT_EQ(GreyProbe::Origin().x, next.x);
    });
}

TEST(Binding, ColourWindowsHaveTheirOwnLocationsAndClass)
{
    RunBody([](LessonApplication&) {
        FrameMetrics::Set(2000, 2000);
        TyxDIBitmap24 a(50, 40), empty;
        ColourProbe w1, w2;
        w1.SetDIBitmap(a, nullptr);
        auto [text, where] = Thrown([&] { w2.SetDIBitmap(a, nullptr); });
        EXPECT_EQ(text, kAlreadyBound);
        EXPECT_EQ(where, "TyxBitmap24Window::SetDIBitmap");
        std::tie(text, where) = Thrown([&] { w2.SetDIBitmap(empty, nullptr); });
        EXPECT_EQ(where, "TyxBitmap24Window::SetDIBitmap");
        // The expected strings do not simply follow the called name: the X query reports itself as
        // GetWinBmpRelation, and its text names TyxBitmapWindow although the location names the
        // colour class.
        std::tie(text, where) = Thrown([&] { w2.GetWinBmpXRelation(); });
        EXPECT_EQ(text, "[Dem TyxBitmapWindow wurde noch keine Bitmap zugeordnet.]");
        EXPECT_EQ(where, "TyxBitmap24Window::GetWinBmpRelation");
        EXPECT_TRUE(quol::IsChildClassRegistered("QUOLWIN24"));
    });
}

TEST(Binding, ScaleQueriesWithoutImage)
{
    RunBody([](LessonApplication&) {
        GreyProbe w;
        auto [text, where] = Thrown([&] { w.GetWinBmpYRelation(); });
        EXPECT_EQ(where, "TyxBitmapWindow::GetWinBmpRelation");
        // With reporting switched off the same query returns -1.0 instead of throwing. A real
        // scale is positive, so callers can tell the two apart.
        TyxApplication::bReportErr = 0;
        EXPECT_EQ(w.GetWinBmpXRelation(), -1.0);
        EXPECT_EQ(w.GetWinBmpYRelation(), -1.0);
        // An empty image is refused silently in this mode, and the refusal still must not create a
        // window.
        TyxDIBitmap empty;
        w.SetDIBitmap(empty, nullptr);
        EXPECT_FALSE(w.Exists());
        // The switch is a static member, not part of a window, so it is put back before the body
        // ends.
        TyxApplication::bReportErr = 1;
    });
}

// Windows declared before their images (the natural order in a lesson) see
// the images end first: the windows let go and never touch them again.
TEST(Binding, AnImageEndingBeforeItsWindowLeavesTheWindowEmpty)
{
    RunBody([](LessonApplication&) {
        GreyProbe grey;
        ColourProbe colour;
        {
            TyxDIBitmap a(40, 30);
            TyxDIBitmap24 b(40, 30);
            grey.SetDIBitmap(a, const_cast<char*>("Grau"));
            colour.SetDIBitmap(b, const_cast<char*>("Farbe"));
        }
        // Without this the scale queries below would throw, now that no image is bound, instead of
        // returning the -1.0 that is compared.
        TyxApplication::bReportErr = 0;
        EXPECT_EQ(grey.GetWinBmpXRelation(), -1.0) << "no image any more";
        EXPECT_EQ(colour.GetWinBmpXRelation(), -1.0);
        EXPECT_EQ(grey.GetDIBitmap(), nullptr);
        EXPECT_EQ(colour.GetDIBitmap(), nullptr);
        grey.Update(0); // repaints empty
        TyxApplication::bReportErr = 1;
        // Declared after both windows, so this image again ends before the window that shows it,
        // this time at the end of the body.
        TyxDIBitmap c(20, 20);
        grey.SetDIBitmap(c, const_cast<char*>("Neu")); // the window takes another image
        EXPECT_GT(grey.GetWinBmpXRelation(), 0.0);
    });
}

// QWidget::grab renders the widget on the spot, so no paint event has to be awaited before the
// pixels are read.
QImage Picture(QWidget* w) { return w->grab().toImage(); }

TEST(Binding, PaintsFromTheImagesOwnBlockWithItsPalette)
{
    RunBody([](LessonApplication&) {
        FrameMetrics::Set(2000, 2000);
        TyxApplication::SetZoom(2.0);
        TyxDIBitmap grey(100, 50);
        grey.SetGreyPalette();
        // The single red entry has to follow the grey palette, which would otherwise overwrite it.
        // Index 7 then shows red while 200 and 30 still show as greys of the same value.
        grey.SetPalIndexRGB(7, 255, 0, 0);
        grey.OneCol_Pic(7);
        grey.SetPixel(0, 0, 200);  // top left
        grey.SetPixel(99, 49, 30); // bottom right
        GreyProbe w;
        w.SetDIBitmap(grey, nullptr);
        QImage p = Picture(w.Widget());
        // Zoom 2 makes the client area twice the image: client (100, 50) shows image pixel (50,
        // 25), (1, 1) shows (0, 0) and (198, 98) shows (99, 49), which covers the middle and two
        // opposite corners.
        ASSERT_EQ(p.width(), 200);
        EXPECT_EQ(p.pixelColor(100, 50), QColor(255, 0, 0));
        EXPECT_EQ(p.pixelColor(1, 1), QColor(200, 200, 200));
        EXPECT_EQ(p.pixelColor(198, 98), QColor(30, 30, 30));

        // The window keeps no copy: a changed pixel shows after Update.
        grey.SetPixel(50, 25, 255);
        w.Update(0);
        p = Picture(w.Widget());
        EXPECT_EQ(p.pixelColor(101, 51), QColor(255, 255, 255));

        TyxDIBitmap24 colour(10, 10);
        // RGBTRIPLE lists blue first, so x runs through blue and y through green. Pixel (3, 0)
        // becomes blue 60, green 0, red 100, and an exchange of red and blue would show.
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 10; ++x)
                colour.SetPixel(x, y, RGBTRIPLE{BYTE(x * 20), BYTE(y * 20), 100});
        ColourProbe c;
        c.SetDIBitmap(colour, nullptr);
        p = Picture(c.Widget());
        ASSERT_EQ(p.width(), 90);
        // 10 pixels over 90: image pixel (3, 0) covers client x 27..35.
        EXPECT_EQ(p.pixelColor(30, 4), QColor(100, 0, 60));
        // Row 85 lies in image row 9, since 85 / 9 is 9.4, and column 4 in image column 0: green
        // is 9 * 20 = 180 and blue is 0.
        EXPECT_EQ(p.pixelColor(4, 85), QColor(100, 180, 0));

        // Without an image the window shows its white background.
        c.UnsetDIBitmap();
        p = Picture(c.Widget());
        EXPECT_EQ(p.pixelColor(30, 4), QColor(255, 255, 255));
    });
}

TEST(Binding, ClosingThroughTheWindowMenuLeavesAHarmlessStaleHandle)
{
    ScriptedUser user;
    user.Menu(304);
    user.Check("the window is gone", [] { EXPECT_EQ(ScriptedUser::ImageWindow("Bild"), nullptr); });
    user.Menu(304); // nothing left to close
    user.Step();
    user.CloseFrame();
    const int code = user.Run([](LessonApplication& app) {
        FrameMetrics::Set(2000, 2000);
        // Both images are declared before the window and outlive it, so what is tested here is the
        // closed window alone and not an image that ended early.
        TyxDIBitmap a(64, 64), b(64, 64);
        GreyProbe w;
        w.SetDIBitmap(a, const_cast<char*>("Bild"));
        EXPECT_NE(ScriptedUser::ImageWindow("Bild"), nullptr);
        app.m_pCtrl->SetText("warten");
        app.m_pCtrl->Wait(1); // the user closes the window from the menu
        EXPECT_FALSE(w.Exists());
        // The handle stays non-null after the window has gone, so it cannot tell whether the
        // window is still there; Exists can.
        EXPECT_NE(w.Handle(), nullptr);
        // Later calls on the stale window have no visible effect.
        w.Update(1);
        w.SetTitel("weg");
        w.SizeClientArea(100, 100);
        // Binding a fresh image does not open the window again.
        w.SetDIBitmap(b, nullptr);
        EXPECT_FALSE(w.Exists());
    });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(user.Ok()) << user.Report();
}

} // namespace

// A student's program may let an image go out of scope before the window that
// shows it (or declare its windows first): the window then shows nothing, and
// neither painting nor the window's own end touches the image again.
TEST(Binding, AnImageDestroyedBeforeItsWindowIsTakenOutOfIt)
{
    RunBody([](LessonApplication&) {
        FrameMetrics::Set(2000, 2000);
        TyxApplication::SetZoom(1.0);
        GreyProbe grey;
        ColourProbe colour;
        {
            TyxDIBitmap g(40, 30);
            g.SetGreyPalette();
            // Index 0 of the grey palette is black, so the white pixel found at (5, 5) later can
            // only be background and not a remnant of the image.
            g.OneCol_Pic(0);
            grey.SetDIBitmap(g, nullptr);
            TyxDIBitmap24 c(40, 30);
            colour.SetDIBitmap(c, nullptr);
            EXPECT_EQ(grey.GetDIBitmap(), &g);
            EXPECT_EQ(colour.GetDIBitmap(), &c);
        }
        EXPECT_EQ(grey.GetDIBitmap(), nullptr);
        EXPECT_EQ(colour.GetDIBitmap(), nullptr);
        const QImage p = Picture(grey.Widget());
        ASSERT_FALSE(p.isNull());
        EXPECT_EQ(p.pixelColor(5, 5), QColor(255, 255, 255));
        // The picture is not compared; painting the colour window after its image has ended is the
        // test.
        Picture(colour.Widget());

        // A new image binds as to a fresh window.
        TyxDIBitmap again(20, 20);
        again.SetGreyPalette();
        grey.SetDIBitmap(again, nullptr);
        EXPECT_EQ(grey.GetDIBitmap(), &again);
        EXPECT_EQ(grey.UnsetDIBitmap(), &again);
        EXPECT_EQ(again.m_bBound, 0);
    });
}
