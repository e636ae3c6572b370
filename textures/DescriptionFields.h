// Values after a keyword of the grid and lattice description files: a
// value is a field that starts like a number; a keyword where a value
// was expected leaves the value missing (0) and is read as a keyword.
#pragma once

#include "engine/scene/Persistence.h"

#include <cmath>
#include <cstdlib>

namespace descriptionFields {

inline bool isNumber(const char* field) {
    if (!field)
        return false;
    const char c = field[0];
    return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.';
}

// The next field as a number when it is one (moving past it), else 0.
inline double takeDouble(char** fields, int count, int& index) {
    if (index >= count || !isNumber(fields[index]))
        return 0.0;
    const double value = Persistence::fieldToDouble(fields[index++]);
    return std::isfinite(value) ? value : 0.0;
}

// Like atoi: digits after a decimal point are dropped; held in int range.
inline int takeInt(char** fields, int count, int& index) {
    if (index >= count || !isNumber(fields[index]))
        return 0;
    const long value = std::strtol(fields[index++], nullptr, 10);
    return value > 2147483647L ? 2147483647 : value < -2147483647L ? -2147483647 : int(value);
}

// Up to four fractions 0..1 as bytes (times 255, truncated, held in
// 0..255); with fewer than four the missing colour bytes are 0 and alpha
// 255.
inline void takeColour(char** fields, int count, int& index, unsigned char* rgba) {
    int read = 0;
    for (; read < 4 && index < count && isNumber(fields[index]); ++read) {
        const double scaled = Persistence::fieldToDouble(fields[index++]) * 255.0;
        rgba[read] = !(scaled > 0.0) ? 0 : scaled >= 255.0 ? 255 : (unsigned char)(int)scaled;
    }
    if (read < 4) {
        for (int i = read; i < 3; ++i)
            rgba[i] = 0;
        rgba[3] = 255;
    }
}

}  // namespace descriptionFields
