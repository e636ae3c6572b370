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
        own = std::make_unique<ProjectionSpec>("", true);
        own->setParameters(ProjectionSpec::UTM, longitude, latitude, 0.0, 0.0);
        frame = own.get();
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
    own.reset();
}

bool FeedFrame::project(double longitude, double latitude, double& x, double& y) {
    ProjectionSpec* frame = chosen.get();
    if (!frame) {
        // A scene projection deleted since leaves nothing of the feed's.
        forget();
        frame = choose(longitude, latitude);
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
