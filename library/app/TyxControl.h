// The "ControlPad": the small modeless tool window through which a running
// lesson talks to the student. It shows one line of text, stops for STEP or
// runs on with GO (stopped again with Escape), asks for numbers and yes/no
// answers, and changes one or two values with arrow buttons. Every waiting
// operation runs TyxApplication::BeginWait(0) until a pad button ends it.
// Once the pad window is destroyed (the frame was closed) every operation
// throws TyxEndMainException.
#pragma once

#include "quol_types.h"

#include <cstddef>

enum DIRECTION : int { DIR_LEFT = 0, DIR_RIGHT = 1, DIR_UP = 2, DIR_DOWN = 3, DIR_NONE = 4 };

class QUOL_API TyxControl {
public:
    TyxControl();
    virtual ~TyxControl();

    void Show();
    void Hide();

    // At most 40 characters of text (null: empty) into the text line.
    void SetText(const char* text);
    // x with 10 significant digits, as the runtime's _gcvt writes it.
    void SetNumber(double x);

    // The STEP/GO stop; bForceStop stops also in GO mode.
    void Wait(int bForceStop);

    // Number entry: 1 and the number in value (int forms truncate), or 0 when
    // cancelled with value unchanged. The def forms propose def. prompt may be null.
    int GetValue(double& value, const char* prompt);
    int GetValue(int& value, const char* prompt);
    int GetValue(double& value, double def, const char* prompt);
    int GetValue(int& value, double def, const char* prompt);

    // 1 = "Ja", 0 = "Nein".
    int GetLogical(const char* prompt);

    DIRECTION RemoteControl();

    // 1 = value changed by one arrow, 0 = "Ende" (or no pad).
    int UpdateValue(int& value, int min, int max, int bWrap, int nSmall, int nBig);
    // Linked mode when min1 == max1 and min2 == max2: value1 <= value2 with
    // min1 the lower bound of value1 and max2 the upper bound of value2.
    int UpdateTwoValues(int& value1, int& value2, int min1, int max1, int min2, int max2, int bWrap,
                        int nSmall, int nBig);

    // Back to the state of a freshly loaded library (a new program run in the
    // same process); the pad window is not touched.
    static void ResetClassState();

    static HWND hWndControl;
    static int noStop;
    static int shouldClose;

protected:
    static BOOL CALLBACK DlgProc(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam);

    static char Text[41];
    static double Number;
    static int Logical;
    static unsigned int Direction;
    static unsigned int LastDirection;
    static int bNumber;
    static int bLogical;
    static int bSlider;
    static int bCursor;
    static int bNumAbbruch;
    static unsigned int nRange[2];
    static DLGPROC lpfnDlgProc;

private:
    // The pad object that created the window: only it destroys the window.
    static TyxControl* pOwner;
    // Set when a pad button ended the wait (not the Escape key of GO mode).
    static int bAnswered;

private:
    void _ShowProgressBar(int show);
    // Common start of the waiting operations: false when there is no pad.
    bool Prologue();
    int ValueEntry(double& number, const double* proposal, const char* prompt);
    void FocusLastArrow();
};

namespace quol {
// The runtime rules the pad uses for numbers.
// _gcvt: `digits` significant digits; F format when the decimal exponent lies
// in [-1, digits - 1] (trailing zeros dropped, the point kept: "155."), else
// E format with a three-digit exponent ("1.5e+020").
void FormatGcvt(double value, int digits, char* buffer, std::size_t size);
// atof: leading white space, sign, digits, point, exponent; the rest ignored;
// 0 when there is no number. Independent of the C locale.
double ParseAtof(const char* text);
} // namespace quol
