#include "DialogBuilder.h"

#include "Bitmaps.h"
#include "MessageLoop.h"
#include "Text.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QPainter>
#include <QPointer>
#include <QApplication>
#include <QFocusEvent>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QRadioButton>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

namespace quol {
namespace {

QString Show(const char* text) { return QString::fromUtf8(Cp1252ToUtf8(text ? text : "")); }

std::map<std::string, ControlFactory>& Factories()
{
    static auto* factories = new std::map<std::string, ControlFactory>;
    return *factories;
}

QFont DialogFont(const char* family, int pointSize)
{
    QFont font(QString::fromLatin1(family ? family : ""));
    font.setPointSize(pointSize > 0 ? pointSize : 8);
    return font;
}

// Dialog units in pixels of one dialog: a quarter of the horizontal and an
// eighth of the vertical base unit, as fractions so that no text loses a pixel
// per unit to rounding.
struct Scale {
    double x;
    double y;
};

QRect ToPixels(const Scale& s, int x, int y, int cx, int cy)
{
    const int left = int(x * s.x + 0.5);
    const int top = int(y * s.y + 0.5);
    return QRect(left, top, int((x + cx) * s.x + 0.5) - left, int((y + cy) * s.y + 0.5) - top);
}

// Room a control needs around its text: a sunken or bordered frame and the
// label's margin on both sides.
constexpr int kTextAllowance = 8;

// The base units of the dialog's actual font, widened until every control's
// fitText is whole in it.
Scale DialogScale(const DialogTemplate& t, const QFont& font)
{
    const QFontMetricsF metrics(font);
    const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    double baseX = metrics.horizontalAdvance(letters) / 52.0;
    const double baseY = metrics.height() > 0 ? std::ceil(metrics.height()) : 13.0;
    if (baseX <= 0)
        baseX = 6.0;
    for (int i = 0; i < t.controlCount; ++i) {
        const ControlTemplate& c = t.controls[i];
        if (!c.fitText || c.cx <= 0)
            continue;
        const double needed = std::ceil(metrics.horizontalAdvance(Show(c.fitText))) + kTextAllowance;
        baseX = std::max(baseX, needed * 4.0 / c.cx);
    }
    return Scale{baseX / 4.0, baseY / 8.0};
}

// The whole text selected with the cursor at its start, so that a text longer
// than the field shows its beginning.
void SelectFromStart(QLineEdit* edit)
{
    const int length = int(edit->text().size());
    edit->setSelection(length, -length);
}

// A dialog placed by its template may lie partly beyond a small (or highly
// scaled) screen; it is moved in so that all of it, its caption too, is seen.
QPoint OnScreen(const QWidget* dialog, QPoint at, QWidget* owner)
{
    const QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return at;
    const QRect area = screen->availableGeometry();
    // Room for the window manager's title bar and borders around the dialog.
    constexpr int kCaption = 32;
    constexpr int kBorder = 4;
    const int right = area.right() + 1 - dialog->width() - kBorder;
    const int bottom = area.bottom() + 1 - dialog->height() - kCaption;
    at.setX(std::max(area.left(), std::min(at.x(), right)));
    at.setY(std::max(area.top(), std::min(at.y(), bottom)));
    return at;
}

// Edit fields take the whole text when the focus comes by the keyboard or with
// the window, so that typing replaces it; a click places the cursor.
class SelectOnFocus : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::FocusIn)
            return false;
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason == Qt::MouseFocusReason || reason == Qt::PopupFocusReason)
            return false;
        if (auto* edit = qobject_cast<QLineEdit*>(watched)) {
            QPointer<QLineEdit> guard(edit);
            // After the edit's own focus handling, which may place the cursor.
            QTimer::singleShot(0, edit, [guard] {
                if (guard && guard->window()->focusWidget() == guard)
                    SelectFromStart(guard);
            });
        }
        return false;
    }
};

// The owner's client area, where dialog coordinates start.
QPoint ClientOrigin(QWidget* owner)
{
    if (!owner)
        return QPoint(0, 0);
    QWidget* client = owner;
    if (auto* main = qobject_cast<QMainWindow*>(owner); main && main->centralWidget())
        client = main->centralWidget();
    return client->mapToGlobal(QPoint(0, 0));
}

} // namespace

DialogUnits DialogBaseUnits(const char* font, int pointSize)
{
    const QFontMetrics metrics(DialogFont(font, pointSize));
    const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    const int width = (metrics.horizontalAdvance(letters) / 26 + 1) / 2;
    return DialogUnits{width > 0 ? width : 6, metrics.height() > 0 ? metrics.height() : 13};
}

namespace {

// Caption, font, size and place of the dialog; the scale of its units.
Scale SetUpFrame(QDialog* dialog, const DialogTemplate& t, QWidget* owner)
{
    // Tool windows and dialogs: a caption with a close box, never minimise or
    // maximise buttons (the dialogs have a fixed size).
    Qt::WindowFlags flags = (t.style & kDlgToolWindow) ? Qt::Tool : Qt::Dialog;
    flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (t.style & (kDlgSysMenu | kDlgToolWindow))
        flags |= Qt::WindowCloseButtonHint;
    dialog->setWindowFlags(flags);
    dialog->setWindowTitle(Show(t.caption));
    dialog->setObjectName(QString::fromLatin1(t.name));
    dialog->setFont(DialogFont(t.font, t.pointSize));
    const Scale scale = DialogScale(t, dialog->font());
    const QRect frame = ToPixels(scale, t.x, t.y, t.cx, t.cy);
    dialog->setFixedSize(std::max(frame.width(), MinimumCaptionWidth(t.caption)), frame.height());
    dialog->move(OnScreen(dialog, ClientOrigin(owner) + frame.topLeft(), owner));
    return scale;
}

QLabel* NewStatic(const ControlTemplate& c, QWidget* parent)
{
    auto* label = new QLabel(Show(c.text), parent);
    // Static texts take no clicks: those go to what lies below.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (c.style & kCtlSunken)
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    if (c.style & kCtlCenter)
        label->setAlignment(Qt::AlignCenter);
    else if (c.style & kCtlRight)
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

QLineEdit* NewEdit(const ControlTemplate& c, QWidget* parent, QObject* selectOnFocus)
{
    auto* edit = new QLineEdit(Show(c.text), parent);
    edit->setFrame((c.style & kCtlBorder) != 0);
    edit->setReadOnly((c.style & kCtlReadOnly) != 0);
    if (c.style & kCtlRight)
        edit->setAlignment(Qt::AlignRight);
    edit->installEventFilter(selectOnFocus);
    return edit;
}

// Name, place and state the template gives every control.
void PlaceControl(QWidget* w, const ControlTemplate& c, const Scale& scale)
{
    w->setObjectName(QString::number(c.id));
    w->setGeometry(ToPixels(scale, c.x, c.y, c.cx, c.cy));
    w->setEnabled((c.style & kCtlDisabled) == 0);
    if (c.style & kCtlHidden)
        w->hide();
}

} // namespace

QWidget* TemplateDialog::CreateControl(const ControlTemplate& c, QObject* selectOnFocus)
{
    switch (c.kind) {
    case ControlKind::PushButton:
    case ControlKind::DefPushButton: {
        auto* button = new QPushButton(Show(c.text), this);
        button->setDefault(c.kind == ControlKind::DefPushButton);
        connect(button, &QPushButton::clicked, this, [this, button, id = c.id] { Command(id, BN_CLICKED, button); });
        return button;
    }
    case ControlKind::Static:
        return NewStatic(c, this);
    case ControlKind::Edit: {
        QLineEdit* edit = NewEdit(c, this, selectOnFocus);
        connect(edit, &QLineEdit::textChanged, this, [this, edit, id = c.id] { Command(id, EN_CHANGE, edit); });
        return edit;
    }
    case ControlKind::ListBox: {
        auto* list = new QListWidget(this);
        list->setSortingEnabled((c.style & kCtlSort) != 0);
        return list;
    }
    case ControlKind::GroupBox: {
        // A group box only frames; it lies below the other controls and
        // lets every click through, also where it overlaps a button.
        auto* group = new QGroupBox(Show(c.text), this);
        group->setAttribute(Qt::WA_TransparentForMouseEvents);
        group->setFocusPolicy(Qt::NoFocus);
        return group;
    }
    case ControlKind::CheckBox: {
        auto* box = new QCheckBox(Show(c.text), this);
        connect(box, &QCheckBox::clicked, this, [this, box, id = c.id] { Command(id, BN_CLICKED, box); });
        return box;
    }
    case ControlKind::RadioButton: {
        // The radio buttons of one dialog form one group.
        auto* radio = new QRadioButton(Show(c.text), this);
        connect(radio, &QRadioButton::clicked, this, [this, radio, id = c.id] { Command(id, BN_CLICKED, radio); });
        return radio;
    }
    case ControlKind::Custom: {
        const auto it = Factories().find(c.className ? c.className : "");
        return it != Factories().end() ? it->second(this, c) : new QWidget(this);
    }
    }
    return nullptr;
}

TemplateDialog::TemplateDialog(const DialogTemplate& t, QWidget* owner, DLGPROC proc, LPARAM initParam)
    : QDialog(owner), m_proc(proc), m_initParam(initParam)
{
    const Scale scale = SetUpFrame(this, t, owner);
    auto* selectOnFocus = new SelectOnFocus(this);
    QList<QWidget*> behind;
    for (int i = 0; i < t.controlCount; ++i) {
        const ControlTemplate& c = t.controls[i];
        QWidget* w = CreateControl(c, selectOnFocus);
        if (c.kind == ControlKind::GroupBox)
            behind.append(w);
        PlaceControl(w, c, scale);
    }
    for (QWidget* w : behind)
        w->lower();
}

TemplateDialog::~TemplateDialog()
{
    if (m_started && m_proc)
        m_proc(Handle(), WM_DESTROY, 0, 0);
}

HWND TemplateDialog::Handle() { return HandleOf(this); }

void TemplateDialog::Start()
{
    m_started = true;
    if (m_proc)
        m_proc(Handle(), WM_INITDIALOG, 0, m_initParam);
}

LRESULT TemplateDialog::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    return m_proc ? m_proc(Handle(), msg, wParam, lParam) : 0;
}

void TemplateDialog::Command(int id, WORD code, QWidget* control)
{
    if (m_started && m_proc)
        m_proc(Handle(), WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(HandleOf(control)));
}

// Escape: the platform sends IDCANCEL; the procedure decides whether it closes.
void TemplateDialog::reject() { Command(IDCANCEL, BN_CLICKED, nullptr); }

void TemplateDialog::closeEvent(QCloseEvent* event)
{
    event->ignore();
    Command(IDCANCEL, BN_CLICKED, nullptr);
}

void TemplateDialog::paintEvent(QPaintEvent* event)
{
    QDialog::paintEvent(event);
    if (!m_started || !m_proc)
        return;
    QPainter painter(this);
    m_painter = &painter;
    m_proc(Handle(), WM_PAINT, 0, 0);
    m_painter = nullptr;
}

HWND CreateDialogFromTemplate(const char* name, HWND owner, DLGPROC proc, LPARAM initParam)
{
    const DialogTemplate* t = FindDialogTemplate(name);
    if (!t)
        return nullptr;
    auto* dialog = new TemplateDialog(*t, WidgetOf(owner), proc, initParam);
    dialog->setModal(false);
    dialog->Start();
    return dialog->Handle();
}

int DialogBoxFromTemplate(const char* name, HWND owner, DLGPROC proc, LPARAM initParam)
{
    const DialogTemplate* t = FindDialogTemplate(name);
    if (!t)
        return -1;
    QPointer<TemplateDialog> dialog = new TemplateDialog(*t, WidgetOf(owner), proc, initParam);
    dialog->Start();
    int result = 0;
    if (dialog)
        result = ExecModal(dialog);
    delete dialog.data();
    return result;
}

void EndDialog(HWND handle, int result)
{
    if (auto* dialog = qobject_cast<QDialog*>(WidgetOf(handle)))
        dialog->done(result);
}

void MoveDialog(HWND handle, int x, int y)
{
    QWidget* w = WidgetOf(handle);
    if (!w)
        return;
    w->move(x, y);
}

void RegisterControlFactory(const char* className, ControlFactory factory)
{
    Factories()[className ? className : ""] = std::move(factory);
}

void DrawBitmapStretched(HWND handle, HBITMAP bitmap)
{
    auto* dialog = dynamic_cast<TemplateDialog*>(ObjectOf(handle));
    const QPixmap* pixmap = PixmapOf(bitmap);
    if (!dialog || !pixmap || !dialog->CurrentPainter())
        return;
    dialog->CurrentPainter()->drawPixmap(dialog->rect(), *pixmap, pixmap->rect());
}

} // namespace quol
