// IPv4 stream and datagram sockets over POSIX sockets.
//
// A socket starts unopened; the descriptor is made on first use (bind,
// connect, send-to), so that an object may own one it never uses and
// still cost no descriptor. Modes and options set before that are kept
// and applied when it is made. Failures throw Socket::Exception; an
// operation that would block on a non-blocking socket throws
// Socket::WouldBlockException (errno EAGAIN). No send raises SIGPIPE.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>

#include <cstddef>
#include <cstdint>
#include <string>

#include "kelp/Exception.h"

namespace kelp {

class Socket {
public:
    class Exception : public kelp::Exception {
    public:
        explicit Exception(const std::string& message, int error = 0)
            : kelp::Exception(message), error(error) {}
        // The errno behind the failure, 0 when none.
        int GetErrno() const { return error; }

    private:
        int error;
    };

    // Nothing to receive, no connection to accept, or no room to send.
    class WouldBlockException : public Exception {
    public:
        explicit WouldBlockException(const std::string& message) : Exception(message, EAGAIN) {}
    };

    // The peer of a stream closed its end: nothing more will arrive.
    class ClosedException : public Exception {
    public:
        explicit ClosedException(const std::string& message) : Exception(message) {}
    };

    // An IPv4 host and port. The host "ANY" is every local interface when
    // binding and any sender where an address is only a receiving slot.
    class Address {
    public:
        Address();  // ANY, port 0
        // A dotted address, "ANY", or a name resolved to its first IPv4
        // address. Throws Socket::Exception when it does not resolve.
        Address(const std::string& host, std::uint16_t port);
        explicit Address(const sockaddr_in& native) : address(native) {}

        // The dotted numeric form of the host ("0.0.0.0" for ANY).
        std::string GetName() const;
        std::uint16_t GetPort() const;
        void SetPort(std::uint16_t port);
        bool IsAny() const;
        // Same host, whatever the ports.
        bool SameHost(const Address& other) const;

        const sockaddr_in& native() const { return address; }

    private:
        sockaddr_in address;
    };

    // Options for SetOption; Broadcast is 0.
    enum Option : int { Broadcast = 0, ReuseAddress, KeepAlive, NoDelay, ReceiveBuffer, SendBuffer };

    Socket();
    virtual ~Socket();
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    // Moving hands the open descriptor over and leaves the source unopened.
    Socket(Socket&& other) noexcept;
    Socket& operator=(Socket&& other) noexcept;

    // False until the socket is bound or connected (and after Close).
    explicit operator bool() const { return descriptor >= 0 && (bound || connected); }
    bool IsOpen() const { return descriptor >= 0; }
    // Bound to a local address by Bind (a connect alone binds implicitly
    // and does not count).
    bool IsBound() const { return descriptor >= 0 && bound; }
    int GetDescriptor() const { return descriptor; }

    void SetNonBlocking(bool on = true);
    bool IsNonBlocking() const { return nonBlocking; }
    void SetOption(Option option, int value);

    void Bind(const Address& local);
    void Connect(const Address& remote);
    void Close();

    // One receive: whatever has arrived, at most buffer.size() bytes; the
    // buffer is cut to what arrived. A stream whose peer has closed throws
    // ClosedException; an unbound socket throws WouldBlockException.
    std::size_t Recv(std::string& buffer);
    std::size_t Recv(char* buffer, std::size_t size);
    // One datagram (or stream chunk) and who sent it. A datagram longer
    // than the buffer is cut to it; the whole length is answered.
    std::size_t RecvFrom(std::string& buffer, Address& sender);
    std::size_t RecvFrom(char* buffer, std::size_t size, Address& sender);
    // Answers how many bytes were taken: on a non-blocking stream it may
    // be fewer than given; none at all throws WouldBlockException.
    std::size_t Send(const char* data, std::size_t size);
    std::size_t Send(const std::string& data) { return Send(data.data(), data.size()); }
    std::size_t SendTo(const char* data, std::size_t size, const Address& remote);

    void GetLocalAddress(Address& local) const;
    void GetRemoteAddress(Address& remote) const;

protected:
    explicit Socket(int type);  // unopened, of SOCK_STREAM or SOCK_DGRAM
    Socket(int type, int descriptor, bool connected);  // takes over an accepted descriptor
    void ensureOpen();
    [[noreturn]] void fail(const std::string& what, int error) const;

    int type = 0;

private:
    void applyModes();

    int descriptor = -1;
    bool bound = false;
    bool connected = false;
    bool nonBlocking = false;
    // Options asked for before the descriptor existed.
    int pendingOptions[6] = {-1, -1, -1, -1, -1, -1};
};

class TCPSocket : public Socket {
public:
    TCPSocket();
    TCPSocket(TCPSocket&&) noexcept = default;
    TCPSocket& operator=(TCPSocket&&) noexcept = default;

    // Listening sockets rebind their port while old connections linger.
    void Bind(const Address& local);
    // backlog: pending connections; nonBlocking makes accepting not wait.
    void Listen(int backlog, bool nonBlocking = false);
    // The next pending connection (WouldBlockException when none on a
    // non-blocking listener); peer receives its address.
    TCPSocket Accept(Address& peer);
    TCPSocket Accept();

private:
    TCPSocket(int descriptor, bool connected) : Socket(SOCK_STREAM, descriptor, connected) {}
};

class UDPSocket : public Socket {
public:
    UDPSocket();
    UDPSocket(UDPSocket&&) noexcept = default;
    UDPSocket& operator=(UDPSocket&&) noexcept = default;
};

}  // namespace kelp
