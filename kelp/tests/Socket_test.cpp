// Sockets over the loopback interface: real descriptors, real traffic.

#include <gtest/gtest.h>

#include <sys/socket.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>

#include "kelp/Socket.h"

using kelp::Socket;
using kelp::TCPSocket;
using kelp::UDPSocket;

namespace {

// Port 0 lets the system pick a free port at Bind, so the tests rely on no fixed number; localPort
// tells which one it gave.
Socket::Address loopback(std::uint16_t port = 0) { return Socket::Address("127.0.0.1", port); }

// The socket must be open: GetLocalAddress throws on one without a descriptor.
std::uint16_t localPort(const Socket& socket) {
    Socket::Address local;
    socket.GetLocalAddress(local);
    return local.GetPort();
}

// Receives on a non-blocking socket until something arrives (at most 2 s).
std::string receiveSoon(Socket& socket, std::size_t size = 4096) {
    // 2000 tries a millisecond apart make the 2 s. Only would-block means try again; any other
    // exception, a closed peer's among them, goes straight to the test.
    for (int i = 0; i < 2000; ++i) {
        // Recv cuts the string to what arrived, so every try needs one of full size. That size is
        // also the most one receive takes.
        std::string buffer(size, '\0');
        try {
            socket.Recv(buffer);
            return buffer;
        } catch (const Socket::WouldBlockException&) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    // Equals no payload the tests send, so a timeout shows up as a readable mismatch instead of a
    // hang.
    return "<nothing arrived>";
}

// Accept for a listener made non-blocking by Listen(n, true): polls for about 2 s, fills peer with
// the client's address and hands the new socket to the caller. Without a connection it throws,
// which fails the test.
TCPSocket acceptSoon(TCPSocket& listener, Socket::Address& peer) {
    for (int i = 0; i < 2000; ++i) {
        try {
            return listener.Accept(peer);
        } catch (const Socket::WouldBlockException&) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    throw Socket::Exception("no connection arrived");
}

TEST(SocketAddress, ReadsHostsAndPorts) {
    struct Case {
        const char* host;
        const char* name;
    };
    for (const Case& item : {Case{"ANY", "0.0.0.0"}, Case{"127.0.0.1", "127.0.0.1"},
                             Case{"192.168.1.255", "192.168.1.255"}, Case{"localhost", "127.0.0.1"}}) {
        Socket::Address address(item.host, 1974);
        EXPECT_EQ(address.GetName(), item.name) << item.host;
        EXPECT_EQ(address.GetPort(), 1974) << item.host;
    }
    EXPECT_TRUE(Socket::Address().IsAny());
    EXPECT_EQ(Socket::Address().GetPort(), 0);
    // Only the hosts are compared: ports 1 and 2 differ and the addresses still match.
    EXPECT_TRUE(loopback(1).SameHost(loopback(2)));
    EXPECT_FALSE(loopback().SameHost(Socket::Address("127.0.0.2", 0)));
    // The top-level domain .invalid is reserved and never resolves, so the lookup fails on any
    // network.
    EXPECT_THROW(Socket::Address("no such host.invalid", 1), Socket::Exception);
    EXPECT_THROW(Socket::Address("", 1), Socket::Exception);
}

TEST(Socket, UnopenedSocketsOwnNoDescriptorAndCannotReceive) {
    UDPSocket udp;
    TCPSocket tcp;
    Socket plain;
    EXPECT_FALSE(udp);
    EXPECT_FALSE(udp.IsOpen());
    // Modes set before the descriptor exists cost none and wait for it.
    udp.SetNonBlocking();
    udp.SetOption(Socket::Broadcast, 1);
    EXPECT_FALSE(udp.IsOpen());
    std::string buffer(16, '\0');
    Socket::Address sender;
    // Would-block and not a plain error: a loop that polls its socket can treat one not opened yet
    // like one with nothing to read.
    EXPECT_THROW(udp.Recv(buffer), Socket::WouldBlockException);
    EXPECT_THROW(udp.RecvFrom(buffer, sender), Socket::WouldBlockException);
    EXPECT_THROW(tcp.Recv(buffer), Socket::WouldBlockException);
    EXPECT_THROW(tcp.Send("x", 1), Socket::Exception);
    // The base type has no socket kind, so Bind cannot tell what descriptor to make; the UDP and
    // TCP types bring theirs.
    EXPECT_THROW(plain.Bind(loopback()), Socket::Exception);
    // An unknown option is refused at the call itself, not kept until the descriptor exists.
    EXPECT_THROW(udp.SetOption(static_cast<Socket::Option>(42), 1), Socket::Exception);

    // Once bound the waiting mode and option are in force.
    udp.Bind(loopback());
    EXPECT_TRUE(udp);
    int broadcast = 0;
    socklen_t size = sizeof broadcast;
    // Asks the kernel and not the class, so this proves the option reached the descriptor.
    ASSERT_EQ(getsockopt(udp.GetDescriptor(), SOL_SOCKET, SO_BROADCAST, &broadcast, &size), 0);
    EXPECT_EQ(broadcast, 1);
    // Had the mode not been applied at Bind, this receive would wait forever, as nobody sends to
    // the port.
    EXPECT_THROW(udp.Recv(buffer), Socket::WouldBlockException);
}

TEST(Socket, TcpConnectionCarriesBytesBothWays) {
    TCPSocket listener;
    listener.Bind(loopback());
    // The second argument makes the listener non-blocking, so the Accept below, with no client
    // yet, throws would-block instead of waiting.
    listener.Listen(1, true);
    EXPECT_TRUE(listener);
    const std::uint16_t port = localPort(listener);
    ASSERT_NE(port, 0);

    Socket::Address peer;
    EXPECT_THROW(listener.Accept(peer), Socket::WouldBlockException);

    TCPSocket client;
    // The kernel completes the connection from the listener's backlog, so Connect returns before
    // anyone calls Accept and one thread can play both ends.
    client.Connect(loopback(port));
    TCPSocket server = acceptSoon(listener, peer);
    EXPECT_EQ(peer.GetName(), "127.0.0.1");
    EXPECT_EQ(peer.GetPort(), localPort(client));
    Socket::Address remote;
    server.GetRemoteAddress(remote);
    EXPECT_EQ(remote.GetPort(), localPort(client));
    server.SetNonBlocking();
    client.SetNonBlocking();

    std::string empty(64, '\0');
    EXPECT_THROW(server.Recv(empty), Socket::WouldBlockException);
    // Send answers the number of bytes taken: eight characters and the newline make 9.
    EXPECT_EQ(client.Send("expr 1+1\n"), 9u);
    EXPECT_EQ(receiveSoon(server), "expr 1+1\n");
    EXPECT_EQ(server.Send(std::string("0\n2\n")), 4u);
    EXPECT_EQ(receiveSoon(client), "0\n2\n");

    // A small buffer takes what fits; the rest waits for the next receive.
    client.Send("abcdef");
    EXPECT_EQ(receiveSoon(server, 4), "abcd");
    EXPECT_EQ(receiveSoon(server, 4), "ef");
}

TEST(Socket, ClosedPeersRaiseErrorsNotSignals) {
    TCPSocket listener;
    listener.Bind(loopback());
    listener.Listen(1, true);
    TCPSocket client;
    client.Connect(loopback(localPort(listener)));
    Socket::Address peer;
    TCPSocket server = acceptSoon(listener, peer);
    server.SetNonBlocking();

    client.Close();
    std::string buffer(16, '\0');
    bool closedSeen = false;
    // The close takes a moment to reach the server. Until then Recv reports would-block;
    // afterwards the end of the stream comes as ClosedException and not as an empty receive.
    for (int i = 0; i < 2000 && !closedSeen; ++i) {
        try {
            server.Recv(buffer);
        } catch (const Socket::WouldBlockException&) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        } catch (const Socket::ClosedException&) {
            closedSeen = true;
        }
    }
    EXPECT_TRUE(closedSeen);

    // Writing to the closed peer fails with an exception; SIGPIPE would
    // end this test program.
    std::signal(SIGPIPE, SIG_DFL);
    bool sendFailed = false;
    const std::string block(65536, 'x');
    // The first send after the close may still succeed, since the kernel only buffers it. The
    // peer's reset makes a later one fail, hence the repeats.
    for (int i = 0; i < 200 && !sendFailed; ++i) {
        try {
            server.Send(block);
        } catch (const Socket::WouldBlockException&) {
        } catch (const Socket::Exception& error) {
            sendFailed = true;
            EXPECT_NE(error.GetErrno(), 0);
        }
    }
    EXPECT_TRUE(sendFailed);
}

TEST(Socket, NonBlockingSendTakesWhatFitsThenWouldBlock) {
    TCPSocket listener;
    listener.Bind(loopback());
    listener.Listen(1, true);
    TCPSocket client;
    // Set before Connect, so it waits for the descriptor made there; a small buffer fills sooner.
    client.SetOption(Socket::SendBuffer, 4096);
    client.Connect(loopback(localPort(listener)));
    Socket::Address peer;
    TCPSocket server = acceptSoon(listener, peer);
    client.SetNonBlocking();
    const std::string block(1 << 20, 'y');
    std::size_t total = 0;
    bool blocked = false;
    // The server never reads, so the buffers on both sides fill up. Send then takes only part of a
    // block, and once nothing more fits it throws.
    for (int i = 0; i < 1000 && !blocked; ++i) {
        try {
            const std::size_t taken = client.Send(block);
            EXPECT_LE(taken, block.size());
            total += taken;
        } catch (const Socket::WouldBlockException& error) {
            blocked = true;
            EXPECT_EQ(error.GetErrno(), EAGAIN);
        }
    }
    EXPECT_TRUE(blocked);
    // Would-block on the very first send would also end the loop; this asks that some bytes went
    // out before it.
    EXPECT_GT(total, 0u);
}

TEST(Socket, DatagramsNameTheirSenderAndArriveWhole) {
    UDPSocket receiver;
    receiver.Bind(loopback());
    receiver.SetNonBlocking();
    const std::uint16_t port = localPort(receiver);

    UDPSocket sender;
    sender.Bind(loopback());
    const std::string datagram(300, 'p');
    EXPECT_EQ(sender.SendTo(datagram.data(), datagram.size(), loopback(port)), 300u);

    // Larger than any UDP payload over IPv4 (65507 bytes), so the datagram cannot be cut here.
    // RecvFrom then shortens the string to the 300 bytes received.
    std::string buffer(65536, '\0');
    // Starts with a host and port the sender cannot have, so the values checked below must come
    // from RecvFrom.
    Socket::Address from("ANY", 0);
    std::size_t whole = 0;
    for (int i = 0; i < 2000; ++i) {
        try {
            whole = receiver.RecvFrom(buffer, from);
            break;
        } catch (const Socket::WouldBlockException&) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    EXPECT_EQ(whole, 300u);
    EXPECT_EQ(buffer, datagram);
    EXPECT_EQ(from.GetName(), "127.0.0.1");
    EXPECT_EQ(from.GetPort(), localPort(sender));

    // A buffer too small for the datagram keeps its part and says how
    // long the datagram was.
    sender.SendTo(datagram.data(), datagram.size(), loopback(port));
    std::string small(10, '\0');
    for (int i = 0; i < 2000; ++i) {
        try {
            whole = receiver.RecvFrom(small, from);
            break;
        } catch (const Socket::WouldBlockException&) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    // The answer is the datagram's length, not the bytes stored: 300 against a buffer of 10 tells
    // the caller that 290 were lost.
    EXPECT_EQ(whole, 300u);
    EXPECT_EQ(small, std::string(10, 'p'));
    // The cut part does not wait for the next receive, as it would on a TCP stream; the queue is
    // empty.
    EXPECT_THROW(receiver.RecvFrom(small, from), Socket::WouldBlockException);
}

TEST(Socket, ConnectedDatagramSocketsReportTheirLocalPort) {
    UDPSocket peer;
    peer.Bind(loopback());
    peer.SetNonBlocking();
    UDPSocket object;
    object.SetNonBlocking();
    // Connecting a datagram socket sends nothing. It fixes the peer, so Send needs no address, and
    // makes the system choose a local port without a Bind.
    object.Connect(loopback(localPort(peer)));
    EXPECT_TRUE(object);
    Socket::Address local("ANY", 0);
    object.GetLocalAddress(local);
    EXPECT_NE(local.GetPort(), 0);
    object.Send("ping", 4);
    EXPECT_EQ(receiveSoon(peer), "ping");
}

TEST(Socket, MovingHandsTheOpenSocketOver) {
    UDPSocket member;
    member = UDPSocket();
    EXPECT_FALSE(member.IsOpen());
    UDPSocket temporary;
    temporary.Bind(loopback());
    const int descriptor = temporary.GetDescriptor();
    member = std::move(temporary);
    EXPECT_TRUE(member);
    EXPECT_EQ(member.GetDescriptor(), descriptor);
    // The source must let go of the descriptor, or its destructor would close the socket that
    // member now holds.
    EXPECT_FALSE(temporary.IsOpen());
    member.Close();
    EXPECT_FALSE(member);
}

TEST(Socket, BindingATakenPortFailsWithItsReason) {
    UDPSocket first;
    first.Bind(loopback());
    UDPSocket second;
    try {
        // The first socket still holds the port, so this Bind must throw; going on to the next
        // line is the failure.
        second.Bind(loopback(localPort(first)));
        FAIL() << "a taken port was bound twice";
    } catch (const Socket::WouldBlockException&) {
        FAIL() << "a taken port reads as would-block";
    } catch (const Socket::Exception& error) {
        // The system's reason is kept as errno, and the text names the address, so a log shows
        // which bind failed.
        EXPECT_EQ(error.GetErrno(), EADDRINUSE);
        EXPECT_NE(std::string(error.what()).find("127.0.0.1"), std::string::npos) << error.what();
    }
}

// A member of the base type takes the socket kind and the open descriptor
// of a temporary assigned to it, as a feed replacing its input does.
TEST(Socket, TemporariesAssignedToABaseMemberStayOpen) {
    UDPSocket receiver;
    receiver.Bind(loopback());
    receiver.SetNonBlocking();

    Socket member;
    // An unopened temporary still passes on its kind: without it the Bind below would throw, as it
    // does on a plain Socket.
    member = UDPSocket();
    member.SetNonBlocking();
    member.Bind(loopback());
    EXPECT_TRUE(member);
    member.SendTo("dgram", 5, loopback(localPort(receiver)));
    EXPECT_EQ(receiveSoon(receiver, 16), "dgram");

    // An opened temporary hands its descriptor over.
    UDPSocket opened;
    opened.Bind(loopback());
    const int descriptor = opened.GetDescriptor();
    // The member is already open here; afterwards it holds the descriptor of the assigned socket
    // in place of its own.
    member = std::move(opened);
    EXPECT_TRUE(member);
    EXPECT_EQ(member.GetDescriptor(), descriptor);

    TCPSocket listener;
    listener.Bind(loopback());
    listener.Listen(1);
    // The same member now turns from datagrams to a stream, so the assignment must replace the
    // kind as well as the descriptor.
    member = TCPSocket();
    member.Connect(loopback(localPort(listener)));
    EXPECT_TRUE(member);
    Socket::Address peer;
    // The connection is already queued once Connect has returned, so a single Accept will do
    // without polling.
    TCPSocket accepted = listener.Accept(peer);
    accepted.Send("stream", 6);
    // Set only after Connect, which would otherwise return before the connection is made;
    // receiveSoon needs the mode to poll.
    member.SetNonBlocking();
    EXPECT_EQ(receiveSoon(member, 16), "stream");
}

TEST(Socket, NeverOpenedSocketsWouldBlockAndAddressGettersThrow) {
    Socket plain;
    TCPSocket tcp;
    std::string buffer(1024, '\0');
    Socket::Address address;
    EXPECT_THROW(plain.Recv(buffer), Socket::WouldBlockException);
    EXPECT_THROW(plain.RecvFrom(buffer, address), Socket::WouldBlockException);
    EXPECT_THROW(tcp.RecvFrom(buffer, address), Socket::WouldBlockException);
    EXPECT_THROW(plain.GetLocalAddress(address), Socket::Exception);
    EXPECT_THROW(plain.GetRemoteAddress(address), Socket::Exception);
    // An open datagram socket with no peer has no remote address.
    UDPSocket udp;
    udp.Bind(loopback());
    try {
        udp.GetRemoteAddress(address);
        FAIL() << "an unconnected socket named a peer";
    } catch (const Socket::Exception& error) {
        EXPECT_NE(std::string(error.what()), "");
        // Callers that catch the library's base exception must read the same text as those that
        // catch the socket's own type.
        const kelp::Exception& base = error;
        EXPECT_STREQ(base.what(), error.what());
    }
}

}  // namespace
