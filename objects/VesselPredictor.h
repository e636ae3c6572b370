// Where a vessel will be in the next seconds if the helmsman holds the
// rudder where it is: a short ring of rudder, heading, course and speed
// samples (through the water, the current taken out) feeds a fixed linear
// model, one row of coefficients per second ahead. It draws, in the
// vessel's frame, the predicted track, optionally the fan of tracks for
// fixed rudder angles, and the vessel's silhouette at the predicted end.
// A vessel with a rudder feed owns one; it is not a scene member.
#pragma once

#include <vector>

#include "engine/scene/Object.h"
#include "utilities/Mortal.h"

class BasicVessel;

class VesselPredictor : public Object {
public:
    struct Sample {
        float rudder = 0;
        float previousRudder = 0;
        float heading = 0;
        float headingChange = 0;
        float course = 0;
        float courseChange = 0;
        float courseChangeChange = 0;
        float speed = 0;
        float currentDirection = 0;
        float currentStrength = 0;
        double time = 0;
    };
    // Row i predicts i + 1 seconds ahead: h0..h4 the heading change, c0..c5
    // the course relative to the heading.
    struct Row {
        float h[5];
        float c[6];
    };
    static constexpr int rows = 10;
    static const Row coefficients[rows];

    // A vessel may be null (nothing is drawn for the silhouette).
    VesselPredictor(BasicVessel* vessel, int capacity);
    ~VesselPredictor() override;

    const char* className() const override { return "VesselPredictor"; }
    static Object* create();
    // Registers the type (once); called from the program's list of types.
    static void registerType();
    ObjectTypeInfo* getTypeInfo() override;

    // Records one sample; speeds and strengths in metres per second.
    void update(double time, float rudder, float heading, float courseOverGround,
                float speedOverGround, float currentDirection, float currentStrength);
    // 11 or more sets 10, negative values change nothing; the lookahead.
    int setLookahead(int seconds);
    int getLookahead() const { return lookahead; }
    // Negative values change nothing; the fan switch.
    int setFanShown(int value);
    int getFanShown() const { return fanShown; }

    // In the vessel's frame (origin at the vessel, +y to the bow).
    void Draw(float detail, Window3D* window) override;

    int getWriteIndex() const { return writeIndex; }
    int getPreviousIndex() const { return previousIndex; }
    bool hasWrapped() const { return wrapped; }
    int getCapacity() const { return capacity; }
    const Sample& getSample(int slot) const { return ring[static_cast<std::size_t>(slot)]; }

    // d wrapped into -180..180.
    static float wrapAngle(float d);

private:
    // Course relative to the heading (degrees) for the row and inputs.
    float predictedCourse(int row, const float x[6]) const;
    float predictedHeadingChange(int row, const float x[6]) const;

    const float courseGain = 1.0f;
    std::vector<Sample> ring;
    int writeIndex = -1;
    int previousIndex = -1;
    int capacity;
    bool wrapped = false;
    bool drawing = false;
    Watch<BasicVessel> vessel;
    int lookahead = 10;
    int fanShown = 0;
};
