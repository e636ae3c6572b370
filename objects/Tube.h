// A tube of a fixed number of sides along a 3-D polyline read from a TUBE
// keyword file (".tube"), optionally smoothed by a spline, coloured in
// stripes or per point and optionally varying in radius.
#pragma once

#include <array>
#include <vector>

#include "engine/scene/Object.h"

class Tube : public Object {
public:
    enum Keyword { N_RECORDS = 6, SPLINE, NO_SPLINE, DIA, COLOR, XYZ };
    static constexpr int SIDES = 20;

    Tube();
    ~Tube() override;

    const char* className() const override { return "Tube"; }
    static Object* create();
    static void registerType();
    ObjectTypeInfo* getTypeInfo() override;

    int readFrom(FILE* in) override;
    int parseKeyword(int index, char** fields) override;
    // Its points, colours and radii have no writer: a save is refused.
    bool writesWholeFile() const override { return false; }
    void Draw(float detail, Window3D* window) override;
    int DrawHighRes(int eye, Window3D* window) override;
    void resetHighRes() override;

    // The rings around every point; a tube of fewer than two points has none.
    void buildMesh();
    // Replaces the points by 9 x N spline samples; colours and radii follow.
    void resample();
    // The point and side step of a draw (1 in the pick pass).
    int stepFor(float detail) const;
    // Points as read (no projection, no mesh), for building in code.
    void setPoints(std::vector<std::array<double, 3>> points);

    int pointCount() const { return static_cast<int>(points.size()); }
    int getColourMode() const { return colourMode; }
    const std::array<double, 3>& pointAt(int i) const { return points[size_t(i)]; }
    const std::array<float, 3>& colourAt(int i) const { return colours[size_t(i)]; }
    float radiusAt(int i) const { return radii[size_t(i)]; }
    // Ring vertex k of point i.
    const float* ringVertex(int i, int k) const { return &ringVertices[(size_t(i) * SIDES + size_t(k)) * 3]; }
    const short* ringNormal(int i, int k) const { return &ringNormals[(size_t(i) * SIDES + size_t(k)) * 3]; }
    const float* stripeColour(int which) const { return which == 0 ? firstColour : secondColour; }
    size_t meshBytes() const;
    bool hasMesh() const { return !ringVertices.empty(); }

private:
    void drawSegment(int i, int step);

    int declaredCount = 0;
    bool haveCount = false;
    float dia = 2.0f;
    // Stripes are white unless COLOR says otherwise.
    float firstColour[3] = {1.0f, 1.0f, 1.0f};
    float secondColour[3] = {1.0f, 1.0f, 1.0f};
    int colourMode = 0;
    bool spline = false;
    std::vector<std::array<double, 3>> points;
    std::vector<std::array<float, 3>> colours;
    std::vector<float> radii;
    std::vector<float> ringVertices;  // points x SIDES x 3
    std::vector<short> ringNormals;   // points x SIDES x 3
    int progress = 0;
};
