// Conversion between seconds since 1970-01-01 00:00 (no leap seconds) and
// calendar fields, with the time bar's display texts.
#pragma once

#include <cstddef>

class CalendarTime {
public:
    double seconds = 0;  // with fraction, 0 <= seconds < 60
    int minute = 0;
    int hour = 0;
    int day = 0;        // day of month, from 1
    int month = 0;      // from 0 = January
    int year = 0;
    int weekday = 0;    // 0 = Thursday (1970-01-01), then Friday ... Wednesday
    int dayOfYear = 0;  // from 0
    double epochSeconds;  // NaN: not known

    // Keeps the epoch seconds as given; the fields are not filled.
    explicit CalendarTime(double epochSeconds);

    // Store the fields; the epoch seconds become unknown (NaN).
    void setDate(int year, int month, int day);
    void setTime(int hour, int minute, double seconds);
    // Breaks t + zoneHours down into the fields, unless t equals the stored
    // epoch seconds (then nothing happens); stores t.
    void setEpochSeconds(double t, float zoneHours);
    // The epoch seconds of the fields (also sets the day of year and stores
    // the result). A month outside 0..11 counts on into the next or back
    // into the previous years. The weekday is not updated.
    double toEpochSeconds();
    // Writes the last breakdown with a precision chosen by |span|, the time
    // range the caller displays; answers the number of characters written
    // (the text is cut to fit size - 1 characters).
    int format(char* dst, std::size_t size, float zoneHours, double span);
    template <std::size_t N>
    int format(char (&dst)[N], float zoneHours, double span)
    {
        return format(dst, N, zoneHours, span);
    }

    // The program-wide instance, created with unknown epoch seconds; the
    // GPS date handling uses it as scratch.
    static CalendarTime& shared();
};

// Gregorian leap-year rule.
int isLeap(int year);
// Days of month (from 0) in year; 0 for a month outside 0..11.
int daysInMonth(int month, int year);
