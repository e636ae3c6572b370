// The drawing side of a current layer: arrows, crawling streaks, arrows
// rendered into a generated texture, and the markers of pending floaters.
#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "acoustics/CurrentLayer.h"
#include "acoustics/Floater.h"
#include "engine/base/ProgramWide.h"
#include "engine/pose/PosableStateBase.h"
#include "engine/scene/Scene3D.h"
#include "engine/view/Window3D.h"
#include "kelp/FramebufferObject.h"
#include "textures/ImageMap.h"

namespace {

// The off-screen buffer and the generated texture are both this many pixels square whatever the
// grid's shape, so makeGeneratedTexture() gives the texture a separate pixel size for each axis.
constexpr int textureSide = 1024;
// Seconds a streak moves per point, and the points of a trace's history.
constexpr int streakSeconds = 240;
constexpr int streakPoints = 32;

// A time in whole seconds, kept where an int holds it (and 0 for no number).
int wholeSeconds(double time) {
    // This has to come before the clamp: std::clamp passes a NaN through, and casting that to int
    // is undefined. Infinities give 0 as well, not the limits below.
    if (!std::isfinite(time))
        return 0;
    return static_cast<int>(std::clamp(time, -1.0e9, 1.0e9));
}

// The grid index of a coordinate, clamped into 0 .. count - 1.
int clampedIndex(double cells, int count) {
    // Written as a negation so that NaN ends here too, along with zero and negative coordinates.
    // For a count of 10, 3.7 gives 3 and 12.0 gives 9.
    if (!(cells > 0.0))
        return 0;
    return static_cast<int>(std::min(cells, double(count - 1)));
}

}  // namespace

// Sets k and k1 to the two time steps around the layer time and returns the weight of k1; callers
// give k the rest. With times 100 and 400 and a layerTime of 175 the result is 75 / 300 = 0.25. On
// the last step both indices are the same and the weight is 1, so the step stands unblended.
float CurrentLayer::blendFactor(int& k, int& k1) const {
    // The inner max keeps the clamp's upper bound from falling below its lower one when there are
    // no steps; k and k1 are then both 0 and times is not read.
    k = std::clamp(timeIndex, 0, std::max(0, timeCount - 1));
    k1 = k + 1 < timeCount ? k + 1 : k;
    if (k1 == k)
        return 1.0f;
    const double span = times[size_t(k1)] - times[size_t(k)];
    return span > 0.0 ? static_cast<float>((layerTime - times[size_t(k)]) / span) : 1.0f;
}

// The layer's own lines and markers go first, then the children. A displayType other than 0 or 1
// draws only the markers here, and with no time steps only the children appear.
void CurrentLayer::Draw(float detail, Window3D* window) {
    if (timeCount > 0) {
        if (displayType == 0) {
            glLineWidth(lineWidth);
            glNormal3f(0.0f, 0.0f, 1.0f);
            drawStreaks();
            glLineWidth(1.0f);
        } else if (displayType == 1) {
            drawArrows();
        }
        drawMarkers();
    }
    ObjectCollection::Draw(detail, window);
}

// Both results are taken before they are combined; putting the calls straight into the && would
// skip the children whenever the first returned 0.
int CurrentLayer::DrawHighRes(int eye, Window3D* window) {
    const int own = Object::DrawHighRes(eye, window);
    const int children = ObjectCollection::DrawHighRes(eye, window);
    return own && children ? 1 : 0;
}

// Draws the field in two passes over the grid: a line per cell from tail to head, then a point on
// each head. Both passes use the same lambda and the same skip test, so the points sit exactly on
// the line ends.
void CurrentLayer::drawArrows() {
    int k = 0, k1 = 0;
    const float f = blendFactor(k, k1);
    // The layer's own z is taken off each cell depth, which leaves heights relative to its
    // position.
    const float z0 = static_cast<float>(getPositionAxis(2));
    glLineWidth(3.0f);
    glEnable(GL_LINE_SMOOTH);
    glEnable(GL_POINT_SMOOTH);
    glNormal3f(0.0f, 0.0f, 1.0f);
    GLint savedDepth = GL_LESS;
    glGetIntegerv(GL_DEPTH_FUNC, &savedDepth);
    // The head points repeat the depth of the line ends already drawn, and GL_LESS would reject
    // them there.
    glDepthFunc(GL_LEQUAL);
    // A cell's arrow head: its velocity between the two steps, scaled.
    auto head = [&](int r, int c, float d) {
        // With f at 0.25, a u of 0.2 at step k and 0.6 at k1 gives 0.15 + 0.15 = 0.3, which scale
        // then turns into the arrow's extent in x.
        const float U = (1.0f - f) * u(k, r, c) + f * u(k1, r, c);
        const float V = (1.0f - f) * v(k, r, c) + f * v(k1, r, c);
        glVertex3f(c * cellSize + U * scale, r * cellSize + V * scale, d);
    };
    glBegin(GL_LINES);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            if (skipped(k, r, c))
                continue;
            const float d = cellDepth(r, c, k) - z0;
            glColor3fv(tailColor);
            glVertex3f(c * cellSize, r * cellSize, d);
            glColor3fv(headColor);
            head(r, c, d);
        }
    // Points need a glBegin of their own, and line width and point size can't be changed between
    // glBegin and glEnd.
    glEnd();
    glLineWidth(1.0f);
    glPointSize(4.0f);
    glColor3fv(headColor);
    glBegin(GL_POINTS);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            if (!skipped(k, r, c))
                head(r, c, cellDepth(r, c, k) - z0);
        }
    glEnd();
    glDepthFunc(static_cast<GLenum>(savedDepth));
    glDisable(GL_LINE_SMOOTH);
    glDisable(GL_POINT_SMOOTH);
}

// Shows the pending floater at the pointer, and the pending group around it, as red points with
// smaller yellow ones on top, so each looks like a yellow dot with a red rim.
void CurrentLayer::drawMarkers() {
    if (!pendingFloater && pendingGroup.empty())
        return;
    // The depth is looked up once, under the pointer, with y passed before x. Group members share
    // it even where the layer is deeper or shallower beneath them.
    const float z = depthAt(static_cast<float>(pointerY), static_cast<float>(pointerX), timeIndex, false);
    const double s = mainViewScale();
    auto points = [&] {
        glBegin(GL_POINTS);
        if (pendingFloater)
            glVertex3d(pointerX, pointerY, z);
        // Dividing by the view scale turns a member's offset into scene units: a dx of 30 at a
        // scale of 2 lands 15 to the right of the pointer.
        for (const PendingMember& member : pendingGroup)
            glVertex3d(member.dx / s + pointerX, member.dy / s + pointerY, z);
        glEnd();
    };
    glPointSize(10.0f);
    glColor3f(1.0f, 0.0f, 0.0f);
    points();
    GLint savedDepth = GL_LESS;
    glGetIntegerv(GL_DEPTH_FUNC, &savedDepth);
    // The yellow points have the same depth as the red ones beneath, so they need "less or equal"
    // to show.
    glDepthFunc(GL_LEQUAL);
    glPointSize(5.0f);
    glColor3f(1.0f, 1.0f, 0.0f);
    points();
    glDepthFunc(static_cast<GLenum>(savedDepth));
}

// --- streaks ---

void CurrentLayer::seedTraces() {
    // startTrace() divides by the interval between the first two steps in whole seconds, so an
    // interval under one second can't be used. Changing displayType makes the next Draw() take the
    // arrow branch.
    if (timeCount < 2 || times[1] - times[0] < 1.0) {
        std::fprintf(stderr,
                     "CurrentLayer: streaks need two time steps at least 1 s apart; showing arrows\n");
        displayType = 1;
        return;
    }
    // The wanted spacing in whole cells, rounded down: a spacing of 250 over cells of 100 gives 2.
    if (spacing > cellSize)
        traceStep = static_cast<int>(std::clamp(double(spacing) / cellSize, 1.0, 1.0e6));
    traceStartX.clear();
    traceStartY.clear();
    for (int r = 0; r < rows; r += traceStep)
        for (int c = 0; c < cols; c += traceStep) {
            if (u(0, r, c) == -999.0f)
                continue;
            // Scatters each seed by up to 0.4 of the seed step either way, so the streaks don't
            // line up with the grid. With traceStep 2 and column 4, x falls between 3.2 and 4.8
            // cells. Seeds of the first row or column can go negative, hence the max below.
            float x = static_cast<float>(((std::rand() % 1000) * 0.8 / 999.0 - 0.4) * traceStep + c) * cellSize;
            float y = static_cast<float>(((std::rand() % 1000) * 0.8 / 999.0 - 0.4) * traceStep + r) * cellSize;
            traceStartX.push_back(std::max(0.0f, x));
            traceStartY.push_back(std::max(0.0f, y));
        }
    traceCount = static_cast<int>(traceStartX.size());
    std::fprintf(stderr, "NUMBER of Traces :  %d\n", traceCount);
    // The arrays are sized before any startTrace() call, which writes into them by index.
    traceX.assign(size_t(traceCount), {});
    traceY.assign(size_t(traceCount), {});
    traceZ.assign(size_t(traceCount), {});
    // Phases start at random between 0 and 23, so the streaks don't all reach their end and
    // restart in the same frame.
    tracePhase.assign(size_t(traceCount), 0);
    for (int& phase : tracePhase)
        phase = std::rand() % 24;
    // This one interval stands for the whole series: startTrace() finds a step by dividing seconds
    // by it. It must be set before the traces are started.
    dataTimeStep = std::max(1, wholeSeconds(times[1] - times[0]));
    for (int i = 0; i < traceCount; ++i)
        startTrace(i, wholeSeconds(times[0]));
}

// Follows the flow from seed i in 32 steps of 240 s, taking the velocity of the cell under the
// current point and blending it between time steps, then fills in the depths. It overwrites the
// trace's whole history, so it serves both the first start and later restarts.
void CurrentLayer::startTrace(int i, int startTime) {
    float x = traceStartX[size_t(i)], y = traceStartY[size_t(i)];
    // Seconds since the first step, starting 8 streak steps (1920 s) before the given time but
    // never before the data. A start 5000 s in begins at 3080; with steps 3600 s apart that is
    // step 0 with a fraction of about 0.86.
    long s = std::max(0L, long(startTime) - long(wholeSeconds(times[0])) - streakSeconds * 8L);
    const int last = timeCount - 1;
    // Depths for the whole trace come from this one step, although the velocities move on through
    // time.
    const int heightIndex = static_cast<int>(std::min<long>(s / dataTimeStep, last));
    auto cellOf = [&](float px, float py, int& r, int& c) {
        r = clampedIndex(double(py) / cellSize, rows);
        c = clampedIndex(double(px) / cellSize, cols);
    };
    int r = 0, c = 0;
    cellOf(x, y, r, c);
    const float z0 = cellDepth(r, c, heightIndex);
    for (int j = 0; j < streakPoints; ++j) {
        traceX[size_t(i)][size_t(j)] = x;
        traceY[size_t(i)][size_t(j)] = y;
        // Beyond the last step ti and tn are both the last one, so the flow is held there and the
        // fraction no longer matters.
        int ti = static_cast<int>(std::min<long>(s / dataTimeStep, last));
        int tn = ti >= last ? last : ti + 1;
        const float frac = float(s % dataTimeStep) / float(dataTimeStep);
        // A point that has drifted off the grid takes the velocity of the nearest edge cell,
        // because the indices are clamped while the point itself is not.
        cellOf(x, y, r, c);
        // Velocities are scene units per second, as everywhere else.
        x += ((1.0f - frac) * u(ti, r, c) + frac * u(tn, r, c)) * streakSeconds;
        y += ((1.0f - frac) * v(ti, r, c) + frac * v(tn, r, c)) * streakSeconds;
        s += streakSeconds;
    }
    cellOf(traceX[size_t(i)][streakPoints - 1], traceY[size_t(i)][streakPoints - 1], r, c);
    const float z1 = cellDepth(r, c, heightIndex);
    // Depth runs in a straight line from the first point's cell towards the last one's, raised by
    // 1. With z0 at 10 and z1 at 42, point 16 gets 10 + 16 + 1 = 27.
    for (int j = 0; j < streakPoints; ++j)
        traceZ[size_t(i)][size_t(j)] = z0 + j * (z1 - z0) / streakPoints + 1.0f;
}

// Draws a window of eight points from each trace, tail colour to head colour, and moves each
// window on by one point. The motion is thus tied to the number of draws, not to the clock.
void CurrentLayer::drawStreaks() {
    float ramp[8][3];
    for (int m = 0; m < 8; ++m)
        for (int a = 0; a < 3; ++a)
            ramp[m][a] = tailColor[a] * (1.0f - m / 7.0f) + headColor[a] * m / 7.0f;
    for (int i = 0; i < traceCount; ++i) {
        const int p = tracePhase[size_t(i)];
        glBegin(GL_LINE_STRIP);
        for (int m = 0; m < 8 && p + m < streakPoints; ++m) {
            glColor3fv(ramp[m]);
            glVertex3f(traceX[size_t(i)][size_t(p + m)], traceY[size_t(i)][size_t(p + m)],
                       traceZ[size_t(i)][size_t(p + m)]);
        }
        glEnd();
        // Phase 24 is the last one drawn, covering points 24 to 31, the end of the history. The
        // trace is then recomputed from the same seed for the present layer time and resumes at
        // point 2.
        if (++tracePhase[size_t(i)] > 24) {
            tracePhase[size_t(i)] = 2;
            startTrace(i, wholeSeconds(layerTime));
        }
    }
}

// --- texture arrows ---

void CurrentLayer::makeGeneratedTexture() {
    std::fprintf(stderr, "Layer::LoadXML - configuring texture arrows\n");
    auto texture = std::make_unique<ImageMap>();
    // Scene units per pixel on each axis, so the square texture covers the grid exactly: 300
    // columns of 100 units give 30000 / 1024, about 29.3.
    texture->setGeoreference(getPositionAxis(0), getPositionAxis(1),
                             static_cast<float>(cols * double(cellSize) / textureSide),
                             static_cast<float>(rows * double(cellSize) / textureSide));
    texture->setName("CurrentLayerGenerated");
    Scene3D* scene = Scene3D::instance();
    // Ownership is released only once the scene has accepted the texture. generatedTexture itself
    // never owns: the object belongs to the scene, or to ownTexture when there is no scene or it
    // neither accepts this one nor lists another.
    if (scene && scene->AddTexture(texture.get()) == 0) {
        generatedTexture = texture.release();  // the scene's from now on
        return;
    }
    // The scene lists one texture of that name: the layers share it.
    if (scene)
        if (auto* listed = dynamic_cast<ImageMap*>(scene->FindTexture("CurrentLayerGenerated"))) {
            std::fprintf(stderr, "CurrentLayer: the scene's CurrentLayerGenerated texture already exists; "
                                 "this layer draws into it too\n");
            generatedTexture = listed;
            return;
        }
    ownTexture = std::move(texture);
    generatedTexture = ownTexture.get();
}

// Clears the borrowed pointer when the texture it refers to goes away; renderTextureArrows() then
// returns early. The pointer is only compared here, then passed on to the base.
void CurrentLayer::forgetTexture(TextureMap* gone) {
    if (gone && gone == static_cast<TextureMap*>(generatedTexture))
        generatedTexture = nullptr;
    ObjectCollection::forgetTexture(gone);
}

void CurrentLayer::renderTextureArrows() {
    ImageMap* texture = generatedTexture;
    // The main window's context, or the one current (off-screen drawing
    // without a window).
    Window3D* window = mainWindow;
    if (!texture || timeCount == 0 || (window && !window->makeCurrent()))
        return;
    // The buffer is made on first use, since it needs a current context, and is kept for later
    // calls.
    if (!offscreen) {
        if (!kelp::FramebufferObject::isSupported() ||
            kelp::FramebufferObject::maxSize() < textureSide)
            return;
        offscreen = std::make_unique<kelp::FramebufferObject>();
        offscreen->bind();
        const bool made = offscreen->createBuffer(GL_RGBA, textureSide, textureSide, "arrows") &&
                          offscreen->createDepthBuffer(GL_DEPTH_COMPONENT24, textureSide, textureSide) &&
                          offscreen->isGood();
        offscreen->unBind();
        // Resetting the pointer keeps a half-made buffer from being taken for a usable one, and
        // the layer falls back to plain arrows.
        if (!made) {
            std::fprintf(stderr, "CurrentLayer: no off-screen buffer for texture arrows\n");
            offscreen.reset();
            displayType = 1;
            return;
        }
    }
    int k = 0, k1 = 0;
    const float f = blendFactor(k, k1);
    // Saves the state changed below. The matrices themselves are not part of the attribute stack,
    // which is why they are pushed separately.
    glPushAttrib(GL_VIEWPORT_BIT | GL_COLOR_BUFFER_BIT | GL_LINE_BIT | GL_ENABLE_BIT | GL_TRANSFORM_BIT);
    offscreen->bind();
    glViewport(0, 0, textureSide, textureSide);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    // One unit is one grid cell, so vertices are given as column and row. With 256 columns a cell
    // is 4 pixels wide.
    glOrtho(0.0, cols, 0.0, rows, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_LIGHTING);
    glClearColor(1.0f, 1.0f, 1.0f, 0.5f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glLineWidth(1.0f);
    glBegin(GL_LINES);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            if (skipped(k, r, c))
                continue;
            const float U = (1.0f - f) * u(k, r, c) + f * u(k1, r, c);
            const float V = (1.0f - f) * v(k, r, c) + f * v(k1, r, c);
            glColor3fv(tailColor);
            glVertex2f(float(c), float(r));
            glColor3fv(headColor);
            glVertex2f(c + U * scale, r + V * scale);
        }
    glEnd();
    texture->bindTexture();
    // glCopyTexSubImage2D can only write into storage that already exists, so it is allocated
    // once, without contents, before the first copy.
    if (!textureStorageMade) {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, textureSide, textureSide, 0, GL_RGBA,
                     GL_UNSIGNED_BYTE, nullptr);
        textureStorageMade = true;
    }
    // The copy reads from the bound framebuffer, so it has to happen before unBind().
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, textureSide, textureSide);
    offscreen->unBind();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    // Comes after the matrix pops, as it also restores the caller's matrix mode.
    glPopAttrib();
}
