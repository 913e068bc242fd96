/*
 * Lets the user edit a 3x3 matrix in a modal dialog. GetValue copies the matrix, or a default,
 * into the static TmpValue and opens the dialog; DlgPro writes the values into the fields and on
 * OK reads them back and sets ValueOk, which GetValue checks before it changes the caller's
 * matrix. The static buffer is shared by all objects, so it serves one dialog at a time. The file
 * also holds the number conversion for the fields and registers two frame widgets by class name.
 */
#include "TyxConvolution.h"

#include "DialogBuilder.h"
#include "NumberText.h"
#include "TyxWindowMDI.h"
#include "Window.h"

#include <QFrame>

#include <cctype>
#include <cstring>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

// The matrix row by row: element k is matrix[k / 3][k % 3], so 5 is row 1, column 2. Its field in
// the dialog has the id k + 1.
double TyxConvolution::TmpValue[9] = {};
int TyxConvolution::numElem = 9;
int TyxConvolution::ValueOk = 0;
DLGPROC TyxConvolution::lpfnDlgPro = nullptr;

namespace {
constexpr int kOk = 102;
constexpr int kCancel = 103;
// A field is read by its first 9 characters.
constexpr std::size_t kFieldChars = 9;
constexpr int kDigits = 9;
// The black frame round the fields and the grey lines at the centre field:
// drawn only, never in the way of a click.
QWidget* MakeFrame(QWidget* parent, bool grey)
{
    auto* frame = new QFrame(parent);
    frame->setFrameStyle(grey ? QFrame::NoFrame : (QFrame::Box | QFrame::Plain));
    if (grey) {
        // Without automatic filling the widget would not paint the grey window colour of its
        // palette.
        frame->setAutoFillBackground(true);
        QPalette p = frame->palette();
        p.setColor(QPalette::Window, Qt::gray);
        frame->setPalette(p);
    }
    frame->setAttribute(Qt::WA_TransparentForMouseEvents);
    frame->lower();
    return frame;
}

// The constructor of the static object g_registerFrames registers both classes during static
// initialisation, ahead of any dialog that GetValue opens.
struct RegisterFrames {
    RegisterFrames()
    {
        quol::RegisterControlFactory("BlackFrame", [](QWidget* parent, const quol::ControlTemplate&) { return MakeFrame(parent, false); });
        quol::RegisterControlFactory("GrayRect", [](QWidget* parent, const quol::ControlTemplate&) { return MakeFrame(parent, true); });
    }
} g_registerFrames;

} // namespace

namespace quol {

std::string FormatSignificant(double value, int digits)
{
    // Infinity and NaN leave early, because their printed form has no 'e' and the exponent search
    // below would return null.
    if (!std::isfinite(value)) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%g", value);
        return buf;
    }
    if (digits < 1)
        digits = 1;
    // The decimal exponent after rounding to `digits` digits.
    char probe[64];
    // The exponent is taken from the rounded text, as rounding can raise it: 9.9999999996 with 9
    // digits prints as 1.00000000e+01, so the magnitude is 1 and the result "10.".
    std::snprintf(probe, sizeof probe, "%.*e", digits - 1, value);
    const char* e = std::strchr(probe, 'e');
    const int magnitude = value == 0.0 ? 0 : std::atoi(e + 1);
    std::string out;
    if (magnitude < -1 || magnitude > digits - 1) {
        // Mantissa, trailing zeros dropped but the point kept, three exponent digits.
        std::string mantissa(probe, std::size_t(e - probe));
        while (!mantissa.empty() && mantissa.back() == '0')
            mantissa.pop_back();
        if (mantissa.find('.') == std::string::npos)
            mantissa += '.';
        char exponent[16];
        std::snprintf(exponent, sizeof exponent, "e%c%03d", magnitude < 0 ? '-' : '+', std::abs(magnitude));
        out = mantissa + exponent;
    } else {
        char fixed[400];
        // The decimals make up the rest of the significant digits: 1/9 with 9 digits has magnitude
        // -1, so 9 decimals give "0.111111111".
        std::snprintf(fixed, sizeof fixed, "%.*f", digits - 1 - magnitude, value);
        out = fixed;
        if (out.find('.') == std::string::npos)
            out += '.';
        // The point added above stops this loop; without it 120000000 would lose its own zeros.
        while (out.back() == '0')
            out.pop_back();
    }
    return out;
}

// Copies only the plain decimal part for strtod, which by itself would also accept hexadecimal
// numbers, "inf" and "nan". "0x10" therefore gives 0.
double ParseLeadingNumber(const char* text)
{
    if (!text)
        return 0.0;
    const char* p = text;
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v')
        ++p;
    // Only the plain decimal form: sign, digits, point, digits, exponent.
    std::string number;
    if (*p == '+' || *p == '-')
        number += *p++;
    bool digits = false;
    while (std::isdigit(static_cast<unsigned char>(*p))) {
        number += *p++;
        digits = true;
    }
    if (*p == '.') {
        number += *p++;
        while (std::isdigit(static_cast<unsigned char>(*p))) {
            number += *p++;
            digits = true;
        }
    }
    if (!digits)
        return 0.0;
    if (*p == 'e' || *p == 'E') {
        std::string exponent = "e";
        const char* q = p + 1;
        if (*q == '+' || *q == '-')
            exponent += *q++;
        // An 'e' without a digit after it is dropped, so "2e" is read as 2.
        if (std::isdigit(static_cast<unsigned char>(*q))) {
            while (std::isdigit(static_cast<unsigned char>(*q)))
                exponent += *q++;
            number += exponent;
        }
    }
    return std::strtod(number.c_str(), nullptr);
}

} // namespace quol

TyxConvolution::TyxConvolution() { lpfnDlgPro = DlgPro; }
TyxConvolution::TyxConvolution(const TyxConvolution&) {}
TyxConvolution& TyxConvolution::operator=(const TyxConvolution&) { return *this; }
TyxConvolution::~TyxConvolution() {}

int TyxConvolution::GetValue(double matrix[3][3], int bUseValues)
{
    // Without the caller's values the default is 1 in the centre (k = 4) and 0 elsewhere.
    for (int k = 0; k < 9; ++k)
        TmpValue[k] = bUseValues ? matrix[k / 3][k % 3] : (k == 4 ? 1.0 : 0.0);
    // Cleared before the dialog opens, so an earlier OK cannot count for this call.
    ValueOk = 0;
    // Once the program's frame is closed, nothing opens any more.
    if (TyxWindowMDI::GetFrame() && !quol::IsWindow(TyxWindowMDI::GetFrame()))
        return 0;
    // Being modal, the call returns after the dialog has ended, when ValueOk is final; its own
    // result is not used.
    quol::DialogBoxFromTemplate("MATRIX3X3", TyxWindowMDI::GetFrame(), lpfnDlgPro ? lpfnDlgPro : DlgPro);
    if (ValueOk == 1)
        for (int k = 0; k < 9; ++k)
            matrix[k / 3][k % 3] = TmpValue[k];
    return ValueOk;
}

BOOL CALLBACK TyxConvolution::DlgPro(HWND hDlg, UINT msg, WPARAM wParam, LPARAM)
{
    switch (msg) {
    case WM_INITDIALOG:
        // Field ids start at 1 and TmpValue at 0. The limit of 9 keeps the index inside TmpValue
        // if numElem is larger.
        for (int k = 1; k <= numElem && k <= 9; ++k)
            quol::SetDlgItemText(hDlg, k, quol::FormatSignificant(TmpValue[k - 1], kDigits).c_str());
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case kOk:
            for (int k = 1; k <= numElem && k <= 9; ++k)
                TmpValue[k - 1] = quol::ParseLeadingNumber(quol::GetDlgItemText(hDlg, k, kFieldChars).c_str());
            ValueOk = 1;
            quol::EndDialog(hDlg, 1);
            return TRUE;
        case kCancel:
            ValueOk = 0;
            quol::EndDialog(hDlg, 0);
            return TRUE;
        default:
            // Escape and the close box send IDCANCEL: the dialog stays open.
            return FALSE;
        }
    default:
        return FALSE;
    }
}
