// Numeric constants of the core library.
#pragma once

#include <limits>

namespace kelp {

// "Not known" for doubles (a time, a depth): compares unequal to
// everything, itself included; test it with std::isnan.
inline constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

}  // namespace kelp
