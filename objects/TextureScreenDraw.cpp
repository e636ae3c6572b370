// Drawing a textured screen: emphasis with distance, the textured surface
// (a strip of panels, or the distortion grid of the scene time), the right
// eye's texture in stereo, and the border.

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

#include "engine/pose/PosableStateBase.h"
#include "engine/view/ViewManager.h"
#include "engine/view/Window3D.h"
#include "objects/TextureScreen.h"
#include "textures/TextureMap.h"

namespace {

constexpr std::uint32_t kCurrentScale = 0x80003f;
constexpr std::uint32_t kCurrentOrientation = 0xbf0000;

}  // namespace

// The result is the shorter way round the circle: 350 against 10 differs by 340, which becomes -20
// and returns 20. Input that is not finite gives 0, which emphasisZoom takes as facing straight
// on.
double TextureScreen::angleOff(double bearing, double heading) {
    double a = std::fabs(bearing - heading);
    if (!std::isfinite(a))
        return 0.0;
    a = std::fmod(a, 360.0);
    if (a >= 180.0)
        a -= 360.0;
    return std::fabs(a);
}

float TextureScreen::emphasisZoom(double distance, double scale, double pixelSize, double angle,
                                  float priority, float factor) {
    // A scale of 0 (or none) has no inverse: no magnification.
    if (priority == 0.0f || !(scale > 0.0) || !std::isfinite(scale))
        return 1.0f;
    const double inverse = 1.0 / scale;
    // A scale below 1/133.3 counts as extra distance: an inverse of 533.3 adds 400.
    double d = distance;
    if (inverse > 133.3)
        d += inverse - 133.3;
    const float p = float(pixelSize);
    const float nearDistance = float(4000.0 * p * 133.3 / inverse);
    if (!(d > nearDistance))
        return 1.0f;
    double zoom = std::max(1.0, std::log(1.0 + d + scale) / 6.0);
    // The priority's gain falls with the angle without a jump: for priority 30 it is 1.3 up to 1
    // degree, 1.2 at 6 degrees (30 / 150) and 1.15 beyond 11 degrees.
    if (angle <= 1.0)
        zoom *= 1.0 + priority / 100.0;
    else if (angle <= 11.0)
        zoom *= 1.0 + priority / ((angle - 1.0) * 10.0 + 100.0);
    else
        zoom *= 1.0 + priority / 200.0;
    const float farDistance = p * 20000.0f;
    // Between the two distances the zoom ramps up from 0, so just past the near one the result can
    // be below 1, which Draw does not apply. With a pixel size of 1 and an inverse of 133.3 they
    // are 4000 and 20000, and a distance of 12000 takes half the zoom.
    if (d < farDistance && farDistance > nearDistance)
        zoom = (d - nearDistance) * zoom / (farDistance - nearDistance);
    if (inverse > 133.3) {
        // At the threshold this factor is about 1.001, so it sets in smoothly; an inverse of 520
        // gives q = 4 and a factor of about 3.51.
        const double q = inverse / 130.0;
        zoom *= q - std::pow(q, 1.5) / 15.0 + 0.045;
    }
    zoom *= factor;
    return std::isfinite(zoom) ? float(zoom) : 1.0f;
}

float TextureScreen::emphasis(Window3D* window) {
    const float p = getPriority();
    ViewManager* view = window ? window->getViewManager() : nullptr;
    PosableStateBase* pose = getPosableState();
    if (!view || p == 0.0f || !pose)
        return 1.0f;
    const double* eye = view->getEyepoint();
    const double* at = pose->getPosition(CURRENT_POSITION);
    if (!eye || !at)
        return 1.0f;
    // The screen's yaw stands for its heading: the record's leading value
    // is never set.
    double heading = 0.0;
    if (const Orientation* held = pose->getOrientation(kCurrentOrientation))
        heading = held->o2;
    // With x first, the bearing is 0 along +y and 90 along +x. Height enters neither the bearing
    // nor the distance.
    const double bearing = std::atan2(at[0] - eye[0], at[1] - eye[1]) * 180.0 / M_PI;
    return emphasisZoom(std::hypot(at[0] - eye[0], at[1] - eye[1]),
                        pose->getScale(kCurrentScale), view->getPixelSize(),
                        angleOff(bearing, heading), p, emphasisFactor);
}

void TextureScreen::drawGrid(bool textured) {
    // Texture coordinates reach the grid's last column and row, so the
    // whole image is shown.
    const float columnStep = 1.0f / float(gridColumns - 1);
    // Both steps divide by one less than the count, so the grid needs at least two columns and two
    // rows.
    const float rowStep = 1.0f / float(gridRows - 1);
    const float* points = gridPoints.data();
    for (int r = 0; r + 1 < gridRows; ++r) {
        glBegin(GL_TRIANGLE_STRIP);
        for (int c = 0; c < gridColumns; ++c) {
            // The upper row's point first: the grid faces the way the
            // screen's panels do.
            for (int k = 1; k >= 0; --k) {
                // Points lie row by row as x, z pairs: with 5 columns, row 1, column 2 starts at
                // float (5 + 2) * 2 = 14.
                const float* point = points + (std::size_t(r + k) * gridColumns + c) * 2;
                if (textured)
                    glTexCoord2f(float(c) * columnStep, float(r + k) * rowStep);
                glVertex3f(point[0], 0.0f, point[1]);
            }
        }
        glEnd();
    }
}

void TextureScreen::drawGridBorder() {
    auto vertex = [this](int r, int c) {
        const float* point = gridPoints.data() + (std::size_t(r) * gridColumns + c) * 2;
        glVertex3f(point[0], 0.0f, point[1]);
    };
    // The four runs repeat no corner: a 3 by 3 grid sends 2 + 3 + 2 + 1 = 8 outer points, and the
    // line loop closes itself.
    glBegin(GL_LINE_LOOP);
    for (int c = 0; c <= gridColumns - 2; ++c)
        vertex(0, c);
    for (int r = 0; r <= gridRows - 1; ++r)
        vertex(r, gridColumns - 1);
    for (int c = gridColumns - 2; c >= 0; --c)
        vertex(gridRows - 1, c);
    for (int r = gridRows - 2; r >= 1; --r)
        vertex(r, 0);
    glEnd();
}

void TextureScreen::Draw(float, Window3D* window) {
    const int n = int(vertices.size());
    lastEmphasis = emphasis(window);
    // The shift is issued before the scale, so it stays in unscaled units: a height of 2 at
    // emphasis 1.5 moves up 0.5, which keeps a bottom edge at -1 in place. Picking and the border
    // are drawn under the same enlargement.
    if (lastEmphasis > 1.0f) {
        // Grows about its bottom edge.
        glTranslatef(0.0f, 0.0f, (lastEmphasis * height - height) / 2.0f);
        glScalef(lastEmphasis, lastEmphasis, lastEmphasis);
    }
    resetHighRes();

    auto drawStrip = [&](bool textured) {
        glBegin(GL_QUAD_STRIP);
        glNormal3f(1.0f, 1.0f, 1.0f);
        for (int i = 0; i < n; ++i) {
            if (textured)
                glTexCoord2d(texCoords[std::size_t(i)][0], texCoords[std::size_t(i)][1]);
            const std::array<double, 3>& v = vertices[std::size_t(i)];
            glVertex3f(float(v[0]), float(v[1]), float(v[2]));
        }
        glEnd();
    };

    // Picking draws the bare surface even of a see-through screen, so its whole front answers and
    // not just the border.
    if (isDrawingForPick()) {
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        if (gridsActive)
            drawGrid(false);
        else
            drawStrip(false);
        glDisable(GL_CULL_FACE);
        return;
    }

    const GLboolean lit = glIsEnabled(GL_LIGHTING);
    glDisable(GL_LIGHTING);
    glLineWidth(1.0f);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    if (!seeThrough) {
        TextureMap* bound = nullptr;
        if (!firstTexture) {
            bindTexture(3);
        } else {
            bound = firstTexture.get();
            ViewManager* view = window ? window->getViewManager() : nullptr;
            // Without a window or view the code is 0, which matches neither right-eye buffer, so
            // the first texture is shown.
            const int buffer = view ? view->getEyeCode() : 0;
            if (secondTexture && (buffer == GL_BACK_RIGHT || buffer == GL_FRONT_RIGHT))
                bound = secondTexture.get();
            bound->bind();
        }
        if (!twoFaced) {
            glEnable(GL_CULL_FACE);
            glCullFace(GL_BACK);
        }
        if (gridsActive)
            drawGrid(true);
        else
            drawStrip(true);
        glDisable(GL_CULL_FACE);
        if (bound)
            bound->unbind();
        else
            unbindTexture();
    }
    // The window's lighting as it was; the border is drawn in it.
    if (lit)
        glEnable(GL_LIGHTING);
    if (border) {
        glColor3dv(borderColor);
        glLineWidth(borderWidth);
        glNormal3f(0.0f, 0.0f, 1.0f);
        if (gridsActive) {
            drawGridBorder();
        } else {
            glBegin(GL_LINE_LOOP);
            // Even indices run along one edge and odd ones back along the other: four vertices go
            // round as 0, 2, 3, 1. The strip's own order would draw lines across the screen.
            for (int i = 0; i <= n - 2; i += 2) {
                const std::array<double, 3>& v = vertices[std::size_t(i)];
                glVertex3f(float(v[0]), float(v[1]), float(v[2]));
            }
            for (int i = n - 1; i >= 1; i -= 2) {
                const std::array<double, 3>& v = vertices[std::size_t(i)];
                glVertex3f(float(v[0]), float(v[1]), float(v[2]));
            }
            glEnd();
        }
        glLineWidth(1.0f);
    }
}
