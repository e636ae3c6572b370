/*
 * Draws a stretched sphere as the vehicle and a wake made from its past positions, and lets a
 * double click tie a 3-D window's view to it. Pose changes arrive in posableChanged, which feeds
 * the wake, and Draw renders what has been gathered. The lock is not stored in the object: picked
 * asks the RelationshipManager for it at each double click, so the toggle keeps no flag of its
 * own.
 */
#include "objects/Hugin.h"

#include <cmath>

#include <GL/gl.h>
#include <GL/glut.h>

#include "engine/base/GlutOnDemand.h"
#include "engine/base/ProgramWide.h"
#include "engine/events/Event.h"
#include "engine/pose/PoseRecord.h"
#include "engine/scene/ObjectPoseState.h"
#include "engine/scene/ObjectTypeRegistry.h"
#include "engine/scene/Scene3D.h"
#include "engine/view/Window3D.h"
#include "objects/PlacementFile.h"
#include "relationships/PosableStateLock.h"
#include "relationships/RelationshipList.h"
#include "relationships/RelationshipManager.h"

namespace {
ObjectTypeInfo* huginType = nullptr;
constexpr std::uint32_t kHuginPositionBits = PoseMask::POSITION;
constexpr std::uint32_t kHuginCurrentPosition = PoseMask::CURRENT | PoseMask::POSITION;
constexpr std::uint32_t kHuginCurrentScale = PoseMask::CURRENT | PoseMask::SCALE;
// The drawn body's length: a unit sphere stretched five times along y.
constexpr double kHuginBodyLength = 10.0;
}  // namespace

Object* Hugin::create() { return new Hugin; }

void Hugin::registerType() {
    if (!huginType)
        huginType = ObjectTypeRegistry::registerType("Hugin", "", &Hugin::create,
                                                     ObjectTypeRegistry::standardMenu);
}

ObjectTypeInfo* Hugin::getTypeInfo() { return huginType; }

Hugin::Hugin() : Object(false, 5) {
    setPosableState(new ObjectPoseState(this, "Hugin_" + std::to_string(getId())));
    // Without a scene no sub-window is queued, and the object still has its pose.
    if (Scene3D* scene = Scene3D::instance())
        scene->queueSubwindow(this, mainWindow);
}

Hugin::~Hugin() = default;

int Hugin::readFrom(FILE* in) { return readPlacementFile(*this, in); }

void Hugin::posableChanged(PosableStateBase* posable, std::uint32_t mask) {
    PosableStateBase* pose = getPosableState();
    // A change of scale or orientation alone adds no sample. The position is read from this
    // object's own pose, not from the posable passed in.
    if ((mask & kHuginPositionBits) && pose)
        if (const double* at = pose->getPosition(kHuginCurrentPosition))
            wake.addSample(at);
    Object::posableChanged(posable, mask);
}

bool Hugin::picked(uint16_t kind, Event* event, const uint32_t* hit, int count) {
    if (kind != PICK_TYPE_SPECIFIC)
        return Object::picked(kind, event, hit, count);
    auto* window = event ? dynamic_cast<Window3D*>(event->source.get()) : nullptr;
    PosableStateBase* own = getPosableState();
    PosableStateBase* view = window ? window->getPoseState() : nullptr;
    if (!window || !own || !view)
        return false;
    // The caller owns the returned list, so the first lock is taken out before the list is
    // deleted; deleting a null list does nothing.
    RelationshipList* locks = RelationshipManager::instance()->findLocksBetween(own, view);
    auto* found = static_cast<PosableStateLock*>(locks ? locks->first() : nullptr);
    delete locks;
    if (found)
        found->release();
    else
        new PosableStateLock(this, own, view, lockMask);
    return true;
}

double Hugin::getViewScale() {
    PosableStateBase* pose = getPosableState();
    const double own = pose ? pose->getScale(kHuginCurrentScale) : 1.0;
    // The negated comparison also catches NaN. A scale of 2 gives 0.25 / (10 * 2) = 0.0125, and an
    // unusable one gives 0.
    if (!(own > 0.0) || !std::isfinite(own))
        return 0.0;
    return 0.25 / (kHuginBodyLength * own);
}

void Hugin::Draw(float, Window3D* window) {
    highResDone = 0;
    glColor3f(1.0f, 0.2f, 0.0f);
    glPushMatrix();
    glScalef(1.0f, 5.0f, 1.0f);
    // GLUT has to be initialised before glutSolidSphere is called.
    GlutOnDemand::ensureStarted();
    glutSolidSphere(1.0, 10, 10);
    glPopMatrix();
    glEnable(GL_LIGHTING);
    glDisable(GL_LINE_SMOOTH);
    glPushMatrix();
    // The wake lies in the window's eye-relative world frame.
    glLoadIdentity();
    wake.draw(window);
    glPopMatrix();
}

int Hugin::DrawHighRes(int eye, Window3D* window) {
    // Draw resets highResDone to 0, so the flag has to be set after this call.
    Draw(0.0f, window);
    if (eye == dominantEye || eye == 2)
        highResDone = 1;
    return 1;
}
