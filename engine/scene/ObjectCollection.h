// A scene object that holds other scene objects: the scene's root, the
// Collection elements of scene files and the base of container types. It
// keeps its children in insertion order and passes drawing, the idle step,
// visibility, textures, searches and saving on to them. Its bounding box is
// cached and recomputed on request once it, or anything below it, changed.
//
// The list does not own its children: a collection that goes leaves them
// alive; a purge (removeObject) is what destroys deleted children. A child
// deleted or destroyed behind the list's back is skipped at once and
// unlinked by the next purge.
#pragma once

#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/scene/Object.h"

class ObjectSuccession;
class Scene3D;

class ObjectCollection : public Object {
public:
    // The registry's factory makes pick kinds click and forced selection;
    // the scene-file reader none. Drawn in every transparency pass; the
    // first file-backed thing of the program (the scene's root) counts as
    // listed in the GUI.
    ObjectCollection(bool createPose, uint16_t pickKinds);
    ~ObjectCollection() override;

    const char* className() const override { return "ObjectCollection"; }
    ObjectTypeInfo* getTypeInfo() override;
    // Registers the type "ObjectCollection" (no extension) once; the
    // registry calls it before its first registration so that it is always
    // the first type.
    static void registerType();

    // --- the list ---
    // 0, or 1 for a null object. Clears the child's modified flag, hangs it
    // below this collection and appends it; listInGui false keeps it out of
    // the GUI's object list.
    int addObject(Object* object, bool listInGui = true);
    // Unlinks the target (not destroyed) and every deleted child
    // (destroyed); 0.
    int removeObject(Object* target = nullptr);
    // The scene's purge: every deleted object below, at any depth, leaves
    // its collection and is destroyed.
    void purgeDeleted();
    // An object the scene does not keep (an element its reader refused,
    // one a reload replaced): deleted, out of its collection's list and
    // destroyed with its children now (a command running inside it keeps
    // its memory until it returns).
    static void discard(Object* object);
    // Marks for deletion every object below, at any depth, made since the
    // id given (a load's own, from its first id up): a marked collection
    // takes its children along. Answers whether it marked any.
    bool markMadeSince(int firstId);
    // Whether any object below, at any depth, that is not deleted was
    // given an id from first up to (not including) end.
    bool holdsMadeBetween(int first, int end) const;
    // Appends the ids of every object below, at any depth, that is not
    // deleted: one walk answers for many ranges.
    void collectLiveIds(std::vector<int>& ids) const;
    // Appends the id and the file name (as the object holds it) of every
    // object below, at any depth, that is not deleted and was read from a
    // file: one walk tells which files the scene holds (a reload that read
    // a generated scene file again made its objects anew, under new ids).
    void collectLiveFiles(std::vector<std::pair<int, std::string>>& files) const;
    // true when no child lives; puts the iteration cursor on the first
    // live child.
    bool rewind();
    // Advances first (to the next live child): after rewind it yields the
    // second.
    Object* nextChild();
    Object* currentChild();
    bool isEmpty() const { return head == nullptr; }
    // Every child not marked for deletion and, below a child collection,
    // its own, at any depth, appended in order.
    void appendLiveDescendants(std::vector<Object*>& into) const;
    // Marks the children too: they are destroyed with the collection.
    void markForDeletion() override;
    int childCount() const { return count; }

    // Marks the cached box stale here and in every ancestor.
    void invalidateBBox();
    bool isBoxStale() const { return boxStale != 0; }
    // Widens the collection's own extent (made on first use) and marks the
    // box stale up the ancestors.
    void extendTimeRange(double time) override;
    // The same for the place of a track point.
    void extendToTrackPoint(const double point[3]) override;
    const BBox* getOwnExtent() const { return ownExtent.get(); }
    // The cached box itself (the time bar bounds itself by it).
    BBox* getCachedBox() { return &bounds; }
    // Rebuilt when stale from the own extent and every child's box.
    void getBBox(BBox& box) override;

    // --- passed on to the children ---
    void Draw(float detail, Window3D* window) override;
    int DrawHighRes(int eye, Window3D* window) override;
    void resetHighRes() override;
    void Idle(double time) override;
    void enableTextures() override;
    void disableTextures() override;
    void hide(int id) override;
    void show(int id) override;
    Object* findById(int wanted) override;
    Object* findByName(const std::string& wanted) override;
    void objectAdded(Object* object) override;
    void postMenu(int id) override;
    void setTexture(TextureMap* texture) override;
    void setTextureById(int wanted, TextureMap* texture) override;
    void forgetTexture(TextureMap* gone) override;
    void addToGuiList(int parentId) override;
    // Hangs the children's address nodes below this collection's (made
    // once it is named, after children may have joined).
    void attachSubAddresses() override;
    // The last child's height that is not NO_VALUE, else the own one.
    double getHeight(double x, double y) override;
    // The children's values combined by mode (see aggregateValue).
    double getValue(double x, double y, float halfWidth = 0.0f, int mode = 0) override {
        return aggregateValue(x, y, mode, halfWidth);
    }
    // Values above NO_VALUE combine by mode: 1 the minimum, 2 the mean,
    // any other the maximum; NO_VALUE when none counts.
    double aggregateValue(double x, double y, int mode, float halfWidth = 0.0f);
    void setHeightExaggeration(float factor) override;
    int WriteXML(FILE* out, const std::string& basePath) override;
    // Every child whose element WriteXML writes, in turn.
    bool saveBesideScene(const std::filesystem::path& sceneFile, std::set<std::filesystem::path>& written,
                         std::string& error) override;
    // "<Collection " with the place and the attributes of a plain
    // collection, as both scene writers print it; the caller closes it.
    void writeCollectionOpening(FILE* out);
    void htmlInfo(std::ostream& out, short level) override;
    // "loadobject file": the loaded object's address; else the base's.
    int perform(int argc, const char** argv, Tcl_Interp* interp) override;
    // A second press (view lock) is not taken by a collection; any other
    // pick is the base's.
    bool picked(uint16_t kind, Event* event, const uint32_t* hit, int count) override;

    // --- collection operations the scene uses ---
    // Every child's exaggeration, then "sceneChanged".
    void applyHeightExaggeration(float factor);
    // Children draping the texture apply it again.
    void refreshTexture(TextureMap* texture);
    void useDefaultTexture(int id) { setTextureById(id, nullptr); }
    // The object of that id, at any depth, saves to the path: 0, or 1 when
    // its save failed (the reason is its last error).
    int saveObjectById(int id, const std::filesystem::path& path);
    // Every modified object, at every depth a scene's elements reach,
    // saves to its own file; the reasons of the saves that failed, one a
    // line (empty when none did).
    std::string saveEdited();
    // Before a scene is written for the folder `base`: every object the
    // scene names by a file of its own, at every depth its elements reach,
    // saves to that file when edited, and one with no file yet whose type
    // has a keyword file saves under the name it then takes, which its
    // element names. Answers the reasons of the saves that failed (such
    // an object stays edited, and the scene names its file as it was) and
    // what the scene cannot bring back of other objects, one a line. An
    // edited object whose edits its element holds (its type's state, or,
    // for a type with no keyword file to write, its place and settings)
    // is not saved but put in heldByScene: written, the scene keeps it.
    std::string saveForScene(const std::string& base, std::vector<Watch<Object>>& heldByScene);
    // Saves each object to its own file (of two loaded from one file, the
    // second is refused: see Object::Save). The reasons of the saves that
    // failed, one a line.
    static std::string saveEach(const std::vector<Object*>& objects);
    // The extension of the direct child with that id; empty when none.
    std::string getChildExtension(int id);
    // Reloads the target from its file (every child for null); 1 when the
    // target is not a live child or could not be reloaded, with the reason
    // in problem (when given). An object whose reload would lose what came
    // live into it stays as it is, and is the answer for every child too
    // (the others reloaded).
    int reloadObjects(Object* target = nullptr, std::string* problem = nullptr);
    // What the children's reloads would lose (a part of the file's, a
    // vessel's own model).
    std::string unkeptByReload() override;
    // Loads a file into this collection: a scene file's elements, or the
    // object the scene's loader makes (added here). The object, or null
    // with "Problem loading " on the error stream.
    Object* loadFile(const std::string& path);
    void resetHighResFrom(int index);
    void resolveTextures();
    // One line per child through `put` (a Tcl code: TCL_OK goes on): for
    // a plain collection a Collection element around its children, for
    // any other child the element WriteXML writes. Errors of its own go
    // to the interpreter's result.
    int writeObjectElements(Tcl_Interp* interp, const std::function<int(const std::string&)>& put,
                            const std::string& base, int depth = 1);

    // --- scene XML ---
    // Reads a scene file's elements into this collection; the last object
    // or collection made, or null. taken (when given) counts the elements
    // that loaded something; why (when given) says why the file brought
    // nothing when it could not be read at all.
    virtual Object* LoadXMLFile(const std::string& path, int* taken = nullptr,
                                std::string* why = nullptr);
    // The element reader: every element at the cursor's level, in order;
    // the last object or collection any of them made, or null.
    Object* LoadXML(kelp::Xml& xml, const std::string& baseDirectory, int sceneNcid = -1) override;
    // The same, counting in taken (when given) every element that loaded
    // something: an object, a collection, a texture, an animator or a
    // script that ran. Each element that brought nothing is told to the
    // scene (Scene3D::noteLeftOut).
    Object* readElements(kelp::Xml& xml, const std::string& baseDirectory, int sceneNcid,
                         int* taken);
    // An Object element: the object made, or null; why (when given) then
    // says why the element brought nothing, and stays empty when it took
    // without an object (a notes file, a texture, a scene of no objects).
    Object* LoadXMLObject(kelp::Xml& xml, const std::string& baseDirectory, int sceneNcid,
                          std::string* why = nullptr);
    // Tells the scene that the element at the cursor brought nothing, and
    // why (the element reader's reason when none is given).
    static void tellLeftOut(kelp::Xml& xml, const std::string& baseDirectory, const std::string& why);
    // A Collection element: a plain collection with the attributes every
    // object reads, added here (or to the parent it names), then its
    // children.
    Object* LoadXMLCollection(kelp::Xml& xml, const std::string& baseDirectory, int sceneNcid);
    // Whether an Object element of this type is read by the type's own
    // LoadXML (a collection that loads its content from a file) rather
    // than as an empty collection.
    virtual bool readsOwnElement() const { return false; }
    // Whether the scene-file element holds the children's elements (the
    // root writes only them).
    bool writesChildElements();
    // A collection of the plain type (a Collection element).
    bool isPlainCollection();
    // Whether a child goes into scene files (not deleted, not left out, and
    // one a scene can make again).
    static bool inScenes(Object* child);
    // A child's element as scenes hold it: nothing for one not in scenes;
    // of the objects built from one shared file (sharedFiles holds those
    // written) the first writes the file's element, the others nothing.
    static void writeChildElement(Object* child, FILE* out, const std::string& basePath,
                                  std::set<std::filesystem::path>& sharedFiles);

    // Drawing one child inside its own transform; overridable by container
    // types (a feature adds its emphasis rotation around the pose).
    virtual void DrawChild(Object* child, float detail, Window3D* window);
    virtual int DrawChildHighRes(Object* child, int eye, Window3D* window);
    virtual void afterChildPose() {}
    virtual void beforeChildPose() {}
    // A collection that overrides the two hooks above returns true: its
    // children's matrices are then always made by the GL, around the hooks.
    virtual bool hasChildPoseHooks() const { return false; }

    // The transparency pass the windows are drawing; the scene's passes set
    // it around each pass.
    static int16_t getTransparencyPass() { return transparencyPass; }
    static void setTransparencyPass(int16_t pass) { transparencyPass = pass; }

private:
    // The objects saveForScene (base given) or saveEdited (none) saves,
    // in the scene's order, and what the scene cannot bring back of the
    // others (notes, for a scene).
    void collectSaves(const std::string* base, std::vector<Object*>& saves,
                      std::vector<std::string>& notes, std::vector<Object*>* heldByScene);
    struct Node;
    // The node holding the child, or null.
    Node* nodeHolding(const Object* child) const;
    // The successor, which the list holds in the old child's place, takes
    // its settings and ties now, and its place everywhere once the
    // succession completes; an old one whose successor a script ended
    // meanwhile goes.
    static void takeOverFrom(Object* old, Object* successor, ObjectSuccession& succession);
    // Reads the shared file that built the objects before once, whole:
    // each object it builds takes the place of the old one of its name and
    // type, the others it built are added, and the old ones it builds no
    // more go. False when the file cannot be read (everything stays as it
    // was).
    bool reloadSharedFile(const std::filesystem::path& file, const std::vector<Watch<Object>>& before,
                          ObjectSuccession& succession);
    // Logs that a reload drops the object's edits, when it has some.
    static void noteDroppedEdits(Object& object, const std::string& file);
    // The end of a deleted object the list has let go: its children first,
    // then the selection, then its node with what hangs below it (animators
    // go with it), then itself.
    static void destroyDeleted(Object* gone);
    // The texture the element just read named, when the scene has it.
    static void applyNamedTexture(Object* object);
    // LoadXMLObject's reading; unjoined holds what it made until that is
    // in a collection.
    Object* readObjectElement(kelp::Xml& xml, const std::string& baseDirectory, int sceneNcid,
                              Scene3D* scene, Object*& unjoined, std::string& why);
    struct Node {
        Watch<Object> child;
        // The object the node was given, dead or alive: its entry in the
        // index of nodes.
        const Object* held = nullptr;
        Node* next = nullptr;
        Node* prev = nullptr;
    };
    void unlink(Node* node);
    // The node holds the object from now on (in the index too).
    void hold(Node* node, Object* object);
    // hide or show: this collection, or the child of that id below it.
    void setShown(int id, bool shown);
    // Whether the child is left out of this window's pass.
    bool skipsDrawing(Object* child, Window3D* window) const;
    // Whether the child shows the selection marker: an editable selected
    // child with a handle; and drawing it.
    bool marksHandle(Object* child) const;
    void drawHandleMarker(Object* child, Window3D* window);
    // The run level of the children's matrices (see drawing); false when
    // the stack is too deep for it.
    bool openRun();
    void closeRun(bool opened);
    // Around drawing one child: its transform and wireframe mode set, then
    // undone with its marker drawn while it still lives.
    void enterChildPose(Object* child, Window3D* window);
    void leaveChildPose(Object* child, const Watch<Object>& alive, Window3D* window);

    // The own extent, made (cleared) on first use.
    BBox& ownExtentBox();

    std::unique_ptr<BBox> ownExtent;
    Node* head = nullptr;
    Node* traversal = nullptr;
    Node* cursor = nullptr;
    Node* tail = nullptr;
    // Each child's node: a reload of thousands finds each at once.
    std::unordered_map<const Object*, Node*> nodesByChild;
    int boxStale = 1;
    int count = 0;
    bool runOpen = false;
    // The matrix last loaded at the run level.
    bool runMatrixLoaded = false;
    float runMatrix[16];

    static int16_t transparencyPass;
};
