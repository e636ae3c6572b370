// Frame drawing of the 3-D window: the low-resolution frame, the
// high-resolution refinement in idle time, overlays and frame sharing.
#include <GL/glew.h>
#include <GL/glu.h>

#include <cmath>

#include "engine/view/Notes.h"
#include "engine/view/QNV_Light.h"
#include "engine/pose/PosableStateBase.h"
#include "engine/pose/PoseRecord.h"
#include "engine/base/ProgramWide.h"
#include "engine/scene/Object.h"
#include "engine/scene/Scene3D.h"
#include "engine/view/QNV_Cursor.h"
#include "engine/view/ViewManager.h"
#include "engine/view/Window3D.h"
#include "ledgerline/LogScope.h"
#include "ledgerline/Logger.h"
#include "interactors/Wq_Widgets.h"
#include "textures/TextureMap.h"
#include "utilities/BBox.h"
#include "kelp/FramebufferObject.h"

// After the engine's headers: X11's macros would clash with them.
#include <togl.h>

namespace {

// The off-screen buffer the frame recorder captures into.
constexpr GLenum RECORDER_ATTACHMENT = GL_COLOR_ATTACHMENT0;

// Restores interactivityHint on every way out of Display.
class HintKeeper {
public:
    HintKeeper() : saved(Scene3D::interactivityHint) {}
    ~HintKeeper() { Scene3D::interactivityHint = saved; }

private:
    double saved;
};

bool isFrontBuffer(GLenum buffer) {
    return buffer == GL_FRONT || buffer == GL_FRONT_LEFT || buffer == GL_FRONT_RIGHT;
}

}  // namespace

bool Window3D::sideBySideOn() const { return stereoflag == 1 && ssstereoflag == 1 && togl; }

bool Window3D::stereoOn() {
    if (stereoflag != 1 || !togl) {
        toldStereoMissing = false;
        return false;
    }
    if (ssstereoflag == 1 || Togl_NumEyes(togl) == 2)
        return true;
    if (!toldStereoMissing) {
        toldStereoMissing = true;
        // Said to the user whatever the level of the drawing's own lines.
        Logger& log = theLog();
        const int level = log.getLevel();
        log.setLevel(Logger::TERSE);
        log << "Window " << getIdent()
            << ": stereo (stereoflag 1) needs a stereo visual, which this window does not "
               "have: it draws in mono. Side-by-side stereo (ssstereoflag 1) needs none"
            << complete;
        log.setLevel(level);
    }
    return false;
}

void Window3D::selectBuffer(unsigned int buffer) {
    if (buffer == RECORDER_ATTACHMENT) {
        glDrawBuffer(buffer);
        glReadBuffer(buffer);
        return;
    }
    if (sideBySideOn()) {
        if (buffer == GL_FRONT_LEFT || buffer == GL_FRONT_RIGHT)
            buffer = GL_FRONT;
        else if (buffer == GL_BACK_LEFT || buffer == GL_BACK_RIGHT)
            buffer = GL_BACK;
    }
    Togl_DrawBuffer(togl, buffer);
    // Without stereo buffers (anaglyph) the eyes share one buffer to read.
    GLboolean quadBuffered = GL_FALSE;
    glGetBooleanv(GL_STEREO, &quadBuffered);
    if (quadBuffered)
        glReadBuffer(buffer);
    else
        glReadBuffer(isFrontBuffer(buffer) ? GL_FRONT : GL_BACK);
}

void Window3D::Reshape(int x, int y, int newWidth, int newHeight) {
    ToglWindow::Reshape(x, y, newWidth, newHeight);
    viewManager->setViewportOrigin(x, y);
    viewManager->invalidateViewInfo();
    if (widgets)
        widgets->resized();
}

void Window3D::beginView(unsigned int buffer, bool clearDepth, int eyeFlag) {
    selectBuffer(buffer);
    // Side by side, each eye has a half of the one depth buffer: clearing
    // it for the second eye would take the first eye's depths, which
    // pointer readings of its half read.
    if (clearDepth && !sideBySideOn())
        glClear(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    viewManager->setEye(static_cast<int>(buffer), eyeFlag != 0);
    // The eye leaves the model-view matrix current: keep the projection
    // it set, which the view pose then changes.
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    viewManager->applyPose(true);
    enableClipPlanes();
    // Whatever the scene draws over a screen widget takes the pixel back
    // from it.
    glEnable(GL_STENCIL_TEST);
    glStencilMask(ViewManager::WIDGET_STENCIL);
    glStencilFunc(GL_ALWAYS, 0, ViewManager::WIDGET_STENCIL);
    glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
}

void Window3D::endView() {
    glDisable(GL_STENCIL_TEST);
    disableClipPlanes();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    viewManager->clearMatricesSaved();
}

void Window3D::setClipPlane(int k, double a, double b, double d) {
    if (k < 0 || k > 1)
        return;
    clipPlanes[k][0] = a;
    clipPlanes[k][1] = b;
    clipPlanes[k][2] = 0.0;
    clipPlanes[k][3] = d;
    clipPlaneSet[k] = true;
}

void Window3D::clearClipPlane(int k) {
    if (k >= 0 && k <= 1)
        clipPlaneSet[k] = false;
}

int Window3D::enableClipPlanes() {
    int enabled = 0;
    const double heading = getViewHeading();
    for (int k = 0; k < 2; ++k) {
        if (!clipPlaneSet[k])
            continue;
        // Drawing is already relative to the view position: only the
        // heading turns the plane.
        glPushMatrix();
        glRotated(-heading, 0, 0, 1);
        glClipPlane(GL_CLIP_PLANE0 + k, clipPlanes[k]);
        glEnable(GL_CLIP_PLANE0 + k);
        glPopMatrix();
        ++enabled;
    }
    return enabled;
}

void Window3D::disableClipPlanes() {
    for (int k = 0; k < 2; ++k)
        if (clipPlaneSet[k])
            glDisable(GL_CLIP_PLANE0 + k);
}

void Window3D::drawSceneLowRes() {
    if (wireframe)
        glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    scene->DrawAllLowRes(this);
    if (wireframe)
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
}

void Window3D::Display() {
    if (!togl || !scene)
        return;
    LogScope scope(&theLog(), "Window3D::Display", Logger::BOMBASTIC);
    HintKeeper hint;
    makeToglCurrent(togl);
    const bool capturing = isRecording();
    // A captured frame is always drawn: a recording or a shot asked for it.
    // A frame skipped leaves every buffer as it was, so that what the
    // window shows (and a photo reads) stays the last frame drawn.
    if (frameSharing && !capturing) {
        if (priority <= 0.0f)
            return;
        frameCredit += priority;
        const float share = weightedWindowCount > 0 ? windowWeightSum / weightedWindowCount : 0.0f;
        if (frameCredit < share)
            return;
        frameCredit -= share;
        if (frameCredit > share)
            frameCredit = share;
    }
    if (capturing) {
        Scene3D::interactivityHint = 0.0;
        viewManager->updateViewInfo();
        theLog() << "Recorded Frame" << complete;
    } else {
        theLog() << "NOT a Recorded Frame" << complete;
        selectBuffer(GL_BACK);
    }
    // Windows that share a context share its state: set ours every frame.
    const float* background = getBackgroundColor();
    glClearColor(background[0], background[1], background[2], 0.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);

    scene->releaseHighResLock(this);
    highResComplete = 0;
    fullRedrawPending = 0;
    // Each new picture finds the ground it shows, and the near plane comes
    // as close to the eye as that ground needs; the refining passes keep it.
    Scene3D* shown = scene;
    viewManager->measureGround([shown](double x, double y) {
        const double height = shown->getHeight(x, y);
        return height == Object::NO_VALUE ? std::nan("") : height;
    });
    // A parallel view's depth reaches across the whole scene.
    const BBox& extent = scene->rootBounds();
    if (extent.isSet()) {
        const double low[3] = {extent.w, extent.s, extent.b};
        const double high[3] = {extent.e, extent.n, extent.t};
        viewManager->setSceneExtent(low, high);
    } else {
        viewManager->clearSceneExtent();
    }

    GLenum buffers[2];
    int bufferCount = 1;
    if (stereoOn() && !capturing) {
        // The dominant eye is drawn last.
        buffers[0] = dominantEye == 0 ? GL_BACK_RIGHT : GL_BACK_LEFT;
        buffers[1] = dominantEye == 0 ? GL_BACK_LEFT : GL_BACK_RIGHT;
        bufferCount = 2;
    } else {
        buffers[0] = capturing ? RECORDER_ATTACHMENT : GL_BACK;
    }

    Notes* windowNotes = notes.get();
    for (int i = 0; i < bufferCount; ++i) {
        transparencyLevel = 0;
        beginView(buffers[i], i > 0, 1);
        if (light)
            light->apply();
        drawSceneLowRes();
        if (!capturing && windowNotes)
            windowNotes->Draw(this);
        if (cursorObject)
            cursorObject->Draw(0.5f, this);
        endView();
        drawWidgets();
        beginView(buffers[i], false, 1);
        // Counted in an int: the level is 16-bit and the maximum may be
        // its largest value.
        for (int level = 1; level <= scene->getMaxTransparencyLevel(); ++level) {
            transparencyLevel = static_cast<short>(level);
            drawSceneLowRes();
        }
        endView();
        drawOverlays(buffers[i]);
    }
    if (!capturing)
        selectBuffer(GL_BACK);
    // Side by side, the last eye left its half of the window as the
    // viewport.
    if (bufferCount == 2 && sideBySideOn())
        glViewport(x, y, width, height);
    lowResFrameState = 1;
    transparencyLevel = 0;
    drawScreenCursor();
    drawCornerOverlays(true);
    ++framesDrawn;
    if (!capturing) {
        GLboolean doubleBuffered = GL_FALSE;
        glGetBooleanv(GL_DOUBLEBUFFER, &doubleBuffered);
        if (doubleBuffered)
            showFrame();
        glFlush();
        // The new front buffer has no arrow yet.
        drawScreenCursor();
    }
}

void Window3D::showFrame() {
    GLboolean quadBuffered = GL_FALSE;
    glGetBooleanv(GL_STEREO, &quadBuffered);
    const GLenum eyes[2][2] = {{GL_BACK_LEFT, GL_FRONT_LEFT}, {GL_BACK_RIGHT, GL_FRONT_RIGHT}};
    glPushAttrib(GL_COLOR_BUFFER_BIT | GL_PIXEL_MODE_BIT | GL_SCISSOR_BIT);
    glDisable(GL_SCISSOR_TEST);
    for (int eye = 0; eye < (quadBuffered ? 2 : 1); ++eye) {
        glReadBuffer(quadBuffered ? eyes[eye][0] : GL_BACK);
        glDrawBuffer(quadBuffered ? eyes[eye][1] : GL_FRONT);
        glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    }
    glPopAttrib();
}

void Window3D::drawScreenCursor() {
    if (oneEyedFlag)
        if (QNV_Cursor* cursor = QNV_Cursor::instance())
            cursor->draw(this);
}

void Window3D::DrawHighRes() {
    if (exitRequested)
        Tcl_Exit(0);
    Notes* windowNotes = notes.get();
    if (windowNotes && windowNotes->isFlying()) {
        windowNotes->applySelectedNote();
        fullRedrawPending = 1;
    }
    if (!togl || !scene)
        return;
    if (highResComplete && !fullRedrawPending)
        return;
    if ((viewState && viewState->isFrozen()) || Scene3D::getInteractionCount() > 0 ||
        fullRedrawPending) {
        Display();
        return;
    }
    if (lowResFrameState == 1) {
        // The first idle after a frame leaves the frame alone.
        lowResFrameState = -2;
        return;
    }
    if (!scene->acquireHighResLock(this))
        return;
    makeToglCurrent(togl);
    bool firstIncrement = false;
    if (lowResFrameState != 0) {
        selectBuffer(GL_FRONT_AND_BACK);
        glClear(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        lowResFrameState = 0;
        firstIncrement = true;
        scene->resetHighRes();
    }
    // The arrow's pixels are not the scene's: put back what was under it.
    if (oneEyedFlag)
        if (QNV_Cursor* cursor = QNV_Cursor::instance())
            cursor->erase(this);

    GLenum buffers[2];
    int passes[2];
    int bufferCount = 1;
    if (stereoOn()) {
        bufferCount = 2;
        if (dominantEye == 0) {
            buffers[0] = GL_FRONT_RIGHT;
            passes[0] = 1;
            buffers[1] = GL_FRONT_LEFT;
            passes[1] = 0;
        } else {
            buffers[0] = GL_FRONT_LEFT;
            passes[0] = 1 - dominantEye;
            buffers[1] = GL_FRONT_RIGHT;
            passes[1] = dominantEye;
        }
    } else {
        buffers[0] = GL_FRONT;
        passes[0] = 2;
    }

    const bool capturing = isRecording();
    bool done = true;
    for (int i = 0; i < bufferCount; ++i) {
        beginView(buffers[i], false, 1);
        if (light)
            light->apply();
        if (wireframe)
            glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
        done = scene->DrawAllHighRes(passes[i], this) != 0 && done;
        if (wireframe)
            glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        if (!capturing && windowNotes)
            windowNotes->Draw(this);
        if (cursorObject)
            cursorObject->DrawHighRes(passes[i], this);
        endView();
        if (firstIncrement)
            drawWidgets();
        if (done)
            drawOverlays(buffers[i]);
    }
    if (bufferCount == 2 && sideBySideOn())
        glViewport(x, y, width, height);
    if (done) {
        // Compared before the step: the level never passes the largest
        // 16-bit value.
        if (transparencyLevel >= scene->getMaxTransparencyLevel()) {
            drawCornerOverlays(true);
            highResComplete = 1;
            scene->releaseHighResLock(this);
        } else {
            ++transparencyLevel;
            scene->resetHighRes();
        }
    }
    glFlush();
    static int increments = 0;
    if (increments == 40) {
        increments = 0;
        drawCornerOverlays(false);
    } else {
        ++increments;
    }
    drawScreenCursor();
}

bool Window3D::drawPixelPass(double sx, double sy, double& depth) {
    if (exitRequested || !togl || !scene || !kelp::FramebufferObject::isSupported())
        return false;
    // The pixel's line of sight from the near to the far plane, for the
    // surfaces that draw only what lies along it.
    double nearPoint[3], farPoint[3];
    double nearScreen[3] = {std::floor(sx) + 0.5, std::floor(sy) + 0.5, 0.0};
    double farScreen[3] = {nearScreen[0], nearScreen[1], 1.0};
    if (!viewManager->screenToWorld(nearScreen, nearPoint) ||
        !viewManager->screenToWorld(farScreen, farPoint))
        return false;
    kelp::FramebufferObject buffer;
    buffer.bind();
    if (!buffer.createBuffer(GL_RGBA, 1, 1, "colour") ||
        !buffer.createDepthBuffer(GL_DEPTH_COMPONENT24, 1, 1) || !buffer.isGood()) {
        buffer.unBind();
        return false;
    }
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    glPushAttrib(GL_ENABLE_BIT | GL_DEPTH_BUFFER_BIT | GL_SCISSOR_BIT | GL_POLYGON_BIT);
    glDisable(GL_SCISSOR_TEST);
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // Every level of the picture as its refinement leaves it.
    HintKeeper hint;
    Scene3D::interactivityHint = 0.0;
    Scene3D* shown = scene;
    const short level = transparencyLevel;
    viewManager->beginPixelRay(nearPoint, farPoint);
    viewManager->pushPixelView(sx, sy);
    enableClipPlanes();
    Watch<Window3D> alive(this);
    for (int pass = 0; alive && pass <= shown->getMaxTransparencyLevel(); ++pass) {
        transparencyLevel = static_cast<short>(pass);
        shown->DrawAllRefined(this);
    }
    // A script the drawing ran may have closed the window: its context
    // and buffers went with it.
    if (!alive) {
        ToglWindow::endPixelOverlays(1.0);
        ViewManager::endPixelRay();
        return false;
    }
    float read = 1.0f;
    glReadPixels(0, 0, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &read);
    depth = ToglWindow::endPixelOverlays(read);
    ViewManager::endPixelRay();
    disableClipPlanes();
    viewManager->popView();
    transparencyLevel = level;
    glPopAttrib();
    buffer.unBind();
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    return true;
}

void Window3D::drawWidgets() {
    if (!widgets || !scene || !scene->getShowWidgets())
        return;
    // The widgets' pixels are marked (where the window has a stencil
    // buffer): a pixel read back for a world point there is a widget's,
    // drawn at a depth of its own, and no point of the scene.
    glPushAttrib(GL_STENCIL_BUFFER_BIT);
    glEnable(GL_STENCIL_TEST);
    glStencilMask(ViewManager::WIDGET_STENCIL);
    glStencilFunc(GL_ALWAYS, ViewManager::WIDGET_STENCIL, ViewManager::WIDGET_STENCIL);
    glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
    widgets->draw();
    glPopAttrib();
}

void Window3D::drawCornerOverlays(bool watermark) {
    const int halves = sideBySideOn() && !isRecording() ? 2 : 1;
    for (int half = 0; half < halves; ++half) {
        if (halves == 2)
            glViewport(x + half * (width / 2), y, width / 2, height);
        if (watermark)
            drawWatermark();
        drawCompass();
    }
    if (halves == 2)
        glViewport(x, y, width, height);
}

void Window3D::drawOverlays(unsigned int buffer) {
    if (stereoOn()) {
        if (buffer == GL_FRONT) {
            drawOverlays(GL_FRONT_LEFT);
            drawOverlays(GL_FRONT_RIGHT);
            return;
        }
        if (buffer == GL_BACK) {
            drawOverlays(GL_BACK_LEFT);
            drawOverlays(GL_BACK_RIGHT);
            return;
        }
    }
    glDisable(GL_LIGHTING);
    beginView(buffer, false, 1);
    if (isFrontBuffer(buffer))
        paintFarBackground();
    drawSubwindowAnchors();
    endView();
    glEnable(GL_LIGHTING);
    glFlush();
}

void Window3D::paintFarBackground() {
    const double corners[4][2] = {{0, 0},
                                  {static_cast<double>(width), 0},
                                  {static_cast<double>(width), static_cast<double>(height)},
                                  {0, static_cast<double>(height)}};
    float points[4][3];
    for (int i = 0; i < 4; ++i) {
        double screen[3] = {corners[i][0], corners[i][1], viewManager->screenDepth(0.9999)};
        // Drawing is relative to the view position, as unproject answers.
        if (!viewManager->unproject(screen, points[i]))
            return;
    }
    GLint depthFunction = GL_LESS;
    GLboolean depthWrites = GL_TRUE;
    glGetIntegerv(GL_DEPTH_FUNC, &depthFunction);
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthWrites);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_FALSE);
    const float* background = getBackgroundColor();
    glColor4f(background[0], background[1], background[2], 1.0f);
    glBegin(GL_QUADS);
    for (const auto& point : points)
        glVertex3fv(point);
    glEnd();
    glDepthFunc(depthFunction);
    glDepthMask(depthWrites);
}

void Window3D::placeOverlay(float x, float y, float s) {
    // An overlay leaves the scene's lighting as it found it. While colour
    // tracking is on the material follows every colour given; popping the
    // lighting bits alone brings the old material back but leaves the
    // overlay's colour current, and a surface that then gives that colour
    // again (the terrain's white after the far background's black) is lit
    // with the old material: black. The current colour comes back too, and
    // the overlay's colours never reach the material.
    glPushAttrib(GL_LIGHTING_BIT | GL_DEPTH_BUFFER_BIT | GL_CURRENT_BIT);
    glDisable(GL_COLOR_MATERIAL);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    const double w = width > 0 ? width : 1;
    const double h = height > 0 ? height : 1;
    if (w > h) {
        const double k = s * w / h;
        gluOrtho2D(x * (1 - k), x + (1 - x) * k, y * (1 - s), y + (1 - y) * s);
    } else {
        const double k = s * h / w;
        gluOrtho2D(x * (1 - s), x + (1 - x) * s, y * (1 - k), y + (1 - y) * k);
    }
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
}

namespace {

// Undoes placeOverlay; the projection matrix stays selected.
void endOverlay() {
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glPopAttrib();
}

}  // namespace

void Window3D::drawWatermark() {
    TextureMap* texture = getWatermarkTexture();
    if (!texture || !showWatermark)
        return;
    placeOverlay(watermarkX, watermarkY, watermarkS);
    texture->bind();
    texture->drawPreview(1);
    texture->unbind();
    endOverlay();
    glMatrixMode(GL_MODELVIEW);
}

void Window3D::drawCompass() {
    TextureMap* rose = getCompassRoseTexture();
    if (!rose || !showCompass)
        return;
    const double pitch = getViewPitch();
    const double heading = getViewHeading();
    placeOverlay(compassX, compassY, compassS);
    glEnable(GL_ALPHA_TEST);
    glAlphaFunc(GL_GREATER, 0.3f);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glTranslatef(0.5f, 0.5f, 0.0f);
    glRotated(pitch * 8.0 / 9.0 - 80.0, 1, 0, 0);
    glRotated(heading, 0, 0, 1);
    glTranslatef(-0.5f, -0.5f, 0.0f);

    const float* ix = compassInnerX;
    const float* iy = compassInnerY;
    const float* ox = compassOuterX;
    const float* oy = compassOuterY;
    auto vertex = [](float x, float y, float z) {
        glTexCoord2f(x, y);
        glVertex3f(x, y, z);
    };
    rose->bind();
    glColor3f(1, 1, 1);
    glBegin(GL_TRIANGLE_FAN);
    vertex(0.5f, 0.5f, 0.0f);
    for (int i = 0; i <= 16; ++i)
        vertex(ix[i % 16], iy[i % 16], 0.0f);
    glEnd();
    glBegin(GL_QUAD_STRIP);
    for (int i = 0; i <= 16; ++i) {
        vertex(ix[i % 16], iy[i % 16], 0.0f);
        vertex(ox[i % 16], oy[i % 16], 0.1f);
    }
    glEnd();
    // The corners of the unit square outside the outer ring.
    struct Corner {
        float cx, cy, fx, fy;
        int from, to;
        float lx, ly;
    };
    const Corner corners[4] = {{0, 1, 0, 0.5f, 12, 16, 0.5f, 1},
                               {1, 1, 0.5f, 1, 0, 4, 1, 0.5f},
                               {1, 0, 1, 0.5f, 4, 8, 0.5f, 0},
                               {0, 0, 0.5f, 0, 8, 12, 0, 0.5f}};
    for (const Corner& c : corners) {
        glBegin(GL_TRIANGLE_FAN);
        vertex(c.cx, c.cy, 0.1f);
        vertex(c.fx, c.fy, 0.1f);
        for (int i = c.from; i <= c.to; ++i)
            vertex(ox[i % 16], oy[i % 16], 0.1f);
        vertex(c.lx, c.ly, 0.1f);
        glEnd();
    }
    rose->unbind();

    if (TextureMap* points = getCompassPointsTexture()) {
        struct Card {
            float x, y, z, hw, hh, s0, s1, t0, t1;
        };
        const Card cards[4] = {{0.5f, 1.1f, 0.2f, 0.15f, 0.1f, 0, 0.6f, 0.53f, 1},
                               {1.07f, 0.5f, 0.19f, 0.07f, 0.07f, 0.6f, 1, 0.52f, 1},
                               {-0.07f, 0.5f, 0.2f, 0.105f, 0.068f, 0, 0.6f, 0, 0.51f},
                               {0.5f, -0.07f, 0.2f, 0.07f, 0.07f, 0.6f, 1, 0.02f, 0.5f}};
        for (const Card& card : cards) {
            glPushMatrix();
            glTranslatef(card.x, card.y, card.z);
            glRotated(-heading, 0, 0, 1);
            glRotated(90.0 - pitch * 8.0 / 9.0, 1, 0, 0);
            points->bind();
            glBegin(GL_QUADS);
            glTexCoord2f(card.s0, card.t0);
            glVertex3f(-card.hw, -card.hh, 0);
            glTexCoord2f(card.s1, card.t0);
            glVertex3f(card.hw, -card.hh, 0);
            glTexCoord2f(card.s1, card.t1);
            glVertex3f(card.hw, card.hh, 0);
            glTexCoord2f(card.s0, card.t1);
            glVertex3f(-card.hw, card.hh, 0);
            glEnd();
            points->unbind();
            glPopMatrix();
        }
    }
    glDisable(GL_ALPHA_TEST);
    glAlphaFunc(GL_ALWAYS, 0.0f);
    glBlendFunc(GL_ONE, GL_ZERO);
    endOverlay();
    glMatrixMode(GL_MODELVIEW);
}

void Window3D::setPriority(float p) {
    if (p < 0.0f)
        p = 0.0f;
    if (p == priority)
        return;
    frameSharing = 1;
    if (priority == 0.0f)
        ++weightedWindowCount;
    windowWeightSum += p - priority;
    priority = p;
    if (priority == 0.0f)
        --weightedWindowCount;
}

void Window3D::setDefaultPriority(float p) {
    if (p != defaultPriority || priority != defaultPriority) {
        setPriority(p);
        defaultPriority = p;
    }
}

void Window3D::boostPriority() {
    if (frameSharing)
        setPriority(weightedWindowCount * windowWeightSum + 1.0f);
}

bool Window3D::drawStringAt(double x, double y, double z, const char* text, unsigned char style,
                            int font, int dx, int dy, bool overlay) {
    const double* p = viewManager->getPosition();
    return drawString(static_cast<float>(x - p[0]), static_cast<float>(y - p[1]),
                      static_cast<float>(z - p[2]), text, style, font, dx, dy, overlay);
}
