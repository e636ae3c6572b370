// The base of every thing that lives in the scene: an identity (its id,
// never reused, and its name, kept by its file state), a pose that can be
// set, coupled and animated, a pick name, a real-time value, bounds in
// space and time, a texture and the flags and operations through which the
// scene loads, draws, saves and commands it.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/scene/Persistence.h"
#include "engine/scene/Pickable.h"
#include "engine/pose/PoseRecord.h"
#include "engine/pose/PosableStateUser.h"
#include "engine/base/RTSource.h"
#include "kelp/Socket.h"
#include "utilities/BBox.h"
#include "utilities/Mortal.h"

namespace kelp {
class Xml;
class UDPSocket;
}
class AcousticSignature;
class ObjectCollection;
class ObjectHistory;
class ObjectSuccession;
struct ObjectTypeInfo;
class PosableStateLock;
class ProjectionSpec;
struct SceneTextureNames;
class SmartValue;
class TextureMap;
class Window3D;
struct ViewRanges;

class Object : public PosableStateUser, public Pickable, public RTSource, public virtual Persistence {
public:
    // The keyword table every object type's own table begins with.
    enum BaseKeyword { PROJECT, LOCAL_ORIGIN, REVERSED_XY, DEGRADATION, ON, OFF };
    static const char* const baseKeywords[];
    // "getHeight" and "getValue" answer this for "nothing here".
    static constexpr double NO_VALUE = -10000000.0;
    // The current position of a pose.
    static constexpr std::uint32_t CURRENT_POSITION = 0x803F00;
    // How an object's pose follows its parent's: every attribute relative,
    // in the parent's frame, driven by the parent.
    static constexpr std::uint32_t PARENT_COUPLING = 0x2A2A2A2A;

    // A plain object of its own, with a pose, taking clicks and forced
    // selection.
    Object();
    // Without createPose the type installs its own posable state.
    Object(bool createPose, uint16_t pickKinds);
    // A modified object leaves the edited count; the selected one leaves
    // the selection.
    ~Object() override;

    const char* className() const override { return "Object"; }

    // The object's own sub-commands; everything else goes to the base.
    int perform(int argc, const char** argv, Tcl_Interp* interp) override;
    // The object's sub-command names, then the base's.
    int listCommands(Tcl_Interp* interp) override;
    // `tq tellSelectedObject`: the words go to the selected object's pose;
    // a selected object that cannot be edited is let go afterwards.
    static int tellSelectedObject(int argc, const char** argv, Tcl_Interp* interp);

    // --- pose ---
    // Marks an editable object modified, lets a non-editable one lock the
    // view on a second press, tells the scene and scripts, and has the
    // parent recompute its bounds.
    void posableChanged(PosableStateBase* posable, std::uint32_t mask) override;
    // The end of a continuous change of the own pose: "objectStabilized".
    void posableFreezeChanged(PosableStateBase* posable, bool frozen) override;

    // --- name (the file state's display name) ---
    // Sanitises the name and renames the pose's node, or places it when the
    // object had none; false without a posable state.
    bool setName(std::string name) override;
    // Names the pose after the object and hangs its node under the
    // parent's, or under the scene root's.
    virtual void postLoad();
    // Types with inner posable states hang their nodes under the object's.
    virtual void attachSubAddresses() {}

    // Told the name under which a type registered as an alias of another
    // was created; the types that are aliased react.
    virtual void setAlias(std::string aliasName) {}
    // This type's registration; null for a type that has none.
    virtual ObjectTypeInfo* getTypeInfo() { return nullptr; }

    // Takes the other object's id and deletes the other: a reloaded object
    // keeps the id of the one it replaces, and its row in the GUI's object
    // list (a row of this one's own id goes). A row that showed another
    // name or type is left to be written again (addToGuiList).
    void takeIdFrom(Object* other);
    // Takes from the other object, which this one replaces, where it
    // stands and the settings the user gave it (by its menu, its
    // attributes, commands, a drag or its scene element), by the settings
    // its scene element describes: a reloaded object stands, is drawn and
    // answers as the old one did. What the file itself gives otherwise
    // than it gave the other object (its place, the transparency its
    // colours call for, a setting of its own) follows the file.
    void takeSettingsFrom(const Object& other);
    // Notes the place and the settings as the object's file gave them,
    // right after a load of the file and before a scene element or the
    // user changes them (for an object made by its type, as it was made):
    // what its element writes where they changed since, and what a reload
    // compares with what the file gives now.
    void noteFileGiven();
    bool hasGivenNote() const { return given != nullptr; }
    // Before a reload reads this object's file: takes from the object it
    // replaces the type's own settings that shape how the file is read.
    virtual void prepareReloadOf(const Object& old) {}
    // After a reload read its file: takes what ties the object it
    // replaces to the running program rather than to a file (its own
    // texture, the windows it is drawn in, the clock it drives, a
    // continuous change in progress, the peer its socket is connected to).
    virtual void takeTiesFrom(Object& old);
    // After a reload read its file, once the settings and ties are taken:
    // takes what came live into the object it replaces, which no file
    // holds (a track heard from a feed or given by scripts, soundings).
    // The base takes the old object's history when the file gave this one
    // none of its own.
    virtual void takeLiveDataFrom(Object& old);
    // What came live into the object that a reload could not hand to the
    // object replacing it, said in a sentence; empty when a reload loses
    // nothing. A reload that would lose something does not happen.
    virtual std::string unkeptByReload() { return {}; }
    // The references this object keeps to other objects follow those that
    // were replaced (reloaded) to their successors.
    virtual void followSuccessors(const ObjectSuccession& succession) {}

    // --- attributes (visible, wireframe, ...) through SmartValues ---
    // Indices 0 to 7 of the attribute table; 0 on success, 1 otherwise.
    int getAttribute(SmartValue& value, int index) override;
    int setAttribute(SmartValue& value, int index) override;

    // --- bounds ---
    virtual void getBBox(BBox& box) { box = bounds; }
    const BBox& getBounds() const { return bounds; }
    // Widens the bounds; when they moved the parent recomputes its own.
    bool extendBBox(const BBox& box);
    virtual void extendTimeRange(double time);
    // Widens the spatial bounds to a point the object passes through (a
    // sample of its track); the first such point starts them.
    virtual void extendToTrackPoint(const double point[3]);
    // 0.25 over the larger of the x and y extents of the bounds as they
    // are now (getBBox); 0 while they are unset or a single point.
    virtual double getViewScale();
    // The point a view moves to to show the object: its current position.
    virtual const double* getViewPosition();

    // --- parent ---
    // Moves the pose's node under the parent's, couples the pose to the
    // parent's (once), and takes the parent's priority when it has none.
    virtual void reparent(ObjectCollection* newParent);
    ObjectCollection* getParent() const;
    PosableStateLock* getParentLock() const;
    // Ends the coupling of its pose to its parent's (a replaced object's,
    // whose successor has its own).
    void releaseParentLock();

    // --- position and history ---
    void setPosition(const double xyz[3]);
    void setPositionXYZ(double x, double y, double z);
    // The current position; null without a posable state.
    const double* getPosition();
    double getPositionAxis(int axis);
    void copyPosition(double xyz[3]);
    void setPositionTime(double x, double y, double z, double time, float value);
    // Records a sample in the history (made on first use), sets the
    // real-time value to the time and widens the time range. False, with
    // nothing changed, for a time or position that is not finite.
    bool setPositionOrientationTime(double x, double y, double z, const Orientation& orientation,
                                    double time, float value);
    ObjectHistory* getHistory() const { return history.get(); }
    // The history, made when there is none.
    ObjectHistory* ensureHistory();

    // --- view ranges ---
    void setHeadingRange(float low, float high);
    void setScaleRange(float low, float high);
    void setDistanceRange(float low, float high);
    void setCommonRangeStart(const double point[3]);
    static void setCommonRangeCount(int count);
    const ViewRanges* getViewRanges() const { return viewRanges.get(); }

    // --- visibility ---
    // For this object's id or -1: hide or show, and tell the windows.
    virtual void hide(int id);
    virtual void show(int id);
    bool isVisible() const { return visible != 0; }

    // --- lookup ---
    virtual Object* findByName(const std::string& wanted);
    virtual Object* findById(int wanted);

    // --- keyword files ---
    // Opens the own file, checks its header, reads it (readFrom), closes
    // it and places the name; 0 on success, 1 on failure.
    virtual int Load();
    // The shared header keywords; 0 when the header ended well or the file
    // ended, 1 on an error (a bad line included).
    virtual int readFrom(FILE* in);
    // 0 handled, 1 error, -1 the header is complete.
    virtual int parseKeyword(int index, char** fields);
    // The path becomes the file name, then Save; a save that fails keeps
    // the file name the object had.
    virtual int SaveAs(const std::filesystem::path& path);
    // Writes the keyword file to the file name (a generated one when it has
    // none) through a temporary file; 0 on success. The path is not used.
    // A failed save says why on the error stream and in getLastError, and
    // leaves the file and the modified flag as they were. A file that
    // another object, loaded from it too, saved its edits to is not
    // written over: that save is refused.
    virtual int Save(const std::filesystem::path& path = {});
    // The shared keyword lines; 0.
    virtual int writeKeywords(FILE* out);
    // Whether writeKeywords writes back everything the type's file holds.
    // A type whose writer cannot (its data has no writer) answers false and
    // every save of it is refused: written, its file would hold the header
    // alone.
    virtual bool writesWholeFile() const { return true; }
    // Saves to the path when the id is the object's own: Save's result
    // then, 0 for any other id.
    virtual int saveById(int id, const std::filesystem::path& path);
    // The file name's extension with its dot, else "." + the type's.
    std::string getDefaultExtension();

    // --- projections of geographic input ---
    ProjectionSpec* getProjection() const;
    // Counts itself as a user of the projection (null: none).
    void setProjection(ProjectionSpec* projection);
    bool hasGeographicInput() const { return geographicInput; }
    void setGeographicInput(bool on) { geographicInput = on; }
    bool isLocalOriginFixed() const { return localOriginFixed; }
    // Without a projection: the scene's, or the UTM zone of the longitude
    // (which the scene takes too). 0.
    int chooseProjection(double longitude);
    // The zone's projection; whether the scene has (or took) it.
    bool setUtmZone(int zone);
    // Longitude/latitude to local coordinates (projected, less the local
    // origin); 0.
    int projectXY(int count, double* x, double* y, bool clearGeographic);
    int projectPoints(int count, double (*points)[3], bool clearGeographic);
    // A projection by name below PROJECTION, else from the root; null with
    // "Cannot find projection" on the error stream.
    static ProjectionSpec* findProjection(const char* name);

    // --- the scene-file element ---
    // Reads the element's shared attributes; answers the object.
    // sceneNcid is the netCDF file that carried the scene, -1 for none.
    virtual Object* LoadXML(kelp::Xml& xml, const std::string& baseDirectory, int sceneNcid = -1);
    // What a type keeps in its scene element beyond the shared attributes.
    struct SceneElementParts {
        // Written as name="value", the value escaped by the writer.
        std::vector<std::pair<std::string, std::string>> attributes;
        // Whole child elements, already escaped.
        std::vector<std::string> children;
        // The element's own text, escaped by the writer (no children then).
        std::string text;
        // The shortest text that reads back as the same number; a triple
        // as three of them separated by blanks.
        static std::string number(double value);
        static std::string number(float value);
        template <typename T>
        static std::string triple(const T* values) {
            return number(values[0]) + " " + number(values[1]) + " " + number(values[2]);
        }
    };
    // The settings the user gives the object, as its scene element's
    // attributes: with whole, every one of them; else those that differ
    // from a new object's. A type adds its own after the shared ones
    // (visibility, wireframe, transparency, picking, the path ...).
    virtual void describeSettings(SceneElementParts& parts, bool whole);
    // Takes each setting the element names, as describeSettings names it;
    // the others stay as they are.
    virtual void readSettings(kelp::Xml& xml);
    // The settings the element writes: for an object whose making was
    // noted, each one that changed since; else those that differ from a
    // new object's.
    void elementSettings(SceneElementParts& parts);

    // A type whose state is more than its file answers true and fills the
    // parts: its element then names the type and the place, never the
    // file, so that a scene brings the state back as it was saved. A type
    // answering false may still add attributes beside its file. Paths it
    // keeps are written as nameForScene gives them for basePath, the
    // scene file's folder, which the reader joins them with again.
    virtual bool sceneElementState(SceneElementParts& parts, const std::string& basePath) {
        return false;
    }
    // Before a scene file is written: an object whose state lives in no
    // file of its own writes it to a file beside the scene (a name not in
    // `written`, which then holds it) and from then on is that file's
    // object, so that its element names the file. False, with the reason
    // in `error`, when it cannot: the scene is not saved then.
    virtual bool saveBesideScene(const std::filesystem::path& sceneFile,
                                 std::set<std::filesystem::path>& written, std::string& error) {
        return true;
    }
    // What a scene saved now cannot bring back of this object, which the
    // save tells; empty when it brings back all of it.
    virtual std::string unkeptByScenes() { return {}; }
    // Why a scene cannot make this object again at all: its kind's reader
    // refuses any element the object could write (one made by type that
    // holds nothing yet: no file, no data). Saves leave it out of the
    // scene, and say so with this; empty when a scene makes it again.
    virtual std::string notMadeAgainByScenes() { return {}; }
    // Whether the type writes its state to a keyword file of its own.
    bool hasKeywordFile();
    // Whether the object holds data that only its keyword file keeps
    // (records made in the viewer): one with no file yet is saved before
    // a scene names it.
    virtual bool holdsOwnData() const { return false; }
    // The whole element; the result of the last write (negative on error).
    virtual int WriteXML(FILE* out, const std::string& basePath);
    // The name, the own texture, and hidden and wireframe states when set.
    virtual void WriteXMLAttributes(FILE* out);
    // "<Object " with the file that makes it again (or, without one or when
    // the element carries the type's state, its type), its place and the
    // attributes; the caller closes the element.
    int writeXMLOpening(FILE* out, const std::string& basePath, bool byType = false);
    // The type's state attributes after the opening, less those the
    // settings have written.
    void writeStateAttributes(FILE* out, const SceneElementParts& state);
    // The current position as the attribute local_origin.
    void writeLocalOrigin(FILE* out);
    // The element of an object built from a shared file: the file that
    // builds it and its siblings again.
    int writeSharedFileElement(FILE* out, const std::string& basePath);

    // --- drawing ---
    // Each type draws itself; the base draws nothing.
    virtual void Draw(float detail, Window3D* window) {}
    // One step of the incremental high-resolution redraw: the whole object
    // at full detail, done once the dominant eye (or both, eye 2) has it.
    virtual int DrawHighRes(int eye, Window3D* window);
    // True while a pass draws the scene as its refined picture stands (the
    // pass that finds the place under a press): a type whose interactive
    // drawing differs from its refined one (fragile and transient parts,
    // coarse markers) draws the refined one in Draw then.
    static bool drawsRefinedForm() { return refinedFormPass; }
    // The scope of such a pass.
    class RefinedFormPass {
    public:
        RefinedFormPass() : outer(refinedFormPass) { refinedFormPass = true; }
        ~RefinedFormPass() { refinedFormPass = outer; }
        RefinedFormPass(const RefinedFormPass&) = delete;
        RefinedFormPass& operator=(const RefinedFormPass&) = delete;

    private:
        bool outer;
    };
    // The position readout: "E<x>, N<y>   Depth: <z>", one decimal each,
    // and the altitude above the scene's surface where it has one.
    virtual std::string cursorReadout();
    // The wire spheroid, the acoustic signature, the history's path and
    // the position readout, drawn by the collection after the object.
    void drawExtras(int eye, Window3D* window);
    // Shown in the window: visible, the window is its render window (or
    // either is unset), its view ranges pass and its parents are shown.
    bool isVisibleIn(Window3D* window);
    // The same without the parents: a collection that is drawing has
    // passed the parents' test once for all its children.
    bool isShownIn(Window3D* window);
    // Follows the history to the scene time and resolves a texture named
    // in the scene file.
    virtual void Idle(double time);
    bool isOutsideTimeWindow() const { return outsideTimeWindow != 0; }
    float getPathHeading() const { return pathHeading; }
    void setFollowHistory(bool on) { followHistory = on ? 1 : 0; }
    void setTurnAlongPath(bool on) { turnAlongPath = on ? 1 : 0; }
    void setLimitToHistoryTime(bool on) { limitToHistoryTime = on; }
    void setShowTimes(float pre, float post) { preShowTime = pre; postShowTime = post; }
    double getLastIdleTime() const { return lastIdleTime; }
    AcousticSignature* getAcousticSignature() const { return acousticSignature.get(); }

    // --- picking ---
    // Draws the object (and its handle marker when selected) under its
    // pick name; nothing for an object hidden here or marked for deletion.
    void DrawForPick(Window3D* window) override;
    // What DrawForPick draws, without its names and with the pose's matrix
    // made on the CPU; false for a selected object, a pose only the GL
    // applies, or a type that names its parts.
    bool drawForCoarsePick(Window3D* window) override;
    // True for a type whose drawing loads names of its own parts.
    virtual bool namesPartsForPick() const { return false; }
    // Clicks and presses select, report and hand presses on the selected
    // object to the point handle; a second press locks the view.
    bool picked(uint16_t kind, Event* event, const uint32_t* hit, int count) override;
    bool isDrawingForPick() const { return drawingForPick; }
    void setHasPointHandle(bool on) { hasPointHandle = on; }
    void setPickBodyWhenSelected(bool on) { pickBodyWhenSelected = on; }
    void setHandleActive(bool on) { handleActive = on; }
    bool hasHandle() const { return hasPointHandle; }
    bool isHandleActive() const { return handleActive; }

    // --- information pages and menus ---
    // The type, name, file, position and texture in the GUI's information
    // panel (not in the control-panel GUI).
    virtual void info(int argc, const char** argv);
    // The object's HTML page: links, the pose, the history, a summary
    // table and the attributes. Every text from scripts or files is escaped.
    void htmlInfo(std::ostream& out, short level) override;
    // Its id: another object may have its name, and so its address.
    std::string tellWord() override;
    // For this object's id: its pop-up menu at the GUI's object list.
    virtual void postMenu(int id);
    // Its pop-up menu in the event's window, at the event's place.
    void postObjectMenu(Event* event);
    // Announces the object to the GUI's object list, once.
    virtual void addToGuiList(int parentId);
    // Its row in the GUI's object list goes, when it has one.
    void dropGuiRow();
    // The type name shown to users ("Object" without a registration).
    std::string typeName();
    // Types that follow other objects react.
    virtual void objectAdded(Object* object) {}
    // Whether the object is told of every object that joins the scene as
    // it joins (objectAdded), and, as it joins itself, of those there
    // already: an image laid over terrain, which clears where a grid holds
    // data. Others are told only when the user asks (key f, a tile's Fuse).
    virtual bool followsAddedObjects() const { return false; }
    // Null: the point handle edits the object's own pose.
    virtual PosableStateBase* getEditPosable() { return nullptr; }

    // Connects the object's datagram socket, binding it first to the
    // type's local address when it has one; its local port, 0 on failure.
    uint16_t connectSocket(const kelp::Socket::Address& address);
    // The local address a type binds its socket to before the first
    // connect; false (the base) lets the connect choose.
    virtual bool socketBindAddress(kelp::Socket::Address& local) { return false; }
    // The object's datagram socket (made on first use).
    kelp::UDPSocket& getSocket();

    // --- textures ---
    virtual void setTextureById(int wanted, TextureMap* texture);
    // A texture that is going away: the object (and a collection's
    // members) holding it as its own drop it.
    virtual void forgetTexture(TextureMap* gone);
    // Stores the own texture and applies it (or the default one).
    virtual void setTexture(TextureMap* texture);
    virtual void disableTextures() { useTextures = 0; }
    virtual void enableTextures() { useTextures = 1; }
    virtual void applyTexture(TextureMap* texture) {}
    TextureMap* getOwnTexture() const { return texture; }
    // The own texture, else the program-wide default one.
    TextureMap* getTexture() const;
    void reapplyTexture() { setTexture(texture); }
    // Applies the texture again when its colours changed since it was last
    // applied (a colour table's entries edited), or when it is another one.
    void followTextureEdits();
    // Whether any object took other colours (an edit, or another texture)
    // since the last ask: the scene then has the windows draw anew, once.
    static bool takeRecoloured();
    // The own texture becomes the scene's texture at the 1-based texture
    // index; none for 0 or an index past the scene's list.
    void resolveTextureIndex();
    void setTextureIndex(int index) { textureIndex = index; }
    // Around a type's geometry: applies the own or default texture (mode 0
    // the colour mode; 1 at the object's position) while textures are on,
    // and releases it.
    void bindTexture(int mode);
    void unbindTexture();
    // The colour-table entry for a value; opaque white when the texture is
    // no colour table or has no colour for the value.
    void getClutColor(float value, unsigned char rgba[4]);
    bool usesTextures() const { return useTextures != 0; }
    int getColorMode() const { return colorMode; }
    const std::string& getPendingTextureName() const { return pendingTextureName; }
    // That name as the scene's list has it: a scene file's elements name
    // its tables by the names its Texture elements wanted.
    std::string pendingTextureListedName() const;

    // --- what other object types answer ---
    virtual double getHeight(double x, double y) { return NO_VALUE; }
    // The data value around (x, y): over the cells within halfWidth, their
    // maximum, minimum (mode 1) or mean (mode 2).
    virtual double getValue(double x, double y, float halfWidth = 0.0f, int mode = 0) { return NO_VALUE; }
    virtual void setSeriesIndex(int index) { seriesIndex = index; }
    int getSeriesIndex() const { return seriesIndex; }
    virtual void setHeightExaggeration(float factor) { heightExaggeration = factor; }
    static float getHeightExaggeration() { return heightExaggeration; }
    virtual void resetHighRes() { highResDone = 0; }
    virtual void setPriority(float value) { priority = value; }
    float getPriority() const { return priority; }
    // Deletes the object as a script does: from now on its id and address
    // answer nothing and its watches are empty (so nothing that runs after
    // reaches it); its memory goes at the scene's next purge, which takes
    // it out of its collection at whatever depth.
    virtual void markForDeletion();
    bool isMarkedForDeletion() const { return markedForDeletion != 0; }
    int getDegradation() const { return degradation; }

    // --- editing and selection ---
    bool isEditable() const { return editable; }
    void setEditable(bool value) { editable = value; }
    bool isSelected() const { return selected; }
    bool respondsToClick() const { return respondToClick != 0; }
    bool respondsToPress() const { return respondToPress != 0; }
    bool respondsToPress2() const { return respondToPress2 != 0; }
    bool isModified() const { return modified; }
    // Moves the scene's edited count with the flag.
    void setModified(bool flag);

    // Without force a non-editable object is not selected (as if null).
    static void selectObject(Object* object, bool force);
    static Object* getSelectedObject() { return selectedObject; }
    static void setMenuObject(Object* object) { menuObject = object; }
    static Object* getMenuObject() { return menuObject; }
    // The scene registers its current-texture pointer once it has one.
    static void setDefaultTextureSlot(TextureMap** slot) { defaultTextureSlot = slot; }
    static void setSceneCounters(int* first, int* second);

    // --- the rest of the base state ---
    void setRenderWindow(Window3D* window);
    // Null for every window, also once the window went away.
    Window3D* getRenderWindow() const { return renderWindow.get(); }
    void setAuxiliaryText(const char* text);
    const char* getAuxiliaryText() const { return auxiliaryText; }
    bool isReversedXY() const { return reversedXY; }
    bool isWireframe() const { return wireframe; }
    void setWireframe(bool on) { wireframe = on; }
    bool isOutOfTimeRange() const { return outsideTimeWindow != 0; }
    bool isReferable() const { return referable; }
    // An object that what made it makes again when a scene loads (a feed's
    // collection of the ships it hears) is left out of saved scenes, which
    // would otherwise bring it twice.
    void setLeftOutOfScenes(bool left) { leftOutOfScenes = left; }
    bool isLeftOutOfScenes() const { return leftOutOfScenes; }
    bool isFileGenerated() const { return fileGenerated; }
    // One of several objects built from one shared file: a reload reads
    // the whole file again through the scene's loading.
    void setFromSharedFile(bool on) { fileGenerated = on; }
    int16_t getTransparencyLevel() const { return transparencyLevel; }
    bool hasSpheroid() const { return spheroid; }
    const float* getSpheroidRadii() const { return spheroidRadii; }
    const float* getSpheroidColor() const { return spheroidColor; }
    float getPreShowTime() const { return preShowTime; }
    float getPostShowTime() const { return postShowTime; }
    int getListedInGui() const { return listedInGui; }
    bool getHud() const { return hud; }
    void excludeFromGuiList() { listedInGui = -1; }

    // A save that does not happen: "Can't save <name>: <reason>" on the
    // error stream and as the last error; 1.
    int refuseSave(const std::string& reason);

protected:
    // The centre of the box as getBBox gives it now, moved by the current
    // position for a type whose box lies in its own frame (drawing units,
    // records relative to the origin); false while the box has no place.
    bool boxCentre(double out[3], bool ownFrame);
    // The same for a box the type frames by (a drawing's visible layers).
    bool boxCentre(const BBox& box, double out[3], bool ownFrame);
    // The view scale that shows the box (getViewScale's rule).
    static double viewScaleOf(const BBox& box);
    // The height of the scene's surface at (x, y), or NO_VALUE.
    virtual double sceneSurfaceHeight(double x, double y);
    // The scene's texture of that name or id, or null.
    static TextureMap* findSceneTexture(const std::string& nameOrId);

    BBox bounds;
    int turnAlongPath = 0;
    int visible = 1;
    std::unique_ptr<ViewRanges> viewRanges;
    double lastIdleTime = 0.0;
    bool limitToHistoryTime = true;
    int outsideTimeWindow = 0;
    float preShowTime = 10.0f;
    float postShowTime = 10.0f;
    int followHistory = 1;
    int listedInGui = 0;
    std::unique_ptr<kelp::UDPSocket> socket;
    bool localOriginFixed = false;
    bool modified = false;
    bool geographicInput = false;
    bool reversedXY = false;
    bool referable = false;
    bool leftOutOfScenes = false;
    int seriesIndex = -1;
    char* auxiliaryText = nullptr;
    bool fileGenerated = false;
    bool wireframe = false;
    int degradation = ON;
    int highResDone = 0;
    int16_t transparencyLevel = 0;
    bool drawingForPick = false;
    float priority = 0.0f;
    bool selected = false;
    bool editable = false;
    bool handleActive = false;
    bool pickBodyWhenSelected = false;
    bool hasPointHandle = true;
    // Bytes, as scripts set them (respondToPress2 locks the view only at 1).
    unsigned char respondToPress = 0;
    unsigned char respondToPress2 = 0;
    unsigned char respondToClick = 1;
    TextureMap* texture = nullptr;
    int useTextures = 1;
    // The texture whose colours applyTexture last took, and the colour
    // table's revision then: colours copied from a table follow its edits.
    const TextureMap* colouredBy = nullptr;
    unsigned long colouredAt = 0;
    std::unique_ptr<ObjectHistory> history;
    float pathHeading = 0.0f;
    // Not owned: a script may destroy the window.
    Watch<Window3D> renderWindow;
    bool spheroid = false;
    float spheroidRadii[3] = {0.0f, 0.0f, 0.0f};
    float spheroidColor[3] = {1.0f, 1.0f, 1.0f};
    // The disc is made at the first draw (it needs a GL context) when the
    // scene file asked for one.
    float acousticSignatureSize = 0.0f;
    bool acousticSignatureWanted = false;
    std::unique_ptr<AcousticSignature> acousticSignature;
    bool hud = false;
    std::string pendingTextureName;
    // The names of the scene file that gave the pending name.
    std::shared_ptr<const SceneTextureNames> pendingTextureNames;
    int colorMode = 1;
    int textureIndex = 0;
    int markedForDeletion = 0;

private:
    void construct(bool createPose);
    // The object's projection, made current, and the local origin that
    // projected points are taken relative to (fixed at the first point when
    // it is not yet); null when there is no projection.
    ProjectionSpec* startProjecting(double firstX, double firstY, double& originX,
                                    double& originY);
    // Takes over the shared range centre while one is pending.
    void takeSharedRangeCentre();
    ViewRanges* ensureViewRanges();
    // The parent (and its ancestors) recompute their bounds on request.
    void invalidateParentBox();
    // respondToPress, respondToPress1, respondToPress2 and respondToClick.
    int performPickFlag(int argc, const char** argv, Tcl_Interp* interp);
    // Sets the flag of that word (respondToPress, respondToPress2 or
    // respondToClick) and the kinds of pick it calls for.
    void setPickFlag(const char* word, unsigned char value);
    // Enables the kinds unless the registry already has them.
    void ensurePicking(uint16_t kinds);

    // Neither is owned: a collection or projection that dies is forgotten.
    Watch<ObjectCollection> parent;
    Watch<PosableStateLock> parentLock;
    Watch<ProjectionSpec> projection;

    // What a load gave the object (noteFileGiven): its place, and its
    // settings as their element attributes, each name and value followed
    // by a '\0' (a few hundred bytes an object).
    struct Given {
        bool hasPose = false;
        std::uint32_t poseMask = 0;
        PoseRecord pose;
        std::string settings;
    };
    // Null when neither a load nor the type's making was noted.
    std::unique_ptr<Given> given;

    static float heightExaggeration;
    static Object* selectedObject;
    static Object* menuObject;
    static TextureMap** defaultTextureSlot;
    static bool recoloured;
    static bool refinedFormPass;
    static int* sceneCounters[2];
    static std::shared_ptr<const std::array<double, 3>> sharedRangeCentre;
    static int sharedRangeCount;
};
