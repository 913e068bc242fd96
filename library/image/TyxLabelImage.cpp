/*
 * Text listings are written either from one finished string or row by row through a chunked
 * buffer. Both ways first settle the file name and open the file, and return 0 if either step
 * fails. The label queries are independent of this: each makes one pass over the pixels and caches
 * nothing, so its result is that of the moment of the call.
 */
#include "TyxLabelImage.h"

#include "FormatIo.h"

namespace quol::fmt {

int WriteTextListing(const char* name, const std::string& text)
{
    TyxFile file(NULL, "wb");
    std::string target;
    if (!NameForWriting(file, name, FT_ASC, target) || !OpenTextForWriting(file, target))
        return 0;
    return WriteTextAndClose(file, target, text);
}

int WriteTextListingRows(const char* name, long rows, const std::function<void(std::string&, long)>& row)
{
    TyxFile file(NULL, "wb");
    std::string target;
    if (!NameForWriting(file, name, FT_ASC, target) || !OpenTextForWriting(file, target))
        return 0;
    ChunkedWriter out(file);
    for (long r = 0; r < rows; ++r) {
        row(out.Buffer(), r);
        out.Flush();
    }
    // The loop checks no result, so Close alone decides between 1 and the error message naming the
    // target.
    if (out.Close())
        return 1;
    LibraryApplication().ErrorMsg(20005, target.c_str());
    return 0;
}

} // namespace quol::fmt

TyxLabelImage::~TyxLabelImage() {}

#include <limits>

namespace {
constexpr std::int32_t kMaxLabel = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMinLabel = std::numeric_limits<std::int32_t>::min();
} // namespace

std::int32_t TyxLabelImage::getNumOfLabels(std::int32_t label)
{
    const std::int32_t* v = getData();
    // Both sides are widened before multiplying, so the product is formed in size_t; without data
    // n is 0.
    const std::size_t n = v ? static_cast<std::size_t>(m_cx) * static_cast<std::size_t>(m_cy) : 0;
    std::int32_t count = 0;
    for (std::size_t i = 0; i < n; ++i)
        count += v[i] == label;
    return count;
}

std::int32_t TyxLabelImage::getMin()
{
    const std::int32_t* v = getData();
    const std::size_t n = v ? static_cast<std::size_t>(m_cx) * static_cast<std::size_t>(m_cy) : 0;
    // Starting from the largest value lets a smaller pixel replace it: 7, -2, 5 gives 7, then -2.
    std::int32_t result = kMaxLabel;
    for (std::size_t i = 0; i < n; ++i)
        if (v[i] < result)
            result = v[i];
    return result;
}

std::int32_t TyxLabelImage::getMax()
{
    const std::int32_t* v = getData();
    const std::size_t n = v ? static_cast<std::size_t>(m_cx) * static_cast<std::size_t>(m_cy) : 0;
    std::int32_t result = kMinLabel;
    for (std::size_t i = 0; i < n; ++i)
        if (v[i] > result)
            result = v[i];
    return result;
}
