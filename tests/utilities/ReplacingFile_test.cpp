// ReplacingFile: the file appears only when complete, with the mode asked
// for, replacing (never following) what was at the name.
#include "utilities/ReplacingFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "tests/support/FileText.h"
#include "tests/support/TempFolder.h"

namespace {

class ReplacingFileFolder : public ::testing::Test {
protected:
    std::vector<std::string> listing() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(scratch.path))
            names.push_back(entry.path().filename().string());
        return names;
    }
    static std::string contents(const std::string& path) { return readAll(path); }
    static mode_t modeOf(const std::string& path) {
        struct stat info {};
        return stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
    }
    TempFolder scratch{"replacing_file_"};
    std::string folder = scratch.path.string();
};

TEST_F(ReplacingFileFolder, ModeIsTheUsualOneOrExactlyTheChosenOne) {
    const mode_t old = umask(077);
    const std::string usual = folder + "/usual", chosen = folder + "/chosen";
    {
        ReplacingFile file(usual);
        ASSERT_TRUE(file.Open());
        std::fputs("usual\n", file.Stream());
        ASSERT_TRUE(file.Commit());
    }
    {
        // The chosen mode holds whatever the umask: a rewrite keeps
        // permissions wider than the umask would give.
        ReplacingFile file(chosen);
        ASSERT_TRUE(file.Open(0644));
        std::fputs("chosen\n", file.Stream());
        ASSERT_TRUE(file.Commit());
    }
    umask(old);
    EXPECT_EQ(modeOf(usual), 0600u);
    EXPECT_EQ(modeOf(chosen), 0644u);
    EXPECT_EQ(contents(chosen), "chosen\n");
}

TEST_F(ReplacingFileFolder, ALinkAtTheNameIsReplacedNotFollowed) {
    const std::string victim = folder + "/victim", name = folder + "/name";
    std::ofstream(victim) << "untouched";
    ASSERT_EQ(symlink(victim.c_str(), name.c_str()), 0);
    ReplacingFile file(name);
    ASSERT_TRUE(file.Open(0640));
    std::fputs("new", file.Stream());
    ASSERT_TRUE(file.Commit());
    struct stat info {};
    ASSERT_EQ(lstat(name.c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(contents(name), "new");
    EXPECT_EQ(contents(victim), "untouched");
}

TEST_F(ReplacingFileFolder, FailuresLeaveTheOldFileAndNoTemporary) {
    const std::string target = folder + "/target";
    std::ofstream(target) << "old";
    {
        ReplacingFile file(target);
        ASSERT_TRUE(file.Open());
        std::fputs("half", file.Stream());
        // Not committed: the destructor removes the temporary.
    }
    EXPECT_EQ(listing(), std::vector<std::string>{"target"});
    EXPECT_EQ(contents(target), "old");

    // A folder at the name: the rename fails with the system's text.
    const std::string taken = folder + "/taken";
    ASSERT_EQ(mkdir(taken.c_str(), 0755), 0);
    std::ofstream(taken + "/inside") << "x";
    ReplacingFile file(taken);
    ASSERT_TRUE(file.Open());
    std::fputs("text", file.Stream());
    EXPECT_FALSE(file.Commit());
    EXPECT_FALSE(file.Error().empty());
    unlink((taken + "/inside").c_str());
    rmdir(taken.c_str());
    EXPECT_EQ(listing(), std::vector<std::string>{"target"});

    ReplacingFile nowhere(folder + "/missing/file");
    EXPECT_FALSE(nowhere.Open());
    EXPECT_EQ(nowhere.Error(), "No such file or directory");
}

TEST_F(ReplacingFileFolder, CommitKeepingOpenWritesOnIntoThePlacedFile) {
    const std::string log = folder + "/log";
    std::ofstream(log) << "earlier session";
    ReplacingFile file(log);
    ASSERT_TRUE(file.Open());
    std::fputs("first\n", file.Stream());
    std::FILE* kept = file.CommitKeepingOpen();
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(contents(log), "first\n");
    std::fputs("second\n", kept);
    std::fclose(kept);
    EXPECT_EQ(contents(log), "first\nsecond\n");
    EXPECT_EQ(listing(), std::vector<std::string>{"log"});
}

}  // namespace
