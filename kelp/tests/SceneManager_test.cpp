// Screens, widgets and the scene manager, drawn off screen and read back.
#include "wq/OffscreenGL.h"

#include "kelp/SceneManager.h"
#include "kelp/Screen.h"
#include "kelp/Widgets.h"
#include "kelp/X3D.h"
#include "kelp/Xml.h"

#include <GL/gl.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

const char* const boxScene =
    "<?xml version=\"1.0\"?><X3D profile=\"Interchange\" version=\"3.3\"><Scene>"
    "<Shape><Appearance><Material diffuseColor=\"1 0 0\" emissiveColor=\"1 0 0\"/></Appearance>"
    "<Box size=\"2 2 2\"/></Shape></Scene></X3D>";

// Counts Draw calls and where the modelview stood at each.
class CountingDrawable : public kelp::Drawable {
public:
    void Draw() override
    {
        ++draws;
        glGetFloatv(GL_MODELVIEW_MATRIX, matrix);
    }
    int draws = 0;
    float matrix[16] = {};
};

class SceneManagerTest : public OffscreenGLSuite {
protected:
    std::vector<unsigned char> readBack(int width, int height)
    {
        glFinish();
        std::vector<unsigned char> pixels(std::size_t(width) * height * 4);
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    }
};

}  // namespace

TEST_F(SceneManagerTest, DrawsAnX3DBoxAtTheViewportCentreAndTheWidgetsOverIt)
{
    REQUIRE_OFFSCREEN_GL(*gl);
    kelp::X3D box;
    ASSERT_TRUE(box.LoadText(boxScene, "/tmp", false)) << box.getLastError();
    kelp::SceneManager manager;
    manager.InitGL();
    manager.AddDrawable(&box);
    manager.AddDrawable(&box);  // once
    manager.AddDrawable(nullptr);
    EXPECT_EQ(manager.getDrawables().size(), 1u);

    kelp::Screen screen;
    screen.SetViewport(kelp::Viewport(64, 64));
    kelp::Transform camera;
    camera.setTranslation(kelp::Position(0.0f, 0.0f, 10.0f));
    kelp::View view;
    view.setTransform(&camera);
    manager.DrawScreen(screen, view);
    auto pixels = readBack(64, 64);
    auto at = [&](int x, int y) { return &pixels[(std::size_t(y) * 64 + x) * 4]; };
    EXPECT_GT(at(32, 32)[0], 150);
    EXPECT_LT(at(32, 32)[2], 60);
    EXPECT_LT(at(2, 2)[0], 20);  // cleared around it

    // The screen's transform moves the scene: the box leaves the centre.
    kelp::Transform shift;
    shift.setTranslation(kelp::Position(3.0f, 0.0f, 0.0f));
    screen.setTransform(&shift);
    manager.DrawScreen(screen, view);
    pixels = readBack(64, 64);
    EXPECT_LT(at(32, 32)[0], 20);
    EXPECT_GT(at(50, 32)[0], 150);

    // Widgets draw after the drawables, only while a drag is on.
    kelp::Widgets widgets;
    screen.setWidgets(widgets);
    screen.setTransform(nullptr);
    widgets.startRotationAt(0.0f, 0.0f);
    manager.DrawScreen(screen, view);
    pixels = readBack(64, 64);
    const unsigned char* rim = at(63, 32);  // the ball's outline at x = 1
    EXPECT_GT(rim[0], 150);
    EXPECT_GT(rim[1], 150);
    widgets.endRotationAt(0.0f, 0.0f);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(SceneManagerTest, WithoutAViewTheCameraSitsAtTheOriginAndEachDrawableKeepsItsMatrix)
{
    REQUIRE_OFFSCREEN_GL(*gl);
    kelp::SceneManager manager;
    CountingDrawable first, second;
    manager.AddDrawable(&first);
    manager.AddDrawable(&second);
    kelp::Screen screen;
    screen.SetViewport(kelp::Viewport(16, 16));
    manager.DrawScreen(screen);
    EXPECT_EQ(first.draws, 1);
    EXPECT_EQ(second.draws, 1);
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(second.matrix[i], i % 5 == 0 ? 1.0f : 0.0f) << i;
    manager.RemoveDrawable(&first);
    manager.DrawScreen(screen);
    EXPECT_EQ(first.draws, 1);
    EXPECT_EQ(second.draws, 2);
}

TEST(Widgets, ATrackballDragTurnsTheTransformByTheArc)
{
    kelp::Transform transform;
    kelp::Widgets widgets;
    widgets.setTransform(&transform);
    EXPECT_EQ(widgets.getTransform(), &transform);
    EXPECT_FALSE(widgets.OnIdle());
    // From the centre a quarter of the way right: a turn about +y by the
    // angle between the two points on the ball.
    widgets.startRotationAt(0.0f, 0.0f);
    widgets.moveRotationAt(0.5f, 0.0f);
    EXPECT_TRUE(widgets.OnIdle());
    EXPECT_FALSE(widgets.OnIdle());
    const kelp::Vector<float, 3> axis = transform.getRotation().Axis();
    EXPECT_NEAR(axis[1], 1.0f, 1e-5);
    EXPECT_NEAR(transform.getRotation().Angle(), std::asin(0.5), 1e-5);
    // Back to the start undoes it; the release ends the drag.
    widgets.endRotationAt(0.0f, 0.0f);
    EXPECT_NEAR(transform.getRotation().Angle(), 0.0, 1e-3);
    EXPECT_FALSE(widgets.isRotating());
    widgets.moveRotationAt(0.9f, 0.9f);  // no drag: nothing turns
    EXPECT_NEAR(transform.getRotation().Angle(), 0.0, 1e-3);
    // Points off the ball land on the sheet: still unit vectors.
    const kelp::Vector<float, 3> far = kelp::Widgets::onBall(5.0f, -3.0f);
    EXPECT_NEAR(far.length(), 1.0f, 1e-6);
    EXPECT_GT(far[2], 0.0f);
}

TEST(X3DGroupingNodeParts, LoadAndDestructionThroughTheBoundedPartReachTheWholeNode)
{
    kelp::Xml xml;
    ASSERT_TRUE(xml.parseText("<Group DEF='g' bboxSize='1 2 3'><Shape/><Group/></Group>"));
    kelp::X3D scene;
    auto* group = new kelp::X3DGroupingNode;
    std::unique_ptr<kelp::X3DBoundedObject> bounded(group);
    EXPECT_NE(static_cast<void*>(bounded.get()), static_cast<void*>(group));
    bounded->Load(xml, &scene);
    EXPECT_EQ(group->getChildren().size(), 2u);
    EXPECT_EQ(group->getName(), "g");
    EXPECT_FLOAT_EQ(bounded->getBBoxSize()[1], 2.0f);
    // A node made by another keeps living with its maker.
    kelp::X3DNode maker;
    kelp::X3DNode* box = maker.makeNode("Box");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->getTypeName(), "Box");
    EXPECT_EQ(maker.makeNode("Box/><Group"), nullptr);
    EXPECT_EQ(maker.makeNode("NotAType"), nullptr);
}
