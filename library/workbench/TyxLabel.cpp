#include "TyxLabel.h"

#include "TyxApplication.h"

TyxLabel::TyxLabel(UINT n) { init(n); }

TyxLabel::TyxLabel(const TyxLabel& other) : m_Label(other.m_Label) {}

TyxLabel& TyxLabel::operator=(const TyxLabel& other)
{
    m_Label = other.m_Label;
    return *this;
}

TyxLabel::~TyxLabel() {}

void TyxLabel::init(UINT n)
{
    m_Label.assign(n, 0);
    for (UINT i = 0; i < n; ++i)
        m_Label[i] = i;
}

void TyxLabel::Aequi_Label(UINT n1, UINT n2)
{
    const UINT size = static_cast<UINT>(m_Label.size());
    // size - 1 wraps for an empty table, which then rejects every pair.
    if (n1 > size - 1 || n2 > size - 1 || size == 0) {
        LibraryApplication().Error(20070, "TyxLabel::Aequi_Label");
        return;
    }
    const DWORD r1 = m_Label[n1];
    const DWORD r2 = m_Label[n2];
    const DWORD hi = r1 > r2 ? r1 : r2;
    const DWORD lo = r1 > r2 ? r2 : r1;
    if (hi == lo)
        return;
    // Every entry holds its representative, which is never above the entry's
    // own index, so members of hi's class sit at hi and above.
    DWORD* e = m_Label.data();
    for (UINT i = hi; i < size; ++i)
        if (e[i] == hi)
            e[i] = lo;
}

void TyxLabel::Aequi_End()
{
    const UINT size = static_cast<UINT>(m_Label.size());
    DWORD* e = m_Label.data();
    DWORD next = 1;
    for (UINT i = 2; i < size; ++i) {
        if (e[i] != i)
            continue;
        ++next;
        // Final numbers never exceed their index, so a renumbered entry below
        // a later representative cannot be mistaken for it.
        for (UINT j = i; j < size; ++j)
            if (e[j] == i)
                e[j] = next;
    }
}
