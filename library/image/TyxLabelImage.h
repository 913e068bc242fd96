// An image of signed 32-bit label numbers, beyond the 256 values of a
// grey-value image, with counting and range queries.
#pragma once

#include "quol_types.h"

#include "TyxImgTemp.h"

#include <cstdint>

// Labels are exactly 32 bits on every platform (a long has 64 on Linux).
class QUOL_API TyxLabelImage : public TyxImgTemp<std::int32_t> {
public:
    TyxLabelImage(unsigned long cx = 0, unsigned long cy = 0) : TyxImgTemp<std::int32_t>(cx, cy) {}
    TyxLabelImage(SIZE size) : TyxImgTemp<std::int32_t>(size) {}
    TyxLabelImage(const TyxLabelImage& other) : TyxImgTemp<std::int32_t>(other) {}
    TyxLabelImage& operator=(const TyxLabelImage& other)
    {
        TyxImgTemp<std::int32_t>::operator=(other);
        return *this;
    }
    virtual ~TyxLabelImage();

    // How many values equal `label`.
    std::int32_t getNumOfLabels(std::int32_t label);
    // Smallest and largest value; 2147483647 and -2147483648 without values.
    std::int32_t getMin();
    std::int32_t getMax();
};
