#ifndef HANDLESHAPE_H
#define HANDLESHAPE_H

// The curved double arrow of the drag handle: a band along an arc of radius
// 1.12 * size in the x-z plane around the origin, 20 units high (y from -20
// to 0), with an arrowhead mirrored to both sides of the x = 0 plane. The
// vertices and normals are computed once for a size; drawing issues
// triangle strips and fans with the caller's colour, material and transform.
class HandleShape
{
public:
    explicit HandleShape(float size);
    ~HandleShape();

    void resize(float size);
    // Needs a current GL context with the model-view matrix mode selected;
    // changes no GL state (its one matrix push is popped again), so it can
    // also be compiled into a display list.
    void draw() const;

private:
    void build(float size);

    float outerVertices[6][3];   // A0, B0, A1, B1, A2, B2 (lower, upper)
    float outerNormals[6][3];
    float innerUpper[3][3];      // C0..C2
    float innerLower[3][3];      // D0..D2
    float arrowHead[5][3];       // E (tip), F, G (inner base), H, I (outer base)
};

#endif
