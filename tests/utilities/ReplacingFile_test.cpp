// ReplacingFile: the file appears only when complete, with the mode asked
// for or the one it had, written where a link at the name leads, refused
// when an ordinary open for writing would be.
#include "utilities/ReplacingFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "tests/support/FileText.h"
#include "tests/support/ReplacingWrites.h"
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

TEST_F(ReplacingFileFolder, WritesAsAnOrdinaryOpenWould) {
    expectWritesAsAnOrdinaryOpen("ReplacingFile", ".txt", [](const std::string& path) {
        ReplacingFile file(path);
        if (!file.Open())
            return false;
        std::fputs("new\n", file.Stream());
        return file.Commit();
    });
}

TEST_F(ReplacingFileFolder, RefusalsSayTheSystemsReason) {
    const std::string locked = folder + "/locked";
    std::ofstream(locked) << "old";
    chmod(locked.c_str(), 0444);
    mkdir((folder + "/shut").c_str(), 0555);
    ASSERT_EQ(symlink("loop", (folder + "/loop").c_str()), 0);
    const struct Case {
        std::string path;
        std::string error;
    } cases[] = {
        {locked, "Permission denied"},
        {folder + "/shut/new", "Permission denied"},
        {folder + "/loop", "Too many levels of symbolic links"},
        {folder, "Is a directory"},
        {"/dev/null", "not a regular file"},
    };
    NoFileOverride asAUser;
    for (const Case& c : cases) {
        ReplacingFile file(c.path);
        EXPECT_FALSE(file.Open()) << c.path;
        EXPECT_EQ(file.Error(), c.error) << c.path;
    }
    EXPECT_EQ(contents(locked), "old");
}

// A name as long as the folder takes: the temporary keeps as much of it
// as leaves room for its suffix, cut between characters.
TEST_F(ReplacingFileFolder, TheTemporaryOfTheLongestNameFitsTheFolder) {
    const std::string name = folder + "/" + std::string(250, 'a') + "\xE6\xB5\xB7";
    ReplacingFile file(name);
    ASSERT_TRUE(file.Open()) << file.Error();
    const std::string temporary = std::filesystem::path(file.TempPath()).filename().string();
    EXPECT_LE(temporary.size(), 255u);
    EXPECT_EQ(temporary.find("\xE6"), std::string::npos);
    EXPECT_EQ(temporary.rfind(std::string(200, 'a'), 0), 0u);
    std::fputs("long", file.Stream());
    ASSERT_TRUE(file.Commit()) << file.Error();
    EXPECT_EQ(contents(name), "long");
}

// In a sticky folder anyone may write, a link that another user planted
// is not followed, as the system refuses to follow it.
TEST_F(ReplacingFileFolder, ALinkPlantedInASharedFolderIsRefused) {
    const std::string shared = folder + "/shared", victim = folder + "/victim";
    ASSERT_EQ(mkdir(shared.c_str(), 01777), 0);
    chmod(shared.c_str(), 01777);
    std::ofstream(victim) << "untouched";
    const std::string planted = shared + "/planted";
    ASSERT_EQ(symlink(victim.c_str(), planted.c_str()), 0);
    if (geteuid() != 0)
        GTEST_SKIP() << "only root can give the link to another user";
    ASSERT_EQ(lchown(planted.c_str(), 65534, 65534), 0);
    ReplacingFile file(planted);
    EXPECT_FALSE(file.Open());
    EXPECT_EQ(file.Error(), "Permission denied");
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

    // A folder made at the name meanwhile: the rename fails with the
    // system's text.
    const std::string taken = folder + "/taken";
    ReplacingFile file(taken);
    ASSERT_TRUE(file.Open());
    ASSERT_EQ(mkdir(taken.c_str(), 0755), 0);
    std::ofstream(taken + "/inside") << "x";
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

// A file of two names is written where it lies. When its new bytes cannot
// all be written there (a file size limit that comes once they are whole)
// its old bytes are put back; when even its old bytes cannot be kept
// aside first, it is not touched. No copy is left either way.
TEST_F(ReplacingFileFolder, AFileWrittenWhereItLiesKeepsItsOldBytesWhenTheWriteFails) {
    const std::string target = folder + "/target", other = folder + "/other";
    const std::string old(8192, 'o');
    std::ofstream(target) << old;
    ASSERT_EQ(link(target.c_str(), other.c_str()), 0);
    struct rlimit before {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    const struct Case {
        rlim_t limit;
        std::string error;
    } cases[] = {
        {16384, "File too large"},
        {4096, "cannot keep its old contents while it is written in place: File too large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limit);
        ReplacingFile file(target);
        ASSERT_TRUE(file.Open());
        const std::string fresh(65536, 'n');
        std::fwrite(fresh.data(), 1, fresh.size(), file.Stream());
        ASSERT_TRUE(file.Close());
        struct rlimit limit = before;
        limit.rlim_cur = c.limit;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
        const bool placed = file.Commit();
        setrlimit(RLIMIT_FSIZE, &before);
        EXPECT_FALSE(placed);
        EXPECT_EQ(file.Error(), c.error);
        EXPECT_EQ(contents(target), old);
        EXPECT_EQ(contents(other), old);
        EXPECT_EQ(listing().size(), 2u);
    }
    std::signal(SIGXFSZ, previous);
}

// A write where the file lies that does not end (here the process is
// killed by its file size limit as the new bytes pass it) leaves the
// file's old bytes whole in a copy: beside the file, or in the user's
// state folder when the file's folder takes none, never in a folder a
// reboot empties. A load finds the copy; a later write is refused naming
// it, and is taken once the copy is gone.
TEST_F(ReplacingFileFolder, AWriteWhereTheFileLiesThatDidNotEndLeavesItsOldBytesWhereTheyAreFound) {
    const std::string old(3 << 20, 'o'), fresh(6 << 20, 'n');
    const std::string state = folder + "/state", scratchFolder = folder + "/scratch";
    ASSERT_EQ(mkdir(state.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(scratchFolder.c_str(), 0755), 0);
    replacingWrites::ScratchFolderAt stateFolder(state, "XDG_STATE_HOME");
    replacingWrites::ScratchFolderAt scratchAt(scratchFolder);
    for (const bool shut : {false, true}) {
        SCOPED_TRACE(shut ? "a file in a folder the user may not write" : "a file of two names");
        const std::string within = folder + (shut ? "/shut" : "/open");
        ASSERT_EQ(mkdir(within.c_str(), 0755), 0);
        const std::string target = within + "/survey.gdp";
        std::ofstream(target) << old;
        if (shut) {
            chmod(target.c_str(), 0666);
            chmod(within.c_str(), 0555);
        } else {
            ASSERT_EQ(link(target.c_str(), (folder + "/alias.gdp").c_str()), 0);
        }
        const pid_t writer = fork();
        ASSERT_GE(writer, 0);
        if (writer == 0) {
            NoFileOverride asAUser;
            ReplacingFile file(target);
            if (!file.Open())
                _exit(2);
            std::fwrite(fresh.data(), 1, fresh.size(), file.Stream());
            if (!file.Close())
                _exit(3);
            struct rlimit limit {};
            getrlimit(RLIMIT_FSIZE, &limit);
            limit.rlim_cur = 4 << 20;
            setrlimit(RLIMIT_FSIZE, &limit);
            std::signal(SIGXFSZ, SIG_DFL);
            file.Commit();
            _exit(4);
        }
        int status = 0;
        ASSERT_EQ(waitpid(writer, &status, 0), writer);
        ASSERT_TRUE(WIFSIGNALED(status)) << status;
        EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
        EXPECT_TRUE(contents(target) == fresh.substr(0, 4 << 20));

        const std::string copy = kelp::ReplacingName::InterruptedCopy(target);
        if (shut) {
            EXPECT_EQ(copy.rfind(state + "/tethyra/saves/survey.gdp.", 0), 0u) << copy;
        } else {
            EXPECT_EQ(copy, target + ".saving.old");
        }
        EXPECT_EQ(copy.substr(copy.size() - std::min<std::size_t>(copy.size(), 11)), ".saving.old");
        EXPECT_TRUE(contents(copy) == old);
        EXPECT_EQ(kelp::ReplacingName::InterruptedText(copy, true),
                  "a save of it was interrupted, or is under way: it may hold part of its new "
                  "contents over the old; what it held before that save is kept whole in " +
                      copy + " (put that copy back in its place, or remove it if the file is whole, "
                             "then open it again)");
        {
            NoFileOverride asAUser;
            ReplacingFile again(target);
            EXPECT_FALSE(again.Open());
            EXPECT_EQ(again.Error(), kelp::ReplacingName::InterruptedText(copy, false));
            EXPECT_TRUE(contents(copy) == old);
            ASSERT_EQ(unlink(copy.c_str()), 0);
            ASSERT_TRUE(again.Open()) << again.Error();
            std::fputs("whole\n", again.Stream());
            EXPECT_TRUE(again.Commit()) << again.Error();
        }
        EXPECT_EQ(contents(target), "whole\n");
        EXPECT_EQ(kelp::ReplacingName::InterruptedCopy(target), "");
        chmod(within.c_str(), 0755);
    }
    // What the interrupted writers left in the scratch folder (their new
    // bytes) is all that is left there.
    for (const auto& entry : std::filesystem::directory_iterator(scratchFolder))
        EXPECT_NE(entry.path().filename().string().find(".saving."), std::string::npos);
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

    // A log of two names goes on in the file where it lies.
    const std::string alias = folder + "/alias";
    ASSERT_EQ(link(log.c_str(), alias.c_str()), 0);
    ReplacingFile again(alias);
    ASSERT_TRUE(again.Open());
    std::fputs("third\n", again.Stream());
    kept = again.CommitKeepingOpen();
    ASSERT_NE(kept, nullptr);
    std::fputs("fourth\n", kept);
    std::fclose(kept);
    EXPECT_EQ(contents(log), "third\nfourth\n");
    EXPECT_EQ(contents(alias), "third\nfourth\n");
}

}  // namespace
