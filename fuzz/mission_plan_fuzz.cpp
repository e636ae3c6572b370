// Datagram sequences from a mission planner: the input is cut at each
// line "--" into datagrams (each at most 1500 bytes, as the plan receives
// them), handed to one plan in order with an idle pass after each, so
// that commands made by one datagram are updated by the next. The plan's
// socket is connected to a receiver of the harness's own: everything the
// plan sends is read back and must be one "mp" document on one line.
// Picks and drags of the items follow, as the user would make them.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/events/EventType.h"
#include "engine/events/InputMediator.h"
#include "engine/pose/PosableStateBase.h"
#include "fuzz/FuzzScene.h"
#include "fuzz/FuzzSupport.h"
#include "kelp/Socket.h"
#include "kelp/Xml.h"
#include "ledgerline/Logger.h"
#include "missionplan/MPCommand.h"
#include "missionplan/MPItemBase.h"
#include "missionplan/MissionPlan.h"

namespace {

struct Harness : fuzz::SceneInterpreter {
    int receiver = -1;
    std::uint16_t port = 0;
    Harness() {
        fuzz::quietReaders();
        theLog().setVerbosity(0);
        receiver = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in where{};
        where.sin_family = AF_INET;
        where.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(receiver, reinterpret_cast<sockaddr*>(&where), sizeof where);
        socklen_t length = sizeof where;
        ::getsockname(receiver, reinterpret_cast<sockaddr*>(&where), &length);
        port = ntohs(where.sin_port);
    }
    // What the plan sent: each datagram one "mp" document on one line.
    void drain() {
        char buffer[70000];
        for (;;) {
            const ssize_t n = ::recv(receiver, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n < 0)
                return;
            const std::string text(buffer, static_cast<std::size_t>(n));
            kelp::Xml xml;
            if (text.find('\n') != std::string::npos || !xml.parseText(text) ||
                xml.docName() != "mp")
                std::abort();
        }
    }
};

std::vector<std::string> datagramsOf(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= text.size() && out.size() < 32) {
        const std::size_t cut = text.find("\n--\n", start);
        const std::string piece =
            text.substr(start, cut == std::string::npos ? std::string::npos : cut - start);
        out.push_back(piece.substr(0, MissionPlan::datagramBytes));
        if (cut == std::string::npos)
            break;
        start = cut + 4;
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Harness harness;
    if (size > 16384)
        return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    auto* plan = new MissionPlan;
    plan->connectSocket(kelp::Socket::Address("127.0.0.1", harness.port));
    double now = 0.0;
    for (const std::string& datagram : datagramsOf(text)) {
        plan->receive(datagram);
        plan->Idle(++now);
        harness.drain();
    }
    // The user picks every item and drags it a little.
    for (std::size_t c = 0; c < plan->commandCount() && c < 4; ++c) {
        plan->rewind();
        Object* child = plan->currentChild();
        for (std::size_t k = 0; child && k < c; ++k)
            child = plan->nextChild();
        auto* command = dynamic_cast<MPCommand*>(child);
        if (!command || command->rewind())
            continue;
        for (Object* item = command->currentChild(); item; item = command->nextChild()) {
            InputMediator::getUser()->trigger(
                getObjectSelectedEventType(),
                EventValue(static_cast<const Addressable*>(item->getPosableState())));
            item->setPositionXYZ(1.5, -2.5, 3.0);
        }
    }
    plan->setPositionXYZ(500000.0, 4649776.0, 0.0);
    harness.drain();
    plan->release();
    Object::selectObject(nullptr, false);
    return 0;
}
