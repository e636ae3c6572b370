/*
 * Builds a TextureScreen from an "Image" node. Fields are applied as they are met, in file order,
 * except that the orientation takes effect only in LoadCompleted. A url is resolved through the
 * scene graph, and its textures are built at once only if a GL context is current.
 */
#include "objects/X3DImageInstance.h"

#include <GL/glx.h>

#include "engine/pose/PosableStateBase.h"
#include "kelp/X3D.h"
#include "kelp/Xml.h"
#include "objects/TextureScreen.h"
#include "objects/X3DFieldValue.h"

namespace {
constexpr std::uint32_t kCurrentScale = 0x80003f;
}

X3DImageInstance::X3DImageInstance() : screen(new TextureScreen) {
    setTypeName("ImageInstance");
    // The first texture sizes the screen.
    screen->setWidth(0.0f);
    screen->setHeight(0.0f);
    screen->setColorFormat(0, false);
    hold(screen);
}

// Null once the base no longer holds the object, which makes the later loading steps do nothing.
TextureScreen* X3DImageInstance::getScreen() const {
    return getObject() ? screen : nullptr;
}

// Unknown field names are ignored, and a number that cannot be read leaves the screen's setting as
// it was.
void X3DImageInstance::LoadField(const std::string& field, kelp::Xml& xml, kelp::X3D* scene) {
    TextureScreen* target = getScreen();
    if (!target)
        return;
    float number = 0.0f;
    if (field == "height") {
        if (xml.getFloat(number, "value"))
            target->setHeight(number);
    } else if (field == "width") {
        if (xml.getFloat(number, "value"))
            target->setWidth(number);
    } else if (field == "yaw") {
        if (xml.getFloat(number, "value"))
            target->setYaw(number);
    } else if (field == "pitch") {
        if (xml.getFloat(number, "value"))
            target->setPitch(number);
    } else if (field == "roll") {
        if (xml.getFloat(number, "value"))
            target->setRoll(number);
    } else if (field == "quality") {
        // The fraction is cut off, not rounded: 2.9 gives 2.
        if (xml.getFloat(number, "value"))
            target->setQuality(int(number));
    } else if (field == "scaleFactor") {
        PosableStateBase* pose = target->getPosableState();
        // Starts from the present scale because readFieldValue answers true even for text without
        // a number; the screen is then given the scale it already had.
        float scale = pose ? float(pose->getScale(kCurrentScale)) : 1.0f;
        if (readFieldValue(xml, "value", scale))
            target->setScaleFactor(scale);
    } else if (field == "lineColor") {
        kelp::Vector<float, 3> colour;
        if (readFieldValue(xml, "value", colour))
            target->setBorderColor(colour);
    } else if (field == "location_offset" || field == "position") {
        kelp::Vector<double, 3> place;
        if (readFieldValue(xml, "value", place))
            target->placeAt(place);
    } else if (field == "url") {
        kelp::MFString urls;
        if (!kelp::X3DNode::LoadArray(xml, "value", urls) || urls.empty() || !scene)
            return;
        std::string path;
        // Only the first url of the list is tried; if it does not resolve, the screen stays
        // without this texture and loading goes on.
        if (!scene->resolveUrl(urls.front(), path)) {
            scene->message("X3D: url " + urls.front() + " is not a local file, not fetched");
            return;
        }
        // Built now when a GL context is current (the program's windows
        // have one); else the first bind builds them.
        if (target->setTexture(path) && glXGetCurrentContext())
            target->buildTextures();
    }
}

void X3DImageInstance::LoadCompleted() {
    if (TextureScreen* target = getScreen()) {
        if (!getName().empty())
            target->setName(getName());
        // Done once here, so yaw, pitch and roll may come in any order in the file.
        target->applyOrientation();
    }
}
