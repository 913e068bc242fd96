// An image of signed 32-bit label numbers, beyond the 256 values of a
// grey-value image, with counting and range queries.
#pragma once

#include "TyxImgTemp.h"

class TyxLabelImage : public TyxImgTemp<long> {
public:
    TyxLabelImage(unsigned long cx = 0, unsigned long cy = 0) : TyxImgTemp<long>(cx, cy) {}
    TyxLabelImage(SIZE size) : TyxImgTemp<long>(size) {}
    TyxLabelImage(const TyxLabelImage& other) : TyxImgTemp<long>(other) {}
    TyxLabelImage& operator=(const TyxLabelImage& other)
    {
        TyxImgTemp<long>::operator=(other);
        return *this;
    }
    virtual ~TyxLabelImage();

    // How many values equal `label`.
    long getNumOfLabels(long label);
    // Smallest and largest value; 2147483647 and -2147483648 without values.
    long getMin();
    long getMax();
};
