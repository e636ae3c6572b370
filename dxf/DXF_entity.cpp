/*
 * Reads the groups that entities share and supplies the colour, extrusion, box and vertex list
 * their kinds build on. read offers each pair to readGroup and then to the kind's readOwnGroup,
 * calls finishRead, and falls back on geometry for a missing box. The pair with code 0 that ends a
 * record stays current for whoever reads next, which lets readVertices go from record to record.
 */
#include "dxf/DXF_entity.h"

#include <GL/gl.h>

#include <cmath>
#include <cstring>

#include "dxf/DXF_VERTEX.h"
#include "dxf/DXF_colorIndex.h"
#include "engine/scene/SimpleObjectCollection.h"

// Defined here, where DXF_VERTEX is a complete type: the unique_ptrs of the vertex list need it to
// delete their vertices.
DXF_entity::DXF_entity() = default;

DXF_entity::~DXF_entity() = default;

bool DXF_entity::readGroup() {
    if (DXF_thing::readGroup())
        return true;
    switch (code) {
    case 62: {
        // 0 (by block), 256 (by layer) and numbers outside the table
        // (switched off) leave the colour current: the layer's, or that of
        // the INSERT drawing the block.
        const int number = valueInt();
        // The test for 0 comes first because the table does hold an entry for 0, black. Number 5
        // sets blue and ownColor 1; 256 fails the lookup, leaving color untouched and ownColor 0.
        ownColor = number != 0 && DXF_colorIndex::lookup(number, color) ? 1 : 0;
        return true;
    }
    case 210:
        extrusion[0] = valueFloat();
        return true;
    case 220:
        extrusion[1] = valueFloat();
        return true;
    case 230:
        extrusion[2] = valueFloat();
        return true;
    default:
        return false;
    }
}

long DXF_entity::drawnVertices() {
    DXF_geometry shapes;
    geometry(shapes);
    long count = 0;
    for (const DXF_primitive& shape : shapes)
        count += static_cast<long>(shape.vertexCount());
    return count > 0 ? count : 1;
}

int DXF_entity::read(int) {
    while (readPair() == 0 && code != 0) {
        if (!readGroup())
            readOwnGroup();
    }
    finishRead();
    // Kinds whose reading sets no box (arcs, lightweight polylines) count
    // by what they draw.
    if (!box.hasPlace())
        boxFromGeometry();
    return 0;
}

void DXF_entity::boxFromGeometry() {
    DXF_geometry shapes;
    geometry(shapes);
    float matrix[16];
    const bool extruded = extrusionMatrix(matrix);
    bool first = true;
    for (const DXF_primitive& shape : shapes)
        for (std::size_t i = 0; i + 2 < shape.vertices.size(); i += 3) {
            const float* v = &shape.vertices[i];
            double p[3] = {v[0], v[1], v[2]};
            if (extruded)
                for (int r = 0; r < 3; ++r)
                    p[r] = matrix[r] * v[0] + matrix[4 + r] * v[1] + matrix[8 + r] * v[2] + matrix[12 + r];
            widenBox(p, first);
        }
}

void DXF_entity::widenBox(const double point[3], bool& first) {
    // A point with a NaN or infinite coordinate is passed over and first stays true, so the next
    // finite point still starts the box.
    if (!std::isfinite(point[0]) || !std::isfinite(point[1]) || !std::isfinite(point[2]))
        return;
    if (first)
        box.setToPoint(point);
    else
        box.extendToPoint(point);
    first = false;
}

DXF_entity::OwnColor::OwnColor(const DXF_entity& entity) : applied(entity.ownColor != 0) {
    if (!applied)
        return;
    // GL allows no glGet between glBegin and glEnd, so an OwnColor has to be made before glBegin.
    // All four components are saved, as glColor3f sets alpha to 1.
    glGetFloatv(GL_CURRENT_COLOR, before);
    glColor3f(entity.color[0], entity.color[1], entity.color[2]);
}

DXF_entity::OwnColor::~OwnColor() {
    if (applied)
        glColor4fv(before);
}

namespace {

void unitCross(const double a[3], const double b[3], double out[3]) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
    const double length = std::sqrt(out[0] * out[0] + out[1] * out[1] + out[2] * out[2]);
    // Parallel vectors give length 0; the result is then left undivided.
    if (length > 0.0 && std::isfinite(length))
        for (int i = 0; i < 3; ++i)
            out[i] /= length;
}

}  // namespace

// The first test is a negated "less than" because comparisons with NaN are false, which sends NaN
// out here too.
bool DXF_entity::extrusionMatrix(float matrix[16]) {
    // The default direction (0, 0, 1) needs nothing; neither does a
    // direction that is not a number.
    if (!(extrusion[2] < 1.0f))
        return false;
    // The matrix is made once and kept, so the extrusion groups must all be read before the first
    // call.
    if (!extrusionCache) {
        // The arbitrary axis algorithm of the DXF reference.
        const double n[3] = {extrusion[0], extrusion[1], extrusion[2]};
        const double threshold = 1.0 / 64.0;
        double ax[3];
        // Close to the z axis, a cross product with z would nearly vanish, so y is used instead.
        // Direction (0, 0, -1) gives ax (-1, 0, 0) and ay (0, 1, 0), so point (2, 3, 0) lands on
        // (-2, 3, 0).
        if (std::fabs(n[0]) < threshold && std::fabs(n[1]) < threshold) {
            const double wy[3] = {0.0, 1.0, 0.0};
            unitCross(wy, n, ax);
        } else {
            const double wz[3] = {0.0, 0.0, 1.0};
            unitCross(wz, n, ax);
        }
        double ay[3];
        unitCross(n, ax, ay);
        extrusionCache.reset(new float[16]{
            float(ax[0]), float(ax[1]), float(ax[2]), 0.0f,
            float(ay[0]), float(ay[1]), float(ay[2]), 0.0f,
            float(n[0]), float(n[1]), float(n[2]), 0.0f,
            0.0f, 0.0f, 0.0f, 1.0f});
    }
    for (int i = 0; i < 16; ++i)
        matrix[i] = extrusionCache[i];
    return true;
}

void DXF_entity::applyExtrusion() {
    float matrix[16];
    if (extrusionMatrix(matrix))
        glMultMatrixf(matrix);
}

// Takes ownership of the vertex; null is ignored.
void DXF_entity::addVertex(DXF_VERTEX* vertex) {
    if (!vertex)
        return;
    // A face record has the polyface flag without the mesh flag. Only the first is noted: after 8
    // positions it sets firstFace to 8. Index 0 cannot be noted, since 0 stands for none.
    if (firstFace == 0 && !vertices.empty() && vertex->isPolyface() && !vertex->isMeshVertex())
        firstFace = static_cast<int>(vertices.size());
    vertices.emplace_back(vertex);
}

DXF_VERTEX* DXF_entity::getVertex(int index) const {
    if (index < 0 || static_cast<size_t>(index) >= vertices.size())
        return nullptr;
    return vertices[static_cast<size_t>(index)].get();
}

void DXF_entity::readVertices() {
    // Reading a vertex moves the same current pair this loop tests, and leaves it on the next
    // record. A further VERTEX continues the loop; SEQEND is stepped over, so that its groups are
    // next for the caller.
    while (!atEnd() && code == 0 && value == "VERTEX") {
        auto* vertex = new DXF_VERTEX;
        vertex->read(0);
        addVertex(vertex);
        if (!atEnd() && code == 0 && value == "SEQEND")
            readPair();
    }
}

int countEntitiesOfKind(const SimpleObjectCollection& holder, const char* kind) {
    int count = 0;
    holder.forEachElement([&](const SimpleObject& element) {
        // Elements that are not entities give null and are not counted.
        const auto* entity = dynamic_cast<const DXF_entity*>(&element);
        if (entity && std::strcmp(entity->kindName(), kind) == 0)
            ++count;
    });
    return count;
}
