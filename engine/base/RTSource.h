// A source of real time: a scene object that records pose samples sets the
// time of its latest sample here, and the time bar in real-time mode takes
// the chosen source's time as its clock.
#pragma once

class RTSource {
public:
    RTSource() = default;
    virtual ~RTSource();

    // Seconds.
    double getTime() const { return time; }
    void setTime(double seconds) { time = seconds; }
    // Kept for the object types that use them (terrain grids, live feeds).
    int getFlag() const { return flag; }
    void setFlag(int value) { flag = value; }
    double getSecondTime() const { return secondTime; }
    void setSecondTime(double seconds) { secondTime = seconds; }

private:
    int flag = 1;
    double time = 0.0;
    double secondTime = 0.0;
};
