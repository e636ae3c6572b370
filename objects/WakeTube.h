// The wake of a moving object: its most recent positions in a ring, each
// with a ring of points around it, drawn as a thin tube (a line when the
// view is far out) whose colour fades with age in bands. All storage is
// made at construction; adding a sample overwrites one slot in place.
#pragma once

#include <cstdint>
#include <vector>

class PosableStateBase;
class Window3D;

class WakeTube {
public:
    static constexpr int sides = 20;

    WakeTube(int capacity, float radius);
    WakeTube(const WakeTube&) = delete;
    WakeTube& operator=(const WakeTube&) = delete;

    // A position equal to the last one shrinks the wake by one sample.
    void addSample(const double position[3]);
    void clear() { head = 0; count = 0; }
    // Expects the model-view to hold the window's eye-relative world frame.
    void draw(Window3D* window);
    // The same with the view's position and scale given.
    void draw(const double viewPosition[3], double viewScale);
    // n >= 0 limits the samples drawn to n; a negative n freezes the limit
    // at the present count.
    void setDrawLength(int n);
    // Speed (scene units per sample) over the last n samples; with a pose,
    // turns the pose's heading and pitch along the track.
    float courseFromTail(int n, PosableStateBase* pose);

    int getCount() const { return count; }
    int getHead() const { return head; }
    int getCapacity() const { return capacity; }
    int getDrawLimit() const { return drawLimit; }
    float getRadius() const { return radius; }
    // The number of segments a draw gives at present.
    int segmentsToDraw() const;
    const double* ringVertex(int slot, int k) const { return &vertices[(std::size_t(slot) * sides + k) * 3]; }
    const std::int16_t* ringNormal(int slot, int k) const { return &normals[(std::size_t(slot) * sides + k) * 3]; }
    const float* colour(int age) const { return &colours[std::size_t(age) * 3]; }

private:
    bool computeRing(int slot, const double p[3]);
    void sendVertex(int slot, int k, const double viewPosition[3]) const;

    int head = 0;
    int count = 0;
    int drawLimit;
    int capacity;
    float sineTable[sides + 1];
    float cosineTable[sides + 1];
    std::vector<double> vertices;
    std::vector<std::int16_t> normals;
    std::vector<float> colours;
    double u[3] = {0, 0, 0};
    double v[3] = {0, 0, 0};
    double d[3] = {0, 0, 0};
    double lastPosition[3] = {0, 0, 0};
    double previousPosition[3] = {0, 0, 0};
    float radius;
};
