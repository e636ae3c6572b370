// The program's 3-D cursor ("3D_Cursor", made by the first 3-D window): a
// dot and an upright bar on the surface under the pointer, its distance
// from the viewpoint, and while it is being placed the pick ray and the
// pointer's row. It follows the view of the window it was placed in, or a
// picked object, through a lock of its own.
#pragma once

#include <memory>
#include <string>

#include "engine/events/Event.h"
#include "engine/scene/Object.h"
#include "engine/view/CursorFollower.h"

class PosableStateLock;
class ToglWindow;

class CursorObject : public Object, public CursorFollower {
public:
    // Hidden and not placed; its lock ("lockToWindowOrObject") has no target.
    CursorObject();
    ~CursorObject() override;

    const char* className() const override { return "CursorObject"; }
    static void registerType();
    static Object* create();
    ObjectTypeInfo* getTypeInfo() override { return typeInfo; }
    // The shared settings; a new cursor is hidden, so a shown one says
    // so (the shared description leaves visible out at 1).
    void describeSettings(SceneElementParts& parts, bool whole) override;

    // With an event: follow its window's pointer (placed at the next
    // drawing) and tell the internal mediator; null: stay where it is.
    void lockToObject(Event* event) override;
    // Follow the posable (null: none); the same one again changes nothing.
    void setLockTarget(PosableStateBase* target) override;
    void setViewDependentMarker(bool on) override { viewDependentMarker = on; }
    bool getViewDependentMarker() const override { return viewDependentMarker; }

    // Puts the cursor on the world point under the stored pointer position
    // of a 3-D window and computes the ray and the row line.
    void place();

    void posableChanged(PosableStateBase* posable, std::uint32_t mask) override;
    void Draw(float detail, Window3D* window) override;
    int DrawHighRes(int eye, Window3D* window) override;
    // Clicks only: in cursor mode the pick goes through to what lies
    // under the cursor; otherwise cursor mode is turned on.
    bool picked(uint16_t kind, Event* event, const uint32_t* hit, int count) override;

    // "Cursor Dist.: %.2f m" below 100, "%.0f m" from 100 on.
    static std::string distanceText(double distance);

    bool isPlaced() const { return placed; }
    bool isHit() const { return hit; }
    bool showsRay() const { return showRay; }
    PosableStateBase* getLockTarget() const { return lockTarget.get(); }
    PosableStateLock* getLock() const { return lock.get(); }
    void setShowDistance(bool on) { showDistance = on; }

private:
    double rayNear[3] = {0, 0, 0};
    double rayFar[3] = {0, 0, 0};
    double rowLeft[3] = {0, 0, 0};
    double rowRight[3] = {0, 0, 0};
    // Source window and pointer of the last pointer event handed over.
    Event pointer;
    bool placed = false;
    bool hit = false;
    bool showRay = false;
    bool showDistance = true;
    bool viewDependentMarker = true;
    Watch<PosableStateBase> lockTarget;
    std::unique_ptr<PosableStateLock> lock;

    static inline ObjectTypeInfo* typeInfo = nullptr;
};
