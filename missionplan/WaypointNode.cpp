/*
 * Reads a waypoint's place through point, giving 0.0 for the coordinates while it is null.
 */
#include "missionplan/WaypointNode.h"

#include "lines/Line.h"

WaypointNode::~WaypointNode() = default;

double WaypointNode::x() const { return point ? point->x : 0.0; }
double WaypointNode::y() const { return point ? point->y : 0.0; }
double WaypointNode::z() const { return point ? point->z : 0.0; }
