// A point in time as a number of seconds, ordered by comparison; the key
// of time-ordered sequences.
#pragma once

namespace kelp {

class Time {
public:
    Time() = default;
    explicit Time(double seconds) : seconds(seconds) {}

    double GetSeconds() const { return seconds; }

    bool operator<(const Time& other) const { return seconds < other.seconds; }
    bool operator>(const Time& other) const { return other.seconds < seconds; }
    bool operator<=(const Time& other) const { return !(other.seconds < seconds); }
    bool operator>=(const Time& other) const { return !(seconds < other.seconds); }
    bool operator==(const Time& other) const { return seconds == other.seconds; }
    bool operator!=(const Time& other) const { return !(*this == other); }

private:
    double seconds = 0.0;
};

}  // namespace kelp
