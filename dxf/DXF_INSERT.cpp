/*
 * Places copies of a block and draws them. The groups read give an insertion point, scales and a
 * rotation; placement folds them into one matrix, which setBlock uses to box the copy and Draw
 * multiplies onto the GL matrix. A block may itself hold inserts, so Draw can re-enter itself, and
 * the two file-level counters, shared by all inserts, bound that recursion.
 */
#include "dxf/DXF_INSERT.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "dxf/DXF.h"
#include "dxf/DXF_BLOCK.h"

namespace {

// Nesting of the inserts being drawn, and copies drawn under the current
// top-level insert.
int depth = 0;
long copies = 0;

// out = a * b, 4 x 4 column-major.
void multiply(const double a[16], const double b[16], double out[16]) {
    double r[16];
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row) {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k)
                sum += a[k * 4 + row] * b[c * 4 + k];
            r[c * 4 + row] = sum;
        }
    // The product is built in r first, so out may be the same array as a or b; placement passes
    // its matrix as both.
    std::memcpy(out, r, sizeof r);
}

void identity(double m[16]) {
    for (int i = 0; i < 16; ++i)
        m[i] = i % 5 == 0 ? 1.0 : 0.0;
}

}  // namespace

void DXF_INSERT::readOwnGroup() {
    switch (code) {
    case 10: point[0] = valueDouble(); break;
    case 20: point[1] = valueDouble(); break;
    case 30: point[2] = valueDouble(); break;
    case 41: scale[0] = valueDouble(); break;
    case 42: scale[1] = valueDouble(); break;
    case 43: scale[2] = valueDouble(); break;
    case 50: rotation = valueDouble(); break;
    default: break;
    }
}

void DXF_INSERT::placement(double matrix[16], int angleDirection) const {
    identity(matrix);
    float extruded[16];
    // extrusionMatrix fills a cache on its first use and so is not const, hence the cast.
    if (const_cast<DXF_INSERT*>(this)->extrusionMatrix(extruded))
        for (int i = 0; i < 16; ++i)
            matrix[i] = extruded[i];
    double step[16];
    identity(step);
    step[12] = point[0];
    step[13] = point[1];
    step[14] = point[2];
    // Each step is multiplied on the right, so the last one acts on a point first. With base
    // (1,0,0), scale 2, rotation 90 and insertion point (10,0,0), block point (2,0,0) becomes
    // (1,0,0), (2,0,0), (0,2,0) and then (10,2,0), before extrusion.
    multiply(matrix, step, matrix);
    const double degrees = angleDirection != 0 ? -rotation : rotation;
    const double a = degrees * M_PI / 180.0;
    identity(step);
    step[0] = std::cos(a);
    step[1] = std::sin(a);
    step[4] = -std::sin(a);
    step[5] = std::cos(a);
    multiply(matrix, step, matrix);
    identity(step);
    step[0] = scale[0];
    step[5] = scale[1];
    step[10] = scale[2];
    multiply(matrix, step, matrix);
    if (block) {
        const double* base = block->getBasePoint();
        identity(step);
        step[12] = -base[0];
        step[13] = -base[1];
        step[14] = -base[2];
        multiply(matrix, step, matrix);
    }
}

void DXF_INSERT::setBlock(DXF_BLOCK* target) {
    block = target;
    BBox held;
    if (block)
        block->getBBox(held);
    if (!held.hasPlace())
        return;
    double matrix[16];
    placement(matrix, block->getOwner() ? block->getOwner()->getAngleDirection() : 0);
    bool first = true;
    // Bits 0, 1 and 2 of corner choose the x, y and z side: corner 5 is (e, s, t). All eight are
    // needed, as a rotation can make a different corner the outermost.
    for (int corner = 0; corner < 8; ++corner) {
        const double c[3] = {corner & 1 ? held.e : held.w, corner & 2 ? held.n : held.s,
                             corner & 4 ? held.t : held.b};
        double p[3];
        for (int r = 0; r < 3; ++r)
            p[r] = matrix[r] * c[0] + matrix[4 + r] * c[1] + matrix[8 + r] * c[2] + matrix[12 + r];
        widenBox(p, first);
    }
}

void DXF_INSERT::Draw(float detail, Window3D*) {
    if (!block)
        return;
    // Depth is 0 only outside any other insert, so the count restarts with each top-level one.
    if (depth == 0)
        copies = 0;
    if (depth >= maxDepth || copies >= maxCopiesPerInsert) {
        const char* blockName = block->DXF_thing::getName();
        reportOnce(std::string("\x01nested block ") + (blockName ? blockName : ""),
                   std::string("Block ") + (blockName ? blockName : "") +
                       " inserts blocks too deeply: drawn to a bounded depth");
        return;
    }
    DXF* owner = block->getOwner();
    // A copy costs the vertices it draws, and an empty one its transform.
    if (owner && !owner->chargeInsertedVertices(std::max(block->drawnVertices(), 1L)))
        return;
    // Counted only once the charge is accepted; the returns above come before glPushMatrix and
    // leave the matrix stack balanced.
    ++copies;
    double matrix[16];
    placement(matrix, owner ? owner->getAngleDirection() : 0);
    glPushMatrix();
    glMultMatrixd(matrix);
    {
        // The block's entities of colour "by block" take the insert's.
        const OwnColor own(*this);
        ++depth;
        block->Draw(detail, nullptr);
        --depth;
    }
    glPopMatrix();
}
