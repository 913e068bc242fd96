/*
 * Keeps the lines of each list box in a linked chain held in class-wide arrays, one slot per box,
 * and shows or saves them. The methods that change, show or save lines call Select() first, which
 * stores the box's slot in m_nClassCount, and the static dialog callbacks read their lines through
 * that value. ShowList() runs the modal dialog: DlgPro fills the list, OnOK records the choice in
 * m_nItem and m_pszSelektion, and ShowList() collects both once the dialog has ended. Slot numbers
 * come from a counter that goes up and down by one, so the newest list box has to be released
 * first.
 */
#include "TyxListBox.h"

#include "DialogBuilder.h"
#include "ListBoxControl.h"
#include "TyxApplication.h"
#include "TyxFile.h"
#include "TyxWindowMDI.h"
#include "Window.h"

#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

TyxListBox::Item* TyxListBox::m_pItem[kSlots] = {};
TyxListBox::Item* TyxListBox::m_pBottom[kSlots] = {};
const char* TyxListBox::m_pszTitel[kSlots] = {};
char* TyxListBox::m_pszSelektion[kSlots] = {};
// Slot number handed out last. It starts at 255 so that the first ++ wraps the unsigned char to 0,
// and it is back at 255 once no list box is left.
unsigned char TyxListBox::m_nCounter = 255;
// Slot the static callbacks and the underscore helpers work on. The constructor and Select() set
// it.
unsigned char TyxListBox::m_nClassCount = 0;
// Zero-based index of the chosen line, -1 for none.
int TyxListBox::m_nItem = -1;
int TyxListBox::m_NumTab = 0;
// Per column first the widest text, then the tab stop. -1 marks an unused column and ends the
// loops that walk the array.
int TyxListBox::m_npTabArray[kMaxTabs] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
// Where the dialog stood when it was last closed, shared by all list boxes; -1 means no position
// is known yet.
int TyxListBox::m_posx = -1;
int TyxListBox::m_posy = -1;
int TyxListBox::m_nSlotUsers[kSlots] = {};

namespace {

constexpr int kList = 1011;
constexpr int kSave = 3;

// Returns null when memory runs out instead of throwing, so callers must test the result. The copy
// belongs to the caller and is freed with delete[].
char* CopyText(const char* text)
{
    const std::size_t n = std::strlen(text) + 1;
    char* copy = new (std::nothrow) char[n];
    if (copy)
        std::memcpy(copy, text, n);
    return copy;
}

int TabCount(const char* text)
{
    return static_cast<int>(std::count(text, text + std::strlen(text), '\t'));
}

void ResetTabs(int& numTab, int* tabs, int n)
{
    numTab = 0;
    std::fill(tabs, tabs + n, -1);
}

TyxApplication& App() { return LibraryApplication(); }

} // namespace

// A failed copy leaves m_pszText null, which _AddItem checks. A null text becomes an empty line.
TyxListBox::Item::Item(const char* text) : m_pszText(CopyText(text ? text : "")), m_pNext(nullptr) {}

TyxListBox::Item::~Item()
{
    delete[] m_pszText;
    // The rest of the chain, without recursion for long lists.
    Item* next = m_pNext;
    while (next) {
        Item* after = next->m_pNext;
        // Cut off the rest first, so that the destructor run by the delete below finds no chain of
        // its own and the nesting stays one level deep.
        next->m_pNext = nullptr;
        delete next;
        next = after;
    }
}

TyxListBox::TyxListBox(const char* lpszTitle) : m_nItems(0)
{
    ++m_nCounter;
    m_nSlot = m_nCounter;
    // With slots 0 to 4 taken, the sixth list box gets number 5 here. It keeps that number,
    // Select() then returns false, and its methods do nothing.
    if (m_nSlot >= kSlots) {
        App().Error(20043, "TyxListBox::TyxListBox");
        return;
    }
    m_nClassCount = m_nSlot;
    m_nSlotUsers[m_nSlot] = 1;
    m_nItem = -1;
    m_pItem[m_nSlot] = nullptr;
    m_pBottom[m_nSlot] = nullptr;
    m_pszTitel[m_nSlot] = lpszTitle;
    m_pszSelektion[m_nSlot] = nullptr;
}

TyxListBox::TyxListBox(const TyxListBox& other) : m_nItems(other.m_nItems), m_nSlot(other.m_nSlot)
{
    if (m_nSlot < kSlots)
        ++m_nSlotUsers[m_nSlot];
}

TyxListBox& TyxListBox::operator=(const TyxListBox& other)
{
    if (&other == this || other.m_nSlot == m_nSlot)
        return *this;
    // The new slot is counted before the old one is released; the early return above has already
    // dealt with two objects on the same slot.
    if (other.m_nSlot < kSlots)
        ++m_nSlotUsers[other.m_nSlot];
    Release();
    m_nItems = other.m_nItems;
    m_nSlot = other.m_nSlot;
    return *this;
}

TyxListBox::~TyxListBox() { Release(); }

// Destroying a copy must not take the lines from under the others, nor give
// the slot back twice.
void TyxListBox::Release()
{
    if (m_nSlot < kSlots && --m_nSlotUsers[m_nSlot] > 0)
        return;
    // Only the last user gets here. A list box without a slot skips the clean-up but still lowers
    // the counter its constructor raised.
    if (Select()) {
        DeleteItems();
        delete[] m_pszSelektion[m_nSlot];
        m_pszSelektion[m_nSlot] = nullptr;
        m_pszTitel[m_nSlot] = nullptr;
    }
    --m_nCounter;
}

// Walks the chain instead of using m_nItems, because copies share the lines while each has its own
// m_nItems.
int TyxListBox::GetCount() const
{
    if (m_nSlot >= kSlots)
        return 0;
    int count = 0;
    for (Item* i = m_pItem[m_nSlot]; i; i = i->m_pNext)
        ++count;
    return count;
}

bool TyxListBox::Select()
{
    if (m_nSlot >= kSlots)
        return false;
    m_nClassCount = m_nSlot;
    return true;
}

// Works on the slot in m_nClassCount, so the caller must have called Select(). Returns 1 on
// success, 0 for a position past the end or when memory runs out.
int TyxListBox::_AddItem(const char* text, int nPos)
{
    const int slot = m_nClassCount;
    int count = 0;
    for (Item* i = m_pItem[slot]; i; i = i->m_pNext)
        ++count;
    // A position must name an existing line, since the new one goes in front of it. Position 1 in
    // an empty list is therefore refused; appending is the way to add the first line.
    if (nPos >= 1 && nPos > count)
        return 0;
    Item* item = new (std::nothrow) Item(text);
    if (!item || !item->m_pszText) {
        delete item;
        return 0;
    }
    if (nPos < 1) {
        if (m_pBottom[slot])
            m_pBottom[slot]->m_pNext = item;
        else
            m_pItem[slot] = item;
        m_pBottom[slot] = item;
    } else if (nPos == 1) {
        item->m_pNext = m_pItem[slot];
        m_pItem[slot] = item;
    } else {
        // Walk to the line before the target. With lines A, B, C and nPos 3 the loop steps once to
        // B, and the new line goes between B and C as number 3. m_pBottom stays valid, because an
        // inserted line always has another one after it.
        Item* before = m_pItem[slot];
        for (int k = 2; k < nPos; ++k)
            before = before->m_pNext;
        item->m_pNext = before->m_pNext;
        before->m_pNext = item;
    }
    ++m_nItems;
    return 1;
}

void TyxListBox::AddItem(const char* text, int nPos)
{
    if (!Select())
        return;
    if (!text || !_AddItem(text, nPos))
        App().Error(20046, "TyxListBox::AddItem");
}

void TyxListBox::AddItems(const char** texts, int n)
{
    if (!Select())
        return;
    if (n <= 0 || !texts) {
        App().Error(20017, "TyxListBox::AddItems");
        return;
    }
    bool failed = false;
    // A bad entry does not stop the rest from being added; the error is reported once, after the
    // loop.
    for (int i = 0; i < n; ++i)
        if (!texts[i] || !_AddItem(texts[i], -1))
            failed = true;
    if (failed)
        App().Error(20046, "TyxListBox::AddItems");
}

// Two pairs a, 1 and b, 2 give a, tab, 1, tab, b, tab, 2, so each pair fills two columns. The
// caller frees the result with delete[].
char* TyxListBox::_AddStrValue(const char* const texts[5], const char* const values[5])
{
    std::string line;
    for (int i = 0; i < 5 && texts[i]; ++i) {
        if (i > 0)
            line += '\t';
        line += texts[i];
        line += '\t';
        line += values[i];
    }
    return CopyText(line.c_str());
}

void TyxListBox::AddFormatted(const char* const texts[5], const char* const values[5], const char* where)
{
    if (!texts[0]) {
        App().Error(20017, where);
        return;
    }
    char* line = _AddStrValue(texts, values);
    if (!line || !_AddItem(line, -1)) {
        delete[] line;
        App().Error(20035, "TyxListBox::AddStrValue");
        return;
    }
    // _AddItem stored its own copy, so the joined line is freed here as well as on failure.
    delete[] line;
}

void TyxListBox::AddStrValue(const char* t1, int v1, const char* t2, int v2, const char* t3, int v3,
                             const char* t4, int v4, const char* t5, int v5)
{
    if (!Select())
        return;
    const char* const texts[5] = {t1, t2, t3, t4, t5};
    const int numbers[5] = {v1, v2, v3, v4, v5};
    char buf[5][16];
    const char* values[5];
    for (int i = 0; i < 5; ++i) {
        std::snprintf(buf[i], sizeof buf[i], "%d", numbers[i]);
        values[i] = buf[i];
    }
    AddFormatted(texts, values, "TyxListBox::AddStrValue (int)");
}

void TyxListBox::AddStrValue(const char* t1, double v1, const char* t2, double v2, const char* t3, double v3,
                             const char* t4, double v4, const char* t5, double v5)
{
    if (!Select())
        return;
    const char* const texts[5] = {t1, t2, t3, t4, t5};
    const double numbers[5] = {v1, v2, v3, v4, v5};
    std::string buf[5];
    const char* values[5];
    for (int i = 0; i < 5; ++i) {
        // Measure first: %f writes a large double with all its digits, over 300 of them near the
        // top of the range, so no small fixed buffer would do.
        const int n = std::snprintf(nullptr, 0, "%f", numbers[i]);
        buf[i].resize(n > 0 ? std::size_t(n) : 0);
        // The size passed includes the terminating zero, which lands on the string's own
        // terminator.
        std::snprintf(buf[i].data(), buf[i].size() + 1, "%f", numbers[i]);
        values[i] = buf[i].c_str();
    }
    AddFormatted(texts, values, "TyxListBox::AddStrValue (double)");
}

void TyxListBox::DeleteItem(int nRow)
{
    if (!Select())
        return;
    const int slot = m_nClassCount;
    int count = 0;
    for (Item* i = m_pItem[slot]; i; i = i->m_pNext)
        ++count;
    if (nRow < 0 || nRow > count) {
        App().Error(20047, "TyxListBox::DeleteItem");
        return;
    }
    if (count == 0)
        return;
    // Row 0 stands for the last line: with three lines it becomes 3, and the loop below ends with
    // victim on the third and before on the second.
    const int row = nRow == 0 ? count : nRow;
    Item* before = nullptr;
    Item* victim = m_pItem[slot];
    for (int k = 1; k < row; ++k) {
        before = victim;
        victim = victim->m_pNext;
    }
    (before ? before->m_pNext : m_pItem[slot]) = victim->m_pNext;
    // When the last line goes, its predecessor becomes the bottom. If it was the only line, before
    // is null and both head and bottom end up null.
    if (victim == m_pBottom[slot])
        m_pBottom[slot] = before;
    // Without this the item's destructor would delete every line after it too.
    victim->m_pNext = nullptr;
    delete victim;
    --m_nItems;
}

void TyxListBox::DeleteItems()
{
    if (!Select())
        return;
    // Deleting the head frees the whole chain through the item's destructor.
    delete m_pItem[m_nClassCount];
    m_pItem[m_nClassCount] = nullptr;
    m_pBottom[m_nClassCount] = nullptr;
    m_nItems = 0;
}

int TyxListBox::ShowList(const char* lpszTitle, char* lpszSelection)
{
    if (!Select())
        return 0;
    const int slot = m_nClassCount;
    if (!m_pItem[slot]) {
        App().Error(20045, "TyxListBox::ShowList");
        return 0;
    }
    // The pointer stays in the slot and is used again by later calls without a title, so the text
    // must outlive this call.
    if (lpszTitle)
        m_pszTitel[slot] = lpszTitle;
    // Too many columns are reported here, before the dialog exists, so that
    // no error has to leave the dialog's callbacks.
    for (Item* i = m_pItem[slot]; i; i = i->m_pNext)
        if (TabCount(i->m_pszText) > kMaxTabs) {
            App().Error(20044, "TyxListBox::ShowList");
            break;
        }
    m_nItem = -1;
    // Once the program's frame is closed, nothing opens any more.
    if (TyxWindowMDI::GetFrame() && !quol::IsWindow(TyxWindowMDI::GetFrame()))
        return 0;
    quol::DialogBoxFromTemplate("IDD_TYXLISTBOX", TyxWindowMDI::GetFrame(), DlgPro);
    // m_nItem counts from 0 and the result from 1: index 2 returns 3, and -1 returns 0 for no
    // choice.
    const int r = m_nItem + 1;
    m_nItem = -1;
    if (r > 0 && m_pszSelektion[slot]) {
        if (lpszSelection)
            std::strcpy(lpszSelection, m_pszSelektion[slot]);
        delete[] m_pszSelektion[slot];
        m_pszSelektion[slot] = nullptr;
    }
    return r;
}

int TyxListBox::Save(const char* fileName)
{
    if (!Select())
        return 0;
    return OnSave(fileName);
}

BOOL CALLBACK TyxListBox::DlgPro(HWND hDlg, UINT msg, WPARAM wParam, LPARAM)
{
    switch (msg) {
    case WM_INITDIALOG:
        quol::CenterDialogOnScreen(hDlg);
        quol::PrepareListBox(hDlg, kList);
        // The tab stops must be set before the lines go in, because _InsertItems derives the
        // scroll width from them.
        OnCreate(hDlg);
        _InsertItems(hDlg);
        if (m_posx != -1 && m_posy != -1)
            quol::MoveDialog(hDlg, m_posx, m_posy);
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK:
            // OnOK reads the selection from the list, so it has to run before OnCancel ends the
            // dialog.
            OnOK(hDlg);
            OnCancel(hDlg);
            return TRUE;
        case IDCANCEL:
            // Closing this way does not clear m_nItem, so a line kept by an earlier double click
            // is still returned by ShowList().
            OnCancel(hDlg);
            return TRUE;
        case kSave:
            OnSave(nullptr);
            // The clicked button kept the focus and with it the Return key;
            // the list takes it back, so Return is OK again.
            quol::SetFocus(quol::GetDlgItem(hDlg, kList));
            return TRUE;
        case kList:
            // A double click keeps the line as the choice; the dialog stays open.
            if (HIWORD(wParam) == quol::LBN_DBLCLK)
                OnOK(hDlg);
            return TRUE;
        default:
            return FALSE;
        }
    default:
        return FALSE;
    }
}

void TyxListBox::OnOK(HWND hDlg)
{
    const int slot = m_nClassCount;
    m_nItem = quol::ListGetCurSel(quol::GetDlgItem(hDlg, kList));
    if (m_nItem < 0)
        return;
    Item* item = m_pItem[slot];
    // The list index is used as a position in the chain, which holds because _InsertItems adds the
    // lines in chain order.
    for (int k = 0; item && k < m_nItem; ++k)
        item = item->m_pNext;
    if (!item) {
        m_nItem = -1;
        return;
    }
    delete[] m_pszSelektion[slot];
    m_pszSelektion[slot] = CopyText(item->m_pszText);
}

void TyxListBox::OnCancel(HWND hDlg)
{
    // The position is read while the dialog still exists, for the next one to open there.
    if (QWidget* dialog = quol::WidgetOf(hDlg)) {
        m_posx = dialog->x();
        m_posy = dialog->y();
    }
    quol::EndDialog(hDlg, 0);
    ResetTabs(m_NumTab, m_npTabArray, kMaxTabs);
}

// Finds the widest text of each column over all lines, adds the widths up to positions and
// converts these to the units of the tab stops. Text after a line's last tab is not measured, as
// no stop follows it.
void TyxListBox::OnCreate(HWND hDlg)
{
    const int slot = m_nClassCount;
    if (m_pszTitel[slot])
        quol::SetWindowText(hDlg, m_pszTitel[slot]);
    ResetTabs(m_NumTab, m_npTabArray, kMaxTabs);

    HWND list = quol::GetDlgItem(hDlg, kList);
    bool tooMany = false;
    for (Item* i = m_pItem[slot]; i && !tooMany; i = i->m_pNext) {
        const char* start = i->m_pszText;
        int k = 0;
        for (const char* p = start; *p; ++p) {
            if (*p != '\t')
                continue;
            // The fifteenth tab would index past the array, so measuring ends here for this line
            // and all that follow.
            if (++k > kMaxTabs) {
                // Already reported by ShowList.
                tooMany = true;
                break;
            }
            m_NumTab = std::max(m_NumTab, k);
            const int w = quol::ListTextWidth(list, start, std::size_t(p - start));
            m_npTabArray[k - 1] = std::max(m_npTabArray[k - 1], w);
            start = p + 1;
        }
        // A line without tabs counts as text of the first column and can widen it.
        if (k == 0)
            m_npTabArray[0] = std::max(m_npTabArray[0], quol::ListTextWidth(list, start, std::strlen(start)));
    }
    // Widths become positions: columns of 80 and 40 give stops at 80 and 120.
    for (int i = 1; i < kMaxTabs && m_npTabArray[i] != -1; ++i)
        m_npTabArray[i] += m_npTabArray[i - 1];
    // At least 1, as it is used as a divisor below.
    const int b = std::max(1, quol::SystemDialogBaseUnitX());
    for (int i = 0; i < kMaxTabs; ++i) {
        if (m_npTabArray[i] == -1)
            continue;
        // Integer arithmetic: with b = 8 the positions 80 and 120 become 70 and 105, and two tabs
        // add 4 / 8 = 0.
        m_npTabArray[i] = m_npTabArray[i] * 7 / b;
        m_npTabArray[i] += (2 * m_NumTab) / b;
    }
    quol::ListSetTabStops(list, m_NumTab, m_npTabArray);
}

void TyxListBox::_InsertItems(HWND hDlg)
{
    HWND list = quol::GetDlgItem(hDlg, kList);
    for (Item* i = m_pItem[m_nClassCount]; i; i = i->m_pNext)
        quol::ListAddString(list, i->m_pszText);
    quol::ListSetCurSel(list, 0);
    quol::ListSetHorizontalExtent(list, _HorizontalExtent(hDlg));
}

int TyxListBox::_HorizontalExtent(HWND hDlg)
{
    HWND list = quol::GetDlgItem(hDlg, kList);
    int stops[kMaxTabs];
    int set = 0;
    // Twice the stored stops, so 70 and 105 are measured as 140 and 210.
    for (int i = 0; i < kMaxTabs && m_npTabArray[i] != -1; ++i)
        stops[set++] = 2 * m_npTabArray[i];
    int widest = -1;
    for (Item* i = m_pItem[m_nClassCount]; i; i = i->m_pNext) {
        if (!i->m_pszText[0])
            continue;
        // Never more stops than were filled in above, even for a line with too many tabs.
        const int tabs = std::min(TabCount(i->m_pszText), set);
        widest = std::max(widest, quol::ListTabbedTextWidth(list, i->m_pszText, tabs, stops) & 0xffff);
    }
    // Still -1 when every line is empty; then there is nothing to scroll.
    if (widest < 0)
        return 0;
    return widest + quol::VerticalScrollBarWidth();
}

// Returns 1 only when every line was written and the file closed without error. Leaving the file
// name dialog without a name returns 0 with no message.
int TyxListBox::OnSave(const char* fileName)
{
    TyxFile file(fileName, "wb");
    if (!fileName && !file.GetFilenameInteractive(FT_ASW, 0))
        return 0;
    if (!file.Open(nullptr, nullptr)) {
        App().ErrorMsg(20014, "TyxListBox Fehler!");
        return 0;
    }
    // Text mode: every line ends with CR LF.
    bool ok = true;
    for (Item* i = m_pItem[m_nClassCount]; i && ok; i = i->m_pNext) {
        const unsigned n = static_cast<unsigned>(std::strlen(i->m_pszText));
        ok = file.Write(i->m_pszText, n) == n && file.Write("\r\n", 2) == 2;
    }
    // Close() comes first in the condition so that the file is closed even after a failed write.
    if (!file.Close() || !ok) {
        App().ErrorMsg(20014, "TyxListBox Fehler!");
        return 0;
    }
    return 1;
}
