// The sockets that keep several viewers on one view: as a slave it takes
// datagrams from the master's host only, and of the views those that
// differ from the last one it applied; as a master it sends its view when
// the view changed, and again about once a second while it stands still
// (so that a slave that starts late, or lost a datagram, catches up), and
// the path of each file it loads.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/remote/ViewDatagram.h"
#include "kelp/Socket.h"

class ViewSynchronizer {
public:
    // Datagrams read in one poll at most; more wait for the next.
    static constexpr int maxDatagramsPerPoll = 1024;
    // An unchanged view is sent again after this long.
    static constexpr std::chrono::milliseconds resendInterval{1000};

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

    // Slave: reads every datagram that has arrived and appends those that
    // came from the master's host to datagrams, in the order they came
    // (others are dropped with a log line): every path the master sent
    // is loaded, in order. False when none came.
    bool receiveAll(std::vector<std::string>& datagrams);
    // Slave: whether the view differs from the last one applied (any view
    // before the first). A view the master merely sends again is not
    // applied again, so that a slave's own view and time stand while the
    // master's stand still.
    bool isNewView(const ViewDatagram& view) const;
    // Slave: logs that a datagram from the master cannot be used, and why;
    // a master that keeps sending such datagrams is told of as a repeating
    // fault, not a line a datagram.
    void reportRefused(const std::string& reason) const;
    void viewApplied(const ViewDatagram& view);
    // Master: sends the view when its values differ from the last sent
    // ones or the last send is resendInterval old. A failed send is
    // logged and still counts as sent. Answers whether it tried.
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
    ViewDatagram lastApplied;
    bool appliedAny = false;
    std::chrono::steady_clock::time_point lastSentAt;
    std::string buffer;
};
