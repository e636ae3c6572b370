// The scene's console and view synchronisation as the program runs them:
// opened by the main window's second pass from the linked globals, polled
// by the idle pass, over real loopback sockets.

#include <gtest/gtest.h>

#include <tcl.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/pose/PosableStateBase.h"
#include "engine/scene/Object.h"
#include "engine/scene/ObjectCollection.h"
#include "engine/base/ProgramWide.h"
#include "engine/scene/Scene3D.h"
#include "engine/base/StartupScripts.h"
#include "engine/remote/TclConsole.h"
#include "engine/view/TimeControl.h"
#include "engine/view/ToglWindow.h"
#include "engine/remote/ViewDatagram.h"
#include "engine/view/ViewManager.h"
#include "engine/remote/ViewSynchronizer.h"
#include "kelp/Socket.h"
#include "ledgerline/LogScope.h"
#include "ledgerline/Logger.h"
#include "main/MainWindow.h"
#include "main/TethyraStart.h"
#include "tests/support/LoopbackPort.h"
#include "tests/support/TempFolder.h"

// After the engine's headers: X11's macros would clash with them.
#include "tests/support/DisplayCheck.h"

using kelp::Socket;

namespace {

Socket::Address loopback(std::uint16_t port) { return Socket::Address("127.0.0.1", port); }

template <typename S>
std::uint16_t localPort(const S& socket) {
    Socket::Address local;
    socket.GetLocalAddress(local);
    return local.GetPort();
}

template <typename S>
std::uint16_t freePort() {
    S probe;
    probe.Bind(loopback(0));
    return localPort(probe);
}

class SceneSockets : public ::testing::Test {
protected:
    void SetUp() override { SKIP_WITHOUT_DISPLAY(); }

    static void SetUpTestSuite() {
        // GLUT ends the process when it cannot open a display.
        if (!tethyra_test::missingDisplay().empty())
            return;
        static int argc = 1;
        static char name[] = "test_engine";
        static char* argv[] = {name, nullptr};
        LogScope scope(&theLog(), "main", -1);
        TethyraStart::prepare(&argc, argv);
        scene = new Scene3D(argc, argv);
        TethyraStart::assemble(scene);
        scope.end();
        ToglWindow::selectStartupScript(StartupScripts::defaultScript());
        Tcl_FindExecutable(argv[0]);
        interp = Tcl_CreateInterp();
        ASSERT_EQ(ToglWindow::appInit(interp), TCL_OK) << Tcl_GetStringResult(interp);

        // Each test plays its master from a socket of its own, one after
        // the other: the slave takes each at once, as it takes a master
        // started again once the last one has fallen silent.
        ViewSynchronizer::masterSilence = std::chrono::milliseconds(0);
        // The master sends to a receiver of this test.
        receiver = new kelp::UDPSocket();
        receiver->Bind(loopback(0));
        receiver->SetNonBlocking();
        consolePort = freePort<kelp::TCPSocket>();
        slavePort = freePort<kelp::UDPSocket>();
        const std::string settings =
            "set ioPort " + std::to_string(consolePort) + "; set slavePort " + std::to_string(slavePort) +
            "; set masterPort " + std::to_string(localPort(*receiver)) +
            "; set masterAddress 127.0.0.1; set bgerrorCalls {}; proc bgerror args {"
            "lappend ::bgerrorCalls [llength $args]}; proc addOption args {}";
        ASSERT_EQ(eval(settings), TCL_OK) << Tcl_GetStringResult(interp);
        ASSERT_EQ(eval("togl .main -ident main -rgba true -double true -depth true "
                       "-width 64 -height 48; pack .main; update"),
                  TCL_OK)
            << Tcl_GetStringResult(interp);
    }

    static int eval(const std::string& script) {
        return Tcl_EvalEx(interp, script.c_str(), -1, TCL_EVAL_GLOBAL);
    }
    static void idleTick() { ASSERT_EQ(eval(".main idleCallBack"), TCL_OK) << Tcl_GetStringResult(interp); }

    static PosableStateBase* pose() { return mainWindow->getPoseState(); }

    // Every datagram the master sent so far.
    static std::vector<std::string> sentByMaster() {
        std::vector<std::string> all;
        EXPECT_TRUE(awaitLoopbackDelivery());
        for (;;) {
            std::string buffer(65536, '\0');
            Socket::Address from;
            try {
                receiver->RecvFrom(buffer, from);
            } catch (const Socket::WouldBlockException&) {
                return all;
            }
            all.push_back(buffer);
        }
    }

    static void sendToSlave(kelp::UDPSocket& from, const std::string& bytes) {
        from.SendTo(bytes.data(), bytes.size(), loopback(slavePort));
    }

    // What a master of this run sends with these paths (the clears of its
    // scene so far, its projection).
    static std::string heldSet(const std::vector<std::string>& paths, std::uint32_t clears = 0,
                               const std::string& projection = {}) {
        HeldSet set;
        set.run = slaveTestRun;
        set.clears = clears;
        set.projection = projection;
        set.paths = paths;
        return set.encode();
    }

    // The held sets among the datagrams, in order.
    static std::vector<HeldSet> heldSetsIn(const std::vector<std::string>& datagrams) {
        std::vector<HeldSet> sets;
        for (const std::string& bytes : datagrams) {
            const SyncMessage message =
                SyncMessage::decode(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
            if (message.kind == SyncMessage::Held)
                sets.push_back(message.held);
        }
        return sets;
    }
    // Every path of those, in order.
    static std::vector<std::string> pathsIn(const std::vector<HeldSet>& sets) {
        std::vector<std::string> paths;
        for (const HeldSet& set : sets)
            paths.insert(paths.end(), set.paths.begin(), set.paths.end());
        return paths;
    }

    static ViewDatagram viewAt(double x) {
        ViewDatagram view;
        const double values[] = {x, 200.0, -30.0, 45.0, -20.0, 2.5, 0.5, 4.0, 2.0, 1000.0};
        std::memcpy(view.values, values, sizeof values);
        return view;
    }

    static double currentX() { return pose()->getPosition(0x803f00)[0]; }

    static inline Tcl_Interp* interp = nullptr;
    static inline Scene3D* scene = nullptr;
    static inline kelp::UDPSocket* receiver = nullptr;
    static inline std::uint16_t consolePort = 0;
    static inline std::uint16_t slavePort = 0;
    // The run of the master the tests play to the slave.
    static constexpr std::uint64_t slaveTestRun = 0x5ca1ab1e;
};

TEST_F(SceneSockets, TheConsoleAnswersThroughTheIdlePass) {
    ASSERT_TRUE(scene->getConsole()->isOpen());
    EXPECT_EQ(scene->getConsole()->getPort(), consolePort);
    kelp::TCPSocket client;
    client.Connect(loopback(consolePort));
    client.SetNonBlocking();
    const auto read = [&](std::size_t size) {
        std::string got;
        for (int i = 0; i < 2000 && got.size() < size; ++i) {
            idleTick();
            std::string buffer(4096, '\0');
            try {
                client.Recv(buffer);
                got += buffer;
            } catch (const Socket::WouldBlockException&) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        return got;
    };
    EXPECT_EQ(read(31), "---   Welcome to Tethyra   ---\n");
    client.Send(std::string("expr 1+1\n"));
    EXPECT_EQ(read(4), "0\n2\n");
    // The program's own commands are there.
    client.Send(std::string("set ioPort\n"));
    const std::string port = "0\n" + std::to_string(consolePort) + "\n";
    EXPECT_EQ(read(port.size()), port);
    const std::string failure = "1\ninvalid command name \"nosuch\"\n";
    client.Send(std::string("nosuch\n"));
    EXPECT_EQ(read(failure.size()), failure);
    EXPECT_EQ(std::string(Tcl_GetVar(interp, "bgerrorCalls", TCL_GLOBAL_ONLY)), "0");
}

TEST_F(SceneSockets, TheLinkedGlobalsKeepLoopbackDefaults) {
    EXPECT_STREQ(Tcl_GetVar(interp, "ioAddress", TCL_GLOBAL_ONLY), "127.0.0.1");
    EXPECT_STREQ(Tcl_GetVar(interp, "slaveAddress", TCL_GLOBAL_ONLY), "127.0.0.1");
    EXPECT_STREQ(Tcl_GetVar(interp, "slaveMaster", TCL_GLOBAL_ONLY), "127.0.0.1");
    // A script writes straight into the program's variable.
    ASSERT_EQ(eval("set ioAddress ANY"), TCL_OK);
    EXPECT_STREQ(ioAddress, "ANY");
    ASSERT_EQ(eval("set ioAddress 127.0.0.1"), TCL_OK);
}

TEST_F(SceneSockets, TheMasterSendsItsViewOnlyWhenItChanges) {
    ASSERT_TRUE(scene->getViewSynchronizer()->isMaster());
    sentByMaster();
    pose()->setPositionXYZ(10.0, 20.0, 30.0, 0x803f00);
    const auto still = std::chrono::steady_clock::now();
    idleTick();
    std::vector<std::string> sent = sentByMaster();
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_EQ(sent[0].size(), 88u);
    SyncMessage message =
        SyncMessage::decode(reinterpret_cast<const unsigned char*>(sent[0].data()), sent[0].size());
    ASSERT_EQ(message.kind, SyncMessage::View);
    EXPECT_EQ(message.view.values[ViewDatagram::X], 10.0);
    EXPECT_EQ(message.view.values[ViewDatagram::Y], 20.0);
    EXPECT_EQ(message.view.values[ViewDatagram::Z], 30.0);
    EXPECT_EQ(message.view.values[ViewDatagram::SCALE], pose()->getScale(0x80003f));
    EXPECT_EQ(message.view.values[ViewDatagram::EXAGGERATION],
              mainWindow->getViewManager()->getHeightExaggeration());
    ASSERT_NE(timeControl, nullptr);  // made by the main window's second pass
    EXPECT_EQ(message.view.values[ViewDatagram::RATE], timeControl->getRate());
    EXPECT_EQ(message.view.values[ViewDatagram::OFFSET], timeControl->getOffset());

    // Standing still: nothing more for a while, then the same view again
    // about once a second, for a slave that starts late.
    idleTick();
    idleTick();
    sent = sentByMaster();
    if (std::chrono::steady_clock::now() - still < ViewSynchronizer::resendInterval) {
        EXPECT_TRUE(sent.empty());
    }
    for (int i = 0; i < 2000 && sent.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        idleTick();
        sent = sentByMaster();
    }
    EXPECT_GE(std::chrono::steady_clock::now() - still, ViewSynchronizer::resendInterval);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], message.view.encode());

    // Turning: one datagram per pass while it changes.
    for (int i = 1; i <= 3; ++i) {
        Orientation turn;
        turn.o2 = 10.0 * i;
        pose()->setOrientation(turn, 0xbf0000);
        idleTick();
        sent = sentByMaster();
        ASSERT_EQ(sent.size(), 1u) << i;
        message = SyncMessage::decode(reinterpret_cast<const unsigned char*>(sent[0].data()), 88);
        EXPECT_EQ(message.view.values[ViewDatagram::HEADING], 10.0 * i);
    }

    // A paused time bar: rate 0 at the time it holds, the same at every
    // pass however the clock runs on, so that every slave shows that time.
    timeControl->setTimeAndScale(1.0e9, 3600.0);
    timeControl->stop();
    for (int i = 0; i < 3; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        idleTick();
    }
    sent = sentByMaster();
    ASSERT_FALSE(sent.empty());
    for (const std::string& bytes : sent) {
        message = SyncMessage::decode(reinterpret_cast<const unsigned char*>(bytes.data()), 88);
        EXPECT_EQ(message.view.values[ViewDatagram::RATE], 0.0);
        EXPECT_EQ(message.view.values[ViewDatagram::OFFSET], 1.0e9);
    }

    // A path of a loaded file goes whole, with the master's run.
    const std::string path = "/data/" + std::string(300, 'm') + "/survey.tqx";
    scene->sendLoadedPath(path);
    sent = sentByMaster();
    ASSERT_EQ(sent.size(), 1u);
    const std::vector<HeldSet> sets = heldSetsIn(sent);
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(sets[0].paths, std::vector<std::string>{path});
    EXPECT_EQ(sets[0].run, scene->getViewSynchronizer()->getRun());
}

TEST_F(SceneSockets, TheSlaveFollowsTheLastViewFromItsMasterHostOnly) {
    ASSERT_TRUE(scene->getViewSynchronizer()->isSlave());
    kelp::UDPSocket master;  // sends from a free port, as a master does
    master.Bind(loopback(0));

    // Three views between two passes: the third is applied.
    for (double x : {1.0, 2.0, 3.0})
        sendToSlave(master, viewAt(x).encode());
    ASSERT_TRUE(awaitLoopbackDelivery());
    idleTick();
    EXPECT_EQ(currentX(), 3.0);
    const double* position = pose()->getPosition(0x803f00);
    EXPECT_EQ(position[1], 200.0);
    EXPECT_EQ(position[2], -30.0);
    const Orientation* orientation = pose()->getOrientation(0xbf0000);
    EXPECT_EQ(orientation->o2, 45.0);   // heading
    EXPECT_EQ(orientation->o1, -20.0);  // pitch
    EXPECT_EQ(orientation->o3, 2.5);    // roll
    EXPECT_EQ(pose()->getScale(0x80003f), 0.5);
    EXPECT_EQ(mainWindow->getViewManager()->getHeightExaggeration(), 4.0f);
    // The time bar takes the master's rate and offset (an empty scene's
    // bar goes back to the wall clock at its next update).
    ASSERT_NE(timeControl, nullptr);
    Scene3D::applyMainView(viewAt(3.0));
    EXPECT_EQ(timeControl->getRate(), 2.0);
    EXPECT_EQ(timeControl->getOffset(), 1000.0);

    // Tagged 10 at another length: ignored.
    sendToSlave(master, viewAt(4.0).encode().substr(0, 87));
    ASSERT_TRUE(awaitLoopbackDelivery());
    idleTick();
    EXPECT_EQ(currentX(), 3.0);

    // From another host (127.0.0.2 is this machine too, but not the
    // master's address): dropped.
    kelp::UDPSocket stranger;
    stranger.Bind(Socket::Address("127.0.0.2", 0));
    sendToSlave(stranger, viewAt(99.0).encode());
    ASSERT_TRUE(awaitLoopbackDelivery());
    idleTick();
    EXPECT_EQ(currentX(), 3.0);

    // A stranger's datagram after the master's does not hide it.
    sendToSlave(master, viewAt(5.0).encode());
    sendToSlave(stranger, viewAt(98.0).encode());
    ASSERT_TRUE(awaitLoopbackDelivery());
    idleTick();
    EXPECT_EQ(currentX(), 5.0);

    // A path as the last datagram of a pass: the view before it is still
    // the last view, applied; the path goes to the loader (that file is
    // not there: logged).
    sendToSlave(master, viewAt(6.0).encode());
    sendToSlave(master, heldSet({"/data/" + std::string(300, 'q') + ".tqx"}));
    ASSERT_TRUE(awaitLoopbackDelivery());
    idleTick();
    EXPECT_EQ(currentX(), 6.0);

    // Every path of a pass is loaded, in the order sent, among the views.
    TempFolder folder;
    ASSERT_EQ(eval("set ::loaded {}"), TCL_OK);
    std::vector<std::string> paths;
    for (const char* name : {"first", "second", "third"})
        paths.push_back(folder.write(std::string(name) + ".tqx",
                                     std::string("<TQ><Script>lappend ::loaded ") + name +
                                         "</Script></TQ>")
                            .string());
    sendToSlave(master, heldSet({paths[0]}));
    sendToSlave(master, viewAt(7.0).encode());
    sendToSlave(master, heldSet({paths[1], paths[2]}));
    ASSERT_TRUE(awaitLoopbackDelivery());
    idleTick();
    EXPECT_STREQ(Tcl_GetVar(interp, "loaded", TCL_GLOBAL_ONLY), "first second third");
    EXPECT_EQ(currentX(), 7.0);
}

TEST_F(SceneSockets, TheMasterRepeatsThePathsItHoldsAndASlaveLoadsEachOnce) {
    ASSERT_TRUE(scene->getViewSynchronizer()->isMaster());
    TempFolder folder;
    ASSERT_EQ(eval("set ::loaded {}"), TCL_OK);
    std::vector<std::string> paths;
    for (const char* name : {"own", "sent", "missing"})
        paths.push_back(folder.write(std::string(name) + ".tqx",
                                     std::string("<TQ><Script>lappend ::loaded ") + name +
                                         "</Script></TQ>")
                            .string());
    std::filesystem::remove(paths[2]);
    sentByMaster();

    // The user's load: sent at once, then again with every path held,
    // once each, about every two seconds.
    ASSERT_EQ(eval("tq loadobject " + paths[0]), TCL_OK) << Tcl_GetStringResult(interp);
    ASSERT_EQ(eval("tq loadobject " + paths[0]), TCL_OK) << Tcl_GetStringResult(interp);
    EXPECT_STREQ(Tcl_GetVar(interp, "loaded", TCL_GLOBAL_ONLY), "own own");
    const std::vector<std::string> held = {paths[0]};
    EXPECT_EQ(scene->getViewSynchronizer()->getHeldPaths(), held);
    // A file that is not there is sent, but not held.
    EXPECT_NE(eval("tq loadobject " + paths[2]), TCL_OK);
    EXPECT_EQ(scene->getViewSynchronizer()->getHeldPaths(), held);
    const auto loaded = std::chrono::steady_clock::now();
    std::vector<std::string> datagrams;
    for (int i = 0; i < 1000 && std::chrono::steady_clock::now() - loaded <
                                    ViewSynchronizer::pathResendInterval + std::chrono::milliseconds(500);
         ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        idleTick();
        for (const std::string& bytes : sentByMaster())
            datagrams.push_back(bytes);
    }
    const std::vector<std::string> sent = pathsIn(heldSetsIn(datagrams));
    ASSERT_GE(sent.size(), 4u);
    EXPECT_EQ(sent[0], paths[0]);
    EXPECT_EQ(sent[1], paths[0]);
    EXPECT_EQ(sent[2], paths[2]);
    for (std::size_t i = 3; i < sent.size(); ++i)
        EXPECT_EQ(sent[i], paths[0]) << i;

    // As a slave: a path it loaded itself is not loaded again; another is
    // loaded once however often it comes; one that is not there yet is
    // loaded once it is.
    kelp::UDPSocket master;
    master.Bind(loopback(0));
    for (int i = 0; i < 3; ++i)
        sendToSlave(master, heldSet(paths));
    ASSERT_TRUE(awaitLoopbackDelivery());
    idleTick();
    sendToSlave(master, heldSet({paths[1]}));
    ASSERT_TRUE(awaitLoopbackDelivery());
    idleTick();
    EXPECT_STREQ(Tcl_GetVar(interp, "loaded", TCL_GLOBAL_ONLY), "own own sent");
    folder.write("missing.tqx", "<TQ><Script>lappend ::loaded missing</Script></TQ>");
    for (int i = 0; i < 2; ++i) {
        sendToSlave(master, heldSet({paths[2]}));
        ASSERT_TRUE(awaitLoopbackDelivery());
        idleTick();
    }
    EXPECT_STREQ(Tcl_GetVar(interp, "loaded", TCL_GLOBAL_ONLY), "own own sent missing");
}

// Idle passes until the master's held paths are due again, and past it.
static void idleThroughAResend(const std::function<void()>& tick) {
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start <
           ViewSynchronizer::pathResendInterval + std::chrono::milliseconds(500)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        tick();
    }
}

TEST_F(SceneSockets, AReloadedSharedFileStaysHeldTillWhatItMadeIsDeleted) {
    ASSERT_TRUE(scene->getViewSynchronizer()->isMaster());
    TempFolder folder;
    // A shared file: a reload reads it whole again, making its objects
    // anew, each under the id of the one it replaces.
    const std::string path =
        folder.write("place.x3df", "<X3D><Scene><ProtoInstance name=\"Feature\" DEF=\"harbour\"/></Scene></X3D>")
            .string();
    ASSERT_EQ(eval("tq loadobject {" + path + "}"), TCL_OK) << Tcl_GetStringResult(interp);
    // What the file made, not deleted, at the root.
    std::vector<const Object*> objects;
    const auto madeFromFile = [&] {
        std::vector<int> ids;
        objects.clear();
        ObjectCollection* root = scene->getRoot();
        if (!root->rewind())
            for (Object* object = root->currentChild(); object; object = root->nextChild())
                if (!object->isMarkedForDeletion() && object->getFileName() == path) {
                    ids.push_back(object->getId());
                    objects.push_back(object);
                }
        return ids;
    };
    const auto held = [&] {
        const auto& paths = scene->getViewSynchronizer()->getHeldPaths();
        return std::find(paths.begin(), paths.end(), path) != paths.end();
    };
    ASSERT_TRUE(held());
    const std::vector<int> first = madeFromFile();
    ASSERT_EQ(first.size(), 1u);
    const Object* firstMade = objects[0];
    ASSERT_EQ(eval("tq reloadobject " + std::to_string(first[0])), TCL_OK) << Tcl_GetStringResult(interp);
    const std::vector<int> again = madeFromFile();
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again, first);
    EXPECT_NE(objects[0], firstMade);  // made anew
    idleThroughAResend([] { idleTick(); });
    EXPECT_TRUE(held());
    // Gone from the scene: no longer repeated.
    for (int id : madeFromFile())
        ASSERT_EQ(eval("tq deleteobject " + std::to_string(id)), TCL_OK) << Tcl_GetStringResult(interp);
    idleThroughAResend([] { idleTick(); });
    EXPECT_FALSE(held());
}

TEST_F(SceneSockets, ASlaveTriesAFailedPathAgainOnlyOnceItsFileChanged) {
    ASSERT_TRUE(scene->getViewSynchronizer()->isSlave());
    TempFolder folder;
    ASSERT_EQ(eval("set ::loaded {}"), TCL_OK);
    // Its script runs, and fails: nothing in the scene loads.
    const std::string path =
        folder.write("mended.tqx", "<TQ><Script>lappend ::loaded broken; error broken</Script></TQ>")
            .string();
    kelp::UDPSocket master;
    master.Bind(loopback(0));
    const auto deliverPath = [&] {
        sendToSlave(master, heldSet({path}));
        ASSERT_TRUE(awaitLoopbackDelivery());
        idleTick();
    };
    // The master repeats it: tried once while the file stays as it is.
    for (int i = 0; i < 3; ++i)
        deliverPath();
    EXPECT_STREQ(Tcl_GetVar(interp, "loaded", TCL_GLOBAL_ONLY), "broken");
    // A file it names may have been mended meanwhile: tried again after a
    // while though the file stays as it was.
    const auto retry = Scene3D::failedPathRetry;
    Scene3D::failedPathRetry = std::chrono::milliseconds(0);
    deliverPath();
    Scene3D::failedPathRetry = retry;
    EXPECT_STREQ(Tcl_GetVar(interp, "loaded", TCL_GLOBAL_ONLY), "broken broken");
    // Mended: loaded when it comes again, and then once only.
    folder.write("mended.tqx", "<TQ><Script>lappend ::loaded mended</Script></TQ>");
    for (int i = 0; i < 3; ++i)
        deliverPath();
    EXPECT_STREQ(Tcl_GetVar(interp, "loaded", TCL_GLOBAL_ONLY), "broken broken mended");
}

TEST_F(SceneSockets, AViewSentAgainLeavesTheSlavesOwnViewAndTimeAlone) {
    ASSERT_TRUE(scene->getViewSynchronizer()->isSlave());
    ASSERT_NE(timeControl, nullptr);
    kelp::UDPSocket master;
    master.Bind(loopback(0));
    const auto deliver = [&](const ViewDatagram& view) {
        sendToSlave(master, view.encode());
        ASSERT_TRUE(awaitLoopbackDelivery());
        idleTick();
    };
    ViewDatagram view = viewAt(20.0);
    deliver(view);
    EXPECT_EQ(currentX(), 20.0);

    // The slave's user turns and moves its own view and sets its own
    // time; the master, standing still, sends the same view again.
    pose()->setPositionXYZ(-5.0, 6.0, 7.0, 0x803f00);
    timeControl->setTimeAndScale(4242.0, 1.0);
    timeControl->stop();
    for (int i = 0; i < 3; ++i)
        deliver(view);
    EXPECT_EQ(currentX(), -5.0);
    EXPECT_EQ(TimeControl::getTime(), 4242.0);
    EXPECT_EQ(timeControl->getRate(), 1.0);

    // What differs from the last view applied is taken, whichever of the
    // ten values it is: the master's time as well as its place.
    struct Change {
        ViewDatagram::Value value;
        double to;
    };
    for (const Change& change : {Change{ViewDatagram::X, 21.0}, Change{ViewDatagram::HEADING, 46.0},
                                 Change{ViewDatagram::EXAGGERATION, 3.0},
                                 Change{ViewDatagram::OFFSET, 5000.0}}) {
        SCOPED_TRACE(change.value);
        pose()->setPositionXYZ(-5.0, 6.0, 7.0, 0x803f00);
        view.values[change.value] = change.to;
        deliver(view);
        EXPECT_EQ(currentX(), view.values[ViewDatagram::X]);
        EXPECT_EQ(pose()->getOrientation(0xbf0000)->o2, view.values[ViewDatagram::HEADING]);
    }

    // A held (paused) master: rate 0 at the time it holds. The paused
    // slave takes that time and stays paused at it.
    view.values[ViewDatagram::RATE] = 0.0;
    view.values[ViewDatagram::OFFSET] = 5000.0;
    deliver(view);
    EXPECT_EQ(TimeControl::getTime(), 5000.0);
    for (int i = 0; i < 3; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        idleTick();
    }
    EXPECT_EQ(TimeControl::getTime(), 5000.0);
    EXPECT_TRUE(timeControl->isStopped());
}

// The scene keeps the projection it takes here: the tests after it clear
// it first.
TEST_F(SceneSockets, TheMasterSendsItsProjectionWithEveryPath) {
    ASSERT_TRUE(scene->getViewSynchronizer()->isMaster());
    TempFolder folder;
    const std::string path = folder.write("framed.tqx", "<TQ><Script>set ::framed 1</Script></TQ>").string();
    sentByMaster();
    ASSERT_EQ(eval("tq projection set POLAR.NORTH; tq loadobject " + path), TCL_OK)
        << Tcl_GetStringResult(interp);
    const std::string projection = scene->describeProjection();
    EXPECT_NE(projection.find("POLAR.NORTH"), std::string::npos);
    // As it loads: the path with the projection set just before.
    std::vector<HeldSet> sets = heldSetsIn(sentByMaster());
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(sets[0].projection, projection);
    EXPECT_EQ(sets[0].paths, std::vector<std::string>{path});
    // Every repeat: each datagram with the projection, the path among them.
    const auto loaded = std::chrono::steady_clock::now();
    std::vector<std::string> datagrams;
    for (int i = 0; i < 1000 && std::chrono::steady_clock::now() - loaded <
                                    ViewSynchronizer::pathResendInterval + std::chrono::milliseconds(500);
         ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        idleTick();
        for (const std::string& bytes : sentByMaster())
            datagrams.push_back(bytes);
    }
    sets = heldSetsIn(datagrams);
    ASSERT_FALSE(sets.empty());
    for (const HeldSet& set : sets)
        EXPECT_EQ(set.projection, projection);
    const std::vector<std::string> paths = pathsIn(sets);
    EXPECT_NE(std::find(paths.begin(), paths.end(), path), paths.end());
}

// A slave whose projection came from its master follows the master's
// clear: its scene is cleared, it takes the new projection and loads the
// paths again; a datagram of the scene before the clear, held up on the
// way, is of no use; a master started again in another projection is
// followed as a clear; a slave whose projection is its own user's keeps
// its scene.
TEST_F(SceneSockets, ASlaveFollowsItsMastersClearButNotWhatCameBeforeIt) {
    ASSERT_TRUE(scene->getViewSynchronizer()->isSlave());
    // The two frames as a master describes them.
    std::string utm, polar;
    for (auto [name, description] : {std::pair<const char*, std::string*>{"UTM.ZONE27", &utm},
                                     std::pair<const char*, std::string*>{"POLAR.NORTH", &polar}}) {
        ASSERT_EQ(eval(std::string("tq clearScene; tq projection set ") + name), TCL_OK);
        *description = scene->describeProjection();
    }
    ASSERT_EQ(eval("tq clearScene"), TCL_OK);
    idleTick();
    TempFolder folder;
    const auto pin = [&](const std::string& name) {
        return folder.write(name + ".point", "BEGIN POINTS 1.0 pin 1 XYZDCT origin 100 200 0\n0 0 5 1 R \"" +
                                                 name + "\"\n")
            .string();
    };
    const std::string tile = pin("tile"), other = pin("other"), own = pin("own");
    kelp::UDPSocket master;
    master.Bind(loopback(0));
    const auto deliver = [&](std::uint64_t run, std::uint32_t clears, const std::string& projection,
                             const std::vector<std::string>& paths) {
        HeldSet set;
        set.run = run;
        set.clears = clears;
        set.projection = projection;
        set.paths = paths;
        sendToSlave(master, set.encode());
        ASSERT_TRUE(awaitLoopbackDelivery());
        idleTick();
        idleTick();  // the purge of what a clear deleted
    };
    const auto idOf = [&](const char* name) {
        Object* object = scene->findObjectByName(name);
        return object && !object->isMarkedForDeletion() ? object->getId() : -1;
    };
    const auto frame = [&] { return std::string(scene->getProjectionName()); };
    const std::uint64_t run = slaveTestRun + 1;

    deliver(run, 0, utm, {tile});
    EXPECT_EQ(frame(), "UTM.ZONE27");
    const int first = idOf("tile_point");
    ASSERT_NE(first, -1);

    // The master cleared its scene and took another projection.
    deliver(run, 1, polar, {tile});
    EXPECT_EQ(frame(), "POLAR.NORTH");
    const int second = idOf("tile_point");
    EXPECT_NE(second, -1);
    EXPECT_NE(second, first);
    EXPECT_FALSE(scene->getRoot()->holdsMadeBetween(first, first + 1));

    // Before that clear, held up on the way: nothing of it is taken.
    deliver(run, 0, utm, {other});
    EXPECT_EQ(frame(), "POLAR.NORTH");
    EXPECT_EQ(idOf("other_point"), -1);
    EXPECT_EQ(idOf("tile_point"), second);

    // A master started again in another projection: cleared as well.
    deliver(run + 1, 0, utm, {tile});
    EXPECT_EQ(frame(), "UTM.ZONE27");
    EXPECT_NE(idOf("tile_point"), second);
    EXPECT_NE(idOf("tile_point"), -1);

    // The slave's user clears and sets a projection of its own: the
    // master's next clear leaves what the user made here.
    ASSERT_EQ(eval("tq clearScene; tq projection set MERCATOR.DEFAULT; tq loadobject " + own), TCL_OK)
        << Tcl_GetStringResult(interp);
    idleTick();
    const int mine = idOf("own_point");
    ASSERT_NE(mine, -1);
    deliver(run + 1, 1, polar, {other});
    EXPECT_EQ(frame(), "MERCATOR.DEFAULT");
    EXPECT_EQ(idOf("own_point"), mine);
    EXPECT_NE(idOf("other_point"), -1);
    ASSERT_EQ(eval("tq clearScene"), TCL_OK);
    idleTick();
}

// A master holding many files: a late slave loads those that wait for a
// while each pass, then shows the master's view once and answers its
// console at the next pass, however many still wait; all come, in order.
TEST_F(SceneSockets, ASlaveLoadsForAWhileEachPassAndAnswersItsConsoleBetween) {
    ASSERT_TRUE(scene->getViewSynchronizer()->isSlave());
    TempFolder folder;
    ASSERT_EQ(eval("set ::paced {}"), TCL_OK);
    // Files that take a while each, so that a pass has time for a few;
    // the script of one runs an idle pass of its own, which leaves the
    // paths that wait to the pass it runs in.
    std::vector<std::string> paths;
    std::string all;
    for (int i = 0; i < 40; ++i) {
        const std::string name = std::to_string(i);
        const std::string pass = i == 3 || i == 25 ? ".main idleCallBack; " : "";
        paths.push_back(folder.write("slow" + name + ".tqx", "<TQ><Script>after 15; " + pass +
                                                                 "lappend ::paced " + name +
                                                                 "</Script></TQ>")
                            .string());
        all += (all.empty() ? "" : " ") + name;
    }
    // An object of the slave's own user: the scene is not left empty when
    // what earlier tests deleted goes, which would put the view home.
    const std::string own =
        folder.write("own.point", "BEGIN POINTS 1.0 pin 1 XYZDCT origin 100 200 0\n0 0 5 1 R \"own\"\n").string();
    ASSERT_EQ(eval("tq loadobject " + own), TCL_OK) << Tcl_GetStringResult(interp);
    kelp::TCPSocket client;
    client.Connect(loopback(consolePort));
    client.SetNonBlocking();
    const auto received = [&] {
        std::string got;
        for (;;) {
            std::string buffer(4096, '\0');
            try {
                client.Recv(buffer);
                got += buffer;
            } catch (const Socket::WouldBlockException&) {
                return got;
            }
        }
    };
    idleTick();
    ASSERT_EQ(received(), "---   Welcome to Tethyra   ---\n");

    // The master's view, then what it holds, packed eight paths a datagram.
    kelp::UDPSocket master;
    master.Bind(loopback(0));
    const ViewDatagram view = viewAt(777.0);
    sendToSlave(master, view.encode());
    HeldSet set;
    set.run = slaveTestRun + 10;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        set.paths.push_back(paths[i]);
        if (set.paths.size() == 8 || i + 1 == paths.size()) {
            sendToSlave(master, set.encode());
            set.paths.clear();
        }
    }
    ASSERT_TRUE(awaitLoopbackDelivery());
    idleTick();
    const auto loaded = [&] {
        int count = 0;
        Tcl_Obj* list = Tcl_GetVar2Ex(interp, "paced", nullptr, TCL_GLOBAL_ONLY);
        EXPECT_EQ(Tcl_ListObjLength(interp, list, &count), TCL_OK);
        return static_cast<std::size_t>(count);
    };
    const std::size_t first = loaded();
    EXPECT_GE(first, 1u);
    EXPECT_LT(first, paths.size());
    EXPECT_EQ(scene->getWaitingPaths(), paths.size() - first);
    // Shown once the pass's loads were done.
    EXPECT_EQ(currentX(), 777.0);

    // The next pass answers the console first, while paths still wait.
    client.Send(std::string("expr 6*7\n"));
    idleTick();
    EXPECT_EQ(received(), "0\n42\n");
    EXPECT_GT(scene->getWaitingPaths(), 0u);
    for (int i = 0; i < 100 && scene->getWaitingPaths() > 0; ++i)
        idleTick();
    EXPECT_STREQ(Tcl_GetVar(interp, "paced", TCL_GLOBAL_ONLY), all.c_str());
    EXPECT_EQ(currentX(), 777.0);
    // The master repeats them: each is loaded once.
    sendToSlave(master, heldSet({paths[0], paths[1]}));
    ASSERT_TRUE(awaitLoopbackDelivery());
    idleTick();
    EXPECT_STREQ(Tcl_GetVar(interp, "paced", TCL_GLOBAL_ONLY), all.c_str());
    EXPECT_EQ(scene->getWaitingPaths(), 0u);
    ASSERT_EQ(eval("tq clearScene"), TCL_OK);
    idleTick();
}

}  // namespace

namespace {

// With every port 0 nothing is opened and a poll does nothing.
TEST(SceneSocketsOff, NoPortsNoSockets) {
    const int saved[3] = {ioPort, slavePort, masterPort};
    ioPort = slavePort = masterPort = 0;
    {
        Scene3D quiet(0, nullptr);
        quiet.InitSockets();
        EXPECT_FALSE(quiet.getConsole()->isOpen());
        EXPECT_FALSE(quiet.getViewSynchronizer()->isSlave());
        EXPECT_FALSE(quiet.getViewSynchronizer()->isMaster());
        quiet.CheckSockets();
        quiet.sendLoadedPath("/data/not/sent.tqx");
        EXPECT_EQ(quiet.getConsole()->clientCount(), 0u);
    }
    ioPort = saved[0];
    slavePort = saved[1];
    masterPort = saved[2];
}

}  // namespace
