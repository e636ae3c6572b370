// Small free helpers: angle and value interpolation, a unit normal, a
// finiteness check, and the reader of on/off words that every on/off
// argument goes through.
#pragma once

// a + (b - a) * t.
double lerp(double a, double b, double t);
// Interpolates between angles in degrees the short way round: a is first
// moved by whole turns to within 180 degrees of b. The result is not wrapped.
double interpolateAngle(double a, double b, double t);
// out = (a x b) / |a x b|; a zero-length product is divided as it is.
float* unitCrossProduct(const float a[3], const float b[3], float out[3]);
bool isEven(int n);
// True when none of the count values is infinite or NaN.
bool allFinite(const double* values, int count);
// True for the whole words true, yes, on, 1, t and y in any letter case.
bool stringToBool(const char* text);
