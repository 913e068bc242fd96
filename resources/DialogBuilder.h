// Builds a window from a dialog template and runs its dialog procedure.
// The procedure sees the messages it would see on the platform: WM_INITDIALOG
// once the controls exist, WM_COMMAND (low word the control id, high word
// BN_CLICKED or EN_CHANGE, lParam the control's handle) for button clicks and
// edit changes, IDCANCEL for the Escape key and the close box, WM_PAINT from
// inside the paint event (draw with DrawBitmapStretched), WM_DESTROY when the
// window goes away.
#pragma once

#include "DialogTemplates.h"
#include "Window.h"
#include "quol_types.h"

#include <QDialog>

#include <functional>

namespace quol {

class TemplateDialog : public QDialog, public MessageTarget {
public:
    // Builds the controls; call Start() to send WM_INITDIALOG.
    TemplateDialog(const DialogTemplate& dialog, QWidget* owner, DLGPROC proc, LPARAM initParam = 0);
    ~TemplateDialog() override;

    HWND Handle();
    void Start();
    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;

    // The painter of the paint event in progress (null outside WM_PAINT).
    QPainter* CurrentPainter() const { return m_painter; }

protected:
    void reject() override;
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void Command(int id, WORD code, QWidget* control);
    // The control of one template entry, its clicks and changes connected.
    QWidget* CreateControl(const ControlTemplate& c, QObject* selectOnFocus);

    DLGPROC m_proc;
    LPARAM m_initParam;
    QPainter* m_painter = nullptr;
    bool m_started = false;
};

// Dialog units of a font: average character width and character height in pixels.
struct DialogUnits {
    int baseX;
    int baseY;
};
DialogUnits DialogBaseUnits(const char* font, int pointSize);

// A modeless dialog, created hidden; null if the template does not exist.
HWND CreateDialogFromTemplate(const char* name, HWND owner, DLGPROC proc, LPARAM initParam = 0);
// A modal dialog; returns the EndDialog result, -1 if the template does not
// exist, 0 if the dialog was destroyed with its owner.
int DialogBoxFromTemplate(const char* name, HWND owner, DLGPROC proc, LPARAM initParam = 0);
void EndDialog(HWND dialog, int result);
// Moves a dialog without resizing it, to screen coordinates x, y.
void MoveDialog(HWND dialog, int x, int y);

// Controls of kind Custom are made by a factory registered under their class name.
using ControlFactory = std::function<QWidget*(QWidget* parent, const ControlTemplate& control)>;
void RegisterControlFactory(const char* className, ControlFactory factory);

// Inside WM_PAINT: draws the bitmap over the whole client area of the dialog.
void DrawBitmapStretched(HWND dialog, HBITMAP bitmap);

} // namespace quol
