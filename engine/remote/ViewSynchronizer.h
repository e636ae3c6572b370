// The sockets that keep several viewers on one view: as a slave it takes
// datagrams from the master's host only, and of the views those that
// differ from the last one it applied; as a master it sends its view when
// the view changed, and again about once a second while it stands still
// (so that a slave that starts late, or lost a datagram, catches up), and
// the path of each file it loads after its projection, repeating both now
// and then for a slave that starts late or again.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <set>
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
    // The paths the master holds are sent again after this long.
    static constexpr std::chrono::milliseconds pathResendInterval{2000};
    // Hosts told of by name when their datagrams are dropped; past them,
    // one line tells of the rest.
    static constexpr std::size_t maxToldHosts = 64;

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
    // The last view applied; null before the first.
    const ViewDatagram* getLastApplied() const { return appliedAny ? &lastApplied : nullptr; }
    // Master: sends the view when its values differ from the last sent
    // ones or the last send is resendInterval old. A failed send is
    // logged and still counts as sent. Answers whether it tried.
    bool sendView(const ViewDatagram& view);
    const ViewDatagram& getLastSent() const { return lastSent; }
    // Master: the path of a loaded file, as its bytes, after the
    // projection (a slave that started since it last came places the file
    // in the master's frame).
    void sendPath(const std::string& path);
    // Master: the scene's projection as a saved scene describes it (empty:
    // none yet); answers whether it changed.
    bool setProjection(const std::string& description);
    // Master: the projection, when there is one.
    void sendProjection();
    // Master: a file this viewer loaded, whose path goes on being sent
    // (once, in load order, with the others) every pathResendInterval, so
    // that a slave started late, or again, loads it too. Slaves load a
    // path once however often it comes. A path held already keeps its
    // place; one let go and loaded again goes last.
    void holdPath(const std::string& path);
    const std::vector<std::string>& getHeldPaths() const { return heldPaths; }
    // Master: sends the projection and the held paths again when they are
    // due; answers whether it did. Then first, a path that stillHeld (when
    // given) answers false for is let go: what it loaded has left this
    // viewer's scene, and a slave that starts now does not load it.
    bool resendHeldPaths(const std::function<bool(const std::string&)>& stillHeld = {});

private:
    kelp::UDPSocket slave;
    kelp::UDPSocket master;
    kelp::Socket::Address masterHost;
    kelp::Socket::Address destination;
    ViewDatagram lastSent;
    ViewDatagram lastApplied;
    bool appliedAny = false;
    std::chrono::steady_clock::time_point lastSentAt;
    std::string projection;
    std::vector<std::string> heldPaths;
    std::set<std::string> heldPathSet;
    std::chrono::steady_clock::time_point pathsSentAt;
    // Hosts whose dropped datagrams have been told of.
    std::set<std::string> toldHosts;
    bool toldOtherHosts = false;
    std::string buffer;
    // The line a dropped datagram from that host makes, once a host.
    void tellDropped(const kelp::Socket::Address& sender);
    void reportSendError(const std::string& what) const;
    void send(const std::string& bytes);
};
