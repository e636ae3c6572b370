// The sockets that keep several viewers on one view: as a slave it takes
// datagrams from the master's host only; as a master it sends its view
// when the view changed and the path of each file it loads.
#pragma once

#include <cstdint>
#include <string>

#include "engine/remote/ViewDatagram.h"
#include "kelp/Socket.h"

class ViewSynchronizer {
public:
    // Datagrams read in one poll at most; more wait for the next.
    static constexpr int maxDatagramsPerPoll = 1024;

    ViewSynchronizer() = default;
    ViewSynchronizer(const ViewSynchronizer&) = delete;
    ViewSynchronizer& operator=(const ViewSynchronizer&) = delete;

    // Listens on host:port for the master on masterHost ("ANY": any
    // sender). Failures are logged as one line; answers success.
    bool openSlave(const std::string& host, int port, const std::string& masterHost);
    // Sends to host:port from a free port, broadcast allowed.
    bool openMaster(const std::string& host, int port);
    void close();
    bool isSlave() const { return slave.IsOpen(); }
    bool isMaster() const { return master.IsOpen(); }
    std::uint16_t getSlavePort() const;

    // Slave: reads every datagram that has arrived; datagram becomes the
    // last one that came from the master's host (others are dropped with
    // a log line). False when none came.
    bool receiveLatest(std::string& datagram);
    // Master: sends the view unless its values equal the last sent ones.
    // A failed send is logged and still counts as sent. Answers whether
    // it tried.
    bool sendView(const ViewDatagram& view);
    const ViewDatagram& getLastSent() const { return lastSent; }
    // Master: the path of a loaded file, as its bytes.
    void sendPath(const std::string& path);

private:
    kelp::UDPSocket slave;
    kelp::UDPSocket master;
    kelp::Socket::Address masterHost;
    kelp::Socket::Address destination;
    ViewDatagram lastSent;
    std::string buffer;
};
