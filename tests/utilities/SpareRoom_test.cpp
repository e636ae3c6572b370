#include "utilities/SpareRoom.h"

#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>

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
