// Equivalence table of two-pass connected-component labelling. Entry i is the
// label that provisional label i stands for: while labels are merged it is the
// smallest provisional label of i's class, after Aequi_End the final number
// (0 and 1 keep their classes, further classes get 2, 3, ... in the order of
// their smallest provisional label).
#pragma once

#include "quol_types.h"

#include <vector>

class QUOL_API TyxLabel {
public:
    TyxLabel(UINT n = 256);
    TyxLabel(const TyxLabel& other);
    TyxLabel& operator=(const TyxLabel& other);
    ~TyxLabel();

    // n entries, entry i = i; whatever the table held before is dropped.
    void init(UINT n);
    // n1 and n2 are one component. Error 20070 when either is outside the table.
    void Aequi_Label(UINT n1, UINT n2);
    // Turns the representatives into consecutive final labels.
    void Aequi_End();

    // Entry i; i must be below the table size (not checked).
    UINT operator[](UINT i) { return m_Label[i]; }
    UINT GetValue_Label(UINT i) { return m_Label[i]; }

private:
    std::vector<DWORD> m_Label;
};
