// A 3-D window's side of its sub-windows: the list in creation order, the
// overview, how many are shown, the popup menu that offers to restore the
// minimised ones, and the anchors they draw in this window.
#include <tcl.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/base/TclWordList.h"
#include "engine/scene/Scene3D.h"
#include "engine/view/ViewManager.h"
#include "engine/view/Window3D.h"
#include "utilities/DottedAddress.h"

Window3D::SubwindowMaker Window3D::subwindowMaker = nullptr;
Window3D::SubwindowMakerAt Window3D::subwindowMakerAt = nullptr;

// Appends at the tail; given null, it first has subwindowMaker make an ordinary window, and
// returns null with the list unchanged if none is made. Duplicates are not looked for: add a
// window once, since removeSubwindow unlinks just the first match.
Window3D* Window3D::addSubwindow(Window3D* subwindow) {
    if (!subwindow) {
        if (!subwindowMaker)
            return nullptr;
        subwindow = subwindowMaker(this, false, "");
        if (!subwindow)
            return nullptr;
    }
    auto* node = new SubwindowNode{subwindow, nullptr, subwindowTail};
    if (subwindowTail)
        subwindowTail->next = node;
    else
        subwindowHead = node;
    subwindowTail = node;
    ++subwindowCount;
    // A newcomer counts as shown, so adding one does not by itself enable the restore entry in
    // postMenu.
    ++shownSubwindowCount;
    return subwindow;
}

// Frees the list node alone, not the window. A window that is not listed leaves the list and its
// count as they were.
void Window3D::removeSubwindow(Window3D* subwindow) {
    // Forgotten before the search, so the next showOverview makes a new overview instead of using
    // the old pointer.
    if (overview == subwindow)
        overview = nullptr;
    for (SubwindowNode* node = subwindowHead; node; node = node->next) {
        if (node->window != subwindow)
            continue;
        if (node->previous)
            node->previous->next = node->next;
        else
            subwindowHead = node->next;
        if (node->next)
            node->next->previous = node->previous;
        else
            subwindowTail = node->previous;
        --subwindowCount;
        delete node;
        // The loop must end here: its step would read next from the node just freed.
        return;
    }
}

std::vector<Window3D*> Window3D::listSubwindows() const {
    std::vector<Window3D*> windows;
    for (SubwindowNode* node = subwindowHead; node; node = node->next)
        windows.push_back(node->window);
    return windows;
}

int Window3D::restoreSubwindows() {
    // A GUI call may close sub-windows: the list is taken first and each
    // one is asked only while it is still listed.
    Watch<Window3D> alive(this);
    for (Window3D* subwindow : listSubwindows()) {
        // setShown may end this window too, so its list is read again only while the watch holds.
        if (!alive)
            break;
        const std::vector<Window3D*> now = listSubwindows();
        if (std::find(now.begin(), now.end(), subwindow) != now.end())
            subwindow->setShown(true);
    }
    return 0;
}

int Window3D::showOverview() {
    if (!overview) {
        if (!subwindowMaker)
            return 1;
        DottedAddress* node = getAddress();
        Window3D* made = subwindowMaker(this, true, node ? node->getName() : getIdent());
        if (!made)
            return 1;
        overview = made;
        addSubwindow(made);
        return 0;
    }
    // The pointer is only compared until it is found in the list, so an overview that is no longer
    // listed is not called; the answer is then 1.
    const std::vector<Window3D*> listed = listSubwindows();
    if (std::find(listed.begin(), listed.end(), overview) == listed.end())
        return 1;
    overview->setShown(true);
    return 0;
}

// The window's own scene goes first and the shared instance stands in; with neither, the request
// is dropped.
void Window3D::queueSubwindow(Object* object, Window3D* window) {
    if (Scene3D* target = scene ? scene : Scene3D::instance())
        target->queueSubwindow(object, window);
}

void Window3D::addObject(Object* object) {
    if (Scene3D* target = scene ? scene : Scene3D::instance())
        target->AddObject(object, getInterp());
}

// Called on the sub-window with its parent as argument, so the sub-window's own view manager draws
// into the parent.
void Window3D::drawAnchorIn(Window3D* window) { viewManager->drawAnchor(window); }

void Window3D::drawSubwindowAnchors() {
    for (SubwindowNode* node = subwindowHead; node; node = node->next)
        if (node->window)
            node->window->drawAnchorIn(this);
}

void Window3D::updateAnchor() { viewManager->updateAnchor(); }

void Window3D::postMenu(int x, int y) {
    // With 3 listed and 2 shown the entry is active; with 3 and 3, or an empty list, it is
    // disabled.
    const bool minimised = subwindowHead && shownSubwindowCount != subwindowCount;
    const std::string entry = std::string("entryconfigure {Restore Subwindows} -state ") +
                              (minimised ? "active" : "disabled");
    if (Tcl_Interp* interp = getInterp())
        if (evalWordList(interp, {"postSubToglMenu", getIdent(), std::to_string(x),
                                  std::to_string(y), entry}) != TCL_OK)
            Tcl_BackgroundError(interp);
}
