// An image of values of any type T in a plain heap array (row by row from
// the top, value (col, row) at col + row * width). It has no DIB block and
// cannot be shown in a window.
#pragma once

#include "quol_types.h"

#include "DibLayout.h"
#include "TyxAbstractImage.h"
#include "TyxApplication.h"
#include "TyxFile.h"

#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <new>
#include <sstream>
#include <string>
#include <type_traits>

namespace quol::fmt {
// Name or save dialog (FT_ASC), then the text file with message 20005 when it
// cannot be created. 1 when `text` was written completely.
QUOL_API int WriteTextListing(const char* name, const std::string& text);
// The same for a listing of `rows` lines made one after another by `row`,
// which appends line r to the text it is given: written in pieces, so that
// the listing of a large image is never held in memory as a whole.
QUOL_API int WriteTextListingRows(const char* name, long rows, const std::function<void(std::string&, long)>& row);

// One value of a listing: integers (bytes too) as decimal numbers, floating
// point with as many digits as reading it back needs.
template <class T>
void AppendListingValue(std::string& out, const T& value)
{
    if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
        out += std::to_string(static_cast<long long>(value));
    } else if constexpr (std::is_integral_v<T>) {
        out += std::to_string(static_cast<unsigned long long>(value));
    } else if constexpr (std::is_floating_point_v<T>) {
        char text[64];
        std::snprintf(text, sizeof text, "%.*Lg", std::numeric_limits<T>::max_digits10, static_cast<long double>(value));
        out += text;
    } else {
        std::ostringstream text;
        text << value;
        out += text.str();
    }
}
} // namespace quol::fmt

template <class T>
class QUOL_API TyxImgTemp : public TyxAbstractImage {
public:
    TyxImgTemp(unsigned long cx = 0, unsigned long cy = 0) : TyxAbstractImage(0, 0, 255), m_pData(nullptr)
    {
        alloc(static_cast<int>(cx), static_cast<int>(cy));
    }
    TyxImgTemp(SIZE size) : TyxAbstractImage(0, 0, 255), m_pData(nullptr) { alloc(size.cx, size.cy); }
    TyxImgTemp(const TyxImgTemp& other) : TyxAbstractImage(0, 0, 255), m_pData(nullptr) { copyFrom(other); }
    TyxImgTemp& operator=(const TyxImgTemp& other)
    {
        if (this != &other) {
            delete[] m_pData;
            m_pData = nullptr;
            copyFrom(other);
        }
        return *this;
    }

    using TyxAbstractImage::getSize;
    virtual void setSize(SIZE size) override { setSize(size.cx, size.cy); }
    // The values are undefined afterwards until the caller writes them.
    virtual void setSize(long cx, long cy) override
    {
        delete[] m_pData;
        m_pData = nullptr;
        alloc(static_cast<int>(cx), static_cast<int>(cy));
    }
    using TyxAbstractImage::getBitsPerPixel;

    virtual ~TyxImgTemp()
    {
        delete[] m_pData;
        m_pData = nullptr;
    }

    virtual T getPixel(int col, int row)
    {
        if (!m_pData) {
            LibraryApplication().Error(20023, "TyxImgTemp::getPixel");
            return T(0);
        }
        if (col < 0 || col >= m_cx || row < 0 || row >= m_cy) {
            if (TyxApplication::bReportErr == 1)
                // A hex escape: the same byte whichever compiler reads the installed header.
                throwOutside("TyxImgTemp::getPixel(%d, %d) liegt au\xDF" "erhalb des Bildes!", col, row);
            return T(0);
        }
        return m_pData[index(col, row)];
    }

    virtual void setPixel(int col, int row, T value)
    {
        if (!m_pData) {
            LibraryApplication().Error(20023, "TyxImgTemp::setPixel");
            return;
        }
        if (col < 0 || col >= m_cx || row < 0 || row >= m_cy) {
            if (TyxApplication::bReportErr == 1)
                throwOutside("TyxImgTemp::setPixel(%d, %d) liegt au\xDF" "erhalb des Bildes!", col, row);
            return;
        }
        m_pData[index(col, row)] = value;
    }

    virtual void clear(T value)
    {
        if (!m_pData) {
            LibraryApplication().Error(20023, "TyxImgTemp::clear");
            return;
        }
        for (int row = 0; row < m_cy; ++row)
            for (int col = 0; col < m_cx; ++col)
                setPixel(col, row, value);
    }

    // Every value followed by one space, one line per row, lines ending CR LF.
    virtual int WriteAsc(const char* name)
    {
        if (!m_pData) {
            LibraryApplication().Error(20023, "TyxImgTemp<T>::WriteAsc");
            return 0;
        }
        return quol::fmt::WriteTextListingRows(name, m_cy, [this](std::string& text, long row) {
            for (int col = 0; col < m_cx; ++col) {
                quol::fmt::AppendListingValue(text, getPixel(col, static_cast<int>(row)));
                text += ' ';
            }
            text += "\r\n";
        });
    }

    virtual T* getData() { return m_pData; }

    // A new, uninitialised array for cx x cy values; none (size 0 x 0) for an
    // empty or impossible size.
    virtual void alloc(int cx, int cy)
    {
        setSizeFields(0, 0);
        if (cx <= 0 || cy <= 0)
            return;
        const unsigned long long count = static_cast<unsigned long long>(cx) * static_cast<unsigned long long>(cy);
        if (count > quol::kMaxImageBlockBytes / sizeof(T) || !(m_pData = new (std::nothrow) T[count])) {
            LibraryApplication().Error(20035, "TyxImgTemp::alloc");
            return;
        }
        setSizeFields(cx, cy);
    }

protected:
    void setSizeFields(long cx, long cy) { TyxAbstractImage::setSize(cx, cy); }
    std::size_t index(int col, int row) const
    {
        return static_cast<std::size_t>(col) + static_cast<std::size_t>(row) * static_cast<std::size_t>(m_cx);
    }
    void copyFrom(const TyxImgTemp& other)
    {
        if (!other.m_pData) {
            setSizeFields(0, 0);
            return;
        }
        alloc(other.m_cx, other.m_cy);
        if (m_pData)
            std::memcpy(static_cast<void*>(m_pData), other.m_pData,
                        sizeof(T) * static_cast<std::size_t>(m_cx) * static_cast<std::size_t>(m_cy));
    }
    [[noreturn]] static void throwOutside(const char* format, int col, int row)
    {
        char text[160];
        std::snprintf(text, sizeof text, format, col, row);
        throw TyxException(text, 0);
    }

    T* m_pData;
};
