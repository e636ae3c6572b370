/*
 * Draws another scene object again inside this object's transform. LoadXML finds the target by
 * name, a Watch holds it without owning it, followSuccessors swaps it for its replacement, and
 * sceneElementState writes its current name back.
 */
#include "objects/Reference.h"

#include "engine/scene/ObjectPoseState.h"
#include "engine/scene/ObjectSuccession.h"
#include "engine/scene/ObjectTypeRegistry.h"
#include "engine/scene/Scene3D.h"
#include "kelp/Xml.h"

Reference::Reference() : Object(false, PICK_CLICK | PICK_FORCED_SELECTION) {
    setPosableState(new ObjectPoseState(this, ""));
}

Reference::~Reference() = default;

void Reference::registerType() {
    if (!typeInfo)
        typeInfo = ObjectTypeRegistry::registerType("Reference", "", &Reference::create,
                                                    ObjectTypeRegistry::standardMenu);
}

Object* Reference::create() { return new Reference; }

Object* Reference::LoadXML(kelp::Xml& xml, const std::string& baseDirectory, int sceneNcid) {
    Object::LoadXML(xml, baseDirectory, sceneNcid);
    std::string name;
    if (xml.getString(name, "reference")) {
        Scene3D* scene = Scene3D::instance();
        // The name is looked up once, at this moment; it is not kept, so an object created later
        // under that name is not picked up by itself.
        setReferenced(scene ? scene->findObjectByName(name) : nullptr);
    }
    return this;
}

bool Reference::sceneElementState(SceneElementParts& parts, const std::string&) {
    if (Object* other = referenced.get())
        parts.attributes.emplace_back("reference", other->getName());
    return true;
}

void Reference::followSuccessors(const ObjectSuccession& succession) {
    Object::followSuccessors(succession);
    // Without a successor the present target stays.
    if (Object* next = succession.successorOf(referenced.get()))
        referenced = next;
}

void Reference::Draw(float detail, Window3D* window) {
    Object* other = referenced.get();
    // Drawing again while drawing: the reference reached itself.
    if (!other || other == this || drawing)
        return;
    drawing = true;
    // Holds this object through the nested draw, because the flag is written after it returns.
    KeepAlive keep(this);
    other->Draw(detail, window);
    drawing = false;
}
