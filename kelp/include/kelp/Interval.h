// A closed interval [start, end] of T; end may lie below start.
#pragma once

namespace kelp {

template <typename T>
struct Interval {
    Interval() = default;
    Interval(T start, T end) : start(start), end(end) {}
    T length() const { return end - start; }
    // The point a fraction f of the way from start to end.
    T at(double f) const { return static_cast<T>(start + f * (end - start)); }
    T start = T();
    T end = T();
};

}  // namespace kelp
