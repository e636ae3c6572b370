// Surfaces drawn for one pixel alone (the pass that finds the place under
// a press): each draws only the part of itself along the pixel's line of
// sight, and the pixel's depth is the one its full-detail drawing gives
// there. Include it after the engine's headers, as OffscreenGL.
#pragma once

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/pose/PosableStateBase.h"
#include "engine/pose/PoseRecord.h"
#include "engine/view/ViewManager.h"
#include "engine/view/Window3D.h"
#include "tests/wq/OffscreenGL.h"

namespace objects_test {

constexpr int PIXEL_WIDTH = 64;
constexpr int PIXEL_HEIGHT = 48;

class PixelSurfaces : public OffscreenGLSuite {
protected:
    void SetUp() override {
        if (!gl->ok())
            return;
        window = std::make_unique<Window3D>("");
        window->Reshape(0, 0, PIXEL_WIDTH, PIXEL_HEIGHT);
        view = window->getViewManager();
    }
    void TearDown() override { window.reset(); }

    // The view at (x, y, z), pitched, at the scale; the frame's matrices.
    void look(double x, double y, double z, double pitch, double scale) {
        PosableStateBase* pose = view->getPosableState();
        pose->setPositionXYZ(x, y, z, PoseMask::CURRENT | PoseMask::POSITION);
        pose->setPitchHeading(pitch, 30, PoseMask::CURRENT | PoseMask::ORIENTATION);
        pose->setScale(scale, PoseMask::CURRENT | PoseMask::SCALE);
        glEnable(GL_DEPTH_TEST);
        glViewport(0, 0, PIXEL_WIDTH, PIXEL_HEIGHT);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        view->setEye(GL_BACK, true);
        view->applyPose(true);
        placeModel();
    }
    // What is drawn stands relative to the view position, as the scene
    // places it.
    void placeModel() {
        const double* at = view->getPosition();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glTranslated(-at[0], -at[1], -at[2]);
    }
    static long trianglesOf(const std::function<void()>& draw) {
        static std::vector<GLfloat> buffer(1 << 24);
        glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_3D, buffer.data());
        glRenderMode(GL_FEEDBACK);
        draw();
        const GLint size = glRenderMode(GL_RENDER);
        EXPECT_GE(size, 0) << "feedback buffer too small";
        long triangles = 0;
        for (GLint i = 0; i < size;) {
            const int token = static_cast<int>(buffer[i++]);
            if (token == GL_POLYGON_TOKEN) {
                const int vertices = static_cast<int>(buffer[i++]);
                i += 3 * vertices;
                triangles += vertices - 2;
            } else if (token == GL_POINT_TOKEN || token == GL_PASS_THROUGH_TOKEN ||
                       token == GL_BITMAP_TOKEN || token == GL_DRAW_PIXEL_TOKEN ||
                       token == GL_COPY_PIXEL_TOKEN) {
                i += token == GL_PASS_THROUGH_TOKEN ? 1 : 3;
            } else {
                i += 6;  // a line
            }
        }
        return triangles;
    }
    // The window depth at the pixel of the full-detail drawing.
    float fullDepth(const std::function<void()>& refine, int px, int py) {
        glViewport(0, 0, PIXEL_WIDTH, PIXEL_HEIGHT);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        placeModel();
        refine();
        float depth = 1.0f;
        glReadPixels(px, PIXEL_HEIGHT - 1 - py, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
        return depth;
    }
    // The pixel's line of sight, from the near to the far plane.
    void beginPixel(int px, int py) {
        double nearScreen[3] = {px + 0.5, py + 0.5, 0.0}, farScreen[3] = {px + 0.5, py + 0.5, 1.0};
        double nearPoint[3], farPoint[3];
        ASSERT_TRUE(view->screenToWorld(nearScreen, nearPoint));
        ASSERT_TRUE(view->screenToWorld(farScreen, farPoint));
        view->beginPixelRay(nearPoint, farPoint);
    }
    // The window depth of the pass drawn for the pixel alone.
    float pixelDepth(const std::function<void()>& draw, int px, int py) {
        beginPixel(px, py);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        view->pushPixelView(px, py);
        placeModel();
        draw();
        float depth = 1.0f;
        glReadPixels(0, 0, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
        view->popView();
        ViewManager::endPixelRay();
        glViewport(0, 0, PIXEL_WIDTH, PIXEL_HEIGHT);
        return depth;
    }
    // The triangles the drawing for the pixel sends, counted in the whole
    // view (what lies along the line lies in it).
    long pixelTriangles(const std::function<void()>& draw, int px, int py) {
        beginPixel(px, py);
        placeModel();
        const long triangles = trianglesOf(draw);
        ViewManager::endPixelRay();
        return triangles;
    }

    // For each pixel: the same depth as the full-detail drawing (of
    // `all` triangles), from a small part of its triangles.
    void compare(const char* name, long all, const std::function<void()>& refine,
                 const std::function<void()>& draw) {
        for (const auto& [px, py] : std::vector<std::pair<int, int>>{{32, 24}, {9, 40}, {55, 7}}) {
            SCOPED_TRACE(std::string(name) + " at " + std::to_string(px) + "," + std::to_string(py));
            const float full = fullDepth(refine, px, py);
            ASSERT_LT(full, 1.0f) << "nothing drawn there";
            EXPECT_NEAR(pixelDepth(draw, px, py), full, 2e-5);
            const long along = pixelTriangles(draw, px, py);
            EXPECT_GT(along, 0);
            EXPECT_LT(along * 20, all) << along << " of " << all;
        }
    }

    std::unique_ptr<Window3D> window;
    ViewManager* view = nullptr;
};


}  // namespace objects_test
