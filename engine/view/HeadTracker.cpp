#include "engine/view/HeadTracker.h"

#include <mutex>

namespace {
// The lock exists from the start, so a read before any tracker was opened
// is as safe as one while it streams.
std::mutex stationLock;
float stations[4][7] = {};
}  // namespace

void HeadTracker::read(int station, double* x, double* y, double* z, double* q0, double* q1,
                       double* q2, double* q3) {
    double* out[7] = {x, y, z, q0, q1, q2, q3};
    float values[7] = {};
    if (station >= 1 && station <= 4) {
        std::lock_guard<std::mutex> hold(stationLock);
        for (int i = 0; i < 7; ++i)
            values[i] = stations[station - 1][i];
    }
    for (int i = 0; i < 7; ++i)
        if (out[i])
            *out[i] = values[i];
}

void HeadTracker::store(int station, const float values[7]) {
    if (station < 1 || station > 4 || !values)
        return;
    std::lock_guard<std::mutex> hold(stationLock);
    for (int i = 0; i < 7; ++i)
        stations[station - 1][i] = values[i];
}
