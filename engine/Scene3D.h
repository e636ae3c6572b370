// The one scene of the program: the root that holds every scene object
// (named "Object" below the "Posable" category node) and an interactor
// named "tq" that takes the idle events framing every idle pass of the GUI.
#pragma once

#include <memory>
#include <string>

#include "engine/Interactor.h"
#include "engine/ObjectCollection.h"
#include "utilities/Addressable.h"
#include "utilities/Mortal.h"
#include "utilities/BBox.h"

struct Event;
struct Tcl_Interp;
class Object;
class ProjectionSpec;
class TclConsole;
class ViewSynchronizer;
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

    // Takes "beginIdle" (polls the sockets, then advances the time bar)
    // and "endIdle" (advances the time bar; answers 1); every other event
    // is left to the next interactor (0).
    int HandleInput(int type, Event* event) override;

    // The Tcl set-up of the main window's second pass: makes the time bar
    // (once) and bounds it by the root's time range, then links the edited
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
    // The master's path datagram for a file just loaded; the loader calls
    // it when it loads with sending to slaves on.
    void sendLoadedPath(const std::string& path);
    TclConsole* getConsole() const { return console.get(); }
    ViewSynchronizer* getViewSynchronizer() const { return viewSync.get(); }
    // The main window's view and time bar as a view datagram holds them;
    // false without a main window.
    static bool readMainView(ViewDatagram& view);
    static void applyMainView(const ViewDatagram& view);

private:
    double timeBufferFraction = 0.0;
    double timeBufferAmount = 0.0;
    bool timeBufferMinus = true;
    bool timeBufferPlus = true;
    // Stands in for the root collection's bounding box: its time range
    // bounds the time bar.
    BBox rootBounds;

    // A path that arrived from the master.
    void loadSyncedPath(const std::string& path);

    std::unique_ptr<TclConsole> console;
    std::unique_ptr<ViewSynchronizer> viewSync;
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
