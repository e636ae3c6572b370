// A loopback UDP port for tests and benchmarks that send datagrams to a
// receiver of their own, and a wait until what they sent has arrived.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

// A UDP socket bound to a loopback port of the system's choosing; where
// answers its address.
inline int boundLoopbackSocket(sockaddr_in& where) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    where = sockaddr_in{};
    where.sin_family = AF_INET;
    where.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&where), sizeof where);
    socklen_t length = sizeof where;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&where), &length);
    return fd;
}

// A loopback UDP port that nothing holds right now.
inline int freeLoopbackPort() {
    sockaddr_in where;
    ::close(boundLoopbackSocket(where));
    return ntohs(where.sin_port);
}

// Waits (up to 5 s) until what this thread sent over the loopback so far
// has reached the receiving sockets; answers whether it has. On a loaded
// machine the kernel hands loopback delivery to a thread of its own, so a
// datagram sent is not yet one that can be read. A datagram of our own,
// queued behind the others, shows when they are through.
inline bool awaitLoopbackDelivery() {
    sockaddr_in where;
    const int fd = boundLoopbackSocket(where);
    const char mark = 0;
    ::sendto(fd, &mark, 1, 0, reinterpret_cast<sockaddr*>(&where), sizeof where);
    pollfd arrival{fd, POLLIN, 0};
    const bool delivered = ::poll(&arrival, 1, 5000) == 1;
    ::close(fd);
    return delivered;
}
