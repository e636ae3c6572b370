// A drawable steering control: a curved double arrow (HandleShape) that
// swings about its vertical axis, an optional cone and a striped ring
// around both. Its owner reads and changes three values with the pointer:
// the deflection (the arrow's swing), a tilt and a heading that turns at a
// rate proportional to the deflection. Drawn under two pick names that
// stay pushed for the owner (see draw).
#pragma once

class HandleShape;

class DragHandle3D {
public:
    // Position and rotations (degrees about x, y, z) of the whole handle;
    // size is the ring radius and the size the arrow is built for.
    DragHandle3D(float x, float y, float z, float rx, float ry, float rz, float size,
                 bool showCone);
    ~DragHandle3D();
    DragHandle3D(const DragHandle3D&) = delete;
    DragHandle3D& operator=(const DragHandle3D&) = delete;

    void setNormalColour(unsigned char r, unsigned char g, unsigned char b);
    void setHighlightColour(unsigned char r, unsigned char g, unsigned char b);
    void setRingColourA(float r, float g, float b);
    void setRingColourB(float r, float g, float b);
    void setHighlighted(bool on) { highlighted = on ? 1 : 0; }
    bool isHighlighted() const { return highlighted != 0; }
    void setPickNames(short first, short second);

    float getTilt() const { return tilt; }
    void setTilt(float t) { tilt = t; }
    // tilt -= d / 2, kept in [-30, 90]; answers the tilt.
    float adjustTilt(float d);
    float getHeading() const { return heading; }
    void setHeading(float h) { heading = h; }
    float getDeflection() const { return deflection; }
    void deflect(float d) { deflection -= d; }
    void stopDeflection() { deflection = 0.0f; }
    float getSpinFactor() const { return spinFactor; }
    bool showsCone() const { return showCone; }

    // Turns the heading by the deflection over one frame of the given
    // length in milliseconds (the scene's frame interval), wrapped into
    // [-360, 360]; a heading that is not finite starts again at 0.
    float updateHeading(double frameIntervalMs);

    // Draws in the caller's matrix and name stack. Pushes the first and the
    // second pick name and leaves them for the owner: both with the cone,
    // the first alone without it. Hits carry (first, second, 2) on the
    // arrow, (first, second, 3) on the cone and on the ring with the cone.
    void draw() const;

    // The ring's vertices (73 of x, y, z), for tests and pick geometry.
    const float* ringVertex(int i) const { return ringVertices[i]; }

private:
    void buildRing();

    float ringVertices[73][3];
    float ringNormals[73][3];
    int highlighted = 0;
    float tilt = 0.0f;
    short pickNames[2] = {-1, -1};
    float position[3];
    float rotation[3];
    float size;
    HandleShape* shape;
    unsigned short normalColour[3] = {250, 140, 160};
    unsigned short highlightColour[3] = {220, 70, 90};
    float ringColourA[3] = {0.75f, 0.75f, 0.7f};
    float ringColourB[3] = {0.65f, 0.65f, 0.6f};
    float heading = 0.0f;
    float deflection = 0.0f;
    float spinFactor = 0.5f;
    bool showCone;
};
