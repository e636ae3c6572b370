/*
 * Converts between epoch seconds and calendar fields by lookup in tables that cover one 400-year
 * Gregorian cycle, and prints the fields at a precision fitted to a time span. The stored epoch
 * seconds also tell whether the fields are current: a breakdown of the same value is skipped, and
 * the field setters store NaN, which equals nothing. After setDate or setTime, toEpochSeconds must
 * run before format, because format breaks the stored seconds down again and NaN would replace the
 * fields with the unknown date.
 */
#include "utilities/CalendarTime.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace {

const int monthLength[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
const int leapMonthLength[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
const char* const monthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const weekdayNames[7] = {"Thu", "Fri", "Sat", "Sun", "Mon", "Tue", "Wed"};

// The leap-year pattern repeats after 400 years, so one cycle of year ends serves any year once
// whole cycles are split off.
constexpr int CYCLE_YEARS = 400;
constexpr int CYCLE_DAYS = 146097;  // days of 400 Gregorian years
constexpr double SECONDS_PER_DAY = 86400.0;
// Beyond this many days from 1970 the year no longer fits an int.
constexpr double MAX_DAYS = 7.0e11;

struct Tables {
    int yearEnd[CYCLE_YEARS];  // days from 1970-01-01 to the end of 1970 + i
    int monthStart[12];
    int leapMonthStart[12];

    Tables()
    {
        // 1970 has 365 days; the sums then run 730 for 1971 and 1096 for 1972, a leap year.
        yearEnd[0] = 365;
        for (int i = 1; i < CYCLE_YEARS; ++i)
            yearEnd[i] = yearEnd[i - 1] + (isLeap(1970 + i) ? 366 : 365);
        monthStart[0] = leapMonthStart[0] = 0;
        for (int m = 1; m < 12; ++m) {
            monthStart[m] = monthStart[m - 1] + monthLength[m - 1];
            leapMonthStart[m] = leapMonthStart[m - 1] + leapMonthLength[m - 1];
        }
    }
};

const Tables& tables()
{
    // Built on the first call; C++ makes this initialization happen once even when threads race to
    // it.
    static const Tables instance;
    return instance;
}

const char* nameOf(const char* const* names, int count, int index)
{
    return index >= 0 && index < count ? names[index] : "???";
}

}  // namespace

int isLeap(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int daysInMonth(int month, int year)
{
    if (month < 0 || month > 11)
        return 0;
    return isLeap(year) ? leapMonthLength[month] : monthLength[month];
}

CalendarTime::CalendarTime(double epochSeconds) : epochSeconds(epochSeconds)
{
    tables();
}

CalendarTime& CalendarTime::shared()
{
    // NaN matches no time, so the first setEpochSeconds on this instance is not skipped.
    static CalendarTime instance(std::numeric_limits<double>::quiet_NaN());
    return instance;
}

void CalendarTime::setDate(int y, int m, int d)
{
    year = y;
    month = m;
    day = d;
    epochSeconds = std::numeric_limits<double>::quiet_NaN();
}

void CalendarTime::setTime(int h, int m, double s)
{
    hour = h;
    minute = m;
    seconds = s;
    epochSeconds = std::numeric_limits<double>::quiet_NaN();
}

void CalendarTime::setEpochSeconds(double t, float zoneHours)
{
    if (t == epochSeconds)
        return;
    epochSeconds = t;

    double T = static_cast<double>(zoneHours) * 3600.0 + t;
    // floor, not truncation, puts times before 1970 in the right day: T = -1 gives day -1 with
    // 86399 seconds left, which is 23:59:59.
    double days = std::floor(T / SECONDS_PER_DAY);
    // This must come before the integer casts below, which are undefined for NaN, infinity or
    // values out of range.
    if (!std::isfinite(T) || std::fabs(days) > MAX_DAYS) {
        // No calendar date: the seconds carry the unknown value.
        seconds = std::numeric_limits<double>::quiet_NaN();
        minute = hour = month = year = weekday = dayOfYear = 0;
        day = 1;
        return;
    }

    // Rounding of T / 86400 can leave the day's remainder a hair outside
    // [0, 86400); move it into the neighbouring day.
    double inDay = T - days * SECONDS_PER_DAY;
    if (inDay >= SECONDS_PER_DAY) {
        days += 1;
        inDay = std::fmax(inDay - SECONDS_PER_DAY, 0.0);
    } else if (inDay < 0) {
        days -= 1;
        // A tiny negative remainder plus 86400 can round to 86400 itself, which would make the
        // hour 24; the cap is the largest double below it.
        inDay = std::fmin(inDay + SECONDS_PER_DAY, std::nextafter(SECONDS_PER_DAY, 0.0));
    }
    int secondOfDay = static_cast<int>(inDay);
    double fraction = inDay - secondOfDay;
    hour = secondOfDay / 3600;
    int rest = secondOfDay % 3600;
    minute = rest / 60;
    seconds = (rest % 60) + fraction;

    long long dayCount = static_cast<long long>(days);
    int wd = static_cast<int>(dayCount % 7);
    // The remainder takes the sign of the day count, so day -1 gives -1 and becomes 6, Wednesday.
    weekday = wd < 0 ? wd + 7 : wd;

    const Tables& tab = tables();
    // Division rounded down, so that inCycle lands in 0..146096 for days before 1970 too. Day -1
    // gives cycle -1 and inCycle 146096, the last day of 1969.
    long long cycles = dayCount >= 0 ? dayCount / CYCLE_DAYS
                                     : -((CYCLE_DAYS - 1 - dayCount) / CYCLE_DAYS);
    int inCycle = static_cast<int>(dayCount - cycles * CYCLE_DAYS);
    int i = 0;
    // Finds the first year that ends after the day. Day 365 equals yearEnd[0], so i becomes 1 and
    // the day is the first of 1971.
    while (i < CYCLE_YEARS - 1 && tab.yearEnd[i] <= inCycle)
        ++i;
    year = static_cast<int>(1970 + i + CYCLE_YEARS * cycles);
    if (i > 0)
        inCycle -= tab.yearEnd[i - 1];
    dayOfYear = inCycle;

    const int* length = isLeap(year) ? leapMonthLength : monthLength;
    month = 0;
    // Takes off whole months until the rest fits: day 31 of the year passes January's 31 days and
    // leaves 0, February 1.
    while (month < 11 && length[month] <= inCycle) {
        inCycle -= length[month];
        ++month;
    }
    day = inCycle + 1;
}

double CalendarTime::toEpochSeconds()
{
    // Carry a month outside 0..11 into the year so the tables are never
    // indexed outside their twelve entries.
    int y = year;
    int m = month;
    if (m < 0 || m > 11) {
        // Rounds down for negative months: -1 gives carry -1 and month 11 of the year before, 12
        // gives carry 1 and month 0.
        int carry = m >= 0 ? m / 12 : -((11 - m) / 12);
        y += carry;
        m -= carry * 12;
    }
    const Tables& tab = tables();
    long long fromEpoch = static_cast<long long>(y) - 1970;
    long long cycles = fromEpoch >= 0 ? fromEpoch / CYCLE_YEARS
                                      : -((CYCLE_YEARS - 1 - fromEpoch) / CYCLE_YEARS);
    int i = static_cast<int>(fromEpoch - cycles * CYCLE_YEARS);
    bool leap = isLeap(y);
    // The day is added without a range check, so January 32 counts as February 1.
    dayOfYear = (leap ? tab.leapMonthStart : tab.monthStart)[m] + day - 1;
    // yearEnd holds the end of the year, so its own length comes off to reach its start: 365 - 365
    // = 0 for 1970.
    double days = static_cast<double>(tab.yearEnd[i]) - (leap ? 366 : 365) + dayOfYear;
    // The fields are read as UTC; no zone offset is taken off.
    epochSeconds = days * SECONDS_PER_DAY +
                   static_cast<double>(cycles) * CYCLE_DAYS * SECONDS_PER_DAY +
                   hour * 3600.0 + minute * 60.0 + seconds;
    return epochSeconds;
}

int CalendarTime::format(char* dst, std::size_t size, float zoneHours, double span)
{
    if (!dst || size == 0)
        return 0;
    // Returns at once for known epoch seconds, so the fields print as they stand; for NaN it
    // resets them.
    setEpochSeconds(epochSeconds, zoneHours);

    const char* wd = nameOf(weekdayNames, 7, weekday);
    const char* mo = nameOf(monthNames, 12, month);
    long yr = year;
    // The sign of the span does not matter. The wider it is, the fewer fields are printed: 3600
    // stops at minutes, 1e6 at the day. A NaN span fails each comparison and ends in the thousands
    // of years.
    double a = std::fabs(span);
    int n;
    if (a < 0.01)
        n = std::snprintf(dst, size, "%s %s %2i %02i:%02i:%09.6f %4i", wd, mo, day,
                          hour, minute, seconds, year);
    else if (a < 0.5)
        n = std::snprintf(dst, size, "%s %s %2i %02i:%02i:%06.3f %4i", wd, mo, day,
                          hour, minute, seconds, year);
    else if (a < 1)
        n = std::snprintf(dst, size, "%s %s %2i %02i:%02i:%04.1f %4i", wd, mo, day,
                          hour, minute, seconds, year);
    else if (a < 100)
        n = std::snprintf(dst, size, "%s %s %2i %02i:%02i:%02i %4li", wd, mo, day,
                          hour, minute, std::isfinite(seconds) ? static_cast<int>(seconds) : 0,
                          yr);
    else if (a < 6000)
        n = std::snprintf(dst, size, "%s %s %2i %02i:%02i %4li", wd, mo, day, hour,
                          minute, yr);
    else if (a < 360000)
        n = std::snprintf(dst, size, "%s %s %2i %02ih %4li", wd, mo, day, hour, yr);
    else if (a < 2e6)
        n = std::snprintf(dst, size, "%s %s %2i %4li", wd, mo, day, yr);
    else if (a < 1e7)
        n = std::snprintf(dst, size, "%s %2i %4li", mo, day, yr);
    else if (a < 3e8)
        n = std::snprintf(dst, size, "%s %4li", mo, yr);
    else if (a < 1e11)
        n = std::snprintf(dst, size, "%4li", yr);
    else
        n = std::snprintf(dst, size, "%lik", yr / 1000);
    if (n < 0) {
        dst[0] = '\0';
        return 0;
    }
    // snprintf answers the length the whole text would need; when that does not fit, the count
    // written is size - 1, without the terminating zero.
    return static_cast<std::size_t>(n) < size ? n : static_cast<int>(size - 1);
}
