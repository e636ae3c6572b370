// The scene's door to files: the loader that decides by a file's extension
// what a file is, the reader of scene files (XML with the root TQ, plain or
// in the global attribute "tqx" of a netCDF file) and of their Texture,
// Script and Animator elements, and the two scene writers.

#include <sys/stat.h>
#include <tcl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <system_error>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/base/NetcdfFile.h"
#include "engine/base/NetcdfLibrary.h"
#include "engine/view/Notes.h"
#include "engine/scene/FileSavers.h"
#include "engine/scene/Object.h"
#include "engine/scene/ObjectCollection.h"
#include "engine/scene/ObjectTypeRegistry.h"
#include "engine/pose/PosableStateBase.h"
#include "engine/pose/ProjectionDescription.h"
#include "engine/remote/ViewSynchronizer.h"
#include "engine/base/ProgramWide.h"
#include "engine/scene/Scene3D.h"
#include "engine/scene/SceneLoadScope.h"
#include "engine/scene/SceneTextureNames.h"
#include "engine/base/TclWordList.h"
#include "engine/scene/ScenePaths.h"
#include "engine/view/ToglWindow.h"
#include "engine/view/Window3D.h"
#include "interactors/Animator.h"
#include "kelp/ReplacingName.h"
#include "kelp/Xml.h"
#include "kelp/XmlEscape.h"
#include "ledgerline/LogSafe.h"
#include "ledgerline/LogScope.h"
#include "ledgerline/Logger.h"
#include "textures/TextureMap.h"
#include "utilities/NetcdfHeaderCheck.h"
#include "utilities/RegularFile.h"
#include "utilities/ReplacingFile.h"
#include "utilities/SpareRoom.h"

namespace {

constexpr std::uint32_t currentScaleMask = 0x80003f;
constexpr std::uint32_t homeScaleMask = 0x40003f;
// The room a load leaves whatever it needs.
constexpr std::size_t kRoomToSpare = std::size_t(32) << 20;

using scenePaths::extensionOf;
using scenePaths::joined;


}  // namespace

// --- the guard against scene files that include themselves ---

Scene3D::FileGuard::FileGuard(const std::string& path) {
    std::error_code failed;
    std::filesystem::path canonical = std::filesystem::weakly_canonical(path, failed);
    const std::string wanted = failed ? path : canonical.generic_string();
    if (!filesBeingRead.insert(wanted).second) {
        theLog() << "Refusing to read " << logSafe(Persistence::nativeOf(path))
                 << " again while it is being read (a scene that includes itself)" << complete;
        return;
    }
    key = wanted;
    // The names its Texture elements give, seen through those of the file
    // that includes it.
    auto names = std::make_shared<SceneTextureNames>();
    names->outer = textureNamesBeingRead();
    textureNamesOfFiles.push_back(std::move(names));
    namesPushed = true;
}

Scene3D::FileGuard::~FileGuard() {
    if (namesPushed)
        textureNamesOfFiles.pop_back();
    if (!key.empty())
        filesBeingRead.erase(key);
}

// --- loading ---

namespace {

// Why the path cannot be loaded as a file; empty when it names a regular
// file that opens for reading. Only a regular file is opened: opening a
// FIFO would hold the viewer until something writes into it.
std::string unreadableBecause(const std::string& path) {
    std::error_code failed;
    const std::filesystem::file_status status = std::filesystem::status(path, failed);
    if (failed || std::filesystem::is_directory(status))
        return "cannot open file";
    if (!std::filesystem::is_regular_file(status))
        return "not a regular file";
    FILE* file = openReadRegular(path);
    if (!file)
        return "cannot open file";
    std::fclose(file);
    return {};
}

}  // namespace

std::chrono::milliseconds Scene3D::failedPathRetry{std::chrono::minutes(2)};

Scene3D::FileStamp Scene3D::stampOf(const std::string& path) {
    std::error_code failed;
    FileStamp stamp;
    stamp.size = std::filesystem::file_size(path, failed);
    if (failed)
        stamp.size = 0;
    const std::filesystem::file_time_type modified = std::filesystem::last_write_time(path, failed);
    if (!failed)
        stamp.modified = static_cast<long long>(modified.time_since_epoch().count());
    stamp.tried = std::chrono::steady_clock::now();
    return stamp;
}

// Every load comes through here (tq loadobject and File > Open, the files
// of the command line, a scene's elements, a master's paths): a load that
// cannot get its memory is refused here, and what it made goes again.
Object* Scene3D::LoadObject(const std::string& path, Tcl_Interp* interp, const char* label,
                            bool sendToSlaves, ObjectCollection* target) {
    Object* object = nullptr;
    const int firstId = Persistence::idsGiven();
    // Named before the load, by where the file is now: a scene's script,
    // or the user later, may change the working folder, and what the load
    // makes (the objects' file names, the names its scene gives, joined
    // with its folder) keeps naming what was loaded. Slaves get the path
    // as the user named it, made absolute, its links left to resolve on
    // each machine (a share mounted through links of each machine's own);
    // the resolved name tells the same file reached by two paths.
    const std::string named = scenePaths::absoluteAsNamed(Persistence::nativeOf(path));
    std::string sentPath, key;
    if (sendToSlaves) {
        sentPath = named;
        key = scenePaths::nameForScene(named, {});
    }
    runLoad(named, [&] { object = loadFileByKind(named, interp, label, sentPath, target); });
    if (sendToSlaves && lastLoadTookFile)
        keepLoadedPath(key, sentPath, firstId, object);
    return object;
}

// Only a load that took: a master repeats a path its slaves can load to
// hold what it holds, and a slave loads the master's path when it failed
// here.
void Scene3D::keepLoadedPath(const std::string& key, const std::string& sentPath, int firstId,
                             const Object* object) {
    // The object returned is not in the scene yet: its caller adds it.
    const int end = Persistence::idsGiven();
    const bool made = object || root.holdsMadeBetween(firstId, end);
    loadedPaths[key] = made;
    if (!viewSync->isMaster())
        return;
    HeldLoad& held = heldLoads[key];
    if (made)
        held.made.emplace_back(firstId, end);
    else
        held.lasting = true;
    viewSync->holdPath(key, sentPath);
}

bool Scene3D::stillHolds(const std::string& key, SceneHoldings& scene) {
    const auto held = heldLoads.find(key);
    if (held == heldLoads.end() || held->second.lasting)
        return true;
    if (!scene.walked) {
        root.collectLiveIds(scene.liveIds);
        std::sort(scene.liveIds.begin(), scene.liveIds.end());
        scene.walked = true;
    }
    for (const auto& [first, end] : held->second.made) {
        const auto found = std::lower_bound(scene.liveIds.begin(), scene.liveIds.end(), first);
        if (found != scene.liveIds.end() && *found < end)
            return true;
    }
    // What a reload of a generated scene file made again has new ids but
    // the same file. The scene's files are named once a round, each name
    // resolved once, whatever number of held paths lost their objects:
    // a user who deletes a thousand files' objects waits for one walk.
    if (!scene.named) {
        std::vector<std::pair<int, std::string>> files;
        root.collectLiveFiles(files);
        std::unordered_map<std::string, std::string> resolved;
        for (const auto& [id, name] : files) {
            auto [at, added] = resolved.try_emplace(name);
            if (added)
                at->second = scenePaths::nameForScene(Persistence::nativeOf(name), {});
            scene.idsByFile[at->second].push_back(id);
        }
        scene.named = true;
    }
    const auto named = scene.idsByFile.find(key);
    if (named == scene.idsByFile.end()) {
        heldLoads.erase(held);
        return false;
    }
    // Held by what was made again: the next round finds it by its ids.
    std::vector<int> ids = named->second;
    std::sort(ids.begin(), ids.end());
    auto& made = held->second.made;
    made.clear();
    for (const int id : ids) {
        if (!made.empty() && made.back().second == id)
            made.back().second = id + 1;
        else
            made.emplace_back(id, id + 1);
    }
    return true;
}

bool Scene3D::runLoad(const std::string& path, const std::function<void()>& load) {
    const int firstId = Persistence::idsGiven();
    const std::size_t animatorsMark = animatorsLoaded.size();
    const std::size_t rootStatesMark = rootStatesBefore.size();
    const int scriptsBefore = scriptsRunByLoads;
    TextureMap* textureBefore = currentTexture;
    const bool hadProjection = currentProjection.get() != nullptr;
    // The outermost load is refused with room to spare: it runs with room
    // held back, given up as it ends, so that under an address-space limit
    // what comes next (the GL driver compiling a kind of drawing it had not
    // drawn yet, the dialog, a small file) has room of its own. A load that
    // took the last of it left the viewer to end in the driver. When that
    // much is not left (after an earlier refusal), as much as there is.
    // The same room covers the refusal's way back: what the load made is
    // freed by destructors that may need memory themselves.
    std::optional<SpareRoom> room;
    if (loadsRunning == 0) {
        // Each outermost load tells what of its scenes brought nothing.
        elementsLeftOut.clear();
        elementsLeftOutUnnamed = 0;
        room.emplace(kRoomToSpare, kRoomToSpare / 8);
        room->coverTeardown();
    }
    loadOutOfMemory = false;
    ++loadsRunning;
    try {
        load();
        // Kept for a refusal of a load around this one until the outermost
        // has taken.
        if (--loadsRunning == 0) {
            animatorsLoaded.clear();
            rootStatesBefore.clear();
        }
        return true;
    } catch (const std::bad_alloc&) {
        SpareRoom::teardownBegun();
        --loadsRunning;
    }
    room.reset();
    takeBackLoad(firstId, animatorsMark, rootStatesMark, textureBefore);
    // The projection its scene file or its data gave the scene goes with
    // them.
    if (!hadProjection)
        setProjection(nullptr, true);
    // What the refused load had taken is free again: back to the system as
    // far as it goes, to be mapped afresh by whatever needs it.
    if (loadsRunning == 0)
        SpareRoom::giveBackFreed();
    if (Persistence::getProgress() >= 0.0)
        root.hideProgress();
    lastLoadTookFile = false;
    loadOutOfMemory = true;
    loadProblem = "out of memory: the viewer could not get the memory the file needs";
    if (const int ran = scriptsRunByLoads - scriptsBefore; ran > 0)
        loadProblem += ran == 1 ? "; a script of the scene had run already, and what it did stays"
                                : "; " + std::to_string(ran) +
                                      " scripts of the scene had run already, and what they did stays";
    theLog() << "Load error, out of memory: " << logSafe(Persistence::nativeOf(path)) << complete;
    return false;
}

void Scene3D::takeBackLoad(int firstId, std::size_t animatorsMark, std::size_t rootStatesMark,
                           TextureMap* textureBefore) {
    // The object being read was freed on the way out; what a scene file's
    // elements had added before leaves the scene now, with its place in
    // the object list and the address tree, so that the viewer has its
    // memory back. A dialog the reader left open closes.
    if (root.markMadeSince(firstId))
        root.purgeDeleted();
    // Its animators stop driving their targets, which thaw; newest first.
    while (animatorsLoaded.size() > animatorsMark) {
        Watch<Interactor> made = animatorsLoaded.back();
        animatorsLoaded.pop_back();
        if (Interactor* animator = made.get())
            animator->release();
    }
    // The textures it listed (ids run on from the objects'; one that is an
    // object went with it).
    std::vector<TextureMap*> made;
    for (TextureMap* texture : textures)
        if (texture->getId() >= firstId && !dynamic_cast<Object*>(texture))
            made.push_back(texture);
    const bool defaultMade =
        std::find(made.begin(), made.end(), currentTexture) != made.end();
    for (TextureMap* texture : made)
        dropTexture(texture);
    if (defaultMade && textureBefore &&
        std::find(textures.begin(), textures.end(), textureBefore) != textures.end()) {
        currentTexture = textureBefore;
        root.refreshTexture(currentTexture);
    }
    // The background and view scale its scene had set, oldest state last.
    while (rootStatesBefore.size() > rootStatesMark) {
        const RootState state = rootStatesBefore.back();
        rootStatesBefore.pop_back();
        ToglWindow::setBackgroundColor(state.background[0], state.background[1],
                                       state.background[2]);
        Window3D* window = mainWindow;
        if (PosableStateBase* view = window ? window->getPoseState() : nullptr; view && state.hadView) {
            view->setScale(state.scale[0], currentScaleMask);
            view->setScale(state.scale[1], homeScaleMask);
        }
    }
}

Object* Scene3D::loadFileByKind(const std::string& path, Tcl_Interp* interp, const char* label,
                                const std::string& sentPath, ObjectCollection* target) {
    Logger& log = theLog();
    LogScope scope(&log, "Scene3D::LoadObject", 2);
    lastLoadTookFile = false;
    loadProblem.clear();
    log.setLevel(1);
    const std::string native = Persistence::nativeOf(path);
    // A file's name is outside text (a master's path, a name on a share).
    const std::string named = logSafe(native);
    log << named << complete;
    if (!sentPath.empty() && masterPort != 0)
        sendLoadedPath(sentPath);

    // Said before anything tries the file: every reader would fail on it,
    // each in its own words.
    loadProblem = unreadableBecause(native);
    // A save of it that did not end left its old bytes in a copy: what it
    // holds now may be half new and half old.
    if (loadProblem.empty())
        if (const std::string copy = kelp::ReplacingName::InterruptedCopy(native); !copy.empty())
            loadProblem = kelp::ReplacingName::InterruptedText(copy, true);
    if (!loadProblem.empty()) {
        log << "Load error, " << loadProblem << ": " << named << complete;
        log << "No object loaded!" << complete;
        return nullptr;
    }
    const std::string extension = extensionOf(path);
    if (extension.empty()) {
        loadProblem = "no object type reads a file without an extension";
        log << "No object loaded!" << complete;
        return nullptr;
    }
    if (extension == ".tqn" || extension == ".tqx") {
        if (LoadXML(path, interp, target)) {
            lastLoadTookFile = true;
            loadProblem.clear();
            return nullptr;
        }
        // LoadXML has said why; the other kinds below do not take these
        // extensions. Its elements' own loads may have taken.
        lastLoadTookFile = false;
        log << "No object loaded!" << complete;
        return nullptr;
    }
    if (extension == ".tqnotes") {
        Window3D* window = mainWindow;
        if (Notes* notes = window ? window->getNotes() : nullptr) {
            lastLoadTookFile = notes->open(path) == 0;
            if (!lastLoadTookFile)
                loadProblem = "not a notes file that can be read";
        } else {
            loadProblem = "no notes to load it into";
            log << "No notes to load " << named << " into" << complete;
        }
        return nullptr;
    }
    std::string textureProblem;
    if (TextureMap* kind = TextureMap::createFromFile(path)) {
        delete kind;
        const TextureListing listing = listTextureFile(path);
        if (listing.added) {
            lastLoadTookFile = true;
            return nullptr;
        }
        if (listing.texture) {
            lastLoadTookFile = false;
            loadProblem = "it is listed already, as " + std::to_string(listing.texture->getId()) + " - " +
                          listing.texture->getName();
            log << "Texture " << native << " is listed already, as " << listing.texture->getName() << complete;
            return nullptr;
        }
        textureProblem = listing.problem;
    }
    // Owned here until it has loaded: a reader that runs out of memory
    // leaves no half object behind.
    std::unique_ptr<Object> object(ObjectTypeRegistry::createByExtension(extension));
    if (!object) {
        // A texture kind that took the extension and refused the file has
        // said why.
        loadProblem = textureProblem.empty() ? "no object type reads " + extension : textureProblem;
        log << "No object loaded!" << complete;
        return nullptr;
    }
    // Stamped before it is read: a change while it reads is a change
    // since it read the file.
    const std::optional<FileSavers::Stamp> before = FileSavers::stampOf(path);
    if (object->setFileName(path) != 0 || object->Load() != 0) {
        // The reader's own message when it left one (a bad line, a wrong
        // header), else which reader refused the file.
        loadProblem = object->getLastError();
        if (loadProblem.empty())
            loadProblem = std::string("not a ") + object->typeName() + " file that can be read";
        lastLoadTookFile = false;
        return nullptr;
    }
    FileSavers::read(*object, before);
    // Before a scene element or the user places or sets it: a reload
    // hands over what was changed since.
    object->noteFileGiven();
    if (label)
        object->setName(label);
    lastLoadTookFile = true;
    return object.release();
}

bool Scene3D::LoadXML(const std::string& path, Tcl_Interp* interp, ObjectCollection* target) {
    Logger& log = theLog();
    LogScope scope(&log, "Scene3D::LoadXML", 1);
    const std::string native = Persistence::nativeOf(path);
    FileGuard guard(path);
    if (!guard.entered()) {
        loadProblem = "the scene includes itself";
        return false;
    }
    // Names between elements resolve once the whole file has been read.
    SceneLoadScope sceneLoad;

    kelp::Xml xml;
    // Open for the whole load: the scene's elements may read the file. A
    // file that cannot be netCDF (a plain XML scene) leaves the library
    // unopened.
    // Shared: an element that reads the file later keeps it open.
    std::string cutShort;
    std::shared_ptr<NetcdfFile> netcdf =
        netcdfSignaturePossible(path) ? NetcdfFile::openShared(path, &cutShort) : nullptr;
    int sceneNcid = -1;
    if (!cutShort.empty()) {
        loadProblem = cutShort;
        log << cutShort << complete;
        return false;
    }
    if (netcdf) {
        std::string text, problem;
        if (!netcdf->readGlobalText("tqx", text, kelp::Xml::maxDocumentBytes, &problem) ||
            !xml.parseText(text)) {
            if (xml.ranOutOfMemory())
                throw std::bad_alloc();
            loadProblem = problem.empty() ? "no scene (tqx attribute) in the netCDF file"
                                          : "the netCDF file's tqx attribute " + problem;
            log << "tqx attribute not found in netCDF file: " << logSafe(native);
            if (!problem.empty())
                log << " (it " << problem << ")";
            log << complete;
            return false;
        }
        sceneNcid = netcdf->id();
    } else {
        if (!xml.parse(path)) {
            // A scene too large for the memory left is no fault of the file.
            if (xml.ranOutOfMemory())
                throw std::bad_alloc();
            loadProblem = "not a netCDF or XML file";
            log << "Not a netCDF or xml file: " << logSafe(native) << complete;
            return false;
        }
    }
    if (xml.docName() != "TQ") {
        loadProblem = "not a scene (no TQ root element)";
        log << "TQ root not found in xml file: " << logSafe(native) << complete;
        return false;
    }
    loadProblem = refusedProjection(xml);
    if (!loadProblem.empty()) {
        log << "Not loaded: " << native << ": " << loadProblem << complete;
        return false;
    }
    ObjectCollection* into = target ? target : &root;
    const bool firstScene = into == &root && root.isEmpty();
    if (xml.hasProperty("bgcolor") || xml.hasProperty("scale")) {
        // A refusal of the scene puts them back.
        RootState before{};
        const float* background = ToglWindow::getBackgroundColor();
        std::copy(background, background + 3, before.background);
        Window3D* window = mainWindow;
        if (PosableStateBase* view = window ? window->getPoseState() : nullptr) {
            before.scale[0] = view->getScale(currentScaleMask);
            before.scale[1] = view->getScale(homeScaleMask);
            before.hadView = true;
        }
        if (loadsRunning > 0)
            rootStatesBefore.push_back(before);
    }
    applyRootAttributes(xml);
    Object* last = nullptr;
    int taken = 0;
    if (xml.childNode())
        last = into->readElements(xml, Persistence::directoryOf(path), sceneNcid, &taken);
    // Elements that failed have said so; what the others loaded stays, and
    // the scene counts as loaded when any element took.
    if (taken == 0) {
        loadProblem = "nothing in the scene loaded";
        return false;
    }
    postAddObject(last);
    if (firstScene && last)
        placeViewOn(last);
    return true;
}

std::string Scene3D::refusedProjection(kelp::Xml& xml) {
    const kelp::Xml::Place start = xml.place();
    std::string clash;
    // The writers put it first; a scene written by hand may have it later.
    for (bool more = xml.childNode(); more && clash.empty(); more = xml.nextNode()) {
        if (xml.nodeName() != "Projection")
            continue;
        ProjectionDescription description;
        std::string malformed;
        // One that is no description is the element reader's to refuse.
        if (description.read(xml, malformed))
            clash = description.clashWith(currentProjection.get());
    }
    xml.restore(start);
    if (clash.empty())
        return {};
    return "the scene's places are in " + clash +
           ": nothing of it was loaded, as its places would be taken in the wrong projection. "
           "Clear this viewer's scene first (tq clearScene), or open the scene in another viewer";
}

namespace {

// Past so many, the elements that brought nothing are counted, not named:
// a scene of thousands of missing files still answers in a dialog.
constexpr std::size_t maxLeftOutNamed = 20;

}  // namespace

void Scene3D::noteLeftOut(const std::string& what, const std::string& why) {
    const std::string line = what + ": " + (why.empty() ? std::string("it brought nothing") : why);
    theLog() << "Not loaded: " << line << complete;
    if (elementsLeftOut.size() < maxLeftOutNamed)
        elementsLeftOut.push_back(line);
    else
        ++elementsLeftOutUnnamed;
}

std::string Scene3D::lastLoadLeftOut() const {
    std::string lines;
    for (const std::string& line : elementsLeftOut)
        lines += (lines.empty() ? "" : "\n") + line;
    if (elementsLeftOutUnnamed > 0)
        lines += "\nand " + std::to_string(elementsLeftOutUnnamed) + " more elements that brought nothing";
    return lines;
}

void Scene3D::applyRootAttributes(kelp::Xml& xml) {
    float colour[3];
    if (xml.getFloatTriple(colour, "bgcolor"))
        ToglWindow::setBackgroundColor(colour[0], colour[1], colour[2]);
    std::string text;
    if (!xml.getString(text, "scale"))
        return;
    float numerator = 0.0f;
    float denominator = 1.0f;
    const int read = std::sscanf(text.c_str(), "%f:%f", &numerator, &denominator);
    const double scale = read >= 1 ? static_cast<double>(numerator) / denominator : 0.0;
    if (read < 1 || !(denominator > 0.0f) || !(scale > 0.0) || !std::isfinite(scale)) {
        theLog() << "Ignoring the scene's scale \"" << text
                 << "\": it is not a positive number or ratio" << complete;
        return;
    }
    Window3D* window = mainWindow;
    PosableStateBase* view = window ? window->getPoseState() : nullptr;
    if (!view)
        return;
    // The window's zoom is its view's current scale; then the home scale.
    view->setScale(scale, currentScaleMask);
    view->setScale(scale, homeScaleMask);
}

bool Scene3D::LoadXMLTexture(kelp::Xml& xml, const std::string& directory, int) {
    LogScope scope(&theLog(), "Scene3D::LoadXMLTexture", 1);
    std::string file;
    if (!xml.getFilename(file, "filename", directory)) {
        theLog() << "XML texture support still under construction..." << complete;
        elementProblem = "it names no file";
        return false;
    }
    std::string label;
    xml.getString(label, "label");
    // Listed as every table is: the file listed already keeps its entry,
    // another file of a listed name gets a name of its own. The scene's
    // elements name it by the name the element wanted.
    const TextureListing listing = listTextureFile(joined(directory, file), label);
    TextureMap* texture = listing.texture;
    if (!texture) {
        elementProblem = listing.problem.empty() ? "not a texture that can be read" : listing.problem;
        return false;
    }
    if (!textureNamesOfFiles.empty())
        textureNamesOfFiles.back()->listedAs.emplace(listing.wanted, texture->getName());
    if (xml.hasProperty("default")) {
        currentTexture = texture;
        root.refreshTexture(texture);
    }
    return true;
}

Tcl_Interp* Scene3D::scriptInterpreter = nullptr;

bool Scene3D::LoadXMLScript(kelp::Xml& xml, const std::string& directory, int) {
    Tcl_Interp* tcl = scriptInterpreter ? scriptInterpreter : ToglWindow::getMainInterp();
    if (!tcl)
        return false;
    bool ran = false;
    std::string file;
    if (xml.getFilename(file, "filename", directory)) {
        const std::string path = Persistence::nativeOf(joined(directory, file));
        Tcl_SetVar(tcl, "tqSourceFile", path.c_str(), TCL_GLOBAL_ONLY);
        // Counted before it runs: whatever it does, it cannot be taken back.
        ++scriptsRunByLoads;
        const int code = evalWordList(tcl, {"source", path});
        if (code == TCL_ERROR) {
            elementProblem = std::string("the script failed: ") + Tcl_GetStringResult(tcl);
            Tcl_BackgroundException(tcl, code);
        }
        ran = code == TCL_OK;
    }
    std::string text;
    if (xml.getString(text, "") && !text.empty()) {
        // The element's text is a script: running it is its purpose.
        ++scriptsRunByLoads;
        const int code = Tcl_EvalEx(tcl, text.c_str(), static_cast<int>(text.size()), TCL_EVAL_GLOBAL);
        if (code == TCL_ERROR) {
            elementProblem = std::string("the script failed: ") + Tcl_GetStringResult(tcl);
            Tcl_BackgroundException(tcl, TCL_ERROR);
        }
        ran = ran || code == TCL_OK;
    }
    if (!ran && elementProblem.empty())
        elementProblem = "it names no script";
    return ran;
}

bool Scene3D::LoadXMLAnimator(kelp::Xml& xml, const std::string& directory, int) {
    std::string type;
    if (!xml.getString(type, "type")) {
        std::fputs("No animator type given in XML Animator tag!\n", stderr);
        elementProblem = "it names no animator type";
        return false;
    }
    // Its place among what a refusal takes back is made first: once the
    // animator is made, nothing more is asked of the memory to keep it.
    if (loadsRunning > 0)
        animatorsLoaded.emplace_back();
    Animator* animator = createAnimator(type.c_str());
    if (!animator) {
        std::fprintf(stderr, "Invalid Animator type %s in XML file.\n", type.c_str());
        elementProblem = "no animator is of the type " + type;
        return false;
    }
    if (loadsRunning > 0)
        animatorsLoaded.back() = animator;
    animator->LoadXML(xml);
    return true;
}

bool Scene3D::LoadXMLProjection(kelp::Xml& xml, const std::string&, int) {
    ProjectionDescription description;
    std::string problem;
    if (description.read(xml, problem) && applyProjection(description, problem))
        return true;
    // The scene's places are then taken as the projection the scene has,
    // or the one its data choose: the user is told.
    theLog() << "Warning: the scene file's projection is not taken: " << problem << complete;
    elementProblem = "the scene's projection is not taken: " + problem;
    return false;
}

// --- writing ---

namespace {

// Whether a texture is read from a file (a table made from the built-in
// default has none): only those are written to scenes.
bool fromFile(TextureMap* texture) {
    std::error_code failed;
    return !texture->getFileName().empty() &&
           std::filesystem::is_regular_file(texture->getFileName(), failed);
}

}  // namespace

namespace {

// The answer of a scene save that wrote the scene without all it shows.
std::string unkeptMessage(const std::string& file, const std::string& unkept) {
    return (file.empty() ? std::string("The scene was written")
                         : "The scene was saved to " + file) +
           ", but not everything in it could be kept:\n" + unkept;
}

// Why a scene written to the file cannot name its files from the
// directory: a scene's names are read from its own folder, so another
// folder would make them name other files. Empty when it can (none given,
// or the scene's own folder however spelled).
std::string foreignDirectory(const std::string& file, const std::string& directory) {
    if (directory.empty())
        return {};
    const std::string own = Persistence::directoryOf(file);
    const std::string ownFolder = own.empty() ? std::string(".") : own;
    std::error_code unknown;
    const auto spelled = [&](const std::string& folder) {
        return (std::filesystem::absolute(folder, unknown) / "").lexically_normal();
    };
    if (spelled(directory) == spelled(ownFolder))
        return {};
    struct stat given {}, scene {};
    if (::stat(directory.c_str(), &given) == 0 && ::stat(ownFolder.c_str(), &scene) == 0 &&
        given.st_dev == scene.st_dev && given.st_ino == scene.st_ino)
        return {};
    return "Can't save " + file + ": the names in a scene are read from the scene's own folder, " +
           Persistence::nativeOf(std::filesystem::absolute(ownFolder).lexically_normal()) +
           ", and the directory " + directory + " is another: give that folder, or none";
}

// Objects whose edits the scene just written holds are kept.
void keptByScene(const std::vector<Watch<Object>>& heldByScene) {
    for (const Watch<Object>& held : heldByScene)
        if (Object* object = held.get())
            object->setModified(false);
}

}  // namespace

bool Scene3D::SaveXML(Tcl_Interp*, const std::string& file, const std::string& directory,
                      std::string& error) {
    if (std::string foreign = foreignDirectory(file, directory); !foreign.empty()) {
        std::fprintf(stderr, "%s\n", foreign.c_str());
        error = std::move(foreign);
        return false;
    }
    // Written beside the target and put in place when complete: a failed
    // save leaves the old file as it was. A file that cannot be written is
    // refused before anything else is saved.
    ReplacingFile saving(file);
    if (!saving.Open()) {
        std::fprintf(stderr, "%s: %s\n", file.c_str(), saving.Error().c_str());
        error = "Can't save, error opening file: " + file + ": " + saving.Error();
        return false;
    }
    // File names are written as the scene file's folder (or the folder
    // given) reaches them: the scene reads them joined with its folder,
    // wherever it is opened from.
    const std::string base =
        directory.empty() ? std::filesystem::absolute(file).parent_path().string() : directory;
    std::string why, unkept;
    std::vector<Watch<Object>> heldByScene;
    if (!saveForScene(file, base, why, unkept, heldByScene)) {
        std::fprintf(stderr, "%s: %s\n", file.c_str(), why.c_str());
        error = "Can't save " + file + ": " + why;
        return false;
    }
    FILE* out = saving.Stream();
    std::fputs("<?xml version=\"1.0\"?>\n<TQ>\n", out);
    // First: the objects after it were placed in it.
    if (const std::string projection = describeProjection(); !projection.empty())
        std::fprintf(out, "%s\n", projection.c_str());
    for (TextureMap* texture : textures) {
        // A texture that is an object (a live image stream) is written as
        // its object element.
        if (dynamic_cast<Object*>(texture) || !fromFile(texture))
            continue;
        std::fprintf(out, "<Texture filename=\"%s\" label=\"%s\" ",
                     kelp::xmlEscape(scenePaths::nameForScene(texture->getFileName(), base)).c_str(),
                     kelp::xmlEscape(texture->getName()).c_str());
        if (texture == currentTexture)
            std::fputs("default=\"true\" ", out);
        std::fputs("/>\n", out);
    }
    root.WriteXML(out, base);
    std::fputs("</TQ>\n", out);
    if (!saving.Close() || !saving.Commit()) {
        std::fprintf(stderr, "%s: %s\n", file.c_str(), saving.Error().c_str());
        error = "Can't save, error writing file: " + file + ": " + saving.Error();
        return false;
    }
    keptByScene(heldByScene);
    if (!unkept.empty()) {
        error = unkeptMessage(file, unkept);
        std::fprintf(stderr, "%s\n", error.c_str());
        return false;
    }
    return true;
}

bool Scene3D::saveForScene(const std::filesystem::path& sceneFile, const std::string& base,
                           std::string& why, std::string& unkept,
                           std::vector<Watch<Object>>& heldByScene) {
    // What lives in no file of its own goes beside the scene first, so
    // that the scene's elements can name those files.
    std::set<std::filesystem::path> written;
    if (!root.saveBesideScene(sceneFile, written, why))
        return false;
    // Then what the scene names by files of their own: edited, or with
    // no file yet.
    unkept = root.saveForScene(base, heldByScene);
    return true;
}

int Scene3D::writeSceneLines(Tcl_Interp* tcl, const std::string& directory,
                             const std::filesystem::path& sceneFile,
                             const std::function<int(const std::string&)>& put, std::string& unkept,
                             std::vector<Watch<Object>>& heldByScene) {
    // The view's values, fetched before anything is written.
    std::string current, home;
    auto fetch = [&](const char* mask, std::string& into) {
        const int code = evalWordList(tcl, {"tq", "posable", "get", "Window.main", mask});
        if (code == TCL_OK)
            into = Tcl_GetStringResult(tcl);
        Tcl_ResetResult(tcl);
        return code == TCL_OK;
    };
    const bool haveView = fetch("xyzhpS", current) && fetch("HxyzhpS", home);
    std::string why;
    if (!saveForScene(sceneFile, directory, why, unkept, heldByScene)) {
        Tcl_SetObjResult(tcl, Tcl_NewStringObj(("Can't save the scene: " + why).c_str(), -1));
        return TCL_ERROR;
    }

    int code = put("<?xml version=\"1.0\"?>\n<TQ>");
    if (const std::string projection = describeProjection(); code == TCL_OK && !projection.empty())
        code = put("\t" + projection);
    for (TextureMap* texture : textures) {
        if (code != TCL_OK)
            break;
        if (dynamic_cast<Object*>(texture) || !fromFile(texture))
            continue;
        std::string line = "\t<Texture filename=\"" +
                           kelp::xmlEscape(scenePaths::nameForScene(texture->getFileName(), directory)) +
                           "\" label=\"" + kelp::xmlEscape(texture->getName()) + "\"";
        if (texture == currentTexture)
            line += " default=\"true\"";
        code = put(line + "/>");
    }
    if (code == TCL_OK)
        code = root.writeObjectElements(tcl, put, directory);
    if (code == TCL_OK && haveView)
        code = put("\t<Script>tq posable set Window.main xyzhpS " + kelp::xmlEscape(current) +
                   "\n\t\ttq posable set Window.main HxyzhpS " + kelp::xmlEscape(home) +
                   "</Script>");
    if (code == TCL_OK)
        code = put("</TQ>");
    return code;
}

int Scene3D::writeSceneScript(Tcl_Interp* tcl, const std::string& directory) {
    const char* channelName = Tcl_GetVar(tcl, "outfile", TCL_LEAVE_ERR_MSG);
    if (!channelName)
        return TCL_ERROR;
    const std::string channel = channelName;
    auto put = [&](const std::string& line) { return evalWordList(tcl, {"puts", channel, line}); };
    // The scene file's name is not known here, so the files beside it are
    // named as for a scene.tqx in the directory.
    std::string unkept;
    std::vector<Watch<Object>> heldByScene;
    const int code = writeSceneLines(tcl, directory, std::filesystem::path(directory) / "scene.tqx",
                                     put, unkept, heldByScene);
    if (code != TCL_OK)
        return code;
    keptByScene(heldByScene);
    if (unkept.empty())
        return code;
    Tcl_SetObjResult(tcl, Tcl_NewStringObj(unkeptMessage({}, unkept).c_str(), -1));
    Tcl_SetErrorCode(tcl, "TETHYRA", "UNKEPT", nullptr);
    return TCL_ERROR;
}

int Scene3D::writeSceneFile(Tcl_Interp* tcl, const std::string& directory, const std::string& file) {
    // The file as every save writes one: complete or not at all, through
    // a link into the file it names, refused when it may not be written.
    const auto refused = [&](ReplacingFile& saving) {
        if (saving.ErrorNumber() != 0) {
            Tcl_SetErrno(saving.ErrorNumber());
            Tcl_SetObjResult(tcl, Tcl_NewStringObj(Tcl_PosixError(tcl), -1));
        } else {
            Tcl_SetObjResult(tcl, Tcl_NewStringObj(saving.Error().c_str(), -1));
        }
        return TCL_ERROR;
    };
    if (const std::string foreign = foreignDirectory(file, directory); !foreign.empty()) {
        Tcl_SetObjResult(tcl, Tcl_NewStringObj(foreign.c_str(), -1));
        return TCL_ERROR;
    }
    ReplacingFile saving(file);
    if (!saving.Open())
        return refused(saving);
    FILE* out = saving.Stream();
    // Written as it is: the names are UTF-8, as savescene writes them.
    auto put = [out](const std::string& line) {
        std::fwrite(line.data(), 1, line.size(), out);
        std::fputc('\n', out);
        return TCL_OK;
    };
    std::string unkept;
    std::vector<Watch<Object>> heldByScene;
    int code = writeSceneLines(tcl, directory, file, put, unkept, heldByScene);
    if (code != TCL_OK)
        return code;
    if (!saving.Close() || !saving.Commit())
        return refused(saving);
    keptByScene(heldByScene);
    if (unkept.empty())
        return TCL_OK;
    Tcl_SetObjResult(tcl, Tcl_NewStringObj(unkeptMessage(file, unkept).c_str(), -1));
    Tcl_SetErrorCode(tcl, "TETHYRA", "UNKEPT", nullptr);
    return TCL_ERROR;
}

// A path the master loaded: loaded here the same way, without sending it on,
// once however often the master sends it (it repeats what it holds for
// slaves that start late), and not at all when this viewer loaded the file
// itself. A load that failed is tried again once the file has changed (the
// master's user mended it and loads it again), or two minutes on (a file
// the scene names was mended), not each time it comes. The master's view
// is put back by the caller once the pass's loads are done: a file's
// script may have moved this view, and a view shown after each file drew
// the whole scene each time.
bool Scene3D::loadSyncedPath(const std::string& path) {
    const std::string native = Persistence::nativeOf(path);
    const std::string absolute = scenePaths::nameForScene(native, {});
    if (loadedPaths.count(absolute))
        return false;
    // A path no file here answers is a datagram the slave cannot use: said
    // as one, so that a sender of junk on the master's host cannot fill
    // the log with a failed load a datagram. It is tried again when it
    // comes again: the file may appear (a share mounted late).
    const std::string problem = unreadableBecause(native);
    if (!problem.empty()) {
        viewSync->reportRefused("path " + path + ": " + problem);
        return false;
    }
    const FileStamp stamp = stampOf(native);
    const auto failed = std::find_if(failedPaths.begin(), failedPaths.end(),
                                     [&](const auto& entry) { return entry.first == absolute; });
    if (failed != failedPaths.end()) {
        if (failed->second.sameFile(stamp) &&
            std::chrono::steady_clock::now() - failed->second.tried < failedPathRetry)
            return false;
        failedPaths.erase(failed);
    }
    const int firstId = Persistence::idsGiven();
    Object* object = LoadObject(path, ToglWindow::getMainInterp(), nullptr, false, nullptr);
    if (lastLoadTookFile) {
        loadedPaths[absolute] = object || root.holdsMadeBetween(firstId, Persistence::idsGiven());
    } else {
        if (failedPaths.size() >= maxFailedPaths)
            failedPaths.erase(failedPaths.begin());
        failedPaths.emplace_back(absolute, stamp);
        viewSync->reportRefused("path " + path + " not loaded: " +
                                (loadProblem.empty() ? std::string("nothing in it loaded") : loadProblem) +
                                "; tried again once the file changes, or in two minutes");
    }
    if (object)
        AddObject(object, ToglWindow::getMainInterp());
    return true;
}
