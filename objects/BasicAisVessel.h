// One ship that an AIS receiver hears: a basic vessel labelled with its
// MMSI, made and moved by the AIS targets' apply step (AisTargets), drawn,
// picked and described as every basic vessel is.
#pragma once

#include "objects/BasicVessel.h"

class BasicAisVessel : public BasicVessel {
public:
    BasicAisVessel();
    ~BasicAisVessel() override;

    const char* className() const override { return "BasicAisVessel"; }

    // Follows its reports to the time, standing at the nearest report when
    // the time lies before the first or after the last.
    void Idle(double time) override;

    // The values of the last position report applied.
    int mmsi = 0;
    double latitude = 0.0;
    double longitude = 0.0;
    double x = 0.0;
    double y = 0.0;
    // Knots and degrees.
    float speedOverGround = 0.0f;
    float courseOverGround = 0.0f;
    // The time of the last position report applied: when its log heard
    // it, or the scene time as it was applied.
    double reportTime = 0.0;

private:
    void standAtNearestReport(double time);
};
