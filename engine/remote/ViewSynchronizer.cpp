#include "engine/remote/ViewSynchronizer.h"

#include <algorithm>

#include "ledgerline/Logger.h"
#include "ledgerline/RepeatLimiter.h"

namespace {
// The largest UDP payload: datagrams are read whole.
constexpr std::size_t largestDatagram = 65536;

void checkPort(int port) {
    if (port < 0 || port > 65535)
        throw kelp::Socket::Exception("port " + std::to_string(port) + " is out of range");
}
}  // namespace

bool ViewSynchronizer::openSlave(const std::string& host, int port, const std::string& masterName) {
    try {
        checkPort(port);
        masterHost = kelp::Socket::Address(masterName, 0);
        slave = kelp::UDPSocket();
        slave.Bind(kelp::Socket::Address(host, static_cast<std::uint16_t>(port)));
        slave.SetNonBlocking();
    } catch (const kelp::Socket::Exception& error) {
        theLog() << "Error opening slave socket: " << error.what() << complete;
        slave.Close();
        return false;
    }
    theLog() << "slave listening to " << port << complete;
    return true;
}

bool ViewSynchronizer::openMaster(const std::string& host, int port) {
    try {
        checkPort(port);
        destination = kelp::Socket::Address(host, static_cast<std::uint16_t>(port));
        master = kelp::UDPSocket();
        master.Bind(kelp::Socket::Address("ANY", 0));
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

std::uint16_t ViewSynchronizer::getSlavePort() const {
    kelp::Socket::Address local;
    try {
        slave.GetLocalAddress(local);
    } catch (const kelp::Socket::Exception&) {
        return 0;
    }
    return local.GetPort();
}

bool ViewSynchronizer::receiveAll(std::vector<std::string>& datagrams) {
    if (!slave)
        return false;
    bool received = false;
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
        if (!masterHost.IsAny() && !sender.SameHost(masterHost)) {
            tellDropped(sender);
            continue;
        }
        datagrams.push_back(buffer);
        received = true;
    }
    return received;
}

void ViewSynchronizer::tellDropped(const kelp::Socket::Address& sender) {
    // Once a host: a master that is not this slave's sends every second,
    // and the line says all there is to say.
    const std::string name = sender.GetName();
    if (toldHosts.count(name))
        return;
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

bool ViewSynchronizer::isNewView(const ViewDatagram& view) const {
    return !appliedAny || !view.sameAs(lastApplied);
}

void ViewSynchronizer::viewApplied(const ViewDatagram& view) {
    lastApplied = view;
    appliedAny = true;
}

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

void ViewSynchronizer::sendPath(const std::string& path) {
    if (!master || path.empty())
        return;
    // Slaves would read such a path as a view or a projection.
    const unsigned char first = static_cast<unsigned char>(path[0]);
    if (first == ViewDatagram::tag || first == ViewDatagram::projectionTag) {
        theLog() << "Path not sent to slaves: it begins with a "
                 << (first == ViewDatagram::tag ? "line feed" : "vertical tab") << complete;
        return;
    }
    sendProjection();
    send(path);
}

void ViewSynchronizer::sendProjection() {
    if (!master || projection.empty())
        return;
    send(std::string(1, static_cast<char>(ViewDatagram::projectionTag)) + projection);
}

bool ViewSynchronizer::setProjection(const std::string& description) {
    if (description == projection)
        return false;
    projection = description;
    return true;
}

void ViewSynchronizer::reportSendError(const std::string& what) const {
    // A network that is down fails every send, the held paths' too: the
    // log tells of them as of a repeating fault.
    RepeatLimiter::shared().say("the slaves at " + destination.GetName(), "send error",
                                "Master send error: " + what, RepeatLimiter::Destination::Log);
}

void ViewSynchronizer::holdPath(const std::string& path) {
    if (!master || path.empty() || static_cast<unsigned char>(path[0]) == ViewDatagram::tag ||
        static_cast<unsigned char>(path[0]) == ViewDatagram::projectionTag)
        return;
    if (heldPathSet.insert(path).second)
        heldPaths.push_back(path);
}

bool ViewSynchronizer::resendHeldPaths(const std::function<bool(const std::string&)>& stillHeld) {
    if (!master || (heldPaths.empty() && projection.empty()))
        return false;
    const auto now = std::chrono::steady_clock::now();
    if (now - pathsSentAt < pathResendInterval)
        return false;
    pathsSentAt = now;
    if (stillHeld)
        heldPaths.erase(std::remove_if(heldPaths.begin(), heldPaths.end(),
                                       [&](const std::string& path) {
                                           if (stillHeld(path))
                                               return false;
                                           heldPathSet.erase(path);
                                           return true;
                                       }),
                        heldPaths.end());
    sendProjection();
    for (const std::string& path : heldPaths)
        send(path);
    return true;
}
