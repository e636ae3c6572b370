// What a scene object draws for picking, and how it reacts to a pick:
// clicks and presses select and report it, presses on the selected object
// go to the point handle, a second press locks the view to it.

#include <GL/gl.h>
#include <tcl.h>

#include <string>
#include <vector>

#include "engine/events/Event.h"
#include "engine/events/EventType.h"
#include "engine/events/InputMediator.h"
#include "engine/scene/Object.h"
#include "engine/pose/GlMatrixSteps.h"
#include "engine/pose/PosableStateBase.h"
#include "engine/base/ProgramWide.h"
#include "engine/base/TclWordList.h"
#include "engine/view/ToglWindow.h"
#include "engine/view/ViewManager.h"
#include "engine/view/Window3D.h"
#include "interactors/DoubleClickInteractor.h"
#include "interactors/PlanarPointHandle.h"
#include "kelp/Selection.h"

namespace {

// The GUI's information panel is emptied before a press shows the object.
void clearObjectInfo() {
    Tcl_Interp* tcl = ToglWindow::getGuiInterp();
    if (!tcl)
        return;
    if (evalWordList(tcl, {"clearObjectInfo"}) != TCL_OK)
        Tcl_BackgroundException(tcl, TCL_ERROR);
    Tcl_ResetResult(tcl);
}

void raiseOnUser(int type, PosableStateBase* posable) {
    if (InputMediator* user = InputMediator::getUser())
        user->trigger(type, EventValue(static_cast<const Addressable*>(posable)));
}

}  // namespace

void Object::DrawForPick(Window3D* window) {
    const int savedHighRes = highResDone;
    if (isVisibleIn(window) && !isMarkedForDeletion()) {
        drawingForPick = true;
        if (!selected || pickBodyWhenSelected) {
            kelp::Selection::pushName(0);
            glPushMatrix();
            glLoadIdentity();
            if (PosableStateBase* posable = getPosableState())
                posable->applyTransform(window ? window->getViewManager() : nullptr);
            Draw(0.5f, window);
            glPopMatrix();
            kelp::Selection::popName();
        }
        if (selected && hasPointHandle && pointHandle) {
            double position[3];
            copyPosition(position);
            pointHandle->drawMarker(window, position, handleActive ? 2 : 1, false, 5.0f);
        }
        drawingForPick = false;
    }
    highResDone = savedHighRes;
}

bool Object::drawForCoarsePick(Window3D* window) {
    if (!isVisibleIn(window) || isMarkedForDeletion())
        return true;  // DrawForPick draws nothing either
    if (selected || namesPartsForPick())
        return false;
    float matrix[16];
    if (PosableStateBase* posable = getPosableState()) {
        if (!posable->transformMatrix(window ? window->getViewManager() : nullptr, matrix))
            return false;
    } else {
        glMatrixSteps::identity(matrix);
    }
    // The matrix DrawForPick makes with glLoadIdentity and the pose, bit
    // for bit; loading the current one again keeps the batch unbroken.
    glLoadMatrixf(matrix);
    const int savedHighRes = highResDone;
    drawingForPick = true;
    Draw(0.5f, window);
    drawingForPick = false;
    highResDone = savedHighRes;
    return true;
}

bool Object::picked(uint16_t kind, Event* event, const uint32_t* hit, int count) {
    const bool click = kind == PICK_CLICK;
    const bool press = kind == PICK_PRESS;
    if (click || (press && respondToPress)) {
        // Handlers of the events below may delete this object.
        Watch<Object> alive(this);
        if (press)
            clearObjectInfo();
        if (!alive)
            return false;
        // The hit's names (word 0 is their count), as the words info takes.
        std::vector<std::string> words;
        for (uint32_t i = 1; hit && i <= hit[0]; ++i)
            words.push_back(std::to_string(hit[i]));
        std::vector<const char*> names;
        for (const std::string& word : words)
            names.push_back(word.c_str());
        info(static_cast<int>(names.size()), names.data());
        if (!alive)
            return false;
        if (press && selected && pointHandle)
            return pointHandle->picked(kind, event, hit, count);
        PosableStateBase* posable = getPosableState();
        if (click) {
            raiseOnUser(getObjectClickedEventType(), posable);
            if (!alive)
                return true;
        }
        selectObject(this, false);
        if (!alive)
            return true;
        raiseOnUser(getObjectSelectedEventType(), getPosableState());
        if (!alive)
            return true;
        if (press) {
            auto* window = event ? dynamic_cast<Window3D*>(event->source.get()) : nullptr;
            if (pointHandle)
                pointHandle->editPoint(this, window);
            DoubleClickInteractor::get()->reset();
        }
        return true;
    }
    if (press)
        return false;
    if (kind == PICK_SECOND_PRESS) {
        auto* window = event ? dynamic_cast<Window3D*>(event->source.get()) : nullptr;
        if (!window)
            return false;
        if (ViewManager* view = window->getViewManager()) {
            view->lockTo(this, -1);
            setMenuObject(this);
        }
        return true;
    }
    if (kind == PICK_FORCED_SELECTION) {
        selectObject(this, true);
        return true;
    }
    return false;
}
