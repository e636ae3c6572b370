// The on-screen rotation widget of a screen: a trackball that turns the
// transform it is bound to (not owned; the caller keeps it alive).
//
// Positions are in the screen's normalised coordinates: x and y from -1 to
// 1 across the viewport, y up, the centre at (0, 0). A press starts a drag,
// each move turns the transform from its rotation at the press by the arc
// between the press and the pointer on the ball (radius 1, a hyperbolic
// sheet outside it so that the edge turns about the view axis), and the
// release ends it. The turn is taken in the screen's frame: it is applied
// after the rotation the transform had.
#pragma once

#include "kelp/Quaternion.h"
#include "kelp/Transform.h"

namespace kelp {

class Widgets {
public:
    Widgets() = default;

    // Draws the ball's outline while a drag is in progress, in normalised
    // coordinates (the matrices are set and restored here).
    void Draw();

    void startRotationAt(float x, float y);
    void moveRotationAt(float x, float y);
    void endRotationAt(float x, float y);

    void setTransform(Transform* newTransform);
    Transform* getTransform() const { return transform; }

    // True when the transform turned since the last call: the screen needs
    // drawing again.
    bool OnIdle();
    bool isRotating() const { return rotating; }

    // The point of the ball (or sheet) under (x, y), of unit length.
    static Vector<float, 3> onBall(float x, float y);

private:
    Transform* transform = nullptr;
    bool rotating = false;
    bool turned = false;
    Vector<float, 3> pressed;
    Quaternion pressedRotation;
};

}  // namespace kelp
