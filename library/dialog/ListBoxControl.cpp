/*
 * Makes a QListWidget behave like a Windows list box with tab stops, a horizontal extent and
 * double-click notifications. PrepareListBox has to run first: it installs the delegate that
 * stores tab stops and extent, and their setters do nothing without it. The delegate reads these
 * values when it paints and measures lines. The width functions measure text in the list's font,
 * from which a caller can work out an extent. A handle that is no list box yields null, 0 or -1,
 * or the call has no effect.
 */
#include "ListBoxControl.h"

#include "DialogBuilder.h"
#include "Text.h"
#include "Window.h"

#include <QApplication>
#include <QFontMetrics>
#include <QListWidget>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTextOption>

#include <algorithm>
#include <cstring>
#include <vector>

namespace quol {
namespace {

// A horizontal dialog unit is a quarter of the base unit, so the default is eight base units: 56
// pixels when baseX is 7.
constexpr int kDefaultTabStop = 32; // dialog units
// The dialog font of the list box dialogs; its base units turn tab stops into pixels.
constexpr const char* kDialogFont = "MS Sans Serif";
constexpr int kDialogPoints = 8;

// The explicit length allows a piece between two tabs to be converted although no terminator
// follows it.
QString Show(const char* text, std::size_t length)
{
    return QString::fromUtf8(Cp1252ToUtf8(std::string(text, length).c_str()));
}

QListWidget* ListOf(HWND list) { return qobject_cast<QListWidget*>(WidgetOf(list)); }

// Draws each line with its tabs expanded at the list's tab stops; every line
// is as wide as the list's horizontal extent, which sets the scroll range.
class TabbedDelegate : public QStyledItemDelegate {
public:
    explicit TabbedDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

    std::vector<int> stopsDlu; // as set; empty = default stops
    int extent = 0;

    // A single value is a spacing, repeated 64 times; several values are absolute positions. With
    // baseX 6, {20} gives 30, 60, 90 and so on, while {20, 50} gives 30 and 75.
    QList<qreal> StopPixels(int baseX) const
    {
        QList<qreal> px;
        if (stopsDlu.size() == 1) {
            for (int i = 1; i <= 64; ++i)
                px.append(qreal(i) * stopsDlu[0] * baseX / 4);
        } else {
            for (int s : stopsDlu)
                px.append(qreal(s) * baseX / 4);
        }
        return px;
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QString text = opt.text;
        // With the text emptied the style draws just the background and selection. The text is
        // drawn separately below, because the style's own text drawing knows nothing of these tab
        // stops.
        opt.text.clear();
        const QWidget* widget = opt.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

        const int baseX = DialogBaseUnits(kDialogFont, kDialogPoints).baseX;
        QTextOption to(Qt::AlignLeft | Qt::AlignVCenter);
        to.setWrapMode(QTextOption::NoWrap);
        // An empty vector would give setTabArray no stops at all, so the default spacing is set as
        // a distance.
        if (stopsDlu.empty())
            to.setTabStopDistance(qreal(kDefaultTabStop) * baseX / 4);
        else
            to.setTabArray(StopPixels(baseX));
        painter->save();
        painter->setFont(opt.font);
        const bool selected = opt.state & QStyle::State_Selected;
        painter->setPen(opt.palette.color(QPalette::Normal, selected ? QPalette::HighlightedText : QPalette::Text));
        painter->drawText(QRectF(opt.rect.adjusted(2, 0, 0, 0)), text, to);
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // Lines span the visible width at least, so a selection is a whole row.
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
        const int visible = view ? view->viewport()->width() : 0;
        // With an extent of 500 in a viewport 300 wide the lines are 500 wide and the list can
        // scroll; an extent of 0 gives 300.
        s.setWidth(std::max(extent, visible));
        return s;
    }
};

TabbedDelegate* DelegateOf(QListWidget* list)
{
    // A dynamic_cast, because the delegate class has no Q_OBJECT macro, which qobject_cast needs.
    // Null means that PrepareListBox has not set up this list.
    return list ? dynamic_cast<TabbedDelegate*>(list->itemDelegate()) : nullptr;
}

} // namespace

HWND PrepareListBox(HWND dialog, int id)
{
    HWND handle = GetDlgItem(dialog, id);
    QListWidget* list = ListOf(handle);
    if (!list)
        return nullptr;
    // An existing delegate stays, and with it the tab stops and extent already set. The list is
    // passed as parent because setItemDelegate does not take ownership.
    if (!DelegateOf(list))
        list->setItemDelegate(new TabbedDelegate(list));
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    list->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Allowed because the delegate gives the lines one common width and they share the list's
    // font; Qt may then measure one line for all.
    list->setUniformItemSizes(true);
    list->setTextElideMode(Qt::ElideNone);
    // The dialog procedure gets the control id in the low word and LBN_DBLCLK in the high word.
    // With the list as context object the connection ends when the list is destroyed.
    QObject::connect(list, &QListWidget::itemDoubleClicked, list, [dialog, id, handle] {
        SendMessage(dialog, WM_COMMAND, MAKEWPARAM(id, LBN_DBLCLK), reinterpret_cast<LPARAM>(handle));
    });
    return handle;
}

void ListAddString(HWND handle, const char* text)
{
    if (QListWidget* list = ListOf(handle))
        list->addItem(Show(text ? text : "", text ? std::strlen(text) : 0));
}

int ListGetCount(HWND handle)
{
    QListWidget* list = ListOf(handle);
    return list ? list->count() : 0;
}

int ListGetCurSel(HWND handle)
{
    QListWidget* list = ListOf(handle);
    // The selection decides, not the current row: Qt can keep a current row after clearSelection,
    // and that must still count as -1.
    if (!list || list->selectedItems().isEmpty())
        return -1;
    return list->row(list->selectedItems().first());
}

void ListSetCurSel(HWND handle, int index)
{
    QListWidget* list = ListOf(handle);
    if (!list)
        return;
    if (index < 0 || index >= list->count()) {
        list->clearSelection();
        return;
    }
    list->setCurrentRow(index, QItemSelectionModel::ClearAndSelect);
}

void ListSetTabStops(HWND handle, int count, const int* stops)
{
    TabbedDelegate* d = DelegateOf(ListOf(handle));
    if (!d)
        return;
    // The stops stay in dialog units and become pixels only in paint. A count of 0 or null stops
    // brings back the default spacing. Line widths do not depend on the stops, so a repaint is
    // enough.
    d->stopsDlu.clear();
    for (int i = 0; i < count && stops; ++i)
        d->stopsDlu.push_back(stops[i]);
    ListOf(handle)->viewport()->update();
}

void ListSetHorizontalExtent(HWND handle, int pixels)
{
    QListWidget* list = ListOf(handle);
    TabbedDelegate* d = DelegateOf(list);
    if (!d)
        return;
    d->extent = pixels > 0 ? pixels : 0;
    // The extent changes what sizeHint returns, so the lines must be laid out again; a repaint
    // alone would keep the old scroll range.
    list->doItemsLayout();
}

int ListGetHorizontalExtent(HWND handle)
{
    TabbedDelegate* d = DelegateOf(ListOf(handle));
    return d ? d->extent : 0;
}

int ListTextWidth(HWND handle, const char* text, std::size_t length)
{
    QListWidget* list = ListOf(handle);
    if (!list || !text)
        return 0;
    return QFontMetrics(list->font()).horizontalAdvance(Show(text, length));
}

// Here the stops are pixels and must ascend, unlike the dialog units of ListSetTabStops. Take
// stops {50, 100} and three pieces 10, 60 and 10 wide: the first tab moves x from 10 to 50, the
// second piece ends at 110, the stop at 100 is already passed, so the second tab adds nothing and
// the result is 120.
int ListTabbedTextWidth(HWND handle, const char* text, int tabCount, const int* tabPixels)
{
    QListWidget* list = ListOf(handle);
    if (!list || !text)
        return 0;
    const QFontMetrics metrics(list->font());
    int x = 0;
    int used = 0;
    const char* start = text;
    for (const char* p = text;; ++p) {
        if (*p != '\t' && *p != '\0')
            continue;
        // Runs for the terminator as well as for a tab, so the last piece is measured before the
        // loop ends.
        x += metrics.horizontalAdvance(Show(start, std::size_t(p - start)));
        if (*p == '\0')
            break;
        // The next stop to the right; without one the tab counts as nothing.
        while (used < tabCount && tabPixels[used] <= x)
            ++used;
        if (used < tabCount)
            x = tabPixels[used++];
        start = p + 1;
    }
    return x;
}

int VerticalScrollBarWidth() { return QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent); }

void CenterDialogOnScreen(HWND dialog)
{
    QWidget* w = WidgetOf(dialog);
    QScreen* screen = w ? w->screen() : nullptr;
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    // The screen's origin is added because it need not be 0: on a screen that starts at x = 1920
    // and is 1280 wide, a dialog 400 wide goes to 2360.
    w->move(area.x() + (area.width() - w->width()) / 2, area.y() + (area.height() - w->height()) / 2);
}

// Measured with the System font, so the value can differ from the base unit that paint uses to
// place tab stops.
int SystemDialogBaseUnitX() { return DialogBaseUnits("System", 8).baseX; }

} // namespace quol
