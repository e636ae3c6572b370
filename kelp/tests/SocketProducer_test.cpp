// The socket producer on real loopback datagrams: it passes what its peer
// sends, byte for byte, and drops what others send (another host, another
// port) and what does not fit its buffer.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "kelp/SocketProducer.h"
#include "support/LoopbackPort.h"

namespace {

using Datagram = kelp::SocketProducer::Datagram;

// A UDP socket bound to host:port (0: any port); -1 when it cannot bind.
int boundTo(const char* host, std::uint16_t port, std::uint16_t& bound) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = htons(port);
    inet_pton(AF_INET, host, &where.sin_addr);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0) {
        ::close(fd);
        return -1;
    }
    socklen_t length = sizeof where;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&where), &length);
    bound = ntohs(where.sin_port);
    return fd;
}

void sendTo(int fd, std::uint16_t port, const std::string& bytes) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
}

// Waits (up to 5 s) for the next datagram in the queue.
bool nextDatagram(kelp::ThreadedQueue<Datagram>& queue, std::string& bytes) {
    Datagram got;
    if (!queue.WaitForData(5.0) || !queue.TryPop(got) || !got)
        return false;
    bytes.assign(got->begin(), got->end());
    return true;
}

}  // namespace

TEST(SocketProducer, PassesItsPeersDatagramsAndDropsEveryoneElses) {
    std::uint16_t peerPort = 0, otherPort = 0, farPort = 0, receiverPort = 0;
    const int peer = boundTo("127.0.0.1", 0, peerPort);
    const int other = boundTo("127.0.0.1", 0, otherPort);
    // Another loopback host with the peer's own port.
    const int far = boundTo("127.0.0.2", peerPort, farPort);
    ASSERT_GE(peer, 0);
    ASSERT_GE(other, 0);

    kelp::UDPSocket socket;
    socket.Bind(kelp::Socket::Address("127.0.0.1", 0));
    kelp::Socket::Address local;
    socket.GetLocalAddress(local);
    receiverPort = local.GetPort();

    kelp::SocketProducer producer;
    producer.SetBufferSize(16);
    auto queue = std::make_shared<kelp::ThreadedQueue<Datagram>>();
    producer.AddOutQueue(queue);
    producer.Start(socket, kelp::Socket::Address("127.0.0.1", peerPort));
    EXPECT_TRUE(producer.IsRunning());

    sendTo(other, receiverPort, "from another port");
    if (far >= 0)
        sendTo(far, receiverPort, "from another host");
    sendTo(peer, receiverPort, std::string(17, 'x'));  // one byte too long
    sendTo(peer, receiverPort, std::string("ab\0cd", 5));
    ASSERT_TRUE(awaitLoopbackDelivery());
    std::string bytes;
    ASSERT_TRUE(nextDatagram(*queue, bytes));
    EXPECT_EQ(bytes, std::string("ab\0cd", 5));
    EXPECT_EQ(producer.GetPassed(), 1u);
    EXPECT_EQ(producer.GetOversize(), 1u);
    EXPECT_EQ(producer.GetRefusedSenders(), far >= 0 ? 2u : 1u);

    // Started again for another peer, it follows that one only.
    producer.Start(socket, kelp::Socket::Address("127.0.0.1", otherPort));
    sendTo(peer, receiverPort, "old peer");
    sendTo(other, receiverPort, "new peer");
    ASSERT_TRUE(nextDatagram(*queue, bytes));
    EXPECT_EQ(bytes, "new peer");

    const auto start = std::chrono::steady_clock::now();
    producer.Stop();
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 0.5);
    EXPECT_FALSE(producer.IsRunning());
    ::close(peer);
    ::close(other);
    if (far >= 0)
        ::close(far);
}
