// What a scene object draws on a real GL context: the extras after the
// object (spheroid, acoustic disc, readout) seen through GL feedback,
// drawing for picking seen through GL selection, the incremental
// high-resolution step, and visibility per window and view range.

#include <gtest/gtest.h>
#include <tcl.h>

#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/events/CategoryNodes.h"
#include "engine/scene/Object.h"
#include "engine/scene/ObjectCollection.h"
#include "engine/pose/PosableStateBase.h"
#include "engine/base/ProgramWide.h"
#include "engine/view/ViewManager.h"
#include "engine/view/Window3D.h"
#include "interactors/PlanarPointHandle.h"
#include "kelp/Xml.h"
#include "tests/support/FeedbackLines.h"
#include "utilities/AcousticSignature.h"
// After the engine's headers: X11's macros would clash with them.
#include "tests/wq/OffscreenGL.h"
#include <GL/freeglut.h>

namespace {

// An object that covers the middle of the view with one triangle.
class Triangle : public Object {
public:
    // Goes up on every call of Draw, whichever pass made it, so a test can tell a skipped body
    // from one that was drawn but left no visible trace.
    int draws = 0;
    void Draw(float, Window3D*) override {
        ++draws;
        glBegin(GL_TRIANGLES);
        glVertex3f(-0.5f, -0.5f, 0.0f);
        glVertex3f(0.5f, -0.5f, 0.0f);
        glVertex3f(0.0f, 0.5f, 0.0f);
        glEnd();
    }
};

class ObjectDrawingGL : public OffscreenGLSuite {
protected:
    // The base class must set up first, because gl is asked below whether the context works. The
    // argument list is static, writable storage since glutInit takes it by pointer and may edit
    // it.
    static void SetUpTestSuite() {
        OffscreenGLSuite::SetUpTestSuite();
        static int argc = 1;
        static char name[] = "test_engine";
        static char* argv[] = {name, nullptr};
        // GLUT ends the process when it cannot open a display.
        if (gl->ok() && !glutGet(GLUT_INIT_STATE))
            glutInit(&argc, argv);
        CategoryNodes::attachToRoot();
    }
    // Each test starts from identity matrices, so vertices are already in clip coordinates: the
    // triangle, within -0.5 to 0.5, lies wholly inside the view. Other GL state is not reset here,
    // so a test that leaves some enabled has to turn it off itself.
    void SetUp() override {
        glViewport(0, 0, 64, 64);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
    }

    // The feedback tokens that drawing leaves, by kind.
    struct Feedback {
        int polygons = 0, lines = 0, bitmaps = 0, points = 0;
        int total() const { return polygons + lines + bitmaps + points; }
    };
    // Runs the drawing once under capture and reduces the result to counts. The side effects of
    // the drawing stay: a Draw called through here still raises the draws counter.
    template <class Drawing>
    static Feedback feedback(Drawing draw) {
        const feedbacklines::Capture captured = feedbacklines::captureAll(draw);
        Feedback seen;
        seen.polygons = captured.polygons;
        seen.lines = static_cast<int>(captured.lines.size());
        seen.points = captured.points;
        seen.bitmaps = captured.bitmaps;
        return seen;
    }

    // The hit records of drawing for picking under the object's name:
    // each as its names.
    static std::vector<std::vector<GLuint>> picks(Object& object, Window3D* window) {
        // GL fills this buffer while it is in selection mode, so it has to be registered before
        // the switch to GL_SELECT. On overflow glRenderMode returns -1; the loop below then does
        // not run, and the answer looks like no hits.
        static GLuint buffer[2048];
        glSelectBuffer(2048, buffer);
        glRenderMode(GL_SELECT);
        // The name stack works only in selection mode, so it is emptied and filled after the
        // switch. The object's name lies at the bottom, and names pushed inside DrawForPick come
        // above it in each record.
        glInitNames();
        glPushName(object.getPickName());
        object.DrawForPick(window);
        glPopName();
        // Leaving selection mode is what yields the number of hit records.
        const GLint hits = glRenderMode(GL_RENDER);
        std::vector<std::vector<GLuint>> records;
        for (GLint h = 0, i = 0; h < hits; ++h) {
            const GLuint count = buffer[i];
            // A record is the name count, the least depth, the greatest depth, then the names from
            // the bottom of the stack up. For a first record with two names the count is at 0, the
            // names are at 3 and 4, and the next record starts at 3 + 2 = 5.
            records.emplace_back(buffer + i + 3, buffer + i + 3 + count);
            i += 3 + count;
        }
        return records;
    }

    static std::array<GLdouble, 16> modelview() {
        std::array<GLdouble, 16> m{};
        glGetDoublev(GL_MODELVIEW_MATRIX, m.data());
        return m;
    }
};

TEST_F(ObjectDrawingGL, TheSpheroidIsDrawnOnlyWhenAskedAndLeavesTheMatrix) {
    REQUIRE_OFFSCREEN_GL(*gl);
    Triangle object;
    const auto before = modelview();
    EXPECT_EQ(feedback([&] { object.drawExtras(0, nullptr); }).total(), 0);
    kelp::Xml xml;
    ASSERT_TRUE(xml.parseText("<Object spheroid=\"true\" spheroidx=\"0.2\" spheroidy=\"0.3\" "
                              "spheroidz=\"0.4\" spheroidcolor=\"1 0 0\"/>"));
    object.LoadXML(xml, "/");
    // The same call that left nothing before the load now leaves lines only: the spheroid is a
    // wireframe, with no filled faces.
    const Feedback wire = feedback([&] { object.drawExtras(0, nullptr); });
    EXPECT_GT(wire.lines, 0);
    EXPECT_EQ(wire.polygons, 0);
    EXPECT_EQ(modelview(), before);

    // GLUT starts only when first drawn with: a spheroid drawn before
    // anything else used GLUT starts it (GLUT ends the process when a shape
    // is drawn before it runs).
    if (glutGet(GLUT_INIT_STATE))
        glutExit();
    // The suite's setup has already run glutInit. Without this return to state 0, the draw below
    // would succeed even if drawing a spheroid never started GLUT.
    ASSERT_EQ(glutGet(GLUT_INIT_STATE), 0);
    EXPECT_GT(feedback([&] { object.drawExtras(0, nullptr); }).lines, 0);
    EXPECT_EQ(glutGet(GLUT_INIT_STATE), 1);
}

TEST_F(ObjectDrawingGL, TheAcousticDiscIsMadeAtTheFirstDraw) {
    REQUIRE_OFFSCREEN_GL(*gl);
    Triangle object;
    kelp::Xml xml;
    ASSERT_TRUE(xml.parseText(
        "<Object acoustic_signature=\"true\" acoustic_signature_size=\"0.5\"/>"));
    object.LoadXML(xml, "/");
    // Loading only records the request; the disc does not exist until drawExtras needs it.
    EXPECT_EQ(object.getAcousticSignature(), nullptr);
    const Feedback disc = feedback([&] { object.drawExtras(0, nullptr); });
    ASSERT_NE(object.getAcousticSignature(), nullptr);
    // The count of 21 is not in the XML, so it comes from the object's side. The radius equals the
    // size attribute as given: 0.5 stays 0.5 and is not halved like a diameter.
    EXPECT_EQ(object.getAcousticSignature()->getCount(), 21);
    EXPECT_FLOAT_EQ(object.getAcousticSignature()->getRadius(), 0.5f);
    EXPECT_GT(disc.polygons, 0);
    // SetUp does not touch blending, so it is turned off here for the tests that follow.
    glDisable(GL_BLEND);
}

TEST_F(ObjectDrawingGL, TheReadoutIsDrawnInTheCornerAndTheMatricesStay) {
    REQUIRE_OFFSCREEN_GL(*gl);
    Triangle object;
    object.setPositionXYZ(1, 2, 3);
    ASSERT_EQ(object.getHud(), false);
    EXPECT_EQ(feedback([&] { object.drawExtras(0, nullptr); }).bitmaps, 0);
    Tcl_Interp* tcl = Tcl_CreateInterp();
    // The readout is switched on through the object's command words. The interpreter serves this
    // one call and is deleted before drawing, so the setting has to live in the object.
    const char* words[] = {"hud", "on"};
    ASSERT_EQ(object.perform(2, words, tcl), TCL_OK);
    Tcl_DeleteInterp(tcl);
    // Equal matrices alone would not show a missing pop: the top could match while the stack grows
    // by one with every frame until it overflows. So the depths are compared too.
    GLint projectionDepth = 0, modelviewDepth = 0;
    glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &projectionDepth);
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &modelviewDepth);
    const auto before = modelview();
    const Feedback readout = feedback([&] { object.drawExtras(0, nullptr); });
    // One bitmap per character of "E1.0, N2.0   Depth: 3.0" at least.
    EXPECT_GE(readout.bitmaps, static_cast<int>(object.cursorReadout().size()));
    GLint depth = 0;
    glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &depth);
    EXPECT_EQ(depth, projectionDepth);
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
    EXPECT_EQ(depth, modelviewDepth);
    EXPECT_EQ(modelview(), before);
    // The test never turned lighting on, yet it is on after the readout. It is turned off again
    // because SetUp does not reset it.
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
    glDisable(GL_LIGHTING);
}

TEST_F(ObjectDrawingGL, DrawingForPickUnderTheObjectsName) {
    REQUIRE_OFFSCREEN_GL(*gl);
    Triangle object;
    const GLuint name = object.getPickName();
    // One record: the body is drawn under a second name, 0, on top of the object's own.
    EXPECT_EQ(picks(object, nullptr), (std::vector<std::vector<GLuint>>{{name, 0}}));
    EXPECT_FALSE(object.isDrawingForPick());

    object.hide(-1);
    EXPECT_TRUE(picks(object, nullptr).empty());
    // Shown again first, so that the empty result below comes from the deletion mark and not from
    // the hiding.
    object.show(-1);
    object.markForDeletion();
    EXPECT_TRUE(picks(object, nullptr).empty());
}

TEST_F(ObjectDrawingGL, ASelectedObjectIsPickedByItsHandleMarker) {
    REQUIRE_OFFSCREEN_GL(*gl);
    PlanarPointHandle handle;
    // The global handle is replaced by a local one, so the old pointer must be put back before the
    // local goes out of scope.
    PlanarPointHandle* saved = pointHandle;
    pointHandle = &handle;
    Triangle object;
    const GLuint name = object.getPickName();
    Object::selectObject(&object, true);
    // The body is left out; the marker is drawn under the object's name.
    EXPECT_EQ(picks(object, nullptr), (std::vector<std::vector<GLuint>>{{name}}));
    object.setPickBodyWhenSelected(true);
    // GL writes a record when the name stack changes after a hit, so the records follow the
    // drawing order: first the body with its extra 0, then the marker under the object's name
    // alone.
    EXPECT_EQ(picks(object, nullptr), (std::vector<std::vector<GLuint>>{{name, 0}, {name}}));
    object.setPickBodyWhenSelected(false);
    // With the body left out again and no marker, nothing remains to be hit.
    object.setHasPointHandle(false);
    EXPECT_TRUE(picks(object, nullptr).empty());
    // The selection is cleared while the object and the handle still exist.
    Object::selectObject(nullptr, false);
    pointHandle = saved;
}

TEST_F(ObjectDrawingGL, HighResolutionStepsCompleteForTheDominantEyeOrBoth) {
    REQUIRE_OFFSCREEN_GL(*gl);
    Triangle object;
    // Gives an eye that is not the dominant one: 1 if that is 0, otherwise 0.
    const int other = dominantEye == 0 ? 1 : 0;
    // A step for the other eye draws but reports 0, not complete, so repeating it draws again: two
    // draws. The first step with 2, for both eyes, draws a third time and reports 1; the next one
    // reports 1 without drawing, and the count stays at 3. Only resetHighRes makes the object draw
    // anew.
    EXPECT_EQ(object.DrawHighRes(other, nullptr), 0);
    EXPECT_EQ(object.DrawHighRes(other, nullptr), 0);
    EXPECT_EQ(object.draws, 2);
    EXPECT_EQ(object.DrawHighRes(2, nullptr), 1);
    EXPECT_EQ(object.DrawHighRes(2, nullptr), 1);
    EXPECT_EQ(object.draws, 3);
    object.resetHighRes();
    EXPECT_EQ(object.DrawHighRes(dominantEye, nullptr), 1);
}

TEST_F(ObjectDrawingGL, VisibilityFollowsTheRenderWindowTheRangesAndTheParents) {
    REQUIRE_OFFSCREEN_GL(*gl);
    Window3D first("");
    Window3D second("");
    first.Reshape(0, 0, 64, 48);
    Triangle object;
    EXPECT_TRUE(object.isVisibleIn(&first));
    object.setRenderWindow(&first);
    EXPECT_TRUE(object.isVisibleIn(&first));
    EXPECT_FALSE(object.isVisibleIn(&second));
    // No window given means no window to compare with, so the restriction does not apply.
    EXPECT_TRUE(object.isVisibleIn(nullptr));
    object.setRenderWindow(nullptr);
    // A render window that went away restricts nothing any more.
    auto closing = std::make_unique<Window3D>("");
    object.setRenderWindow(closing.get());
    EXPECT_FALSE(object.isVisibleIn(&second));
    // Destroying the window has to clear the object's pointer to it; otherwise the object would
    // hold a dangling pointer and stay hidden in all other windows.
    closing.reset();
    EXPECT_EQ(object.getRenderWindow(), nullptr);
    EXPECT_TRUE(object.isVisibleIn(&second));

    const double* eyePoint = first.getViewManager()->getEyepoint();
    ASSERT_NE(eyePoint, nullptr);
    // Copied by value, so that all positions below are measured from one fixed point.
    const double eye[3] = {eyePoint[0], eyePoint[1], eyePoint[2]};
    // The range runs through 0: from 350 up to 360 and on to 10. A plain test of 350 <= angle <=
    // 10 would never hold. So 355 and 5 are shown, 345 and 20 are not, and 9.9 and 10.5 lie on
    // either side of the upper edge without depending on rounding at 10 itself.
    object.setHeadingRange(350, 10);
    const struct {
        double angle;
        bool shown;
    } cases[] = {{355, true}, {0.5, true}, {5, true},    {9.9, true},
                 {10.5, false}, {20, false}, {180, false}, {345, false}};
    for (const auto& c : cases) {
        const double radians = c.angle * M_PI / 180.0;
        // Places the object 100 units from the eye at the same height, with the angle counted from
        // the x axis towards y; 180 degrees puts it at x - 100.
        object.setPositionXYZ(eye[0] + 100 * std::cos(radians), eye[1] + 100 * std::sin(radians),
                              eye[2]);
        EXPECT_EQ(object.isVisibleIn(&first), c.shown) << c.angle;
        // Without a window the ranges are not asked.
        EXPECT_TRUE(object.isVisibleIn(nullptr));
    }

    Triangle near;
    near.setDistanceRange(50, 10);  // ordered and made positive: 10 to 50
    // 30 units lies within 10 to 50, and 60 lies beyond. Had the limits kept the order given, no
    // distance could satisfy both.
    near.setPositionXYZ(eye[0] + 30, eye[1], eye[2]);
    EXPECT_TRUE(near.isVisibleIn(&first));
    near.setPositionXYZ(eye[0] + 60, eye[1], eye[2]);
    EXPECT_FALSE(near.isVisibleIn(&first));

    // Declared before the child, so the child is destroyed first, while its parent still exists.
    ObjectCollection parent(true, 0);
    Triangle child;
    child.reparent(&parent);
    EXPECT_TRUE(child.isVisibleIn(&first));
    // Only the parent is hidden; the child's own setting is untouched, so its answer has to come
    // from asking upwards.
    parent.hide(-1);
    EXPECT_FALSE(child.isVisibleIn(&first));
}

TEST_F(ObjectDrawingGL, ACollectionDrawsEachChildsExtrasMarkerAndOnlyInItsWindows) {
    REQUIRE_OFFSCREEN_GL(*gl);
    PlanarPointHandle handle;
    PlanarPointHandle* saved = pointHandle;
    pointHandle = &handle;
    Window3D first("");
    Window3D second("");
    first.Reshape(0, 0, 64, 48);
    second.Reshape(0, 0, 64, 48);
    ObjectCollection collection(true, 0);
    // Allocated with new and not deleted by the test: at the end it is marked for deletion and
    // removed through the collection.
    auto* child = new Triangle;
    ASSERT_EQ(collection.addObject(child, false), 0);

    // Capturing runs the collection's Draw once, hence one draw of the child. The body gives
    // neither lines nor points, so any that appear later come from the extras or the marker.
    const Feedback plain = feedback([&] { collection.Draw(1.0f, &first); });
    EXPECT_EQ(child->draws, 1);
    EXPECT_EQ(plain.lines, 0);
    EXPECT_EQ(plain.points, 0);

    kelp::Xml xml;
    ASSERT_TRUE(xml.parseText("<Object spheroid=\"true\" spheroidx=\"0.2\" spheroidy=\"0.2\" "
                              "spheroidz=\"0.2\"/>"));
    child->LoadXML(xml, "/");
    const Feedback withSpheroid = feedback([&] { collection.Draw(1.0f, &first); });
    EXPECT_GT(withSpheroid.lines, 0);
    EXPECT_EQ(withSpheroid.points, 0);

    // The editable selected child shows the handle's marker (a point with
    // a grey one behind it); without a handle, or not editable, none.
    child->setEditable(true);
    Object::selectObject(child, false);
    ASSERT_TRUE(child->isSelected());
    EXPECT_EQ(feedback([&] { collection.Draw(1.0f, &first); }).points, 2);
    EXPECT_EQ(feedback([&] { collection.DrawHighRes(2, &first); }).points, 2);
    child->setHasPointHandle(false);
    EXPECT_EQ(feedback([&] { collection.Draw(1.0f, &first); }).points, 0);
    // The handle is given back before editing is turned off, so each of the two zero counts has a
    // single cause.
    child->setHasPointHandle(true);
    child->setEditable(false);
    EXPECT_EQ(feedback([&] { collection.Draw(1.0f, &first); }).points, 0);
    Object::selectObject(nullptr, true);

    // A render window keeps the child out of every other window.
    child->setRenderWindow(&first);
    // Taken afresh, because the captures above have raised the counter as well.
    const int before = child->draws;
    collection.Draw(1.0f, &second);
    EXPECT_EQ(child->draws, before);
    // The child already completed a high-resolution step for the first window. Without the reset
    // it would not draw again anyway, and the unchanged count would prove nothing about the
    // window.
    collection.resetHighRes();
    collection.DrawHighRes(2, &second);
    EXPECT_EQ(child->draws, before);
    // The counterpart: in its own window the child still draws, so the unchanged counts above come
    // from the window restriction.
    collection.Draw(1.0f, &first);
    EXPECT_EQ(child->draws, before + 1);
    child->setRenderWindow(nullptr);

    pointHandle = saved;
    child->markForDeletion();
    collection.removeObject(nullptr);
}

TEST_F(ObjectDrawingGL, ACollectionPassesTheIdleStepOnAndIgnoresASecondPress) {
    REQUIRE_OFFSCREEN_GL(*gl);
    ObjectCollection collection(true, 0);
    auto* child = new Triangle;
    collection.addObject(child, false);
    // The child must receive the very time given to the collection, unscaled, so exact comparison
    // is right.
    collection.Idle(5000.0);
    EXPECT_EQ(collection.getLastIdleTime(), 5000.0);
    EXPECT_EQ(child->getLastIdleTime(), 5000.0);
    // The press is declined with null arguments, so the answer must not depend on them.
    EXPECT_FALSE(collection.picked(Pickable::PICK_SECOND_PRESS, nullptr, nullptr, 0));
    child->markForDeletion();
    collection.removeObject(nullptr);
}

}  // namespace
