#include "objects/XYZPointMin.h"

#include <cmath>

QNV_DataHandler* XYZPointMin::createHandler(double, double) const { return new XYZPointMinHandler(); }

void XYZPointMinHandler::accumulate(const QNV_Data& sample) {
    if (!std::isnan(currentHeight) && !(sample.z > currentHeight))
        return;
    currentHeight = sample.z;
    // A new shoalest sounding without a value keeps the earlier value.
    if (!std::isnan(sample.value))
        currentValue = sample.value;
}
