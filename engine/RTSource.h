// A real-time source: something whose own time can drive the time bar in
// real-time mode. Every scene object is one (it stamps the time of each
// pose sample it records), and so is every live feed.
#pragma once

class RTSource {
public:
    RTSource() = default;
    virtual ~RTSource();

    double getTime() const { return time; }
    void setTime(double seconds) { time = seconds; }

    int flag = 1;
    // Seconds since 1970.
    double time = 0.0;
    // Kept for the kinds of source that track a second clock.
    double secondTime = 0.0;
};
