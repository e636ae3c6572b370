#include "engine/events/CategoryNodes.h"

#include "engine/events/InputMediator.h"
#include "utilities/Addressable.h"
#include "utilities/DottedAddress.h"

namespace {

// The item of a category node. A category node must outlive everything
// filed below it, so when some code deletes its placeholder the node takes
// a fresh one instead of going away with it.
class Placeholder : public Addressable {
public:
    explicit Placeholder(Placeholder** slot) : slot(slot) {}
    ~Placeholder() override {
        if (DottedAddress* node = getAddress()) {
            Placeholder* fresh = new Placeholder(slot);
            *slot = fresh;
            node->replaceItem(fresh);  // unbinds this one first
        } else if (*slot == this) {
            *slot = nullptr;
        }
    }

private:
    Placeholder** slot;
};

struct Category {
    const char* name;
    DottedAddress* node;
    Placeholder* placeholder;
};

// Builds the node with its placeholder on first use; a child category is
// created below its parent when the parent is given.
DottedAddress* build(Category& category, DottedAddress* parent = nullptr) {
    if (!category.node) {
        category.placeholder = new Placeholder(&category.placeholder);
        category.node = new DottedAddress(category.placeholder, category.name);
        if (parent)
            parent->addChild(category.node);
    }
    return category.node;
}

// Constant-initialised, so usable from any static initialiser.
Category posableCategory{"Posable", nullptr, nullptr};
Category posableWindowCategory{"Window", nullptr, nullptr};
Category projectionCategory{"PROJECTION", nullptr, nullptr};
Category utmCategory{"UTM", nullptr, nullptr};
Category mercatorCategory{"MERCATOR", nullptr, nullptr};
Category polarCategory{"POLAR", nullptr, nullptr};
Category conversionCategory{"Conversion", nullptr, nullptr};
Category animatorCategory{"Animator", nullptr, nullptr};
Category couplingCategory{"Coupling", nullptr, nullptr};
Category interactorCategory{"Interactor", nullptr, nullptr};
Category interactorWindowCategory{"Window", nullptr, nullptr};
Category handlerCategory{"Handler", nullptr, nullptr};
Category eventMediatorCategory{"EventMediator", nullptr, nullptr};
Category eventCategory{"Event", nullptr, nullptr};

DottedAddress* posableObjectNode = nullptr;

void attachUnder(DottedAddress* parent, DottedAddress* child) {
    if (parent && child && !child->getParent())
        parent->addChild(child);
}

}  // namespace

namespace CategoryNodes {

DottedAddress* posable() { return build(posableCategory); }

DottedAddress* posableObject() { return posableObjectNode; }

DottedAddress* posableWindow() { return build(posableWindowCategory); }

DottedAddress* projection() {
    if (!projectionCategory.node) {
        DottedAddress* node = build(projectionCategory);
        build(utmCategory, node);
        build(mercatorCategory, node);
        build(polarCategory, node);
    }
    return projectionCategory.node;
}

DottedAddress* conversion() { return build(conversionCategory); }

DottedAddress* animator() { return build(animatorCategory); }

DottedAddress* coupling() { return build(couplingCategory); }

DottedAddress* interactor() {
    if (!interactorCategory.node) {
        // "Handler" comes with it: Tcl-made event handlers live there.
        DottedAddress* node = build(interactorCategory);
        build(handlerCategory, node);
    }
    return interactorCategory.node;
}

DottedAddress* interactorWindow() { return build(interactorWindowCategory); }

DottedAddress* handler() {
    interactor();
    return handlerCategory.node;
}

DottedAddress* eventMediator() { return build(eventMediatorCategory); }

DottedAddress* event() { return build(eventCategory); }

void setPosableObject(DottedAddress* node) { posableObjectNode = node; }

void attachToRoot() {
    // The mediators and event types must be filed below their nodes before
    // scripts can look them up.
    InputMediator::ensureStartupObjects();
    DottedAddress* root = DottedAddress::root();
    attachUnder(root, posable());
    attachUnder(root, projection());
    attachUnder(root, conversion());
    attachUnder(root, animator());
    attachUnder(root, coupling());
    attachUnder(root, interactor());
    attachUnder(interactor(), interactorWindow());
    attachUnder(root, eventMediator());
    attachUnder(root, event());
    attachUnder(posable(), posableWindow());
}

}  // namespace CategoryNodes
