// One piece of a polyline between two points: a thin line, and at fine
// detail a tube of elliptic cross-section with optional end caps. Its
// points are relative to the position of the object that owns it; its
// colours and widths refer to values owned elsewhere (the segment user's
// defaults, or the points of a line).
#pragma once

#include "engine/scene/SimpleObject.h"

class Segment : public SimpleObject {
public:
    // Cap styles.
    static constexpr int NO_CAP = 0;
    static constexpr int FLAT_CAP = 1;
    static constexpr int ROUND_CAP = 2;

    // No colours, widths or caps yet. The first segment builds the shared
    // circle and hemisphere tables.
    Segment();
    ~Segment() override;

    // Stores both ends and recomputes length, heading and pitch.
    void setEndpoints(const float start[3], const float end[3]);
    // Each non-null reference replaces the one held.
    void setColors(const float* startRgba, const float* endRgba);
    void setRadii(const float* startWidth, const float* startHeight, const float* endWidth,
                  const float* endHeight);
    void setCapStyles(int start, int end);

    // The colour (the given one, else the segment's own) and the end point
    // as a vertex; the window is not used.
    void drawStartVertex(Window3D* window, const float* rgba);
    void drawEndVertex(Window3D* window, const float* rgba);
    void drawVertices(Window3D* window, const float* startRgba, const float* endRgba);

    // A line between the ends; below detail 0.5 also the tube, finer the
    // finer the detail, with its caps.
    void Draw(float detail, Window3D* window) override;

    const float* getStart() const { return start; }
    const float* getEnd() const { return end; }
    float getLength() const { return length; }
    float getHeading() const { return heading; }
    float getPitch() const { return pitch; }
    const float* getStartColor() const { return startColor; }
    const float* getEndColor() const { return endColor; }
    int getStartCap() const { return startCap; }
    int getEndCap() const { return endCap; }

    // The shared tables: 60 circle points (the last repeats the first) and
    // 60 x 10 hemisphere points, three floats each.
    static const float* circleTable();
    static const float* hemisphereTable();

private:
    void drawCap(float detail, int style, float width, float height);

    float start[3] = {0, 0, 0};
    float end[3] = {0, 0, 0};
    int startCap = NO_CAP;
    int endCap = NO_CAP;
    float length = 0;
    float heading = 0;
    float pitch = 0;
    const float* startColor = nullptr;
    const float* endColor = nullptr;
    const float* startWidth = nullptr;
    const float* startHeight = nullptr;
    const float* endWidth = nullptr;
    const float* endHeight = nullptr;
};
