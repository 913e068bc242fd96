#include "TyxLabelImage.h"

#include "FormatIo.h"

namespace quol::fmt {

int WriteTextListing(const char* name, const std::string& text)
{
    TyxFile file(NULL, "wb");
    std::string target;
    if (!NameForWriting(file, name, FT_ASC, target) || !OpenTextForWriting(file, target))
        return 0;
    return WriteAndClose(file, text);
}

} // namespace quol::fmt

TyxLabelImage::~TyxLabelImage() {}

namespace {
// Labels are 32-bit values, whatever the width of long.
constexpr long kMaxLabel = 2147483647L;
constexpr long kMinLabel = -2147483647L - 1;
} // namespace

long TyxLabelImage::getNumOfLabels(long label)
{
    const long* v = getData();
    const std::size_t n = v ? static_cast<std::size_t>(m_cx) * static_cast<std::size_t>(m_cy) : 0;
    long count = 0;
    for (std::size_t i = 0; i < n; ++i)
        count += v[i] == label;
    return count;
}

long TyxLabelImage::getMin()
{
    const long* v = getData();
    const std::size_t n = v ? static_cast<std::size_t>(m_cx) * static_cast<std::size_t>(m_cy) : 0;
    long result = kMaxLabel;
    for (std::size_t i = 0; i < n; ++i)
        if (v[i] < result)
            result = v[i];
    return result;
}

long TyxLabelImage::getMax()
{
    const long* v = getData();
    const std::size_t n = v ? static_cast<std::size_t>(m_cx) * static_cast<std::size_t>(m_cy) : 0;
    long result = kMinLabel;
    for (std::size_t i = 0; i < n; ++i)
        if (v[i] > result)
            result = v[i];
    return result;
}
