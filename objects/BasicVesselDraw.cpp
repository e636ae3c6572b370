// How a vessel draws itself in a 3-D window: the point marker, a shadow on
// another object's surface, the child model or the box model of bow, hull,
// stern and bridge, the wake and the course-made-good line.

#include <GL/gl.h>

#include <cmath>

#include "engine/pose/PosableStateBase.h"
#include "engine/pose/PoseRecord.h"
#include "engine/base/ProgramWide.h"
#include "engine/view/ViewManager.h"
#include "engine/view/Window3D.h"
#include "objects/BasicVessel.h"

namespace {

constexpr std::uint32_t OWN_POSITION = PoseMask::CURRENT | PoseMask::POSITION;

// Where the part being drawn starts in the box-model frame: the parts are
// sent in one batch of quads rather than each under a matrix of its own.
float partY = 0.0f;
float partZ = 0.0f;

// Sends one face, its corners in order around the edge, and must be called between
// glBegin(GL_QUADS) and glEnd. Matrix calls are not allowed there, which is why the part's offset
// is added to the vertices by hand.
void quad(float x0, float y0, float z0, float x1, float y1, float z1, float x2, float y2, float z2,
          float x3, float y3, float z3) {
    glVertex3f(x0, y0 + partY, z0 + partZ);
    glVertex3f(x1, y1 + partY, z1 + partZ);
    glVertex3f(x2, y2 + partY, z2 + partZ);
    glVertex3f(x3, y3 + partY, z3 + partZ);
}

}  // namespace

// Returns 0 when the window, its view manager or the pose is missing, as well as for an unusable
// scale, so callers need only test for a result above 0 before dividing by it.
double BasicVessel::usableViewScale(Window3D* window) {
    ViewManager* view = window ? window->getViewManager() : nullptr;
    PosableStateBase* pose = view ? view->getPosableState() : nullptr;
    if (!pose)
        return 0.0;
    const double scale = pose->getScale(PoseMask::CURRENT | PoseMask::SCALE);
    // A scale of 0 or not finite means no view scaling at all.
    return std::isfinite(scale) && scale > 0.0 ? scale : 0.0;
}

void BasicVessel::drawMarker() {
    GLint depthFunction = GL_LESS;
    glGetIntegerv(GL_DEPTH_FUNC, &depthFunction);
    // With GL_ALWAYS the marker shows through whatever is in front of it, and the inner point,
    // drawn second at the same depth, still covers the middle of the outer one. The caller's depth
    // function is put back at the end.
    glDepthFunc(GL_ALWAYS);
    glDisable(GL_LIGHTING);
    if (!hideModel) {
        glPointSize(targetOuterSize);
        glColor3fv(targetOuterColor);
        glBegin(GL_POINTS);
        glVertex3f(0.0f, 0.0f, 0.0f);
        glEnd();
        glPointSize(2.0f * targetInnerSize);
        glColor3fv(targetInnerColor);
        glBegin(GL_POINTS);
        glVertex3f(0.0f, 0.0f, 0.0f);
        glEnd();
        glPointSize(1.0f);
    }
    glDepthFunc(static_cast<GLenum>(depthFunction));
    glEnable(GL_LIGHTING);
}

// Lays a flat outline of the vessel on the surface object, at the height that object reports under
// the vessel's current x and y. Without a surface, a pose, a position or a value there, nothing is
// drawn and no GL state is touched.
void BasicVessel::drawShadowOverObject(Window3D* window) {
    Object* surface = shadowOver.get();
    PosableStateBase* pose = getPosableState();
    if (!surface || !pose)
        return;
    const double* at = pose->getPosition(OWN_POSITION);
    if (!at)
        return;
    const double value = surface->getValue(at[0], at[1], cmgDistance, 0);
    // Written as a negated comparison so that a NaN value is turned away along with NO_VALUE.
    if (!(value > NO_VALUE))
        return;
    const float bowW = widths[BOW], hullW = widths[HULL], sternW = widths[STERN];
    const float tip = hullEnd + lengths[BOW];
    glDisable(GL_LIGHTING);
    glShadeModel(GL_FLAT);
    glColor4f(0.1f, 0.1f, 0.1f, 0.5f);
    glPushMatrix();
    // The matrix already stands at the vessel's height, so only the difference is applied: a
    // vessel at z = 2 over a surface at z = -20 moves the outline by -22.
    glTranslated(0.0, 0.0, value - at[2]);
    // The vertices use plus and minus the full width, and the halving brings them back to size: a
    // width of 10 gives x from -10 to 10, drawn as -5 to 5.
    glScalef(0.5f, 1.0f, 1.0f);
    // The outline is measured from the transom at y = 0; this shift puts the stern end of the hull
    // at the vessel's origin. With sternEnd 5, hullEnd 35 and a bow of 10, y runs from -5 at the
    // transom to 40 at the tip.
    glTranslatef(0.0f, -sternEnd, 0.0f);
    glNormal3f(0.0f, 0.0f, 1.0f);
    glBegin(GL_QUAD_STRIP);
    glVertex3f(-bowW, tip, 0.0f);
    glVertex3f(bowW, tip, 0.0f);
    glVertex3f(-hullW, hullEnd, 0.0f);
    glVertex3f(hullW, hullEnd, 0.0f);
    glVertex3f(-hullW, sternEnd, 0.0f);
    glVertex3f(hullW, sternEnd, 0.0f);
    glVertex3f(-sternW, 0.0f, 0.0f);
    glVertex3f(sternW, 0.0f, 0.0f);
    glVertex3f(-sternW, lengths[STERN], 0.0f);
    glVertex3f(sternW, lengths[STERN], 0.0f);
    glEnd();
    glPopMatrix();
    glEnable(GL_LIGHTING);
}

void BasicVessel::drawBoxModel() {
    const float bowW = widths[BOW], bowL = lengths[BOW], bowH = heights[BOW];
    const float hullW = widths[HULL], hullL = lengths[HULL], hullH = heights[HULL];
    const float sternW = widths[STERN], sternL = lengths[STERN], sternH = heights[STERN];
    const float bridgeW = widths[BRIDGE], bridgeL = lengths[BRIDGE], bridgeH = heights[BRIDGE];
    // A part of zero length gets a slope of 0 instead of a division by zero in its normals.
    const auto ratio = [](float a, float b) { return b != 0.0f ? a / b : 0.0f; };

    glPushMatrix();
    glScalef(0.5f, 1.0f, 1.0f);
    glTranslatef(0.0f, -sternEnd, 0.0f);

    glBegin(GL_QUADS);
    // Bow: from the hull's cross-section to its narrower, shallower front.
    partY = hullEnd;
    partZ = 0.0f;
    // Bow and hull share the deck height, so a shallower bow has its bottom raised: hull height 8
    // and bow height 5 put the front edge of the keel at z = 3.
    const float keel = hullH - bowH;
    // The slope tilts the side normal until it is perpendicular to the tapering side. With hullW
    // 10, bowW 4 and bowL 12 it is 0.5, and (-1, 0.5) against the edge (6, 12) gives -6 + 6 = 0.
    const float sideSlope = ratio(hullW - bowW, bowL);
    const float keelSlope = ratio(keel, bowL);
    glNormal3f(-1.0f, sideSlope, 0.0f);
    quad(-hullW, 0, 0, -bowW, bowL, keel, -bowW, bowL, hullH, -hullW, 0, hullH);
    glNormal3f(0.0f, 0.0f, 1.0f);
    quad(-hullW, 0, hullH, -bowW, bowL, hullH, bowW, bowL, hullH, hullW, 0, hullH);
    glNormal3f(1.0f, sideSlope, 0.0f);
    quad(hullW, 0, hullH, bowW, bowL, hullH, bowW, bowL, keel, hullW, 0, 0);
    glNormal3f(0.0f, keelSlope, -1.0f);
    quad(hullW, 0, 0, bowW, bowL, keel, -bowW, bowL, keel, -hullW, 0, 0);
    glNormal3f(0.0f, 1.0f, 0.0f);
    quad(-bowW, bowL, keel, bowW, bowL, keel, bowW, bowL, hullH, -bowW, bowL, hullH);
    if (opaque) {
        glNormal3f(1.0f, 0.0f, 0.0f);
        quad(0, 0, 0, 0, bowL, keel, 0, bowL, hullH, 0, 0, hullH);
    }

    // Hull: two sides, top and bottom; the bow and stern close its ends.
    partY = sternEnd;
    glNormal3f(-1.0f, 0.0f, 0.0f);
    quad(-hullW, 0, 0, -hullW, hullL, 0, -hullW, hullL, hullH, -hullW, 0, hullH);
    glNormal3f(0.0f, 0.0f, 1.0f);
    quad(-hullW, 0, hullH, -hullW, hullL, hullH, hullW, hullL, hullH, hullW, 0, hullH);
    glNormal3f(1.0f, 0.0f, 0.0f);
    quad(hullW, 0, hullH, hullW, hullL, hullH, hullW, hullL, 0, hullW, 0, 0);
    glNormal3f(0.0f, 0.0f, -1.0f);
    quad(hullW, 0, 0, hullW, hullL, 0, -hullW, hullL, 0, -hullW, 0, 0);
    if (opaque) {
        glNormal3f(1.0f, 0.0f, 0.0f);
        quad(0, 0, 0, 0, hullL, 0, 0, hullL, hullH, 0, 0, hullH);
    }

    // Stern: from the hull's cross-section back to the transom at y = 0.
    partY = 0.0f;
    // As at the bow, the deck stays level and the bottom rises, here towards the transom. The
    // taper now runs towards smaller y, so the slopes enter the normals with a minus sign.
    const float sternKeel = hullH - sternH;
    const float sternSide = ratio(hullW - sternW, sternL);
    const float sternRise = ratio(sternKeel, sternL);
    glNormal3f(-1.0f, -sternSide, 0.0f);
    quad(-hullW, sternL, 0, -hullW, sternL, hullH, -sternW, 0, hullH, -sternW, 0, sternKeel);
    glNormal3f(0.0f, 0.0f, 1.0f);
    quad(-hullW, sternL, hullH, hullW, sternL, hullH, sternW, 0, hullH, -sternW, 0, hullH);
    glNormal3f(1.0f, -sternSide, 0.0f);
    quad(hullW, sternL, hullH, hullW, sternL, 0, sternW, 0, sternKeel, sternW, 0, hullH);
    glNormal3f(0.0f, -sternRise, -1.0f);
    quad(hullW, sternL, 0, -hullW, sternL, 0, -sternW, 0, sternKeel, sternW, 0, sternKeel);
    glNormal3f(0.0f, -1.0f, 0.0f);
    quad(-sternW, 0, sternKeel, -sternW, 0, hullH, sternW, 0, hullH, sternW, 0, sternKeel);
    if (opaque) {
        glNormal3f(1.0f, 0.0f, 0.0f);
        quad(0, sternL, 0, 0, sternL, hullH, 0, 0, hullH, 0, 0, sternKeel);
    }

    // Bridge: a box on the deck, its aft face at the bridge position.
    partY = bridgePosition;
    // Heights now count from the deck. The bridge has no bottom face, since it stands on the
    // hull's top.
    partZ = hullH;
    glNormal3f(-1.0f, 0.0f, 0.0f);
    quad(-bridgeW, 0, 0, -bridgeW, bridgeL, 0, -bridgeW, bridgeL, bridgeH, -bridgeW, 0, bridgeH);
    glNormal3f(0.0f, 1.0f, 0.0f);
    quad(-bridgeW, bridgeL, 0, bridgeW, bridgeL, 0, bridgeW, bridgeL, bridgeH, -bridgeW, bridgeL, bridgeH);
    glNormal3f(1.0f, 0.0f, 0.0f);
    quad(bridgeW, bridgeL, 0, bridgeW, 0, 0, bridgeW, 0, bridgeH, bridgeW, bridgeL, bridgeH);
    glNormal3f(0.0f, -1.0f, 0.0f);
    quad(bridgeW, 0, 0, -bridgeW, 0, 0, -bridgeW, 0, bridgeH, bridgeW, 0, bridgeH);
    glNormal3f(0.0f, 0.0f, 1.0f);
    quad(-bridgeW, 0, bridgeH, bridgeW, 0, bridgeH, bridgeW, bridgeL, bridgeH, -bridgeW, bridgeL, bridgeH);
    if (opaque) {
        glNormal3f(1.0f, 0.0f, 0.0f);
        quad(0, 0, 0, 0, bridgeL, 0, 0, bridgeL, bridgeH, 0, 0, bridgeH);
    }
    glEnd();
    partY = partZ = 0.0f;

    glPopMatrix();
}

// Must run outside the vessel's own scaling, and may leave lighting switched off; Draw turns it on
// again afterwards.
void BasicVessel::drawWakeAndCourse(Window3D* window) {
    if (!drawTail && !drawCmg)
        return;
    glPushMatrix();
    // What follows is placed in the window's eye-relative world frame.
    glLoadIdentity();
    if (drawTail)
        wake.draw(window);
    PosableStateBase* cmg = courseMadeGood.get();
    if (drawCmg && cmg) {
        glDisable(GL_LIGHTING);
        glLineWidth(2.0f);
        glPushMatrix();
        cmg->applyTransform(window ? window->getViewManager() : nullptr);
        glColor3f(0.2f, 0.2f, 0.2f);
        glBegin(GL_LINES);
        glVertex3f(0.0f, 0.0f, 0.0f);
        glVertex3f(0.0f, 360.0f, 0.0f);
        glEnd();
        // The same segment again, wider and lighter. Under a GL_LESS depth test it fails where the
        // dark line already lies, and so remains as a border on both sides of it.
        glLineWidth(4.0f);
        glColor3f(0.8f, 0.8f, 0.8f);
        glBegin(GL_LINES);
        glVertex3f(0.0f, 0.0f, 0.0f);
        glVertex3f(0.0f, 360.0f, 0.0f);
        glEnd();
        glPopMatrix();
        glLineWidth(1.0f);
    }
    glPopMatrix();
}

// Draws marker and surface shadow first, before the view scaling, so that they are not enlarged
// with the model. Then comes either the child model or the box model; only the box model path goes
// on to the wake and course line.
void BasicVessel::Draw(float detail, Window3D* window) {
    drawMarker();
    drawShadowOverObject(window);

    const double viewScale = usableViewScale(window);
    // Keeps the vessel visible when zoomed far out: a view scale of 0.0005 gives s = 4 and a model
    // four times as long and wide, its height unchanged. From 0.002 upwards s is at most 1 and the
    // model keeps its true size.
    const double s = viewScale > 0.0 ? 0.002 / viewScale : 1.0;
    glPushMatrix();
    if (s > 1.0 && getGuiMode() == 1)
        glScaled(s, s, 1.0);
    if (hideModel) {
        glPopMatrix();
        glEnable(GL_LIGHTING);
        return;
    }
    Window3D* only = modelWindow.get();
    // A child model tied to one window is drawn only there; other windows fall through to the box
    // model.
    if (!isEmpty() && drawChildModel && (!only || only == window)) {
        ObjectCollection::Draw(detail, window);
        glPopMatrix();
        return;
    }
    highResDone = 0;
    // A vessel that is not opaque keeps whatever polygon mode the caller has set.
    if (opaque)
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glShadeModel(GL_FLAT);
    glEnable(GL_LIGHTING);
    glColor3fv(color);
    drawBoxModel();
    glPopMatrix();
    drawWakeAndCourse(window);
    glEnable(GL_LIGHTING);
}

int BasicVessel::DrawHighRes(int eye, Window3D* window) {
    Draw(0.0f, window);
    // Set after Draw, because Draw clears the flag on its way to the box model.
    if (eye == dominantEye || eye == 2)
        highResDone = 1;
    return 1;
}

// Draws the flat outline in the vessel's own colour, blended by alpha, at the height of the
// current matrix. With scaleToView it is enlarged by the same rule as in Draw, but whatever the
// GUI mode.
void BasicVessel::drawShadow(Window3D* window, float alpha, bool scaleToView) {
    glPushMatrix();
    if (scaleToView) {
        const double viewScale = usableViewScale(window);
        const double s = viewScale > 0.0 ? 0.002 / viewScale : 1.0;
        if (s > 1.0)
            glScaled(s, s, 1.0);
    }
    glShadeModel(GL_FLAT);
    glDisable(GL_LIGHTING);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4f(color[0], color[1], color[2], alpha);
    glScalef(0.5f, 1.0f, 1.0f);
    glTranslatef(0.0f, -sternEnd, 0.0f);
    const float tip = hullEnd + lengths[BOW];
    glNormal3f(0.0f, 0.0f, 1.0f);
    // Eight vertices in left and right pairs make three quads: bow, hull and stern.
    glBegin(GL_QUAD_STRIP);
    glVertex3f(-widths[BOW], tip, 0.0f);
    glVertex3f(widths[BOW], tip, 0.0f);
    glVertex3f(-widths[HULL], hullEnd, 0.0f);
    glVertex3f(widths[HULL], hullEnd, 0.0f);
    glVertex3f(-widths[HULL], sternEnd, 0.0f);
    glVertex3f(widths[HULL], sternEnd, 0.0f);
    glVertex3f(-widths[STERN], 0.0f, 0.0f);
    glVertex3f(widths[STERN], 0.0f, 0.0f);
    glEnd();
    glPopMatrix();
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glEnable(GL_LIGHTING);
}
