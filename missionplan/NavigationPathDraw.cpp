// The path in the scene: the marker (or the vessel) moving with the scene
// time, the track and corridor edges greyed where passed, the waypoint
// handles and labels, and picks that select waypoints or drag an edge.

#include <GL/gl.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "engine/events/Event.h"
#include "engine/events/EventType.h"
#include "engine/events/InputMediator.h"
#include "engine/base/ProgramWide.h"
#include "engine/pose/PosableStateBase.h"
#include "engine/view/ToglWindow.h"
#include "interactors/PlanarPointHandle.h"
#include "interactors/ValueDrag.h"
#include "kelp/Selection.h"
#include "missionplan/NavigationPath.h"
#include "objects/BasicVessel.h"

namespace {

const float passedColour[3] = {0.5f, 0.5f, 0.5f};
const float trackColour[3] = {0.1f, 0.7f, 0.1f};
const float edgeColour[3] = {0.6f, 0.6f, 0.2f};
const float trackNowColour[3] = {0.0f, 1.0f, 0.0f};
const float edgeNowColour[3] = {1.0f, 0.0f, 1.0f};

}  // namespace

void NavigationPath::setMarkerAt(const WaypointNode& waypoint) {
    markerX = static_cast<float>(waypoint.x());
    markerY = static_cast<float>(waypoint.y());
}

void NavigationPath::Idle(double time) {
    Object::Idle(time);
    // Here, not where the route is drawn: a route out of view, or in no
    // window, still shows its legs in the table. The table's traces may
    // run scripts that delete the route.
    if (tableDirty) {
        tableDirty = false;
        Watch<NavigationPath> alive(this);
        refreshTable();
        if (!alive)
            return;
    }
    if (idled && time == idleTime)
        return;
    idled = true;
    idleTime = time;
    if (empty())
        return;
    const std::size_t count = size();
    // Before the route's start the marker waits on the first waypoint,
    // after its end it stays on the last. (The object's time range grows
    // with the insertion times, which the arrival times may pass or fall
    // short of: the route's own times decide.)
    if (time <= timeOf(0)) {
        const WaypointNode* first = waypointOf(getHead());
        setMarkerAt(*first);
        markerHeading = 90.0f - first->heading;
    } else if (time >= timeOf(count - 1)) {
        setMarkerAt(*waypointOf(getTail()));
    } else {
        std::size_t cursor = idleCursor < count ? idleCursor : 0;
        while (cursor > 0 && timeOf(cursor) >= time)
            --cursor;
        while (cursor + 1 < count && timeOf(cursor) < time)
            ++cursor;
        idleCursor = cursor;
        // cursor > 0 here: the first waypoint's time lies before the time.
        const WaypointNode* e = waypointOf(entryAt(cursor - 1));
        const WaypointNode* c = waypointOf(entryAt(cursor));
        const double te = timeOf(cursor - 1);
        const double fraction = (time - te) / (timeOf(cursor) - te);
        markerX = static_cast<float>(e->x() + (c->x() - e->x()) * fraction);
        markerY = static_cast<float>(e->y() + (c->y() - e->y()) * fraction);
        markerHeading = 90.0f - e->heading;
        if (InputMediator* global = InputMediator::getGlobal())
            global->trigger(objectChangedEvent());
    }
}

void NavigationPath::raiseSelected() {
    if (InputMediator* user = InputMediator::getUser())
        user->trigger(getObjectSelectedEventType(),
                      EventValue(static_cast<const Addressable*>(getPosableState())),
                      EventValue(selectedIndex));
}

bool NavigationPath::picked(uint16_t kind, Event* event, const uint32_t* hit, int count) {
    KeepAlive keep(this);
    const int names = hit ? static_cast<int>(hit[0]) : 0;
    auto name = [&](int i) { return static_cast<int>(hit[1 + i]); };
    // A name that is a waypoint's number selects it; any other changes
    // nothing.
    auto choose = [&](int index) {
        if (index == selectedIndex || !waypoint(index))
            return;
        selectedIndex = index;
        selectedWaypoint = waypoint(index);
    };
    if (kind == 1 && !isSelected()) {
        selectObject(this, false);
        if (isEditable() && names >= 1)
            choose(name(0));
        raiseSelected();
        return true;
    }
    if (kind == 2 && isEditable()) {
        const bool selectedEdge = isSelected() && names >= 3 && name(1) == 0;
        const bool edge = (!isSelected() && names >= 2 && name(0) == 0) || selectedEdge;
        if (edge) {
            const int direction = selectedEdge ? name(2) : name(1);
            corridorDrag->setDirection(static_cast<float>(direction));
            // The drag goes on the mediator of the window pressed, which
            // the motion and the release reach; the release takes it off.
            // A drag left from a press whose release was lost goes first.
            auto* window = event ? dynamic_cast<ToglWindow*>(event->source.get()) : nullptr;
            if (InputMediator* mediator = window ? window->getMediator() : nullptr) {
                mediator->remove(corridorDrag.get(), -1);
                mediator->push(corridorDrag.get(), -1);
                corridorDrag->HandleInput(event->type, event);
            }
            return true;
        }
        if (names >= 2)
            choose(name(1));
        raiseSelected();
    }
    return Object::picked(kind, event, hit, count);
}

void NavigationPath::drawEdge(bool left, bool track) {
    const std::size_t count = size();
    const float* upcoming = track ? trackColour : edgeColour;
    const float* now = track ? trackNowColour : edgeNowColour;
    const float z = zLevel;
    auto at = [&](const WaypointNode* w, double out[2]) {
        if (track) {
            out[0] = w->x();
            out[1] = w->y();
        } else {
            const double* corner = left ? w->leftCorner : w->rightCorner;
            out[0] = corner[0];
            out[1] = corner[1];
        }
    };
    glBegin(GL_LINE_STRIP);
    for (std::size_t i = 0; i < count; ++i) {
        const WaypointNode* w = waypointOf(entryAt(i));
        const double t = timeOf(i);
        double p[2];
        at(w, p);
        glColor3fv(t >= idleTime ? upcoming : passedColour);
        glVertex3d(p[0], p[1], z);
        if (i + 1 < count) {
            const double tn = timeOf(i + 1);
            if (idleTime > t && idleTime < tn) {
                double q[2];
                at(waypointOf(entryAt(i + 1)), q);
                const double f = (idleTime - t) / (tn - t);
                const double x = p[0] + (q[0] - p[0]) * f;
                const double y = p[1] + (q[1] - p[1]) * f;
                glColor3fv(passedColour);
                glVertex3d(x, y, z);
                glColor3fv(now);
                glVertex3d(x, y, track ? z + 0.1 : z);
            }
        }
    }
    glEnd();
}

int NavigationPath::DrawHighRes(int eye, Window3D* window) {
    (void)eye;
    Draw(0.0f, window);
    return 1;
}

void NavigationPath::Draw(float detail, Window3D* window) {
    KeepAlive keep(this);
    if (corridorChanged && !empty()) {
        updateCorridor();
        updateLeg(getTail());
    }
    const bool picking = isDrawingForPick();
    const std::size_t count = size();
    // Picked, a waypoint is named by its number alone, in place of the
    // name its object was drawn under; an edge by 0 there and its drag
    // direction below. Through the point handle, which names the selected
    // object 0 first, a waypoint hit is [0 k] and an edge hit [0 0 angle]:
    // the counts tell them apart.
    if (isSelected()) {
        if (pointHandle)
            pointHandle->setMarkMode(16);
        for (std::size_t k = 1; k <= count; ++k) {
            const WaypointNode* w = waypointOf(entryAt(k - 1));
            const double position[3] = {w->x(), w->y(), w->z()};
            if (picking)
                kelp::Selection::loadName(static_cast<GLuint>(k));
            if (pointHandle)
                pointHandle->drawMarker(window, position,
                                        static_cast<int>(k) == selectedIndex ? 1 : 2, true, 5.0f);
        }
    }
    if (picking) {
        // The edges: square to the leg, to the left (-90) or the right
        // (+90) of its heading.
        kelp::Selection::loadName(0);
        kelp::Selection::pushName(0);
        glLineWidth(3.0f);
        for (std::size_t i = 0; i + 1 < count; ++i) {
            const WaypointNode* w = waypointOf(entryAt(i));
            const WaypointNode* n = waypointOf(entryAt(i + 1));
            kelp::Selection::loadName(static_cast<GLuint>(static_cast<int>(w->heading - 90.0f)));
            glBegin(GL_LINES);
            glVertex3d(w->leftCorner[0], w->leftCorner[1], zLevel);
            glVertex3d(n->leftCorner[0], n->leftCorner[1], zLevel);
            glEnd();
            kelp::Selection::loadName(static_cast<GLuint>(static_cast<int>(w->heading + 90.0f)));
            glBegin(GL_LINES);
            glVertex3d(w->rightCorner[0], w->rightCorner[1], zLevel);
            glVertex3d(n->rightCorner[0], n->rightCorner[1], zLevel);
            glEnd();
        }
        kelp::Selection::popName();
        if (isSelected())
            return;
    }
    if (BasicVessel* own = vessel.get()) {
        if (PosableStateBase* pose = own->getPosableState())
            pose->setPositionXYZ(markerX, markerY, zLevel, CURRENT_POSITION);
        if (vessel.get())
            vessel->setCourse(markerHeading, true);
    } else {
        glDisable(GL_LIGHTING);
        glPointSize(15.0f);
        glColor3f(1.0f, 1.0f, 0.0f);
        glBegin(GL_POINTS);
        glVertex3f(markerX, markerY, zLevel);
        glEnd();
    }
    glDisable(GL_LIGHTING);
    if (count >= 2) {
        glLineWidth(3.0f);
        drawEdge(false, true);
        drawEdge(true, false);
        drawEdge(false, false);
    }
    if (!picking)
        for (std::size_t k = 1; k <= count; ++k) {
            const WaypointNode* w = waypointOf(entryAt(k - 1));
            const std::string text = w->label.empty() ? std::to_string(k) : w->label;
            glColor4f(1.0f, 1.0f, 1.0f, 0.7f);
            ToglWindow::drawString(static_cast<float>(w->x()), static_cast<float>(w->y()),
                                   static_cast<float>(w->z() + 3.0), text.c_str(), 1, 7, 5, 5,
                                   true);
        }
    glEnable(GL_LIGHTING);
    ObjectCollection::Draw(detail, window);
}
