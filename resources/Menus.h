// Menu templates of the shared resource set and the builder that puts one into
// a menu bar. Every item is a QAction whose objectName is its decimal command id.
#pragma once

#include "quol_types.h"

#include <functional>

class QMenuBar;

namespace quol {

enum : unsigned {
    kItemGrayed = 0x1,
    kItemSeparator = 0x2, // an item with an id but no text, shown as a separator
};

struct MenuItemTemplate {
    int id; // 0 for a plain separator
    const char* text;
    unsigned flags;
};

struct PopupTemplate {
    const char* text;
    bool rightAligned;
    const MenuItemTemplate* items;
    int itemCount;
};

struct MenuTemplate {
    const char* name; // resource name, matched without regard to case
    const PopupTemplate* popups;
    int popupCount;
};

QUOL_API const MenuTemplate* FindMenuTemplate(const char* name);

// Fills `bar`; onCommand gets the id of every chosen item. Returns the menu
// bar's handle; GetSubMenu gives the popups by position.
HMENU BuildMenuBar(const MenuTemplate& menu, QMenuBar* bar, std::function<void(int id)> onCommand);
HMENU GetSubMenu(HMENU bar, int position);

} // namespace quol
