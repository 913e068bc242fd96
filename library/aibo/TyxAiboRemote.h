// A ready-made remote control for the robot: a settings dialog (address,
// camera channels to show, zoom, protocol file, tolerance), then a control
// panel that sends commands, shows camera images in image windows and can
// overlay a viewing-angle grid and floor-distance lines. Everything done in
// the panel is recorded for a later replay.
#pragma once

#include "TyxAibo.h"
#include "TyxBitmap24Window.h"
#include "TyxBitmapWindow.h"
#include "TyxDIBitmap.h"
#include "TyxDIBitmap24.h"
#include "quol_types.h"

#include <string>

class QUOL_API TyxAiboRemote {
public:
    TyxAiboRemote();
    ~TyxAiboRemote() {}

    // Either text may be null (no preset). False when the settings are
    // cancelled, recording cannot start or the connection fails; otherwise
    // true once the panel has been closed with "Aufnahme Stop".
    bool Start(const char* ipAddress, const char* protocolPath);

protected:
    static BOOL CALLBACK DlgProIP(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam);
    static BOOL CALLBACK DlgProRem(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam);
    // Draws the overlay into the shown images; always true.
    static bool Grid(int vertical, int horizontal, int angleStep, int distance, int distanceStep, bool newImage);
    // 1 when the first decimal of x is 5 or more (x >= 0), else 0.
    static int Round(double x);

    // The robot object both dialogs use, built on first use.
    static TyxAibo& aibo();

    // Plain images (as fetched) and the working copies the windows show,
    // into which the grid is drawn.
    static TyxDIBitmap24 rgb, grgb;
    static TyxDIBitmap r, g, b, y, u, v, hue, sat, val;
    static TyxDIBitmap gr, gg, gb, gy, gu, gv, ghue, gsat, gval;
    static TyxBitmap24Window wndRGB;
    static TyxBitmapWindow wndR, wndG, wndB, wndY, wndU, wndV, wndHue, wndSat, wndVal;
    static int showRGB, showR, showG, showB, showY, showU, showV, showHue, showSat, showVal;
    static int zoom;
    static int simAbw;
    static int numImg;
    // The last "Update Image" brought no new frame: the titles say so.
    static bool staleImg;
    static int entfGrid;
    static double hight;
    static bool firstTimeGrid;
    static char ipAdr[20];
    static char recPath[260];
    static bool ValueOkIP;
    static bool ValueOkRem;
    static DLGPROC lpfnDlgProIP;
    static DLGPROC lpfnDlgProRem;
    static bool led[20];

private:
    static void OnRemoteCommand(HWND hDlg, int id);
    static void UpdateImage();
    static void ShowDistanceTexts(HWND hDlg, bool blank);
    static void ChangeLights(HWND hDlg);
    static void ShowChannel(int channel, bool gridded);
    static void DrawFloorLines(int distanceStep);
    static void CloseRemote();
    // The window title of a channel: its format with numImg, marked when stale.
    static std::string Title(const char* format);
    // A panel command is running (the panel handles messages while the robot
    // is waited for); further clicks meanwhile are ignored.
    static int busy;
    // The panel's robot was disconnected and its recording stopped.
    static bool closed;
};
