// Four-dimensional extent of a scene object or collection: x, y, z and a
// time range. A box whose spatial extents are all zero counts as unset, a
// time range of 0..0 likewise; there is no separate flag.
#pragma once

class BBox {
public:
    double n = 0;      // north: largest y
    double s = 0;      // south: smallest y
    double e = 0;      // east: largest x
    double w = 0;      // west: smallest x
    double t = 0;      // top: largest z
    double b = 0;      // bottom: smallest z
    double start = 0;  // time range in scene seconds
    double end = 0;

    BBox() = default;

    void clear();
    void set(double north, double south, double east, double west, double top,
             double bottom, double startTime, double endTime);
    // The box becomes the point (x, y, z); the time range is kept.
    void setToPoint(const double point[3]);
    // True when any spatial extent is non-zero (NaN counts as set).
    bool isSet() const;

    // Grows to include other (spatially and in time); true when anything moved.
    bool extend(BBox other);
    // Grows to include the point; a cleared box keeps 0 as one bound.
    void extendToPoint(const double point[3]);
    // Grows the time range; an unset range becomes the single time.
    void extendTime(double time);

    // True when the box stands for a place: set, or a single point off the
    // origin (a box that was never given one is all zeros).
    bool hasPlace() const;
    // The first point of a box without a place starts it; later points
    // widen it.
    void includePoint(const double point[3]);
    // Widens to other's place when it has one (a single point counts) and
    // to its time range; a box without a place takes other's. True when
    // anything moved.
    bool join(const BBox& other);

    // Strict overlap in x and y; z and time are not compared.
    bool intersects(BBox other) const;
    bool containsPoint(const double point[3]) const;
    bool containsX(double x) const { return w <= x && x <= e; }
    bool containsY(double y) const { return s <= y && y <= n; }
    bool containsZ(double z) const { return b <= z && z <= t; }

    // Writes the eight values to the standard error stream.
    void print() const;

private:
    // Takes other's six spatial values, or widens to them; true when
    // anything moved.
    bool takeOrWidenSpace(const BBox& other, bool take);
    // Widens the time range to other's (an unset one takes it whole).
    bool joinTime(const BBox& other);
};
