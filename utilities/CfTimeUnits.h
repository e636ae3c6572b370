// A time axis's "units" and "calendar" as the CF conventions write them
// ("days since 1900-01-01", "hours since 2024-01-01 00:00:00 +05:00"),
// turned into seconds since 1970-01-01 00:00 UTC, the scene's time.
// Nanoseconds, microseconds, milliseconds, seconds, minutes, hours and
// days since a date of the standard (mixed Julian and Gregorian),
// gregorian or proleptic_gregorian calendar, with the date's time zone
// when it gives one; any other unit, calendar or a date that does not
// exist is refused, naming the units.
#pragma once

#include <string>

class CfTimeUnits {
public:
    // Reads units and calendar (empty: the standard calendar). False with
    // `problem` (a phrase naming what was refused) when they do not give
    // a time this reader can place.
    bool parse(const std::string& units, const std::string& calendar, std::string& problem);

    // Scene seconds of a value counted in the units (NaN stays NaN). A
    // unit below a second divides, which rounds once.
    double toSceneSeconds(double value) const {
        return unitsPerSecond > 0 ? origin + value / double(unitsPerSecond) : origin + value * unitSeconds;
    }
    // The same for a whole count, split into whole seconds first: a count
    // of nanoseconds since 1970 is beyond what a double holds exactly,
    // the seconds it makes are not.
    double countToSceneSeconds(long long count) const;

    double secondsPerUnit() const { return unitSeconds; }
    // Scene seconds of the date the units count from.
    double originSeconds() const { return origin; }

private:
    double unitSeconds = 1.0;
    // For a unit below a second, how many make one (0 otherwise).
    long long unitsPerSecond = 0;
    double origin = 0.0;
};
