// Time units and calendars as netCDF files write them: the input's first
// line is the units text, the rest the calendar. Whatever is taken must
// count nanoseconds to days from a finite instant, and a
// refusal must say what it refused.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "utilities/CfTimeUnits.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::size_t line = text.find('\n');
    const std::string units = text.substr(0, line);
    const std::string calendar = line == std::string::npos ? std::string() : text.substr(line + 1);
    CfTimeUnits parsed;
    std::string problem;
    if (!parsed.parse(units, calendar, problem)) {
        if (problem.find(units) == std::string::npos)
            std::abort();
        return 0;
    }
    const double unit = parsed.secondsPerUnit();
    if ((unit != 1e-9 && unit != 1e-6 && unit != 1e-3 && unit != 1.0 && unit != 60.0 && unit != 3600.0 &&
         unit != 86400.0) ||
        !std::isfinite(parsed.originSeconds()) || std::fabs(parsed.originSeconds()) > 4.0e11)
        std::abort();
    for (double value : {0.0, -1.5, 45290.0, 1e300})
        (void)parsed.toSceneSeconds(value);
    for (long long count : {0LL, -1LL, 1709294400123456789LL, -9223372036854775807LL - 1, 9223372036854775807LL})
        (void)parsed.countToSceneSeconds(count);
    return 0;
}
