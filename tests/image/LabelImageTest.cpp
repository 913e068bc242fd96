/*
 * Checks an image whose pixels are signed 32-bit labels, and the template behind it with byte,
 * signed char, double and float values. The tests fill an image with clear or setPixel, then
 * compare the queries and the raw array with hand-counted results. Listings go through a temporary
 * folder: WriteAsc writes a file, which is read back as text. Many failures are tried twice, as a
 * reported error and, inside a ReportScope of 0, as a plain return value.
 */
#include "ImageTestUtil.h"

#include <cstdint>
#include <limits>
#include <sstream>
#include <type_traits>

using namespace imgtest;

namespace {

TEST(LabelImage, SizeClearAndQueries)
{
    TyxLabelImage img(3, 2);
    EXPECT_EQ(img.getBitsPerPixel(), 255);
    EXPECT_EQ(img.getSize().cx, 3);
    EXPECT_EQ(img.getSize().cy, 2);
    img.clear(7);
    EXPECT_EQ(img.getNumOfLabels(7), 6);
    EXPECT_EQ(img.getMin(), 7);
    EXPECT_EQ(img.getMax(), 7);
    img.setPixel(2, 1, 5);
    // Values lie row by row from the top: index = row * width + column, here 1 * 3 + 2 = 5.
    EXPECT_EQ(img.getData()[5], 5); // the last value of the array
    img.setPixel(0, 1, -40);
    EXPECT_EQ(img.getData()[3], -40);
    EXPECT_EQ(img.getNumOfLabels(7), 4);
    EXPECT_EQ(img.getMin(), -40);
    EXPECT_EQ(img.getMax(), 7);
    EXPECT_EQ(img.getPixel(2, 1), 5);

    TyxLabelImage fromSize(SIZE{4, 1});
    EXPECT_EQ(fromSize.getSize().cx, 4);
    ASSERT_NE(fromSize.getData(), nullptr);
    fromSize.setSize(2, 5);
    EXPECT_EQ(fromSize.getSize().cy, 5);
    fromSize.clear(1);
    EXPECT_EQ(fromSize.getNumOfLabels(1), 10);
    // One zero dimension empties the whole image, so the height reads 0 as well, not the 5 passed
    // in.
    fromSize.setSize(0, 5);
    EXPECT_EQ(fromSize.getData(), nullptr);
    EXPECT_EQ(fromSize.getSize().cx, 0);
    EXPECT_EQ(fromSize.getSize().cy, 0);
}

TEST(LabelImage, RangeAndMissingValues)
{
    TyxLabelImage img(3, 2);
    img.clear(1);
    const struct {
        // Each pair breaks one bound. Column 3 of row 0 would land on index 3, a value that exists
        // at (0, 1), so a check of the index alone would let it through.
        int col, row;
    } outside[] = {{3, 0}, {-1, 0}, {0, 2}, {0, -1}};
    for (const auto& c : outside) {
        char get[100], set[100];
        // The literal is split after \xDF because a hex escape takes every hex digit that follows,
        // and the e of "erhalb" is one.
        std::snprintf(get, sizeof get, "TyxImgTemp::getPixel(%d, %d) liegt au\xDF" "erhalb des Bildes!", c.col, c.row);
        std::snprintf(set, sizeof set, "TyxImgTemp::setPixel(%d, %d) liegt au\xDF" "erhalb des Bildes!", c.col, c.row);
        ExpectFormatted(get, [&] { img.getPixel(c.col, c.row); });
        ExpectFormatted(set, [&] { img.setPixel(c.col, c.row, 9); });
        // Declared after the two checks that expect a message, so that only the calls below run
        // with reporting off: the read yields 0 and the write changes nothing.
        ReportScope off(0);
        EXPECT_EQ(img.getPixel(c.col, c.row), 0);
        img.setPixel(c.col, c.row, 9);
    }
    EXPECT_EQ(img.getNumOfLabels(1), 6); // index 3 exists, but (3, 0) is outside

    TyxLabelImage none;
    EXPECT_EQ(none.getData(), nullptr);
    ExpectError(20023, "TyxImgTemp::clear", [&] { none.clear(0); });
    ExpectError(20023, "TyxImgTemp::getPixel", [&] { none.getPixel(0, 0); });
    ExpectError(20023, "TyxImgTemp::setPixel", [&] { none.setPixel(0, 0, 1); });
    ExpectError(20023, "TyxImgTemp<T>::WriteAsc", [&] { none.WriteAsc("x.asc"); });
    // Without values the two results are crossed, maximum at the lowest label and minimum at the
    // highest. The lowest is written as a subtraction because 2147483648 does not fit a 32-bit
    // long before the minus applies.
    EXPECT_EQ(none.getMax(), -2147483647L - 1);
    EXPECT_EQ(none.getMin(), 2147483647L);
    EXPECT_EQ(none.getNumOfLabels(0), 0);
    ReportScope off(0);
    EXPECT_EQ(none.WriteAsc("x.asc"), 0);
    TyxLabelImage huge(100000, 100000); // beyond the image limit: no values, no crash
    EXPECT_EQ(huge.getData(), nullptr);
    EXPECT_EQ(huge.getSize().cx, 0);
}

TEST(LabelImage, CopiesOwnTheirValues)
{
    // On the heap, so that the source can be deleted while its copies are still in use.
    TyxLabelImage* first = new TyxLabelImage(2, 2);
    first->clear(3);
    TyxLabelImage copy(*first);
    EXPECT_NE(copy.getData(), first->getData());
    first->setPixel(0, 0, 99);
    EXPECT_EQ(copy.getPixel(0, 0), 3);
    TyxLabelImage assigned;
    assigned = *first;
    // The reference makes source and target the same object; an assignment that freed its values
    // before copying would lose the 99 checked below.
    TyxLabelImage& same = assigned;
    assigned = same; // assignment to itself
    EXPECT_EQ(assigned.getPixel(0, 0), 99);
    delete first; // the copies keep their values
    EXPECT_EQ(copy.getNumOfLabels(3), 4);
    EXPECT_EQ(assigned.getNumOfLabels(99), 1);
    TyxLabelImage empty;
    assigned = empty;
    EXPECT_EQ(assigned.getData(), nullptr);
}

TEST(LabelImage, AsciiListing)
{
    ReportScope off(0);
    TempDir dir;
    const std::string name = dir.file("l.asc");
    TyxLabelImage img(2, 1);
    img.setPixel(0, 0, 3);
    img.setPixel(1, 0, -1);
    ASSERT_EQ(img.WriteAsc(name.c_str()), 1);
    EXPECT_EQ(ReadAll(name), "3 -1 \r\n");
    TyxLabelImage two(2, 2);
    two.clear(2147483647L);
    // The smallest label is also the longest in text, 11 characters with its sign.
    two.setPixel(1, 1, -2147483647L - 1);
    ASSERT_EQ(two.WriteAsc(name.c_str()), 1);
    EXPECT_EQ(ReadAll(name), "2147483647 2147483647 \r\n2147483647 -2147483648 \r\n");
    EXPECT_EQ(img.WriteAsc(dir.file("no/folder/l.asc").c_str()), 0);
}

// Labels are signed 32-bit values on every platform: the extremes of that
// range are their own minimum and maximum.
static_assert(std::is_same_v<decltype(TyxLabelImage().getMin()), std::int32_t>);
// A label type of long would fail here where long has 64 bits. decltype does not evaluate its
// operand, so no image is built.
static_assert(std::is_same_v<std::remove_pointer_t<decltype(TyxLabelImage().getData())>, std::int32_t>);

TEST(LabelImage, ThirtyTwoBitExtremes)
{
    for (std::int32_t v : {std::numeric_limits<std::int32_t>::min(), -1, 0, std::numeric_limits<std::int32_t>::max()}) {
        TyxLabelImage one(1, 1);
        one.setPixel(0, 0, v);
        // With a single pixel, a search that started from 0 would be caught: for -1 it would give
        // a maximum of 0.
        EXPECT_EQ(one.getMin(), v);
        EXPECT_EQ(one.getMax(), v);
        EXPECT_EQ(one.getNumOfLabels(v), 1);
    }
}

// The listing of other value types: bytes as numbers, floating point exactly.
TEST(ImgTemp, ListingsOfOtherTypes)
{
    ReportScope off(0);
    TempDir dir;
    const std::string name = dir.file("t.asc");

    TyxImgTemp<BYTE> bytes(4, 1);
    const BYTE b[] = {65, 7, 0, 255}; // 'A', BEL, NUL: numbers, not characters
    for (int i = 0; i < 4; ++i)
        bytes.setPixel(i, 0, b[i]);
    ASSERT_EQ(bytes.WriteAsc(name.c_str()), 1);
    EXPECT_EQ(ReadAll(name), "65 7 0 255 \r\n");

    TyxImgTemp<signed char> small(2, 1);
    small.setPixel(0, 0, -5);
    small.setPixel(1, 0, 127);
    ASSERT_EQ(small.WriteAsc(name.c_str()), 1);
    EXPECT_EQ(ReadAll(name), "-5 127 \r\n");

    // 0.1 and 1/3 have no exact binary form and can need 17 significant digits to come back
    // unchanged; the tiny and the huge value would suffer from a fixed number of decimals.
    const double d[] = {0.1, 1.0 / 3.0, -2.5e-300, 123456789.123456789, 1e22};
    TyxImgTemp<double> doubles(5, 1);
    for (int i = 0; i < 5; ++i)
        doubles.setPixel(i, 0, d[i]);
    ASSERT_EQ(doubles.WriteAsc(name.c_str()), 1);
    std::istringstream in(ReadAll(name));
    for (double want : d) {
        std::string word;
        in >> word;
        // Compares the parsed number, not its spelling, so that any notation passes that leads
        // back to the same double.
        EXPECT_EQ(std::strtod(word.c_str(), nullptr), want) << word;
    }

    TyxImgTemp<float> floats(1, 1);
    floats.setPixel(0, 0, 0.1f);
    ASSERT_EQ(floats.WriteAsc(name.c_str()), 1);
    // strtof rounds to float as the stored value was; parsed as a double, a text of 0.1 would
    // differ from 0.1f.
    EXPECT_EQ(std::strtof(ReadAll(name).c_str(), nullptr), 0.1f);
}

} // namespace
