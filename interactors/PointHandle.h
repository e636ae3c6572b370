// The point handle: the one instrument that moves the edit point of the
// selected object with the mouse and the keys, and walks, inserts and
// deletes the indexed points of objects that expose them through the
// "editPoint" wrapper. Its key grabber is the input tentacle through which
// key and idle events of the `internal` mediator reach it at all times;
// naming the handle puts the grabber's and the wrapper's nodes below the
// handle's. A grab (a drag) sits on the window's mediator, an edit on the
// `internal` one.
//
// Everything a grab or an edit holds (the edited posable, the window, the
// mediator it sits on) is watched, and the handle counts what it began on
// the scene's interaction counter and the posables' freeze counts, so that
// ending in any order, or after any of them died, leaves both balanced.
#pragma once

#include <cstdint>
#include <string>

#include "engine/events/Interactor.h"
#include "engine/scene/Pickable.h"
#include "utilities/Mortal.h"

struct Event;
class InputMediator;
class InputTentacle;
class Object;
class PosableStateBase;
class PosableStateWrapper;
class Window3D;

class PointHandle : public Interactor, public Pickable {
public:
    // The marker states of drawMarker.
    enum MarkerState { MARKER_GRABBED = 0, MARKER_SELECTED = 1, MARKER_OTHER = 2 };
    // No arrow key held.
    static constexpr std::uint32_t NO_KEY = 0xFF00;

    // Pickable with the kinds (the program's handle: button-1 presses);
    // the "editPoint" wrapper when asked.
    explicit PointHandle(std::uint16_t pickKinds = 0x002, bool createWrapper = true);
    ~PointHandle() override;

    const char* className() const override { return "PointHandle"; }

    void setName(const std::string& name) override;
    // Keys walk and edit, held arrows repeat on idle passes, a button-1
    // release ends a drag or adds a point to an edit, "break" ends either.
    int HandleInput(int type, Event* event) override;
    // The key grabber ("keyGrabber", keys down and up, idle events), owned
    // by the handle.
    InputTentacle* getTentacle() const { return keyGrabber; }
    InputTentacle* getKeyGrabber() const { return keyGrabber; }
    // The "editPoint" wrapper (three index dimensions) through which the
    // indexed points of objects are edited; owned by the handle, or null.
    PosableStateWrapper* getWrapper() const { return wrapper; }

    // The edit-point marker: a point of the given size coloured by state
    // (0 yellow, 1 red, 2 blue; 1 drawn as 0 while grabbed) with a grey
    // point two sizes larger behind it. A position that is not relative is
    // taken relative to the window's view position. States up to 1 make
    // the position the handle's start point, choose the edited posable
    // when none is, and draw the parts there.
    virtual void drawMarker(Window3D* window, const double position[3], int state, bool relative,
                            float size);

    // Starts a drag of the object's edit point in the window.
    void editPoint(Object* object, Window3D* window);
    // Starts (or restarts) editing the object's indexed points.
    void startWrapperEdit(Object* object);
    // Ends an edit; nothing when not editing.
    void stopWrapperEdit();
    // Ends a drag or an edit; the mediator's -1 answer (or the handle
    // itself, when nothing answers) takes it off the mediator.
    virtual void stopDrag();
    // Forgets the edited posable, the window and the drag; the parts go
    // back to their defaults.
    virtual void reset();
    // One idle step of a held Up or Down key: 1 / view scale in z.
    virtual void repeatHeldKey();

    // Pickable: a press on the selected object or on a part starts a drag,
    // unless the object takes the press for a drag of its own.
    bool picked(std::uint16_t kind, Event* event, const std::uint32_t* hit, int count) override;
    // The selected object under name 0 and the parts under name 1.
    void DrawForPick(Window3D* window) override;

    // Whether the handle edits that posable (a wrapper) now.
    bool isEditing(const PosableStateBase* posable) const;
    bool isEditing() const { return editing; }
    // The decorations that objects ask of the handle; the style bit 0x10
    // draws the arrow cross and the screen-sized ring.
    void setMarkMode(std::uint32_t mask) { markMode = mask; }
    std::uint32_t getMarkMode() const { return markMode; }
    // The parts shown and picked (reset restores the default).
    void setParts(std::uint32_t flags) { partFlags = flags; }
    std::uint32_t getParts() const { return partFlags; }
    std::uint32_t getDefaultParts() const { return defaultPartFlags; }

    PosableStateBase* getEditedPosable() const { return editedPosable.get(); }
    Window3D* getEditWindow() const { return window.get(); }
    bool isGrabbed() const { return grabbed; }
    bool isPicking() const { return picking; }
    bool isStartKnown() const { return startKnown; }
    const double* getStartPoint() const { return startPoint; }
    std::uint32_t getHeldKey() const { return heldKey; }
    bool isControlHeld() const { return controlHeld; }
    bool isShiftHeld() const { return shiftHeld; }
    // What the handle holds now on the interaction counter (0 or 1) and in
    // freezes of posables (0 to 2).
    int interactionsHeld() const { return grabCounted ? 1 : 0; }
    int freezesHeld() const;

protected:
    // The parts come with a subclass (PlanarPointHandle).
    virtual void prepareParts(Window3D* window, const double position[3]) {}
    virtual void drawParts(Window3D* window, const double position[3]) {}
    virtual void partPicked(std::uint16_t kind, Event* event, const std::uint32_t* hit, int count) {}

    // The edited posable: the object's point-edit posable, else its own
    // when it shows a point handle, else none.
    void chooseEditedPosable(Object* object);
    // The edited posable's position (own values), or null.
    const double* editedPosition() const;
    // The parts the subclass draws: its flags and the mark mode's style.
    std::uint32_t drawnParts() const { return partFlags | (markMode & 0x10u); }
    // Raises "objectChanged" on the `internal` mediator.
    static void raiseObjectChanged();

    Watch<PosableStateBase> editedPosable;
    Watch<Window3D> window;
    bool picking = false;
    bool grabbed = false;
    bool editing = false;
    bool posableFromObject = false;
    double startPoint[3] = {0, 0, 0};
    bool startKnown = false;
    bool controlHeld = false;
    bool shiftHeld = false;
    std::uint32_t heldKey = NO_KEY;
    std::uint32_t partFlags = 0;
    std::uint32_t defaultPartFlags = 0;
    std::uint32_t markMode = 0;

private:
    // The bookkeeping of a grab: pushed on the mediator, counted once,
    // the edited posable frozen once.
    void beginGrab(InputMediator* mediator);
    void endGrab();
    void freezeForGrab();
    void thawHeldKey();
    // The key table (a key down with an edited posable and a window).
    int handleKeyDown(std::uint32_t key);

    PosableStateWrapper* wrapper = nullptr;
    InputTentacle* keyGrabber;
    Watch<InputMediator> pushedOn;
    bool grabCounted = false;
    Watch<PosableStateBase> grabFrozen;
    Watch<PosableStateBase> keyFrozen;
};
