// The master's held set as it goes out over real loopback sockets: packed
// several paths to a datagram, every datagram with the projection, paced;
// and a slave's log when its receive queue had no room.

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/remote/ViewDatagram.h"
#include "engine/remote/ViewSynchronizer.h"
#include "kelp/Socket.h"
#include "tests/support/LoopbackPort.h"

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace {

// A receiver on a loopback port with room for all a test sends it.
struct SyncReceiver {
    kelp::UDPSocket socket;
    SyncReceiver() {
        socket.SetOption(kelp::Socket::ReceiveBuffer, 8 << 20);
        socket.Bind(kelp::Socket::Address("127.0.0.1", 0));
        socket.SetNonBlocking();
    }
    int port() const {
        kelp::Socket::Address local;
        socket.GetLocalAddress(local);
        return local.GetPort();
    }
    std::vector<std::string> take() {
        std::vector<std::string> all;
        for (;;) {
            std::string buffer(65536, '\0');
            kelp::Socket::Address from;
            try {
                socket.RecvFrom(buffer, from);
            } catch (const kelp::Socket::WouldBlockException&) {
                return all;
            }
            all.push_back(buffer);
        }
    }
};

TEST(ViewSynchronizerMaster, PacksAThousandPathsIntoFramesWithTheProjectionAtItsPace) {
    SyncReceiver receiver;
    ViewSynchronizer sync;
    ASSERT_TRUE(sync.openMaster("127.0.0.1", receiver.port()));
    const std::string projection =
        "<Projection name=\"POLAR.NORTH\" type=\"Polar\" parameters=\"0 90 0 0\"/>";
    sync.setProjection(projection);
    // Tiles of a survey on a deep share: about 230 bytes each.
    std::vector<std::string> paths;
    const std::string folder = "/mnt/survey/" + std::string(200, 's') + "/";
    for (int i = 0; i < 1000; ++i) {
        paths.push_back(folder + "tile" + std::to_string(10000 + i) + ".zelk");
        sync.holdPath(paths.back(), paths.back());
    }
    // The same file by another name is held once, by its first name.
    sync.holdPath(paths[0], "/elsewhere/tile.zelk");
    EXPECT_EQ(sync.getHeldPaths(), paths);

    // One round, at the pace: never more datagrams than the burst and the
    // rate allow for the time gone.
    const auto begun = std::chrono::steady_clock::now();
    std::vector<std::string> datagrams;
    std::set<std::string> heard;
    while (heard.size() < paths.size() &&
           std::chrono::steady_clock::now() - begun < std::chrono::seconds(30)) {
        sync.resendHeldPaths();
        ASSERT_TRUE(awaitLoopbackDelivery());
        for (const std::string& bytes : receiver.take()) {
            datagrams.push_back(bytes);
            const SyncMessage message =
                SyncMessage::decode(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
            ASSERT_EQ(message.kind, SyncMessage::Held) << message.reason;
            EXPECT_EQ(message.held.projection, projection);
            EXPECT_EQ(message.held.run, sync.getRun());
            heard.insert(message.held.paths.begin(), message.held.paths.end());
        }
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count();
        ASSERT_LE(datagrams.size(),
                  ViewSynchronizer::heldBurst + ViewSynchronizer::heldPerSecond * seconds + 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(heard.size(), paths.size());
    // Several to a datagram, none longer than a frame.
    for (const std::string& bytes : datagrams)
        EXPECT_LE(bytes.size(), ViewSynchronizer::packedSize);
    EXPECT_LE(datagrams.size(), paths.size() / 5);

    // A path longer than any file's is not held; the clears go with every
    // datagram from the next round on, which starts at once.
    sync.holdPath("/long", "/" + std::string(HeldSet::maxPath, 'l'));
    EXPECT_EQ(sync.getHeldPaths().size(), paths.size());
    sync.sceneCleared();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(sync.resendHeldPaths([](const std::string&) { return false; }));
    ASSERT_TRUE(awaitLoopbackDelivery());
    const std::vector<std::string> after = receiver.take();
    ASSERT_EQ(after.size(), 1u);  // nothing held: the projection and the clear alone
    const SyncMessage cleared =
        SyncMessage::decode(reinterpret_cast<const unsigned char*>(after[0].data()), after[0].size());
    ASSERT_EQ(cleared.kind, SyncMessage::Held);
    EXPECT_EQ(cleared.held.clears, 1u);
    EXPECT_TRUE(cleared.held.paths.empty());
    EXPECT_TRUE(sync.getHeldPaths().empty());
}

TEST(ViewSynchronizerSlave, SaysInTheLogWhenItsReceiveQueueHadNoRoom) {
    ViewSynchronizer sync;
    ASSERT_TRUE(sync.openSlave("127.0.0.1", 0, "127.0.0.1"));
    kelp::UDPSocket flood;
    flood.Bind(kelp::Socket::Address("127.0.0.1", 0));
    const kelp::Socket::Address slave("127.0.0.1", sync.getSlavePort());
    // More than the largest queue the system grants holds, unread.
    const std::string bytes(1400, 'x');
    for (int i = 0; i < 40000; ++i)
        flood.SendTo(bytes.data(), bytes.size(), slave);
    ASSERT_TRUE(awaitLoopbackDelivery());
    std::vector<std::string> datagrams;
    CaptureStderr();
    while (sync.receiveAll(datagrams)) {
    }
    const std::string log = GetCapturedStderr();
    EXPECT_LT(datagrams.size(), 40000u);
    EXPECT_NE(log.find("datagrams lost: this slave's receive queue of"), std::string::npos) << log;
}

// Two viewers with the same masterPort on one host: the slave takes the
// datagrams of the one it heard first, says once that a second sends, and
// takes the second only once the first has fallen silent.
TEST(ViewSynchronizerSlave, FollowsTheMasterItHeardFirstUntilItFallsSilent) {
    const auto silence = ViewSynchronizer::masterSilence;
    ViewSynchronizer::masterSilence = std::chrono::milliseconds(300);
    ViewSynchronizer sync;
    ASSERT_TRUE(sync.openSlave("127.0.0.1", 0, "127.0.0.1"));
    const kelp::Socket::Address slave("127.0.0.1", sync.getSlavePort());
    kelp::UDPSocket first, second;
    first.Bind(kelp::Socket::Address("127.0.0.1", 0));
    second.Bind(kelp::Socket::Address("127.0.0.1", 0));
    const auto portOf = [](const kelp::UDPSocket& socket) {
        kelp::Socket::Address local;
        socket.GetLocalAddress(local);
        return std::to_string(local.GetPort());
    };
    // Sends each word from its socket, in order; answers what the slave took.
    const auto exchange = [&](const std::vector<std::pair<kelp::UDPSocket*, std::string>>& sent) {
        for (const auto& [from, word] : sent)
            from->SendTo(word.data(), word.size(), slave);
        EXPECT_TRUE(awaitLoopbackDelivery());
        std::vector<std::string> taken;
        sync.receiveAll(taken);
        return taken;
    };
    using Taken = std::vector<std::string>;
    const std::string told = "A second master, 127.0.0.1:";

    CaptureStderr();
    EXPECT_EQ(exchange({{&first, "a1"}, {&second, "b1"}, {&first, "a2"}}), (Taken{"a1", "a2"}));
    EXPECT_EQ(exchange({{&second, "b2"}, {&first, "a3"}, {&second, "b3"}, {&first, "a4"}}),
              (Taken{"a3", "a4"}));
    std::string log = GetCapturedStderr();
    // Once, naming the second and the one followed.
    EXPECT_NE(log.find(told + portOf(second) + ", sends to this slave's port: this slave follows "
                       "127.0.0.1:" + portOf(first)),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find(told), log.rfind(told)) << log;

    // The first falls silent (a master that ended): the second is taken.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    CaptureStderr();
    EXPECT_EQ(exchange({{&second, "b4"}}), (Taken{"b4"}));
    EXPECT_EQ(exchange({{&first, "a5"}, {&second, "b5"}}), (Taken{"b5"}));
    log = GetCapturedStderr();
    EXPECT_NE(log.find("The master 127.0.0.1:" + portOf(first) + " has sent nothing for"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("this slave follows 127.0.0.1:" + portOf(second) + " now"), std::string::npos)
        << log;
    EXPECT_NE(log.find(told + portOf(first) + ", sends"), std::string::npos) << log;
    ViewSynchronizer::masterSilence = silence;
}

}  // namespace
