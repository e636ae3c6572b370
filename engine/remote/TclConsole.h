// The remote Tcl console: programs connect over TCP, get a banner, and
// every script they send is evaluated in the program's interpreter and
// answered with a status line (0 ok, 1 failed) and the result.
//
// Polled from the idle pass on the GUI thread; every socket is
// non-blocking. Each poll accepts every pending client and, for each
// client, sends what is still owed, reads what has arrived, evaluates the
// scripts that are now whole (ScriptCollector) and queues their replies.
// A script without a final newline is whole once the client has sent
// nothing more for a pause. A reply the client cannot take at once is kept
// for later polls, never cut; a client that closes or fails is dropped.
//
// What a client is owed stays bounded: while it owes more than maxOwed,
// its further scripts wait in its collector (and nothing more is read), so
// that one that does not read its replies costs little and holds up
// nobody. One that stays owed more than dropOwed, taking nothing for the
// stuck limit, is dropped; one that reads keeps its reply, however long.
//
// Every client that connects is served: their number is bounded only by
// the descriptors the process may open. While none is left, a new
// connection waits in the listening queue until a client leaves.
#pragma once

#include <sys/socket.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kelp/Socket.h"

struct Tcl_Interp;

class TclConsole {
public:
    static constexpr const char* banner = "---   Welcome to Tethyra   ---\n";
    // Read from one client in one poll; more waits for the next poll.
    static constexpr std::size_t readPerPoll = std::size_t(1) << 20;
    // A client owed more than this is not read and its scripts wait until
    // it has taken enough. One reply may be far longer: it is never cut.
    static constexpr std::size_t maxOwed = std::size_t(1) << 20;
    // A client owed more than this that takes nothing of it for the stuck
    // limit is dropped: far more than a long reply usually comes to.
    static constexpr std::size_t dropOwed = std::size_t(64) << 20;
    static constexpr std::chrono::milliseconds defaultStuckLimit{10000};
    // Connections the listener holds until a poll accepts them: a burst of
    // clients connecting at once (the kernel caps it at net.core.somaxconn).
    static constexpr int pendingConnections = SOMAXCONN;
    // The silence after which commands without a final newline run: the
    // pieces of one send follow each other far sooner.
    static constexpr std::chrono::milliseconds defaultPause{100};

    TclConsole();
    ~TclConsole();
    TclConsole(const TclConsole&) = delete;
    TclConsole& operator=(const TclConsole&) = delete;

    // Listens on host ("ANY" for every interface) and port (0: any free
    // port). Failures are logged as one line; answers whether it listens.
    bool open(const std::string& host, int port);
    // Closes the listener and every client.
    void close();
    bool isOpen() const { return listener.IsOpen(); }
    // The port listened on, 0 when closed.
    std::uint16_t getPort() const;
    std::size_t clientCount() const { return clients.size(); }
    void setPause(std::chrono::milliseconds silence) { pause = silence; }
    void setStuckLimit(std::chrono::milliseconds limit) { stuckLimit = limit; }

    // One poll; scripts run in interp (nothing is evaluated without one).
    // A script that re-enters the poll (through `update`) finds it busy.
    void poll(Tcl_Interp* interp);

private:
    struct Client;

    // Accepts every pending connection; stops at the first accept that
    // would block or fails.
    void acceptPending();
    // Whether to go on accepting.
    bool acceptOne();
    // False when the client is to be dropped.
    bool serve(Client& client, Tcl_Interp* interp);
    // Sends what the client is owed until the socket takes no more; false
    // (logged with the failure text) when the socket fails.
    bool sendOwed(Client& client, const char* failure);
    static void evaluate(Tcl_Interp* interp, const std::string& script, std::string& reply);

    kelp::TCPSocket listener;
    std::vector<std::unique_ptr<Client>> clients;
    std::chrono::milliseconds pause = defaultPause;
    std::chrono::milliseconds stuckLimit = defaultStuckLimit;
    bool polling = false;
    // An accept failed (no descriptor left): said once until one succeeds.
    bool acceptFailing = false;
    std::string readBuffer;
};
