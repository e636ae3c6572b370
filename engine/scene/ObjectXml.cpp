// The Object element of scene files: the attributes every object type
// shares, read from a scene and written back. Attribute values are
// escaped; paths are written with '/' (reading accepts '\' as well).

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdio>
#include <string>

#include "engine/events/CategoryNodes.h"
#include "engine/scene/Object.h"
#include "engine/scene/ObjectCollection.h"
#include "engine/scene/ObjectPoseState.h"
#include "engine/scene/ObjectTypeRegistry.h"
#include "engine/scene/Scene3D.h"
#include "engine/scene/SceneTextureNames.h"
#include "engine/scene/ScenePaths.h"
#include "engine/pose/PosableStateBase.h"
#include "engine/base/ProgramWide.h"
#include "engine/view/ViewManager.h"
#include "engine/view/Window3D.h"
#include "kelp/Xml.h"
#include "kelp/XmlEscape.h"
#include "ledgerline/Logger.h"
#include "utilities/AcousticSignature.h"
#include "relationships/ObjectHistory.h"
#include "textures/TextureMap.h"
#include "utilities/DottedAddress.h"
#include "utilities/Helpers.h"

namespace {

// The scene object a name addresses (below Posable.Object, then Posable,
// or from the root with a leading '.'); null, without a message, when none.
Object* findObjectQuietly(const std::string& name) {
    if (name.empty())
        return nullptr;
    Addressable* item = nullptr;
    // A leading dot means a full address from the root, with no second attempt elsewhere.
    if (name[0] == '.') {
        item = DottedAddress::root()->findItem(name);
    } else {
        // Posable.Object is searched first, so an object wins over another posable of the same
        // name.
        if (DottedAddress* objects = CategoryNodes::posableObject())
            item = objects->findItem(name);
        if (!item)
            item = CategoryNodes::posable()->findItem(name);
    }
    // The address leads to a pose, not to the object itself: the object is the pose's user. A null
    // item, or a user that is no Object, ends in null.
    auto* posable = dynamic_cast<PosableStateBase*>(item);
    return posable ? dynamic_cast<Object*>(posable->getUser()) : nullptr;
}

}  // namespace

// Reads the object's place in the scene and leaves the settings it shares with describeSettings to
// readSettings. A missing attribute changes nothing.
Object* Object::LoadXML(kelp::Xml& xml, const std::string& baseDirectory, int sceneNcid) {
    std::string text;
    bool flag = false;
    int intValue = 0;
    double point[3];

    // The texture is not looked up here. Its name is kept together with the name table of the
    // scene being read, so that it can be resolved against that table later.
    if (xml.getString(text, "texture")) {
        pendingTextureName = text;
        pendingTextureNames = Scene3D::textureNamesBeingRead();
    }
    // The parent must be in place before readSettings runs, because a priority of 0 is replaced
    // there by the parent's.
    if (xml.getString(text, "parent")) {
        // Collections named only by a dotted path are made by the scene
        // when it reads the file; here only an existing collection is taken.
        if (auto* collection = dynamic_cast<ObjectCollection*>(findObjectQuietly(text)))
            reparent(collection);
    }
    // Comes before local_origin, so that a refused origin is logged under the new label.
    if (xml.getString(text, "label"))
        setName(text);
    if (xml.getDoubleTriple(point, "local_origin")) {
        // Infinity or NaN would reach the view through goto: the origin
        // stays as it was.
        if (allFinite(point, 3))
            setPosition(point);
        else
            theLog() << "local_origin of " << getName() << " refused: not finite" << complete;
    }
    // Only a true value acts: "false" does not release a view that is already locked.
    if (xml.getBool(flag, "lockview") && flag && mainWindow) {
        if (ViewManager* view = mainWindow->getViewManager())
            view->lockTo(this, -1);
    }
    readSettings(xml);
    if (xml.getDoubleTriple(point, "commonRangeStart"))
        setCommonRangeStart(point);
    if (xml.getInt(intValue, "commonRangeEndAfter"))
        setCommonRangeCount(intValue);
    return this;
}

namespace {

const char* truth(bool value) { return value ? "true" : "false"; }

}  // namespace

// Lists the settings as attribute names and text. Without whole, a setting is listed only when it
// differs from its usual value, which keeps elements short. The names must stay the same as those
// readSettings asks for, or a written setting is lost on reading.
void Object::describeSettings(SceneElementParts& parts, bool whole) {
    auto add = [&](const char* name, std::string value) { parts.attributes.emplace_back(name, std::move(value)); };
    auto number = [&](const char* name, double value) { add(name, SceneElementParts::number(value)); };
    auto numbers = [&](const char* name, const float* values) { add(name, SceneElementParts::triple(values)); };
    if (whole || visible != 1)
        add("visible", std::to_string(visible));
    if (whole || wireframe)
        add("wireframe", truth(wireframe));
    if (whole || referable)
        add("referable", truth(referable));
    // Below 1 is no transparency of its own (collections and vessels start
    // at -1, other objects at 0).
    if (whole || transparencyLevel > 0)
        add("transparency", std::to_string(transparencyLevel));
    // The radii and the colour go with the flag: a spheroid that is off keeps them out of the
    // element unless whole is asked for.
    if (whole || spheroid) {
        add("spheroid", truth(spheroid));
        number("spheroidx", spheroidRadii[0]);
        number("spheroidy", spheroidRadii[1]);
        number("spheroidz", spheroidRadii[2]);
        numbers("spheroidcolor", spheroidColor);
    }
    const ObjectHistory* own = getHistory();
    const bool path = own && own->isPathVisible();
    // A hidden path gets this one word even with whole. Its colours and offsets are left out, and
    // readSettings would skip them beside path="false".
    if (whole && !path)
        add("path", "false");
    if (path) {
        add("path", "true");
        numbers("pathColor", own->getPathColor());
        if (own->isPathHighlighted())
            numbers("pathHighLightColor", own->getPathHighlightColor());
        number("pathStartOffset", own->getPathStartOffset());
        number("pathEndOffset", own->getPathEndOffset());
        number("pathAlpha", own->getPathAlpha());
    }
    // Both the wish and the finished disc count, since the disc is made only at a draw: an element
    // written before that draw must still name it.
    const bool signature = acousticSignatureWanted || acousticSignature;
    if (whole || signature)
        add("acoustic_signature", truth(signature));
    if (signature)
        number("acoustic_signature_size", acousticSignatureSize);
    if (whole || preShowTime != 10.0f)
        number("preshowtime", preShowTime);
    if (whole || postShowTime != 10.0f)
        number("postshowtime", postShowTime);
    // A priority taken from the parent is the parent's setting: the
    // element reads 0 as "the parent's".
    const ObjectCollection* owner = getParent();
    // With a parent at 2.5, an own priority of 2.5 becomes 0 and is left out, while 4 is written
    // as 4. A priority set by hand to the parent's value cannot be told from a taken one.
    const float ownPriority = owner && owner != this && priority == owner->getPriority() ? 0.0f : priority;
    if (whole || ownPriority != 0.0f)
        number("priority", ownPriority);
    if (whole || !useTextures)
        add("usetexture", truth(useTextures != 0));
    // An object without a pose counts as having no minimum, so nothing is written for it unless
    // whole is set.
    const double pixels = getPosableState() ? getPosableState()->getMinimumPixelsPerMeter() : 0.0;
    if (whole || pixels != 0.0)
        number("minimumPixelsPerMeter", pixels);
    // Kept by an own pose (a screen's true shape under the exaggeration).
    if (const auto* pose = dynamic_cast<const ObjectPoseState*>(getPosableState()))
        if (whole || pose->getIgnoreHeightExaggeration() != pose->keepsTrueShapeByKind())
            add("ignoreHeightExaggeration", truth(pose->getIgnoreHeightExaggeration()));
    if (whole || hud)
        add("hud", truth(hud));
    if (whole || editable)
        add("editable", truth(editable));
    if (whole || respondToPress)
        add("respondToPress", std::to_string(respondToPress));
    if (whole || respondToClick != 1)
        add("respondToClick", std::to_string(respondToClick));
    if (whole || colorMode != 1)
        add("clutMode", std::to_string(colorMode));
    if (whole || degradation != ON) {
        const char* keyword = getKeyword(degradation);
        add("degradation", keyword ? keyword : std::to_string(degradation));
    }
}

// Each getter tells whether it found its attribute, and the locals are scratch space shared by
// many of them. A member may therefore be set only inside its getter's test; otherwise it would
// take the value of an earlier attribute.
void Object::readSettings(kelp::Xml& xml) {
    bool flag = false;
    short shortValue = 0;
    int intValue = 0;
    float floatValue = 0;
    double doubleValue = 0;
    float colour[3];
    std::string text;

    if (xml.getBool(flag, "usetexture")) {
        if (flag)
            enableTextures();
        else
            disableTextures();
    }
    if (xml.getBool(flag, "referable"))
        referable = flag;
    if (xml.getShort(shortValue, "transparency"))
        transparencyLevel = shortValue;
    if (xml.getBool(flag, "spheroid"))
        spheroid = flag;
    if (xml.getFloat(floatValue, "spheroidx"))
        spheroidRadii[0] = floatValue;
    if (xml.getFloat(floatValue, "spheroidy"))
        spheroidRadii[1] = floatValue;
    if (xml.getFloat(floatValue, "spheroidz"))
        spheroidRadii[2] = floatValue;
    if (xml.getFloatTriple(colour, "spheroidcolor"))
        std::copy(colour, colour + 3, spheroidColor);

    // The path's look: a history is made only for a path to show.
    bool path = false;
    const bool pathNamed = xml.getBool(path, "path");
    // path="false" hides the path of an existing history but makes none where there is none.
    if (pathNamed && (path || getHistory()))
        ensureHistory()->setPathVisible(path);
    // An element that does not name path can still restyle an existing history; one that says
    // path="false" has its look attributes ignored.
    if (ObjectHistory* own = getHistory(); own && (path || !pathNamed)) {
        if (xml.getFloatTriple(colour, "pathColor"))
            own->setPathColor(colour);
        if (xml.getFloatTriple(colour, "pathHighLightColor"))
            own->setPathHighlightColor(colour);
        if (xml.getDouble(doubleValue, "pathStartOffset"))
            own->setPathStartOffset(doubleValue);
        if (xml.getDouble(doubleValue, "pathEndOffset"))
            own->setPathEndOffset(doubleValue);
        if (xml.getFloat(floatValue, "pathAlpha"))
            own->setPathAlpha(floatValue);
    }
    if (xml.getDouble(doubleValue, "minimumPixelsPerMeter"))
        if (PosableStateBase* posable = getPosableState())
            posable->setMinimumPixelsPerMeter(doubleValue);
    if (xml.getBool(flag, "ignoreHeightExaggeration"))
        if (auto* pose = dynamic_cast<ObjectPoseState*>(getPosableState()))
            pose->setIgnoreHeightExaggeration(flag);

    // The starting size is the present one, or 1000 for an object with no signature yet:
    // acoustic_signature="true" alone gives 1000, and with a size of 250 it gives 250. A size
    // without the flag does not switch a signature on.
    float signatureSize = acousticSignatureWanted || acousticSignature ? acousticSignatureSize : 1000.0f;
    const bool sizeNamed = xml.getFloat(signatureSize, "acoustic_signature_size");
    bool signature = acousticSignatureWanted || acousticSignature;
    if (xml.getBool(flag, "acoustic_signature"))
        signature = flag;
    // Only a real change drops the finished disc. Reading the same flag and size again keeps it,
    // and so does an element that names neither.
    if (signature != (acousticSignatureWanted || acousticSignature) ||
        (signature && sizeNamed && signatureSize != acousticSignatureSize)) {
        // The disc needs a GL context: it is made at the next draw.
        acousticSignature.reset();
        acousticSignatureWanted = signature;
        acousticSignatureSize = signature ? signatureSize : 0.0f;
    }

    if (xml.getInt(intValue, "visible"))
        visible = intValue;
    if (xml.getBool(flag, "wireframe"))
        wireframe = flag;
    if (xml.getFloat(floatValue, "preshowtime"))
        preShowTime = floatValue;
    if (xml.getFloat(floatValue, "postshowtime"))
        postShowTime = floatValue;
    if (xml.getFloat(floatValue, "priority")) {
        // Under a parent at 2.5, a priority of 0 is stored as 2.5. This is a copy taken now, so
        // the parent must already have its own value. Without a parent the 0 stays.
        priority = floatValue;
        if (ObjectCollection* owner = getParent(); owner && priority == 0.0f)
            priority = owner->getPriority();
    }
    if (xml.getBool(flag, "hud"))
        hud = flag;
    if (xml.getBool(flag, "editable"))
        editable = flag;
    // The pick flags as their words set them: a byte each, the kinds of
    // pick they call for enabled or not.
    for (const char* name : {"respondToPress", "respondToClick"})
        if (xml.getInt(intValue, name) && intValue >= 0 && intValue <= UCHAR_MAX)
            setPickFlag(name, static_cast<unsigned char>(intValue));
    if (xml.getInt(intValue, "clutMode"))
        colorMode = intValue;
    if (xml.getString(text, "degradation")) {
        // An index below 0 or equal to NUMBER_INDEX leaves degradation as it was.
        const int found = keywordIndex(text.c_str(), false, true);
        if (found >= 0 && found != NUMBER_INDEX)
            degradation = found;
    }
}

std::string Object::SceneElementParts::number(double value) {
    char text[32];
    // to_chars gives the shortest text that reads back as the same value, with a point whatever
    // the locale. The longest double takes 24 characters, so 32 suffice. No terminating zero is
    // written, hence the string is built from the end pointer.
    const auto written = std::to_chars(text, text + sizeof text, value);
    return std::string(text, written.ptr);
}

// A float needs its own overload: widened to double, 0.1f would come out as 0.10000000149011612
// instead of 0.1.
std::string Object::SceneElementParts::number(float value) {
    char text[32];
    const auto written = std::to_chars(text, text + sizeof text, value);
    return std::string(text, written.ptr);
}

// Writes the whole element in three steps: the opening with the shared settings, the type's own
// state, then the content and the closing. Text wins over children, and an element with neither
// closes itself. The result is negative on failure, otherwise the character count of the last
// print.
int Object::WriteXML(FILE* out, const std::string& basePath) {
    SceneElementParts parts;
    const bool byType = sceneElementState(parts, basePath);
    // Leaves the start tag open. Every attribute ends with a space, so the state attributes can
    // follow directly and the branches below supply the closing bracket.
    const int opened = writeXMLOpening(out, basePath, byType);
    writeStateAttributes(out, parts);
    int last;
    if (!parts.text.empty()) {
        // The text is the element's whole content: nothing around it.
        std::fprintf(out, ">%s", kelp::xmlEscape(parts.text).c_str());
        last = std::fprintf(out, "</Object>\n");
    } else if (parts.children.empty()) {
        last = std::fprintf(out, "/>\n");
    } else {
        std::fprintf(out, ">\n");
        // A child is finished XML and goes out as it is; escaping it as the text is escaped would
        // turn its tags into plain characters.
        for (const std::string& child : parts.children)
            std::fprintf(out, "%s\n", child.c_str());
        last = std::fprintf(out, "</Object>\n");
    }
    // The stream's error flag stays set, so this also catches the prints above whose results are
    // not looked at.
    if (ferror(out))
        return -1;
    return opened < 0 ? opened : last;
}

// The result is negative if the tag's first print or that of the file name failed. Failures of the
// other attributes show only in the stream's error flag, which WriteXML tests.
int Object::writeXMLOpening(FILE* out, const std::string& basePath, bool byType) {
    int worst = std::fprintf(out, "<Object ");
    // With byType the type is written even for an object that has a file. An object with neither a
    // file name nor type information gets no origin either.
    if (!byType && !getFileName().empty()) {
        // Read back joined with the scene file's folder (the base path).
        const std::string file = scenePaths::nameForScene(getFileName(), basePath);
        const int written =
            std::fprintf(out, "filename=\"%s\" ", kelp::xmlEscape(file).c_str());
        if (written < 0)
            worst = written;
        writeLocalOrigin(out);
    } else if (ObjectTypeInfo* type = getTypeInfo()) {
        // Without a file, the type is what makes it again.
        std::fprintf(out, "type=\"%s\" ", kelp::xmlEscape(type->name).c_str());
        writeLocalOrigin(out);
    }
    WriteXMLAttributes(out);
    return worst;
}

void Object::writeStateAttributes(FILE* out, const SceneElementParts& state) {
    // A setting the type keeps in its state too is written once, with the
    // settings.
    SceneElementParts settings;
    // The same call that WriteXMLAttributes makes, so the settings must not change between the
    // two. Repeating an attribute would make the element ill-formed XML. Label, texture, file
    // name, type and origin are not compared here, so a type's state must not use those names.
    elementSettings(settings);
    for (const auto& attribute : state.attributes) {
        const bool written = std::any_of(settings.attributes.begin(), settings.attributes.end(),
                                         [&](const auto& setting) { return setting.first == attribute.first; });
        if (!written)
            std::fprintf(out, "%s=\"%s\" ", attribute.first.c_str(), kelp::xmlEscape(attribute.second).c_str());
    }
}

// Writes a complete, closed element with no label, origin or settings. The object needs a file
// name, as there is no fallback to its type.
int Object::writeSharedFileElement(FILE* out, const std::string& basePath) {
    // The file alone: what it builds takes its names and places from it.
    const std::string file = scenePaths::nameForScene(getFileName(), basePath);
    return std::fprintf(out, "<Object filename=\"%s\"/>\n", kelp::xmlEscape(file).c_str());
}

void Object::writeLocalOrigin(FILE* out) {
    // A moved object, or one without a file, comes back where it was.
    if (!getPosableState())
        return;
    double at[3];
    copyPosition(at);
    // Seventeen significant digits bring a double back exactly; fewer could shift the object
    // slightly at each save and load.
    std::fprintf(out, "local_origin=\"%.17g %.17g %.17g\" ", at[0], at[1], at[2]);
}

void Object::WriteXMLAttributes(FILE* out) {
    // An empty name is left out, so that reading the element does not set an empty label.
    const std::string label = getName();
    if (!label.empty())
        std::fprintf(out, "label=\"%s\" ", kelp::xmlEscape(label).c_str());
    // Only the texture's name is written; LoadXML takes it up again as a pending name.
    if (texture)
        std::fprintf(out, "texture=\"%s\" ", kelp::xmlEscape(texture->getName()).c_str());
    SceneElementParts parts;
    elementSettings(parts);
    for (const auto& setting : parts.attributes)
        std::fprintf(out, "%s=\"%s\" ", setting.first.c_str(), kelp::xmlEscape(setting.second).c_str());
}
