/*
 * Wraps IPv4 stream and datagram sockets and turns failed system calls into exceptions. A Socket
 * owns one descriptor, opened on first need by Bind, Connect or SendTo; the mode and options
 * chosen before that are kept and applied at opening. Failures reported by the system go through
 * fail, which separates a call that would have blocked from a real error. TCPSocket adds listening
 * and accepting on top of the same descriptor handling.
 */
#include "kelp/Socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/tcp.h>
#include <unistd.h>

#include <cstring>
#include <utility>

namespace kelp {

namespace {

std::string describe(const sockaddr_in& address) {
    char text[INET_ADDRSTRLEN] = "";
    inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
    return std::string(text) + ":" + std::to_string(ntohs(address.sin_port));
}

struct OptionSpec {
    int level;
    int name;
};

// The numeric value of a Socket::Option is the row here, so the rows must stay in the order of the
// enumerators. The pendingOptions array needs at least one slot per row, because the loops over
// optionCount index both.
const OptionSpec optionSpecs[] = {
    {SOL_SOCKET, SO_BROADCAST}, {SOL_SOCKET, SO_REUSEADDR}, {SOL_SOCKET, SO_KEEPALIVE},
    {IPPROTO_TCP, TCP_NODELAY}, {SOL_SOCKET, SO_RCVBUF},   {SOL_SOCKET, SO_SNDBUF},
};
constexpr int optionCount = static_cast<int>(sizeof optionSpecs / sizeof optionSpecs[0]);

// POSIX lets the two codes differ, though on Linux they are the same number.
bool wouldBlock(int error) { return error == EAGAIN || error == EWOULDBLOCK; }

}  // namespace

// ---------------------------------------------------------------------------
// Address

Socket::Address::Address() {
    std::memset(&address, 0, sizeof address);
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
}

// Starts from the wildcard address of the default constructor, so "ANY" needs only the port. A
// dotted address is converted directly, and just the remaining names go to the resolver, which may
// block.
Socket::Address::Address(const std::string& host, std::uint16_t port) : Address() {
    address.sin_port = htons(port);
    if (host == "ANY")
        return;
    if (inet_pton(AF_INET, host.c_str(), &address.sin_addr) == 1)
        return;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    const int code = getaddrinfo(host.c_str(), nullptr, &hints, &found);
    if (code != 0 || !found)
        throw Socket::Exception("cannot resolve host \"" + host + "\": " + gai_strerror(code));
    // The cast holds because the hints ask for AF_INET results only. The first result is taken,
    // and copying nothing but sin_addr keeps the port set above.
    address.sin_addr = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
    freeaddrinfo(found);
}

std::string Socket::Address::GetName() const {
    char text[INET_ADDRSTRLEN] = "";
    inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
    return text;
}

std::uint16_t Socket::Address::GetPort() const { return ntohs(address.sin_port); }

void Socket::Address::SetPort(std::uint16_t port) { address.sin_port = htons(port); }

bool Socket::Address::IsAny() const { return address.sin_addr.s_addr == htonl(INADDR_ANY); }

bool Socket::Address::SameHost(const Address& other) const {
    return address.sin_addr.s_addr == other.address.sin_addr.s_addr;
}

// ---------------------------------------------------------------------------
// Socket

Socket::Socket() = default;

Socket::Socket(int type) : type(type) {}

// Takes over an open descriptor, as Accept does with a new connection; the destructor will close
// it.
Socket::Socket(int type, int descriptor, bool connected)
    : type(type), descriptor(descriptor), connected(connected) {}

Socket::~Socket() { Close(); }

// Runs the move assignment on a new object. That calls Close first, so the default value of
// descriptor has to be negative.
Socket::Socket(Socket&& other) noexcept { *this = std::move(other); }

Socket& Socket::operator=(Socket&& other) noexcept {
    if (this == &other)
        return *this;
    // The descriptor held so far must be closed before it is overwritten, or it would leak. The
    // source ends up with -1, so its destructor closes nothing.
    Close();
    type = other.type;
    descriptor = std::exchange(other.descriptor, -1);
    bound = std::exchange(other.bound, false);
    connected = std::exchange(other.connected, false);
    nonBlocking = std::exchange(other.nonBlocking, false);
    for (int i = 0; i < optionCount; ++i)
        pendingOptions[i] = std::exchange(other.pendingOptions[i], -1);
    return *this;
}

// Never returns. Callers pass errno in, and EAGAIN becomes a WouldBlockException so that users of
// a non-blocking socket can tell "try later" from a failure.
void Socket::fail(const std::string& what, int error) const {
    if (wouldBlock(error))
        throw WouldBlockException(what + ": " + std::strerror(error));
    throw Exception(what + ": " + std::strerror(error), error);
}

// Opens the descriptor the first time an operation needs one and does nothing afterwards. A type
// of 0 means that no constructor chose stream or datagram.
void Socket::ensureOpen() {
    if (descriptor >= 0)
        return;
    if (type == 0)
        throw Exception("socket of no kind cannot be opened");
    descriptor = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
    if (descriptor < 0)
        fail("socket", errno);
    applyModes();
}

void Socket::applyModes() {
    if (nonBlocking) {
        const int flags = fcntl(descriptor, F_GETFL, 0);
        if (flags < 0 || fcntl(descriptor, F_SETFL, flags | O_NONBLOCK) < 0)
            fail("non-blocking mode", errno);
    }
    // The descriptor is open by now, so SetOption hands the value to the system instead of storing
    // it again. A slot of -1 marks an option nobody set.
    for (int i = 0; i < optionCount; ++i)
        if (pendingOptions[i] >= 0)
            SetOption(static_cast<Option>(i), pendingOptions[i]);
}

// The wish is recorded even without a descriptor; applyModes carries it out when ensureOpen
// creates one.
void Socket::SetNonBlocking(bool on) {
    nonBlocking = on;
    if (descriptor < 0)
        return;
    const int flags = fcntl(descriptor, F_GETFL, 0);
    if (flags < 0 || fcntl(descriptor, F_SETFL, on ? flags | O_NONBLOCK : flags & ~O_NONBLOCK) < 0)
        fail("non-blocking mode", errno);
}

// On a closed socket the value waits in pendingOptions, on an open one it takes effect at once.
// The range check comes first because option indexes both arrays.
void Socket::SetOption(Option option, int value) {
    if (option < 0 || option >= optionCount)
        throw Exception("unknown socket option " + std::to_string(static_cast<int>(option)));
    if (descriptor < 0) {
        pendingOptions[option] = value;
        return;
    }
    const OptionSpec& spec = optionSpecs[option];
    if (setsockopt(descriptor, spec.level, spec.name, &value, sizeof value) < 0)
        fail("socket option " + std::to_string(static_cast<int>(option)), errno);
}

void Socket::Bind(const Address& local) {
    ensureOpen();
    const sockaddr_in& native = local.native();
    if (::bind(descriptor, reinterpret_cast<const sockaddr*>(&native), sizeof native) < 0)
        fail("bind " + describe(native), errno);
    // Reached only on success, since fail throws.
    bound = true;
}

// EINPROGRESS counts as success, so on a non-blocking stream connected means that the attempt has
// begun, not that the peer has answered. On a datagram socket the call just fixes the peer.
void Socket::Connect(const Address& remote) {
    ensureOpen();
    const sockaddr_in& native = remote.native();
    int result;
    do
        result = ::connect(descriptor, reinterpret_cast<const sockaddr*>(&native), sizeof native);
    while (result < 0 && errno == EINTR);
    // A non-blocking stream goes on connecting by itself.
    if (result < 0 && errno != EINPROGRESS)
        fail("connect " + describe(native), errno);
    connected = true;
}

// May be called repeatedly, since the descriptor is reset to -1. The non-blocking wish and the
// pending options are kept, so the next ensureOpen applies them to the new descriptor.
void Socket::Close() {
    if (descriptor >= 0)
        ::close(descriptor);
    descriptor = -1;
    bound = false;
    connected = false;
}

// The size of the buffer on entry is the most that is read; on return it is shrunk to what
// arrived.
std::size_t Socket::Recv(std::string& buffer) {
    const std::size_t got = Recv(buffer.data(), buffer.size());
    buffer.resize(got);
    return got;
}

std::size_t Socket::Recv(char* buffer, std::size_t size) {
    if (!*this)
        throw WouldBlockException("receive: socket is not bound or connected");
    ssize_t got;
    // For a datagram, MSG_TRUNC makes the system report the full length even when the buffer is
    // shorter. It is left off for streams, where Linux would throw the bytes away instead of
    // storing them.
    do
        got = ::recv(descriptor, buffer, size, type == SOCK_DGRAM ? MSG_TRUNC : 0);
    while (got < 0 && errno == EINTR);
    if (got < 0)
        fail("receive", errno);
    // Zero bytes on a stream mean the peer has finished sending. An empty datagram is a valid
    // message, and a request for zero bytes says nothing about the connection.
    if (got == 0 && size > 0 && type == SOCK_STREAM)
        throw ClosedException("receive: connection closed by peer");
    // A 1500-byte datagram read into 1000 bytes gives got = 1500, but only 1000 bytes were stored,
    // so 1000 is returned.
    return got > static_cast<ssize_t>(size) ? size : static_cast<std::size_t>(got);
}

// Returns the full length of the datagram while the buffer is cut to the bytes really stored. A
// result above buffer.size() therefore tells the caller that the message was truncated.
std::size_t Socket::RecvFrom(std::string& buffer, Address& sender) {
    const std::size_t whole = RecvFrom(buffer.data(), buffer.size(), sender);
    buffer.resize(whole < buffer.size() ? whole : buffer.size());
    return whole;
}

// Unlike Recv, this returns the uncapped length: a 1500-byte datagram read into 1000 bytes yields
// 1500. The caller must compare it with size before using it as a count of valid bytes.
std::size_t Socket::RecvFrom(char* buffer, std::size_t size, Address& sender) {
    if (!*this)
        throw WouldBlockException("receive: socket is not bound or connected");
    sockaddr_in from{};
    socklen_t fromSize = sizeof from;
    ssize_t got;
    do
        got = ::recvfrom(descriptor, buffer, size, type == SOCK_DGRAM ? MSG_TRUNC : 0,
                         reinterpret_cast<sockaddr*>(&from), &fromSize);
    while (got < 0 && errno == EINTR);
    if (got < 0)
        fail("receive", errno);
    if (got == 0 && size > 0 && type == SOCK_STREAM)
        throw ClosedException("receive: connection closed by peer");
    // TCP does not fill in a source address here, so for a stream the peer is looked up on the
    // connection. If neither case applies, sender keeps its old value.
    if (fromSize >= sizeof from && from.sin_family == AF_INET)
        sender = Address(from);
    else if (type == SOCK_STREAM)
        GetRemoteAddress(sender);
    return static_cast<std::size_t>(got);
}

// A stream may accept fewer bytes than offered, so the caller has to send the rest. MSG_NOSIGNAL
// turns a broken connection into an exception instead of a SIGPIPE that would end the process.
std::size_t Socket::Send(const char* data, std::size_t size) {
    if (descriptor < 0)
        throw Exception("send: socket is not connected");
    ssize_t sent;
    do
        sent = ::send(descriptor, data, size, MSG_NOSIGNAL);
    while (sent < 0 && errno == EINTR);
    if (sent < 0)
        fail("send", errno);
    return static_cast<std::size_t>(sent);
}

// Opens the socket if necessary, so a datagram can be sent without an earlier Bind or Connect.
std::size_t Socket::SendTo(const char* data, std::size_t size, const Address& remote) {
    ensureOpen();
    const sockaddr_in& native = remote.native();
    ssize_t sent;
    do
        sent = ::sendto(descriptor, data, size, MSG_NOSIGNAL,
                        reinterpret_cast<const sockaddr*>(&native), sizeof native);
    while (sent < 0 && errno == EINTR);
    if (sent < 0)
        fail("send to " + describe(native), errno);
    // The system bound the socket to a free port if it was not bound.
    bound = true;
    return static_cast<std::size_t>(sent);
}

// After a Bind to port 0 this is how to learn the port the system picked.
void Socket::GetLocalAddress(Address& local) const {
    if (descriptor < 0)
        throw Exception("local address: socket is not open");
    sockaddr_in native{};
    socklen_t size = sizeof native;
    if (getsockname(descriptor, reinterpret_cast<sockaddr*>(&native), &size) < 0)
        fail("local address", errno);
    local = Address(native);
}

void Socket::GetRemoteAddress(Address& remote) const {
    if (descriptor < 0)
        throw Exception("remote address: socket is not open");
    sockaddr_in native{};
    socklen_t size = sizeof native;
    if (getpeername(descriptor, reinterpret_cast<sockaddr*>(&native), &size) < 0)
        fail("remote address", errno);
    remote = Address(native);
}

// ---------------------------------------------------------------------------
// TCPSocket, UDPSocket

TCPSocket::TCPSocket() : Socket(SOCK_STREAM) {}

// Address reuse has to be set before the bind to have an effect; it lets a restarted server take
// its port again while old connections linger. It also overrides a value of 0 that was set
// earlier.
void TCPSocket::Bind(const Address& local) {
    ensureOpen();
    SetOption(ReuseAddress, 1);
    Socket::Bind(local);
}

// With nonBlocking set, Accept throws WouldBlockException when no connection is waiting instead of
// pausing the caller.
void TCPSocket::Listen(int backlog, bool nonBlocking) {
    if (!IsOpen())
        throw Exception("listen: socket is not bound");
    if (::listen(GetDescriptor(), backlog) < 0)
        fail("listen", errno);
    if (nonBlocking)
        SetNonBlocking(true);
}

// The returned socket owns the new descriptor. On Linux it starts out blocking even when the
// listening socket is not, because accept4 does not pass that mode on.
TCPSocket TCPSocket::Accept(Address& peer) {
    if (!IsOpen())
        throw Exception("accept: socket is not listening");
    sockaddr_in from{};
    socklen_t size = sizeof from;
    int accepted;
    do
        accepted = ::accept4(GetDescriptor(), reinterpret_cast<sockaddr*>(&from), &size, SOCK_CLOEXEC);
    while (accepted < 0 && errno == EINTR);
    if (accepted < 0)
        fail("accept", errno);
    peer = Address(from);
    return TCPSocket(accepted, true);
}

TCPSocket TCPSocket::Accept() {
    Address ignored;
    return Accept(ignored);
}

UDPSocket::UDPSocket() : Socket(SOCK_DGRAM) {}

}  // namespace kelp
