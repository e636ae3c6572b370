// A drawing element of a DXF file: a light element (not a scene object)
// owned by a layer or block. It reads its groups through the pair reader
// and draws with OpenGL in the current matrix; what it draws is also
// available as plain data (geometry), without GL.
#pragma once

#include <memory>
#include <vector>

#include "dxf/DXF_thing.h"
#include "engine/scene/SimpleObject.h"

class DXF_VERTEX;
class SimpleObjectCollection;

// One GL primitive of an entity: its mode (GL_LINES, GL_LINE_STRIP, ...),
// x, y, z per vertex, and one normal per vertex or none.
struct DXF_primitive {
    unsigned mode = 0;
    std::vector<float> vertices;
    std::vector<float> normals;
    size_t vertexCount() const { return vertices.size() / 3; }
};
using DXF_geometry = std::vector<DXF_primitive>;

class DXF_entity : public DXF_thing, public SimpleObject {
public:
    DXF_entity();
    ~DXF_entity() override;

    // The shared groups, then colour (62) and extrusion (210, 220, 230).
    bool readGroup() override;
    // Called with the entity's name pair current: reads up to the next
    // pair with group code 0 and leaves it current; 0.
    virtual int read(int unused);
    // The DXF name of the kind ("LINE", ...).
    virtual const char* kindName() const = 0;
    // What the entity draws, in its own coordinates (before the extrusion
    // and without the colour); nothing for kinds that draw other things.
    virtual void geometry(DXF_geometry& out) {}
    // The vertices of its geometry, at least 1 (an entity that draws other
    // things costs its own call): what a copy of it costs a frame.
    long drawnVertices();

    // --- colour and extrusion ---
    bool hasOwnColor() const { return ownColor != 0; }
    const float* getColor() const { return color; }
    const float* getExtrusion() const { return extrusion; }
    // The arbitrary-axis matrix of the extrusion direction (column by
    // column, as GL takes it); false when the entity needs none.
    bool extrusionMatrix(float matrix[16]);
    // Multiplies the current GL matrix by it when needed.
    void applyExtrusion();

    // --- the vertex list of polylines ---
    void addVertex(DXF_VERTEX* vertex);
    DXF_VERTEX* getVertex(int index) const;
    int vertexCount() const { return static_cast<int>(vertices.size()); }
    // Index of the first face record of a polyface mesh; 0 when none.
    int firstFaceIndex() const { return firstFace; }
    // Reads the VERTEX records that follow (and the SEQEND that ends them).
    void readVertices();

protected:
    // The kind's own groups, offered the pairs readGroup did not take.
    virtual void readOwnGroup() {}
    // After the last pair: boxes, normals.
    virtual void finishRead() {}
    // While it lives, the entity's own colour is GL's current one, when it
    // has one; the colour before comes back after, so that entities of no
    // colour of their own ("by layer", "by block") that follow draw in the
    // colour current around them (the layer's, or an insert's).
    class OwnColor {
    public:
        explicit OwnColor(const DXF_entity& entity);
        ~OwnColor();
        OwnColor(const OwnColor&) = delete;
        OwnColor& operator=(const OwnColor&) = delete;

    private:
        bool applied;
        float before[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    };
    // The box of what geometry gives, extruded.
    void boxFromGeometry();
    // The box starts at (first) or widens to a finite point.
    void widenBox(const double point[3], bool& first);

    float color[3] = {1.0f, 1.0f, 1.0f};
    int ownColor = 0;
    float extrusion[3] = {0.0f, 0.0f, 1.0f};

private:
    std::vector<std::unique_ptr<DXF_VERTEX>> vertices;
    int firstFace = 0;
    std::unique_ptr<float[]> extrusionCache;
};

// How many of the collection's elements (a layer's or a block's) are
// entities of this kind ("LINE", ...).
int countEntitiesOfKind(const SimpleObjectCollection& holder, const char* kind);
