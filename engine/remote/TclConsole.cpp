#include "engine/remote/TclConsole.h"

#include <tcl.h>

#include <chrono>

#include "engine/base/ScriptCollector.h"
#include "ledgerline/Logger.h"

struct TclConsole::Client {
    kelp::TCPSocket socket;
    std::string peer;
    ScriptCollector collector;
    std::string owed;     // reply bytes not yet taken by the socket
    std::size_t sent = 0;  // of owed
    bool closing = false;  // the client closed its end
    // When bytes last came, and whether the collector has looked at them
    // since (as they came, and once more when the client paused).
    std::chrono::steady_clock::time_point lastBytes;
    bool newBytes = false;
    bool pauseSeen = true;
    // When the socket last took reply bytes, or nothing was owed.
    std::chrono::steady_clock::time_point lastTaken = std::chrono::steady_clock::now();
};

TclConsole::TclConsole() = default;

TclConsole::~TclConsole() { close(); }

bool TclConsole::open(const std::string& host, int port) {
    close();
    try {
        if (port < 0 || port > 65535)
            throw kelp::Socket::Exception("port " + std::to_string(port) + " is out of range");
        listener = kelp::TCPSocket();
        listener.Bind(kelp::Socket::Address(host, static_cast<std::uint16_t>(port)));
        listener.Listen(pendingConnections, true);
        listener.SetNonBlocking();
    } catch (const kelp::Socket::Exception& error) {
        theLog() << "Error opening IO listening socket: " << error.what() << complete;
        listener.Close();
        return false;
    }
    return true;
}

void TclConsole::close() {
    clients.clear();
    listener.Close();
}

std::uint16_t TclConsole::getPort() const {
    if (!listener.IsOpen())
        return 0;
    kelp::Socket::Address local;
    try {
        listener.GetLocalAddress(local);
    } catch (const kelp::Socket::Exception&) {
        return 0;
    }
    return local.GetPort();
}

void TclConsole::poll(Tcl_Interp* interp) {
    if (polling)
        return;
    polling = true;
    if (listener.IsOpen())
        acceptPending();
    // By index: clients accepted meanwhile are served from the next poll.
    for (std::size_t i = 0; i < clients.size();) {
        if (serve(*clients[i], interp))
            ++i;
        else
            clients.erase(clients.begin() + static_cast<std::ptrdiff_t>(i));
    }
    polling = false;
}

void TclConsole::acceptPending() {
    while (acceptOne()) {
    }
}

bool TclConsole::acceptOne() {
    auto client = std::make_unique<Client>();
    kelp::Socket::Address peer;
    try {
        client->socket = listener.Accept(peer);
    } catch (const kelp::Socket::WouldBlockException&) {
        acceptFailing = false;
        return false;
    } catch (const kelp::Socket::Exception& error) {
        // Out of descriptors the connection stays queued and the accept
        // fails again at every poll until a client leaves: said once.
        if (!acceptFailing)
            theLog() << "Error accepting console connection: " << error.what() << complete;
        acceptFailing = true;
        return false;
    }
    acceptFailing = false;
    client->peer = peer.GetName();
    theLog() << "Connection from " << client->peer << complete;
    try {
        client->socket.SetNonBlocking();
    } catch (const kelp::Socket::Exception& error) {
        theLog() << "Error sending welcome message: " << error.what() << complete;
        return true;
    }
    client->owed = banner;
    if (sendOwed(*client, "Error sending welcome message: "))
        clients.push_back(std::move(client));
    return true;
}

bool TclConsole::sendOwed(Client& client, const char* failure) {
    while (client.sent < client.owed.size()) {
        try {
            const std::size_t taken = client.socket.Send(client.owed.data() + client.sent,
                                                         client.owed.size() - client.sent);
            client.sent += taken;
            if (taken > 0)
                client.lastTaken = std::chrono::steady_clock::now();
        } catch (const kelp::Socket::WouldBlockException&) {
            return true;
        } catch (const kelp::Socket::Exception& error) {
            theLog() << failure << client.peer << ": " << error.what() << complete;
            return false;
        }
    }
    client.owed.clear();
    client.sent = 0;
    client.lastTaken = std::chrono::steady_clock::now();
    return true;
}

bool TclConsole::serve(Client& client, Tcl_Interp* interp) {
    if (!sendOwed(client, "Console client dropped: "))
        return false;
    // Only a client that stays stuck: one reading a long reply keeps it.
    if (client.owed.size() - client.sent > dropOwed &&
        std::chrono::steady_clock::now() - client.lastTaken >= stuckLimit) {
        theLog() << "Console client dropped: " << client.peer << ": it has not taken "
                 << static_cast<unsigned long>(client.owed.size() - client.sent) << " bytes of replies"
                 << complete;
        return false;
    }
    // Read only while the client has taken its replies and every script
    // read before has run, so that what is kept for it stays bounded.
    if (!client.closing && client.owed.size() - client.sent <= maxOwed &&
        client.collector.finishedCount() == 0) {
        readBuffer.resize(65536);
        std::size_t taken = 0;
        while (taken < readPerPoll) {
            std::size_t got = 0;
            try {
                got = client.socket.Recv(readBuffer.data(), readBuffer.size());
            } catch (const kelp::Socket::WouldBlockException&) {
                break;
            } catch (const kelp::Socket::ClosedException&) {
                client.closing = true;
                break;
            } catch (const kelp::Socket::Exception& error) {
                theLog() << "Console client dropped: " << client.peer << ": " << error.what() << complete;
                return false;
            }
            taken += got;
            if (got > 0) {
                client.lastBytes = std::chrono::steady_clock::now();
                client.newBytes = true;
                client.pauseSeen = false;
            }
            if (!client.collector.append(readBuffer.data(), got)) {
                theLog() << "Console client dropped: " << client.peer << ": script longer than "
                         << static_cast<unsigned long>(ScriptCollector::maxScriptBytes) << " bytes"
                         << complete;
                client.owed += "1\nscript longer than 16 MiB\n";
                sendOwed(client, "Console client dropped: ");
                return false;
            }
        }
        // Commands end at their newline, or once the client pauses after
        // them; what is left when the client closes runs once then. Text
        // already looked at is parsed again only when that can change.
        const bool paused = !client.pauseSeen && taken < readPerPoll &&
                            std::chrono::steady_clock::now() - client.lastBytes >= pause;
        if (client.closing)
            client.collector.finishScripts(ScriptCollector::Closed);
        else if (paused)
            client.collector.finishScripts(ScriptCollector::Paused);
        else if (client.newBytes)
            client.collector.finishScripts(ScriptCollector::Sending);
        client.newBytes = false;
        if (paused)
            client.pauseSeen = true;
    }
    // The bound is checked before each script: the scripts after it wait,
    // in order, for a poll at which the client has taken its replies. What
    // was sent goes first, so that a client that never quite catches up
    // does not make the string grow.
    if (client.owed.size() - client.sent <= maxOwed && client.collector.finishedCount() > 0) {
        client.owed.erase(0, client.sent);
        client.sent = 0;
        // A client owed nothing has been waiting for nothing: its time to
        // take a new reply starts now.
        if (client.owed.empty())
            client.lastTaken = std::chrono::steady_clock::now();
        std::string script;
        while (client.owed.size() <= maxOwed && client.collector.nextScript(script))
            evaluate(interp, script, client.owed);
    }
    if (!sendOwed(client, "Console client dropped: "))
        return false;
    if (client.closing && client.owed.empty() && client.collector.finishedCount() == 0) {
        theLog() << "Console client closed: " << client.peer << complete;
        return false;
    }
    return true;
}

// As evalTclWithResult does for the program's interpreter: the result is
// taken first, then a failure runs "bgerror" without arguments. Scripts
// run at global level, as at a tclsh prompt, whatever procedure the idle
// pass was called from; the length is explicit.
void TclConsole::evaluate(Tcl_Interp* interp, const std::string& script, std::string& reply) {
    if (!interp) {
        reply += "1\nno Tcl interpreter\n";
        return;
    }
    if (script.find('\0') != std::string::npos) {
        reply += "1\nscript contains a NUL byte\n";
        return;
    }
    Tcl_Preserve(interp);
    const int code = Tcl_EvalEx(interp, script.data(), static_cast<int>(script.size()), TCL_EVAL_GLOBAL);
    reply += code == TCL_OK ? "0\n" : "1\n";
    reply += Tcl_GetStringResult(interp);
    reply += '\n';
    if (code != TCL_OK)
        Tcl_EvalEx(interp, "bgerror", -1, TCL_EVAL_GLOBAL);
    Tcl_ResetResult(interp);
    Tcl_Release(interp);
}
