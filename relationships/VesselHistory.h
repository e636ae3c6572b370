// A vessel's pose history with what its feeds reported at each sample: the
// rudder angle, the sounder value, course and speed over ground and the
// cross-track error against a planned line. The vessel starts a sample per
// fix, fills it through the snapshot's setters, writes its dump log from
// the snapshots and reads the values back at the scene time in playback.
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>

#include "relationships/ObjectHistory.h"

// One sample of a vessel: its pose (a pose snapshot, whose point is its
// position) and the feed values.
class VesselSnapshotNode : public PoseSnapshotNode {
public:
    explicit VesselSnapshotNode(double time);
    ~VesselSnapshotNode() override;

    // Null until the first setRudder: the angle is the heading (o2) of an
    // angles-kind record.
    virtual const Orientation* getRudder() const { return rudder.get(); }
    virtual float getSounder() const { return sounder; }
    virtual float getCog() const { return cog; }
    virtual float getSog() const { return sog; }

    void setRudder(float angle, const float offset[3]);
    void setSounder(float value, const float offset[3]);
    void setCogSog(float courseOverGround, float speedOverGround);
    // Also derives the error's length.
    void setCrossTrackError(float x, float y, float headingDifference);

    double getTime() const { return time; }
    // The position (its point), null once the point was removed.
    const double* getPosition() const;
    float getXTEx() const { return xteX; }
    float getXTEy() const { return xteY; }
    float getXTE() const { return xte; }
    float getHeadingDifference() const { return headingDifference; }
    const float* getRudderOffset() const { return rudderOffset; }
    const float* getSounderOffset() const { return sounderOffset; }

    // One row of the vessel log, flushed.
    void writeLogRow(double rowTime, FILE* out) const;
    // Whether its row went to a dump log already (each is written once).
    bool isLogged() const { return logged; }
    void setLogged() { logged = true; }

private:
    double time;
    std::unique_ptr<Orientation> rudder;
    float rudderOffset[3] = {0, 0, 0};
    float sounder = 0;
    float sounderOffset[3] = {0, 0, 0};
    float cog = 0;
    float sog = 0;
    float xteX = 0;
    float xteY = 0;
    float xte = 0;
    float headingDifference = 0;
    bool logged = false;
};

// The header line of the vessel log.
void writeVesselLogHeader(FILE* out);

class VesselHistory : public ObjectHistory {
public:
    explicit VesselHistory(Object* owner);
    ~VesselHistory() override;

    // Opens a new snapshot for a new time, or refills the one at the last
    // time (its position and orientation replaced). Null, with nothing
    // recorded, for a time or position that is not finite.
    virtual VesselSnapshotNode* startSample(double time, float x, float y, float z,
                                            const Orientation& orientation);
    VesselSnapshotNode* getCurrentSnapshot() const { return current; }
    // Drops the oldest snapshots with their samples; the current snapshot
    // is forgotten when it goes.
    void dropOldest(std::size_t keep) override;
    // The snapshot of the history's sample i (null out of range).
    VesselSnapshotNode* getSnapshot(std::size_t i) const {
        return static_cast<VesselSnapshotNode*>(nodeAt(i));
    }

    // Values interpolated at the time (angles the short way round); false,
    // with the outputs untouched, outside the first-to-last interval. The
    // cursor is left on the earlier snapshot.
    bool getRudderAt(double time, Orientation& rudder);
    bool getSounderAt(double time, double& value);
    bool getCogSogAt(double time, float& cog, float& sog);
    bool getCrossTrackAt(double time, float& x, float& y);

    // The values of the snapshot at the cursor: null or 0 without one.
    const Orientation* getCurrentRudder() const;
    double getCurrentSounder() const;
    double getCurrentCog() const;
    double getCurrentSog() const;
    double getCurrentXTEx() const;
    double getCurrentXTEy() const;
    double getCurrentXTE() const;

private:
    // The snapshots around the time and the fraction between them.
    bool bracket(double time, const VesselSnapshotNode*& a, const VesselSnapshotNode*& b,
                 double& fraction);
    const VesselSnapshotNode* atCursor() const;

    VesselSnapshotNode* current = nullptr;
};
