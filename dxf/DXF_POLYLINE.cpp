/*
 * Reads a polyline with its vertex records and turns polygon and polyface meshes into lit GL
 * primitives. read gathers the flags and counts, then the vertices, then the box; geometry chooses
 * a builder by flag, the mesh flag going first; Draw compiles the result into a display list once
 * and replays it. The list is not rebuilt, so a change to the vertices after the first draw would
 * not show.
 */
#include "dxf/DXF_POLYLINE.h"

#include <GL/gl.h>

#include <string>

#include "dxf/DXF_VERTEX.h"
#include "dxf/DXF_geometryMath.h"
#include "ledgerline/LogScope.h"
#include "ledgerline/Logger.h"

DXF_POLYLINE::~DXF_POLYLINE() {
    // Name 0 means that no list was made, so a polyline that was not drawn makes no GL call here.
    if (listName != 0)
        glDeleteLists(listName, 1);
}

int DXF_POLYLINE::read(int) {
    // Expects a pair to be current already and tests it before reading on. It stops at a pair with
    // code 0 and leaves that current, which is what readVertices and the reader of the next entity
    // need.
    const auto takeGroups = [this] {
        while (!atEnd() && code != 0) {
            if (!readGroup()) {
                switch (code) {
                case 70: flags = valueInt(); break;
                case 71: meshM = valueInt(); break;
                case 72: meshN = valueInt(); break;
                default: break;
                }
            }
            readPair();
        }
    };
    readPair();
    takeGroups();
    readVertices();
    // The groups after SEQEND (its layer, its handle) count as the
    // polyline's own.
    takeGroups();
    // The box of every position (face records hold no position).
    const int positions = firstFaceIndex() > 0 ? firstFaceIndex() : vertexCount();
    // With 8 positions followed by 6 face records, firstFaceIndex is 8 and vertices 0 to 7 are
    // boxed. Without face records all vertices count, and without vertices the box is left alone.
    for (int i = 0; i < positions; ++i) {
        const float* p = getVertex(i)->getPosition();
        const double point[3] = {p[0], p[1], p[2]};
        if (i == 0)
            box.setToPoint(point);
        else
            box.extendToPoint(point);
    }
    return 0;
}

const float* DXF_POLYLINE::positionOf(int index) const {
    const DXF_VERTEX* vertex = getVertex(index);
    return vertex ? vertex->getPosition() : nullptr;
}

void DXF_POLYLINE::meshGeometry(DXF_geometry& out) {
    const int m = meshM, n = meshN;
    // The counts are checked against the vertices read, in size_t.
    if (m < 2 || n < 2 ||
        static_cast<size_t>(m) * static_cast<size_t>(n) > static_cast<size_t>(vertexCount())) {
        reportOnce("\x01mesh counts",
                   "Polygon mesh of " + std::to_string(m) + " x " + std::to_string(n) +
                       " vertices with " + std::to_string(vertexCount()) +
                       " vertices read not drawn");
        return;
    }
    // Vertices lie row by row: with n = 4, vertex (2, 1) is number 9. The count check above keeps
    // every index in range, so the pointers need no null test.
    const auto at = [&](int i, int j) { return positionOf(i * n + j); };
    std::vector<float> normals(static_cast<size_t>(m) * static_cast<size_t>(n) * 3);
    for (int i = 0; i < m; ++i) {
        for (int j = 0; j < n; ++j) {
            // The normal at a vertex comes from the differences between its neighbours along both
            // directions, the vertex standing in for a neighbour beyond the edge. With n = 4,
            // column 0 uses columns 0 and 1, column 2 uses 1 and 3, and column 3 uses 2 and 3.
            const float* a = at(i, j > 0 ? j - 1 : j);
            const float* b = at(i, j < n - 1 ? j + 1 : j);
            const float* c = at(i > 0 ? i - 1 : i, j);
            const float* d = at(i < m - 1 ? i + 1 : i, j);
            float alongM[3], alongN[3];
            for (int k = 0; k < 3; ++k) {
                alongM[k] = d[k] - c[k];
                alongN[k] = b[k] - a[k];
            }
            dxfmath::unitNormal(alongM, alongN, &normals[(size_t(i) * n + j) * 3]);
        }
    }
    const auto put = [&](DXF_primitive& strip, int i, int j) {
        const float* p = at(i, j);
        const float* normal = &normals[(size_t(i) * n + j) * 3];
        strip.vertices.insert(strip.vertices.end(), p, p + 3);
        strip.normals.insert(strip.normals.end(), normal, normal + 3);
    };
    // Each strip zigzags between row i and the next, so 3 rows of 4 vertices give 2 strips of 8
    // vertices here.
    for (int i = 0; i + 1 < m; ++i) {
        DXF_primitive strip;
        strip.mode = GL_TRIANGLE_STRIP;
        for (int j = 0; j < n; ++j) {
            put(strip, i, j);
            put(strip, i + 1, j);
        }
        // Repeating the first column's pair closes the strip on itself, making 10 vertices of
        // those 8.
        if (flags & CLOSED_N) {
            put(strip, i, 0);
            put(strip, i + 1, 0);
        }
        out.push_back(std::move(strip));
    }
    if (flags & CLOSED_M) {
        DXF_primitive strip;
        strip.mode = GL_TRIANGLE_STRIP;
        for (int j = 0; j < n; ++j) {
            put(strip, m - 1, j);
            put(strip, 0, j);
        }
        out.push_back(std::move(strip));
    }
}

void DXF_POLYLINE::polyfaceGeometry(DXF_geometry& out) {
    // Positions come before face records, so the index of the first face is also the number of
    // positions and the highest 1-based index a face may use.
    const int positions = firstFaceIndex();
    if (positions <= 0) {
        reportOnce("\x01polyface without faces", "Polyface mesh without face records not drawn");
        return;
    }
    for (int f = positions; f < vertexCount(); ++f) {
        const DXF_VERTEX* face = getVertex(f);
        int index[4];
        bool fits = true;
        for (int k = 0; k < 4; ++k) {
            // getFaceIndex gives the magnitude, so the sign that marks an invisible edge plays no
            // part and no index is negative.
            index[k] = face->getFaceIndex(k);
            // The first three name the face's plane; every index names a
            // position vertex or (the fourth) none.
            if (index[k] > positions || (k < 3 && index[k] == 0))
                fits = false;
        }
        // With 8 positions, index 8 fits and 9 does not. Only the offending face is left out; the
        // loop goes on with the next.
        if (!fits) {
            reportOnce("\x01polyface indices",
                       "Polyface face with vertex indices outside its " +
                           std::to_string(positions) + " vertices not drawn");
            continue;
        }
        // Indices count from 1 and positions from 0. The check above rules out a null pointer for
        // these three.
        const float* p1 = positionOf(index[0] - 1);
        const float* p2 = positionOf(index[1] - 1);
        const float* p3 = positionOf(index[2] - 1);
        float a[3], b[3], normal[3];
        for (int k = 0; k < 3; ++k) {
            a[k] = p2[k] - p1[k];
            b[k] = p3[k] - p2[k];
        }
        // One normal, from the first two edges, serves the whole face. It is repeated for each
        // vertex below because Draw uses normals only when there are as many as vertices.
        dxfmath::unitNormal(a, b, normal);
        DXF_primitive polygon;
        polygon.mode = GL_POLYGON;
        for (int k = 0; k < 4; ++k) {
            // A fourth index of 0 makes the face a triangle.
            if (index[k] <= 0)
                continue;
            const float* p = positionOf(index[k] - 1);
            polygon.vertices.insert(polygon.vertices.end(), p, p + 3);
            polygon.normals.insert(polygon.normals.end(), normal, normal + 3);
        }
        out.push_back(std::move(polygon));
    }
}

void DXF_POLYLINE::geometry(DXF_geometry& out) {
    if (flags & MESH)
        meshGeometry(out);
    else if (flags & POLYFACE)
        polyfaceGeometry(out);
}

void DXF_POLYLINE::Draw(float, Window3D*) {
    if (!isDrawn()) {
        // Reported once per run; every later frame passes it at no cost
        // (drawings hold plain polylines by the thousand).
        static bool reported = false;
        if (reported)
            return;
        LogScope scope(&theLog(), "DXF_POLYLINE::Draw", 2);
        reportOnce("\x01plain polyline",
                   "Polyline with flag " + std::to_string(flags) + " not supported");
        reported = true;
        return;
    }
    if (listName == 0) {
        // The list is made in the context of the first draw, and drawn then.
        DXF_geometry primitives;
        geometry(primitives);
        listName = glGenLists(1);
        // GL_COMPILE records without drawing, so glCallList below shows the first frame too. When
        // GL has no list name to give, the same calls draw directly, and the next Draw builds the
        // geometry and tries again.
        if (listName != 0)
            glNewList(listName, GL_COMPILE);
        // This is recorded in the list as well, so every replay switches two-sided lighting on and
        // then off again.
        glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, 1);
        for (const DXF_primitive& primitive : primitives) {
            glBegin(primitive.mode);
            const bool withNormals = primitive.normals.size() == primitive.vertices.size();
            for (size_t i = 0; i + 2 < primitive.vertices.size(); i += 3) {
                if (withNormals)
                    glNormal3fv(&primitive.normals[i]);
                glVertex3fv(&primitive.vertices[i]);
            }
            glEnd();
        }
        glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, 0);
        if (listName == 0)
            return;
        glEndList();
    }
    glCallList(listName);
}
