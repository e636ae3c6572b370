#include "feeds/FeedFrame.h"

#include <cmath>

#include "engine/pose/ProjectionSpec.h"
#include "engine/scene/Scene3D.h"

FeedFrame::FeedFrame() = default;

FeedFrame::~FeedFrame() { forget(); }

ProjectionSpec* FeedFrame::choose(double longitude, double latitude) {
    Scene3D* scene = Scene3D::instance();
    ProjectionSpec* frame = scene ? scene->getCurrentProjection() : nullptr;
    if (!frame) {
        // The zone of the first position, in its hemisphere, becomes the
        // scene's as the zone data choose does: what is opened later is
        // placed in it too, and what the scene's projection refuses from
        // then on (another one set by a script, by a file) it refuses.
        frame = ProjectionSpec::utmZone(ProjectionSpec::longToUTM(longitude), latitude < 0.0);
        if (!frame)
            return nullptr;
        if (scene)
            scene->setProjection(frame, false);
    }
    chosen = frame;
    // Kept from scripts' deletion while the feed places positions in it.
    frame->addUse();
    return frame;
}

void FeedFrame::forget() {
    if (ProjectionSpec* frame = chosen.get())
        frame->releaseUse();
    chosen.reset();
}

bool FeedFrame::project(double longitude, double latitude, double& x, double& y) {
    ProjectionSpec* frame = chosen.get();
    if (!frame) {
        // A scene projection deleted since leaves nothing of the feed's.
        forget();
        frame = choose(longitude, latitude);
        if (!frame)
            return false;
    }
    double easting = 0.0, northing = 0.0;
    if (frame->apply(longitude, latitude, easting, northing) && std::isfinite(easting) &&
        std::isfinite(northing)) {
        x = easting;
        y = northing;
        return true;
    }
    // A frame the projection library refused places nothing, now or
    // later: the next position chooses again.
    if (!frame->isActive())
        forget();
    return false;
}
