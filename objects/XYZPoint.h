// The gridding rule "s": the cell's height is the median of every height
// that reached it (the lower middle one for an even count), and likewise
// its value of the soundings that carried one.
#pragma once

#include <vector>

#include "objects/QNV_Data.h"

class XYZPoint : public QNV_Data {
public:
    QNV_DataHandler* createHandler(double cx, double cy) const override;
};

class XYZPointHandler : public QNV_DataHandler {
public:
    void accumulate(const QNV_Data& sample) override;

private:
    // Both ascending.
    std::vector<float> heights;
    std::vector<float> values;
};
