// The program-wide objects that the entry assembles, as the address tree
// and the `internal` mediator show them afterwards.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/events/CategoryNodes.h"
#include "engine/events/InputMediator.h"
#include "engine/events/Joystick.h"
#include "engine/base/ProgramWide.h"
#include "engine/scene/Scene3D.h"
#include "engine/view/WindowMediator.h"
#include "tq/tqCommandInterface.h"
#include "interactors/InputTentacle.h"
#include "interactors/PickInteractor.h"
#include "interactors/Tool3DPallette.h"
#include "interactors/PlanarPointHandle.h"
#include "interactors/RubberbandInteractor.h"
#include "ledgerline/LogScope.h"
#include "ledgerline/Logger.h"
#include "main/MainWindow.h"
#include "main/TethyraStart.h"
#include "utilities/DottedAddress.h"
#include "tests/support/DisplayCheck.h"

namespace {

std::vector<std::string> childNames(DottedAddress* node) {
    std::vector<std::string> names;
    for (int i = 0; node && i < node->getNumChildren(); ++i)
        names.push_back(node->getChild(i)->getName());
    return names;
}

class TethyraStartTest : public ::testing::Test {
protected:
    void SetUp() override { SKIP_WITHOUT_DISPLAY(); }

    // The entry's steps up to the main window's initialisation, once.
    static void SetUpTestSuite() {
        // GLUT ends the process when it cannot open a display.
        if (!tethyra_test::missingDisplay().empty())
            return;
        static bool assembled = false;
        if (assembled)
            return;
        assembled = true;
        // GLUT takes its own options out of the command line.
        static int argc = 3;
        static char name[] = "Tethyra";
        static char glutOption[] = "-sync";
        static char file[] = "first.tqx";
        static char* argv[] = {name, glutOption, file, nullptr};
        LogScope scope(&theLog(), "main", -1);
        TethyraStart::prepare(&argc, argv);
        argcAfterGlut = argc;
        firstArgumentAfterGlut = argv[1];
        scene = new Scene3D(argc, argv);
        TethyraStart::assemble(scene);
        depthInside = theLog().getStateDepth();
        scope.end();
    }

    static Scene3D* scene;
    static int depthInside;
    static int argcAfterGlut;
    static std::string firstArgumentAfterGlut;
};

Scene3D* TethyraStartTest::scene = nullptr;
int TethyraStartTest::depthInside = 0;
int TethyraStartTest::argcAfterGlut = 0;
std::string TethyraStartTest::firstArgumentAfterGlut;

TEST_F(TethyraStartTest, GlutOptionsLeaveTheCommandLine) {
    EXPECT_EQ(argcAfterGlut, 2);
    EXPECT_EQ(firstArgumentAfterGlut, "first.tqx");
}

TEST_F(TethyraStartTest, SetsTheLogAndTheProgramWideObjects) {
    EXPECT_EQ(theLog().getVerbosity(), 2);
    EXPECT_EQ(theLog().getLevel(), 1);
    EXPECT_EQ(depthInside, 1);
    EXPECT_EQ(theLog().getStateDepth(), 0);
    EXPECT_NE(mainProcessId, 0);
    ASSERT_NE(mainWindow, nullptr);
    ASSERT_NE(commandInterface, nullptr);
    EXPECT_EQ(Scene3D::instance(), scene);
    EXPECT_EQ(mainWindow->getScene(), scene);
    ASSERT_NE(pointHandle, nullptr);
    EXPECT_NE(rubberbandInteractor, nullptr);
    // The main window waits for its widget.
    EXPECT_EQ(ToglWindow::getPendingWindow(), mainWindow);
}

TEST_F(TethyraStartTest, HangsTheCategoryNodesUnderTheRootInOrder) {
    DottedAddress* root = DottedAddress::root();
    EXPECT_EQ(childNames(root),
              (std::vector<std::string>{"Posable", "PROJECTION", "Conversion", "Animator",
                                        "Coupling", "Interactor", "EventMediator", "Event"}));
    // The scene ("tq") and the rubber band ("zelkRubberband") are named
    // interactors too; the event handlers' node may already be there.
    // Other named interactors (the double-click interactor) stand there too.
    const std::vector<std::string> expected = {"tq", "Window", "pointHandle", "zelkRubberband"};
    std::vector<std::string> interactors;
    for (const std::string& child : childNames(CategoryNodes::interactor()))
        if (std::find(expected.begin(), expected.end(), child) != expected.end())
            interactors.push_back(child);
    EXPECT_EQ(interactors, expected);
    EXPECT_EQ(childNames(CategoryNodes::interactorWindow()), (std::vector<std::string>{"main"}));
    EXPECT_EQ(childNames(CategoryNodes::posable()), (std::vector<std::string>{"Object", "Window"}));
    EXPECT_EQ(childNames(pointHandle->getAddress()), (std::vector<std::string>{"keyGrabber", "editPoint"}));
    EXPECT_EQ(childNames(mainWindow->getAddress()), (std::vector<std::string>{"mouseMotionGrabber"}));
    EXPECT_EQ(pointHandle->getAddress()->getFullName(), ".Interactor.pointHandle");
}

TEST_F(TethyraStartTest, InternalMediatorTopIsKeyGrabberSceneJoystick) {
    const std::vector<Interactor*> order = InputMediator::getInternal()->stackOrder();
    ASSERT_GE(order.size(), 6u);
    EXPECT_EQ(order[0], pointHandle->getTentacle());
    EXPECT_EQ(order[1], scene);
    EXPECT_EQ(order[2], InputMediator::getJoystick());
    // Below them what the main window's construction pushed.
    EXPECT_EQ(order[3], PickInteractor::getInstance());
    EXPECT_EQ(order[4], Tool3DPallette::instance());
    EXPECT_EQ(order[5], WindowMediator::instance());
}

}  // namespace
