// Address lookups and patterns on a small private tree shaped like the
// program's: categories, named objects of a few types, nested a few deep.
// The input is the address, looked up plain and as a pattern, from the
// root and from a node inside the tree.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "utilities/Addressable.h"
#include "utilities/DottedAddress.h"

namespace {

class Typed : public Addressable {
public:
    Typed(const std::string& name, const char* type) : Addressable(name), type(type) {}
    const char* className() const override { return type; }

private:
    const char* type;
};

struct Tree {
    Addressable rootItem;
    DottedAddress* root = new DottedAddress(&rootItem, "");
    std::vector<std::unique_ptr<Addressable>> items;
    DottedAddress* inner = nullptr;

    DottedAddress* add(DottedAddress* parent, const std::string& name, const char* type) {
        items.emplace_back(new Typed(name, type));
        DottedAddress* node = items.back()->getAddress();
        parent->addChild(node);
        return node;
    }

    Tree() {
        DottedAddress* mediators = add(root, "EventMediator", "Category");
        add(mediators, "internal", "InputMediator");
        DottedAddress* window = add(mediators, "Window", "Category");
        add(window, "main", "WindowMediator");
        DottedAddress* objects = add(root, "Object", "Category");
        DottedAddress* ship = add(objects, "ship", "Vessel");
        add(ship, "pose", "ObjectPoseState");
        add(ship, "track", "Line");
        DottedAddress* survey = add(objects, "survey", "Group");
        inner = add(survey, "lines", "Group");
        add(inner, "line1", "Line");
        add(inner, "line2", "Line");
        add(inner, "l*ne", "Line");
        add(root, "Event", "Category");
        add(root, "a", "Addressable");
    }
};

Tree& tree() {
    static Tree* t = new Tree;  // lives to the end: lookups only
    return *t;
}

void lookUp(DottedAddress* from, const std::string& address) {
    for (bool pattern : {false, true}) {
        if (DottedAddress* node = from->find(address, pattern))
            node->getFullName();
        if (Addressable* item = from->findItem(address, pattern))
            item->typeName();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string address(reinterpret_cast<const char*>(data), size);
    Tree& t = tree();
    lookUp(t.root, address);
    lookUp(t.inner, address);
    return 0;
}
