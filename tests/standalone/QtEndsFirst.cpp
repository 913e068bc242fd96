// A program of its own, without the lesson shell, whose QApplication ends
// before the library's own objects (its frame object, and the pad, which
// lives until the library's application object goes at exit). Their windows
// went with Qt; ending the program must not touch them again.
#include "TyxApplication.h"
#include "TyxControl.h"
#include "TyxWindowMDI.h"

#include <QApplication>

#include <cstdlib>

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    TyxWindowMDI* frame = nullptr;
    {
        QApplication qapp(argc, argv);
        frame = new TyxWindowMDI;
        frame->Show(3);
        LibraryApplication().GetInfo(TyxWindowMDI::GetFrame()); // makes the pad
        if (!TyxApplication::m_pCtrl)
            return 2;
        TyxApplication::m_pCtrl->SetText("Ende");
        QCoreApplication::processEvents();
    }
    delete frame; // as a frame object of the program's own would end
    return 0;
}
