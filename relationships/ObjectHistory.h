// The pose history of one scene object: a time line of pose snapshots
// (orientation and scale; the position is the snapshot's point on the path
// line), with the settings of the path drawn through them. The object
// creates it on its first time-stamped sample and owns it, asks it for the
// pose at the scene time in its idle step, has it draw the path after
// itself and passes it its `path` sub-commands.
#pragma once

#include <cstddef>
#include <ostream>

#include "engine/pose/PoseRecord.h"
#include "lines/TimeLine.h"

class Object;
class Window3D;
struct Tcl_Interp;

// One sample's orientation and scale; its position is its point.
class PoseSnapshotNode : public TimeLineNode {
public:
    Orientation orientation;
    // Negative: no scale was recorded.
    float scale = -1.0f;
};

class ObjectHistory : public TimeLine {
public:
    // A sample as readers see it (a copy): time, position, orientation and
    // scale (the value given with it; -1 for none).
    struct Sample {
        double time = 0.0;
        double x = 0.0, y = 0.0, z = 0.0;
        Orientation orientation;
        float value = -1.0f;
    };

    // A path line of its own that draws without a display list: a history
    // grows with every sample.
    explicit ObjectHistory(Object* owner);
    // The snapshots go with the time line.
    ~ObjectHistory() override;

    // Records a sample in time order. A sample at the time of the last one
    // only moves the last one's point (its orientation and value stay). A
    // null orientation records the identity of the angles kind. False,
    // with nothing recorded, for a time or position that is not finite.
    bool addSnapshot(double time, double x, double y, double z, const Orientation* orientation,
                     float value);
    // Gives the node the orientation and scale, then appends it (see
    // TimeLine::appendNode: null when it only moved the last point).
    Entry* appendSnapshotNode(double time, PoseSnapshotNode* node, double x, double y, double z,
                              const Orientation& orientation, double scale);
    // Whether addSnapshot would record a sample of these numbers.
    static bool acceptsSample(double time, double x, double y, double z);
    std::size_t getSampleCount() const { return size(); }
    // The sample at index i (0 the earliest); a sample whose point was
    // removed reads at the origin.
    Sample getSample(std::size_t i) const;
    PoseSnapshotNode* getSnapshotAt(std::size_t i) const {
        return static_cast<PoseSnapshotNode*>(nodeAt(i));
    }
    // Drops the oldest samples (their points and nodes) until at most keep
    // remain; a cursor on a dropped one moves to the first kept.
    virtual void dropOldest(std::size_t keep);

    Object* getOwner() const { return owner; }
    // The object that took the history over (a reloaded one's successor).
    void setOwner(Object* object) { owner = object; }

    // The snapshot at the cursor, null when none.
    const PoseSnapshotNode* getCurrentPose() const;
    // The pose at the time, interpolated between the samples around it
    // (angles the short way round; the scale as the pose rule says: a
    // negative one counts as none). False, with nothing written, outside
    // the history. The cursor is left on the earlier sample.
    bool getPoseAtTime(double time, double position[3], Orientation& orientation, double& scale);
    // The same with the fraction and the later snapshot; answers the
    // earlier snapshot, or null.
    PoseSnapshotNode* interpolatePose(double time, double& fraction, PoseSnapshotNode*& next,
                                      double position[3], Orientation& orientation,
                                      double& scale);
    // Puts the cursor on the sample whose interval holds the time (the
    // first before the history, the last after it); true when the time lay
    // outside the interval of the sample the cursor was on.
    bool moveCursorTo(double time);
    // The sample at the cursor; false without one (or without its point).
    bool getCurrentSample(Sample& sample) const;
    // Moves the cursor on by one; false at the end.
    bool nextSample(Sample& sample);

    // The path around the time: from the point at time + start offset (the
    // first point for an offset of 0) to that at time + end offset (the
    // last for 0); nothing while the path is hidden. The cursor stays.
    void drawPath(double time, float detail, Window3D* window);
    // The path as its object's collection draws it: in the path line's
    // own frame for the window's view.
    void drawPathInView(double time, float detail, Window3D* window);
    // The path line's idle step.
    void pathIdle(double time);

    // The `path` sub-commands (the words after "path"): visible, start,
    // end, color, alpha. 0 with the value as result, 1 for any other word.
    int pathCommand(int argc, const char** argv, Tcl_Interp* interp);
    // The history's section of its owner's information page, ending with
    // the time line's.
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
    void setPathAlpha(float alpha);
    // Red, green, blue (and alpha) of the path line; white without a line.
    const float* getPathColor() const;
    const float* getPathHighlightColor() const { return pathHighlightColor; }
    bool isPathHighlighted() const { return pathHighlighted; }
    float getPathAlpha() const;

protected:
    // The sample of an entry, as readers see it.
    static Sample sampleOf(const Entry* entry);

private:
    // The point of the node in force at the time, for drawing.
    LinePoint* pointAt(double time);

    Object* owner;
    bool pathShown = false;
    double pathStartOffset = 0;
    double pathEndOffset = 0;
    float pathHighlightColor[3] = {1, 1, 1};
    bool pathHighlighted = false;
};
