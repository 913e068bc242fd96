/*
 * Drives the dialogue between a lesson and the pad window. A waiting operation labels and enables
 * the controls it needs and then blocks in BeginWait; DlgProc receives the button, stores the
 * result in static members and calls EndWait, after which the operation disables its buttons
 * again. The mode flags bNumber, bLogical, bSlider and bCursor tell DlgProc what STEP and GO mean
 * at the moment, so they have to be set before the wait and cleared after it. As all this state is
 * static, one pad and one waiting operation at a time are assumed. The number formatting and
 * parsing at the end do not depend on the locale.
 */
#include "TyxControl.h"

#include "DialogBuilder.h"
#include "MessageLoop.h"
#include "TyxApplication.h"
#include "TyxWindowMDI.h"
#include "Window.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

HWND TyxControl::hWndControl = nullptr;
int TyxControl::noStop = 0;
int TyxControl::shouldClose = 0;
char TyxControl::Text[41] = "";
double TyxControl::Number = 0;
int TyxControl::Logical = 0;
// The same number as kEnde: no arrow chosen yet.
unsigned int TyxControl::Direction = 103;
// 0 until the first arrow is used; FocusLastArrow then falls back to STEP.
unsigned int TyxControl::LastDirection = 0;
int TyxControl::bNumber = 0;
int TyxControl::bLogical = 0;
int TyxControl::bSlider = 0;
int TyxControl::bCursor = 0;
int TyxControl::bNumAbbruch = 0;
unsigned int TyxControl::nRange[2] = {0, 0};
DLGPROC TyxControl::lpfnDlgProc = nullptr;
TyxControl* TyxControl::pOwner = nullptr;
int TyxControl::bAnswered = 0;

namespace {

// Control ids of the pad.
enum : int {
    kStep = 6,     // STEP / OK / Ja / Ende
    kGo = 7,       // GO / Abbr. / Nein
    kLine = 100,   // the text line
    kEntry = 104,  // number entry
    // The eight arrow ids must stay consecutive, since DlgProc recognises them by the range kRight
    // to kDownBig.
    kRight = 1000, // value 1 + small
    kRightBig = 1001,
    kLeft = 1002,  // value 1 - small
    kLeftBig = 1003,
    kUp = 1004,    // value 2 + small
    kUpBig = 1005,
    kDown = 1006,  // value 2 - small
    kDownBig = 1007,
    kIdle = 1008,  // hidden; disabled while an operation waits
};
// Lies outside the arrow ids 1000 to 1007, so Direction can hold either an arrow or the end of the
// operation.
constexpr unsigned kEnde = 103;
constexpr std::size_t kEntryChars = 14;
// One less than the size of Text, which leaves room for the terminator.
constexpr std::size_t kTextChars = 40;

void Enable(std::initializer_list<int> ids, bool on)
{
    for (int id : ids)
        quol::EnableDlgItem(TyxControl::hWndControl, id, on);
}

void Label(int id, const char* text) { quol::SetDlgItemText(TyxControl::hWndControl, id, text); }

int Clamp(long long v) { return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : int(v); }

// One step upwards within min..max. With 0..9, value 8 and s 3, the step passes the end: wrapping
// gives 8 + 3 - 10 = 1, otherwise the result is 9. The span is subtracted just once, so wrapping
// needs a value in range and s no larger than the span. The sums are done in long long because
// they could overflow an int near its limits.
int StepUp(int value, int min, int max, bool wrap, int s)
{
    if (value <= (long long)max - s)
        return Clamp((long long)value + s);
    if (wrap)
        return Clamp((long long)value + s - ((long long)max - min + 1));
    return max;
}

// Mirror of StepUp: with 0..9, value 1 and s 3, wrapping gives 1 - 3 + 10 = 8, otherwise the
// result is 0.
int StepDown(int value, int min, int max, bool wrap, int s)
{
    if (value >= (long long)min + s)
        return Clamp((long long)value - s);
    if (wrap)
        return Clamp((long long)value - s + ((long long)max - min + 1));
    return min;
}

// A double stored in an int, truncated toward zero; out of range saturates.
int Truncate(double x)
{
    // NaN fails both comparisons below and would reach the cast, whose result is then undefined.
    if (std::isnan(x))
        return 0;
    if (x >= 2147483647.0)
        return INT32_MAX;
    if (x <= -2147483648.0)
        return INT32_MIN;
    return static_cast<int>(x);
}

} // namespace

// A second object created while the pad window exists reports an error and does not become the
// owner, so its destructor leaves the window alone.
TyxControl::TyxControl()
{
    if (hWndControl && quol::IsWindow(hWndControl)) {
        LibraryApplication().Error(20034, "TyxControl::TyxControl");
        return;
    }
    lpfnDlgProc = DlgProc;
    hWndControl = quol::CreateDialogFromTemplate("STEUERUNG", TyxWindowMDI::GetFrame(), lpfnDlgProc);
    pOwner = hWndControl ? this : nullptr;
    // Destroying an earlier pad sets this to 1 through WM_DESTROY; without the reset the
    // operations of the new pad would throw at once.
    shouldClose = 0;
    noStop = 0;
    nRange[0] = nRange[1] = 0;
}

TyxControl::~TyxControl()
{
    if (pOwner != this)
        return;
    pOwner = nullptr;
    if (hWndControl)
        quol::DestroyWindow(hWndControl);
    hWndControl = nullptr;
}

// Leaves hWndControl and pOwner as they are, so an existing pad keeps working with its owner.
void TyxControl::ResetClassState()
{
    noStop = 0;
    shouldClose = 0;
    Text[0] = 0;
    Number = 0;
    Logical = 0;
    Direction = kEnde;
    LastDirection = 0;
    bNumber = bLogical = bSlider = bCursor = bNumAbbruch = 0;
    bAnswered = 0;
}

void TyxControl::Show() { quol::ShowWindow(hWndControl, quol::SW_SHOW); }
void TyxControl::Hide() { quol::ShowWindow(hWndControl, quol::SW_HIDE); }

// Throws once the pad has been closed, and brings a hidden pad back into view, because a wait on
// an invisible pad could not be answered by its buttons.
bool TyxControl::Prologue()
{
    if (shouldClose == 1)
        throw TyxEndMainException();
    if (!hWndControl || !quol::IsWindow(hWndControl))
        return false;
    if (!quol::IsWindowVisible(hWndControl))
        Show();
    return true;
}

// Called with 0 it runs Prologue and makes the text line usable; with another value it only runs
// Prologue. The result of Prologue is not passed on, which is why callers that go on to wait test
// the window again.
void TyxControl::_ShowProgressBar(int show)
{
    if (!Prologue() || show)
        return;
    quol::EnableDlgItem(hWndControl, kLine, true);
    quol::ShowDlgItem(hWndControl, kLine, true);
}

void TyxControl::SetText(const char* text)
{
    // Tested before Text is written, so a call that throws leaves the stored text as it was.
    if (shouldClose == 1)
        throw TyxEndMainException();
    std::strncpy(Text, text ? text : "", kTextChars);
    // strncpy writes no terminator when the source has 40 characters or more.
    Text[kTextChars] = 0;
    _ShowProgressBar(0);
    Label(kLine, Text);
}

// The number also replaces the stored Text, so later operations restore it to the line. 5 appears
// as "5.", with the point kept.
void TyxControl::SetNumber(double x)
{
    if (shouldClose == 1)
        throw TyxEndMainException();
    quol::FormatGcvt(x, 10, Text, sizeof Text);
    _ShowProgressBar(0);
    Label(kLine, Text);
}

// Puts the focus on the arrow used last, so that the same step can be repeated from the keyboard.
// Call it after the arrows are enabled: a disabled one is passed over in favour of STEP.
void TyxControl::FocusLastArrow()
{
    HWND last = LastDirection ? quol::GetDlgItem(hWndControl, int(LastDirection)) : nullptr;
    if (last && quol::IsWindowEnabled(last)) {
        quol::SetDlgItemFocus(hWndControl, int(LastDirection));
        return;
    }
    quol::SetDlgItemFocus(hWndControl, kStep);
}

// In step mode each call blocks until STEP or GO; in GO mode it blocks only after Escape or when
// bForceStop is set. The button pressed sets noStop and thereby the mode for the following calls.
void TyxControl::Wait(int bForceStop)
{
    if (!Prologue())
        return;
    bool stop = bForceStop != 0;
    if (noStop == 1) {
        // GO mode: only a look at what is pending; Escape stops the run.
        quol::ClearEscapeKey();
        quol::PeekMessage();
        // Handling the pending messages may have destroyed the pad, so the window is tested before
        // its text line is written.
        if (quol::TakeEscapeKey() && quol::IsWindow(hWndControl)) {
            Label(kLine, "TyxMain angehalten.");
            stop = true;
        }
    }
    if (!stop && noStop == 1)
        return;
    if (!quol::IsWindow(hWndControl))
        throw TyxEndMainException();

    Label(kGo, "GO");
    Label(kStep, "STEP");
    Enable({kIdle}, false);
    Enable({kStep, kGo}, true);
    quol::SetDlgItemFocus(hWndControl, kStep);
    TyxApplication::BeginWait(0);
    // The wait also ends when the pad is destroyed; its buttons must not be touched after that.
    if (shouldClose == 1)
        throw TyxEndMainException();
    Enable({kStep, kGo}, false);
    Enable({kIdle}, true);
}

// Common body of the GetValue forms. DlgProc leaves the entered number in Number or marks a cancel
// in bNumAbbruch; number is written only when there was no cancel.
int TyxControl::ValueEntry(double& number, const double* proposal, const char* prompt)
{
    _ShowProgressBar(0);
    if (!hWndControl || !quol::IsWindow(hWndControl))
        return 0;
    bNumber = 1;
    if (prompt)
        Label(kLine, prompt);
    Label(kStep, "OK");
    Label(kGo, "Abbr.");
    Enable({kGo, kStep, kEntry}, true);
    if (proposal) {
        char text[32];
        quol::FormatGcvt(*proposal, 10, text, sizeof text);
        Label(kEntry, text);
    }
    quol::SetDlgItemFocus(hWndControl, kEntry);
    // Selecting the proposal lets the first key typed replace it.
    quol::SelectDlgItemText(hWndControl, kEntry);

    // Cleared right before the wait, so that afterwards it tells a pad button from a wait ended by
    // something else.
    bAnswered = 0;
    TyxApplication::BeginWait(0);
    // Escape in GO mode ends the wait without a button: taken as a cancel.
    if (!bAnswered && shouldClose == 0)
        bNumAbbruch = 1;

    Label(kEntry, "");
    Label(kGo, "<>");
    Enable({kEntry, kStep, kGo}, false);
    bNumber = 0;
    if (bNumAbbruch) {
        // Used up here; left set, it would cancel the next entry as well.
        bNumAbbruch = 0;
        return 0;
    }
    number = Number;
    return 1;
}

int TyxControl::GetValue(double& value, const char* prompt) { return ValueEntry(value, nullptr, prompt); }

int TyxControl::GetValue(int& value, const char* prompt)
{
    double number = 0;
    if (!ValueEntry(number, nullptr, prompt))
        return 0;
    value = Truncate(number);
    return 1;
}

int TyxControl::GetValue(double& value, double def, const char* prompt) { return ValueEntry(value, &def, prompt); }

// The proposal is shown as a double and truncated only on return: a def of 2.5 accepted unchanged
// gives 2.
int TyxControl::GetValue(int& value, double def, const char* prompt)
{
    double number = 0;
    if (!ValueEntry(number, &def, prompt))
        return 0;
    value = Truncate(number);
    return 1;
}

// Shares STEP and GO with the other operations, relabelled as Ja and Nein.
int TyxControl::GetLogical(const char* prompt)
{
    _ShowProgressBar(0);
    if (!hWndControl || !quol::IsWindow(hWndControl))
        return 0;
    bLogical = 1;
    if (prompt)
        Label(kLine, prompt);
    Label(kGo, "Nein");
    Label(kStep, "Ja");
    Enable({kIdle}, false);
    Enable({kStep, kGo}, true);
    bAnswered = 0;
    TyxApplication::BeginWait(0);
    // A wait ended without a button counts as "Nein"; otherwise the answer to an earlier question
    // would be returned.
    if (!bAnswered && shouldClose == 0)
        Logical = 0;
    Enable({kStep, kGo}, false);
    Enable({kIdle}, true);
    // The prompt only borrowed the line, so the lesson's own text goes back.
    if (prompt)
        Label(kLine, Text);
    bLogical = 0;
    return Logical;
}

// Uses four of the eight arrows as a cursor cross, gives them direction signs for the wait and
// puts the slider labels back afterwards. Each call delivers one direction, so a caller repeats it
// until DIR_NONE.
DIRECTION TyxControl::RemoteControl()
{
    if (!Prologue())
        return DIR_NONE;
    Label(kLine, "Remote Control");
    Label(kStep, "Ende");
    Enable({kIdle, kLeft, kRightBig, kUpBig, kDown}, false);
    Enable({kStep, kLeftBig, kRight, kUp, kDownBig}, true);
    Label(kLeftBig, "<");
    Label(kRight, ">");
    Label(kUp, "/\\");
    Label(kDownBig, "\\/");
    FocusLastArrow();
    bCursor = 1;
    bAnswered = 0;
    TyxApplication::BeginWait(0);
    // Without an answer Direction still holds the arrow of an earlier call, which would be taken
    // as a new one.
    if (!bAnswered)
        Direction = kEnde;
    Enable({kRight, kRightBig, kLeft, kLeftBig, kUp, kUpBig, kDown, kDownBig, kStep}, false);
    Enable({kIdle}, true);
    Label(kLeftBig, "<<");
    Label(kRight, ">");
    Label(kUp, ">");
    Label(kDownBig, "<<");
    bCursor = 0;

    switch (Direction) {
    case kLeftBig: LastDirection = kLeftBig; return DIR_LEFT;
    case kRight: LastDirection = kRight; return DIR_RIGHT;
    case kUp: LastDirection = kUp; return DIR_UP;
    case kDownBig: LastDirection = kDownBig; return DIR_DOWN;
    case kEnde: Label(kLine, Text); return DIR_NONE;
    default: return DIR_NONE;
    }
}

// Performs a single step per call. An arrow pressed at a limit without wrapping still returns 1,
// although value stays the same.
int TyxControl::UpdateValue(int& value, int min, int max, int bWrap, int nSmall, int nBig)
{
    if (!Prologue())
        return 0;
    bSlider = 1;
    char line[64];
    // Text is cut to 32 characters, so the number always fits: "x = " and 5 give "x = 5". Text
    // itself is not changed and is restored at the end.
    std::snprintf(line, sizeof line, "%.32s%d", Text, value);
    Label(kLine, line);
    Label(kStep, "Ende");
    Enable({kIdle}, false);
    Enable({kStep, kLeftBig, kLeft, kRight, kRightBig}, true);
    FocusLastArrow();
    bAnswered = 0;
    TyxApplication::BeginWait(0);
    if (!bAnswered)
        Direction = kEnde;
    Enable({kLeft, kLeftBig, kRight, kRightBig, kStep}, false);
    Enable({kIdle}, true);
    bSlider = 0;

    if (Direction == kEnde) {
        Label(kLine, Text);
        return 0;
    }
    switch (Direction) {
    case kRight: value = StepUp(value, min, max, bWrap, nSmall); break;
    case kRightBig: value = StepUp(value, min, max, bWrap, nBig); break;
    case kLeft: value = StepDown(value, min, max, bWrap, nSmall); break;
    case kLeftBig: value = StepDown(value, min, max, bWrap, nBig); break;
    default: return 1;
    }
    LastDirection = Direction;
    return 1;
}

int TyxControl::UpdateTwoValues(int& value1, int& value2, int min1, int max1, int min2, int max2, int bWrap,
                                int nSmall, int nBig)
{
    if (!Prologue())
        return 0;
    bCursor = 1;
    char line[80];
    std::snprintf(line, sizeof line, "%.28s %d, %d ", Text, value1, value2);
    Label(kLine, line);
    Label(kStep, "Ende");
    Enable({kIdle}, false);
    Enable({kStep, kRight, kRightBig, kLeft, kLeftBig, kUp, kUpBig, kDown, kDownBig}, true);
    FocusLastArrow();
    bAnswered = 0;
    TyxApplication::BeginWait(0);
    if (!bAnswered)
        Direction = kEnde;
    Enable({kRight, kRightBig, kLeft, kLeftBig, kUp, kUpBig, kDown, kDownBig, kStep}, false);
    Enable({kIdle}, true);
    bCursor = 0;

    if (Direction == kEnde) {
        Label(kLine, Text);
        return 0;
    }
    // Linked: the pair value1 <= value2 between min1 and max2; no wrapping.
    const bool linked = min1 == max1 && min2 == max2;
    // In linked mode min1 equals max1, so the span used for wrapping would be 1 instead of the
    // real range.
    const bool wrap = bWrap && !linked;
    const bool big = Direction == kRightBig || Direction == kLeftBig || Direction == kUpBig || Direction == kDownBig;
    const int s = big ? nBig : nSmall;
    switch (Direction) {
    case kRight:
    case kRightBig:
        // When linked, value1 may rise only as far as value2: with 3 and 10 and a step of 5 it
        // goes to 8, then stops at 10.
        if (!linked)
            value1 = StepUp(value1, min1, max1, wrap, s);
        else
            value1 = value1 <= (long long)value2 - s ? value1 + s : value2;
        break;
    case kLeft:
    case kLeftBig:
        value1 = StepDown(value1, min1, max1, wrap, s);
        break;
    case kUp:
    case kUpBig:
        value2 = StepUp(value2, min2, max2, wrap, s);
        break;
    case kDown:
    case kDownBig:
        // The counterpart for value2, which stops at value1: from 10 with value1 at 8 and a step
        // of 5 it becomes 8.
        if (!linked)
            value2 = StepDown(value2, min2, max2, wrap, s);
        else
            value2 = value2 >= (long long)value1 + s ? value2 - s : value1;
        break;
    default:
        return 1;
    }
    LastDirection = Direction;
    return 1;
}

// Turns pad events into results for the waiting operation. Results and bAnswered are stored before
// EndWait, so they are in place when the operation continues.
BOOL CALLBACK TyxControl::DlgProc(HWND hDlg, UINT msg, WPARAM wParam, LPARAM)
{
    switch (msg) {
    case WM_INITDIALOG:
        return TRUE;
    case WM_DESTROY:
        // Ends a running wait too, as no button can do so any more; later operations see the flag
        // and throw.
        shouldClose = 1;
        TyxApplication::EndWait();
        return 0;
    case WM_SETCURSOR:
        quol::SetCursor(TyxApplication::GetCursor());
        return TRUE;
    case WM_COMMAND:
        break;
    default:
        return FALSE;
    }

    const int id = LOWORD(wParam);
    switch (id) {
    case kStep:
        // The mode flags decide the meaning; with none set, this is the plain STEP of Wait, which
        // leaves GO mode.
        if (bNumber)
            Number = quol::ParseAtof(quol::GetDlgItemText(hDlg, kEntry, kEntryChars).c_str());
        else if (bLogical)
            Logical = 1;
        else if (bSlider || bCursor)
            Direction = kEnde;
        else
            noStop = 0;
        bAnswered = 1;
        TyxApplication::EndWait();
        return TRUE;
    case kGo:
        if (bLogical) {
            Logical = 0;
        } else if (bNumber) {
            bNumAbbruch = 1;
        } else {
            noStop = 1;
            quol::SetDlgItemText(hDlg, kLine, "TyxMain läuft. Stop mit ESC-Taste.");
            quol::SetActiveWindow(TyxWindowMDI::GetFrame());
        }
        bAnswered = 1;
        TyxApplication::EndWait();
        return TRUE;
    case kEntry: {
        const std::string text = quol::GetDlgItemText(hDlg, kEntry, kEntryChars);
        // A space typed into the field finishes the entry without OK: "12 " gives 12, and a lone
        // space gives 0.
        if (text.find(' ') != std::string::npos) {
            Number = quol::ParseAtof(text.c_str());
            bAnswered = 1;
            TyxApplication::EndWait();
        }
        return TRUE;
    }
    default:
        if (id >= kRight && id <= kDownBig) {
            Direction = unsigned(id);
            bAnswered = 1;
            TyxApplication::EndWait();
            return TRUE;
        }
        return FALSE;
    }
}

namespace quol {

// Lets to_chars round to the wanted digits first and then arranges digits and exponent. The order
// matters: 9.99 with 2 digits becomes 1.0e+01 and so "10.", with the exponent taken after
// rounding.
void FormatGcvt(double value, int digits, char* buffer, std::size_t size)
{
    if (!buffer || size == 0)
        return;
    if (digits < 1)
        digits = 1;
    if (digits > 17)
        digits = 17;
    std::string out;
    if (std::isnan(value)) {
        out = "-1.#IND";
        if (!std::signbit(value))
            out = "1.#QNAN";
    } else if (std::isinf(value)) {
        out = value < 0 ? "-1.#INF" : "1.#INF";
    } else {
        // At most 24 characters are needed for 17 digits with sign, point and exponent, so the
        // conversion fits and leaves room for the terminator.
        char sci[64];
        const auto r = std::to_chars(sci, sci + sizeof sci - 1, value, std::chars_format::scientific, digits - 1);
        *r.ptr = 0;
        // sci is [-]d[.ddd]e(+|-)xx
        const char* p = sci;
        if (*p == '-') {
            out += '-';
            ++p;
        }
        std::string mantissa;
        for (; *p && *p != 'e'; ++p)
            if (*p != '.')
                mantissa += *p;
        const int exponent = *p == 'e' ? std::atoi(p + 1) : 0;
        auto stripZeros = [](std::string s) {
            while (!s.empty() && s.back() == '0')
                s.pop_back();
            return s;
        };
        // Too small or too large for plain notation: 0.05 gives "5.e-002".
        if (exponent < -1 || exponent > digits - 1) {
            out += mantissa.substr(0, 1);
            out += '.';
            out += stripZeros(mantissa.substr(1));
            char e[16];
            std::snprintf(e, sizeof e, "e%c%03d", exponent < 0 ? '-' : '+', exponent < 0 ? -exponent : exponent);
            out += e;
        } else if (exponent == -1) {
            // The first digit stands right behind the point: 0.25 has the digits 25 and exponent
            // -1.
            out += "0.";
            out += stripZeros(mantissa);
        } else {
            out += mantissa.substr(0, std::size_t(exponent) + 1);
            out += '.';
            // With the largest exponent allowed here the start equals the length of mantissa, for
            // which substr returns an empty string.
            out += stripZeros(mantissa.substr(std::size_t(exponent) + 1));
        }
    }
    std::strncpy(buffer, out.c_str(), size - 1);
    buffer[size - 1] = 0;
}

// Marks out the extent of the number by hand and gives from_chars just that part. A decimal comma
// ends the number: "3,5" gives 3.
double ParseAtof(const char* text)
{
    if (!text)
        return 0;
    const char* p = text;
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\v' || *p == '\f')
        ++p;
    bool negative = false;
    // from_chars accepts no plus sign, so the sign is taken off here and applied to the result.
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    const char* start = p;
    int mantissaDigits = 0;
    while (*p >= '0' && *p <= '9')
        ++p, ++mantissaDigits;
    if (*p == '.') {
        ++p;
        while (*p >= '0' && *p <= '9')
            ++p, ++mantissaDigits;
    }
    if (mantissaDigits == 0)
        return 0;
    bool negativeExponent = false;
    if (*p == 'e' || *p == 'E') {
        const char* e = p + 1;
        if (*e == '+' || *e == '-')
            negativeExponent = *e++ == '-';
        // An e without digits behind it does not belong to the number: "2e" gives 2.
        if (*e >= '0' && *e <= '9') {
            while (*e >= '0' && *e <= '9')
                ++e;
            p = e;
        } else {
            negativeExponent = false;
        }
    }
    double value = 0;
    const auto r = std::from_chars(start, p, value, std::chars_format::general);
    // from_chars leaves value untouched in this case, so the sign of the exponent chooses the
    // result: "1e-999" gives 0, "1e999" gives HUGE_VAL.
    if (r.ec == std::errc::result_out_of_range)
        value = negativeExponent ? 0.0 : HUGE_VAL;
    return negative ? -value : value;
}

} // namespace quol
