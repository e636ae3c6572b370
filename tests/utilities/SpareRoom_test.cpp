#include "utilities/SpareRoom.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstddef>
#include <cstdio>
#include <memory>
#include <new>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/Sanitizers.h"

namespace {

constexpr std::size_t kMiB = std::size_t(1) << 20;

// Bytes of address space the process has mapped now.
std::size_t mappedBytes() {
    std::size_t pages = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%zu", &pages) != 1)
            pages = 0;
        std::fclose(statm);
    }
    return pages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

// Whether a fresh mapping of that many bytes can be had now.
bool canMap(std::size_t bytes) {
    void* place = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (place == MAP_FAILED)
        return false;
    munmap(place, bytes);
    return true;
}

}  // namespace

// Under a limit of 100 MiB above what is mapped, room held back is what
// nothing else can map until it is let go; asked for more than is left, as
// much as there is in halves, down to the least; none below that.
TEST(SpareRoom, HoldsBackWhatIsLeftUntilItIsLetGo) {
    if (TETHYRA_ADDRESS_SANITIZER)
        GTEST_SKIP() << "the sanitizer maps terabytes of shadow: no address-space limit can be set";
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_AS, &saved), 0);
    rlimit limited = saved;
    limited.rlim_cur = mappedBytes() + 100 * kMiB;
    ASSERT_EQ(setrlimit(RLIMIT_AS, &limited), 0);
    std::size_t held = 0, halved = 0, none = 0;
    bool mappedBeside = false, mappedAfter = false;
    {
        SpareRoom room(64 * kMiB, 8 * kMiB);
        held = room.held();
        mappedBeside = canMap(48 * kMiB);
        {
            SpareRoom more(64 * kMiB, 4 * kMiB);
            halved = more.held();
            SpareRoom last(64 * kMiB, 32 * kMiB);
            none = last.held();
        }
        room.release();
        mappedAfter = canMap(48 * kMiB);
    }
    const bool freedAtEnd = canMap(80 * kMiB);
    setrlimit(RLIMIT_AS, &saved);
    EXPECT_EQ(held, 64 * kMiB);
    EXPECT_FALSE(mappedBeside);
    EXPECT_EQ(halved, 32 * kMiB);
    EXPECT_EQ(none, 0u);
    EXPECT_TRUE(mappedAfter);
    EXPECT_TRUE(freedAtEnd);
    SpareRoom::giveBackFreed();
}

namespace {

// Needs memory to end, as a destructor that tells watchers of a death does.
struct AllocatesAtItsEnd {
    ~AllocatesAtItsEnd() {
        std::unique_ptr<char[]> block(new char[8 * kMiB]);
        block[8 * kMiB - 1] = 1;
    }
};

// In a child under a limit: memory taken until it runs out, with a
// destructor on the way back that must allocate. Answers the child's exit
// status: 0 when the first failure threw, the destructor got its memory
// and a failure after the room had gone threw again.
int runOutAndUnwind(bool covered) {
    const pid_t child = fork();
    if (child == 0) {
        // What std::terminate says is the expected end, not news.
        const int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, 2);
        rlimit limited{};
        getrlimit(RLIMIT_AS, &limited);
        limited.rlim_cur = mappedBytes() + 100 * kMiB;
        if (setrlimit(RLIMIT_AS, &limited) != 0)
            _exit(3);
        SpareRoom room(32 * kMiB, 32 * kMiB);
        if (room.held() == 0)
            _exit(4);
        if (covered)
            room.coverTeardown();
        std::vector<std::unique_ptr<char[]>> taken;
        taken.reserve(1000);
        bool threw = false;
        try {
            AllocatesAtItsEnd unwound;
            for (;;)
                taken.emplace_back(new char[kMiB]);
        } catch (const std::bad_alloc&) {
            threw = true;
        }
        bool threwAgain = false;
        try {
            std::unique_ptr<char[]> more(new char[64 * kMiB]);
        } catch (const std::bad_alloc&) {
            threwAgain = true;
        }
        _exit(threw && threwAgain ? 0 : 5);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return status;
}

}  // namespace

// Memory that ran out, then a destructor on the way back that must
// allocate: uncovered, the process ends (std::terminate); with the room
// covering the teardown it goes on, and a later failure still throws.
TEST(SpareRoom, CoversTheWayBackFromAFailedAllocation) {
    if (TETHYRA_ADDRESS_SANITIZER)
        GTEST_SKIP() << "the sanitizer maps terabytes of shadow: no address-space limit can be set";
    const int uncovered = runOutAndUnwind(false);
    EXPECT_TRUE(WIFSIGNALED(uncovered) && WTERMSIG(uncovered) == SIGABRT) << uncovered;
    const int covered = runOutAndUnwind(true);
    EXPECT_TRUE(WIFEXITED(covered) && WEXITSTATUS(covered) == 0) << covered;
}
