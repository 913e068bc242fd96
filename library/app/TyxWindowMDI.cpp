/*
 * Creates the frame window with its menu bar and handles the messages of both the frame and the
 * about box. Menu commands travel from the Qt menu bar as WM_COMMAND to FrameWndProc, which
 * handles its own ids and hands other commands to the active child window. The window and menu
 * handles are static, because the window procedures get no object, so the class stands for one
 * frame per process. The menu has to be built before the frame, whose WM_CREATE uses it to set up
 * the MDI client.
 */
#include "TyxWindowMDI.h"

#include "Bitmaps.h"
#include "DialogBuilder.h"
#include "Mdi.h"
#include "Menus.h"
#include "MessageLoop.h"
#include "TyxApplication.h"
#include "Window.h"

#include <QIcon>
#include <QMenuBar>

char TyxWindowMDI::szFrameClass[] = "MDI - Frame";
int TyxWindowMDI::bRegistered = 0;
HWND TyxWindowMDI::hWndFrame = nullptr;
HWND TyxWindowMDI::hWndClient = nullptr;
HMENU TyxWindowMDI::hMenu = nullptr;
HMENU TyxWindowMDI::hMenuFenster = nullptr;
HBITMAP TyxWindowMDI::hAboutBitmap = nullptr;

namespace {
constexpr int kApplicationIcon = 1009;
// Child windows are numbered from here, above the command ids 101 to 402 handled in FrameWndProc,
// so the two do not collide.
constexpr int kFirstChildId = 900;
} // namespace

TyxWindowMDI::TyxWindowMDI()
{
    // The frame's class (procedure, icon 1009, arrow cursor) is set up once per process.
    if (!bRegistered)
        bRegistered = 1;

    // Both stay null when the template is not found; the frame is then created without a menu.
    hMenu = nullptr;
    hMenuFenster = nullptr;
    if (const quol::MenuTemplate* menu = quol::FindMenuTemplate("ApplMenu")) {
        auto* bar = new QMenuBar;
        // The bar has no parent yet at this point, so the frame is looked up only when a command
        // is chosen.
        hMenu = quol::BuildMenuBar(*menu, bar, [bar](int id) {
            // Commands reach the procedure of the frame that carries this bar.
            quol::SendMessage(quol::HandleOf(bar->parentWidget()), WM_COMMAND, MAKEWPARAM(id, 0), 0);
        });
        // Positions count from 0, so this is the second popup of the bar.
        hMenuFenster = quol::GetSubMenu(hMenu, 1);
    }
    hWndFrame = quol::CreateFrameWindow("Quol - Klassenbibliothek", hMenu, FrameWndProc,
                                          quol::ResourceIcon(kApplicationIcon));
}

// The handles are static and shared, so copying creates no second frame.
TyxWindowMDI::TyxWindowMDI(const TyxWindowMDI&) {}
TyxWindowMDI& TyxWindowMDI::operator=(const TyxWindowMDI&) { return *this; }

TyxWindowMDI::~TyxWindowMDI()
{
    quol::DestroyMenu(hMenu);
    hMenu = nullptr;
}

void TyxWindowMDI::Show(int nCmdShow)
{
    quol::ShowWindow(hWndFrame, nCmdShow);
}

HWND TyxWindowMDI::GetFrame() { return hWndFrame; }
HWND TyxWindowMDI::GetClient() { return hWndClient; }
HMENU TyxWindowMDI::GetMenuSteuerung() { return hMenu; }
HMENU TyxWindowMDI::GetMenuFenster() { return hMenuFenster; }

LRESULT CALLBACK TyxWindowMDI::FrameWndProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_CREATE:
        hWndClient = quol::CreateMdiClient(hWnd, hMenuFenster, kFirstChildId);
        return 0;
    case WM_DESTROY:
        quol::PostQuitMessage(0);
        return 0;
    case WM_SETCURSOR:
        quol::SetCursor(TyxApplication::GetCursor());
        return TRUE;
    case WM_MOUSEMOVE:
        return 1;
    case WM_COMMAND:
        // Compares the whole wParam, which works for the menu because the bar sends a high word of
        // 0.
        switch (wParam) {
        case 101:
            quol::SendMessage(hWnd, WM_CLOSE, 0, 0);
            return 0;
        case 103:
            TyxApplication::SetRunning(1);
            return 0;
        case 301:
            quol::MdiCascade(hWndClient);
            return 0;
        case 302:
            quol::MdiTile(hWndClient);
            return 0;
        case 303:
            quol::MdiIconArrange(hWndClient);
            return 0;
        case 304:
            // The child is asked first and stays open when it answers 0.
            if (HWND child = quol::MdiGetActive(hWndClient))
                if (quol::SendMessage(child, WM_QUERYENDSESSION, 0, 0))
                    quol::MdiDestroy(hWndClient, child);
            return 0;
        case 401:
            quol::ShowHelp(hWnd, "..\\tyx.hlp");
            return 0;
        case 402:
            quol::DialogBoxFromTemplate("AboutBox", hWnd, AboutDlgProc);
            return 0;
        default:
            if (HWND child = quol::MdiGetActive(hWndClient))
                quol::SendMessage(child, WM_COMMAND, wParam, lParam);
            // Goes on to DefFrameProc even after the child has seen the command, since the
            // activation of child windows from the window list is handled there.
            break;
        }
        break;
    default:
        break;
    }
    // An MDI frame needs this instead of DefWindowProc, as it also looks after the client window.
    return quol::DefFrameProc(hWnd, hWndClient, msg, wParam, lParam);
}

BOOL CALLBACK TyxWindowMDI::AboutDlgProc(HWND hDlg, UINT msg, WPARAM wParam, LPARAM)
{
    switch (msg) {
    case WM_INITDIALOG:
        hAboutBitmap = quol::LoadResourceBitmap("BITMAP_2");
        // Centres the box, taking its size as 245 x 328: on 1024 x 768 pixels the corner is at
        // (389, 220).
        quol::MoveDialog(hDlg, (LibraryApplication().GetPixelX() - 245) / 2,
                         (LibraryApplication().GetPixelY() - 328) / 2);
        return TRUE;
    case WM_PAINT:
        quol::DrawBitmapStretched(hDlg, hAboutBitmap);
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == 1) {
            quol::EndDialog(hDlg, 0);
            // The bitmap lives only as long as the box; WM_INITDIALOG loads it again next time.
            quol::DeleteResourceBitmap(hAboutBitmap);
            hAboutBitmap = nullptr;
            return TRUE;
        }
        return FALSE;
    default:
        return FALSE;
    }
}
