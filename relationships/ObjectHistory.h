// The pose history of one scene object: the samples it recorded (time,
// position, orientation and a value) in time order, a cursor on one of
// them, and the settings of the path line drawn through them. The object
// creates it on first use and owns it, asks it for the pose at the scene
// time in its idle step and passes it its `path` sub-commands. The path
// line itself is drawn with the timelines.
#pragma once

#include <cstddef>
#include <ostream>
#include <deque>

#include "engine/pose/PoseRecord.h"

class Object;
struct Tcl_Interp;

class ObjectHistory {
public:
    struct Sample {
        double time;
        double x, y, z;
        Orientation orientation;
        // -1 when the recorder had none.
        float value;
    };

    static constexpr std::size_t NO_SAMPLE = static_cast<std::size_t>(-1);

    explicit ObjectHistory(Object* owner);
    // Histories that record more per sample derive from this one.
    virtual ~ObjectHistory() = default;

    // Inserts the sample in time order. A sample at the time of the last
    // one only moves the last one's position (its orientation and value
    // stay). A null orientation records the identity of the angles kind.
    // False, with nothing recorded, for a time or position that is not
    // finite.
    bool addSnapshot(double time, double x, double y, double z, const Orientation* orientation,
                     float value);
    // Whether addSnapshot would record a sample of these numbers.
    static bool acceptsSample(double time, double x, double y, double z);
    std::size_t getSampleCount() const { return samples.size(); }
    // Drops the oldest samples until at most keep remain; the cursor
    // stays on its sample (on the first one when that was dropped).
    virtual void dropOldest(std::size_t keep);
    const Sample& getSample(std::size_t i) const { return samples[i]; }
    // NaN without samples.
    double getStartTime() const;
    double getEndTime() const;

    Object* getOwner() const { return owner; }

    // The pose at the time, interpolated between the samples around it
    // (angles the short way round; the value as the scale rule of poses
    // says: a negative value counts as none). False, with nothing written,
    // outside the history. The cursor is left on the earlier sample.
    bool getPoseAtTime(double time, double position[3], Orientation& orientation, double& value);
    // Puts the cursor on the sample whose interval holds the time (the
    // first or last sample outside the history); true when the time lay
    // outside the interval of the sample the cursor was on.
    bool moveCursorTo(double time);
    // The sample at the cursor, or null.
    const Sample* getCurrentSample() const;
    // Moves the cursor on by one; the sample there, or null at the end.
    const Sample* nextSample();
    std::size_t getCursor() const { return cursor; }

    // The `path` sub-commands (the words after "path"): visible, start,
    // end, color, alpha. 0 with the value as result, 1 for any other word.
    int pathCommand(int argc, const char** argv, Tcl_Interp* interp);
    // The history's section of its owner's information page.
    void htmlInfo(std::ostream& out, short level);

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

protected:
    // For histories that refill the last sample in place.
    Sample& editSample(std::size_t i) { return samples[i]; }

private:
    Object* owner;
    // A deque: live feeds drop their oldest samples at the front.
    std::deque<Sample> samples;
    std::size_t cursor = NO_SAMPLE;
    bool pathShown = false;
    double pathStartOffset = 0;
    double pathEndOffset = 0;
    float pathColor[3] = {1, 1, 1};
    float pathHighlightColor[3] = {1, 1, 1};
    bool pathHighlighted = false;
    float pathAlpha = 1;
};
