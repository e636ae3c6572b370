// The pose history of one scene object: the samples it recorded (time,
// position, orientation and a value) in time order, and the settings of
// the path line drawn through them. The object creates it on first use
// and owns it; interpolation, the path line itself and the history's
// commands come with the timelines.
#pragma once

#include <cstddef>
#include <vector>

#include "engine/PoseRecord.h"

class Object;

class ObjectHistory {
public:
    struct Sample {
        double time;
        double x, y, z;
        Orientation orientation;
        // -1 when the recorder had none.
        float value;
    };

    explicit ObjectHistory(Object* owner);

    // Inserts the sample in time order (after samples of the same time).
    // A null orientation records the identity of the angles kind.
    void addSnapshot(double time, double x, double y, double z, const Orientation* orientation,
                     float value);
    std::size_t getSampleCount() const { return samples.size(); }
    const Sample& getSample(std::size_t i) const { return samples[i]; }
    // NaN without samples.
    double getStartTime() const;
    double getEndTime() const;

    Object* getOwner() const { return owner; }

    // Path line settings.
    void setPathVisible(bool shown) { pathShown = shown; }
    bool isPathVisible() const { return pathShown; }
    void setPathStartOffset(double offset) { pathStartOffset = offset; }
    void setPathEndOffset(double offset) { pathEndOffset = offset; }
    double getPathStartOffset() const { return pathStartOffset; }
    double getPathEndOffset() const { return pathEndOffset; }
    void setPathColor(const float rgb[3]);
    // Also marks the path as highlighted.
    void setPathHighlightColor(const float rgb[3]);
    void setPathAlpha(float alpha) { pathAlpha = alpha; }
    const float* getPathColor() const { return pathColor; }
    const float* getPathHighlightColor() const { return pathHighlightColor; }
    bool isPathHighlighted() const { return pathHighlighted; }
    float getPathAlpha() const { return pathAlpha; }

private:
    Object* owner;
    std::vector<Sample> samples;
    bool pathShown = false;
    double pathStartOffset = 0;
    double pathEndOffset = 0;
    float pathColor[3] = {1, 1, 1};
    float pathHighlightColor[3] = {1, 1, 1};
    bool pathHighlighted = false;
    float pathAlpha = 1;
};
