// The scene's network services: the Tcl console and the master/slave view
// synchronisation, opened once after the configuration script and polled
// at the start of every idle pass.

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/events/EventType.h"
#include "engine/events/InputMediator.h"
#include "engine/pose/PosableStateBase.h"
#include "engine/pose/ProjectionDescription.h"
#include "engine/base/ProgramWide.h"
#include "engine/scene/Scene3D.h"
#include "engine/remote/TclConsole.h"
#include "engine/view/ToglWindow.h"
#include "engine/remote/ViewDatagram.h"
#include "engine/view/ViewManager.h"
#include "engine/view/TimeControl.h"
#include "engine/remote/ViewSynchronizer.h"
#include "engine/view/Window3D.h"
#include "ledgerline/LogScope.h"
#include "ledgerline/Logger.h"
#include "ledgerline/RepeatLimiter.h"

namespace {

// The view pose's current values, as the datagram names them.
constexpr std::uint32_t positionMask = 0x803f00;
constexpr std::uint32_t orientationMask = 0xbf0000;
constexpr std::uint32_t scaleMask = 0x80003f;

std::string textOf(const char* value) { return value ? value : ""; }

}  // namespace

void Scene3D::InitSockets() {
    LogScope scope(&theLog(), "Scene3D::InitSockets", 1);
    theLog() << "IO port: " << ioPort << complete;
    if (ioPort != 0)
        console->open(textOf(ioAddress), ioPort);
    if (slavePort != 0)
        viewSync->openSlave(textOf(slaveAddress), slavePort, textOf(slaveMaster));
    if (masterPort != 0)
        viewSync->openMaster(textOf(masterAddress), masterPort);
}

void Scene3D::CheckSockets() {
    LogScope scope(&theLog(), "Scene3D::CheckSockets", 1);
    // What a repeating device had left out is told of once its interval
    // ends, also when the device has stopped.
    RepeatLimiter::shared().tellLeftOut();
    console->poll(ToglWindow::getMainInterp());

    // A load that runs an idle pass of its own (a scene's script calling
    // update) leaves what came meanwhile, and the paths that wait, to the
    // next pass, so that the order holds.
    if (!followingMaster) {
        followingMaster = true;
        followMaster();
        followingMaster = false;
    }

    if (viewSync->isMaster()) {
        // Set or created: every datagram of what is held carries it.
        viewSync->setProjection(describeProjection());
        // One walk of the scene answers for every held file, and is made
        // only when a round asks.
        SceneHoldings holdings;
        viewSync->resendHeldPaths([&](const std::string& key) { return stillHolds(key, holdings); });
        ViewDatagram view;
        if (readMainView(view))
            viewSync->sendView(view);
    }
}

void Scene3D::followMaster() {
    // Every held set is taken in the order the master sent them: its
    // projection and a clear at once, its paths to wait their turn. Of the
    // views only the last is shown, once the pass's loads are done.
    std::vector<std::string> datagrams;
    std::optional<ViewDatagram> newView;
    if (viewSync->receiveAll(datagrams)) {
        for (const std::string& datagram : datagrams) {
            const SyncMessage message = SyncMessage::decode(
                reinterpret_cast<const unsigned char*>(datagram.data()), datagram.size());
            switch (message.kind) {
            case SyncMessage::View: newView = message.view; break;
            case SyncMessage::Held: followHeldSet(message.held); break;
            case SyncMessage::Refused: viewSync->reportRefused(message.reason); break;
            case SyncMessage::Nothing: break;
            }
        }
    }
    // A pass loads for a while, then draws and answers its console: the
    // rest waits for the next pass, however many paths the master holds.
    const bool loaded =
        !waitingPaths.empty() && loadWaitingPaths(std::chrono::steady_clock::now() + syncedLoadsPerPass);
    if (newView && viewSync->isNewView(*newView) && applyMainView(*newView)) {
        viewSync->viewApplied(*newView);
    } else if (loaded) {
        // What the files set (a scene's script moving the view or the
        // time, a first object the view was put on) is not the master's:
        // back to the master's view at once, as the master sends it again
        // only once it changes. A view that stayed the master's is left
        // alone: the pass draws what was loaded as it draws anyway.
        const ViewDatagram* view = viewSync->getLastApplied();
        ViewDatagram shown;
        if (view && (!readMainView(shown) || !shown.sameAs(*view)))
            applyMainView(*view);
    }
}

bool Scene3D::loadWaitingPaths(std::chrono::steady_clock::time_point until) {
    bool loaded = false;
    do {
        const std::string path = std::move(waitingPaths.front());
        waitingPaths.pop_front();
        waitingSet.erase(path);
        loaded = loadSyncedPath(path) || loaded;
    } while (!waitingPaths.empty() && std::chrono::steady_clock::now() < until);
    return loaded;
}

void Scene3D::sendLoadedPath(const std::string& path) {
    // The projection as it is now, also one a script set just before.
    viewSync->setProjection(describeProjection());
    viewSync->sendPath(path);
}

void Scene3D::followHeldSet(const HeldSet& set) {
    // A projection of this viewer's own user is kept, and so is its scene.
    const bool ownProjection = currentProjection.get() && !projectionFromMaster;
    bool clearHere = false;
    const char* why = "";
    switch (viewSync->placeHeldSet(set)) {
    case ViewSynchronizer::Arrival::Stale:
        // Held up on the way past a clear: its paths are the old scene's.
        return;
    case ViewSynchronizer::Arrival::Cleared:
        clearHere = !ownProjection;
        why = "The master's scene was cleared";
        break;
    case ViewSynchronizer::Arrival::Restarted:
    case ViewSynchronizer::Arrival::Current:
        // The master's frame is no longer the one it gave this scene (a
        // master started again in another, one followed after another
        // fell silent, a clear not heard): what this scene holds stands
        // elsewhere.
        clearHere = projectionFromMaster && namesAnotherProjection(set.projection);
        why = "The master's projection is no longer the one this scene took from it";
        break;
    }
    if (clearHere)
        followMastersClear(why);
    if (!set.projection.empty())
        takeSyncedProjection(set.projection);
    // Each path waits once: the master repeats what it holds, and a path
    // loaded already costs no more than a look when it comes again.
    for (const std::string& path : set.paths) {
        if (waitingPaths.size() >= maxWaitingPaths)
            break;
        if (waitingSet.insert(path).second)
            waitingPaths.push_back(path);
    }
}

bool Scene3D::namesAnotherProjection(const std::string& description) const {
    // A description that cannot be read names none: it clears nothing.
    ProjectionDescription read;
    std::string problem;
    ProjectionSpec* current = currentProjection.get();
    return current && !description.empty() && read.parse(description, problem) &&
           !read.describes(*current);
}

void Scene3D::followMastersClear(const std::string& why) {
    clear();
    // What the master's paths made is loaded again as they come; what
    // made no object (a texture, notes, a scene of scripts) stays.
    for (auto loaded = loadedPaths.begin(); loaded != loadedPaths.end();) {
        if (loaded->second)
            loaded = loadedPaths.erase(loaded);
        else
            ++loaded;
    }
    failedPaths.clear();
    projectionRefused.clear();
    // What waited was the old scene's.
    waitingPaths.clear();
    waitingSet.clear();
    viewSync->reportFollowed(why + ": this scene is cleared, and what the master holds now is "
                                   "loaded again");
}

// The master's projection, which comes with its paths: taken as `tq projection
// set` takes one, so that what the paths load stands where it stands on
// the master. A scene that has another keeps it, and the log says so.
void Scene3D::takeSyncedProjection(const std::string& description) {
    std::string problem;
    if (applyProjection(description, problem)) {
        projectionRefused.clear();
        return;
    }
    // The master repeats it: told once; a master's host sending one
    // description after another is told of as a repeating fault.
    if (description == projectionRefused)
        return;
    projectionRefused = description;
    viewSync->reportRefused("projection not taken, and what the master loads may stand elsewhere "
                            "here: " + problem);
}

bool Scene3D::readMainView(ViewDatagram& view) {
    Window3D* window = mainWindow;
    ViewManager* manager = window ? window->getViewManager() : nullptr;
    PosableStateBase* pose = window ? window->getPoseState() : nullptr;
    if (!manager || !pose)
        return false;
    if (const double* position = pose->getPosition(positionMask)) {
        view.values[ViewDatagram::X] = position[0];
        view.values[ViewDatagram::Y] = position[1];
        view.values[ViewDatagram::Z] = position[2];
    }
    if (const Orientation* orientation = pose->getOrientation(orientationMask)) {
        view.values[ViewDatagram::HEADING] = orientation->o2;
        view.values[ViewDatagram::PITCH] = orientation->o1;
        view.values[ViewDatagram::ROLL] = orientation->o3;
    }
    view.values[ViewDatagram::SCALE] = pose->getScale(scaleMask);
    view.values[ViewDatagram::EXAGGERATION] = manager->getHeightExaggeration();
    // Without a time bar, the values a new one starts with. A time that
    // does not run with the wall clock is rate 0 at its time: held (paused,
    // dragged, stepped by a recording), its offset would otherwise move
    // with every frame's clock, and each slave would show it shifted by its
    // own clock's lag times the rate; clocked by a live source (the time of
    // a GPS's last fix), rate 1 and offset 0 would show each slave's wall
    // clock.
    view.values[ViewDatagram::RATE] = timeControl ? timeControl->getRate() : 1.0;
    view.values[ViewDatagram::OFFSET] = timeControl ? timeControl->getOffset() : 0.0;
    if (timeControl && !timeControl->runsWithWallClock()) {
        view.values[ViewDatagram::RATE] = 0.0;
        view.values[ViewDatagram::OFFSET] = TimeControl::getTime();
    }
    return true;
}

bool Scene3D::applyMainView(const ViewDatagram& view) {
    Window3D* window = mainWindow;
    ViewManager* manager = window ? window->getViewManager() : nullptr;
    PosableStateBase* pose = window ? window->getPoseState() : nullptr;
    if (!manager || !pose)
        return false;
    // A view locked to an object (a double click on a ship) lets it go:
    // held, the lock would carry the master's view along with the object.
    manager->resetLock();
    const double* values = view.values;
    pose->setPositionXYZ(values[ViewDatagram::X], values[ViewDatagram::Y], values[ViewDatagram::Z],
                         positionMask);
    Orientation orientation;
    orientation.kind = ORIENTATION_PITCH_HEADING;
    orientation.o0 = 0;
    orientation.o1 = values[ViewDatagram::PITCH];
    orientation.o2 = values[ViewDatagram::HEADING];
    orientation.o3 = values[ViewDatagram::ROLL];
    pose->setOrientation(orientation, orientationMask);
    pose->setScale(values[ViewDatagram::SCALE], scaleMask);
    if (timeControl)
        timeControl->setOffsetAndScale(values[ViewDatagram::OFFSET], values[ViewDatagram::RATE]);
    manager->setHeightExaggeration(static_cast<float>(values[ViewDatagram::EXAGGERATION]));
    InputMediator::getInternal()->trigger(sceneChangedEvent());
    return true;
}
