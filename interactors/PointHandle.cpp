/*
 * Moves the point of the selected object by picks, drags and keys, and edits indexed entries
 * through the wrapper. A press is prepared by DrawForPick and resolved in picked, which grabs on
 * the window's mediator; the key "l" leads to startWrapperEdit, which grabs on the internal
 * mediator. Both paths settle editedPosable first and freeze it afterwards. A grab holds up to
 * three things, a place on a mediator, a counted interaction and a freeze, and endGrab gives them
 * back, so a new way out has to reach it. Normal drawing feeds the pick pass: drawMarker records
 * startPoint, and DrawForPick places the parts there.
 */
#include "interactors/PointHandle.h"

#include <GL/gl.h>

#include <cmath>

#include "engine/events/Event.h"
#include "engine/events/EventType.h"
#include "engine/events/InputMediator.h"
#include "engine/pose/PosableWrapperSupport.h"
#include "engine/pose/PoseRecord.h"
#include "engine/pose/TranslatableWrapper.h"
#include "engine/scene/Object.h"
#include "engine/scene/Scene3D.h"
#include "engine/view/ViewManager.h"
#include "engine/view/Window3D.h"
#include "interactors/DoubleClickInteractor.h"
#include "interactors/InputTentacle.h"
#include "interactors/ViewSteps.h"
#include "kelp/Selection.h"
#include "utilities/DottedAddress.h"

namespace {

constexpr std::uint32_t OWN_POSITION = PoseMask::CURRENT | PoseMask::POSITION;
constexpr std::uint32_t OWN_Z = PoseMask::CURRENT | PoseMask::Z;

// X keysyms the handle reads.
enum : std::uint32_t {
    KEY_HOME = 0xFF50,
    KEY_LEFT = 0xFF51,
    KEY_UP = 0xFF52,
    KEY_RIGHT = 0xFF53,
    KEY_DOWN = 0xFF54,
    KEY_PRIOR = 0xFF55,
    KEY_NEXT = 0xFF56,
    KEY_END = 0xFF57,
    KEY_INSERT = 0xFF63,
    KEY_SHIFT_L = 0xFFE1,
    KEY_SHIFT_R = 0xFFE2,
    KEY_CONTROL_L = 0xFFE3,
    KEY_CONTROL_R = 0xFFE4,
    KEY_DELETE = 0xFFFF,
    KEY_ESCAPE = 0xFF1B,
    KEY_L = 0x6C,
};

// Answers null for a null event and for a source that is no ToglWindow; callers then leave the
// event or the pick alone.
Window3D* sourceWindow(Event* event) {
    return event ? asWindow3D(dynamic_cast<ToglWindow*>(event->source.get())) : nullptr;
}

}  // namespace

// With createWrapper false the handle can still move a point. Later uses of wrapper test for null,
// and the index and entry keys then only raise the change event.
PointHandle::PointHandle(std::uint16_t pickKinds, bool createWrapper)
    : Interactor(1), Pickable(pickKinds), keyGrabber(new InputTentacle("keyGrabber")) {
    if (createWrapper) {
        wrapper = new TranslatableWrapper(nullptr, "editPoint");
        wrapper->setIndexDimensions(3);
    }
    keyGrabber->setFilter(EventCode::KeyDown | EventCode::KeyUp, true);
    keyGrabber->setOwner(this);
    PointHandle::reset();
}

PointHandle::~PointHandle() {
    // Whatever a grab or an edit still holds is given back.
    endGrab();
    // endGrab does not touch the freeze of a held arrow key, so that one needs its own call.
    thawHeldKey();
    delete keyGrabber;
    delete wrapper;
}

// The address nodes of the key grabber and the wrapper are hung below the handle's own node;
// without one there is nothing to hang them under.
void PointHandle::setName(const std::string& name) {
    Interactor::setName(name);
    DottedAddress* node = getAddress();
    if (!node)
        return;
    if (DottedAddress* grabberNode = keyGrabber->getAddress())
        grabberNode->reparent(node);
    if (wrapper)
        if (DottedAddress* wrapperNode = wrapper->getAddress())
            wrapperNode->reparent(node);
}

void PointHandle::raiseObjectChanged() {
    if (InputMediator* internal = InputMediator::getInternal())
        internal->trigger(objectChangedEvent());
}

// Answers 0 to 2. The grab and a held arrow freeze separately, and may both freeze the same
// posable, which then gets two freeze(true) calls, each matched by its own freeze(false).
int PointHandle::freezesHeld() const {
    return (grabFrozen ? 1 : 0) + (keyFrozen ? 1 : 0);
}

bool PointHandle::isEditing(const PosableStateBase* posable) const {
    return editing && posable && editedPosable.get() == posable;
}

// Null means that nothing is edited or that the posable has no position of its own. Callers then
// clear startKnown, so old startPoint coordinates are not taken for the start.
const double* PointHandle::editedPosition() const {
    PosableStateBase* posable = editedPosable.get();
    if (!posable || !(posable->supportedMask(OWN_POSITION) & PoseMask::POSITION))
        return nullptr;
    return posable->getPosition(OWN_POSITION);
}

// May be called again during a grab: a repeated mediator is not pushed twice, and grabCounted
// keeps a drag that becomes an edit at one counted interaction.
void PointHandle::beginGrab(InputMediator* mediator) {
    // One mediator at a time: a grab that moves (a drag becoming an edit)
    // leaves the old one first.
    if (InputMediator* old = pushedOn.get())
        if (old != mediator)
            old->remove(this);
    if (mediator && pushedOn.get() != mediator) {
        mediator->push(this, -1);
        pushedOn = mediator;
    }
    if (!grabCounted) {
        Scene3D::countInteraction(true);
        grabCounted = true;
    }
    grabbed = true;
}

// Each item is given back only if it is held, so a call without a grab, as from reset or the
// destructor, does no harm to the interaction count.
void PointHandle::endGrab() {
    if (grabCounted) {
        Scene3D::countInteraction(false);
        grabCounted = false;
    }
    if (PosableStateBase* frozen = grabFrozen.get())
        frozen->freeze(false);
    grabFrozen.reset();
    // Taken off here as well as by the mediator's -1: a stop that comes
    // by another way ("l", a script) must not leave the handle stacked.
    if (InputMediator* mediator = pushedOn.get())
        mediator->remove(this);
    pushedOn.reset();
    grabbed = false;
}

// Moves the grab's freeze to the posable edited now. A second call for the same posable returns
// early, so one freeze(false) is still enough.
void PointHandle::freezeForGrab() {
    PosableStateBase* posable = editedPosable.get();
    if (!posable || grabFrozen.get() == posable)
        return;
    if (PosableStateBase* old = grabFrozen.get())
        old->freeze(false);
    grabFrozen.reset();
    // The posable may be destroyed while freeze runs; it is remembered for the later thaw only if
    // it survived.
    Watch<PosableStateBase> alive(posable);
    posable->freeze(true);
    if (alive)
        grabFrozen = posable;
}

// Clearing heldKey also ends the idle steps, so the freeze and the repeated movement stop
// together.
void PointHandle::thawHeldKey() {
    if (PosableStateBase* frozen = keyFrozen.get())
        frozen->freeze(false);
    keyFrozen.reset();
    heldKey = NO_KEY;
}

// Prefers the posable an object offers for editing and falls back to its pose state if it has a
// handle. With neither, editedPosable stays empty and the handle ignores the keys.
// posableFromObject marks the first case, which lets DrawForPick draw parts for an object without
// a handle.
void PointHandle::chooseEditedPosable(Object* object) {
    posableFromObject = false;
    editedPosable.reset();
    if (!object)
        return;
    if (PosableStateBase* own = object->getEditPosable()) {
        editedPosable = own;
        posableFromObject = true;
    } else if (object->hasHandle()) {
        editedPosable = object->getPosableState();
    }
}

void PointHandle::editPoint(Object* object, Window3D* grabWindow) {
    if (!object || !grabWindow)
        return;
    Watch<Object> objectAlive(object);
    window = grabWindow;
    beginGrab(grabWindow->getMediator());
    chooseEditedPosable(object);
    if (const double* at = editedPosition()) {
        for (int axis = 0; axis < 3; ++axis)
            startPoint[axis] = at[axis];
        startKnown = true;
    } else {
        startKnown = false;
    }
    raiseObjectChanged();
    // Comes after the event, so the freeze goes to the posable that is still edited once the event
    // has been raised.
    freezeForGrab();
}

void PointHandle::startWrapperEdit(Object* object) {
    if (!object)
        return;
    if (editing)
        stopWrapperEdit();
    Watch<Object> alive(object);
    editing = true;
    window.reset();
    beginGrab(InputMediator::getInternal());
    // The object can disappear while the grab begins. The edit is then undone, or the push and the
    // interaction count would stay behind.
    if (!alive) {
        stopWrapperEdit();
        return;
    }
    if (wrapper) {
        wrapper->attachTo(dynamic_cast<PosableWrapperSupport*>(object));
        editedPosable = wrapper;
    } else {
        editedPosable.reset();
    }
    object->setHandleActive(true);
    freezeForGrab();
    if (alive)
        Object::selectObject(object, false);
}

// Ends the grab but leaves the wrapper attached and editedPosable as it is; reset, or a pick pass
// without a known point, detaches the wrapper.
void PointHandle::stopWrapperEdit() {
    if (!editing)
        return;
    editing = false;
    endGrab();
}

// An edit must also clear editing: while it is set, DrawForPick draws nothing and picked answers
// true without beginning a grab.
void PointHandle::stopDrag() {
    if (editing)
        stopWrapperEdit();
    else
        endGrab();
    raiseObjectChanged();
}

void PointHandle::reset() {
    editedPosable.reset();
    startKnown = false;
    posableFromObject = false;
    picking = false;
    // A reset during a grab gives back what the grab held.
    editing = false;
    endGrab();
    if (wrapper)
        wrapper->detach();
    // A held arrow cannot go on without an edited posable.
    thawHeldKey();
    controlHeld = false;
    shiftHeld = false;
    window.reset();
    partFlags = defaultPartFlags;
}

// Runs on idle events while an arrow is held. The step is 1 / scale, so a larger view scale gives
// a finer movement: at scale 4, Up adds 0.25 to Z. Control divides the scale by 10, giving 0.4 and
// a step of 2.5. Without a window or view state the scale stays 1.
void PointHandle::repeatHeldKey() {
    PosableStateBase* posable = editedPosable.get();
    if (!posable)
        return;
    double scale = 1.0;
    if (Window3D* view = window.get())
        if (PosableStateBase* viewState = view->getPoseState())
            scale = viewState->getScale(viewsteps::CURRENT_SCALE);
    if (controlHeld)
        scale /= 10.0;
    // A scale of 0, below 0 or not finite would make an endless step.
    if (!(scale > 0.0) || !std::isfinite(scale))
        return;
    const double step = (heldKey == KEY_DOWN ? -1.0 : 1.0) / scale;
    // A scale can be positive and finite and still too small to invert: 1 / 1e-310 overflows to
    // infinity.
    if (!std::isfinite(step))
        return;
    posable->offsetPositionXYZ(0.0, 0.0, step, OWN_Z);
}

// Answers -1 when a break or the release of a drag takes the handle off, 1 for an event it uses up
// and 0 for one it passes on. Button 3 and Escape end an edit with 1, since endGrab has already
// removed the handle and the event should go no further.
int PointHandle::HandleInput(int type, Event* event) {
    if (type & EventCode::User) {
        if (type == BREAK_EVENT) {
            stopDrag();
            return -1;
        }
        return 0;
    }
    if (event)
        keyGrabber->setIgnore(event->serial);
    if (type == EventCode::Idle) {
        if (heldKey != NO_KEY && editedPosable)
            repeatHeldKey();
        return 0;
    }
    if (!event || !(type & EventCode::FromWindow))
        return 0;
    if (type & (EventCode::KeyDown | EventCode::KeyUp)) {
        Window3D* keyWindow = sourceWindow(event);
        // Without an edited posable every key passes on, the modifiers and "l" included.
        if (!keyWindow || !editedPosable)
            return 0;
        window = keyWindow;
        const bool down = (type & EventCode::KeyDown) != 0;
        const auto key = static_cast<std::uint32_t>(event->data.asInt());
        if (key == KEY_UP || key == KEY_DOWN) {
            if (down) {
                // Only the first arrow freezes. Pressing Down while Up is held changes heldKey and
                // so the direction, with no second freeze; the later release of Up no longer
                // matches heldKey and thaws nothing, and the release of Down does.
                if (heldKey == NO_KEY) {
                    PosableStateBase* posable = editedPosable.get();
                    Watch<PosableStateBase> alive(posable);
                    posable->freeze(true);
                    if (alive)
                        keyFrozen = posable;
                }
                heldKey = key;
            } else if (key == heldKey) {
                // The posable that was frozen is thawed, even when "l"
                // changed the edited one since.
                thawHeldKey();
                window.reset();
            }
            return 1;
        }
        if (key == KEY_CONTROL_L || key == KEY_CONTROL_R) {
            controlHeld = down;
            return 1;
        }
        if (key == KEY_SHIFT_L || key == KEY_SHIFT_R) {
            shiftHeld = down;
            return 1;
        }
        if (!down)
            return 0;
        return handleKeyDown(key);
    }
    if (type & EventCode::Button1) {
        if (type & EventCode::Up) {
            // During an edit a release adds an entry and moves the index by one, and the edit goes
            // on. Outside an edit the release ends the drag.
            if (editing) {
                if (wrapper) {
                    wrapper->insertEntry(true, 0);
                    wrapper->offsetIndex(1.0f, 0);
                }
                return 0;
            }
            stopDrag();
            return -1;
        }
        if ((type & EventCode::Down) && editing)
            DoubleClickInteractor::get()->reset();
        return 0;
    }
    if ((type & EventCode::Button3) && (type & EventCode::Down) && editing) {
        stopWrapperEdit();
        return 1;
    }
    return 0;
}

// Control has two uses here: it makes the steps of Left, Right, Prior and Next 10 instead of 1,
// and it points Home, End, Insert and Delete at dimension 2 instead of 0. Keys that leave the
// switch by break share the change event at the end; the others return their own answer.
int PointHandle::handleKeyDown(std::uint32_t key) {
    const float step = controlHeld ? 10.0f : 1.0f;
    const int chosen = controlHeld ? 2 : 0;
    PosableStateWrapper* w = wrapper;
    switch (key) {
    case KEY_LEFT:
        if (w) w->offsetIndex(-step, 0);
        break;
    case KEY_RIGHT:
        if (w) w->offsetIndex(step, 0);
        break;
    case KEY_PRIOR:
        if (w) w->offsetIndex(step, 2);
        break;
    case KEY_NEXT:
        if (w) w->offsetIndex(-step, 2);
        break;
    case KEY_HOME:
        if (w) w->setIndexInteger(0, chosen);
        break;
    case KEY_END:
        if (w) w->setIndexString("end", chosen);
        break;
    case KEY_INSERT:
        if (w) {
            if (shiftHeld) {
                w->insertEntry(false, chosen);
                w->offsetIndex(0.0f, 0);
            } else {
                w->insertEntry(true, chosen);
                w->offsetIndex(1.0f, 0);
            }
        }
        break;
    case KEY_DELETE:
        if (w) {
            w->removeEntry(chosen);
            w->offsetIndex(0.0f, 0);
        }
        break;
    case KEY_ESCAPE:
        // Removes the current entry and steps back, the counterpart of the insert and step done by
        // a Button 1 release, then ends the edit. Outside an edit Escape only raises the change
        // event.
        if (editing) {
            if (w) {
                w->removeEntry(0);
                w->offsetIndex(-1.0f, 0);
            }
            stopWrapperEdit();
            return 1;
        }
        break;
    case KEY_L:
        if (editing)
            return 0;
        // The old drag gives up its freeze and its mediator before the edit begins. The selection
        // is read afterwards, since the event raised by stopDrag may change it.
        stopDrag();
        if (Object* selected = Object::getSelectedObject()) {
            startWrapperEdit(selected);
            // startWrapperEdit backs out if the object disappears, so editing is tested again
            // before an entry is added.
            if (w && editing) {
                w->insertEntry(true, chosen);
                w->offsetIndex(1.0f, 0);
            }
        }
        return 1;
    default:
        return 0;
    }
    raiseObjectChanged();
    return 1;
}

void PointHandle::drawMarker(Window3D* drawWindow, const double position[3], int state,
                             bool relative, float size) {
    // A position that is not yet relative is shifted by the view's own: 105 on an axis with the
    // view at 100 is drawn at 5.
    double at[3] = {position[0], position[1], position[2]};
    if (!relative && drawWindow && drawWindow->getViewManager()) {
        if (const double* view = drawWindow->getViewManager()->getPosition())
            for (int axis = 0; axis < 3; ++axis)
                at[axis] -= view[axis];
    }
    if (grabbed && state == MARKER_SELECTED)
        state = MARKER_GRABBED;
    // State 0 gives 1.0, 1.0, 0.4 (yellow), state 1 gives 1.0, 0.4, 0.4 (red) and state 2 gives
    // 0.4, 0.4, 0.8 (blue).
    const float red = 1.0f - ((state & 2) ? 0.6f : 0.0f);
    const float green = 1.0f - (state >= 1 ? 0.6f : 0.0f);
    const float blue = 0.4f + (state == 2 ? 0.4f : 0.0f);
    glNormal3f(0, 0, 1);
    glPointSize(size);
    glColor3f(red, green, blue);
    glBegin(GL_POINTS);
    glVertex3dv(at);
    glEnd();
    // The larger grey point has the same centre and depth. Under a GL_LESS depth test it shows
    // only as a rim one pixel wide, which depends on the coloured point being drawn first.
    glPointSize(size + 2.0f);
    glColor3f(0.7f, 0.7f, 0.7f);
    glBegin(GL_POINTS);
    glVertex3dv(at);
    glEnd();
    glPointSize(1.0f);
    // startPoint takes the position as passed in, without the view shift above, because
    // DrawForPick later applies the shift for the window being picked.
    if (state <= MARKER_SELECTED && !picking) {
        for (int axis = 0; axis < 3; ++axis)
            startPoint[axis] = position[axis];
        startKnown = true;
        // An object that was selected without a pick has no edited posable yet, so it is chosen at
        // the first draw.
        if (!editedPosable) {
            Object* selected = Object::getSelectedObject();
            if (!selected)
                return;
            chooseEditedPosable(selected);
        }
        // In another pickable's pick pass the parts would be hit under
        // that pickable's name: they answer only under the handle's own.
        if (kelp::Selection::selecting())
            return;
        prepareParts(drawWindow, at);
        drawParts(drawWindow, at);
    }
}

// Draws the selected object under the name 0 and then the handle's parts under 1, the value picked
// reads as hit[1] to tell them apart. During an edit nothing is drawn, so neither can be hit.
void PointHandle::DrawForPick(Window3D* pickWindow) {
    Object* selected = Object::getSelectedObject();
    if (editing || !selected)
        return;
    Watch<Object> alive(selected);
    picking = true;
    kelp::Selection::pushName(0);
    const double saved[3] = {startPoint[0], startPoint[1], startPoint[2]};
    const bool savedKnown = startKnown;
    // Cleared to find out whether the object's pick drawing sets a point. If it does not, the
    // saved point and flag come back and the parts are placed where the last normal draw recorded
    // them.
    startKnown = false;
    selected->DrawForPick(pickWindow);
    if (!startKnown) {
        for (int axis = 0; axis < 3; ++axis)
            startPoint[axis] = saved[axis];
        startKnown = savedKnown;
    }
    if (startKnown && alive) {
        glPushMatrix();
        // The parts get their whole placement below, so a transform already on the matrix stack
        // must not be added to it.
        glLoadIdentity();
        kelp::Selection::loadName(1);
        double at[3] = {startPoint[0], startPoint[1], startPoint[2]};
        ViewManager* view = pickWindow ? pickWindow->getViewManager() : nullptr;
        // An active handle is placed by the pose state's transform and keeps the point unshifted;
        // otherwise the view position is subtracted as in drawMarker.
        if (selected->isHandleActive()) {
            if (PosableStateBase* posable = selected->getPosableState())
                posable->applyTransform(view);
        } else if (view) {
            if (const double* origin = view->getPosition())
                for (int axis = 0; axis < 3; ++axis)
                    at[axis] -= origin[axis];
        }
        if (selected->hasHandle() || (wrapper && wrapper->getSupport()) || posableFromObject)
            drawParts(pickWindow, at);
        glPopMatrix();
    }
    kelp::Selection::popName();
    picking = false;
    if (!startKnown && wrapper)
        wrapper->detach();
}

// Tells whether the handle takes the press. hit[0] is the number of names after the handle's own
// and hit[1] the first of them; a null hit counts as no further names and leads to the object's
// own point.
bool PointHandle::picked(std::uint16_t kind, Event* event, const std::uint32_t* hit, int count) {
    if (editing)
        return true;
    Window3D* pickWindow = sourceWindow(event);
    if (!pickWindow || grabbed)
        return false;
    window = pickWindow;
    beginGrab(pickWindow->getMediator());
    const std::uint32_t further = hit ? hit[0] : 0;
    if (further >= 1 && hit[1] != 0) {
        partPicked(kind, event, hit, count);
    } else {
        Object* selected = Object::getSelectedObject();
        Watch<Object> alive(selected);
        // An object that takes the press for a drag of its own (a route's
        // corridor edge) answers true: the drag is its alone, and the
        // handle gives back the grab it began. (A press it leaves to the
        // handle comes back here, to a handle already grabbed: false.)
        if (selected && selected->picked(kind, event, hit, count)) {
            endGrab();
            return true;
        }
        // The object's own picked may have destroyed it; the watch then gives null and both
        // branches below are skipped.
        selected = alive.get();
        auto* support = selected ? dynamic_cast<PosableWrapperSupport*>(selected) : nullptr;
        // At least one name after the leading 0 means a single entry was hit, so the wrapper is
        // edited at that index; otherwise the object's point as a whole is.
        if (further >= 2 && support && wrapper) {
            selected->setHandleActive(true);
            editedPosable = wrapper;
            wrapper->attachTo(support);
            // The last name indexes dimension 0, the one before it
            // dimension 2, and so on down to the second further name.
            int dimension = 0;
            // With hit = {3, 0, 4, 7} and three dimensions, i = 3 sets dimension 0 to 7 and i = 2
            // sets dimension 2 to 4. The loop ends before hit[1], which is the object's 0 and no
            // index.
            for (std::uint32_t i = further; i >= 2 && dimension < wrapper->getIndexDimensions();
                 --i, dimension += 2)
                wrapper->setIndexInteger(static_cast<int>(hit[i]), dimension);
        } else if (selected) {
            chooseEditedPosable(selected);
            if (const double* at = editedPosition()) {
                for (int axis = 0; axis < 3; ++axis)
                    startPoint[axis] = at[axis];
                startKnown = true;
            } else {
                startKnown = false;
            }
        }
        DoubleClickInteractor::get()->reset();
        raiseObjectChanged();
    }
    // Serves parts and objects alike, and comes last because the branches above may replace
    // editedPosable.
    freezeForGrab();
    return true;
}
