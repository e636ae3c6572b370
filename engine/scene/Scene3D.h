// The one scene of the program: the root that holds every scene object
// (named "Object" below the "Posable" category node) and an interactor
// named "tq" that takes the idle events framing every idle pass of the GUI.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/events/Interactor.h"
#include "engine/scene/ObjectCollection.h"
#include "utilities/Addressable.h"
#include "utilities/Mortal.h"
#include "utilities/BBox.h"

class NavigationRoute;

namespace kelp {
class Xml;
}
struct Event;
struct Tcl_Interp;
class Object;
class TextureMap;
class ProjectionDescription;
class ProjectionSpec;
struct SceneTextureNames;
class TclConsole;
class ViewSynchronizer;
struct HeldSet;
struct ViewDatagram;
class Window3D;

class Scene3D : public Interactor {
public:
    // The arguments are not used.
    Scene3D(int argc, char** argv);
    ~Scene3D() override;
    Scene3D(const Scene3D&) = delete;
    Scene3D& operator=(const Scene3D&) = delete;

    const char* className() const override { return "Scene3D"; }

    // The one way to find the scene: the most recently built one still
    // alive (the program has one; tests nest them).
    static Scene3D* instance() { return live().empty() ? nullptr : live().back(); }

    // "beginIdle": advances the time, runs the objects' idle steps (update);
    // "endIdle": measures the frame, purges deleted objects when the
    // high-resolution pass drew nothing, and paces the frame rate through
    // the level of detail. Both answer 1; "clutChanged" re-applies the
    // changed texture (0); every other event 0.
    int HandleInput(int type, Event* event) override;
    // The beginning of an idle pass: sockets, texture time, idle steps.
    void update();
    // Asks for a sub-window on the parent window that follows the object;
    // requests are served, newest first, at the next "beginIdle".
    void queueSubwindow(Object* object, Window3D* parent);
    int getQueuedSubwindowCount() const { return static_cast<int>(subwindowRequests.size()); }
    // The pacing step of "endIdle" for a measured frame; sleeps through
    // Tcl_Sleep when the frame was short.
    void paceFrame();

    // The Tcl set-up of the main window's second pass: links the scene's
    // variables, offers the interactivity menu, makes the time bar (once)
    // and bounds it by the root collection's time range. Answers 0.
    int InitTcl(Window3D* window);
    // The default colour table becomes the current texture.
    void InitTexture(Tcl_Interp* interp);

    // --- objects ---
    // Adds the object below the root (placing the view on a first object);
    // -1 for a null object, else the collection's answer.
    int AddObject(Object* object, Tcl_Interp* interp);
    void postAddObject(Object* object);
    // A new object of the type (a leading '.' names an extension) named
    // label, at (x, y, z) unless it places itself; null with "No object
    // created!" on the error stream.
    Object* NewObject(const std::string& type, Tcl_Interp* interp, const std::string& label,
                      double x, double y, double z, bool keepPosition);
    Object* CreateObject(const std::string& type);
    // The collection at a dotted path below the root, made when missing;
    // null when something else holds a name on the way.
    ObjectCollection* findOrCreateCollection(const std::string& path);
    // The object with that id held below the root, or null.
    Object* findObjectById(int id);
    Object* findObjectByName(const std::string& name);
    void objectAdded(Object* object);
    // An object that joined the scene's tree (at any depth), with what it
    // holds: every object that follows added objects (followsAddedObjects)
    // is told of each, and one that follows them is told of every object
    // already there.
    void objectJoined(Object* object);
    // Whether the object hangs below the scene's root (or is the root).
    bool holds(const Object* object) const;
    // Reloads the object from its file in the collection that holds it,
    // at any depth; null reloads every top-level object. 0, or 1 with the
    // reason in problem (when given) for an object that could not be.
    int reloadObject(Object* object, std::string* problem = nullptr);
    void hideObject(int id) { root.hide(id); }
    void showObject(int id) { root.show(id); }
    int saveObjectById(int id, const std::string& file) { return root.saveObjectById(id, file); }
    std::string saveEdited() { return root.saveEdited(); }
    std::string getObjectExtension(int id) { return root.getChildExtension(id); }
    bool rewindObjects() { return root.rewind(); }
    Object* nextObject() { return root.nextChild(); }
    Object* currentObject() { return root.currentChild(); }
    void setHeightExaggeration(float factor) { root.applyHeightExaggeration(factor); }
    double getHeight(double x, double y) { return root.getHeight(x, y); }
    void postMenu(int id) { root.postMenu(id); }
    // Resets the main view to home when the root is empty; whether it is.
    bool resetViewIfEmpty();
    // `tq clearScene`: every top-level object is deleted (its memory gone
    // after the next idle pass) and the projection goes; a master's slaves
    // follow.
    void clear();
    int16_t getMaxTransparencyLevel() const { return maxTransparencyLevel; }
    // 0, or 1 for a negative level (kept).
    int setMaxTransparencyLevel(int16_t level);
    ObjectCollection* getRoot() { return &root; }
    // The root's bounds, recomputed when stale.
    const BBox& rootBounds();

    // --- textures ---
    // 0, or 1 for null or a name already in the list.
    int AddTexture(TextureMap* texture);
    int DeleteTexture(int id);
    // Where the default colour table is read from: default.clut in the
    // working folder when there is one, else the one beside the GUI
    // scripts (appdir).
    static std::string defaultTablePath();
    // A texture that is being destroyed (a live image stream that a script
    // deleted): out of the list, no longer the current texture, and
    // dropped by every object that drapes it.
    void forgetTexture(TextureMap* gone);
    // Lists the texture a file holds, under the rule every way a table
    // enters by follows (the editor's Load..., a scene's Texture element,
    // tq loadobject and File > Open): a file listed already, by any path,
    // is not read again and its entry answers (added false); another file
    // of a listed name is listed as "name (2)". `label` is the name wanted
    // (a scene element's; empty: the file's own). No texture, with the
    // reason in problem, for a file no kind reads.
    struct TextureListing {
        TextureMap* texture = nullptr;
        bool added = false;
        // The name wanted, which the scene's elements give the table.
        std::string wanted;
        std::string problem;
    };
    TextureListing listTextureFile(const std::string& path, const std::string& label = {});
    // The names of the scene file being read now (null outside a read), for
    // its elements to resolve the tables they name (SceneTextureNames.h).
    static std::shared_ptr<const SceneTextureNames> textureNamesBeingRead();
    // A texture of the kind the extension names, loaded; null (and
    // nothing kept) when there is none or it does not load. problem (when
    // given) then says why the kind's reader refused the file, and stays
    // empty when no kind took it.
    static TextureMap* LoadTexture(const std::string& path, Tcl_Interp* interp,
                                   std::string* problem = nullptr);
    TextureMap* GetTexture(int id);
    TextureMap* FindTexture(const std::string& text);
    // A name no texture of the list bears: the one wanted, else it followed
    // by " (2)", " (3)" and so on, so that a second table of one name is
    // listed under a name of its own.
    std::string freeTextureName(const std::string& wanted) const;
    // The listed texture read from that file (the same file by any path),
    // or null.
    TextureMap* textureReadFrom(const std::filesystem::path& file) const;
    TextureMap* getTextureByIndex(int index);
    int getTextureCount() const { return static_cast<int>(textures.size()); }
    void SetDefaultTexture(int id);
    void UseDefaultTexture(int objectId) { root.useDefaultTexture(objectId); }
    void UseCustomTexture(int objectId, int textureId);
    void DisplayTexture(Tcl_Interp* interp, int id, float minimum, float maximum,
                        const char* editor);
    // The texture of the id writes its description into the file; 0, or 1
    // when no texture has the id or the file cannot be written.
    int SaveTexture(const char* file, int id);
    TextureMap* getCurrentTexture() const { return currentTexture; }
    void resetLod() { lod = 1.0f; }

    // --- drawing ---
    void DrawAllLowRes(Window3D* window);
    int DrawAllHighRes(int pass, Window3D* window);
    void resetHighRes() { root.resetHighRes(); }
    bool acquireHighResLock(Window3D* window);
    void releaseHighResLock(Window3D* window);
    // Frame interval in ms for interactors that move the view per frame.
    static int getFrameInterval();
    float getLod() const { return lod; }
    void setLod(float value) { lod = value; }
    bool getShowWidgets() const { return showWidgets; }
    void setShowWidgets(bool on);
    // The last frame's duration in ms, as the next "endIdle" paces it.
    static int lastFrameMilliseconds;
    static double interactivityHint;
    // The drawing passes set them; each idle pass clears them.
    int drewLowRes = 0;
    int drewHighRes = 0;
    // Mortal's count of ended lives at the last purge: the purge walks the
    // whole tree only when a life has ended since.
    unsigned lossesAtPurge = ~0u;

    // --- tides and the navigation path ---
    // The scene's tide series (a time-varying object of tide grids); a
    // second one replaces the first, with a warning. Watched: a script may
    // delete it, and the scene then has none.
    void setTides(Object* newTides);
    Object* getTides() const { return tides.get(); }
    // The scene's planned route: the most recently made one. Held by a
    // watch, so a route a script deletes is the scene's no longer.
    void setNavigationPath(Object* path);
    Object* getNavigationPath() const { return navigationPath.get(); }
    // The route as terrain strips ask it; null when there is none.
    NavigationRoute* getNavigationRoute() const;

    // --- the GUI's object panel and type lists ---
    void clearObjectInfo();
    void appendObjectInfo(const std::string& text, bool newline);
    // Registered type names (aliases left out) and, at the same places,
    // their extensions or "{}".
    const std::string& getObjectTypes();
    const std::string& getObjectExtensions();
    static void countInteraction(bool begin);
    // Handles being dragged now.
    static int getInteractionCount() { return interactionCount; }

    // --- scene files (Scene3DLoading.cpp) ---
    // Loads a file by its extension: a scene or notes file or a texture is
    // taken in whole (null); anything else becomes an object of the type
    // registered for its extension, not yet added. Null when nothing
    // loaded.
    Object* LoadObject(const std::string& path, Tcl_Interp* interp, const char* label,
                       bool sendToSlaves, ObjectCollection* target);
    // Reads a scene file (XML, or netCDF with a "tqx" attribute) into the
    // target (the root for null); false when it is no scene file.
    bool LoadXML(const std::string& path, Tcl_Interp* interp, ObjectCollection* target);
    // Whether the last LoadObject took its file (a scene, notes, a texture
    // or an object): null alone does not tell.
    bool lastLoadSucceeded() const { return lastLoadTookFile; }
    // Why the last LoadObject took nothing ("cannot open file", "no object
    // type reads .md", what the reader reported ...); empty after success.
    const std::string& lastLoadProblem() const { return loadProblem; }
    // Whether the last LoadObject was refused for want of memory (what it
    // had made is gone again).
    bool lastLoadRanOutOfMemory() const { return loadOutOfMemory; }
    // The elements of the scene files the last outermost load read that
    // brought nothing, at any depth, one a line ("what: why"; past twenty,
    // counted); empty when none. The rest of such a scene loaded.
    std::string lastLoadLeftOut() const;
    // An element of a scene file being read brought nothing, for the
    // reason given (its reader's, or, when it gave none, the one here).
    void noteLeftOut(const std::string& what, const std::string& why);
    // The reason an element reader (texture, script, animator, projection)
    // gave for bringing nothing, taken (empty when it gave none).
    std::string takeElementProblem() { return std::exchange(elementProblem, {}); }
    // Why a scene file, its document's cursor on the root, cannot be
    // opened in this viewer: its places are in a projection other than
    // this viewer's. Empty when it can; nothing is read or changed.
    std::string refusedProjection(kelp::Xml& xml);
    // Runs a load of the file: one that runs out of memory is refused (as
    // lastLoadProblem and lastLoadRanOutOfMemory then say), and what it
    // made leaves the scene again: its objects, its textures (from the
    // list and the Textures menu), its animators, and the background and
    // view scale its scene set; false then. A script of its scene that
    // ran cannot be taken back: the problem then says so. Every way into
    // loading goes through here.
    bool runLoad(const std::string& path, const std::function<void()>& load);
    // The three answer whether the element made (or ran) what it names.
    bool LoadXMLTexture(kelp::Xml& xml, const std::string& directory, int sceneNcid);
    bool LoadXMLScript(kelp::Xml& xml, const std::string& directory, int sceneNcid);
    // The interpreter scene scripts run in: the program's main one unless
    // one is set (a harness sets a safe one; null goes back to the main).
    static void setScriptInterpreter(Tcl_Interp* tcl) { scriptInterpreter = tcl; }
    bool LoadXMLAnimator(kelp::Xml& xml, const std::string& directory, int sceneNcid);
    // A Projection element: the scene takes the projection it describes
    // (applyProjection); one it cannot take is logged, as a warning.
    bool LoadXMLProjection(kelp::Xml& xml, const std::string& directory, int sceneNcid);
    void applyRootAttributes(kelp::Xml& xml);
    // Writes the scene file through a temporary file renamed into place,
    // after what belongs beside it and the objects it names by files of
    // their own (ObjectCollection::saveForScene); false, with what to tell
    // the user in `error` (the system's reason on the error stream), when
    // it cannot, or when it was written without all it shows (`error`
    // then says it was saved, and what is not in it).
    bool SaveXML(Tcl_Interp* interp, const std::string& file, const std::string& directory,
                 std::string& error);
    // Writes the scene through `puts` on the channel in the caller's
    // `outfile`; a Tcl code. A scene written without all it shows answers
    // TCL_ERROR with the error code {TETHYRA UNKEPT} and what it lacks.
    int writeSceneScript(Tcl_Interp* interp, const std::string& directory);
    // The same scene written to the file as every save writes one (see
    // ReplacingFile); a file that cannot be written answers the system's
    // reason with its POSIX error code.
    int writeSceneFile(Tcl_Interp* interp, const std::string& directory, const std::string& file);
    // Refuses a file already being read (a scene including itself): one
    // guard per file read.
    class FileGuard {
    public:
        explicit FileGuard(const std::string& path);
        ~FileGuard();
        FileGuard(const FileGuard&) = delete;
        FileGuard& operator=(const FileGuard&) = delete;
        bool entered() const { return !key.empty(); }

    private:
        std::string key;
        bool namesPushed = false;
    };

    // The count of objects with unsaved changes: up by one for begin,
    // else down by one, never below 0.
    static void countEdited(bool begin);
    static int getEditedCount() { return numEditedObjects; }

    // While set, the low-resolution pass draws as if for this window
    // whatever window asks; null clears it.
    void setGlobalWindowContext(Window3D* window);
    Window3D* getGlobalWindowContext() const { return globalWindowContext.get(); }

    ProjectionSpec* getCurrentProjection() const;
    // Makes the projection (or none) current: 0 when it is current now or
    // already was, 1 when another is current and force is not set.
    int setProjection(ProjectionSpec* projection, bool force);
    // The current projection's address relative to PROJECTION, or
    // "<unknown>"; the buffer the Tcl variable `currentProjection` shows.
    const char* getProjectionName() const { return projectionName; }
    // The current projection as a saved scene holds it: one Projection
    // element (engine/pose/ProjectionDescription.h), written before the
    // objects that were placed in it; empty when the scene has none.
    std::string describeProjection() const;
    // Makes the projection an element describes (its text) the scene's,
    // finding it by its name or making it from its kind and parameters, as
    // `tq projection set` would: false, with why, when the text is no
    // description, when the projection cannot be found or made, or when
    // the scene has another projection already (which stays).
    bool applyProjection(const std::string& element, std::string& problem);
    bool applyProjection(const ProjectionDescription& description, std::string& problem);
    // How far the time range reaches before and after the data, as an
    // amount or a fraction (`tq time buffer`). Setting one to 0 or more
    // stores it and zeroes the other; a negative value only reads. Each
    // answers the value it holds.
    double setTimeBufferAmount(double value);
    double setTimeBufferFraction(double value);
    // The "-" and "+" sides: 0 or more stores the flag, negative only reads.
    bool setTimeBufferMinus(int value);
    bool setTimeBufferPlus(int value);
    double getTimeBufferAmount() const { return timeBufferAmount; }
    double getTimeBufferFraction() const { return timeBufferFraction; }
    bool getTimeBufferMinus() const { return timeBufferMinus; }
    bool getTimeBufferPlus() const { return timeBufferPlus; }

    // Network services (Scene3DSockets.cpp). InitSockets opens the
    // console, the slave and the master socket as the linked globals ask
    // (once, after the configuration script); CheckSockets polls all
    // three at the start of each idle pass.
    void InitSockets();
    void CheckSockets();
    // The master's datagram for a file being loaded (its path as the user
    // named it, made absolute), with the projection as it is now; the
    // loader calls it when it loads with sending to slaves on.
    void sendLoadedPath(const std::string& path);
    TclConsole* getConsole() const { return console.get(); }
    ViewSynchronizer* getViewSynchronizer() const { return viewSync.get(); }
    // A slave tries a master's path whose load failed again after this long
    // though its file stays as it was (a file the scene names may have been
    // mended); two minutes, shorter in a test.
    static std::chrono::milliseconds failedPathRetry;
    // A slave loads the master's paths that wait for this long in an idle
    // pass at most (one at least), then draws once and answers its
    // console: the rest wait for the next pass.
    static constexpr std::chrono::milliseconds syncedLoadsPerPass{100};
    // Paths that wait to be loaded, at most; more are left to the master's
    // next repeat.
    static constexpr std::size_t maxWaitingPaths = 100000;
    // The master's paths that wait here to be loaded, in the order they came.
    std::size_t getWaitingPaths() const { return waitingPaths.size(); }
    // The main window's view and time bar as a view datagram holds them,
    // read or applied; false without a main window.
    static bool readMainView(ViewDatagram& view);
    static bool applyMainView(const ViewDatagram& view);

private:
    // Before a scene is written for the folder base: what lives in no
    // file goes beside the scene file (false, with why, when it cannot:
    // the scene is not saved then), then the objects the scene names by
    // files of their own are saved; unkept gets what the scene will not
    // hold (one a line), and heldByScene the edited objects whose edits
    // their elements hold, kept once the scene is written.
    bool saveForScene(const std::filesystem::path& sceneFile, const std::string& base,
                      std::string& why, std::string& unkept,
                      std::vector<Watch<Object>>& heldByScene);
    // The scene's lines through put (a Tcl code), after saveForScene.
    int writeSceneLines(Tcl_Interp* tcl, const std::string& directory,
                        const std::filesystem::path& sceneFile,
                        const std::function<int(const std::string&)>& put, std::string& unkept,
                        std::vector<Watch<Object>>& heldByScene);
    // Scenes alive, oldest first.
    static std::vector<Scene3D*>& live();
    static Tcl_Interp* scriptInterpreter;
    static std::set<std::string> filesBeingRead;
    // The names of each scene file being read, the innermost last.
    static std::vector<std::shared_ptr<SceneTextureNames>> textureNamesOfFiles;
    static int interactionCount;

    double timeBufferFraction = 0.0;
    double timeBufferAmount = 0.0;
    bool timeBufferMinus = true;
    bool timeBufferPlus = true;
    int16_t maxTransparencyLevel = 1;
    float lod = 1.0f;
    bool showWidgets = true;
    // Watched: a window deleted while it refines lets the lock go.
    Watch<Window3D> highResMutexHolder;
    // The scene's textures in the order added; destroyed with the scene,
    // except those that are scene objects too (their collection owns them).
    std::vector<TextureMap*> textures;
    TextureMap* currentTexture = nullptr;
    std::string objectTypeNames;
    std::string objectTypeExtensions;
    int cachedTypeCount = -1;
    Watch<Object> tides;
    Watch<Object> navigationPath;
    // The objects that joined and follow added objects.
    std::vector<Watch<Object>> followers;
    bool lastLoadTookFile = false;
    bool loadOutOfMemory = false;
    std::string loadProblem;
    std::vector<std::string> elementsLeftOut;
    std::size_t elementsLeftOutUnnamed = 0;
    std::string elementProblem;
    // What the loads running now made beside objects and textures, for a
    // refusal to take back: the animators of their Animator elements, and
    // the background and view scale before a scene set its own. Kept until
    // the outermost load ends.
    int loadsRunning = 0;
    std::vector<Watch<Interactor>> animatorsLoaded;
    struct RootState {
        float background[3];
        double scale[2];
        bool hadView;
    };
    std::vector<RootState> rootStatesBefore;
    // Scripts of scene files run so far; a refusal tells of those its load
    // ran.
    int scriptsRunByLoads = 0;
    // Takes back what the load that began at that id and those counts made.
    void takeBackLoad(int firstId, std::size_t animatorsMark, std::size_t rootStatesMark,
                      TextureMap* textureBefore);
    // Out of the list, the Textures menu and every object's drape; deleted.
    void dropTexture(TextureMap* gone);
    // LoadObject's work, which may run out of memory on the way; a path to
    // send (not empty) goes to the slaves first.
    Object* loadFileByKind(const std::string& path, Tcl_Interp* interp, const char* label,
                           const std::string& sentPath, ObjectCollection* target);
    struct SubwindowRequest {
        Watch<Object> object;
        Watch<Window3D> parent;
    };
    std::vector<SubwindowRequest> subwindowRequests;
    void createQueuedSubwindows();
    // Mirrors the holder for the read-only Tcl variable.
    long long highResHolderValue = 0;
    // A first object moves a main view still at its start onto it.
    void placeViewOn(Object* object);

    // What the master holds: its projection is taken at once, its paths
    // wait to be loaded; after a clear of the master's scene, or when the
    // master's projection is no longer the one it gave this scene, this
    // scene is cleared first (unless its projection is its own), and the
    // paths that waited are let go.
    void followHeldSet(const HeldSet& set);
    // The slave's part of an idle pass: what the master sent is taken in,
    // the paths that wait are loaded for syncedLoadsPerPass at most, and
    // the master's view is shown once after them.
    void followMaster();
    // Loads paths that wait until the time given has passed (one at
    // least); answers whether it loaded any.
    bool loadWaitingPaths(std::chrono::steady_clock::time_point until);
    // A path that arrived from the master; answers whether a load ran.
    bool loadSyncedPath(const std::string& path);
    // The master's paths waiting to be loaded, oldest first, each once.
    std::deque<std::string> waitingPaths;
    std::unordered_set<std::string> waitingSet;
    // The master's projection, as a saved scene describes it.
    void takeSyncedProjection(const std::string& description);
    // Whether the scene has a projection and the description (read
    // whole) names another.
    bool namesAnotherProjection(const std::string& description) const;
    // Clears the scene as the master cleared its own, or when the
    // master's projection changed (the log says why): what the master's
    // paths made is loaded again as they come.
    void followMastersClear(const std::string& why);
    // The master's projection this scene did not take, told of once.
    std::string projectionRefused;
    // Whether the current projection came while following the master (its
    // projection, or what its paths chose), not from this viewer's user.
    bool projectionFromMaster = false;
    // The resolved paths of the files the user loaded here and of those
    // the master's paths loaded, each once its load took, and whether that
    // load made objects (a clear followed loads those again; a texture, notes
    // or a scene of scripts stay as they are).
    std::map<std::string, bool> loadedPaths;
    // A file as it stood when its load failed: the master's path is tried
    // again once the file has changed, or after failedPathRetry (a scene
    // fails for a file it names, which the user may mend while the scene
    // file stays as it was).
    struct FileStamp {
        std::uintmax_t size = 0;
        long long modified = 0;  // the file clock's ticks
        std::chrono::steady_clock::time_point tried;
        bool sameFile(const FileStamp& other) const {
            return size == other.size && modified == other.modified;
        }
    };
    // The master's paths whose load failed here, oldest first; at most
    // maxFailedPaths (a sender of junk on the master's host fills no
    // memory).
    static constexpr std::size_t maxFailedPaths = 1024;
    static FileStamp stampOf(const std::string& path);
    std::vector<std::pair<std::string, FileStamp>> failedPaths;
    // What the user's loads on a master made, a path each: the ids each
    // load gave, from its first up to its end; a path held while any of
    // those objects is in the scene. A load that made no object (a
    // texture, notes, a scene of scripts) holds its path for good.
    struct HeldLoad {
        std::vector<std::pair<int, int>> made;
        bool lasting = false;
    };
    std::map<std::string, HeldLoad> heldLoads;
    // A user's load that took: the file (key, its resolved path) counts
    // as loaded here, and a master holds it for its slaves by the path
    // sent.
    void keepLoadedPath(const std::string& key, const std::string& sentPath, int firstId,
                        const Object* object);
    // What a master's round of held paths asks of the scene, found once a
    // round and only when asked: the ids of the objects there (sorted),
    // and the ids of those read from each file, by its resolved name.
    struct SceneHoldings {
        bool walked = false;
        std::vector<int> liveIds;
        bool named = false;
        std::unordered_map<std::string, std::vector<int>> idsByFile;
    };
    // Whether what the held file loaded is in the scene still; lets go of
    // its record when not.
    bool stillHolds(const std::string& key, SceneHoldings& scene);
    // Set while the master's datagrams of a pass are applied.
    bool followingMaster = false;

    std::unique_ptr<TclConsole> console;
    std::unique_ptr<ViewSynchronizer> viewSync;
    // Holds every scene object; named "Object", its node hangs below
    // "Posable".
    ObjectCollection root;
    // Watched: a closed window stops being the context, and the scene
    // draws for the window that draws.
    Watch<Window3D> globalWindowContext;
    // Counted as one use while current, so a script cannot delete it.
    Watch<ProjectionSpec> currentProjection;
    char* projectionName;  // ckalloc'd, as Tcl's string links need
    int projectionNameCapacity;

    static int numEditedObjects;
};
