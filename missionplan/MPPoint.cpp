/*
 * Places a mission item from the position children of its element and draws it as a dot with a
 * sphere around it. Construction and later elements both end in readPositions, after the base has
 * read size and colours. In a handle a position set here can set off a message to the peer, which
 * is why the code checks that the item still lives.
 */
#include "missionplan/MPPoint.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>

#include "engine/scene/ObjectTypeRegistry.h"
#include "missionplan/MPCommand.h"
#include "missionplan/MissionPlan.h"

namespace {

ObjectTypeInfo* pointType = nullptr;

}  // namespace

Object* MPPoint::create() { return new MPPoint; }

void MPPoint::registerType() {
    if (!pointType)
        pointType = ObjectTypeRegistry::registerType("MPPoint", "", &MPPoint::create,
                                                     ObjectTypeRegistry::standardMenu);
}

ObjectTypeInfo* MPPoint::getTypeInfo() { return pointType; }

MPPoint::MPPoint(bool turns) : MPItemBase(turns) {}

MPPoint::MPPoint(int id, MPCommand* command, kelp::Xml& xml, bool turns)
    : MPItemBase(id, command, xml, turns) {
    readPositions(xml);
}

MPPoint::~MPPoint() = default;

void MPPoint::readPositions(kelp::Xml& xml) {
    Watch<Object> alive(this);
    eachChild(xml, [&](const std::string& name) {
        if (name != "position" || !alive)
            return;
        const double* now = getPosition();
        // Seeded with the present position; if the read fails, the item stays where it is.
        double at[3] = {now[0], now[1], now[2]};
        if (MissionPlan::readPosition(xml, at))
            setPositionXYZ(at[0], at[1], at[2]);
    });
}

void MPPoint::command(kelp::Xml& xml, const std::string& commandName) {
    Watch<Object> alive(this);
    MPItemBase::command(xml, commandName);
    if (alive)
        readPositions(xml);
}

void MPPoint::Draw(float detail, Window3D* window) {
    (void)detail;
    (void)window;
    MPCommand* command = getCommand();
    glColor4fv(command && command->isSelected() ? selectedColour : colour);
    glDisable(GL_LIGHTING);
    // Twelve pixels at any distance, so a far item whose sphere has shrunk to nothing still shows.
    glPointSize(12.0f);
    glBegin(GL_POINTS);
    glVertex3f(0.0f, 0.0f, 0.0f);
    glEnd();
    // gluNewQuadric gives null when memory runs out; the dot is then all that is drawn.
    if (GLUquadric* quadric = gluNewQuadric()) {
        gluSphere(quadric, size, 10, 10);
        gluDeleteQuadric(quadric);
    }
    glEnable(GL_LIGHTING);
}
