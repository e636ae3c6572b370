/*
 * Draws a marker at the scene point under the pointer, with a line of sight through it and a row
 * across the view. Pointer events are only recorded; the next Draw turns them into world positions
 * through place(), which also ties the cursor to the pose of the pointer's view. The flag placed
 * links the two: a new event or a pose change clears it, and place() sets it once the stored
 * positions match the pointer. Later frames reuse those positions until then.
 */
#include "objects/CursorObject.h"

#include <GL/gl.h>

#include <cmath>
#include <cstdio>

#include "engine/base/ProgramWide.h"
#include "engine/events/EventType.h"
#include "engine/events/InputMediator.h"
#include "engine/pose/PosableStateBase.h"
#include "engine/pose/PoseRecord.h"
#include "engine/scene/ObjectTypeRegistry.h"
#include "engine/view/ToglWindow.h"
#include "engine/view/ViewManager.h"
#include "engine/view/Window3D.h"
#include "interactors/PickInteractor.h"
#include "ledgerline/LogScope.h"
#include "ledgerline/Logger.h"
#include "relationships/PosableStateLock.h"

namespace {

// What the cursor takes of the followed posable: its position, relative,
// driven by the target, dynamically.
constexpr std::uint32_t followMask = 0x29002a00;
constexpr std::uint32_t positionMask = 0x803f00;

void line(const float* a, const float* b) {
    glBegin(GL_LINES);
    glVertex3fv(a);
    glVertex3fv(b);
    glEnd();
}

}  // namespace

CursorObject::CursorObject() : Object(true, PICK_CLICK | PICK_FORCED_SELECTION), pointer(0, 0, 1) {
    setFileType("CURSOR_OBJECT", 1, 0);
    visible = 0;
    // Starts with no target and an empty mask; setLockTarget() supplies both later.
    lock = std::make_unique<PosableStateLock>(this, getPosableState(), nullptr, 0);
    lock->setName("lockToWindowOrObject");
    lock->setKind(1);
}

CursorObject::~CursorObject() {
    // The lock lets go of the cursor's pose before the pose goes.
    lock.reset();
}

void CursorObject::registerType() {
    if (!typeInfo)
        typeInfo = ObjectTypeRegistry::registerType("CursorObject", "cursor", &CursorObject::create,
                                                    ObjectTypeRegistry::standardMenu);
}

Object* CursorObject::create() { return new CursorObject; }

void CursorObject::describeSettings(SceneElementParts& parts, bool whole) {
    Object::describeSettings(parts, whole);
    // Hidden until shown: a shown cursor says so.
    if (!whole && visible == 1)
        parts.attributes.emplace_back("visible", "1");
}

// Two decimals below 100, none from there on: 99.5 gives "99.50 m", 250.4 gives "250 m".
std::string CursorObject::distanceText(double distance) {
    char text[64];
    std::snprintf(text, sizeof text, distance < 100.0 ? "Cursor Dist.: %.2f m" : "Cursor Dist.: %.0f m",
                  distance);
    return text;
}

// With an event, stores the pointer and leaves the picking to the next Draw. With null, drops the
// source window and hides the ray, but keeps the last position, hit state and lock target, so a
// marker that was on a hit stays where it is.
void CursorObject::lockToObject(Event* event) {
    if (event) {
        placed = false;
        pointer.source = event->source;
        pointer.x = event->x;
        pointer.y = event->y;
        KeepAlive keep(this);
        InputMediator::getInternal()->trigger(getObjectChangedEventType());
        return;
    }
    placed = true;
    pointer.source = Watch<Interactor>();
    showRay = false;
}

// Moves the lock from one pose to another, releasing the old target before the new one is set, so
// at most one is followed. Null leaves the cursor unlocked; the current target again is a no-op.
void CursorObject::setLockTarget(PosableStateBase* target) {
    PosableStateBase* current = lockTarget.get();
    if (target == current)
        return;
    if (current) {
        lock->releaseLock(followMask);
        lock->removePosable(current);
    }
    lockTarget.reset();
    if (!target)
        return;
    lockTarget = Watch<PosableStateBase>(target);
    lock->setLock(followMask, target);
}

// Works in the window the pointer event came from, which need not be the one being drawn. Without
// such a window or its view it returns with placed still false, and the next Draw tries again.
void CursorObject::place() {
    Window3D* window = asWindow3D(dynamic_cast<ToglWindow*>(pointer.source.get()));
    if (!window || !window->getViewManager())
        return;
    ViewManager* view = window->getViewManager();
    setLockTarget(view->getPosableState());
    window->makeCurrent();
    double world[3];
    double depth = 0.0;
    KeepAlive keep(this);
    if (window->eventToWorld(&pointer, world, &depth, false)) {
        if (PosableStateBase* own = getPosableState())
            own->setPosition(world, positionMask);
        hit = true;
    } else {
        // On a miss the cursor's own position is left alone; only the ray and the row move.
        hit = false;
        // Nothing under the pointer: the row lies halfway into the view.
        depth = view->screenDepth(0.5);
    }
    const double x = static_cast<double>(pointer.x);
    const double y = static_cast<double>(pointer.y);
    // The row across the viewport of the eye that drew the pixel (side by
    // side, its half of the window).
    const int* viewport = view->getViewport(true);
    const double left = viewport ? viewport[0] : 0;
    // Last pixel column, inclusive: a viewport starting at 400 and 400 wide runs from 400 to 799.
    const double right = viewport ? viewport[0] + viewport[2] - 1 : 0;
    // Window positions: the first two share the pointer's pixel and differ in depth, giving the
    // line of sight; the last two share its height and depth, giving the row.
    double screen[4][3] = {
        {x, y, view->screenDepth(0.0)}, {x, y, 1.0}, {left, y, depth}, {right, y, depth}};
    view->screenToWorld(screen[0], rayNear);
    view->screenToWorld(screen[1], rayFar);
    view->screenToWorld(screen[2], rowLeft);
    view->screenToWorld(screen[3], rowRight);
    showRay = true;
    // Set last, so that the flag ends true even if the lock or position changes above come back
    // through posableChanged(), which clears it.
    placed = true;
}

// The stored ray and row belong to the old pose, so the next Draw works them out again from the
// same pointer.
void CursorObject::posableChanged(PosableStateBase* posable, std::uint32_t mask) {
    placed = false;
    Object::posableChanged(posable, mask);
}

void CursorObject::Draw(float, Window3D* window) {
    resetHighRes();
    if (!isVisible() || !window)
        return;
    if (!placed) {
        place();
        // place() may have made the pointer's window current; return to the one being drawn.
        window->makeCurrent();
    }
    double origin[3];
    copyPosition(origin);
    // Everything below is drawn relative to the cursor's own place; the
    // window hands over its view matrix, not the cursor's.
    glPushMatrix();
    glLoadIdentity();
    if (PosableStateBase* own = getPosableState())
        own->applyTransform(window->getViewManager());
    // With lighting on, OpenGL would ignore the plain colours set below.
    glDisable(GL_LIGHTING);
    glLineWidth(1.0f);
    const float zero[3] = {0.0f, 0.0f, 0.0f};
    if (hit) {
        glPointSize(4.0f);
        glColor3f(1.0f, 1.0f, 1.0f);
        glBegin(GL_POINTS);
        glVertex3fv(zero);
        glEnd();
        glPointSize(6.0f);
        glColor3f(0.3f, 0.4f, 0.5f);
        glBegin(GL_POINTS);
        glVertex3fv(zero);
        glEnd();
        glPointSize(1.0f);
        PosableStateBase* viewPose = window->getPoseState();
        const double scale = viewPose ? viewPose->getScale(PoseMask::CURRENT | PoseMask::SCALE) : 1.0;
        // Half length of the vertical line, inverse to the view scale: scale 2 gives 5000 each
        // way. A zero scale counts as 1 to avoid dividing by it.
        const float h = static_cast<float>(10000.0 / (scale != 0.0 ? scale : 1.0));
        const float bottom[3] = {0.0f, 0.0f, -h};
        const float top[3] = {0.0f, 0.0f, h};
        glColor3f(1.0f, 1.0f, 1.0f);
        line(bottom, top);
        glColor4f(0.5f, 0.5f, 0.2f, 0.5f);
        glLineWidth(3.0f);
        line(bottom, top);
        glLineWidth(1.0f);
        if (showDistance) {
            const double* eye = viewPose ? viewPose->getPosition(Object::CURRENT_POSITION) : nullptr;
            // Vector from the cursor to the eye; it stays zero, and so does the distance, when the
            // view has no pose.
            float v[3] = {0.0f, 0.0f, 0.0f};
            if (eye)
                for (int i = 0; i < 3; ++i)
                    v[i] = static_cast<float>(eye[i] - origin[i]);
            {
                // Every frame passes here: the vector is for verbose logs.
                LogScope scope(&theLog(), "CursorObject::Draw", Logger::VERBOSE);
                theLog() << v[0] << ", " << v[1] << ", " << v[2] << complete;
            }
            const double distance = std::sqrt(double(v[0]) * v[0] + double(v[1]) * v[1] + double(v[2]) * v[2]);
            const std::string text = distanceText(distance);
            glColor3f(0.3f, 0.9f, 0.5f);
            // The label goes at the cursor's point; if drawString reports failure there, it is
            // tried at the eye's end of the line.
            if (!ToglWindow::drawString(0.0f, 0.0f, 0.0f, text.c_str(), 1, 6, 5, 5))
                ToglWindow::drawString(v[0], v[1], v[2], text.c_str(), 1, 6, 10, 10);
            glColor3f(0.3f, 0.9f, 0.5f);
            line(zero, v);
        }
    }
    float local[4][3];
    const double* ends[4] = {rayNear, rayFar, rowLeft, rowRight};
    for (int k = 0; k < 4; ++k)
        for (int i = 0; i < 3; ++i)
            local[k][i] = static_cast<float>(ends[k][i] - origin[i]);
    if (showRay) {
        glColor3f(0.6f, 0.8f, 1.0f);
        line(local[0], local[1]);
        glColor3f(0.3f, 0.4f, 0.5f);
        line(local[2], local[3]);
        glColor4f(0.2f, 0.5f, 0.5f, 0.5f);
        glLineWidth(3.0f);
        line(local[0], local[1]);
        line(local[2], local[3]);
        glLineWidth(1.0f);
    }
    glEnable(GL_LIGHTING);
    glPopMatrix();
}

int CursorObject::DrawHighRes(int eye, Window3D* window) {
    Draw(0.0f, window);
    // Set after Draw, which begins with resetHighRes(). Other eye values draw without marking the
    // pass as done.
    if (eye == dominantEye || eye == 2)
        highResDone = 1;
    return 1;
}

// Outside cursor mode a pick only switches the mode on. Inside it, the pick is passed on to
// whatever lies behind the cursor.
bool CursorObject::picked(uint16_t kind, Event* event, const uint32_t*, int) {
    if (kind != 1)
        return false;
    if (!isCursorMode()) {
        toggleCursorMode();
        return true;
    }
    KeepAlive keep(this);
    // Cleared before the pick is repeated, so that a target found afterwards must have been set
    // during it.
    setLockTarget(nullptr);
    // Hidden for the repeated pick so that the cursor does not pick itself.
    visible = 0;
    PickInteractor::getInstance()->pickObject(kind, event);
    visible = 1;
    // The repeated pick set no target, so cursor mode ends.
    if (!lockTarget.get())
        toggleCursorMode();
    return true;
}
