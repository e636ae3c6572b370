/*
 * Draws an arc as a line strip with a vertex at each whole degree from its start. Both Draw and
 * geometry call prepare first, which settles the end angle and rejects unusable values, and then
 * take the same points relative to the centre.
 */
#include "dxf/DXF_ARC.h"

#include <GL/gl.h>

#include <cmath>

void DXF_ARC::readOwnGroup() {
    switch (code) {
    case 10: centre[0] = valueFloat(); break;
    case 20: centre[1] = valueFloat(); break;
    case 30: centre[2] = valueFloat(); break;
    case 40: radius = valueFloat(); break;
    case 50: startAngle = valueFloat(); break;
    case 51: endAngle = valueFloat(); break;
    default: break;
    }
}

bool DXF_ARC::prepare() {
    // An arc from 350 to 10 becomes 350 to 370, so it runs through 0 and not backwards.
    if (endAngle < startAngle)
        endAngle += 360.0f;
    return radius > 0.0f && std::isfinite(radius) && std::isfinite(startAngle) &&
           std::isfinite(endAngle);
}

void DXF_ARC::points(std::vector<float>& xy) const {
    xy.clear();
    const double start = startAngle;
    double end = endAngle;
    if (end - start > maxSpan)
        end = start + maxSpan;
    // Whole-degree steps from the start while below the end, counted
    // rather than accumulated, then the end point itself.
    const double span = end - start;
    // A span of 90.5 gives 91 steps, at 0 to 90 degrees past the start, and the end makes 92
    // points. Equal angles give a single point.
    const long steps = span > 0.0 ? static_cast<long>(std::ceil(span)) : 1;
    const double toRadians = M_PI / 180.0;
    const auto put = [&](double degrees) {
        const double a = static_cast<float>(degrees) * toRadians;
        xy.push_back(static_cast<float>(radius * std::cos(a)));
        xy.push_back(static_cast<float>(radius * std::sin(a)));
    };
    for (long i = 0; i < steps; ++i)
        put(start + static_cast<double>(i));
    if (span > 0.0)
        put(end);
}

void DXF_ARC::Draw(float, Window3D*) {
    const bool drawable = prepare();
    const OwnColor own(*this);
    if (!drawable)
        return;
    static std::vector<float> xy;
    points(xy);
    glPushMatrix();
    // The extrusion comes before the translation because the centre is given in the arc's own
    // plane.
    applyExtrusion();
    glTranslatef(centre[0], centre[1], centre[2]);
    glDisable(GL_LIGHTING);
    glBegin(GL_LINE_STRIP);
    for (size_t i = 0; i + 1 < xy.size(); i += 2)
        glVertex2f(xy[i], xy[i + 1]);
    glEnd();
    glEnable(GL_LIGHTING);
    glPopMatrix();
}

void DXF_ARC::geometry(DXF_geometry& out) {
    if (!prepare())
        return;
    std::vector<float> xy;
    points(xy);
    DXF_primitive strip;
    strip.mode = GL_LINE_STRIP;
    strip.vertices.reserve(xy.size() / 2 * 3);
    // The centre is added to the coordinates here, where Draw moves the matrix instead.
    for (size_t i = 0; i + 1 < xy.size(); i += 2)
        strip.vertices.insert(strip.vertices.end(),
                              {xy[i] + centre[0], xy[i + 1] + centre[1], centre[2]});
    out.push_back(std::move(strip));
}
