// Names of loaded files as the system opens them: absolute against the
// working folder as the user's shell names it, a ".." after a link kept
// for the system to resolve, one after a plain folder taken away.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/scene/ScenePaths.h"
#include "tests/support/TempFolder.h"

namespace {

namespace fs = std::filesystem;

// Puts the working folder and $PWD back as they were.
class WorkingFolderKept {
public:
    WorkingFolderKept() : folder(fs::current_path()) {
        if (const char* shell = std::getenv("PWD"))
            pwd = shell;
    }
    ~WorkingFolderKept() {
        std::error_code ignored;
        fs::current_path(folder, ignored);
        if (pwd.empty())
            unsetenv("PWD");
        else
            setenv("PWD", pwd.c_str(), 1);
    }

private:
    fs::path folder;
    std::string pwd;
};

}  // namespace

// The folder of the issue: deep/a/x.tqx and x.tqx, with cur -> deep/a/b.
// Each name answered opens the file its given name opens.
TEST(ScenePaths, ADotDotAfterALinkIsKeptAndAfterAFolderTakenAway) {
    TempFolder temp("scene_paths");
    const fs::path root = fs::canonical(temp.path);
    fs::create_directories(root / "deep/a/b");
    temp.write("deep/a/x.tqx", "deep");
    temp.write("x.tqx", "top");
    fs::create_directory_symlink("deep/a/b", root / "cur");
    const std::string r = root.generic_string();
    const struct {
        std::string given, named;
    } cases[] = {
        {r + "/cur/../x.tqx", r + "/cur/../x.tqx"},
        {r + "/deep/a/b/../x.tqx", r + "/deep/a/x.tqx"},
        {r + "/./deep//a/./b/../../../x.tqx", r + "/x.tqx"},
        {r + "/cur/../../x.tqx", r + "/cur/../../x.tqx"},
        {r + "/cur/./../x.tqx", r + "/cur/../x.tqx"},
        // Nothing there: the ".." is the system's to refuse, as it would.
        {r + "/missing/../x.tqx", r + "/missing/../x.tqx"},
        {r + "/x.tqx/../x.tqx", r + "/x.tqx/../x.tqx"},
        {"/../" + r.substr(1) + "/x.tqx", r + "/x.tqx"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(scenePaths::absoluteAsNamed(c.given), c.named) << c.given;
        std::error_code missing;
        if (!c.given.empty() && fs::exists(c.given, missing))
            EXPECT_EQ(fs::canonical(c.named), fs::canonical(c.given)) << c.given;
    }
    EXPECT_EQ(fs::canonical(r + "/cur/../x.tqx"), root / "deep/a/x.tqx");
}

// A relative name is made absolute against $PWD where $PWD names the
// working folder (a shell started inside a linked share), else against
// the system's name for it; joined names are absolute too.
TEST(ScenePaths, ARelativeNameIsMadeAbsoluteAsTheShellNamesTheFolder) {
    WorkingFolderKept kept;
    TempFolder temp("scene_paths");
    const fs::path root = fs::canonical(temp.path);
    fs::create_directories(root / "mnt-a/data/sub");
    temp.write("mnt-a/data/s.tqx", "a");
    fs::create_directory_symlink("mnt-a/data", root / "data");
    const std::string r = root.generic_string();

    fs::current_path(root / "data");
    setenv("PWD", (r + "/data").c_str(), 1);
    EXPECT_EQ(scenePaths::absoluteAsNamed("s.tqx"), r + "/data/s.tqx");
    EXPECT_EQ(scenePaths::absoluteAsNamed("./sub/../s.tqx"), r + "/data/s.tqx");
    EXPECT_EQ(scenePaths::joined("", "s.tqx"), r + "/data/s.tqx");
    EXPECT_EQ(scenePaths::joined("sub", "../s.tqx"), r + "/data/s.tqx");
    EXPECT_EQ(scenePaths::joined("/elsewhere", "/abs/s.tqx"), "/abs/s.tqx");
    // $PWD naming another folder (the working folder changed since), one
    // with a "..", or none: the system's name.
    for (const char* shell : {static_cast<const char*>("/"), "/tmp/../tmp", static_cast<const char*>(nullptr)}) {
        if (shell)
            setenv("PWD", shell, 1);
        else
            unsetenv("PWD");
        EXPECT_EQ(scenePaths::absoluteAsNamed("s.tqx"), r + "/mnt-a/data/s.tqx") << (shell ? shell : "none");
    }
    setenv("PWD", (r + "/data/sub/..").c_str(), 1);
    EXPECT_EQ(scenePaths::absoluteAsNamed("s.tqx"), r + "/mnt-a/data/s.tqx");
}
