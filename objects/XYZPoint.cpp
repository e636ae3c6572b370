#include "objects/XYZPoint.h"

#include <algorithm>
#include <cmath>

namespace {

// Merges the number in order and answers the median: position (n - 1) / 2,
// the middle one for an odd count, the lower middle one for an even count.
float mergeMedian(std::vector<float>& sorted, float number) {
    sorted.insert(std::upper_bound(sorted.begin(), sorted.end(), number), number);
    return sorted[(sorted.size() - 1) / 2];
}

}  // namespace

QNV_DataHandler* XYZPoint::createHandler(double, double) const { return new XYZPointHandler(); }

void XYZPointHandler::accumulate(const QNV_Data& sample) {
    currentHeight = mergeMedian(heights, sample.z);
    if (!std::isnan(sample.value))
        currentValue = mergeMedian(values, sample.value);
}
