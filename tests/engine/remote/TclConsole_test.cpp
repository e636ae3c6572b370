// The Tcl console over real loopback connections, evaluating in a real
// interpreter.

#include <gtest/gtest.h>

#include <tcl.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "engine/remote/TclConsole.h"
#include "kelp/Socket.h"
#include "tests/support/LoopbackPort.h"

using kelp::Socket;
using kelp::TCPSocket;

namespace {

// What a client receives within the time given, up to size bytes, without
// polling the console (another thread polls it).
std::string receiveFor(TCPSocket& client, std::size_t size, std::chrono::seconds wait) {
    std::string got;
    std::string buffer;
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (got.size() < size && std::chrono::steady_clock::now() < deadline) {
        buffer.assign(size - got.size(), '\0');
        try {
            client.Recv(buffer);
            got += buffer;
        } catch (const Socket::WouldBlockException&) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        } catch (const Socket::Exception&) {
            break;
        }
    }
    return got;
}

class TclConsoleTest : public ::testing::Test {
protected:
    void SetUp() override {
        interp = Tcl_CreateInterp();
        // bgerror records how many arguments it was given.
        ASSERT_EQ(Tcl_EvalEx(interp, "set bgerrorCalls {}; proc bgerror args {"
                                     "lappend ::bgerrorCalls [llength $args]}", -1, TCL_EVAL_GLOBAL),
                  TCL_OK);
        ASSERT_TRUE(console.open("127.0.0.1", 0));
        ASSERT_NE(console.getPort(), 0);
    }
    void TearDown() override {
        console.close();
        Tcl_DeleteInterp(interp);
    }

    // A connected client that has read its banner.
    TCPSocket connect() {
        TCPSocket client;
        client.Connect(Socket::Address("127.0.0.1", console.getPort()));
        client.SetNonBlocking();
        EXPECT_EQ(readUntil(client, std::string(TclConsole::banner).size()), TclConsole::banner);
        return client;
    }

    // Polls the console until the client has read size bytes or the time
    // is up.
    std::string readUntil(TCPSocket& client, std::size_t size,
                          std::chrono::milliseconds wait = std::chrono::seconds(5)) {
        std::string got;
        std::string buffer;
        const auto deadline = std::chrono::steady_clock::now() + wait;
        while (got.size() < size && std::chrono::steady_clock::now() < deadline) {
            console.poll(interp);
            buffer.assign(65536, '\0');
            try {
                client.Recv(buffer);
                got += buffer;
            } catch (const Socket::WouldBlockException&) {
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        }
        return got;
    }

    // What the client receives while the console is polled for 50 ms.
    std::string quietAnswer(TCPSocket& client) {
        return readUntil(client, std::string::npos, std::chrono::milliseconds(50));
    }

    void sendAll(TCPSocket& client, const std::string& text) {
        std::size_t sent = 0;
        while (sent < text.size()) {
            try {
                sent += client.Send(text.data() + sent, text.size() - sent);
            } catch (const Socket::WouldBlockException&) {
                console.poll(interp);
            }
        }
    }

    std::string ask(TCPSocket& client, const std::string& script, std::size_t replySize) {
        sendAll(client, script);
        return readUntil(client, replySize);
    }

    std::string var(const char* name) { return Tcl_GetVar(interp, name, TCL_GLOBAL_ONLY); }

    Tcl_Interp* interp = nullptr;
    TclConsole console;
};

TEST_F(TclConsoleTest, AnswersStatusAndResult) {
    TCPSocket client = connect();
    EXPECT_EQ(ask(client, "expr 1+1\n", 4), "0\n2\n");
    EXPECT_EQ(ask(client, "expr 2*3\n", 4), "0\n6\n");
    EXPECT_EQ(var("bgerrorCalls"), "");
    const std::string failure = "1\ninvalid command name \"nosuchcommand\"\n";
    EXPECT_EQ(ask(client, "nosuchcommand\n", failure.size()), failure);
    EXPECT_EQ(var("bgerrorCalls"), "0");  // bgerror ran without arguments
    // Scripts run at global level even when the poll is called from a
    // procedure, as the GUI's idle procedure does.
    Tcl_CreateObjCommand(
        interp, "pollConsole",
        [](ClientData data, Tcl_Interp* tcl, int, Tcl_Obj* const*) {
            static_cast<TclConsole*>(data)->poll(tcl);
            return TCL_OK;
        },
        &console, nullptr);
    ASSERT_EQ(Tcl_EvalEx(interp, "proc idleProc {} {set keep local; pollConsole}", -1, 0), TCL_OK);
    sendAll(client, "set keep global\n");
    ASSERT_TRUE(awaitLoopbackDelivery());
    ASSERT_EQ(Tcl_EvalEx(interp, "idleProc", -1, TCL_EVAL_GLOBAL), TCL_OK);
    EXPECT_EQ(readUntil(client, 9), "0\nglobal\n");
    EXPECT_EQ(var("keep"), "global");
    // A script with a NUL byte is refused rather than run in part.
    const std::string refused = "1\nscript contains a NUL byte\n";
    EXPECT_EQ(ask(client, std::string("set a 1\0; exit\n", 15), refused.size()), refused);
}

TEST_F(TclConsoleTest, SplitAndLongScriptsAreEvaluatedOnceWhole) {
    TCPSocket client = connect();
    // Split by the network in the middle of a braced body.
    sendAll(client, "proc twice {x} {\n");
    for (int i = 0; i < 3; ++i)
        console.poll(interp);
    EXPECT_EQ(ask(client, "  expr {$x * 2}\n}\n", 3), "0\n\n");
    EXPECT_EQ(ask(client, "twice 21\n", 5), "0\n42\n");

    // Far longer than one read of 2048 bytes.
    const std::string script = "string length {" + std::string(300000, 'z') + "}\n";
    EXPECT_EQ(ask(client, script, 9), "0\n300000\n");

    // Two lines in one segment: two scripts, two replies.
    EXPECT_EQ(ask(client, "set a 5\nincr a\n", 6), "0\n5\n0\n6\n");
}

// A line cut between segments that follow at once runs once its newline
// has come: not its first part as a script and the rest as another. (The
// pause that would end the first part is made longer than the test.)
TEST_F(TclConsoleTest, ALineCutBetweenSegmentsRunsOnceWhole) {
    console.setPause(std::chrono::hours(1));
    const struct {
        const char* first;
        const char* rest;
        const char* reply;
    } cases[] = {
        {"set ::v 12", "34\n", "0\n1234\n"},
        {"set ::v 5; # a comment whose", " tail comes later\nincr ::v\n", "0\n6\n"},
        {"# a comment", " and its tail\nset ::v done\n", "0\ndone\n"},
        {"set ::v [string ", "length abc]\n", "0\n3\n"},
    };
    TCPSocket client = connect();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        sendAll(client, c.first);
        ASSERT_TRUE(awaitLoopbackDelivery());
        EXPECT_EQ(quietAnswer(client), "");  // polls a while: nothing runs
        EXPECT_EQ(ask(client, c.rest, std::string(c.reply).size()), c.reply);
        EXPECT_EQ(quietAnswer(client), "");  // one reply only
    }
    EXPECT_EQ(var("bgerrorCalls"), "");
}

// A script sent without a final newline (Tcl's puts -nonewline and flush,
// a bare send) is answered once nothing more follows; an unfinished one
// waits for its rest, however long, and then runs once, whole.
TEST_F(TclConsoleTest, AScriptWithoutAFinalNewlineIsAnsweredWhenTheClientPauses) {
    TCPSocket client = connect();
    EXPECT_EQ(ask(client, "expr 1+1", 4), "0\n2\n");
    EXPECT_EQ(quietAnswer(client), "");  // once
    EXPECT_EQ(ask(client, "set a 1; incr a", 4), "0\n2\n");

    sendAll(client, "proc seven {} {");
    ASSERT_TRUE(awaitLoopbackDelivery());
    // Several pauses long: still nothing.
    EXPECT_EQ(readUntil(client, std::string::npos, 3 * TclConsole::defaultPause), "");
    sendAll(client, "\n  return 7");
    EXPECT_EQ(readUntil(client, std::string::npos, 3 * TclConsole::defaultPause), "");
    EXPECT_EQ(ask(client, "}", 3), "0\n\n");
    EXPECT_EQ(ask(client, "seven", 4), "0\n7\n");
    EXPECT_EQ(quietAnswer(client), "");
    EXPECT_EQ(var("bgerrorCalls"), "");
}

// What is left when the client closes runs once then: a finished command,
// or the commands before an unfinished one (whose evaluation fails).
TEST_F(TclConsoleTest, ATailWithoutANewlineRunsOnceWhenTheClientCloses) {
    ASSERT_EQ(Tcl_EvalEx(interp, "set ::runs 0", -1, TCL_EVAL_GLOBAL), TCL_OK);
    const struct {
        const char* tail;
        const char* failures;
    } cases[] = {{"incr ::runs", ""}, {"incr ::runs; set ::x {", "0"}};
    int expected = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tail);
        TCPSocket client = connect();
        sendAll(client, c.tail);
        ASSERT_TRUE(awaitLoopbackDelivery());
        for (int i = 0; i < 20; ++i)
            console.poll(interp);
        EXPECT_EQ(var("runs"), std::to_string(expected));
        client.Close();
        for (int i = 0; i < 5000 && console.clientCount() != 0; ++i) {
            console.poll(interp);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_EQ(console.clientCount(), 0u);
        for (int i = 0; i < 20; ++i)
            console.poll(interp);
        EXPECT_EQ(var("runs"), std::to_string(++expected));
        EXPECT_EQ(var("bgerrorCalls"), c.failures);
    }
}

TEST_F(TclConsoleTest, AReplyTheClientCannotTakeAtOnceArrivesWhole) {
    TCPSocket client;
    client.SetOption(Socket::ReceiveBuffer, 4096);
    client.Connect(Socket::Address("127.0.0.1", console.getPort()));
    client.SetNonBlocking();
    readUntil(client, std::string(TclConsole::banner).size());
    sendAll(client, "string repeat abcdefgh 1000000\n");
    // Polls while the client reads nothing: the reply waits in the console.
    for (int i = 0; i < 50; ++i)
        console.poll(interp);
    // Eight megabytes through a 4 KB window take a while on a loaded
    // machine under the sanitizers: the wait ends as soon as they are in.
    const std::string reply = readUntil(client, 2 + 8000000 + 1, std::chrono::seconds(120));
    ASSERT_EQ(reply.size(), 8000003u);
    EXPECT_EQ(reply.substr(0, 2), "0\n");
    EXPECT_EQ(reply.back(), '\n');
    EXPECT_EQ(reply.find_first_not_of("abcdefgh", 2), reply.size() - 1);
    // Then it serves the client as before.
    EXPECT_EQ(ask(client, "expr 1+1\n", 4), "0\n2\n");
}

TEST_F(TclConsoleTest, ServesClientsApartAndDropsThoseThatClose) {
    TCPSocket first = connect();
    TCPSocket second = connect();
    EXPECT_EQ(console.clientCount(), 2u);
    sendAll(first, "set owner first\n");
    sendAll(second, "set other [expr 6*7]\n");
    EXPECT_EQ(readUntil(first, 8), "0\nfirst\n");
    EXPECT_EQ(readUntil(second, 5), "0\n42\n");

    // Half a script, then the client goes.
    sendAll(first, "set late {");
    first.Close();
    for (int i = 0; i < 5000 && console.clientCount() != 1; ++i) {
        console.poll(interp);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(console.clientCount(), 1u);
    EXPECT_EQ(Tcl_GetVar(interp, "late", TCL_GLOBAL_ONLY), nullptr);
    EXPECT_EQ(ask(second, "set owner\n", 8), "0\nfirst\n");
}

// There is no limit on the clients: each one that connects is greeted and
// answered, the first ones still as well.
TEST_F(TclConsoleTest, ServesEveryClientThatConnects) {
    std::vector<TCPSocket> clients;
    for (int i = 0; i < 40; ++i)
        clients.push_back(connect());
    EXPECT_EQ(console.clientCount(), 40u);
    for (std::size_t i = clients.size(); i-- > 0;) {
        const std::string reply = "0\n" + std::to_string(i * 3) + "\n";
        EXPECT_EQ(ask(clients[i], "expr " + std::to_string(i) + "*3\n", reply.size()), reply) << i;
    }
}

// Clients that connect all at once while the console is not polled (the
// viewer busy with a load), each waiting for its banner before it asks:
// every one is greeted and answered, none left connected and unheard.
TEST_F(TclConsoleTest, EveryClientOfABurstIsGreetedAndAnswered) {
    constexpr int count = 50;
    const std::string banner = TclConsole::banner;
    std::atomic<int> connected{0};
    std::atomic<int> finished{0};
    std::vector<std::string> heard(count);
    const Socket::Address address("127.0.0.1", console.getPort());
    std::vector<std::thread> threads;
    for (int i = 0; i < count; ++i)
        threads.emplace_back([&, i] {
            TCPSocket client;
            try {
                client.Connect(address);
                client.SetNonBlocking();
            } catch (const Socket::Exception& error) {
                heard[i] = error.what();
            }
            ++connected;
            if (heard[i].empty()) {
                heard[i] = receiveFor(client, banner.size(), std::chrono::seconds(20));
                const std::string request = "expr " + std::to_string(i) + "*3\n";
                if (heard[i] == banner && client.Send(request) == request.size())
                    heard[i] += receiveFor(client, 3 + std::to_string(i * 3).size(), std::chrono::seconds(20));
            }
            ++finished;
        });
    // Every connect completes in the kernel before the console looks.
    for (int i = 0; i < 10000 && connected < count; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    for (int i = 0; i < 60000 && finished < count; ++i) {
        console.poll(interp);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int i = 0; i < count; ++i)
        EXPECT_EQ(heard[i], banner + "0\n" + std::to_string(i * 3) + "\n") << "client " << i;
}

// A client that sends many requests with big answers and reads nothing:
// the console stops evaluating its requests once it owes it more than a
// bound, serves another client meanwhile, and when the first starts to
// read it gets every answer, in order, none lost.
TEST_F(TclConsoleTest, AClientThatDoesNotReadHoldsNothingUpAndGetsEveryReplyLater) {
    ASSERT_EQ(Tcl_EvalEx(interp, "set ::runs 0", -1, TCL_EVAL_GLOBAL), TCL_OK);
    constexpr int count = 100;
    constexpr std::size_t replySize = 2 + 1000000 + 1;
    auto tag = [](int i) {
        char text[16];
        std::snprintf(text, sizeof text, "r%07d", i);
        return std::string(text);
    };
    std::string requests;
    for (int i = 0; i < count; ++i)
        requests += "incr ::runs; string repeat " + tag(i) + " 125000\n";
    TCPSocket stuck = connect();
    sendAll(stuck, requests);
    ASSERT_TRUE(awaitLoopbackDelivery());
    for (int i = 0; i < 50; ++i)
        console.poll(interp);
    // Evaluated: what the kernel's buffers took, and what is owed.
    EXPECT_GT(std::stoi(var("runs")), 0);
    EXPECT_LT(std::stoi(var("runs")), count / 2);

    TCPSocket other = connect();
    EXPECT_EQ(ask(other, "expr 6*7\n", 5), "0\n42\n");
    EXPECT_LT(std::stoi(var("runs")), count / 2);

    const std::string replies = readUntil(stuck, count * replySize, std::chrono::seconds(120));
    ASSERT_EQ(replies.size(), count * replySize);
    for (int i = 0; i < count; ++i) {
        const std::string repeated = tag(i);
        std::string expected = "0\n";
        for (int k = 0; k < 125000; ++k)
            expected += repeated;
        expected += "\n";
        ASSERT_EQ(replies.compare(i * replySize, replySize, expected), 0) << "reply " << i;
    }
    EXPECT_EQ(var("runs"), std::to_string(count));
    EXPECT_EQ(ask(stuck, "expr 1+1\n", 4), "0\n2\n");
}

// A reply far past the bound that the client does not take is not kept
// for it: once it has taken nothing for the stuck limit the client is
// dropped, and the others are served; a client that reads such a reply
// gets all of it, however long it takes.
TEST_F(TclConsoleTest, AClientOwedFarTooMuchIsDroppedOnlyWhileItTakesNothing) {
    // Short beside the program's ten seconds, yet longer than a busy
    // machine keeps this thread, the reader, from taking a piece.
    console.setStuckLimit(std::chrono::seconds(2));
    const std::size_t length = TclConsole::dropOwed + (16 << 20);
    const std::string request = "string repeat x " + std::to_string(length) + "\n";

    TCPSocket reader = connect();
    sendAll(reader, request);
    const std::string reply = readUntil(reader, length + 3, std::chrono::seconds(120));
    ASSERT_EQ(reply.size(), length + 3);
    EXPECT_EQ(reply.compare(0, 2, "0\n"), 0);
    EXPECT_EQ(reply.find_first_not_of('x', 2), length + 2);
    EXPECT_EQ(console.clientCount(), 1u);

    TCPSocket stuck;
    stuck.SetOption(Socket::ReceiveBuffer, 4096);
    stuck.Connect(Socket::Address("127.0.0.1", console.getPort()));
    stuck.SetNonBlocking();
    readUntil(stuck, std::string(TclConsole::banner).size());
    // Past the bound by more than the kernel's buffers take.
    sendAll(stuck, request);
    ASSERT_TRUE(awaitLoopbackDelivery());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (console.clientCount() != 1 && std::chrono::steady_clock::now() < deadline) {
        console.poll(interp);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(console.clientCount(), 1u);
    EXPECT_EQ(ask(reader, "expr 6*7\n", 5), "0\n42\n");
}

TEST_F(TclConsoleTest, AScriptPastTheCapAnswersOneAndDropsTheClient) {
    TCPSocket client = connect();
    sendAll(client, "set huge {");
    const std::string block(1 << 20, 'q');
    std::string reply;
    std::string buffer;
    // Keep sending until the console answers: it refuses past 16 MiB.
    for (int i = 0; i < 40 && reply.empty(); ++i) {
        try {
            sendAll(client, block);
        } catch (const Socket::Exception&) {
        }
        console.poll(interp);
        buffer.assign(256, '\0');
        try {
            client.Recv(buffer);
            reply = buffer;
        } catch (const Socket::Exception&) {
        }
    }
    for (int i = 0; i < 100 && reply.empty(); ++i)
        reply = readUntil(client, 1);
    EXPECT_EQ(reply, "1\nscript longer than 16 MiB\n");
    EXPECT_EQ(console.clientCount(), 0u);
}

TEST(TclConsole, OpeningErrorsLeaveItClosed) {
    TclConsole first;
    ASSERT_TRUE(first.open("127.0.0.1", 0));
    TclConsole second;
    EXPECT_FALSE(second.open("127.0.0.1", first.getPort()));
    EXPECT_FALSE(second.isOpen());
    EXPECT_FALSE(second.open("no such host.invalid", 0));
    EXPECT_FALSE(second.open("127.0.0.1", 70000));
    second.poll(nullptr);  // nothing to do
    EXPECT_EQ(second.getPort(), 0);
}

}  // namespace
