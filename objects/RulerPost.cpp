/*
 * Draws a vertical scale in a quick and a refined form, and tests whether the line of sight
 * through one pixel can touch it. The offset's third component is the foot height that both forms
 * and the ray test start from, and topFor derives the upper end from it. The quick form takes its
 * marks from visibleTicks, which looks around the view's height, while drawRefined walks all whole
 * heights of the post and adds the label. highResDone carries the state between refined calls.
 */
#include "objects/RulerPost.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>

#include "engine/base/ProgramWide.h"
#include "engine/pose/PosableStateBase.h"
#include "engine/pose/PoseRecord.h"
#include "engine/scene/ObjectTypeRegistry.h"
#include "engine/scene/Scene3D.h"
#include "engine/view/ToglWindow.h"
#include "engine/view/ViewManager.h"
#include "engine/view/Window3D.h"
#include "interactors/RulerTool.h"

namespace {

constexpr double postHeight = 1000.0;
// Heights far beyond any scene are held to a range whole numbers keep.
constexpr double heightLimit = 1e12;

// The clamp comes before the cast because converting a double beyond the range of long long is
// undefined. The cast truncates toward zero: 7.9 gives 7 and -7.9 gives -7.
long long whole(double v) {
    return static_cast<long long>(std::clamp(v, -heightLimit, heightLimit));
}

void crossLine(double x0, double y0, double z0, double x1, double y1, double z1) {
    glVertex3d(x0, y0, z0);
    glVertex3d(x1, y1, z1);
}

// Emits bare vertices, as crossLine does, so a glBegin(GL_LINES) must be open around the call.
void tickLines(long long z, double t) {
    const double at = static_cast<double>(z);
    crossLine(-t, 0, at, t, 0, at);
    crossLine(0, -t, at, 0, t, at);
}

Object* makePost(Object* reference, double x, double y, double z) {
    return new RulerPost(reference, x, y, z);
}

}  // namespace

RulerPost::RulerPost() : Object(true, PICK_CLICK | PICK_FORCED_SELECTION) {}

RulerPost::RulerPost(Object* reference, double x, double y, double z) : RulerPost() {
    offset[0] = x;
    offset[1] = y;
    offset[2] = z;
    double position[3];
    // Without a reference the offset itself is the position.
    for (int axis = 0; axis < 3; ++axis)
        position[axis] = (reference ? reference->getPositionAxis(axis) : 0.0) + offset[axis];
    label = labelFor(position);
    setPosition(position);
    // The scene places the pose's node when the post is added.
    Persistence::setName("ruler " + label);
    std::cout << "Position " << label << std::endl;
}

RulerPost::~RulerPost() = default;

void RulerPost::registerType() {
    // The type is registered once, while the post maker is handed over again on each call.
    if (!typeInfo)
        typeInfo = ObjectTypeRegistry::registerType("RulerPost", "ruler", &RulerPost::create,
                                                    ObjectTypeRegistry::standardMenu);
    RulerTool::setPostMaker(&makePost);
}

Object* RulerPost::create() { return new RulerPost; }

std::string RulerPost::labelFor(const double position[3]) {
    // This first call writes nothing and returns the length needed, so wide coordinates are not
    // cut off. The second call gets one more than the string's size, for the terminating null.
    const int size = std::snprintf(nullptr, 0, " (%8.2f, %8.2f, %8.2f)", position[0], position[1], position[2]);
    std::string text(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    std::snprintf(text.data(), text.size() + 1, " (%8.2f, %8.2f, %8.2f)", position[0], position[1],
                  position[2]);
    return text;
}

// A foot at -500 gives a top at 500. One below -1000 has its top at 0 instead, so a foot at -3000
// makes a post 3000 units long that still reaches height 0.
double RulerPost::topFor(double h) { return h < -postHeight ? 0.0 : h + postHeight; }

double RulerPost::tickHalfLength(long long z) {
    // The largest divisor is tested first, since a multiple of 50 also divides by 10 and 5. Height
    // 100 gives 10, 30 gives 5, 15 gives 1 and 7 gives 0.5.
    if (z % 50 == 0)
        return 10.0;
    if (z % 10 == 0)
        return 5.0;
    if (z % 5 == 0)
        return 1.0;
    return 0.5;
}

std::vector<RulerPost::Tick> RulerPost::visibleTicks(double h, double viewZ, double viewportHeight,
                                                     double pixel) {
    std::vector<Tick> ticks;
    const double t = topFor(h);
    double half = viewportHeight * pixel / 2.0;
    for (long long step = 10; step >= 1; step /= 10) {
        // Written as a negation so that a pixel size that is no number also ends the loop. With a
        // pixel of 4 units the tens are made and the units are not.
        if (!(static_cast<double>(step) >= pixel))
            break;
        long long lo = whole(viewZ) - whole(half);
        long long hi = whole(viewZ) + whole(half);
        // Starts on a multiple of the step. The line after it extends the exclusive end by 10 for
        // tens and by 0 for units: for h 0, view height 100, 800 pixels of 0.5 units, the tens run
        // from 0 to 300.
        lo -= lo % step;
        hi += step - step % 10;
        if (static_cast<double>(lo) < h)
            lo = whole(h);
        if (static_cast<double>(hi) > t)
            hi = whole(t);
        for (long long z = lo; z < hi; z += step)
            ticks.push_back({z, tickHalfLength(z)});
        // Units cover half the range of the tens: in the same example they run from 0 to 199.
        half /= 2.0;
    }
    return ticks;
}

int RulerPost::readFrom(FILE*) {
    std::printf("RulerPost::Load not implemented yet!\n");
    return 1;
}

// Needs an open GL_LINES batch. The four diagonals form an X in the xz plane and another in the yz
// plane, each reaching 4 units above and below h; nearLineOfSight allows for those 4 units.
void RulerPost::drawPostAndCrosses(double h, double t) {
    crossLine(0, 0, h, 0, 0, t);
    crossLine(4, 0, h + 4, -4, 0, h - 4);
    crossLine(4, 0, h - 4, -4, 0, h + 4);
    crossLine(0, 4, h + 4, 0, -4, h - 4);
    crossLine(0, 4, h - 4, 0, -4, h + 4);
}

void RulerPost::Draw(float, Window3D* window) {
    if (drawsRefinedForm()) {
        drawRefined(window, nearLineOfSight(window));
        resetHighRes();
        return;
    }
    ViewManager* view = window ? window->getViewManager() : nullptr;
    const double h = offset[2];
    const double t = topFor(h);
    glShadeModel(GL_FLAT);
    glBegin(GL_LINES);
    glNormal3f(0.0f, 0.0f, 1.0f);
    glColor3f(1.0f, 1.0f, 1.0f);
    drawPostAndCrosses(h, t);
    if (view) {
        const double pixel = view->getPixelSize();
        const double* eye = view->getPosition();
        const int* viewport = view->getViewport(true);
        if (eye && viewport)
            for (const Tick& tick : visibleTicks(h, eye[2], viewport[3], pixel))
                tickLines(tick.z, tick.halfLength);
    }
    glEnd();
    resetHighRes();
}

int RulerPost::DrawHighRes(int eye, Window3D* window) {
    if (highResDone)
        return highResDone;
    drawRefined(window, true);
    // The pass is finished after eye 2 or the dominant eye, so in stereo the other eye still gets
    // its drawing first.
    if (eye == dominantEye || eye == 2)
        highResDone = 1;
    return highResDone;
}

void RulerPost::drawRefined(Window3D* window, bool withPost) {
    const double h = offset[2];
    const double t = topFor(h);
    if (withPost) {
        glShadeModel(GL_FLAT);
        glBegin(GL_LINES);
        glColor3f(10.0f, 10.0f, 10.0f);
        drawPostAndCrosses(h, t);
        for (long long z = whole(h); z < whole(t); ++z)
            tickLines(z, tickHalfLength(z));
        glEnd();
    }
    // A post made without a place has no label.
    if (!label.empty() &&
        !ToglWindow::drawString(0.0f, 0.0f, static_cast<float>(t), label.c_str(), 1, 6, 0, 0)) {
        // Reached when drawing the label at the top reports failure. The second try puts it 10
        // units, times the view's scale, above the foot.
        PosableStateBase* viewPose = window ? window->getPoseState() : nullptr;
        const double scale = viewPose ? viewPose->getScale(PoseMask::CURRENT | PoseMask::SCALE) : 1.0;
        ToglWindow::drawString(0.0f, 0.0f, static_cast<float>(h + 10.0 * scale), label.c_str(), 1, 6, 0, 0);
    }
}

bool RulerPost::nearLineOfSight(Window3D* window) {
    double a[3], b[3];
    if (!ViewManager::pixelRayInModel(a, b))
        return true;
    // The ticks reach ten units from the axis, and a line covers the
    // pixels within its width: a few pixels' worth of room.
    double reach = 10.0;
    if (ViewManager* view = window ? window->getViewManager() : nullptr) {
        double base[3];
        copyPosition(base);
        double top[3] = {base[0], base[1], base[2] + (topFor(offset[2]) - offset[2])};
        const double pixel = std::max(view->getPixelSizeAt(base), view->getPixelSizeAt(top));
        if (std::isfinite(pixel) && pixel > 0.0)
            reach += 4.0 * pixel;
    }
    // The nearest the line of sight comes to the axis (x = y = 0) between
    // the post's foot and top.
    const double d[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const double h = offset[2] - 4.0, t = topFor(offset[2]) + 4.0;
    double from = 0.0, to = 1.0;
    // Clips the segment from a to b, as fractions 0 to 1, to the heights the post occupies. For a
    // post from 0 to 1000 and a ray falling from 2000 to 0, the fractions are 0.498 and 1.002,
    // which leaves 0.498 to 1.
    if (d[2] != 0.0) {
        double t0 = (h - a[2]) / d[2], t1 = (t - a[2]) / d[2];
        if (t0 > t1)
            std::swap(t0, t1);
        from = std::max(from, t0);
        to = std::min(to, t1);
    } else if (a[2] < h || a[2] > t) {
        return false;
    }
    if (!(from <= to))
        return false;
    const double along = d[0] * d[0] + d[1] * d[1];
    // Minimises the horizontal distance to the axis. A vertical ray has the same distance
    // everywhere, so its first valid fraction will do. The clamp relies on from not exceeding to,
    // as checked above.
    double nearest = along > 0.0 ? -(a[0] * d[0] + a[1] * d[1]) / along : from;
    nearest = std::clamp(nearest, from, to);
    const double x = a[0] + nearest * d[0], y = a[1] + nearest * d[1];
    // The negated comparison lets a distance that is no number count as near, so the post is drawn
    // rather than dropped.
    return !(x * x + y * y > reach * reach);
}

void RulerPost::info(int, const char**) {
    Scene3D* scene = Scene3D::instance();
    if (!scene)
        return;
    double position[3];
    copyPosition(position);
    char text[256];
    std::snprintf(text, sizeof text, "Type:\t%s\n", typeName().c_str());
    scene->appendObjectInfo(text, false);
    std::snprintf(text, sizeof text, "GeoRef:\t%f, %f, %f\n", position[0], position[1], position[2]);
    scene->appendObjectInfo(text, false);
    scene->appendObjectInfo("--------------------\n", false);
}
