/*
 * Holds the application's menu as constant tables and turns such a table into Qt menus.
 * FindMenuTemplate picks the table by name, BuildMenuBar creates the popups and actions and wires
 * them to one command callback, and GetSubMenu later finds a popup by the position that
 * BuildMenuBar stored on it.
 */
#include "Menus.h"

#include "Text.h"
#include "Window.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include <strings.h>

namespace quol {
namespace {

// Separator 102 has an id, so its action gets an object name like a command does; the one in the
// next table has id 0 and stays unnamed.
constexpr MenuItemTemplate kSteuerung[] = {
    {103, "&Start...", kItemGrayed},
    {102, "", kItemSeparator},
    {101, "&Beenden", 0},
};
constexpr MenuItemTemplate kFenster[] = {
    {301, "&Überlappend", 0},
    {302, "&Nebeneinander", 0},
    {303, "&Icons anordnen", 0},
    {0, nullptr, kItemSeparator},
    {304, "&Schließen", 0},
};
constexpr MenuItemTemplate kHilfe[] = {
    {401, "&Inhalt", 0},
    {402, "&Über", 0},
};
// The last number is the row count of the item table, separators included, and must change with
// it.
constexpr PopupTemplate kApplPopups[] = {
    {"&Steuerung", false, kSteuerung, 3},
    {"&Fenster", false, kFenster, 5},
    {"&Hilfe", true, kHilfe, 2},
};
constexpr MenuTemplate kApplMenu = {"APPLMENU", kApplPopups, 3};

constexpr const MenuTemplate* kMenus[] = {&kApplMenu};

QString Show(const char* text) { return QString::fromUtf8(Cp1252ToUtf8(text ? text : "")); }

} // namespace

const MenuTemplate* FindMenuTemplate(const char* name)
{
    if (!name)
        return nullptr;
    for (const MenuTemplate* m : kMenus)
        if (strcasecmp(m->name, name) == 0)
            return m;
    return nullptr;
}

// Every action with an id keeps its own copy of onCommand, so whatever the callback captures must
// live as long as the menus.
HMENU BuildMenuBar(const MenuTemplate& menu, QMenuBar* bar, std::function<void(int id)> onCommand)
{
    QMenuBar* right = nullptr;
    for (int p = 0; p < menu.popupCount; ++p) {
        const PopupTemplate& popup = menu.popups[p];
        QMenuBar* owner = bar;
        // A right-aligned popup lives in a small bar of its own in the corner.
        if (popup.rightAligned) {
            // Created at the first right-aligned popup and shared by later ones, since a corner
            // holds one widget.
            if (!right) {
                right = new QMenuBar(bar);
                bar->setCornerWidget(right, Qt::TopRightCorner);
            }
            owner = right;
        }
        auto* m = new QMenu(Show(popup.text), owner);
        m->setObjectName(QStringLiteral("popup%1").arg(p));
        // The position is the index in the template, whichever bar holds the popup: Hilfe is 2
        // although it comes first in the corner bar.
        m->setProperty("quolPosition", p);
        owner->addMenu(m);
        for (int i = 0; i < popup.itemCount; ++i) {
            const MenuItemTemplate& item = popup.items[i];
            auto* action = new QAction(Show(item.text), m);
            if (item.flags & kItemSeparator)
                action->setSeparator(true);
            if (item.id)
                action->setObjectName(QString::number(item.id));
            action->setEnabled((item.flags & kItemGrayed) == 0);
            if (item.id && onCommand)
                QObject::connect(action, &QAction::triggered, m, [onCommand, id = item.id] { onCommand(id); });
            m->addAction(action);
        }
    }
    return MenuHandleOf(bar);
}

HMENU GetSubMenu(HMENU bar, int position)
{
    QObject* b = MenuOf(bar);
    if (!b)
        return nullptr;
    // The search is recursive and so reaches the corner bar too. A menu lacking the property would
    // read as 0, hence the isValid test, which keeps it from passing for the first popup.
    for (QMenu* m : b->findChildren<QMenu*>())
        if (m->property("quolPosition").toInt() == position && m->property("quolPosition").isValid())
            return MenuHandleOf(m);
    return nullptr;
}

} // namespace quol
