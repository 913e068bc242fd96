// Asks for the nine coefficients of a 3 x 3 convolution matrix in a small
// modal dialog, proposing the identity kernel or the caller's matrix.
#pragma once

#include "quol_types.h"

class QUOL_API TyxConvolution {
public:
    TyxConvolution();
    TyxConvolution(const TyxConvolution& other);
    TyxConvolution& operator=(const TyxConvolution& other);
    virtual ~TyxConvolution();

    // 1 after "OK" (the entered values are in matrix), 0 after "Abbrechen"
    // (matrix unchanged). bUseValues: propose matrix instead of the identity.
    int GetValue(double matrix[3][3], int bUseValues);

protected:
    static BOOL CALLBACK DlgPro(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam);

    // Entry k - 1 belongs to the field with control id k.
    static double TmpValue[9];
    static int numElem;
    static int ValueOk;
    static DLGPROC lpfnDlgPro;
};
