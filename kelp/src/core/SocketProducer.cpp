/*
 * Receives datagrams from one peer on a background thread and passes each on as its own byte
 * vector. Start launches the thread, which sleeps in poll on both the socket and an eventfd; Stop
 * sets the cancel flag and writes to the eventfd to end that sleep. Datagrams from other senders
 * or longer than the buffer are counted and dropped.
 */
#include "kelp/SocketProducer.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>

namespace kelp {

namespace {

bool sameEndpoint(const Socket::Address& a, const Socket::Address& b) {
    return a.SameHost(b) && a.GetPort() == b.GetPort();
}

}  // namespace

// A failure here is reported by Start. The descriptor is non-blocking so that draining it can end.
SocketProducer::SocketProducer() : wakeDescriptor(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

SocketProducer::~SocketProducer() {
    Stop();
    if (wakeDescriptor >= 0)
        close(wakeDescriptor);
}

// The reader copies the size when it starts, so a change reaches the next Start.
void SocketProducer::SetBufferSize(std::size_t bytes) { bufferSize = bytes > 0 ? bytes : 1; }

// The socket is used by reference and must outlive the reader; the peer is copied.
void SocketProducer::Start(Socket& socket, const Socket::Address& peer) {
    Stop();
    if (wakeDescriptor < 0)
        throw Socket::Exception("socket producer: no wake-up descriptor", errno);
    socket.SetNonBlocking(true);
    // A wake-up left from the last Stop must not end the new reader.
    std::uint64_t drained = 0;
    while (::read(wakeDescriptor, &drained, sizeof drained) > 0) {
    }
    // Must precede the thread, or the reader would see the old cancellation and leave at once.
    ResetCancel();
    reader = std::thread([this, &socket, peer] { read(&socket, peer); });
}

void SocketProducer::Stop() {
    Cancel();
    if (!reader.joinable())
        return;
    const std::uint64_t one = 1;
    if (wakeDescriptor >= 0) {
        ssize_t written;
        do
            written = ::write(wakeDescriptor, &one, sizeof one);
        while (written < 0 && errno == EINTR);
    }
    // An Output receiver may call Stop on the reader thread, which cannot join itself.
    if (reader.get_id() != std::this_thread::get_id())
        reader.join();
}

void SocketProducer::read(Socket* socket, Socket::Address peer) {
    const std::size_t size = bufferSize;
    pollfd waits[2] = {{socket->GetDescriptor(), POLLIN, 0}, {wakeDescriptor, POLLIN, 0}};
    std::vector<char> buffer(size);
    while (!IsCancelled()) {
        waits[0].revents = waits[1].revents = 0;
        const int ready = poll(waits, 2, 1000);
        if (ready < 0 && errno != EINTR)
            return;
        if (IsCancelled() || (waits[1].revents & POLLIN))
            return;
        // POLLERR is let through because receiving fetches and clears the pending error.
        if (ready <= 0 || !(waits[0].revents & (POLLIN | POLLERR)))
            continue;
        // Everything that has arrived, then wait again.
        for (;;) {
            Socket::Address sender;
            std::size_t whole = 0;
            try {
                whole = socket->RecvFrom(buffer.data(), size, sender);
            } catch (const Socket::WouldBlockException&) {
                break;
            } catch (const Socket::Exception&) {
                // A connected datagram socket reports an earlier send's
                // refusal here; the next datagram may be fine.
                break;
            }
            if (!sameEndpoint(sender, peer)) {
                ++refusedSenders;
                continue;
            }
            // With a 1000-byte buffer, a 1500-byte datagram gives whole = 1500 and is dropped.
            if (whole > size) {
                ++oversize;
                continue;
            }
            ++passed;
            Output(std::make_shared<std::vector<std::uint8_t>>(buffer.begin(), buffer.begin() + whole));
        }
    }
}

}  // namespace kelp
