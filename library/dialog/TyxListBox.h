// Lines of text shown in a modal dialog with a scrollable list: help texts,
// result tables (columns separated by tabs) or a choice of one line. Up to five
// list boxes live at a time; their lines sit in class-wide tables indexed by
// slot, handed out like a stack, because the dialog's callbacks are static.
#pragma once

#include "quol_types.h"

class QUOL_API TyxListBox {
public:
    // One line; destroying an item also destroys the items after it.
    struct Item {
        explicit Item(const char* text);
        ~Item();
        Item(const Item&) = delete;
        Item& operator=(const Item&) = delete;

        char* m_pszText;
        Item* m_pNext;
    };

    // The caption is kept by pointer: the caller keeps it alive.
    TyxListBox(const char* lpszTitle = "TyxListBox");
    // A copy shares the slot and its lines.
    TyxListBox(const TyxListBox& other);
    TyxListBox& operator=(const TyxListBox& other);
    virtual ~TyxListBox();

    // nPos >= 1 makes the text line number nPos; any other value appends it.
    void AddItem(const char* text, int nPos = -1);
    void AddItems(const char** texts, int n);
    // One line of up to five pairs joined by tabs: text, value, text, value ...
    // up to the first null text.
    void AddStrValue(const char* pszText1, int nValue1, const char* pszText2 = 0, int nValue2 = 0,
                     const char* pszText3 = 0, int nValue3 = 0, const char* pszText4 = 0, int nValue4 = 0,
                     const char* pszText5 = 0, int nValue5 = 0);
    void AddStrValue(const char* pszText1, double nValue1, const char* pszText2 = 0, double nValue2 = 0,
                     const char* pszText3 = 0, double nValue3 = 0, const char* pszText4 = 0, double nValue4 = 0,
                     const char* pszText5 = 0, double nValue5 = 0);
    // Line number nRow (from 1); 0 removes the last line.
    void DeleteItem(int nRow);
    void DeleteItems();

    // Shows the dialog; 0 when no line was chosen, else the chosen line's
    // number. The chosen text is copied into lpszSelection if it is not null
    // (the buffer must hold the longest line).
    int ShowList(const char* lpszTitle = 0, char* lpszSelection = 0);
    // Writes the lines as text, CR LF after each; a null name asks for one.
    int Save(const char* fileName);

    // Number of lines of the slot.
    int GetCount() const;

protected:
    static BOOL CALLBACK DlgPro(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam);
    static void OnOK(HWND hDlg);
    static void OnCancel(HWND hDlg);
    static int OnSave(const char* fileName);
    static void OnCreate(HWND hDlg);
    static void _InsertItems(HWND hDlg);
    static int _HorizontalExtent(HWND hDlg);

    int _AddItem(const char* text, int nPos);
    char* _AddStrValue(const char* const texts[5], const char* const values[5]);

    enum { kSlots = 5, kMaxTabs = 14 };

    static Item* m_pItem[kSlots];
    static Item* m_pBottom[kSlots];
    static const char* m_pszTitel[kSlots];
    static char* m_pszSelektion[kSlots];

    static unsigned char m_nCounter;
    static unsigned char m_nClassCount;
    static int m_nItem;
    static int m_NumTab;
    static int m_npTabArray[kMaxTabs];
    static int m_posx;
    static int m_posy;

    int m_nItems;
    unsigned char m_nSlot;

private:
    // Copies share their slot; it is given back when the last of them goes.
    static int m_nSlotUsers[kSlots];
    void Release();

    // Makes this list box's slot the one the static callbacks work on;
    // false for a list box without a usable slot.
    bool Select();
    void AddFormatted(const char* const texts[5], const char* const values[5], const char* where);
};
