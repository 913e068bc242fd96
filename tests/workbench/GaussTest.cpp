#include "TyxProjective.h"
#include "TyxVektor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

void identitySystem(double a[8][9])
{
    std::memset(a, 0, sizeof(double) * 8 * 9);
    for (int i = 0; i < 8; ++i) {
        a[i][i] = 1.0;
        a[i][8] = i + 1;
    }
}

TEST(Gauss, IdentitySystemGivesRightHandSide)
{
    double a[8][9];
    identitySystem(a);
    double s[8] = {};
    ASSERT_EQ(Gauss(a, s), 1);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(s[i], i + 1.0);
}

TEST(Gauss, SolvesPermutedDenseSystem)
{
    // A known solution x = (1, -2, 3, ...) pushed through a dense matrix whose
    // first column has its largest entry in the last row, so rows are exchanged.
    double x[8], a[8][9];
    for (int i = 0; i < 8; ++i)
        x[i] = (i % 2 ? -1.0 : 1.0) * (i + 1);
    for (int r = 0; r < 8; ++r) {
        a[r][8] = 0.0;
        for (int c = 0; c < 8; ++c) {
            a[r][c] = (r == c ? 10.0 : 0.0) + std::sin(r * 8 + c + 1.0) + (c == 0 ? r : 0);
            a[r][8] += a[r][c] * x[c];
        }
    }
    double s[8] = {};
    ASSERT_EQ(Gauss(a, s), 1);
    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR(s[i], x[i], 1e-9);
}

TEST(Gauss, SingularSystemsReturnZeroWithoutDividingByZero)
{
    double a[8][9], s[8] = {};
    identitySystem(a);
    a[0][0] = 0.0; // first column all zero
    EXPECT_EQ(Gauss(a, s), 0);

    identitySystem(a);
    a[3][3] = 1e-9; // below 1e-6 of the first pivot
    EXPECT_EQ(Gauss(a, s), 0);

    // The eighth pivot is only reached in back substitution: row 7 equals row 6.
    identitySystem(a);
    a[7][6] = 1.0;
    a[7][7] = 0.0;
    for (double& v : s)
        v = 42.0;
    EXPECT_EQ(Gauss(a, s), 0);
    for (double v : s)
        EXPECT_EQ(v, 42.0) << "no solution may be written for a singular system";

    identitySystem(a);
    a[2][2] = std::nan("");
    EXPECT_EQ(Gauss(a, s), 0);
}

TEST(Kreuzprodukt, IntersectsLinesAndNormalises)
{
    const tagVEKTOR x2{1, 0, -2, 0}, y3{0, 1, -3, 0};
    const tagVEKTOR p = Kreuzprodukt(x2, y3);
    EXPECT_DOUBLE_EQ(p.x, 2.0);
    EXPECT_DOUBLE_EQ(p.y, 3.0);
    EXPECT_DOUBLE_EQ(p.w, 1.0);

    // Parallel lines: the unnormalised direction.
    const tagVEKTOR d = Kreuzprodukt(tagVEKTOR{1, 0, -2, 0}, tagVEKTOR{2, 0, -7, 0});
    EXPECT_DOUBLE_EQ(d.x, 0.0);
    EXPECT_DOUBLE_EQ(d.y, 3.0); // a.w*b.x - a.x*b.w = -4 + 7
    EXPECT_DOUBLE_EQ(d.w, 0.0);
    EXPECT_DOUBLE_EQ(mu(2.5, -4.0), -10.0);
}

} // namespace
