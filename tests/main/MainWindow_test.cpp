// The main window's reading of the command line and its place for the
// scene on the `internal` mediator.

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "engine/events/Event.h"
#include "engine/events/InputMediator.h"
#include "engine/view/QNV_Cursor.h"
#include "engine/base/ProgramWide.h"
#include "engine/scene/Scene3D.h"
#include "engine/base/StartupScripts.h"
#include "main/MainWindow.h"
#include "utilities/DottedAddress.h"

namespace {

// Each case sets the mode and the startup script back first, because both are program-wide and
// outlive the window; only the list of files belongs to the window. For "-cp" then "-wall" the
// script is the wall one, since the later switch wins, while the mode stays 2 from "-cp". Switches
// match by case, so "-NAV" lands among the files, as a lone "-" does.
TEST(MainWindow, SwitchesChooseTheStartupScriptAndGuiMode) {
    struct Case {
        std::vector<std::string> words;
        const char* script;
        int mode;
        std::deque<std::string> files;
    };
    const std::vector<Case> cases = {
        {{}, StartupScripts::defaultScript(), 0, {}},
        {{"-wall"}, StartupScripts::wallScript(), 0, {}},
        {{"-nav"}, StartupScripts::navScript(), 1, {}},
        {{"-cp"}, StartupScripts::cpScript(), 2, {}},
        {{"-nav", "-cp"}, StartupScripts::cpScript(), 2, {}},
        {{"-cp", "-wall"}, StartupScripts::wallScript(), 2, {}},  // -wall keeps the mode
        {{"first.tqx", "-wall", "second.zelk"}, StartupScripts::wallScript(), 0,
         {"first.tqx", "second.zelk"}},
        {{"-NAV", "-"}, StartupScripts::defaultScript(), 0, {"-NAV", "-"}},
    };
    for (const Case& item : cases) {
        setGuiMode(0);
        MainWindow window;
        std::vector<char*> argv;
        std::string program = "Tethyra";
        argv.push_back(program.data());
        // A writable copy, since argv needs char* and the cases are const. argv points into these
        // strings, so they must stay unchanged until parseArgs has returned.
        std::vector<std::string> words = item.words;
        for (std::string& word : words)
            argv.push_back(word.data());
        // The closing null is not counted: the count passed is the words plus one for the
        // program's name, so no words gives 1.
        argv.push_back(nullptr);
        // Without this, a case with no switch would still see the script chosen by the case before
        // it.
        ToglWindow::selectStartupScript(StartupScripts::defaultScript());
        window.parseArgs(static_cast<int>(words.size()) + 1, argv.data());
        const std::string label = ::testing::PrintToString(item.words);
        EXPECT_EQ(ToglWindow::getStartupScript(), item.script) << label;
        EXPECT_EQ(getGuiMode(), item.mode) << label;
        EXPECT_EQ(window.getFilesToLoad(), item.files) << label;
    }
    // The last case need not leave mode 0 behind, and later tests share the value.
    setGuiMode(0);
}

TEST(MainWindow, ParseArgsAcceptsAnEmptyCommandLine) {
    MainWindow window;
    // With a count of 0 there is not even a program name to skip, and the null array must not be
    // read.
    window.parseArgs(0, nullptr);
    EXPECT_TRUE(window.getFilesToLoad().empty());
}

TEST(MainWindow, SetSceneReplacesTheSceneOnTheInternalMediator) {
    InputMediator* internal = InputMediator::getInternal();
    MainWindow window;
    Scene3D first(0, nullptr);
    Scene3D second(0, nullptr);
    window.setScene(&first);
    EXPECT_EQ(window.getScene(), &first);
    EXPECT_EQ(internal->stackOrder().front(), &first);
    window.setScene(&second);
    EXPECT_EQ(internal->countEntries(&first), 0);
    EXPECT_EQ(internal->stackOrder().front(), &second);
    // The scenes are declared after the window and so are destroyed before it; clearing the scene
    // here keeps the window from holding a pointer to a dead one.
    window.setScene(nullptr);
    EXPECT_EQ(internal->countEntries(&second), 0);
    EXPECT_EQ(window.getScene(), nullptr);
}

TEST(MainWindow, TheScreenCursorWatchesThePointerOnceTheInterpreterIsUp) {
    InputMediator* internal = InputMediator::getInternal();
    InputMediator* user = InputMediator::getUser();
    MainWindow window;
    QNV_Cursor* cursor = QNV_Cursor::instance();
    ASSERT_NE(cursor, nullptr);
    ASSERT_NE(cursor->getAddress(), nullptr);
    EXPECT_EQ(cursor->getAddress()->getName(), "oneEyedCursor");
    {
        // A later main window keeps the program's one cursor.
        MainWindow another;
        EXPECT_EQ(QNV_Cursor::instance(), cursor);
    }
    // Called twice on purpose: the counts of 1 below show that a repeat adds no second entry.
    window.appInitialized(nullptr);
    window.appInitialized(nullptr);
    EXPECT_EQ(internal->stackOrder().front(), cursor);
    EXPECT_EQ(internal->countEntries(cursor), 1);
    EXPECT_EQ(user->countEntries(cursor), 1);
    // The cursor reads the linked oneEyedFlag: one-eyed, it follows the
    // pointer (and answers 0: it only watches).
    const int saved = oneEyedFlag;
    Event motion(&window, EventCode::FromWindow | EventCode::Motion);
    oneEyedFlag = 0;
    EXPECT_EQ(cursor->HandleInput(motion.type, &motion), 0);
    EXPECT_EQ(cursor->getWindow(), nullptr);
    oneEyedFlag = 1;
    EXPECT_EQ(cursor->HandleInput(motion.type, &motion), 0);
    EXPECT_EQ(cursor->getWindow(), &window);
    oneEyedFlag = saved;
    // Both mediators are shared by the whole program, so the cursor is taken off them before other
    // tests run.
    internal->remove(cursor, -1);
    user->remove(cursor, -1);
}

}  // namespace
