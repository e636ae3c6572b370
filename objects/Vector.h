// Arrows (a line and a cone from a base point to a tip) grouped in time
// frames, read from a VECTOR keyword file (".vector"); the frame that holds
// at the scene time is shown.
#pragma once

#include <array>
#include <vector>

#include "engine/scene/Object.h"

class Vector : public Object {
public:
    enum Keyword { UTM = 6, LATLONG, STATIC, DYNAMIC, SCALE };
    static constexpr int RING = 18;

    struct Arrow {
        float base[3], tip[3];
        float ring[RING][3];
        short normals[RING][3];
    };
    struct Frame {
        double time = 0.0;
        std::vector<Arrow> arrows;
    };

    Vector();
    ~Vector() override;

    const char* className() const override { return "Vector"; }
    static Object* create();
    static void registerType();
    ObjectTypeInfo* getTypeInfo() override;

    int readFrom(FILE* in) override;
    int parseKeyword(int index, char** fields) override;
    // Its frames of arrows have no writer: a save is refused.
    bool writesWholeFile() const override { return false; }
    void Draw(float detail, Window3D* window) override;
    int DrawHighRes(int eye, Window3D* window) override;
    // Moves to the frame that holds at the time, whatever time came
    // before; a frame taken within the time range, or a change of frame
    // at its ends, raises "objectChanged".
    void Idle(double time) override;

    static Arrow makeArrow(const double base[3], const double vector[3]);
    int frameCount() const { return static_cast<int>(frames.size()); }
    const Frame& frameAt(int i) const { return frames[size_t(i)]; }
    int getCurrentFrame() const { return currentFrame; }
    double getScale() const { return scale; }

private:
    double scale = 1.0;
    std::vector<Frame> frames;
    int currentFrame = 0;
    // The times the current frame holds: after the start, up to the end.
    double intervalStart = 0.0, intervalEnd = 0.0;
};
