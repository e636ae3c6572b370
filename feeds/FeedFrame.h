// The frame a live feed places its positions in. A scene whose data gave
// it a projection (terrain, charts, point sets) draws everything in that
// one, so a feed takes it; in a scene without one the feed's first
// position chooses the UTM zone of that position, in its hemisphere, and
// gives it to the scene, as data do, so that what is opened later is
// drawn in the same frame. A frame that cannot be set up is not kept:
// the next position chooses again.
#pragma once

#include "utilities/Mortal.h"

class ProjectionSpec;

class FeedFrame {
public:
    FeedFrame();
    ~FeedFrame();
    FeedFrame(const FeedFrame&) = delete;
    FeedFrame& operator=(const FeedFrame&) = delete;

    // Easting and northing of a position (degrees) in the frame, chosen
    // first when there is none; false when it cannot be placed.
    bool project(double longitude, double latitude, double& x, double& y);
    // The frame, or null before the first position placed.
    ProjectionSpec* get() const { return chosen.get(); }

private:
    ProjectionSpec* choose(double longitude, double latitude);
    void forget();

    Watch<ProjectionSpec> chosen;
};
