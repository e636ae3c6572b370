// One waypoint of a navigation path: its place on the path line, the leg
// that starts at it (direction, length, duration, cost at its speed), the
// corners of the corridor around the track at it, its arrival time after
// the start, an optional label and the planning-table row it was given.
#pragma once

#include <string>

#include "lines/TimeLineNode.h"

class WaypointNode : public TimeLineNode {
public:
    WaypointNode() = default;
    ~WaypointNode() override;

    // The place: the path line's point (x, y, z).
    double x() const;
    double y() const;
    double z() const;

    // Direction of the leg that starts here, degrees counter-clockwise
    // from +x, with its sine and cosine.
    float heading = 0.0f;
    float sinHeading = 0.0f;
    float cosHeading = 1.0f;
    // Corridor corners left and right of the direction of travel.
    double leftCorner[2] = {0.0, 0.0};
    double rightCorner[2] = {0.0, 0.0};
    float speed = 0.0f;        // m/s on the leg that starts here
    float legLength = 0.0f;    // metres to the next waypoint
    float legDuration = 0.0f;  // seconds
    float elapsed = 0.0f;      // seconds from the first waypoint
    float legCost = 0.0f;
    int tableRow = 0;
    // Empty: none (the scene and the table show the number instead).
    std::string label;
};
