// The sockets that keep several viewers on one view: as a slave it takes
// datagrams from the master's host only, and of the views those that
// differ from the last one it applied; as a master it sends its view when
// the view changed, and again about once a second while it stands still
// (so that a slave that starts late, or lost a datagram, catches up), and
// what it holds: the path of each file it loads as it loads it, and every
// held path again every two seconds, packed several to a datagram, each
// datagram with the master's projection, and paced so that a slave's
// receive queue takes them all.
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
    // The paths the master holds are sent again after this long (or once
    // the last round has ended, when that takes longer).
    static constexpr std::chrono::milliseconds pathResendInterval{2000};
    // Held-set datagrams go at this many a second at most, and no more
    // than heldBurst at once: a slave drawing a few frames a second takes
    // them all in the receive queue a system gives by default (about 80 of
    // them), and a master with thousands of paths sends them in a few
    // seconds.
    static constexpr double heldPerSecond = 200.0;
    static constexpr double heldBurst = 48.0;
    // Paths are packed into datagrams of at most this many bytes, one
    // Ethernet frame that no router splits; a longer path goes alone.
    static constexpr std::size_t packedSize = 1472;
    // The receive queue a slave asks for: the system gives it up to its
    // bound (net.core.rmem_max).
    static constexpr int wantedReceiveQueue = 4 << 20;
    // Hosts told of by name when their datagrams are dropped; past them,
    // one line tells of the rest.
    static constexpr std::size_t maxToldHosts = 64;
    // A slave follows the master it heard first (its address and port)
    // until that one has sent nothing for this long (a master sends its
    // view every second at least): then the next that sends. Shorter in a
    // test.
    static std::chrono::milliseconds masterSilence;

    ViewSynchronizer();
    ViewSynchronizer(const ViewSynchronizer&) = delete;
    ViewSynchronizer& operator=(const ViewSynchronizer&) = delete;

    // Listens on host:port for the master on masterHost ("ANY": any
    // sender), with a larger receive queue. Failures are logged as one
    // line; answers success.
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
    // is loaded, in order. Of the masters on that host (two viewers with
    // the same masterPort), only the one followed is taken: the first
    // heard, until it falls silent (see masterSilence); the log tells once
    // of each other one that sends while it does. Datagrams the receive
    // queue had no room for are told of in the log. False when none came.
    bool receiveAll(std::vector<std::string>& datagrams);
    // Slave: whether the view differs from the last one applied (any view
    // before the first). A view the master merely sends again is not
    // applied again, so that a slave's own view and time stand while the
    // master's stand still.
    bool isNewView(const ViewDatagram& view) const;
    // Slave: logs that a datagram from the master cannot be used, and why;
    // a master that keeps sending such datagrams is told of as a repeating
    // fault, not a line a datagram. The reason's text is escaped.
    void reportRefused(const std::string& reason) const;
    // Slave: logs what following the master did (a clear it followed).
    void reportFollowed(const std::string& what) const;
    void viewApplied(const ViewDatagram& view);
    // The last view applied; null before the first.
    const ViewDatagram* getLastApplied() const { return appliedAny ? &lastApplied : nullptr; }
    // Where a held set stands among what the master sent: from a master's
    // run not heard before (the first, or one started again), after a
    // clear of its scene, with the clears heard already, or before a clear
    // heard already (a datagram held up on the way: of no use).
    enum class Arrival { Restarted, Cleared, Current, Stale };
    Arrival placeHeldSet(const HeldSet& set);

    // Master: sends the view when its values differ from the last sent
    // ones or the last send is resendInterval old. A failed send is
    // logged and still counts as sent. Answers whether it tried.
    bool sendView(const ViewDatagram& view);
    const ViewDatagram& getLastSent() const { return lastSent; }
    // Master: the path of a file being loaded, with the projection as it
    // is now: sent at once when the pace allows, else the held set goes
    // again as soon as the round being sent ends.
    void sendPath(const std::string& path);
    // Master: the scene's projection as a saved scene describes it (empty:
    // none yet); answers whether it changed. A change sends the held set
    // again at once, every datagram with it.
    bool setProjection(const std::string& description);
    // Master: the scene was cleared: the count of clears goes up, and the
    // held set goes again at once, so that slaves clear theirs too.
    void sceneCleared();
    std::uint64_t getRun() const { return run; }
    std::uint32_t getClears() const { return clears; }
    // Master: a file this viewer loaded, whose path goes on being sent
    // (once, in load order, with the others) every pathResendInterval, so
    // that a slave started late, or again, loads it too. key names the
    // file however it was reached (its resolved name): a file held
    // already keeps its place and the path it was first sent by; one let
    // go and loaded again goes last. Slaves load a path once however often
    // it comes.
    void holdPath(const std::string& key, const std::string& path);
    // The paths held, as they are sent.
    std::vector<std::string> getHeldPaths() const;
    // Master: sends what the pace allows of the held set, starting a new
    // round when one is due; answers whether it sent anything. At the
    // start of a round, a path whose key stillHeld (when given) answers
    // false for is let go first: what it loaded has left this viewer's
    // scene, and a slave that starts now does not load it.
    bool resendHeldPaths(const std::function<bool(const std::string&)>& stillHeld = {});

private:
    struct Held {
        std::string key;
        std::string path;
    };
    kelp::UDPSocket slave;
    kelp::UDPSocket master;
    kelp::Socket::Address masterHost;
    kelp::Socket::Address destination;
    ViewDatagram lastSent;
    ViewDatagram lastApplied;
    bool appliedAny = false;
    std::chrono::steady_clock::time_point lastSentAt;

    // What the master holds, and this run's name for slaves.
    std::uint64_t run;
    std::uint32_t clears = 0;
    std::string projection;
    std::vector<Held> held;
    std::set<std::string> heldKeys;
    // The round of the held set being sent: the next path to pack, when
    // it began, and whether the next is due at once.
    bool inRound = false;
    bool roundDue = false;
    bool anyRound = false;
    std::size_t roundNext = 0;
    std::chrono::steady_clock::time_point roundStartedAt;
    // The pace: datagrams that may go now, as of when.
    double allowance = heldBurst;
    std::chrono::steady_clock::time_point allowanceAt;
    // A description too long to send, told of once.
    std::string toldProjection;
    bool takeAllowance();
    // A held set with the master's run, clears and projection, paths to add.
    HeldSet frame() const;
    void startRoundNow();

    // Slave: the master's run heard last and its clears.
    bool heardAny = false;
    std::uint64_t heardRun = 0;
    std::uint32_t heardClears = 0;
    // Datagrams the receive queue had dropped when last looked.
    std::uint64_t queueDrops = 0;
    void tellQueueDrops();

    // Slave: the master followed (address and port), when it was last
    // heard, and others that sent meanwhile: told of once each, once the
    // one followed is heard again after them (a master started again
    // falls silent, and is not told of as a second one).
    bool followsAny = false;
    kelp::Socket::Address followed;
    std::chrono::steady_clock::time_point followedHeardAt;
    std::vector<std::string> othersHeard;
    std::set<std::string> toldOthers;
    // Whether the sender is the master followed; takes it when none is,
    // or when the one followed has fallen silent.
    bool follows(const kelp::Socket::Address& sender);
    // Hosts whose dropped datagrams have been told of.
    std::set<std::string> toldHosts;
    bool toldOtherHosts = false;
    std::string buffer;
    // The line a dropped datagram from that host makes, once a host.
    void tellDropped(const kelp::Socket::Address& sender);
    void reportSendError(const std::string& what) const;
    void send(const std::string& bytes);
};
