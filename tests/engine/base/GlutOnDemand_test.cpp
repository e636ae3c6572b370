#include "engine/base/GlutOnDemand.h"

#include <GL/freeglut.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/DisplayCheck.h"

namespace {

struct CommandLine {
    std::vector<std::string> given;
    std::vector<std::string> left;  // what the program sees afterwards
};

// The command line after GLUT's options were taken, as glutInit leaves it.
std::vector<std::string> afterTaking(std::vector<std::string> words) {
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(&word[0]);
    argv.push_back(nullptr);
    int argc = static_cast<int>(words.size());
    GlutOnDemand::takeOptions(&argc, argv.data());
    return std::vector<std::string>(argv.begin(), argv.begin() + argc);
}

TEST(GlutOnDemand, TakesGlutsOptionsOutOfTheCommandLine) {
    const CommandLine cases[] = {
        {{"Tethyra"}, {"Tethyra"}},
        {{"Tethyra", "scene.tqx"}, {"Tethyra", "scene.tqx"}},
        {{"Tethyra", "-sync", "scene.tqx"}, {"Tethyra", "scene.tqx"}},
        {{"Tethyra", "scene.tqx", "-iconic"}, {"Tethyra", "scene.tqx"}},
        {{"Tethyra", "-display", ":7", "-geometry", "10x10", "a", "-gldebug", "b"},
         {"Tethyra", "a", "b"}},
        {{"Tethyra", "-direct", "-x", "-sync", "-indirectly"}, {"Tethyra", "-x", "-indirectly"}},
    };
    for (const CommandLine& line : cases)
        EXPECT_EQ(afterTaking(line.given), line.left) << line.given.size() << " words";
}

// GLUT does not run until first drawn with; then it starts once, with the
// options that were taken (a bad -display would end the process here).
TEST(GlutOnDemand, StartsOnFirstUseWithTheKeptOptions) {
    SKIP_WITHOUT_DISPLAY();
    afterTaking({"Tethyra", "-sync", "scene.tqx"});
    EXPECT_EQ(glutGet(GLUT_INIT_STATE), 0);
    GlutOnDemand::ensureStarted();
    EXPECT_EQ(glutGet(GLUT_INIT_STATE), 1);
    GlutOnDemand::ensureStarted();  // a second call changes nothing
    EXPECT_EQ(glutGet(GLUT_INIT_STATE), 1);
    EXPECT_GT(glutBitmapWidth(GLUT_BITMAP_HELVETICA_12, 'W'), 0);
}

}  // namespace
