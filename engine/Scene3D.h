// The one scene of the program: the root that holds every scene object
// (named "Object" below the "Posable" category node) and an interactor
// named "tq" that takes the idle events framing every idle pass of the GUI.
#pragma once

#include "engine/Interactor.h"
#include "engine/ObjectCollection.h"
#include "utilities/Addressable.h"
#include "utilities/Mortal.h"

struct Event;
struct Tcl_Interp;
class Object;
class ProjectionSpec;
class Window3D;

class Scene3D : public Interactor {
public:
    // The arguments are not used.
    Scene3D(int argc, char** argv);
    ~Scene3D() override;
    Scene3D(const Scene3D&) = delete;
    Scene3D& operator=(const Scene3D&) = delete;

    const char* className() const override { return "Scene3D"; }

    // Takes "beginIdle" and "endIdle" (answers 1); every other event is
    // left to the next interactor (0).
    int HandleInput(int type, Event* event) override;

    // The Tcl set-up of the main window's second pass: links the edited
    // count (`numEditedObjects`) and the projection name
    // (`currentProjection`), both read-only. Answers 0.
    int InitTcl(Window3D* window);

    // Adds the object below the root; -1 for a null object, else 0.
    int AddObject(Object* object, Tcl_Interp* interp);
    // The object with that id held below the root, or null.
    Object* findObjectById(int id);
    ObjectCollection* getRoot() { return &root; }

    // The count of objects with unsaved changes: up by one for begin,
    // else down by one, never below 0.
    static void countEdited(bool begin);
    static int getEditedCount() { return numEditedObjects; }

    // While set, the low-resolution pass draws as if for this window
    // whatever window asks; null clears it.
    void setGlobalWindowContext(Window3D* window) { globalWindowContext = window; }
    Window3D* getGlobalWindowContext() const { return globalWindowContext; }

    ProjectionSpec* getCurrentProjection() const;
    // Makes the projection (or none) current: 0 when it is current now or
    // already was, 1 when another is current and force is not set.
    int setProjection(ProjectionSpec* projection, bool force);
    // The current projection's address relative to PROJECTION, or
    // "<unknown>"; the buffer the Tcl variable `currentProjection` shows.
    const char* getProjectionName() const { return projectionName; }

private:
    // Holds every scene object; named "Object", its node hangs below
    // "Posable".
    ObjectCollection root;
    Window3D* globalWindowContext = nullptr;
    // Counted as one use while current, so a script cannot delete it.
    Watch<ProjectionSpec> currentProjection;
    char* projectionName;  // ckalloc'd, as Tcl's string links need
    int projectionNameCapacity;

    static int numEditedObjects;
};
