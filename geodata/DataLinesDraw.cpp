// Drawing a line data set: thin lines and tubes, the level of detail, the
// trailing time window, the incremental high-resolution pass, the edit
// handles and pick names, and the tube rings that every edit keeps.

#include <GL/glew.h>

#include <algorithm>
#include <cmath>

#include "engine/base/ProgramWide.h"
#include "engine/events/EventType.h"
#include "engine/events/InputMediator.h"
#include "engine/view/TimeControl.h"
#include "engine/view/Window3D.h"
#include "geodata/DataLines.h"
#include "interactors/PlanarPointHandle.h"
#include "kelp/Selection.h"
#include "textures/TextureMap.h"

namespace {

// Whether a LINE or TUBE mode draws in this pass.
bool drawsIn(int mode, bool lowRes) {
    return mode == GeoData::K_ON || (mode == GeoData::K_TRANSIENT && lowRes) ||
           (mode == GeoData::K_FRAGILE && !lowRes);
}

// A vector shorter than 0.0001 is left as it is rather than divided by a length near zero. A zero
// vector therefore stays zero, and a NaN length fails the test too, so callers can't count on a
// unit result.
void normalise(float* v) {
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (length >= 0.0001f)
        for (int c = 0; c < 3; ++c)
            v[c] /= length;
}

// A scaled normal component as the short the rings keep: a track whose
// steps overflow a float gives no number, which is kept as 0.
short packedNormal(float scaled) {
    // The clamp has to come before the cast, because converting a float outside the range of a
    // short is undefined.
    return std::isfinite(scaled) ? static_cast<short>(std::clamp(scaled, -32767.0f, 32767.0f)) : 0;
}

// The components of out are written while a and b are still being read, so out must not be the
// same array as either of them.
void cross(const float* a, const float* b, float* out) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

}  // namespace

// --- level of detail ---

int DataLines::pointStep(float detail) const {
    // A larger detail value means a coarser drawing. A pick counts as 0, which gives 2.1 / 2.1 and
    // so step 1: every point can be hit. At 0.8, q is about 0.5 and 2.1 / 0.5 = 4.2 is cut to a
    // step of 4.
    const double d = drawingForPick ? 0.0 : static_cast<double>(detail);
    if (degradation != K_NTH && degradation != K_FACETS_NTH && degradation != K_ON)
        return 1;
    // Past 1.05 the formula runs through infinity: the finest step.
    const double q = 2.1 - 2.0 * d;
    // The cap of 1e9 keeps the quotient within int range when q is tiny. A NaN detail fails q > 0
    // and falls to step 1.
    return q > 0.0 ? std::max(1, static_cast<int>(std::min(2.1 / q, 1e9))) : 1;
}

int DataLines::facetStep(float detail) const {
    const double d = drawingForPick ? 0.0 : static_cast<double>(detail);
    if (degradation != K_FACETS && degradation != K_FACETS_NTH && degradation != K_ON)
        return 1;
    // The step grows in a line from 1 at detail 0 to facets / 3 at detail 1. With 20 facets the
    // integer division gives 6, so detail 0.5 gives 5 * 0.5 + 1 = 3.5, cut to 3, and detail 1
    // gives 6, which still leaves a tube with four sides.
    const double step = (static_cast<double>(facets / 3) - 1) * d + 1.0;
    // With fewer than 3 facets, facets / 3 is 0 and the formula falls below 1. The clamp lifts it
    // back, since a step of 0 would never end the facet loop in drawSegment.
    return std::isfinite(step) ? std::max(1, static_cast<int>(std::clamp(step, 1.0, 1e9))) : 1;
}

// --- the time window ---

float DataLines::timeAt(int i, int k) const {
    // A missing column, line or point reads as time 0, not as NaN, so updateVisibleRange treats it
    // as a real time and doesn't pass over it.
    if (timeAttribute < 0 || timeAttribute >= getNumDataColumns())
        return 0.0f;
    const DataColumn& column = dataColumns[static_cast<size_t>(timeAttribute)];
    if (column.kind != DATA_KIND_COLUMN || i < 0 || i >= static_cast<int>(column.values.size()))
        return 0.0f;
    SmartArray& values = const_cast<SmartArray&>(column.values[static_cast<size_t>(i)]);
    if (k < 0 || k >= values.getSize())
        return 0.0f;
    return values.select(k).getFloat();
}

void DataLines::updateVisibleRange(int i) {
    const int n = i >= 0 && i < numRecords ? lines[static_cast<size_t>(i)]->count : 0;
    if (n <= 0) {
        // An empty or unknown line also resets the shared range, so that the bounds of the line
        // asked for before it don't linger.
        visibleFirst = visibleLast = 0;
        return;
    }
    // The current time is turned into the units of the time column, and the window reaches back
    // from it by trailingSection. The range is kept in members that all lines share, so it holds
    // only for the line asked for last, and callers must use it before asking for another.
    const double t = (TimeControl::getTime() - timeOffset) / timeScale;
    const double start = t - trailingSection;
    // The search starts from the range left by the previous call, which takes few steps when time
    // has moved little. That range may belong to a longer line, so it is first forced into this
    // one. The walks below rely on times that don't decrease along the line.
    visibleFirst = std::clamp(visibleFirst, 0, n - 1);
    visibleLast = std::clamp(visibleLast, 0, n - 1);
    // A point without a time (NaN) is passed over: it goes with its
    // neighbours.
    const auto gap = [&](int k) { return std::isnan(timeAt(i, k)); };
    // This walk goes forward to the first point that is not before the window's start. The next
    // one goes back to a point at or before the start, so that the segment crossing the start
    // stays visible. With times 0, 10, 20, 30 and a start of 15, it stops at 20 and then steps
    // back to 10, index 1.
    while (gap(visibleFirst) || timeAt(i, visibleFirst) < start)
        if (++visibleFirst >= n) {
            visibleFirst = n - 1;
            break;
        }
    while (gap(visibleFirst) || timeAt(i, visibleFirst) > start)
        if (--visibleFirst < 1) {
            visibleFirst = 0;
            break;
        }
    // The end mirrors the start: back to a time not after t, then forward to the first one after
    // it. With times 0, 10, 20, 30 and t = 25, visibleLast becomes index 3, so the segment from 20
    // to 30 is kept whole. Without gaps, a line wholly outside the window shrinks to one point and
    // draws no segment.
    while (gap(visibleLast) || timeAt(i, visibleLast) > t)
        if (--visibleLast < 1) {
            visibleLast = 0;
            break;
        }
    while (gap(visibleLast) || timeAt(i, visibleLast) <= t)
        if (++visibleLast >= n) {
            visibleLast = n - 1;
            break;
        }
}

// --- passes ---

void DataLines::Draw(float detail, Window3D* window) {
    // Fragile lines and tubes show in the refined picture (and a pick),
    // transient ones only while the view moves.
    const bool lowRes = !drawingForPick && !drawsRefinedForm();
    const int step = pointStep(detail);
    const int fstep = facetStep(detail);
    if (sizeMode & SIZE_CONSTANT)
        glLineWidth(sizeScale);
    const bool windowOn = timeWindowOn();
    for (int i = 0; i < numRecords; ++i) {
        const LineRecord& line = *lines[static_cast<size_t>(i)];
        if (drawingForPick)
            kelp::Selection::loadName(static_cast<GLuint>(i));
        int first = 0, end = line.count;
        if (windowOn) {
            updateVisibleRange(i);
            first = visibleFirst;
            // visibleLast is the index of a point still shown while end is one past it, hence the
            // 1.
            end = std::min(visibleLast + 1, line.count);
        }
        const bool handles = selected && selectedLine >= 0;
        if (drawingForPick && selected) {
            // Picked while selected, the set offers its point markers
            // alone (none unless editable, with a line chosen).
            if (handles) {
                // The loop stops short of the last point, which gets its marker separately
                // whatever the step. For an empty line end - 1 is -1, which drawHandles turns
                // away.
                for (int j = first; j < end - 1; j += step)
                    drawHandles(window, i, j, line);
                drawHandles(window, i, end - 1, line);
            }
            continue;
        }
        const bool tube = tubeMode != K_OFF && drawsIn(tubeMode, lowRes) && line.hasRings();
        // The batched path knows neither tubes, markers nor textures; a line needing one of them
        // goes through drawSegment piece by piece.
        if (!handles && !tube && !(colorMode & COLOR_TEXTURE)) {
            drawLineFast(i, first, end, step, lowRes);
        } else {
            // The last piece is shortened to end exactly on the last point: with 10 points and a
            // step of 4, the segments are 0-4, 4-8 and 8-9.
            for (int j = first; j < end - 1; j += step)
                drawSegment(window, i, j, lowRes, std::min(step, end - 1 - j), fstep);
        }
        // drawSegment puts a marker only at the start of its segment, so the final point is still
        // without one.
        if (handles && end >= 1)
            drawHandles(window, i, end - 1, line);
    }
    glLineWidth(1.0f);
    glColor3f(1, 1, 1);
    // The picture has just been drawn afresh, so the incremental pass must start over from the
    // first line.
    resetHighRes();
}

int DataLines::DrawHighRes(int pass, Window3D* window) {
    if (highResDone)
        return highResDone;
    // This test also covers a set without lines, and has to come before lines is indexed below.
    if (highResProgress >= numRecords) {
        highResDone = 1;
        return highResDone;
    }
    const bool windowOn = timeWindowOn();
    if (sizeMode & SIZE_CONSTANT)
        glLineWidth(sizeScale);
    int line = highResProgress;
    int point = highResPoint;
    // The other eye's step may have left the visible range at a later line.
    if (windowOn)
        updateVisibleRange(line);
    int last = windowOn ? visibleLast : lines[static_cast<size_t>(line)]->count - 1;
    const bool handles = selected && selectedLine >= 0;
    // One call draws at most 10 segments and leaves the rest to later calls. Only drawn segments
    // count, so lines with nothing to draw are passed over without using up the allowance, and a
    // call may run on from one line into the next.
    for (int segments = 0; segments < 10 && line < numRecords;) {
        if (point < last) {
            drawSegment(window, line, point, false, 1, 1);
            ++point;
            ++segments;
            if (point < last)
                continue;
        }
        // The line is done (or has no segment left): its handle, then the
        // next line.
        if (handles)
            drawHandles(window, line, std::max(point, 0), *lines[static_cast<size_t>(line)]);
        ++line;
        if (line >= numRecords)
            break;
        if (windowOn) {
            updateVisibleRange(line);
            point = visibleFirst;
            last = visibleLast;
        } else {
            point = 0;
            last = lines[static_cast<size_t>(line)]->count - 1;
        }
    }
    // In stereo the other eye draws the same segments first; the dominant
    // eye, drawn last, moves on.
    if (pass == 2 || pass == dominantEye) {
        // The position is stored only in this pass. Until then the members keep the old place,
        // from which the other eye's call draws the same segments.
        highResProgress = line;
        highResPoint = point;
    }
    glLineWidth(1.0f);
    glColor3f(1, 1, 1);
    return highResDone;
}

void DataLines::resetHighRes() {
    GeoData::resetHighRes();
    highResPoint = 0;
    if (timeWindowOn()) {
        updateVisibleRange(0);
        highResPoint = visibleFirst;
    }
}

// --- one line, one segment ---

void DataLines::drawLineFast(int i, int first, int end, int step, bool lowRes) {
    const LineRecord& line = *lines[static_cast<size_t>(i)];
    // Fewer than two points make no segment. That includes a line which the time window has shrunk
    // to a single point.
    if (!drawsIn(lineMode, lowRes) || end - first < 2)
        return;
    if (drawingForPick && selected)
        return;
    glShadeModel(shading == K_SMOOTH ? GL_SMOOTH : GL_FLAT);
    if ((sizeMode & SIZE_PER_RECORD) && static_cast<int>(sizes.size()) > i)
        glLineWidth(sizes[static_cast<size_t>(i)]);
    glNormal3f(0, 0, 1);
    const bool columns = (colorMode & COLOR_COLUMNS) != 0;
    // A colour shared by the whole line is set once, through constant or packedOne. If both stay
    // null, the colour is looked up point by point further down.
    const float* constant = nullptr;
    const unsigned char* packedOne = nullptr;
    if (colorMode & COLOR_CONSTANT) {
        constant = (colorMode & COLOR_RGB) ? constantRGB : colorCodeTable[constantColorCode];
    } else if (!columns) {
        if (colorMode & COLOR_ATTRIBUTE)
            packedOne = line.packed.empty() ? nullptr : line.packed.data();
        else if (!line.rgb.empty())
            constant = line.rgb.data();
        else if (!line.codes.empty())
            constant = colorCodeTable[line.codes[0] % COLOR_CODE_COUNT];
    }
    if (constant)
        glColor3fv(constant);
    else if (packedOne)
        glColor4ubv(packedOne);
    if (step == 1) {
        // The run as a strip from the arrays: a strip segment takes the
        // colour of its second point under flat shading, as a pair does.
        glEnableClientState(GL_VERTEX_ARRAY);
        bool packedArray = false, rgbArray = false;
        // A colour array is used only if it reaches to the end of the run, because glDrawArrays
        // reads the arrays without checking their length.
        if (!constant && !packedOne && columns) {
            if ((colorMode & COLOR_ATTRIBUTE) && line.packed.size() >= 4 * static_cast<size_t>(end))
                packedArray = true;
            else if (line.rgb.size() >= 3 * static_cast<size_t>(end))
                rgbArray = true;
        }
        const bool colorArray = packedArray || rgbArray;
        if (colorArray)
            glEnableClientState(GL_COLOR_ARRAY);
        if (colorArray || constant || packedOne || line.codes.empty()) {
            // In bounded pieces, each starting at the point where the one
            // before it ended, so that the strip runs on unbroken.
            for (int from = first; from < end - 1; from += DRAW_BATCH_VERTICES - 1) {
                // The pointers are moved to the start of each piece, so glDrawArrays always begins
                // at vertex 0. Vertices and colours must move by the same number of points or the
                // colours would slide along the line.
                const size_t at = static_cast<size_t>(from);
                glVertexPointer(3, GL_DOUBLE, 0, line.point(from));
                if (packedArray)
                    glColorPointer(4, GL_UNSIGNED_BYTE, 0, &line.packed[4 * at]);
                else if (rgbArray)
                    glColorPointer(3, GL_FLOAT, 0, &line.rgb[3 * at]);
                glDrawArrays(GL_LINE_STRIP, 0, std::min(DRAW_BATCH_VERTICES, end - from));
            }
        } else {
            // Colour codes are indices into a table and can't be handed over as a colour array, so
            // these points are sent one at a time.
            glBegin(GL_LINE_STRIP);
            for (int j = first; j < end; ++j) {
                glColor3fv(colorCodeTable[line.codes[static_cast<size_t>(j)] % COLOR_CODE_COUNT]);
                glVertex3dv(line.point(j));
            }
            glEnd();
        }
        if (colorArray)
            glDisableClientState(GL_COLOR_ARRAY);
        glDisableClientState(GL_VERTEX_ARRAY);
        return;
    }
    glBegin(GL_LINE_STRIP);
    // The step is cut at end - 1, so the last point is drawn whatever the step: with first 0, end
    // 10 and step 4 the strip runs through 0, 4, 8 and 9.
    for (int j = first;; j = std::min(j + step, end - 1)) {
        if (!constant && !packedOne) {
            const size_t k = static_cast<size_t>(j);
            if ((colorMode & COLOR_ATTRIBUTE) && line.packed.size() >= 4 * (k + 1))
                glColor4ubv(&line.packed[4 * k]);
            else if (line.rgb.size() >= 3 * (k + 1))
                glColor3fv(&line.rgb[3 * k]);
            else if (line.codes.size() > k)
                glColor3fv(colorCodeTable[line.codes[k] % COLOR_CODE_COUNT]);
        }
        glVertex3dv(line.point(j));
        if (j >= end - 1)
            break;
    }
    glEnd();
}

void DataLines::drawSegment(Window3D* window, int i, int j, bool lowRes, int s, int f) {
    const LineRecord& line = *lines[static_cast<size_t>(i)];
    // The segment runs from point j to j + s, and both must exist. Past this test, the point and
    // ring accesses below need no further checks on the index.
    if (j < 0 || s < 1 || j + s >= line.count)
        return;
    const bool tube = tubeMode != K_OFF && line.hasRings();
    if (selected && selectedLine >= 0)
        drawHandles(window, i, j, line);
    // The colours of the two ends.
    struct End {
        const float* rgb = nullptr;
        const unsigned char* packed = nullptr;
        float s = 0, t = 0;
    } c0, c1;
    bool textured = false;
    if (colorMode & COLOR_CONSTANT) {
        c0.rgb = c1.rgb = (colorMode & COLOR_RGB) ? constantRGB : colorCodeTable[constantColorCode];
    } else {
        // A colour per line is stored as entry 0, so both ends read the same one; otherwise each
        // end reads the entry of its own point.
        const size_t e0 = (colorMode & COLOR_PER_RECORD) ? 0 : static_cast<size_t>(j);
        const size_t e1 = (colorMode & COLOR_PER_RECORD) ? 0 : static_cast<size_t>(j + s);
        // An entry that the arrays don't reach leaves the pointer null, and emit then keeps the
        // colour already set instead of reading past the end.
        auto fill = [&](End& end, size_t e) {
            if (colorMode & COLOR_CLUT) {
                if (line.packed.size() >= 4 * (e + 1))
                    end.packed = &line.packed[4 * e];
            } else if (colorMode & COLOR_TEXTURE) {
                end.s = line.values.size() > e ? line.values[e] : 0.0f;
                end.t = line.textureT.size() > e ? line.textureT[e] : 0.0f;
            } else if (line.rgb.size() >= 3 * (e + 1)) {
                end.rgb = &line.rgb[3 * e];
            } else if (line.codes.size() > e) {
                end.rgb = colorCodeTable[line.codes[e] % COLOR_CODE_COUNT];
            }
        };
        fill(c0, e0);
        fill(c1, e1);
        if (colorMode & COLOR_TEXTURE) {
            bindTexture((colorMode & COLOR_COLUMNS) ? 3 : 0);
            textured = true;
        }
    }
    // In a pick of a selected set only the markers drawn above may be hit, so the segment itself
    // is left out. The texture is already bound here and must be released on this way out as well.
    if (drawingForPick && selected) {
        if (textured)
            unbindTexture();
        return;
    }
    TextureMap* texture = textured ? getTexture() : nullptr;
    auto emit = [&](const End& end) {
        if (colorMode & COLOR_ATTRIBUTE) {
            if (end.packed)
                glColor4ubv(end.packed);
        } else if (colorMode & COLOR_TEXTURE) {
            glColor3f(1, 1, 1);
            if (colorMode & COLOR_COLUMNS) {
                if (colorMode & COLOR_TEXTURE_T)
                    glTexCoord2f(end.s, end.t);
                else if (texture)
                    texture->texCoord(end.s);
            }
        } else if (end.rgb) {
            glColor3fv(end.rgb);
        }
    };
    const GLenum shade = shading == K_SMOOTH ? GL_SMOOTH : GL_FLAT;
    if (drawsIn(lineMode, lowRes)) {
        glShadeModel(shade);
        if ((sizeMode & SIZE_PER_RECORD) && static_cast<int>(sizes.size()) > i)
            glLineWidth(sizes[static_cast<size_t>(i)]);
        glBegin(GL_LINES);
        glNormal3f(0, 0, 1);
        emit(c0);
        glVertex3dv(line.point(j));
        emit(c1);
        glVertex3dv(line.point(j + s));
        glEnd();
    }
    if (tube && drawsIn(tubeMode, lowRes)) {
        glShadeModel(shade);
        // A selected tube is shown as the outlines of its facets, unless the view is in wireframe
        // already. The polygon mode is global state, so it is set back to fill after the strip.
        const bool outline = selected && !isWireframe();
        if (outline)
            glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
        const float* ring0 = line.ringVertex(j);
        const float* ring1 = line.ringVertex(j + s);
        const short* normal0 = line.ringNormal(j);
        const short* normal1 = line.ringNormal(j + s);
        const bool picking = drawingForPick;
        const bool smooth = shading == K_SMOOTH;
        glBegin(GL_QUAD_STRIP);
        // Each turn adds one vertex from either ring. The loop indexes by facets, so the rings
        // must have been built with at least that many vertices. With 20 facets and a step of 6 it
        // visits 0, 6, 12 and 18, and the vertices of facet 0 sent after it close the tube.
        for (int k = 0; k < facets; k += f) {
            if (!picking) {
                emit(c0);
                glNormal3sv(normal0 + 3 * k);
            }
            glVertex3fv(ring0 + 3 * k);
            if (!picking) {
                emit(c1);
                // Under flat shading the second vertex keeps the normal just set for the first, so
                // the whole facet is lit by one normal.
                if (smooth)
                    glNormal3sv(normal1 + 3 * k);
            }
            glVertex3fv(ring1 + 3 * k);
        }
        emit(c0);
        if (!picking)
            glNormal3sv(normal0);
        glVertex3fv(ring0);
        emit(c1);
        if (!picking)
            glNormal3sv(normal1);
        glVertex3fv(ring1);
        glEnd();
        if (outline)
            glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    }
    if (textured)
        unbindTexture();
}

void DataLines::drawHandles(Window3D* window, int i, int j, const LineRecord& line) {
    // Callers may pass an index of -1 or one past the line; it is turned away here.
    if (!editable || !pointHandle || j < 0 || j >= line.count)
        return;
    // The point's index goes on top of the line's index that Draw loaded, so a hit tells both. It
    // must be popped again, or the next loadName would replace the point's name instead of the
    // line's.
    if (drawingForPick)
        kelp::Selection::pushName(static_cast<GLuint>(j));
    int kind = 3;
    if (i == selectedLine)
        kind = j == selectedPoint ? 1 : 2;
    // The first point of a line gets a larger marker, 13 against 9, which shows where the line
    // begins.
    pointHandle->drawMarker(window, line.point(j), kind, true, j == 0 ? 13.0f : 9.0f);
    if (drawingForPick)
        kelp::Selection::popName();
}

// --- tube rings ---

void DataLines::rebuildAllTubes() {
    // Rings are not kept up while tubes are off, so this has to run after they are switched on.
    if (tubeMode == K_OFF)
        return;
    for (int i = 0; i < numRecords; ++i)
        rebuildTube(i, 0, lines[static_cast<size_t>(i)]->count - 1);
}

// Builds a ring of vertices and normals around each point, square to the direction of the line
// there. That direction comes from both neighbours, so after moving point p the rings p - 1 to p +
// 1 are out of date. Bounds beyond the line are cut, so such a range may be passed at either end.
void DataLines::rebuildTube(int i, int first, int last) {
    if (i < 0 || i >= numRecords)
        return;
    LineRecord& line = *lines[static_cast<size_t>(i)];
    if (!line.hasRings())
        return;
    const int ringFacets = line.ringFacets;
    // The sine table has 60 steps of 6 degrees; 20 facets take every third entry, 18 degrees
    // apart.
    const int tableStep = 60 / std::max(ringFacets, 1);
    float previousN[3] = {0, 0, 1};
    for (int p = std::max(first, 0); p <= last && p < line.count; ++p) {
        const double* P = line.point(p);
        float T[3] = {0, 0, 0};
        for (int c = 0; c < 3; ++c) {
            // The two differences add up to the step from the previous point to the next one. An
            // end point has only one of them.
            if (p >= 1)
                T[c] += static_cast<float>(P[c] - line.point(p - 1)[c]);
            if (p < line.count - 1)
                T[c] += static_cast<float>(line.point(p + 1)[c] - P[c]);
        }
        // A lone point, or one that coincides with its neighbours, has no direction. The x axis
        // stands in, since a zero T would flatten the ring.
        if (T[0] == 0 && T[1] == 0 && T[2] == 0)
            T[0] = 1;
        const float h2 = T[0] * T[0] + T[1] * T[1];
        float reference[3] = {0, 0, 1};
        // Where the line is steep, the up axis is nearly parallel to T and would give an unsteady
        // frame, so the normal of the ring before it is carried on. For T = (1, 0, 2), 2 < 1 fails
        // and the carried normal is used.
        if (!(std::fabs(T[2]) < h2)) {
            std::copy(previousN, previousN + 3, reference);
            // On a vertical line the carried normal may itself be vertical, and its cross product
            // with T would be zero. For T = (0, 0, 5) the reference (0, 0, 1) becomes (5, 0, 1),
            // which gives B = (0, 1, 0) and N = (1, 0, 0).
            if (h2 == 0)
                reference[0] = T[2];
        }
        float B[3], N[3];
        cross(T, reference, B);
        normalise(B);
        cross(B, T, N);
        normalise(N);
        std::copy(N, N + 3, previousN);
        // Sizes per line are taken as they are, while sizes per point are multiplied by sizeScale.
        // Without a size the radius stays 0 and the ring shrinks onto its point.
        float r = 0;
        if (sizeMode & SIZE_CONSTANT)
            r = sizeScale;
        else if ((sizeMode & SIZE_PER_RECORD) && static_cast<int>(sizes.size()) > i)
            r = sizes[static_cast<size_t>(i)];
        else if ((sizeMode & SIZE_COLUMN) && static_cast<int>(line.pointSizes.size()) > p)
            r = line.pointSizes[static_cast<size_t>(p)] * sizeScale;
        float cr = 1, sr = 0;
        float normalScale = -32767.0f;
        const bool rolled = hasRoll && static_cast<int>(line.rolls.size()) > p;
        if (rolled) {
            cr = std::cos(line.rolls[static_cast<size_t>(p)]);
            sr = std::sin(line.rolls[static_cast<size_t>(p)]);
            normalScale = 32767.0f;
        }
        float* ring = line.ringVertex(p);
        short* normals = line.ringNormal(p);
        for (int k = 0; k < ringFacets; ++k) {
            const int entry = std::min(k * tableStep, 60);
            const float sk = ringSin[entry], ck = ringCos[entry];
            float c = sk, e = ck;
            if (rolled) {
                // Stretching takes effect only on points with a roll. With roll 0, stretchX 2 and
                // stretchY 1, the ring reaches r along N and 2r along B; the roll, in radians,
                // then turns that ellipse about the line.
                const float a = stretchX * sk, b = stretchY * ck;
                c = a * sr + b * cr;
                e = a * cr - b * sr;
            }
            for (int axis = 0; axis < 3; ++axis)
                ring[3 * k + axis] =
                    static_cast<float>((N[axis] * c + B[axis] * e) * r + P[axis]);
            if (shading == K_SMOOTH)
                for (int axis = 0; axis < 3; ++axis)
                    normals[3 * k + axis] = packedNormal(normalScale * (N[axis] * sk + B[axis] * ck));
        }
        // Flat normals need all vertices of the ring first, as facet 0 uses the last one. The
        // normal at k belongs to the side from k - 1 to k, matching a quad strip, which takes a
        // flat facet's colour from its last vertex. Since the stored normals depend on the
        // shading, a change of shading calls for a rebuild.
        if (shading != K_SMOOTH) {
            for (int k = 0; k < ringFacets; ++k) {
                const int previous = k == 0 ? ringFacets - 1 : k - 1;
                float edge[3], n[3];
                for (int axis = 0; axis < 3; ++axis)
                    edge[axis] = ring[3 * previous + axis] - ring[3 * k + axis];
                cross(T, edge, n);
                normalise(n);
                for (int axis = 0; axis < 3; ++axis)
                    normals[3 * k + axis] = packedNormal(normalScale * n[axis]);
            }
        }
    }
    raiseObjectChanged();
}
