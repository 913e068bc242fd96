// A picture for people, not an assertion: the frame with a grey-value and a
// true-colour image window, the control pad and an open list box, saved as
// screenshots/bildfenster.png under the build folder.
#include "Probes.h"
#include "ScriptedUser.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {

TEST(Screenshot, FrameWithTwoImageWindowsPadAndListBox)
{
    const QString folder = QStringLiteral(QUOL_BINARY_DIR "/screenshots");
    QDir().mkpath(folder);
    const std::string file = (folder + "/bildfenster.png").toStdString();
    bool saved = false;
    ScriptedUser user;
    user.CheckDialog("IDD_TYXLISTBOX", "take the picture", [&](QWidget*) { saved = ScriptedUser::Screenshot(file); });
    user.ListOk();
    user.CloseFrame();
    user.Run([](LessonApplication& app) {
        TyxDIBitmap grey(160, 120);
        // A false-colour palette shows that the window draws through the colour table.
        for (int i = 0; i < 256; ++i)
            grey.SetPalIndexRGB(i, BYTE(i), BYTE(255 - i), BYTE(i < 128 ? 2 * i : 255));
        for (int y = 0; y < 120; ++y)
            for (int x = 0; x < 160; ++x)
                grey.SetPixel(x, y, BYTE((x + y) * 255 / 278));
        TyxDIBitmap24 colour(120, 90);
        for (int y = 0; y < 90; ++y)
            for (int x = 0; x < 120; ++x)
                colour.SetPixel(x, y, RGBTRIPLE{BYTE(x * 2), BYTE(y * 2), BYTE(255 - x)});
        TyxApplication::SetZoom(1.5);
        TyxBitmapWindow greyWindow(grey, const_cast<char*>("Grauwertbild (Falschfarben)"));
        TyxBitmap24Window colourWindow(colour, const_cast<char*>("Farbbild"));
        app.m_pCtrl->SetText("Schwelle ändern: Größe 155");
        TyxListBox list("Ergebnisse");
        list.AddItem("Binarisierung mit Schwellwert:", -1);
        list.AddStrValue("Schwelle", 155, "Fläche", 4711);
        list.AddStrValue("Mittelwert", 127.5, "Größe", 19200.0);
        list.AddItem("Fertig!  Ende mit 'Steuerung' links/oben", -1);
        list.ShowList(nullptr, nullptr);
    });
    EXPECT_TRUE(user.Ok()) << user.Report();
    EXPECT_TRUE(saved) << "could not write " << file;
}

} // namespace
