/*
 * Runs both ends of view sharing over UDP. On a slave, receiveAll filters datagrams by host and
 * then by the one sender it follows, and hands on the raw bytes; isNewView, viewApplied and
 * placeHeldSet then tell what a decoded message changes. On a master, sendView sends views, while
 * holdPath, setProjection and sceneCleared change the held state that resendHeldPaths repeats in
 * rounds. Rounds and sendPath draw on one allowance, which paces them. The resends have no timer
 * of their own: the caller has to keep calling.
 */
#include "engine/remote/ViewSynchronizer.h"

#include <linux/sock_diag.h>
#include <sys/socket.h>

#include <algorithm>
#include <random>

#include "ledgerline/LogSafe.h"
#include "ledgerline/Logger.h"
#include "ledgerline/RepeatLimiter.h"

namespace {
// The largest UDP payload: datagrams are read whole.
constexpr std::size_t largestDatagram = 65536;

// Checked before the cast to 16 bits, which would turn 65537 into port 1. The exception lands in
// the handlers of openSlave and openMaster.
void checkPort(int port) {
    if (port < 0 || port > 65535)
        throw kelp::Socket::Exception("port " + std::to_string(port) + " is out of range");
}

// A name for this run of the master that no earlier run had: a slave that
// hears it takes the master as started again.
std::uint64_t freshRun() {
    std::random_device device;
    // Two draws of 32 bits fill the upper and the lower half.
    return (static_cast<std::uint64_t>(device()) << 32) ^ device();
}
}  // namespace

ViewSynchronizer::ViewSynchronizer() : run(freshRun()) {}

bool ViewSynchronizer::openSlave(const std::string& host, int port, const std::string& masterName) {
    try {
        checkPort(port);
        // Port 0, as only the host is compared: a master sends from whatever port the system gave
        // it.
        masterHost = kelp::Socket::Address(masterName, 0);
        slave = kelp::UDPSocket();
        slave.Bind(kelp::Socket::Address(host, static_cast<std::uint16_t>(port)));
        slave.SetNonBlocking();
    } catch (const kelp::Socket::Exception& error) {
        theLog() << "Error opening slave socket: " << error.what() << complete;
        slave.Close();
        return false;
    }
    // Room for the master's repeats while a load keeps this viewer from
    // reading; the system's default holds about eighty datagrams. What the
    // system does not grant is told of when datagrams are lost.
    try {
        // A refusal is ignored on purpose: the slave works with a smaller queue, only with more
        // risk of loss during a load.
        slave.SetOption(kelp::Socket::ReceiveBuffer, wantedReceiveQueue);
    } catch (const kelp::Socket::Exception&) {
    }
    // The system counts drops for each socket, so the baseline starts over with the new one.
    queueDrops = 0;
    tellQueueDrops();
    // The next sender that passes the host filter becomes the followed one, without waiting for an
    // earlier one to fall silent.
    followsAny = false;
    othersHeard.clear();
    theLog() << "slave listening to " << port << complete;
    return true;
}

bool ViewSynchronizer::openMaster(const std::string& host, int port) {
    try {
        checkPort(port);
        destination = kelp::Socket::Address(host, static_cast<std::uint16_t>(port));
        master = kelp::UDPSocket();
        // Port 0 lets the system choose the sending port. Slaves tell masters apart by host and
        // port, so two masters on one host are two senders, and a reopened master may look like a
        // new one.
        master.Bind(kelp::Socket::Address("ANY", 0));
        // Without this option the system refuses sends to a broadcast address.
        master.SetOption(kelp::Socket::Broadcast, 1);
    } catch (const kelp::Socket::Exception& error) {
        theLog() << "Error opening master socket: " << error.what() << complete;
        master.Close();
        return false;
    }
    theLog() << "master broadcasting to " << port << complete;
    return true;
}

void ViewSynchronizer::close() {
    slave.Close();
    master.Close();
}

// Useful after opening with port 0, when the system picked the port; 0 is the answer when there is
// no address to tell.
std::uint16_t ViewSynchronizer::getSlavePort() const {
    kelp::Socket::Address local;
    try {
        slave.GetLocalAddress(local);
    } catch (const kelp::Socket::Exception&) {
        return 0;
    }
    return local.GetPort();
}

// Appends to datagrams without clearing it, and answers whether anything was added by this call.
bool ViewSynchronizer::receiveAll(std::vector<std::string>& datagrams) {
    if (!slave)
        return false;
    bool received = false;
    // The bound keeps a steady stream of datagrams from holding the caller here. Dropped datagrams
    // count towards it as well; what is left waits in the system's queue for the next poll.
    for (int i = 0; i < maxDatagramsPerPoll; ++i) {
        buffer.resize(largestDatagram);
        kelp::Socket::Address sender("ANY", 0);
        try {
            slave.RecvFrom(buffer, sender);
        } catch (const kelp::Socket::WouldBlockException&) {
            break;
        } catch (const kelp::Socket::Exception& error) {
            theLog() << "Slave receive error: " << error.what() << complete;
            break;
        }
        // The host filter comes before follows, so that a host that is to be ignored can never
        // become the followed master. An "any" master host lets every sender through to follows.
        if (!masterHost.IsAny() && !sender.SameHost(masterHost)) {
            tellDropped(sender);
            continue;
        }
        if (!follows(sender))
            continue;
        datagrams.push_back(buffer);
        received = true;
    }
    tellQueueDrops();
    return received;
}

namespace {
std::string nameOf(const kelp::Socket::Address& address) {
    return address.GetName() + ":" + std::to_string(address.GetPort());
}
bool sameSender(const kelp::Socket::Address& a, const kelp::Socket::Address& b) {
    return a.SameHost(b) && a.GetPort() == b.GetPort();
}
}  // namespace

std::chrono::milliseconds ViewSynchronizer::masterSilence{5000};

// Sticks to one sender until it has been silent for masterSilence. With 5 s: A is followed and
// last heard at 4 s; B at 6 s is noted and refused; B at 9 s is taken, as 5 s have passed. If A
// sends again in between, both are alive and the second master is logged. A master restarted on
// another port therefore waits out the silence, without being reported as a second one.
bool ViewSynchronizer::follows(const kelp::Socket::Address& sender) {
    const auto now = std::chrono::steady_clock::now();
    if (followsAny && sameSender(sender, followed)) {
        followedHeardAt = now;
        // Another sent between two of this one's datagrams: two masters
        // send to this port, and the other's run would clear this scene
        // at each of its datagrams. Told once each.
        for (const std::string& other : othersHeard) {
            // The size is tested before the insert, so the set stays bounded; once it is full,
            // further senders are ignored without a line.
            if (toldOthers.size() >= maxToldHosts || !toldOthers.insert(other).second)
                continue;
            theLog() << "A second master, " << other << ", sends to this slave's port: this slave "
                     << "follows " << nameOf(followed) << ", which it heard first, and leaves "
                     << "the other's views and files alone while the first sends (two viewers "
                     << "with the same masterPort?)" << complete;
        }
        othersHeard.clear();
        return true;
    }
    if (followsAny && now - followedHeardAt < masterSilence) {
        const std::string other = nameOf(sender);
        // Bounded and without duplicates, as a second master may send many datagrams before the
        // followed one is heard again.
        if (othersHeard.size() < maxToldHosts &&
            std::find(othersHeard.begin(), othersHeard.end(), other) == othersHeard.end())
            othersHeard.push_back(other);
        return false;
    }
    if (followsAny)
        theLog() << "The master " << nameOf(followed) << " has sent nothing for "
                 << std::chrono::duration_cast<std::chrono::seconds>(now - followedHeardAt).count()
                 << " s: this slave follows " << nameOf(sender) << " now" << complete;
    followsAny = true;
    followed = sender;
    followedHeardAt = now;
    othersHeard.clear();
    return true;
}

// Tells of the increase since the last call: a count of 12 that has become 15 means 3 lost
// datagrams. Called after each receive pass.
void ViewSynchronizer::tellQueueDrops() {
    // The system counts the datagrams its queue for this socket had no
    // room for; where it does not say (an older kernel), nothing is told.
    std::uint32_t info[SK_MEMINFO_VARS] = {};
    socklen_t size = sizeof info;
    // The system writes back how much it filled in; a shorter answer does not reach the drops
    // field, and its zero would be no real count.
    if (getsockopt(slave.GetDescriptor(), SOL_SOCKET, SO_MEMINFO, info, &size) != 0 ||
        size < (SK_MEMINFO_DROPS + 1) * sizeof info[0])
        return;
    const std::uint64_t drops = info[SK_MEMINFO_DROPS];
    // A smaller count can only be another baseline, so it is taken over; subtracting would wrap to
    // a huge loss.
    if (drops <= queueDrops) {
        queueDrops = drops;
        return;
    }
    const std::uint64_t lost = drops - queueDrops;
    queueDrops = drops;
    RepeatLimiter::shared().say(
        "the master " + masterHost.GetName(), "datagrams lost",
        std::to_string(lost) + (lost == 1 ? " datagram" : " datagrams") +
            " lost: this slave's receive queue of " + std::to_string(info[SK_MEMINFO_RCVBUF]) +
            " bytes (bounded by net.core.rmem_max) was full; what the master holds comes again "
            "with its next repeats",
        RepeatLimiter::Destination::Log);
}

void ViewSynchronizer::tellDropped(const kelp::Socket::Address& sender) {
    // Once a host: a master that is not this slave's sends every second,
    // and the line says all there is to say.
    const std::string name = sender.GetName();
    if (toldHosts.count(name))
        return;
    // The set stops growing here, and one last line stands for all the hosts that follow.
    if (toldHosts.size() >= maxToldHosts) {
        if (!toldOtherHosts)
            theLog() << "Datagrams from further hosts are dropped as well: this slave follows "
                     << masterHost.GetName() << " alone (slaveMaster)" << complete;
        toldOtherHosts = true;
        return;
    }
    toldHosts.insert(name);
    theLog() << "Datagrams from " << name << " are dropped: this slave follows "
             << masterHost.GetName() << " alone (slaveMaster). To follow " << name
             << ", set slaveMaster to " << name << " in Tethyra.conf" << complete;
}

void ViewSynchronizer::reportRefused(const std::string& reason) const {
    RepeatLimiter::shared().say("the master " + masterHost.GetName(), "refused datagram",
                                "Datagram from the master ignored: " + reason,
                                RepeatLimiter::Destination::Log);
}

void ViewSynchronizer::reportFollowed(const std::string& what) const {
    RepeatLimiter::shared().say("the master " + masterHost.GetName(), "followed", what,
                                RepeatLimiter::Destination::Log);
}

// Masters repeat an unchanged view, so most arrivals on a still scene answer false. The first view
// is new whatever its values, as lastApplied means nothing before it.
bool ViewSynchronizer::isNewView(const ViewDatagram& view) const {
    return !appliedAny || !view.sameAs(lastApplied);
}

// To be called once a view is shown; otherwise each repeat would pass isNewView again.
void ViewSynchronizer::viewApplied(const ViewDatagram& view) {
    lastApplied = view;
    appliedAny = true;
}

// Compares the set's run and clears with the last ones heard. After clears 2 of the same run, a
// set with 3 is Cleared, one with 2 is Current, and one with 1 is Stale, a datagram that was
// overtaken. As the count comes with every set, a clear whose first datagram was lost still shows
// in the next one.
ViewSynchronizer::Arrival ViewSynchronizer::placeHeldSet(const HeldSet& set) {
    if (!heardAny || set.run != heardRun) {
        heardAny = true;
        heardRun = set.run;
        // Taken as it is, not compared: counts of different runs have no order between them.
        heardClears = set.clears;
        return Arrival::Restarted;
    }
    if (set.clears < heardClears)
        return Arrival::Stale;
    if (set.clears > heardClears) {
        heardClears = set.clears;
        return Arrival::Cleared;
    }
    return Arrival::Current;
}

// True means that a send was tried, not that it arrived. A failure is only logged and the view
// still counts as sent, so an unchanged view goes again after resendInterval.
bool ViewSynchronizer::sendView(const ViewDatagram& view) {
    if (!master)
        return false;
    const auto now = std::chrono::steady_clock::now();
    if (view.sameAs(lastSent) && now - lastSentAt < resendInterval)
        return false;
    send(view.encode());
    lastSent = view;
    lastSentAt = now;
    return true;
}

void ViewSynchronizer::send(const std::string& bytes) {
    try {
        master.SendTo(bytes.data(), bytes.size(), destination);
    } catch (const kelp::Socket::Exception& error) {
        reportSendError(error.what());
    }
}

// A bucket that fills by heldPerSecond up to heldBurst, each datagram costing 1. At 20 a second,
// for example, 0.05 s earns one datagram. The time is moved on even when the answer is false, as
// the fraction earned so far stays in the allowance.
bool ViewSynchronizer::takeAllowance() {
    const auto now = std::chrono::steady_clock::now();
    const double seconds = std::chrono::duration<double>(now - allowanceAt).count();
    allowanceAt = now;
    allowance = std::min(heldBurst, allowance + seconds * heldPerSecond);
    if (allowance < 1.0)
        return false;
    allowance -= 1.0;
    return true;
}

// Every held-set datagram starts from this, so each one carries the run, the clears and the
// projection of the moment it is sent.
HeldSet ViewSynchronizer::frame() const {
    HeldSet set;
    set.run = run;
    set.clears = clears;
    set.projection = projection;
    return set;
}

// Gives up a round under way: the paths it has already sent went out with the old projection or
// clears, so the next round begins again at the first path.
void ViewSynchronizer::startRoundNow() {
    inRound = false;
    roundDue = true;
}

// Sends a path ahead of the rounds, in a datagram of its own. It does not hold the path: only
// holdPath makes it part of the repeats that cover a loss.
void ViewSynchronizer::sendPath(const std::string& path) {
    if (!master || path.empty() || path.size() > HeldSet::maxPath ||
        projection.size() > HeldSet::maxProjection)
        return;
    if (!takeAllowance()) {
        // A script loading many files at once: they go with the next
        // round, at the pace, once each.
        roundDue = true;
        return;
    }
    HeldSet set = frame();
    set.paths.push_back(path);
    send(set.encode());
}

// Answers whether the description changed. One that is too long is stored all the same, and it is
// its size that keeps sendPath and resendHeldPaths quiet until a shorter one comes.
bool ViewSynchronizer::setProjection(const std::string& description) {
    if (description == projection)
        return false;
    projection = description;
    if (projection.size() > HeldSet::maxProjection && projection != toldProjection) {
        // Without it the paths would reach the slaves without their frame.
        toldProjection = projection;
        theLog() << "Nothing more is sent to slaves while the projection's description is longer "
                    "than "
                 << HeldSet::maxProjection << " bytes" << complete;
    }
    startRoundNow();
    return true;
}

void ViewSynchronizer::sceneCleared() {
    if (!master)
        return;
    // The held paths stay in the list here; those that are gone from the scene are removed by
    // stillHeld as the next round starts.
    ++clears;
    startRoundNow();
}

void ViewSynchronizer::reportSendError(const std::string& what) const {
    // A network that is down fails every send, the held paths' too: the
    // log tells of them as of a repeating fault.
    RepeatLimiter::shared().say("the slaves at " + destination.GetName(), "send error",
                                "Master send error: " + what, RepeatLimiter::Destination::Log);
}

void ViewSynchronizer::holdPath(const std::string& key, const std::string& path) {
    if (!master || key.empty() || path.empty())
        return;
    if (path.size() > HeldSet::maxPath) {
        theLog() << "Path not sent to slaves: it is " << path.size() << " bytes long, "
                 << HeldSet::maxPath << " at most" << complete;
        return;
    }
    // The first path held under a key stays, and the order is that of holding. The keys and the
    // list must change together, or a path would be held twice or never again.
    if (heldKeys.insert(key).second)
        held.push_back({key, path});
}

std::vector<std::string> ViewSynchronizer::getHeldPaths() const {
    std::vector<std::string> paths;
    paths.reserve(held.size());
    for (const Held& each : held)
        paths.push_back(each.path);
    return paths;
}

// Starts a round when one is due, then sends as much of it as the allowance permits; a long round
// continues over several calls through inRound and roundNext. Answers whether anything was sent.
bool ViewSynchronizer::resendHeldPaths(const std::function<bool(const std::string&)>& stillHeld) {
    if (!master || projection.size() > HeldSet::maxProjection)
        return false;
    if (!inRound) {
        // A master that never held anything, set a projection or cleared
        // its scene has nothing to tell.
        if (held.empty() && projection.empty() && clears == 0)
            return false;
        const auto now = std::chrono::steady_clock::now();
        // A round that is due starts at once, and so does the very first; otherwise the interval
        // counts from the start of the last round, not its end.
        if (!roundDue && anyRound && now - roundStartedAt < pathResendInterval)
            return false;
        // Pruned only between rounds: roundNext is an index into held, and removing entries midway
        // would shift the rest and skip some. Paths added midway go at the end and still join the
        // round.
        if (stillHeld)
            held.erase(std::remove_if(held.begin(), held.end(),
                                      [&](const Held& each) {
                                          if (stillHeld(each.key))
                                              return false;
                                          // Forgetting the key too lets the same file be held
                                          // again later.
                                          heldKeys.erase(each.key);
                                          return true;
                                      }),
                       held.end());
        inRound = true;
        roundDue = false;
        anyRound = true;
        roundNext = 0;
        roundStartedAt = now;
    }
    // A round sends one datagram at least, which carries the projection
    // and the clears when nothing is held.
    bool sent = false;
    // inRound is tested first, so a finished round costs no further allowance.
    while (inRound && takeAllowance()) {
        HeldSet set = frame();
        std::size_t size = set.encodedSize();
        while (roundNext < held.size()) {
            const std::string& path = held[roundNext].path;
            // The first path goes in whatever its size, or a path longer than packedSize would
            // never leave and the round would not end. With 120 bytes so far, a path of 50 makes
            // 172.
            if (!set.paths.empty() && size + HeldSet::perPath + path.size() > packedSize)
                break;
            set.paths.push_back(path);
            size += HeldSet::perPath + path.size();
            ++roundNext;
        }
        send(set.encode());
        sent = true;
        if (roundNext >= held.size())
            inRound = false;
    }
    return sent;
}
