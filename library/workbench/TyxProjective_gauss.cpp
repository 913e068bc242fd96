#include "TyxProjective.h"

#include <cmath>

namespace {

constexpr int kN = 8;
constexpr double kRelativePivot = 1e-6;

// |p / first| below the threshold, or not a number at all.
bool tooSmall(double p, double first) { return !(std::fabs(p / first) >= kRelativePivot); }

} // namespace

int Gauss(double a[8][9], double* solution)
{
    for (int i = 0; i < kN - 1; ++i) {
        int pivot = i;
        double largest = std::fabs(a[i][i]);
        for (int j = i + 1; j < kN; ++j) {
            if (std::fabs(a[j][i]) > largest) {
                largest = std::fabs(a[j][i]);
                pivot = j;
            }
        }
        if (!(largest > 0.0))
            return 0;
        if (pivot != i)
            for (int l = i; l <= kN; ++l) {
                const double t = a[i][l];
                a[i][l] = a[pivot][l];
                a[pivot][l] = t;
            }
        if (tooSmall(a[i][i], a[0][0]))
            return 0;
        for (int k = i + 1; k < kN; ++k) {
            const double f = a[k][i] / a[i][i];
            a[k][i] = 0.0;
            for (int l = i + 1; l <= kN; ++l)
                a[k][l] = a[k][l] - f * a[i][l];
        }
    }
    // The last pivot is not searched, but it is the divisor of the first back
    // substitution step: a singular system must not divide by zero there.
    if (tooSmall(a[kN - 1][kN - 1], a[0][0]))
        return 0;
    for (int i = kN - 1; i >= 0; --i) {
        double sum = 0.0;
        for (int j = i + 1; j < kN; ++j)
            sum += a[i][j] * solution[j];
        solution[i] = (a[i][8] - sum) / a[i][i];
    }
    return 1;
}
