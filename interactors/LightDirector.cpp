/*
 * Draws a light as a small sphere on a line from a centre sphere, and turns the light when the
 * pointer drags that widget. An ordinary draw saves the projection matrix, which the pick drawing
 * and the drag calculation both reuse, so a draw has to come before either. A successful pick
 * pushes the object onto the window's mediator; from then on pointer motion arriving in
 * HandleInput is converted into a new light position. Releasing button 1 or a break event answers
 * -1, and removal from the mediator clears the dragging flag.
 */
#include "interactors/LightDirector.h"

#include <algorithm>
#include <cmath>

#include "engine/events/Event.h"
#include "engine/events/EventType.h"
#include "engine/events/InputMediator.h"
#include "engine/pose/PosableStateBase.h"
#include "engine/scene/Scene3D.h"
#include "engine/view/QNV_Light.h"
#include "engine/view/Window3D.h"

// After the engine's headers: X11's macros would clash with them.
#include <GL/glew.h>
#include <GL/glu.h>

namespace {

constexpr std::uint32_t CURRENT_POSITION = PoseMask::CURRENT | PoseMask::POSITION;
constexpr double DEGREES = M_PI / 180.0;

void solidSphere(double radius) {
    // gluNewQuadric returns null when memory runs out; the sphere is then left out.
    if (GLUquadric* quadric = gluNewQuadric()) {
        gluQuadricNormals(quadric, GLU_SMOOTH);
        gluSphere(quadric, radius, 8, 6);
        gluDeleteQuadric(quadric);
    }
}

}  // namespace

LightDirector::LightDirector(Window3D* window, double x, double y, double z)
    : Interactor("lightDirector", 1), Pickable(PICK_PRESS),
      light(window ? window->getLight() : nullptr), window(window), position{x, y, z} {}

LightDirector::~LightDirector() = default;

void LightDirector::setShown(bool on) {
    if (on)
        flags |= SHOWN;
    else
        flags &= ~SHOWN;
}

void LightDirector::draw(Window3D* where, bool keepProjection) {
    if (!isShown() || !light || !where)
        return;
    // Comes after the early return, so a hidden widget keeps the matrix of its last visible frame.
    if (!keepProjection)
        glGetDoublev(GL_PROJECTION_MATRIX, projection);
    glColor3f(0.7f, 0.7f, 0.7f);
    PosableStateBase* state = light->getPosableState();
    const double* xyz = state ? state->getPosition(CURRENT_POSITION) : nullptr;
    const double x = xyz ? xyz[0] : 0.0, y = xyz ? xyz[1] : 0.0, z = xyz ? xyz[2] : 0.0;
    double length = std::sqrt(x * x + y * y + z * z);
    // A light at the origin has length 0; dividing by 1 instead puts the outer sphere on the
    // centre and avoids a division by zero.
    if (length <= 0.0 || !std::isfinite(length))
        length = 1.0;
    glLineWidth(2.0f);
    glShadeModel(GL_SMOOTH);

    glPushMatrix();
    glScalef(0.00032f, 0.00032f, 0.00032f);
    // OpenGL applies the last transform first: the heading turns the widget about its own centre,
    // then the translation places it, and the pitch swings it together with its position.
    glRotated(where->getViewPitch(), 1, 0, 0);
    glTranslatef(static_cast<float>(position[0]), static_cast<float>(position[1]),
                 static_cast<float>(position[2]));
    glRotated(where->getViewHeading(), 0, 1, 0);

    // The light's direction is given in this frame.
    glPushMatrix();
    glRotatef(90.0f, 1, 0, 0);
    glScalef(1, -1, -1);
    light->apply();
    glPopMatrix();

    // Together with the swapped y and z of the end point, this maps a light position (x, y, z) to
    // (x, z, -y), the same result as the rotation and scaling around apply above. The drawn line
    // and the light's frame agree only while both are changed together.
    glScalef(1, 1, -1);
    solidSphere(centreRadius);
    const float end[3] = {static_cast<float>(lineLength * x / length),
                          static_cast<float>(lineLength * z / length),
                          static_cast<float>(lineLength * y / length)};
    glColor3f(2.4f, 2.4f, 1.8f);
    glBegin(GL_LINES);
    glVertex3f(0, 0, 0);
    glVertex3fv(end);
    glEnd();
    glTranslatef(end[0], end[1], end[2]);
    solidSphere(lightRadius);
    glPopMatrix();
    glLineWidth(1.0f);
}

void LightDirector::DrawForPick(Window3D* where) {
    Scene3D* scene = where ? where->getScene() : nullptr;
    if (!scene || !scene->getShowWidgets() || where != window)
        return;
    // The saved projection is multiplied onto the matrix already there, so the pick's restriction
    // stays in force. The mode must be back on modelview before draw pushes and transforms.
    glMatrixMode(GL_PROJECTION);
    glMultMatrixd(projection);
    glMatrixMode(GL_MODELVIEW);
    // The pick's matrix is no projection to drag with: keep the frame's.
    draw(where, true);
}

bool LightDirector::picked(uint16_t, Event* event, const uint32_t*, int) {
    Window3D* where = event ? asWindow3D(dynamic_cast<ToglWindow*>(event->source.get())) : nullptr;
    if (!where)
        return false;
    // Stays set until removedFromMediator clears it.
    flags |= DRAGGING;
    where->getMediator()->push(this, -1);
    return true;
}

// Gives the widget's centre in window pixels, counted from the bottom. It reads the current
// context, so the caller makes the window current first. The heading is left out because it turns
// the widget about this very point and cannot shift it.
bool LightDirector::projectedCentre(double& wx, double& wy) const {
    if (!window)
        return false;
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glRotated(window->getViewPitch(), 1, 0, 0);
    glScalef(0.000336f, 0.000336f, 0.000336f);
    double modelview[16];
    glGetDoublev(GL_MODELVIEW_MATRIX, modelview);
    glPopMatrix();
    double wz = 0.0;
    return gluProject(position[0], position[1], position[2], modelview, projection, viewport, &wx,
                      &wy, &wz) == GL_TRUE;
}

int LightDirector::HandleInput(int type, Event* event) {
    if (type & EventCode::User)
        return type == BREAK_EVENT ? -1 : 0;
    if (!(type & EventCode::FromWindow) || !event)
        return 0;
    // Tested before motion, so an event carrying the button bit never moves the light: a release
    // answers -1 and a press 0.
    if (type & EventCode::Button1)
        return (type & EventCode::Up) ? -1 : 0;
    if (!(type & EventCode::Motion))
        return 0;
    Window3D* where = asWindow3D(dynamic_cast<ToglWindow*>(event->source.get()));
    if (!where || !light)
        return 0;
    where->makeCurrent();
    double wx = 0.0, wy = 0.0;
    if (!projectedCentre(wx, wy))
        return 0;
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    // A third of the shorter side is the unit of the drag: in a 900 by 600 viewport r is 200, and
    // a pointer 100 pixels right of the centre gives dx 0.5. An empty viewport would divide by
    // zero.
    const double r = std::min(viewport[2], viewport[3]) / 3.0;
    if (r <= 0.0)
        return 0;
    // In doubles: the pointer's coordinates may lie anywhere a long does.
    const double dx = (static_cast<double>(event->x) - wx) / r;
    // Event rows count from the top and the projected centre from the bottom, hence the flip.
    const double dy = ((viewport[3] - static_cast<double>(event->y)) - wy) / r;
    const double d2 = dx * dx + dy * dy;
    // The pointer rides on a flattened dome: 0.3 high at the centre, 0.24 at dx 0.6, and 0 from
    // the rim outwards, where the root would have a negative argument.
    const double dz = d2 < 1.0 ? 0.3 * std::sqrt(1.0 - d2) : 0.0;
    // Turns the dome point out of the view, first by the pitch and then by the heading. At pitch
    // 90 the angle is 0 and y1 equals dy; at pitch 0 it is 90 degrees, so z1 equals dy and moving
    // the pointer up raises the light.
    const double a = (90.0 - where->getViewPitch()) * DEGREES;
    const double y1 = dy * std::cos(a) - dz * std::sin(a);
    const double z1 = dz * std::cos(a) + dy * std::sin(a);
    const double b = -where->getViewHeading() * DEGREES;
    const double x2 = dx * std::cos(b) - y1 * std::sin(b);
    const double y2 = y1 * std::cos(b) + dx * std::sin(b);
    // The position is stored without normalising; draw divides by its length, so the line shows
    // just the direction.
    if (PosableStateBase* state = light->getPosableState())
        state->setPositionXYZ(x2, y2, z1, CURRENT_POSITION);
    return 1;
}

void LightDirector::removedFromMediator(InputMediator*) { flags &= ~DRAGGING; }
