/*
 * Keeps running means for grid cells: createHandler picks the handler, and each sample then
 * updates sums, counts and the current mean.
 */
#include "objects/XYZPointAvg.h"

#include <cmath>

QNV_DataHandler* XYZPointAvg::createHandler(double, double) const {
    if (heightsOnly)
        return new XYZPointAvgHeightHandler();
    return new XYZPointAvgHandler();
}

void XYZPointAvgHandler::accumulate(const QNV_Data& sample) {
    ++count;
    heightSum += sample.z;
    currentHeight = static_cast<float>(heightSum / count);
    // Heights 2 and 4 with values NaN and 6 give height 3, value 6.
    if (!std::isnan(sample.value)) {
        ++valueCount;
        valueSum += sample.value;
        currentValue = static_cast<float>(valueSum / valueCount);
    }
}

void XYZPointAvgHeightHandler::accumulate(const QNV_Data& sample) {
    ++count;
    heightSum += sample.z;
    currentHeight = static_cast<float>(heightSum / count);
}
