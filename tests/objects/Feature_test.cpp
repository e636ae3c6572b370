// Features: the heading sectors of their screens, the child a view sees,
// the magnification with distance, laying flat under a steep view, their
// commands through `tq tellObject`, and children a script deletes (also
// through `tq deleteobject`).

#include <gtest/gtest.h>
#include <tcl.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/events/EventType.h"
#include "engine/events/InputMediator.h"
#include "tests/engine/events/EventTestSupport.h"
#include "engine/pose/PosableStateBase.h"
#include "engine/view/ViewManager.h"
#include "engine/view/Window3D.h"
#include "objects/Feature.h"
#include "objects/TextureScreen.h"
#include "tests/wq/OffscreenGL.h"

#include "ObjectsTestSupport.h"

namespace {

using objects_test::TclScene;

constexpr std::uint32_t kFeatureTestOrientation = 0xbf0000;

// A screen turned to the heading, added to the feature.
TextureScreen* featureScreenAt(Feature& feature, float heading) {
    auto* screen = new TextureScreen;
    screen->setYaw(heading);
    screen->applyOrientation();
    feature.addChild(screen);
    return screen;
}

class FeatureTest : public ::testing::Test {
protected:
    ~FeatureTest() override {
        // The children are not the feature's own.
        std::vector<Object*> children;
        if (!feature->rewind())
            for (Object* o = feature->currentChild(); o; o = feature->nextChild())
                children.push_back(o);
        feature.reset();
        for (Object* o : children)
            o->release();
    }
    std::unique_ptr<Feature> feature = std::make_unique<Feature>();
};

}  // namespace

TEST_F(FeatureTest, SectorsGiveEachHeadingTheNearestScreen) {
    struct Case {
        std::vector<float> screens;
        std::vector<std::pair<double, int>> views;  // heading, index of the screen shown
    };
    const std::vector<Case> cases = {
        {{90}, {{0, 0}, {90, 0}, {180, 0}, {359.9, 0}}},
        {{10, 200},
         {{0, 0}, {104.9, 0}, {105, 1}, {200, 1}, {284.9, 1}, {285, 0}, {359.9, 0}}},
        {{100, 350}, {{0, 1}, {44.9, 1}, {45, 0}, {224.9, 0}, {225, 1}, {359, 1}}},
        // -30 counts as 330, 370 as 10: the same sectors as 10 and 330.
        {{-30, 370}, {{0, 1}, {169.9, 1}, {170, 0}, {349.9, 0}, {350, 1}, {359, 1}}},
    };
    for (const Case& c : cases) {
        Feature feature;
        std::vector<TextureScreen*> screens;
        for (float heading : c.screens)
            screens.push_back(featureScreenAt(feature, heading));
        feature.buildBorder();
        // Searched upwards, downwards and jumping: the answer is the same.
        for (int pass = 0; pass < 2; ++pass)
            for (const auto& [heading, shown] : c.views)
                EXPECT_EQ(feature.childForHeading(heading), screens[std::size_t(shown)])
                    << c.screens.front() << " at " << heading;
        for (TextureScreen* screen : screens)
            screen->release();
    }
    // No screens, no sectors.
    Feature empty;
    empty.buildBorder();
    EXPECT_TRUE(empty.getSectorStarts().empty());
    EXPECT_EQ(empty.childForHeading(10), nullptr);
}

TEST_F(FeatureTest, BuildingTheBorderColoursTheScreensAndCommandsAnswer) {
    TclScene tcl;
    RecordingInteractor heard;
    InputMediator::getInternal()->push(&heard);
    const float colour[3] = {0.1f, 0.2f, 0.3f};
    feature->setLineColor(colour);
    TextureScreen* screen = featureScreenAt(*feature, 0);
    feature->buildBorder();
    EXPECT_FLOAT_EQ(float(screen->getBorderColor()[2]), 0.3f);
    auto tell = [&](std::vector<const char*> words) {
        const int code = feature->perform(int(words.size()), words.data(), tcl.tcl);
        return std::to_string(code) + " " + Tcl_GetStringResult(tcl.tcl);
    };
    EXPECT_EQ(tell({"borderColor", "1", "0", "0"}), "0 1.000000 0.000000 0.000000");
    EXPECT_FLOAT_EQ(float(screen->getBorderColor()[0]), 0.1f);  // not recoloured
    EXPECT_EQ(tell({"borderColor", "5"}), "0 1.000000 0.000000 0.000000");
    auto changes = [&] { return std::count(heard.types.begin(), heard.types.end(), objectChangedEvent()); };
    const auto before = changes();
    EXPECT_EQ(tell({"emphasisFactor"}), "0 1.000000");
    EXPECT_EQ(tell({"emphasisFactor", "2.5"}), "0 2.500000");
    EXPECT_FLOAT_EQ(Feature::getEmphasisFactor(), 2.5f);
    // objectChanged, each time.
    EXPECT_EQ(changes() - before, 2);
    EXPECT_EQ(tell({"emphasisFactor", "1"}), "0 1.000000");
    // Before a draw there is no current child.
    EXPECT_EQ(tell({"currentChild", "getPosition"}), "0 ");
    Tcl_ResetResult(tcl.tcl);
    feature->listCommands(tcl.tcl);
    EXPECT_EQ(std::string(Tcl_GetStringResult(tcl.tcl)).rfind("borderColor emphasisFactor currentChild ", 0), 0u);
    InputMediator::getInternal()->remove(&heard);
}

TEST_F(FeatureTest, FieldsSetThePoseAndChildrenKeepTheOffsetSoFar) {
    const float scale[3] = {2, 2, 0};
    feature->setScale(scale);
    EXPECT_FLOAT_EQ(feature->getScale()[1], 2.0f);
    TextureScreen* before = featureScreenAt(*feature, 0);
    before->setPositionXYZ(1, 0, 0);
    const double place[3] = {100, 200, 3};
    feature->setPosition(place);
    auto* after = new TextureScreen;
    after->setPositionXYZ(1, 0, 0);
    feature->addChild(after);
    // The first child came before the position: only its own offset.
    EXPECT_EQ(feature->childCount(), 2);
    EXPECT_DOUBLE_EQ(after->getPosition()[0], 101.0);
    EXPECT_DOUBLE_EQ(after->getPosition()[1], 200.0);
    EXPECT_DOUBLE_EQ(before->getPosition()[0], 1.0);
    // A child already in a collection stays where it is.
    feature->addChild(after);
    EXPECT_EQ(feature->childCount(), 2);
}

TEST_F(FeatureTest, EmphasisFollowsDistanceScaleAndPixelSize) {
    TextureScreen* screen = featureScreenAt(*feature, 0);
    feature->buildBorder();
    feature->setPriority(100);
    struct Case {
        double distance, scale, pixel, viewHeading;
        float zoom;
    };
    // near = 4000 p 133.3 s, far = 20000 p; zoom = max(1, ln(1+d+s)/6)
    // times (1 + priority/100) facing, (1 + priority/200) beyond 11 degrees,
    // scaled down inside far.
    const double z = std::log(1 + 100000 + 0.01) / 6;
    const Case cases[] = {
        {10, 0.01, 0.01, 0, 1.0f},                 // inside near (53.32)
        {100000, 0.01, 0.001, 0, float(z * 2)},    // beyond far, facing
        {100000, 0.01, 0.001, 90, float(z * 1.5)}, // across
        {100000, 0.01, 0.001, 6, float(z * (1 + 100.0 / 150))},
        {100000, 0.0, 0.001, 0, 1.0f},             // scale 0: no division
        // Between near (5.332) and far (20): the zoom of 1 doubled, scaled.
        {15, 0.01, 0.001, 0, float((15 - 5.332) * 2.0 / (20 - 5.332))},
    };
    for (const Case& c : cases) {
        feature->setEyeDistance(c.distance);
        feature->setCurrentChild(screen);
        feature->computeEmphasis(c.scale, 10.0, c.viewHeading, c.pixel);
        EXPECT_NEAR(feature->getZoom(), c.zoom, 1e-3 * c.zoom) << c.distance << " " << c.scale;
    }
    // Large inverse scales push the distance out and damp the zoom.
    feature->setEyeDistance(1000);
    feature->computeEmphasis(1.0 / 1300, 10.0, 0, 0.001);
    const double q = 1300 / 130.0;
    const double d = 1000 + 1300 - 133.3;
    const double expected = std::log(1 + d + 1.0 / 1300) / 6 * 2 * (q - std::pow(q, 1.5) / 15 + 0.045);
    EXPECT_NEAR(feature->getZoom(), expected, 1e-3 * expected);
    // Priority 0 never magnifies or records the view.
    feature->setPriority(0);
    feature->computeEmphasis(0.001, 70.0, 0, 0.001);
    EXPECT_FLOAT_EQ(feature->getViewPitch(), 10.0f);
}

TEST_F(FeatureTest, TheDrawnChildIsTheOneFacingTheEyeAndADeletedOneShowsNothing) {
    OffscreenGL gl;
    REQUIRE_OFFSCREEN_GL(gl);
    TclScene tcl;
    auto window = std::make_unique<Window3D>("");
    window->Reshape(0, 0, 64, 48);
    ViewManager* view = window->getViewManager();
    ASSERT_NE(view, nullptr);
    TextureScreen* north = featureScreenAt(*feature, 0);
    TextureScreen* south = featureScreenAt(*feature, 180);
    south->setPositionXYZ(5, 6, 7);
    feature->buildBorder();
    feature->setPriority(100);
    // The eye far to the south sees the feature bearing 0.
    view->getPosableState()->setPositionXYZ(0, -200000, 0, PoseMask::CURRENT | PoseMask::POSITION);
    view->setEye(GL_BACK, true);
    testing::internal::CaptureStderr();
    feature->Draw(0.0f, window.get());
    EXPECT_EQ(feature->getCurrentChild(), north);
    EXPECT_GT(feature->getZoom(), 1.0f);
    EXPECT_LT(feature->getViewPitch(), Feature::steepPitch);
    // From the north it shows the other screen, whose pose the command reaches.
    view->getPosableState()->setPositionXYZ(0, 200000, 0, PoseMask::CURRENT | PoseMask::POSITION);
    view->setEye(GL_BACK, true);
    feature->Draw(0.0f, window.get());
    EXPECT_EQ(feature->getCurrentChild(), south);
    const char* words[] = {"currentChild", "objectType"};
    EXPECT_EQ(feature->perform(2, words, tcl.tcl), TCL_OK);
    EXPECT_STREQ(Tcl_GetStringResult(tcl.tcl), "TextureScreen");
    const char* move[] = {"currentChild", "setPosition", "9", "8", "7"};
    EXPECT_EQ(feature->perform(5, move, tcl.tcl), TCL_OK) << Tcl_GetStringResult(tcl.tcl);
    EXPECT_DOUBLE_EQ(south->getPosition()[0], 9.0);
    // A view pitched 60 degrees uses its own heading (180: the south screen's
    // sector) and lays the child flat.
    Orientation steep;
    steep.o1 = 60.0;
    steep.o2 = 170.0;
    view->getPosableState()->setOrientation(steep, kFeatureTestOrientation);
    view->getPosableState()->setPositionXYZ(0, -200000, 0, PoseMask::CURRENT | PoseMask::POSITION);
    view->setEye(GL_BACK, true);
    feature->Draw(0.0f, window.get());
    EXPECT_DOUBLE_EQ(feature->getViewHeading(), 170.0);
    EXPECT_EQ(feature->getCurrentChild(), south);
    EXPECT_FLOAT_EQ(feature->getViewPitch(), 60.0f);
    // A script deletes the shown screen: nothing shows, the command answers
    // empty, drawing goes on.
    south->release();
    EXPECT_EQ(feature->getCurrentChild(), nullptr);
    EXPECT_EQ(feature->perform(2, words, tcl.tcl), TCL_OK);
    EXPECT_STREQ(Tcl_GetStringResult(tcl.tcl), "");
    feature->Draw(0.0f, window.get());
    EXPECT_EQ(feature->getCurrentChild(), nullptr);
    feature->resetHighRes();
    EXPECT_EQ(feature->DrawHighRes(2, window.get()), 1);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// A script deletes the screen a feature in the scene shows: the feature
// answers no child at once, and the scene's purge takes the screen from it.
TEST(FeatureDeletion, TheShownScreenAScriptDeletesIsNoChildAnyMore) {
    OffscreenGL gl;
    REQUIRE_OFFSCREEN_GL(gl);
    TclScene tcl;
    auto* feature = new Feature;
    feature->setName("landmark");
    tcl.scene.getRoot()->addObject(feature, true);
    featureScreenAt(*feature, 0);
    TextureScreen* south = featureScreenAt(*feature, 180);
    feature->buildBorder();
    auto window = std::make_unique<Window3D>("");
    window->Reshape(0, 0, 64, 48);
    ViewManager* view = window->getViewManager();
    ASSERT_NE(view, nullptr);
    view->getPosableState()->setPositionXYZ(0, 200000, 0, PoseMask::CURRENT | PoseMask::POSITION);
    view->setEye(GL_BACK, true);
    testing::internal::CaptureStderr();
    feature->Draw(0.0f, window.get());
    ASSERT_EQ(feature->getCurrentChild(), south);
    EXPECT_EQ(tcl.eval("tq tellObject landmark currentChild objectType"), TCL_OK) << tcl.result;
    EXPECT_EQ(tcl.result, "TextureScreen");
    ASSERT_EQ(tcl.eval("tq deleteobject " + std::to_string(south->getId())), TCL_OK) << tcl.result;
    EXPECT_EQ(feature->getCurrentChild(), nullptr);
    EXPECT_EQ(tcl.eval("tq tellObject landmark currentChild objectType"), TCL_OK) << tcl.result;
    EXPECT_EQ(tcl.result, "");
    tcl.scene.HandleInput(END_IDLE_EVENT, nullptr);
    EXPECT_EQ(feature->childCount(), 1);
    feature->Draw(0.0f, window.get());
    EXPECT_EQ(feature->getCurrentChild(), nullptr);
    testing::internal::GetCapturedStderr();
    tcl.clear();
}
