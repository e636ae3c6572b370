// Reads a datagram socket on a thread of its own and outputs every datagram
// from the one peer it was started for, as a byte vector of the datagram's
// length, to its out-queues. Datagrams from anyone else (address or port)
// and datagrams longer than the buffer are dropped and counted. Stop()
// wakes the reader at once (it waits in poll on the socket and on a wake-up
// descriptor of its own) and joins it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "kelp/Cancelable.h"
#include "kelp/Producer.h"
#include "kelp/Socket.h"

namespace kelp {

class SocketProducer : public Producer<std::shared_ptr<std::vector<std::uint8_t>>>,
                       public Cancelable {
public:
    using Datagram = std::shared_ptr<std::vector<std::uint8_t>>;

    SocketProducer();
    // Stops the reader.
    ~SocketProducer() override;

    // The longest datagram passed on, in bytes (2048 unless set).
    void SetBufferSize(std::size_t bytes);
    std::size_t GetBufferSize() const { return bufferSize; }

    // Starts reading the socket, which must be bound or connected and is
    // made non-blocking; only datagrams whose sender is `peer` (host and
    // port) are passed on. A reader already running is stopped first. The
    // socket must outlive the reading (Stop, or destruction).
    void Start(Socket& socket, const Socket::Address& peer);
    // Ends the reading and waits for the reader; nothing when none runs.
    void Stop();
    bool IsRunning() const { return reader.joinable(); }

    // Counts since construction.
    std::uint64_t GetPassed() const { return passed.load(); }
    std::uint64_t GetRefusedSenders() const { return refusedSenders.load(); }
    std::uint64_t GetOversize() const { return oversize.load(); }

private:
    void read(Socket* socket, Socket::Address peer);

    std::size_t bufferSize = 2048;
    int wakeDescriptor = -1;
    std::thread reader;
    std::atomic<std::uint64_t> passed{0};
    std::atomic<std::uint64_t> refusedSenders{0};
    std::atomic<std::uint64_t> oversize{0};
};

}  // namespace kelp
