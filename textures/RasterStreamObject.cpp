/*
 * Takes a scene object's connect command through to a live raster stream, and supplies the
 * stream's settings and its one-time drop report. The base object handles the command first; only
 * when it succeeds are the socket and its remote address handed to the callback that starts the
 * reading. RasterStreamObject's idle step reads the history limit afresh and asks for the report
 * until it has been made.
 */
#include "textures/RasterStreamObject.h"

#include <tcl.h>

#include <cstring>

#include "engine/base/ProgramWide.h"
#include "ledgerline/Logger.h"

namespace rasterstream {

int performConnect(Object& object, int argc, const char** argv, Tcl_Interp* interp,
                   const std::function<void(kelp::UDPSocket&, const kelp::Socket::Address&)>& connect) {
    if (argc < 1 || std::strcmp(argv[0], "connect") != 0)
        return object.Object::perform(argc, argv, interp);
    const int code = object.Object::perform(argc, argv, interp);
    kelp::UDPSocket& socket = object.getSocket();
    try {
        socket.SetOption(kelp::Socket::ReceiveBuffer, 524288);
    } catch (const kelp::Exception&) {
        // A smaller buffer only drops more under load.
    }
    if (code == TCL_OK) {
        kelp::Socket::Address peer;
        socket.GetRemoteAddress(peer);
        connect(socket, peer);
    }
    return code;
}

kelp::Socket::Address localAddress() {
    // Port 0 lets the system pick a free local port. A null and an empty setting both fall back to
    // loopback.
    return kelp::Socket::Address(streamAddress && *streamAddress ? streamAddress : "127.0.0.1", 0);
}

// The test comes before the cast, so a setting of -5 gives 1 instead of wrapping to a huge
// unsigned count.
std::size_t historyLimit() { return streamHistoryMax > 0 ? std::size_t(streamHistoryMax) : 1; }

bool reportDrops(const std::string& who, const DropCounts& drops, kelp::SocketProducer& reader,
                 std::uint64_t queueRefusals) {
    const std::uint64_t total = drops.datagrams() + reader.GetRefusedSenders() +
                                reader.GetOversize() + queueRefusals + drops.rastersDropped.load();
    // False here makes the idle step ask again next time.
    if (total == 0)
        return false;
    theLog() << "Raster stream " << who << " dropped data (said once): " << drops.malformed.load()
             << " malformed, " << drops.mismatched.load() << " of another size, "
             << drops.late.load() << " late, " << reader.GetRefusedSenders()
             << " from other senders, " << reader.GetOversize() << " oversize datagrams, "
             << queueRefusals << " over full queues, " << drops.rastersDropped.load()
             << " rasters beyond the history limit" << complete;
    return true;
}

}  // namespace rasterstream
