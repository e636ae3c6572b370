// The slave's socket as devices that are not its master reach it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/remote/ViewSynchronizer.h"
#include "kelp/Socket.h"
#include "ledgerline/RepeatLimiter.h"

namespace {

std::size_t linesHolding(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

}  // namespace

// Each device is a sender of its own in the log, also behind one address:
// one that keeps sending to the slave does not silence another.
TEST(ViewSynchronizerSlave, StrangersBehindOneAddressAreEachTold) {
    ViewSynchronizer synchronizer;
    ASSERT_TRUE(synchronizer.openSlave("127.0.0.1", 0, "127.0.0.2"));
    const kelp::Socket::Address slave("127.0.0.1", synchronizer.getSlavePort());
    RepeatLimiter::shared().reset();
    kelp::UDPSocket first, second;
    first.Bind(kelp::Socket::Address("127.0.0.1", 0));
    second.Bind(kelp::Socket::Address("127.0.0.1", 0));
    const std::string bytes = "not from the master";
    std::vector<std::string> taken;
    testing::internal::CaptureStderr();
    for (int i = 0; i < 2 * RepeatLimiter::firstLines; ++i)
        first.SendTo(bytes.data(), bytes.size(), slave);
    synchronizer.receiveAll(taken);
    second.SendTo(bytes.data(), bytes.size(), slave);
    synchronizer.receiveAll(taken);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(taken.empty());
    EXPECT_EQ(linesHolding(log, "dropped: the master is"),
              static_cast<std::size_t>(RepeatLimiter::firstLines) + 1)
        << log;
}
