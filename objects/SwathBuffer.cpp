/*
 * Keeps a fixed number of swaths in a ring and draws them as points, with a line across the
 * newest. The head and wrapped members tell draw which slots hold data. Callers pass coordinates
 * already reduced by getOrigin, and draw adds the same floats back.
 */
#include "objects/SwathBuffer.h"

#include <GL/gl.h>

#include <algorithm>
#include <iostream>

// At least one slot is made, so head is a valid index whatever was asked for.
SwathBuffer::SwathBuffer(const double from[3], int slots)
    : records(static_cast<std::size_t>(std::max(slots, 1))), capacity(std::max(slots, 1)) {
    for (int i = 0; i < 3; ++i)
        origin[i] = static_cast<float>(from[i]);
    std::cerr << "Creating SwathBuffer of length " << capacity << "\n";
}

void SwathBuffer::add(const float* points, int count, float easting, float northing, float roll,
                      float pitch, float heading, float heave) {
    // The head moves before the write, so with three slots the order is 1, 2, 0, 1.
    if (++head >= capacity) {
        head = 0;
        wrapped = 1;
    }
    Swath& swath = records[static_cast<std::size_t>(head)];
    const int kept = std::clamp(count, 0, 32767);
    swath.points.assign(points, points + std::size_t(kept) * 3);
    swath.count = static_cast<std::int16_t>(kept);
    swath.easting = easting;
    swath.northing = northing;
    swath.roll = roll;
    swath.pitch = pitch;
    swath.heading = heading;
    swath.heave = heave;
}

void SwathBuffer::draw(float) const {
    if (head == 0 && !wrapped)
        return;
    glDisable(GL_LIGHTING);
    glColor3f(1.0f, 0.0f, 0.5f);
    // Before the first wrap slot 0 is still empty, and its count of 0 makes the loop pass over it.
    const int last = wrapped ? capacity - 1 : head;
    glBegin(GL_POINTS);
    for (int i = 0; i <= last; ++i) {
        const Swath& swath = records[static_cast<std::size_t>(i)];
        for (int k = 0; k < swath.count; ++k) {
            const float* p = &swath.points[std::size_t(k) * 3];
            glVertex3f(p[0] + origin[0], p[1] + origin[1], p[2] + origin[2]);
        }
    }
    glEnd();
    const Swath& newest = records[static_cast<std::size_t>(head)];
    if (newest.count > 0) {
        const float* first = newest.points.data();
        const float* end = &newest.points[std::size_t(newest.count - 1) * 3];
        glBegin(GL_LINE_STRIP);
        // The outline runs from the first sounding to the ship and on to the last.
        glVertex3f(first[0] + origin[0], first[1] + origin[1], first[2] + origin[2]);
        glVertex3f(newest.easting + origin[0], newest.northing + origin[1],
                   newest.heave + origin[2]);
        glVertex3f(end[0] + origin[0], end[1] + origin[1], end[2] + origin[2]);
        glEnd();
    }
    glEnable(GL_LIGHTING);
}
