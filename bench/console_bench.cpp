// The Tcl console over 127.0.0.1: round trips of "expr 1+1" per second with
// 1 and 8 clients, the console polled back to back as the idle pass polls
// it (TclConsole::poll inside the log scope Scene3D::CheckSockets opens;
// with no slave or master port the rest of CheckSockets does nothing).
// The floor is a bare non-blocking TCP echo server polled the same way:
// what the sockets alone cost. ConsoleAddedLatency reports per-command
// latency through both (median and 99th percentile, microseconds) and the
// console's addition to it.
#include <benchmark/benchmark.h>

#include <tcl.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "engine/remote/TclConsole.h"
#include "kelp/Socket.h"
#include "ledgerline/LogScope.h"
#include "ledgerline/Logger.h"

using kelp::Socket;
using kelp::TCPSocket;

namespace {

// Both servers offer the same port() and poll(), so the templates connectClients and roundTrip can
// drive either one. Clients and server share a single thread: nothing is answered unless the
// waiting loop itself calls poll(), and no client may block in a read. Clients are first connected
// and relieved of any greeting, and only then do the timed round trips begin, which count reply
// bytes and do not look at their content.
const std::string command = "expr 1+1\n";
// Only the length is used: a console round trip is complete at 4 bytes, an echoed command at 9.
const std::string consoleReply = "0\n2\n";

Socket::Address loopback(std::uint16_t port) { return Socket::Address("127.0.0.1", port); }

// The servers bind to port 0, which lets the system pick a free port, so the real number has to be
// read back from the socket.
std::uint16_t localPort(const Socket& socket) {
    Socket::Address local;
    socket.GetLocalAddress(local);
    return local.GetPort();
}

// The floor: accepts connections and sends back whatever arrives.
class EchoServer {
public:
    EchoServer() {
        listener.Bind(loopback(0));
        // poll() relies on Accept throwing WouldBlockException when nobody is waiting; a blocking
        // listener would stall the only thread.
        listener.Listen(16, true);
        buffer.resize(65536);
    }
    std::uint16_t port() const { return localPort(listener); }
    // Takes at most one new connection, then makes one read on each connection, the new one
    // included. WouldBlockException is the ordinary sign that there is nothing to do.
    void poll() {
        try {
            TCPSocket connection = listener.Accept();
            connection.SetNonBlocking();
            connections.push_back(std::move(connection));
        } catch (const Socket::WouldBlockException&) {
        }
        for (TCPSocket& connection : connections) {
            try {
                const std::size_t got = connection.Recv(buffer.data(), buffer.size());
                std::size_t sent = 0;
                // Send may take only part of the data, so the loop goes on from the bytes already
                // sent and retries at once when the socket is full.
                while (sent < got) {
                    try {
                        sent += connection.Send(buffer.data() + sent, got - sent);
                    } catch (const Socket::WouldBlockException&) {
                    }
                }
            } catch (const Socket::WouldBlockException&) {
            }
        }
    }

private:
    TCPSocket listener;
    std::vector<TCPSocket> connections;
    // One buffer serves every connection, because each echo is sent in full before the next Recv
    // overwrites it.
    std::string buffer;
};

struct ConsoleServer {
    ConsoleServer() {
        interp = Tcl_CreateInterp();
        console.open("127.0.0.1", 0);
    }
    // The console is closed before the interpreter that poll() hands to it is deleted.
    ~ConsoleServer() {
        console.close();
        Tcl_DeleteInterp(interp);
    }
    std::uint16_t port() const { return console.getPort(); }
    void poll() {
        LogScope scope(&theLog(), "Scene3D::CheckSockets", 1);
        console.poll(interp);
    }
    Tcl_Interp* interp;
    TclConsole console;
};

// Connect can return before the server has accepted, since the system completes the handshake from
// the listen queue. The banner is the number of greeting bytes to read off first; left unread,
// they would be counted by roundTrip as part of the first answer.
template <typename Server>
std::vector<TCPSocket> connectClients(Server& server, int count, std::size_t banner) {
    std::vector<TCPSocket> clients;
    for (int i = 0; i < count; ++i) {
        TCPSocket client;
        client.Connect(loopback(server.port()));
        // Switched after Connect, so that the connection is complete while later reads throw
        // instead of waiting for a server this same thread must poll.
        client.SetNonBlocking();
        std::string got;
        std::string buffer;
        while (got.size() < banner) {
            server.poll();
            buffer.assign(256, '\0');
            try {
                client.Recv(buffer);
                got += buffer;
            } catch (const Socket::WouldBlockException&) {
            }
            if (banner == 0)
                break;
        }
        clients.push_back(std::move(client));
    }
    // The echo server accepts one per poll: let it take them all.
    for (int i = 0; i < count; ++i)
        server.poll();
    return clients;
}

// Every client sends the command; the server is polled back to back until
// each has its whole answer.
template <typename Server>
void roundTrip(Server& server, std::vector<TCPSocket>& clients, std::size_t answer) {
    // All commands go out before the first poll, so with 8 clients the server finds several
    // waiting.
    for (TCPSocket& client : clients)
        client.Send(command);
    std::vector<std::size_t> got(clients.size(), 0);
    std::size_t done = 0;
    char buffer[256];
    while (done < clients.size()) {
        server.poll();
        for (std::size_t i = 0; i < clients.size(); ++i) {
            // A client with its whole answer is passed over, so done rises once per client.
            if (got[i] >= answer)
                continue;
            try {
                // Answers may come in pieces: of the console's 4 bytes, 2 may arrive now and 2
                // after a later poll, and only then is the client done.
                got[i] += clients[i].Recv(buffer, sizeof buffer);
                if (got[i] >= answer)
                    ++done;
            } catch (const Socket::WouldBlockException&) {
            }
        }
    }
}

void ConsoleRoundTrips(benchmark::State& state) {
    ConsoleServer server;
    std::vector<TCPSocket> clients =
        connectClients(server, static_cast<int>(state.range(0)), std::string(TclConsole::banner).size());
    for (auto _ : state)
        roundTrip(server, clients, consoleReply.size());
    // One iteration is a round trip for every client, so 10 iterations with 8 clients count as 80
    // items.
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetLabel("round trips/s as items/s");
}
BENCHMARK(ConsoleRoundTrips)->Arg(1)->Arg(8);

void EchoFloorRoundTrips(benchmark::State& state) {
    EchoServer server;
    std::vector<TCPSocket> clients = connectClients(server, static_cast<int>(state.range(0)), 0);
    for (auto _ : state)
        roundTrip(server, clients, command.size());
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetLabel("floor: bare non-blocking echo");
}
BENCHMARK(EchoFloorRoundTrips)->Arg(1)->Arg(8);

// Times each round trip of a single client on its own, with the connecting left out, and returns
// the times in ascending order as percentile() needs them.
template <typename Server>
std::vector<double> latencies(Server& server, std::size_t banner, std::size_t answer, int count) {
    std::vector<TCPSocket> clients = connectClients(server, 1, banner);
    std::vector<double> micros;
    micros.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const auto start = std::chrono::steady_clock::now();
        roundTrip(server, clients, answer);
        micros.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(micros.begin(), micros.end());
    return micros;
}

// Takes the sample at the index rounded down, without interpolation: of 5000 samples, 0.5 gives
// index 2499 and 0.99 gives 4949. The samples must be sorted and not empty.
double percentile(const std::vector<double>& sorted, double fraction) {
    return sorted[static_cast<std::size_t>(fraction * static_cast<double>(sorted.size() - 1))];
}

void ConsoleAddedLatency(benchmark::State& state) {
    const int count = 5000;
    std::vector<double> console;
    std::vector<double> echo;
    for (auto _ : state) {
        ConsoleServer consoleServer;
        console = latencies(consoleServer, std::string(TclConsole::banner).size(), consoleReply.size(), count);
        EchoServer echoServer;
        echo = latencies(echoServer, 0, command.size(), count);
    }
    state.counters["console_median_us"] = percentile(console, 0.5);
    state.counters["console_p99_us"] = percentile(console, 0.99);
    state.counters["echo_median_us"] = percentile(echo, 0.5);
    state.counters["echo_p99_us"] = percentile(echo, 0.99);
    // This is the difference between the two percentiles, not a percentile of paired differences.
    state.counters["added_median_us"] = percentile(console, 0.5) - percentile(echo, 0.5);
    state.counters["added_p99_us"] = percentile(console, 0.99) - percentile(echo, 0.99);
}
// One iteration is enough, as it already holds 5000 samples per server; the counters are computed
// from the last iteration's vectors.
BENCHMARK(ConsoleAddedLatency)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
