/*
 * Loads a fragment into one graph shared by the whole program, then moves the built objects into a
 * collection. Load only fills the graph; the transfer waits until reparent is called, and happens
 * once. Creating another fragment empties the graph, so each one has to be loaded and added before
 * the next is made.
 */
#include "objects/X3DFragment.h"

#include <exception>

#include "engine/scene/ObjectCollection.h"
#include "engine/scene/ObjectTypeRegistry.h"
#include "engine/scene/Scene3D.h"
#include "kelp/X3D.h"
#include "objects/X3DFeatureInstance.h"
#include "objects/X3DImageInstance.h"

namespace {
ObjectTypeInfo* fragmentType = nullptr;
bool nodeTypesRegistered = false;
}  // namespace

kelp::X3D& X3DFragment::fragmentScene() {
    // Made at first use and kept to the end: the objects it built live on
    // in the scene.
    static kelp::X3D* scene = new kelp::X3D;
    return *scene;
}

kelp::X3DNode::Ptr X3DFragment::createFeatureNode(kelp::Xml& xml, kelp::X3D* scene) {
    return kelp::X3DNode::Ptr(new X3DFeatureInstance, xml, scene);
}

kelp::X3DNode::Ptr X3DFragment::createImageNode(kelp::Xml& xml, kelp::X3D* scene) {
    return kelp::X3DNode::Ptr(new X3DImageInstance, xml, scene);
}

X3DFragment::X3DFragment() : Object(true, 0x201) {
    // The graph outlives each fragment, so the node types are registered a single time and later
    // fragments only clear out the old nodes.
    if (!nodeTypesRegistered) {
        fragmentScene().registerNodeType("Feature", &X3DFragment::createFeatureNode);
        fragmentScene().registerNodeType("Image", &X3DFragment::createImageNode);
        nodeTypesRegistered = true;
    } else {
        fragmentScene().Reset(false);
    }
}

X3DFragment::~X3DFragment() = default;

Object* X3DFragment::create() { return new X3DFragment; }

void X3DFragment::registerType() {
    if (!fragmentType)
        fragmentType = ObjectTypeRegistry::registerType("X3DFragment", "x3df", &X3DFragment::create,
                                                        ObjectTypeRegistry::standardMenu);
}

ObjectTypeInfo* X3DFragment::getTypeInfo() { return fragmentType; }

int X3DFragment::Load() {
    kelp::X3D& scene = fragmentScene();
    bool loaded = false;
    try {
        // The instances create their objects during this call; nothing is in a collection yet.
        loaded = scene.LoadFragment(getFileName().string());
    } catch (const std::exception& error) {
        scene.Reset(false);
        setLastError(std::string("X3D fragment: ") + error.what());
        return 1;
    }
    if (!loaded) {
        // The nodes built so far went with the graph, and their objects.
        setLastError(scene.getLastError());
        return 1;
    }
    return 0;
}

void X3DFragment::reparent(ObjectCollection* newParent) {
    Object::reparent(newParent);
    // Later changes of parent, such as leaving the collection, must not hand over again.
    if (handedOver)
        return;
    ObjectCollection* target = newParent;
    if (!target)
        if (Scene3D* scene = Scene3D::instance())
            target = scene->getRoot();
    handOver(target);
}

void X3DFragment::handOver(ObjectCollection* target) {
    // Set before any object is added, so that a reparent caused by those scripts returns early.
    handedOver = true;
    // A copy: adding objects runs scripts, which may load another fragment.
    const std::vector<kelp::X3DNode::Ptr> roots = fragmentScene().getRootNodes();
    for (const kelp::X3DNode::Ptr& node : roots) {
        auto* instance = dynamic_cast<X3DPrototypeInstance*>(node.get());
        Object* object = instance ? instance->getObject() : nullptr;
        // Skips nodes that built nothing and objects that already have a parent. With no target at
        // all, nothing is moved and the fragment is still marked for deletion.
        if (!object || !target || object->getParent())
            continue;
        // The instance gives up its claim before the collection takes the object; otherwise the
        // node's destructor would release an object still in the scene.
        instance->handOver();
        object->setFileName(getFileName());
        object->setFromSharedFile(true);
        // As the file built it: a reload compares it with what the file
        // builds then.
        object->noteFileGiven();
        target->addObject(object, true);
        if (!firstBuilt)
            firstBuilt = object;
    }
    markForDeletion();
}

double X3DFragment::getViewScale() {
    // Falls back to the fragment's own view before the handover, or once the first built object is
    // gone.
    Object* built = firstBuilt.get();
    return built ? built->getViewScale() : Object::getViewScale();
}

const double* X3DFragment::getViewPosition() {
    Object* built = firstBuilt.get();
    return built ? built->getViewPosition() : Object::getViewPosition();
}
