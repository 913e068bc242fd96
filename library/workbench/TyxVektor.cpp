/*
 * Joins points or intersects lines by the homogeneous cross product.
 */
#include "TyxVektor.h"

#include <cmath>

tagVEKTOR Kreuzprodukt(tagVEKTOR a, tagVEKTOR b)
{
    tagVEKTOR r;
    r.x = a.y * b.w - a.w * b.y;
    r.y = a.w * b.x - a.x * b.w;
    r.w = a.x * b.y - a.y * b.x;
    r.index = 0;
    if (std::fabs(r.w) > 1e-6) {
        // w is overwritten last because both divisions need it.
        r.x = r.x / r.w;
        r.y = r.y / r.w;
        r.w = 1.0;
    }
    return r;
}

double mu(double a, double b) { return a * b; }
