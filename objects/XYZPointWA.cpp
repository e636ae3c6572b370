#include "objects/XYZPointWA.h"

#include <GL/gl.h>

#include <cmath>

QNV_DataHandler* XYZPointWA::createHandler(double cx, double cy) const { return new XYZPointWAHandler(cx, cy); }

void XYZPointWAHandler::accumulate(const QNV_Data& sample) {
    // Only the weighted rule's samples carry a radius; any other counts
    // as a point.
    const auto* weighted = dynamic_cast<const XYZPointWA*>(&sample);
    const float radius = weighted ? weighted->radius : 0.0f;
    const double dx = sample.x - centreX, dy = sample.y - centreY;
    const float d = static_cast<float>(std::sqrt(dx * dx + dy * dy));
    if (!(d < radius))
        return;
    // Relative to the radius: a weight never turns negative.
    const float w = 1.0f - d / radius;
    weightSum += w;
    weightedHeightSum += double(w) * sample.z;
    currentHeight = static_cast<float>(weightedHeightSum / weightSum);
    if (!std::isnan(sample.value)) {
        weightedValueSum += double(w) * sample.value;
        currentValue = static_cast<float>(weightedValueSum / weightSum);
    }
}

void XYZPointWAHandler::drawMarker() {
    glBegin(GL_POINTS);
    glVertex3f(static_cast<float>(centreX), static_cast<float>(centreY), currentHeight);
    glEnd();
}
