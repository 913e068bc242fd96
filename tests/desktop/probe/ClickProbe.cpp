// A small program for the desktop tests. Started with "klick" it waits twice
// for a click into an image window (GetMousePos) and writes each answer into
// ../DATEN/klicks.txt as "x y"; with "go" it stops once and then runs a loop
// of GO-mode stops (Wait(0)) until it is stopped or a minute has passed;
// with "menue" it shows the picture and stops once at the pad.
#include "quol.h"

#include <chrono>
#include <cstdio>
#include <cstring>

class DesktopProbe : public LessonApplication {
public:
    void TyxMain() override
    {
        if (m_pszCmdLine && std::strcmp(m_pszCmdLine, "go") == 0)
            RunInGo();
        else if (m_pszCmdLine && std::strcmp(m_pszCmdLine, "menue") == 0)
            StopBesidePicture();
        else
            WaitForClicks();
        m_pCtrl->SetText("Fertig");
        m_pCtrl->Wait(1);
    }

private:
    void WaitForClicks()
    {
        TyxDIBitmap image;
        image.ReAlloc(160, 120);
        image.OneCol_Pic(128);
        TyxApplication::SetZoom(2.0);
        TyxBitmapWindow window(image, const_cast<char*>("Klickbild"));
        m_pCtrl->SetText("Bitte ins Bild klicken");
        for (int i = 0; i < 2; ++i) {
            POINT pt{0, 0};
            window.GetMousePos(pt);
            if (std::FILE* out = std::fopen("../DATEN/klicks.txt", "a")) {
                std::fprintf(out, "%ld %ld\n", long(pt.x), long(pt.y));
                std::fclose(out);
            }
        }
    }

    void StopBesidePicture()
    {
        TyxDIBitmap image;
        image.ReAlloc(160, 120);
        image.OneCol_Pic(128);
        TyxApplication::SetZoom(2.0);
        TyxBitmapWindow window(image, const_cast<char*>("Menuebild"));
        m_pCtrl->SetText("Bildmenue");
        m_pCtrl->Wait(1);
    }

    void RunInGo()
    {
        m_pCtrl->SetText("Lauf: GO waehlen");
        m_pCtrl->Wait(1);
        const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (std::chrono::steady_clock::now() < end)
            m_pCtrl->Wait(0);
    }
};

DesktopProbe theApp;
