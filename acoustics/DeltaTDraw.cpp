// Multibeam sonar files: the fan of beamformed cells, the raw sample panel
// and the beamformed rectangle, compiled into one display list.

#include <GL/gl.h>

#include <cmath>

#include "acoustics/DeltaT.h"

namespace {

// Callers must already be inside a GL_QUADS run. With y fixed at 0, all panels and the fan share
// one plane.
void quad(float x0, float z0, float x1, float z1, float x2, float z2, float x3, float z3) {
    glVertex3f(x0, 0.0f, z0);
    glVertex3f(x1, 0.0f, z1);
    glVertex3f(x2, 0.0f, z2);
    glVertex3f(x3, 0.0f, z3);
}

// A square of the raw panel in (column, row) units, x = column, z = -row.
void square(float unit, float c0, float c1, float r0, float r1) {
    // Rows grow towards negative z. With unit 0.02, columns 2 to 3 and rows 4 to 5 give x from
    // 0.04 to 0.06 and z from -0.08 to -0.10.
    quad(c0 * unit, -r0 * unit, c0 * unit, -r1 * unit, c1 * unit, -r1 * unit, c1 * unit,
         -r0 * unit);
}

}  // namespace

void DeltaT::Draw(float detail, Window3D* window) {
    glColor3f(1.0f, 0.2f, 0.2f);
    glPointSize(10.0f);
    glBegin(GL_POINTS);
    glVertex3f(0.0f, 0.0f, 0.0f);
    glEnd();
    // The flag falls only when the compile reports success, so a failed one is tried again on the
    // next frame.
    if (dirty && iuxData && displayList.Compile([this] { drawRecord(); }))
        dirty = false;
    displayList.Call();
    ObjectCollection::Draw(detail, window);
}

int DeltaT::DrawHighRes(int eye, Window3D* window) {
    Draw(0.0f, window);
    return ObjectCollection::DrawHighRes(eye, window);
}

void DeltaT::drawRecord() {
    // The outline below takes beams.back(), which an empty vector does not have.
    if (!iuxData || beams.empty())
        return;
    glPushAttrib(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_LIGHTING_BIT | GL_LINE_BIT);
    glDisable(GL_LIGHTING);
    glShadeModel(GL_FLAT);
    // All shapes lie at y = 0, so a later one must pass at equal depth: the needle and bit marks
    // go over a raw cell already drawn.
    glDepthFunc(GL_LEQUAL);
    glLineWidth(2.0f);

    // The fan's outline.
    glColor3f(0.4f, 0.0f, 0.0f);
    glBegin(GL_LINE_LOOP);
    glVertex3f(0.0f, 0.0f, 0.0f);
    // The loop runs from the origin through the second corner of each beam's last cell. The third
    // corner of the last beam then ends the far edge.
    for (const Beam& beam : beams)
        glVertex3f(beam[kSamples - 1][kCorners + 2], 0.0f, beam[kSamples - 1][kCorners + 3]);
    const Cell& last = beams.back()[kSamples - 1];
    glVertex3f(last[kCorners + 4], 0.0f, last[kCorners + 5]);
    glEnd();

    const float unit = sampleSpacing;
    // The panel is eight cells wide and ends at x = -range. With range 10 and unit 0.02 the shift
    // is -10.16.
    const float rawShift = -(range + 8.0f * unit);
    // Each beam gets three units of width, so 25 beams at unit 0.02 make 1.5.
    const float rectangleWidth = 3.0f * float(beams.size()) * unit;
    if (showRaw) {
        glPushMatrix();
        glTranslatef(rawShift, 0.0f, 0.0f);
        glBegin(GL_LINE_LOOP);
        glVertex3f(0.0f, 0.0f, 0.0f);
        glVertex3f(0.0f, 0.0f, -range);
        glVertex3f(8.0f * unit, 0.0f, -range);
        glVertex3f(8.0f * unit, 0.0f, 0.0f);
        glEnd();
        glPopMatrix();
    }
    if (showBeamformedRectangle) {
        glPushMatrix();
        glTranslatef(range, 0.0f, 0.0f);
        glBegin(GL_LINE_LOOP);
        glVertex3f(0.0f, 0.0f, 0.0f);
        glVertex3f(0.0f, 0.0f, -range);
        glVertex3f(rectangleWidth, 0.0f, -range);
        glVertex3f(rectangleWidth, 0.0f, 0.0f);
        glEnd();
        glPopMatrix();
    }

    // The fan: one grey cell per beam and sample.
    glBegin(GL_QUADS);
    for (int s = 0; s < kSamples; ++s)
        for (const Beam& beam : beams) {
            const Cell& cell = beam[std::size_t(s)];
            const float grey = cell[kAmplitude];
            glColor3f(grey, grey, grey);
            quad(cell[kCorners], cell[kCorners + 1], cell[kCorners + 2], cell[kCorners + 3],
                 cell[kCorners + 4], cell[kCorners + 5], cell[kCorners + 6], cell[kCorners + 7]);
        }
    glEnd();

    if (showRaw) {
        glPushMatrix();
        glTranslatef(rawShift, 0.0f, 0.0f);
        glBegin(GL_QUADS);
        // The samples start 12 bytes into the block, with 16 bytes per sample: one I, Q pair for
        // each element. Sample 2 of element 3 is at samples[38] and samples[39].
        const unsigned char* samples = iuxData.get() + 12;
        for (int s = 0; s < kSamples; ++s) {
            const float row = float(s);
            for (int e = 0; e < kElements; ++e) {
                if (!elementEnabled[e])
                    continue;
                // Flipping mirrors only the column; the bytes are still read by e, so element 0
                // moves to column 7.
                const float c = float(flipElements ? 7 - e : e);
                const int rawI = samples[16 * s + 2 * e], rawQ = samples[16 * s + 2 * e + 1];
                const float i = float(rawI - 127), q = float(rawQ - 127);
                // Byte 127 counts as zero. I = 227 with Q = 127 gives 100 / 128 = 0.78, while two
                // zero bytes give about 1.40, which the tint below marks as beyond full scale.
                const float m = std::sqrt(i * i + q * q) / 128.0f;
                if (m <= 1.0f)
                    glColor3f(m, m, m);
                else
                    glColor3f(0.5f, 0.5f, 1.0f);
                square(unit, c, c + 1.0f, row, row + 1.0f);
                if (showRawPhase && m > 0.0f) {
                    // Dividing by 256m leaves a vector half a cell long whatever the magnitude, so
                    // the needle shows phase alone. A zero m would divide by zero, hence the test
                    // above.
                    const float a = i / (256.0f * m), b = q / (256.0f * m);
                    const float cc = c + 0.5f, rr = row + 0.5f;
                    glColor3f(0.0f, 0.0f, 0.0f);
                    quad((cc - 0.05f * b) * unit, -(rr - 0.05f * a) * unit,
                         (cc + 0.05f * b) * unit, -(rr + 0.05f * a) * unit,
                         (cc + 0.05f * b + a) * unit, -(rr + 0.05f * a - b) * unit,
                         (cc - 0.05f * b + a) * unit, -(rr - 0.05f * a - b) * unit);
                }
                if (showRawBits) {
                    for (int k = 0; k < 8; ++k) {
                        if (rawI & (1 << k))
                            glColor3f(0.0f, 1.0f, 0.0f);
                        else
                            glColor3f(0.3f, 0.0f, 0.0f);
                        square(unit, c + 0.81f - 0.08f * k, c + 0.87f - 0.08f * k, row + 0.89f,
                               row + 0.95f);
                        if (rawQ & (1 << k))
                            glColor3f(0.0f, 1.0f, 0.0f);
                        else
                            glColor3f(0.3f, 0.0f, 0.0f);
                        // The bits of Q climb the left edge, bit 0 lowest, clear of the row for I.
                        square(unit, c + 0.05f, c + 0.11f, row + 0.69f - 0.08f * k,
                               row + 0.75f - 0.08f * k);
                    }
                }
            }
        }
        glEnd();
        glPopMatrix();
    }

    if (showBeamformedRectangle) {
        glPushMatrix();
        glTranslatef(range, 0.0f, 0.0f);
        glBegin(GL_QUADS);
        for (int s = 0; s < kSamples; ++s)
            for (std::size_t b = 0; b < beams.size(); ++b) {
                const float grey = beams[b][std::size_t(s)][kAmplitude];
                glColor3f(grey, grey, grey);
                square(unit, 3.0f * float(b), 3.0f * float(b + 1), float(s), float(s + 1));
            }
        glEnd();
        glPopMatrix();
    }
    glPopAttrib();
}
