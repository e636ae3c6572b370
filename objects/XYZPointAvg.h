// The gridding rule "sa": the cell's height is the mean of every height that
// reached it; its value the mean of the values of the soundings that
// carried one.
#pragma once

#include "objects/QNV_Data.h"

class XYZPointAvg : public QNV_Data {
public:
    // heightsOnly: no sample of this kind carries a value (a gridder that
    // keeps none), so its cells need no value sums.
    explicit XYZPointAvg(bool heightsOnly = false) : heightsOnly(heightsOnly) {}
    QNV_DataHandler* createHandler(double cx, double cy) const override;

private:
    bool heightsOnly;
};

class XYZPointAvgHandler : public QNV_DataHandler {
public:
    void accumulate(const QNV_Data& sample) override;

private:
    double heightSum = 0.0;
    double valueSum = 0.0;
    int count = 0;
    // Samples with a value: the value's mean does not depend on the order
    // of soundings with and without one.
    int valueCount = 0;
};

// The same mean for cells that never see a value: 40 bytes a cell instead
// of 48, which tells on millions of cells.
class XYZPointAvgHeightHandler : public QNV_DataHandler {
public:
    void accumulate(const QNV_Data& sample) override;

private:
    double heightSum = 0.0;
    int count = 0;
};
