// The gridding rule "swa": the cell's height is the mean of the heights of
// the soundings within their influence radius of the cell centre, each
// weighed by 1 - d / radius for its distance d: full weight at the centre,
// none at the radius.
#pragma once

#include "objects/QNV_Data.h"

class XYZPointWA : public QNV_Data {
public:
    QNV_DataHandler* createHandler(double cx, double cy) const override;

    float radius = 0.0f;
};

class XYZPointWAHandler : public QNV_DataHandler {
public:
    XYZPointWAHandler(double centreX, double centreY) : centreX(centreX), centreY(centreY) {}
    void accumulate(const QNV_Data& sample) override;
    // One GL point at the cell centre and its height.
    void drawMarker() override;

private:
    double weightedHeightSum = 0.0;
    double weightedValueSum = 0.0;
    double weightSum = 0.0;
    double centreX, centreY;
};
