#include "utilities/CfTimeUnits.h"

#include <cctype>
#include <cmath>
#include <cstddef>

#include "utilities/CalendarTime.h"

namespace {

std::string lower(const std::string& text) {
    std::string out = text;
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// How many of a unit below a second make one, by the names the CF
// conventions (udunits) and their tools take; 0 for any other.
long long unitsInASecond(const std::string& word) {
    const std::string w = lower(word);
    if (w == "ms" || w == "msec" || w == "msecs" || w == "millisecond" || w == "milliseconds")
        return 1000;
    if (w == "us" || w == "usec" || w == "usecs" || w == "microsecond" || w == "microseconds")
        return 1000000;
    if (w == "ns" || w == "nsec" || w == "nsecs" || w == "nanosecond" || w == "nanoseconds")
        return 1000000000;
    return 0;
}

// The seconds of one unit of the names the CF conventions and their tools
// take for the four units of a second and more; 0 for any other.
double secondsOfUnit(const std::string& word) {
    const std::string w = lower(word);
    if (w == "s" || w == "sec" || w == "secs" || w == "second" || w == "seconds")
        return 1.0;
    if (w == "min" || w == "mins" || w == "minute" || w == "minutes")
        return 60.0;
    if (w == "h" || w == "hr" || w == "hrs" || w == "hour" || w == "hours")
        return 3600.0;
    if (w == "d" || w == "day" || w == "days")
        return 86400.0;
    return 0.0;
}

// A left-to-right reading of the units text.
class Cursor {
public:
    explicit Cursor(const std::string& text) : text(text) {}
    bool atEnd() const { return at >= text.size(); }
    char peek() const { return atEnd() ? '\0' : text[at]; }
    bool take(char c) {
        if (peek() != c)
            return false;
        ++at;
        return true;
    }
    // Skips blanks; true when there were any.
    bool blanks() {
        const std::size_t from = at;
        while (!atEnd() && std::isspace(static_cast<unsigned char>(text[at])))
            ++at;
        return at > from;
    }
    std::string word() {
        const std::size_t from = at;
        while (!atEnd() && std::isalpha(static_cast<unsigned char>(text[at])))
            ++at;
        return text.substr(from, at - from);
    }
    // From minDigits to maxDigits decimal digits.
    bool number(int minDigits, int maxDigits, long& value, int* count = nullptr) {
        int n = 0;
        value = 0;
        while (n < maxDigits && std::isdigit(static_cast<unsigned char>(peek()))) {
            value = value * 10 + (text[at] - '0');
            ++at;
            ++n;
        }
        if (count)
            *count = n;
        return n >= minDigits;
    }
    // Digits after a decimal point, as a fraction.
    double fraction() {
        double value = 0.0, place = 0.1;
        while (std::isdigit(static_cast<unsigned char>(peek()))) {
            value += (text[at] - '0') * place;
            place /= 10.0;
            ++at;
        }
        return value;
    }

private:
    const std::string& text;
    std::size_t at = 0;
};

constexpr long reformYear = 1582, reformMonth = 10;

// Days from 1970-01-01 of a proleptic Gregorian date.
double gregorianDays(long year, long month, long day) {
    CalendarTime date(0.0);
    date.setDate(int(year), int(month - 1), int(day));
    date.setTime(0, 0, 0.0);
    return date.toEpochSeconds() / 86400.0;
}

// Julian day numbers of a date in the Julian and in the Gregorian
// calendar; their difference moves a Julian date onto the Gregorian days.
long julianDayNumber(long year, long month, long day, bool gregorian) {
    const long a = (14 - month) / 12;
    const long y = year + 4800 - a;
    const long m = month + 12 * a - 3;
    const long days = day + (153 * m + 2) / 5 + 365 * y + y / 4;
    return gregorian ? days - y / 100 + y / 400 - 32045 : days - 32083;
}

int monthLength(long year, long month, bool julian) {
    if (julian && month == 2)
        return year % 4 == 0 ? 29 : 28;
    return daysInMonth(int(month - 1), int(year));
}

}  // namespace

bool CfTimeUnits::parse(const std::string& units, const std::string& calendar, std::string& problem) {
    const std::string named = "units \"" + units + "\"";
    const std::string kind = lower(calendar);
    bool proleptic = false;
    if (kind.empty() || kind == "standard" || kind == "gregorian") {
        proleptic = false;
    } else if (kind == "proleptic_gregorian") {
        proleptic = true;
    } else {
        problem = "calendar \"" + calendar + "\" (of " + named +
                  ") is not standard, gregorian or proleptic_gregorian";
        return false;
    }
    const std::string notTime = named + " are not nanoseconds, microseconds, milliseconds, seconds, minutes, hours "
                                        "or days since a date";
    Cursor in(units);
    in.blanks();
    const std::string unit = in.word();
    const long long perSecond = unitsInASecond(unit);
    const double perUnit = perSecond > 0 ? 1.0 / double(perSecond) : secondsOfUnit(unit);
    if (perUnit == 0.0) {
        problem = notTime;
        return false;
    }
    const bool spaced = in.blanks();
    if (in.atEnd()) {
        // A count of seconds without a date is what an axis without units
        // holds; other counts have nothing to start from.
        if (perUnit != 1.0) {
            problem = notTime;
            return false;
        }
        unitSeconds = 1.0;
        unitsPerSecond = 0;
        origin = 0.0;
        return true;
    }
    if (!spaced || lower(in.word()) != "since" || !in.blanks()) {
        problem = notTime;
        return false;
    }
    long year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    double secondFraction = 0.0;
    if (!in.number(1, 4, year) || !in.take('-') || !in.number(1, 2, month) || !in.take('-') ||
        !in.number(1, 2, day)) {
        problem = notTime;
        return false;
    }
    // A time of day after a blank or a "T".
    const bool timeFollows = in.take('T') || (in.blanks() && std::isdigit(static_cast<unsigned char>(in.peek())));
    if (timeFollows) {
        if (!in.number(1, 2, hour) || !in.take(':') || !in.number(1, 2, minute)) {
            problem = notTime;
            return false;
        }
        if (in.take(':')) {
            if (!in.number(1, 2, second)) {
                problem = notTime;
                return false;
            }
            if (in.take('.'))
                secondFraction = in.fraction();
        }
    }
    // The time zone: Z, UTC or GMT, or an offset from UTC (+05:00, -0500,
    // +5), directly after the time or after blanks.
    in.blanks();
    long zoneMinutes = 0;
    if (!in.atEnd()) {
        const char sign = in.peek();
        if (sign == '+' || sign == '-') {
            in.take(sign);
            long digits = 0, hours = 0, minutes = 0;
            int count = 0;
            if (!in.number(1, 4, digits, &count)) {
                problem = notTime;
                return false;
            }
            if (count <= 2) {
                hours = digits;
                if (in.take(':') && !in.number(2, 2, minutes)) {
                    problem = notTime;
                    return false;
                }
            } else {
                hours = digits / 100;
                minutes = digits % 100;
            }
            if (hours > 14 || minutes > 59) {
                problem = named + " give a time zone beyond 14 hours from UTC";
                return false;
            }
            zoneMinutes = (sign == '-' ? -1 : 1) * (hours * 60 + minutes);
        } else {
            const std::string zone = lower(in.word());
            if (zone != "z" && zone != "utc" && zone != "gmt") {
                problem = notTime;
                return false;
            }
        }
        in.blanks();
        if (!in.atEnd()) {
            problem = notTime;
            return false;
        }
    }
    if (hour > 23 || minute > 59 || second > 59) {
        problem = named + " give a time of day that does not exist";
        return false;
    }
    // Before the reform the standard calendar is the Julian one, and the
    // ten days the reform left out are no date of it.
    const long stamp = (year * 100 + month) * 100 + day;
    const bool julian = !proleptic && stamp < (reformYear * 100 + reformMonth) * 100 + 15;
    const bool inGap = julian && stamp > (reformYear * 100 + reformMonth) * 100 + 4;
    if (year < 1 || month < 1 || month > 12 || day < 1 || day > monthLength(year, month, julian) || inGap) {
        problem = named + " count from a date that the " + (proleptic ? "proleptic_gregorian" : "standard") +
                  " calendar does not have";
        return false;
    }
    double days = gregorianDays(year, month, day);
    if (julian)
        days += double(julianDayNumber(year, month, day, false) - julianDayNumber(year, month, day, true));
    unitSeconds = perUnit;
    unitsPerSecond = perSecond;
    origin = days * 86400.0 + hour * 3600.0 + minute * 60.0 + double(second) + secondFraction - zoneMinutes * 60.0;
    return true;
}

double CfTimeUnits::countToSceneSeconds(long long count) const {
    if (unitsPerSecond <= 0)
        return toSceneSeconds(double(count));
    const long long whole = count / unitsPerSecond, part = count % unitsPerSecond;
    return origin + double(whole) + double(part) / double(unitsPerSecond);
}
