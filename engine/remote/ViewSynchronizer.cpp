#include "engine/remote/ViewSynchronizer.h"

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
            const std::string name = sender.GetName();
            RepeatLimiter::shared().say(
                RepeatLimiter::networkSender(name, sender.GetPort(), getSlavePort()),
                "not the master",
                "Datagram from " + name + " dropped: the master is " + masterHost.GetName(),
                RepeatLimiter::Destination::Log);
            continue;
        }
        datagrams.push_back(buffer);
        received = true;
    }
    return received;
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
    const std::string bytes = view.encode();
    try {
        master.SendTo(bytes.data(), bytes.size(), destination);
    } catch (const kelp::Socket::Exception& error) {
        theLog() << "Master send error: " << error.what() << complete;
    }
    lastSent = view;
    lastSentAt = now;
    return true;
}

void ViewSynchronizer::sendPath(const std::string& path) {
    if (!master || path.empty())
        return;
    // Slaves would read such a path as a view.
    if (static_cast<unsigned char>(path[0]) == ViewDatagram::tag) {
        theLog() << "Path not sent to slaves: it begins with a line feed" << complete;
        return;
    }
    try {
        master.SendTo(path.data(), path.size(), destination);
    } catch (const kelp::Socket::Exception& error) {
        theLog() << "Master send error: " << error.what() << complete;
    }
}
