#include "relationships/ObjectHistory.h"

#include <algorithm>
#include <cmath>

ObjectHistory::ObjectHistory(Object* owner) : owner(owner) {}

void ObjectHistory::addSnapshot(double time, double x, double y, double z,
                                const Orientation* orientation, float value) {
    Sample sample{time, x, y, z, orientation ? *orientation : Orientation(), value};
    // Samples mostly arrive in order: the search usually ends at the tail.
    auto at = std::upper_bound(samples.begin(), samples.end(), time,
                               [](double t, const Sample& s) { return t < s.time; });
    samples.insert(at, sample);
}

double ObjectHistory::getStartTime() const { return samples.empty() ? NAN : samples.front().time; }

double ObjectHistory::getEndTime() const { return samples.empty() ? NAN : samples.back().time; }

void ObjectHistory::setPathColor(const float rgb[3]) { std::copy(rgb, rgb + 3, pathColor); }

void ObjectHistory::setPathHighlightColor(const float rgb[3]) {
    std::copy(rgb, rgb + 3, pathHighlightColor);
    pathHighlighted = true;
}
