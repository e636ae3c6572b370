/*
 * Turns command words into numbers in two ways: the script readers need the whole word to be a
 * number, the leading readers take what strtod or strtol finds at its start. Each reads into a
 * local, tests it against the bounds and assigns the caller's value last, so a refusal changes
 * nothing there. The float readers wrap the double ones through narrowed(), and the array readers
 * repeat a single reader through allOf(). Refusals end in refuse(), which builds the message and
 * returns false.
 */
#include "engine/base/ScriptNumber.h"

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

std::string expectedNumber(double low, double high, bool whole) {
    auto text = [](double v) {
        // Fifteen significant digits print 0.1 as "0.1" without its binary tail.
        char buffer[48];
        std::snprintf(buffer, sizeof buffer, "%.15g", v);
        return std::string(buffer);
    };
    // The comparisons are strict, so a bound that narrowed() has cut to exactly FLT_MAX also
    // counts as none: 0 to FLT_MAX reads "a finite number of at least 0".
    const bool hasLow = low > -FLT_MAX, hasHigh = high < FLT_MAX;
    const std::string noun = whole ? "a whole number" : "a finite number";
    if (hasLow && hasHigh)
        return noun + " from " + text(low) + " to " + text(high);
    if (hasLow)
        return noun + " of at least " + text(low);
    if (hasHigh)
        return noun + " of at most " + text(high);
    return noun;
}

namespace {

bool refuse(Tcl_Interp* interp, const char* name, const char* word, const std::string& expected) {
    // With a null interpreter the word is still refused, just without a message.
    if (interp) {
        const std::string message =
            std::string(name) + ": expected " + expected + " but got \"" + (word ? word : "") + "\"";
        Tcl_SetObjResult(interp, Tcl_NewStringObj(message.c_str(), -1));
    }
    return false;
}

bool refuse(Tcl_Interp* interp, const char* name, const char* word, double low, double high,
            bool whole) {
    return refuse(interp, name, word, expectedNumber(low, high, whole));
}

using DoubleReader = bool (*)(Tcl_Interp*, const char*, const char*, double, double, double&);

// A float holds less: the range never reaches past its largest value.
bool narrowed(DoubleReader read, Tcl_Interp* interp, const char* name, const char* word,
              double low, double high, float& value) {
    double taken = 0;
    // With high at 1e300 the limit becomes FLT_MAX, so "1e39" is refused here and the cast below
    // cannot overflow to infinity.
    if (!read(interp, name, word, std::fmax(low, -FLT_MAX), std::fmin(high, FLT_MAX), taken))
        return false;
    value = static_cast<float>(taken);
    return true;
}

// Every word read into a copy first, so that a refusal leaves `values` as
// they were.
template <class T>
bool allOf(bool (*read)(Tcl_Interp*, const char*, const char*, double, double, T&),
           Tcl_Interp* interp, const char* name, const char* const* words, int count, double low,
           double high, T* values) {
    // A count of zero or less gives an empty copy: the call succeeds and writes nothing.
    std::vector<T> taken(static_cast<size_t>(count > 0 ? count : 0));
    for (int i = 0; i < count; ++i)
        if (!read(interp, name, words[i], low, high, taken[static_cast<size_t>(i)]))
            return false;
    std::copy(taken.begin(), taken.end(), values);
    return true;
}

}  // namespace

bool scriptDouble(Tcl_Interp* interp, const char* name, const char* word, double low, double high,
                  double& value) {
    double read = 0;
    // Passing no interpreter keeps Tcl's own error text out of the result, which refuse() then
    // sets. "12abc" fails here, while leadingDouble() takes 12 from it. The finite test has to
    // stand by itself, because NaN compares false with both bounds.
    if (!word || Tcl_GetDouble(nullptr, word, &read) != TCL_OK || !std::isfinite(read) ||
        read < low || read > high)
        return refuse(interp, name, word, low, high, false);
    value = read;
    return true;
}

bool scriptFloat(Tcl_Interp* interp, const char* name, const char* word, double low, double high,
                 float& value) {
    return narrowed(scriptDouble, interp, name, word, low, high, value);
}

bool scriptInt(Tcl_Interp* interp, const char* name, const char* word, long low, long high,
               int& value) {
    // Reading a wide integer lets 3000000000 arrive intact and be refused by the range test. A
    // null word becomes an empty string, which is no integer and is refused too.
    Tcl_WideInt read = 0;
    Tcl_Obj* object = Tcl_NewStringObj(word ? word : "", -1);
    Tcl_IncrRefCount(object);
    const int status = Tcl_GetWideIntFromObj(nullptr, object, &read);
    Tcl_DecrRefCount(object);
    // The int limits are tested besides low and high because a long may be wider than the int
    // being filled.
    if (status != TCL_OK || read < low || read > high || read < INT_MIN || read > INT_MAX)
        return refuse(interp, name, word, static_cast<double>(low), static_cast<double>(high), true);
    value = static_cast<int>(read);
    return true;
}

bool leadingDouble(Tcl_Interp* interp, const char* name, const char* word, double low, double high,
                   double& value) {
    // atof is strtod: "nan", "inf" and numbers past a double read as such.
    const double read = word ? std::strtod(word, nullptr) : 0.0;
    if (!std::isfinite(read) || read < low || read > high)
        return refuse(interp, name, word, low, high, false);
    value = read;
    return true;
}

bool leadingDoubleOrNan(Tcl_Interp* interp, const char* name, const char* word, double low,
                        double high, double& value) {
    const double read = word ? std::strtod(word, nullptr) : 0.0;
    // NaN is taken before the bounds are looked at, so it passes whatever low and high are.
    if (std::isnan(read)) {
        value = std::numeric_limits<double>::quiet_NaN();
        return true;
    }
    if (std::isinf(read) || read < low || read > high)
        return refuse(interp, name, word, expectedNumber(low, high, false) + " or nan");
    value = read;
    return true;
}

bool leadingFloat(Tcl_Interp* interp, const char* name, const char* word, double low, double high,
                  float& value) {
    return narrowed(leadingDouble, interp, name, word, low, high, value);
}

bool leadingInt(Tcl_Interp* interp, const char* name, const char* word, long low, long high,
                int& value) {
    // atoi's reading, with a number past a long told apart from its limit.
    errno = 0;
    const long read = word ? std::strtol(word, nullptr, 10) : 0;
    // Past its range strtol returns the limit itself, which would pass as INT_MAX where long has
    // 32 bits; only errno tells them apart. "12.7" reads as 12.
    if (errno == ERANGE || read < low || read > high || read < INT_MIN || read > INT_MAX)
        return refuse(interp, name, word, static_cast<double>(low), static_cast<double>(high), true);
    value = static_cast<int>(read);
    return true;
}

bool leadingDoubles(Tcl_Interp* interp, const char* name, const char* const* words, int count,
                    double low, double high, double* values) {
    return allOf(leadingDouble, interp, name, words, count, low, high, values);
}

bool leadingFloats(Tcl_Interp* interp, const char* name, const char* const* words, int count,
                   double low, double high, float* values) {
    return allOf(leadingFloat, interp, name, words, count, low, high, values);
}
