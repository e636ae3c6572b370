// A virtual drifter dropped into a current layer: its whole path through
// the layer's flow is computed at placement, 1000 equal steps from then to
// the end of the layer's data; afterwards it only replays that path, a
// red-and-yellow head with a tail of its most recent points.
#pragma once

#include <array>
#include <vector>

#include "engine/scene/Object.h"
#include "utilities/Mortal.h"

class CurrentLayer;

class Floater : public Object {
public:
    static constexpr int trackLength = 1000;
    struct Record {
        double dx = 0.0;
        double dy = 0.0;
        double z = 0.0;
    };

    Floater();
    ~Floater() override;
    const char* className() const override { return "Floater"; }

    static Object* factory();
    static void registerType();
    ObjectTypeInfo* getTypeInfo() override;

    // The path from the floater's position at startTime through the
    // layer's flow (explicit Euler steps, velocity at the previous point
    // and the step's end time).
    void computeTrack(CurrentLayer* layer, double startTime);
    void setTailLength(int length) { tailLength = length; }
    int getTailLength() const { return tailLength; }
    double getTrackStep() const { return trackStep; }
    const std::vector<Record>& getTrack() const { return track; }

    double getStartTime() const { return bounds.start; }
    // Where and when it was dropped and its tail: its layer computes the
    // same path again from them.
    bool sceneElementState(SceneElementParts& parts, const std::string& basePath) override;
    // The shared attributes, then the tail its element keeps.
    Object* LoadXML(kelp::Xml& xml, const std::string& baseDirectory, int sceneNcid = -1) override;
    // The shared settings, then the kind's own (as its element names
    // them).
    void describeSettings(SceneElementParts& parts, bool whole) override;
    void readSettings(kelp::Xml& xml) override;

    int getAttribute(SmartValue& value, int index) override;
    int setAttribute(SmartValue& value, int index) override;
    void Idle(double time) override;
    void Draw(float detail, Window3D* window) override;

private:
    // Record i, the last one standing in for those past the path.
    const Record& recordAt(long i) const;

    std::vector<Record> track;
    int tailLength = 120;
    double trackStep = 0.0;
    Watch<CurrentLayer> layer;
};
