// TyxConvolution: the 3x3 matrix dialog, and the number formatting and
// parsing rules of its fields.
#include "DialogTestSupport.h"
#include "NumberText.h"
#include "TyxConvolution.h"

#include <QWidget>

#include <cmath>
#include <vector>

namespace {

using Fields = std::vector<std::string>;

struct Result {
    // Stays -1 if the callback below never runs, so it can't be mistaken for the 1 of OK or the 0
    // of Abbrechen.
    int ok = -1;
    double m[3][3];
};

Result Ask(ScriptedUser& user, int bUseValues, double start)
{
    Result r;
    // Every element starts with a known value, so a test can tell what the dialog wrote from what
    // it left alone.
    for (auto& row : r.m)
        for (double& v : row)
            v = start;
    RunWith(user, [&](LessonApplication&) {
        TyxConvolution dialog;
        r.ok = dialog.GetValue(r.m, bUseValues);
    });
    return r;
}

TEST(MatrixDialog, ProposesTheIdentityAndOkReturnsIt)
{
    ScriptedUser user;
    user.Matrix({});
    const Result r = Ask(user, 0, 7.0);
    EXPECT_EQ(r.ok, 1);
    for (int k = 0; k < 9; ++k)
        EXPECT_EQ(r.m[k / 3][k % 3], k == 4 ? 1.0 : 0.0) << "element " << k;
    // The size is asserted first because the next line indexes the list.
    ASSERT_EQ(user.Matrices().size(), 1u);
    EXPECT_EQ(user.Matrices()[0], (Fields{"0.", "0.", "0.", "0.", "1.", "0.", "0.", "0.", "0."}));
}

TEST(MatrixDialog, ProposesTheCallersValuesWithNineDigits)
{
    ScriptedUser user;
    user.Matrix({});
    const Result r = Ask(user, 1, 0.111111111);
    EXPECT_EQ(r.ok, 1);
    ASSERT_EQ(user.Matrices().size(), 1u);
    // The proposal is eleven characters long, but the dialog reads nine back: "0.1111111", seven
    // ones after the point.
    EXPECT_EQ(user.Matrices()[0], Fields(9, "0.111111111"));
    // Read back by its first nine characters.
    EXPECT_DOUBLE_EQ(r.m[2][2], 0.1111111);
}

TEST(MatrixDialog, FieldsAreReadByTheirFirstNineCharactersInMatrixOrder)
{
    ScriptedUser user;
    user.Matrix({"1", "-2.5", "abc", "1.23456789123", " 4x", "", "1e2", "-0.5e-1", "+.25"});
    const Result r = Ask(user, 0, 0.0);
    EXPECT_EQ(r.ok, 1);
    // "1.23456789123" is cut to "1.2345678"; "abc" and the empty field give 0, and " 4x" gives 4.
    const double expected[9] = {1, -2.5, 0, 1.2345678, 4, 0, 100, -0.05, 0.25};
    for (int k = 0; k < 9; ++k)
        EXPECT_DOUBLE_EQ(r.m[k / 3][k % 3], expected[k]) << "field " << k + 1;
}

TEST(MatrixDialog, AbbrechenLeavesTheMatrixAndEscapeOrCloseBoxDoNothing)
{
    ScriptedUser user;
    // The steps are scripted before Ask runs: Escape, then the close box, then a look at the
    // dialog, which must still be there for the answer queued next.
    user.MatrixEscape().MatrixCloseBox().CheckDialog("MATRIX3X3", "still open", [](QWidget* d) {
        EXPECT_TRUE(d->isVisible());
    });
    // Fields of 5 and a start value of 3 differ from each other and from the identity, so a wrong
    // write would show.
    user.Matrix(Fields(9, "5"), false);
    const Result r = Ask(user, 0, 3.0);
    EXPECT_EQ(r.ok, 0);
    for (const auto& row : r.m)
        for (double v : row)
            EXPECT_EQ(v, 3.0);
}

TEST(MatrixDialog, FormatsLikeTheRuntimesGcvt)
{
    struct Case {
        double value;
        const char* text;
    };
    // Trailing zeros go but the point stays, and exponents have three digits. 123456789 fits nine
    // digits; 1234567890 needs ten and turns to exponent form, as does 0.05, while 0.5 does not.
    const Case cases[] = {
        {0.0, "0."},           {1.0, "1."},
        {-2.5, "-2.5"},        {0.111111111, "0.111111111"},
        {1.0 / 3, "0.333333333"}, {123456789.0, "123456789."},
        {1234567890.0, "1.23456789e+009"}, {0.05, "5.e-002"},
        {-0.0625, "-6.25e-002"}, {0.5, "0.5"},
        {1e100, "1.e+100"},    {0.123456789012, "0.123456789"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(quol::FormatSignificant(c.value, 9), c.text) << c.value;
}

TEST(MatrixDialog, ParsesTheLeadingNumberLikeAtof)
{
    struct Case {
        const char* text;
        double value;
    };
    // An exponent without digits is dropped: "1e" is 1, "2e+" is 2. "0x10" stops at the x, and
    // "1,5" at the comma.
    const Case cases[] = {
        {"abc", 0},    {"", 0},          {" 12.5x", 12.5}, {"-3e2", -300}, {"1e", 1},
        {".5", 0.5},   {"5.", 5},        {"0x10", 0},      {"inf", 0},     {"nan", 0},
        {"-", 0},      {"2e+", 2},       {"\t7", 7},       {"1,5", 1},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(quol::ParseLeadingNumber(c.text), c.value) << "'" << c.text << "'";
}

} // namespace
