/*
 * Cuts the circle of headings into sectors, one run of degrees per child screen, and draws the
 * screen whose sector holds the viewing direction. Setup has an order: setPosition, then addChild,
 * which adds that position to the child, then buildBorder, which needs the children and the line
 * colour in place. Draw and DrawHighRes go through pickCurrentChild, which records eye distance
 * and view heading, and computeEmphasis, which turns them into the zoom and pitch that
 * afterChildPose applies. sectorStarts and sectorOwners are parallel: entry i of one belongs to
 * entry i of the other.
 */
#include "objects/Feature.h"

#include <GL/gl.h>
#include <tcl.h>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "engine/base/ScriptNumber.h"
#include "engine/events/EventType.h"
#include "engine/events/InputMediator.h"
#include "engine/pose/PosableStateBase.h"
#include "engine/scene/ObjectTypeRegistry.h"
#include "engine/view/ViewManager.h"
#include "engine/view/Window3D.h"
#include "kelp/Xml.h"
#include "objects/TextureScreen.h"

namespace {

// Null until registerType has run; getTypeInfo returns null until then.
ObjectTypeInfo* featureType = nullptr;

constexpr std::uint32_t kCurrentScale = 0x80003f;
constexpr std::uint32_t kCurrentOrientation = 0xbf0000;

void setFeatureResult(Tcl_Interp* interp, const char* format, double a, double b = 0,
                      double c = 0) {
    // A %f of FLT_MAX size takes 47 characters with its sign, so three with two spaces take 143
    // and fit. A format with a single %f ignores b and c, which printf permits.
    char text[256];
    std::snprintf(text, sizeof text, format, a, b, c);
    Tcl_SetObjResult(interp, Tcl_NewStringObj(text, -1));
}

}  // namespace

float Feature::emphasisFactor = 1.0f;

Feature::Feature() : ObjectCollection(true, 0x201) {}

Feature::~Feature() {
    sectorStarts.clear();
    sectorOwners.clear();
}

Object* Feature::create() { return new Feature; }

void Feature::registerType() {
    if (!featureType)
        featureType = ObjectTypeRegistry::registerType("Feature", "", &Feature::create,
                                                       ObjectTypeRegistry::standardMenu);
}

ObjectTypeInfo* Feature::getTypeInfo() { return featureType; }

// --- filled by the X3D node ---

void Feature::setScale(const float value[3]) {
    std::copy(value, value + 3, scale);
    // A first component of 0 is stored but not passed on, so the pose keeps its scale. The pose
    // takes one factor: (2, 3, 4) gives it 2.
    if (scale[0] != 0.0f)
        if (PosableStateBase* pose = getPosableState())
            pose->setScale(double(scale[0]), kCurrentScale);
}

void Feature::setViewTrackingRange(const float value[3]) {
    std::copy(value, value + 3, viewTrackingRange);
}

void Feature::setLineColor(const float value[3]) { std::copy(value, value + 3, lineColor); }

void Feature::setPosition(const double xyz[3]) {
    if (PosableStateBase* pose = getPosableState())
        pose->setPosition(xyz, CURRENT_POSITION);
}

void Feature::addChild(Object* child) {
    if (!child || child == this || child->getParent())
        return;
    const double* own = child->getPosition();
    const PosableStateBase* pose = getPosableState();
    const double* here =
        pose ? const_cast<PosableStateBase*>(pose)->getPosition(CURRENT_POSITION) : nullptr;
    // With the feature at (100, 200, 0), a child at (1, 2, 3) goes to (101, 202, 3). The sum is
    // taken once, when the child is added, so the feature's position has to be set before.
    if (own && here)
        child->setPositionXYZ(own[0] + here[0], own[1] + here[1], own[2] + here[2]);
    child->disablePicking(1);
    addObject(child, true);
}

void Feature::buildBorder() {
    // The table is rebuilt from scratch, so this can run again after children are added. Without a
    // screen among them it stays empty, and pickCurrentChild then returns null.
    sectorStarts.clear();
    sectorOwners.clear();
    if (rewind())
        return;
    std::vector<std::pair<Object*, float>> screens;
    for (Object* child = currentChild(); child; child = nextChild()) {
        auto* screen = dynamic_cast<TextureScreen*>(child);
        if (!screen)
            continue;
        screen->setBorderColor(lineColor);
        float heading = 0.0f;
        if (PosableStateBase* pose = screen->getPosableState())
            if (const Orientation* o = pose->getOrientation(kCurrentOrientation))
                heading = float(o->o2);
        // fmod of infinity is NaN, and a NaN would leave the sort below without a valid order.
        if (!std::isfinite(heading))
            heading = 0.0f;
        heading = std::fmod(heading, 360.0f);
        // fmod keeps the sign, so -30 becomes 330 here. A tiny negative value plus 360 rounds to
        // exactly 360 in a float, which the second loop turns into 0.
        while (heading < 0.0f)
            heading += 360.0f;
        while (heading >= 360.0f)
            heading -= 360.0f;
        screens.emplace_back(child, heading);
    }
    sectorIndex = 0;
    if (screens.empty())
        return;
    // Stable, so screens of equal heading keep their order in the collection.
    std::stable_sort(screens.begin(), screens.end(),
                     [](const auto& a, const auto& b) { return a.second < b.second; });
    const float first = screens.front().second;
    const float last = screens.back().second;
    // The boundary between the last and first screens, taken across 0. Headings 10, 100 and 300
    // give (10 - 60) / 2 = -25, so the first screen owns heading 0. Headings 170 and 250 give (170
    // - 110) / 2 = 30, so the last screen owns 0 to 30.
    const float wrap = (first + (last - 360.0f)) / 2.0f;
    sectorStarts.push_back(0.0f);
    if (wrap < 0.0f) {
        sectorOwners.emplace_back(screens.front().first);
    } else {
        sectorOwners.emplace_back(screens.back().first);
        sectorStarts.push_back(wrap);
        sectorOwners.emplace_back(screens.front().first);
    }
    // Midpoints between neighbours: 10, 100 and 300 add starts at 55 and 200. The starts must
    // rise, as childForHeading walks them in order.
    for (std::size_t k = 1; k < screens.size(); ++k) {
        sectorStarts.push_back((screens[k - 1].second + screens[k].second) / 2.0f);
        sectorOwners.emplace_back(screens[k].first);
    }
    // A negative boundary belongs at the top of the circle, so the first screen gets a second
    // sector there: -25 becomes a start at 335.
    if (wrap < 0.0f) {
        sectorStarts.push_back(wrap + 360.0f);
        sectorOwners.emplace_back(screens.front().first);
    }
}

// --- drawing ---

Object* Feature::childForHeading(double heading) {
    if (sectorStarts.empty())
        return nullptr;
    // Walks from the last sector found, so a small turn takes few steps. With starts 0, 55, 200
    // and 335, heading 210 ends at index 2; a heading below 0 would end at index 0.
    std::size_t i = std::min(sectorIndex, sectorStarts.size() - 1);
    while (i > 0 && sectorStarts[i] > heading)
        --i;
    while (i + 1 < sectorStarts.size() && sectorStarts[i + 1] <= heading)
        ++i;
    sectorIndex = i;
    return sectorOwners[i].get();
}

Object* Feature::pickCurrentChild(Window3D* window) {
    ViewManager* view = window ? window->getViewManager() : nullptr;
    PosableStateBase* viewPose = view ? view->getPosableState() : nullptr;
    PosableStateBase* pose = getPosableState();
    if (!view || !viewPose || !pose || sectorStarts.empty()) {
        // A distance of 0 tells computeEmphasis that there is nothing to work from.
        eyeDistance = 0.0;
        viewHeading = 0.0;
        return nullptr;
    }
    Orientation bearing;
    double distance = 0.0;
    pose->orientationFromPoint(&bearing, &distance, view->getEyepoint());
    eyeDistance = distance;
    const Orientation* viewed = viewPose->getOrientation(kCurrentOrientation);
    // Close to overhead the bearing to the eye swings widely for a small movement, so the view's
    // own heading takes over from steepPitch on.
    const bool steep = viewed && viewed->o1 >= steepPitch;
    viewHeading = steep ? viewed->o2 : bearing.o2;
    // The sector starts lie between 0 and 360, so -30 has to be looked up as 330.
    if (viewHeading < 0.0)
        viewHeading += 360.0;
    return childForHeading(viewHeading);
}

void Feature::computeEmphasis(double viewScale, double pitch, double heading, double pixelSize) {
    if (priority == 0.0f || !shownChild || eyeDistance == 0.0)
        return;
    zoom = 1.0f;
    viewPitch = float(pitch);
    zoom = TextureScreen::emphasisZoom(eyeDistance, viewScale, pixelSize,
                                       TextureScreen::angleOff(viewHeading, heading), priority,
                                       emphasisFactor);
}

void Feature::computeEmphasis(Window3D* window) {
    ViewManager* view = window ? window->getViewManager() : nullptr;
    PosableStateBase* viewPose = view ? view->getPosableState() : nullptr;
    if (!viewPose)
        return;
    const Orientation* viewed = viewPose->getOrientation(kCurrentOrientation);
    computeEmphasis(viewPose->getScale(kCurrentScale), viewed ? viewed->o1 : 0.0,
                    viewed ? viewed->o2 : 0.0, view->getPixelSize());
}

void Feature::afterChildPose() {
    // A screen laid flat returns here and is not magnified.
    if (viewPitch >= steepPitch) {
        glRotatef(-90.0f, 1.0f, 0.0f, 0.0f);
        return;
    }
    if (zoom > 1.0f) {
        if (auto* screen = dynamic_cast<TextureScreen*>(shownChild.get())) {
            const float h = screen->getHeight();
            // Scaling about the centre would push the lower edge down: height 10 at zoom 3 spans
            // -15 to 15. The lift of (30 - 10) / 2 = 10 puts that edge back at -5. It precedes
            // glScalef so that the lift itself is not multiplied.
            glTranslatef(0.0f, 0.0f, (h * zoom - h) / 2.0f);
        }
        glScalef(zoom, zoom, zoom);
    }
}

void Feature::Draw(float detail, Window3D* window) {
    if (!isVisibleIn(window))
        return;
    shownChild = pickCurrentChild(window);
    Object* child = shownChild.get();
    if (!child)
        return;
    glPushMatrix();
    computeEmphasis(window);
    DrawChild(child, detail, window);
    glPopMatrix();
}

int Feature::DrawHighRes(int eye, Window3D* window) {
    if (highResDone)
        return highResDone;
    // Set before the early return, so a feature with nothing to draw counts as finished. A child
    // that returns 0 clears it below, and the next call draws again.
    highResDone = 1;
    if (isEmpty() || !isVisibleIn(window))
        return highResDone;
    shownChild = pickCurrentChild(window);
    if (Object* child = shownChild.get()) {
        glPushMatrix();
        computeEmphasis(window);
        highResDone &= DrawChildHighRes(child, eye, window);
        glPopMatrix();
    }
    return highResDone;
}

// --- commands ---

// borderColor [r g b]: the border colour; emphasisFactor [f]: every
// feature's factor (posts objectChanged); currentChild words...: the shown
// screen's pose commands. Anything else is the base object's.
int Feature::perform(int argc, const char** argv, Tcl_Interp* interp) {
    if (argc < 1)
        return Object::perform(argc, argv, interp);
    const char* word = argv[0];
    if (std::strcmp(word, "borderColor") == 0) {
        if (argc >= 4 && !leadingFloats(interp, word, argv + 1, 3, -FLT_MAX, FLT_MAX, lineColor))
            return TCL_ERROR;
        setFeatureResult(interp, "%f %f %f", lineColor[0], lineColor[1], lineColor[2]);
        return TCL_OK;
    }
    if (std::strcmp(word, "emphasisFactor") == 0) {
        if (argc >= 2 && !leadingFloat(interp, word, argv[1], -FLT_MAX, FLT_MAX, emphasisFactor))
            return TCL_ERROR;
        if (InputMediator* internal = InputMediator::getInternal())
            internal->trigger(objectChangedEvent());
        setFeatureResult(interp, "%f", emphasisFactor);
        return TCL_OK;
    }
    if (std::strcmp(word, "currentChild") == 0) {
        Object* child = shownChild.get();
        PosableStateBase* pose = child ? child->getPosableState() : nullptr;
        if (!pose) {
            Tcl_ResetResult(interp);
            return TCL_OK;
        }
        // The forwarded command may end the child's life; the hold keeps the pose until perform
        // returns.
        Mortal::KeepAlive holding(pose);
        return pose->perform(argc - 1, argv + 1, interp);
    }
    return Object::perform(argc, argv, interp);
}

void Feature::describeSettings(SceneElementParts& parts, bool whole) {
    ObjectCollection::describeSettings(parts, whole);
    // Must equal lineColor's initial value in the class: a colour left out here comes back as that
    // initial value.
    const float usual[3] = {0.9f, 0.7f, 0.6f};
    if (whole || !std::equal(lineColor, lineColor + 3, usual))
        parts.attributes.emplace_back("borderColor", SceneElementParts::triple(lineColor));
}

void Feature::readSettings(kelp::Xml& xml) {
    ObjectCollection::readSettings(xml);
    // Read into a local first, so a missing or non-finite triple leaves the earlier colour whole.
    float colour[3];
    if (xml.getFloatTriple(colour, "borderColor") && std::isfinite(colour[0]) && std::isfinite(colour[1]) &&
        std::isfinite(colour[2]))
        std::copy(colour, colour + 3, lineColor);
}

int Feature::listCommands(Tcl_Interp* interp) {
    Tcl_AppendResult(interp, "borderColor emphasisFactor currentChild ", nullptr);
    return Object::listCommands(interp);
}
