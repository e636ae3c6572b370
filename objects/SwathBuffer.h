// The most recent swaths of a swath stream in a ring: each swath's
// soundings, with the ship's position and attitude when it was pinged,
// drawn as points with the newest swath's outline. Coordinates are kept
// relative to an origin that drawing adds back.
#pragma once

#include <cstdint>
#include <vector>

class SwathBuffer {
public:
    struct Swath {
        std::vector<float> points;  // x, y, z triples
        std::int16_t count = 0;
        float easting = 0, northing = 0, roll = 0, pitch = 0, heading = 0, heave = 0;
    };

    // Says its capacity on the error stream.
    SwathBuffer(const double origin[3], int capacity);

    // Copies one swath into the next slot (the first goes to slot 1); a
    // count above what a slot holds keeps the first 32767 points.
    void add(const float* points, int count, float easting, float northing, float roll,
             float pitch, float heading, float heave);
    // Every filled slot as points, then the newest swath's outline; nothing
    // before the first swath.
    void draw(float detail) const;

    int getHead() const { return head; }
    int getCapacity() const { return capacity; }
    bool isWrapped() const { return wrapped != 0; }
    const Swath& slot(int i) const { return records[static_cast<std::size_t>(i)]; }
    const float* getOrigin() const { return origin; }

private:
    std::vector<Swath> records;
    int head = 0;
    int capacity;
    int wrapped = 0;
    float origin[3];
};
