// A small program for the desktop tests: it waits for clicks into an image
// window (GetMousePos) and writes each answer into ../DATEN/klicks.txt, one
// "x y" line per wait, then stops at the pad.
#include "quol.h"

#include <cstdio>

class ClickProbe : public LessonApplication {
public:
    void TyxMain() override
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
        m_pCtrl->SetText("Fertig");
        m_pCtrl->Wait(1);
    }
};

ClickProbe theApp;
