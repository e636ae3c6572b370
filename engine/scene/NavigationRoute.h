// What the scene and its windows ask of a planned route, without knowing
// the type that plans it: terrain strips ask when the route passes a place,
// and the 3-D window's key P lays out a route's first waypoint.
#pragma once

class NavigationRoute {
public:
    virtual ~NavigationRoute() = default;
    // The time at which the route passes the horizontal position (x, y) of
    // the point (z is not read); NaN where no leg passes.
    virtual double timeAtPosition(const double point[3]) = 0;
    // Adds a waypoint at the time and place; false when it was refused.
    virtual bool addWaypointAt(double time, double x, double y, double z) = 0;
};
