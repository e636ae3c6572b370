/*
 * Stateless number, vector and text helpers; none calls another, and each works from its arguments
 * alone.
 */
#include "utilities/Helpers.h"

#include <cmath>
#include <strings.h>

double lerp(double a, double b, double t)
{
    return a + (b - a) * t;
}

// Degrees, along the shorter way: a is shifted by whole turns to within 180 of b, so 350 to 10 at
// t 0.5 starts from -10 and gives 0. The result isn't wrapped.
double interpolateAngle(double a, double b, double t)
{
    if (std::isfinite(a) && std::isfinite(b)) {
        // Jump most of the whole turns at once so that far-apart angles
        // cannot keep the loops below turning for ages.
        if (b - 180.0 > a)
            a += 360.0 * std::floor((b - 180.0 - a) / 360.0);
        else if (b + 180.0 < a)
            a -= 360.0 * std::floor((a - b - 180.0) / 360.0);
        // The jump rounds down, so about one turn may remain; the cap ends the loop where 360 is
        // lost to rounding.
        for (int i = 0; i < 4 && b - 180.0 > a; ++i)
            a += 360.0;
        for (int i = 0; i < 4 && b + 180.0 < a; ++i)
            a -= 360.0;
    }
    return a + (b - a) * t;
}

float* unitCrossProduct(const float a[3], const float b[3], float out[3])
{
    // Locals first, so out may be a or b.
    float cx = a[1] * b[2] - a[2] * b[1];
    float cy = a[2] * b[0] - a[0] * b[2];
    float cz = a[0] * b[1] - a[1] * b[0];
    float length = std::sqrt(cx * cx + cy * cy + cz * cz);
    out[0] = cx / length;
    out[1] = cy / length;
    out[2] = cz / length;
    return out;
}

bool isEven(int n)
{
    // Also right for negatives: -3 % 2 is -1.
    return n % 2 == 0;
}

bool allFinite(const double* values, int count)
{
    // An empty array passes.
    for (int i = 0; i < count; ++i)
        if (!std::isfinite(values[i]))
            return false;
    return true;
}

bool stringToBool(const char* text)
{
    if (!text)
        return false;
    static const char* const trueWords[] = {"true", "yes", "on", "1", "t", "y"};
    for (const char* word : trueWords)
        if (strcasecmp(text, word) == 0)
            return true;
    return false;
}
