/*
 * Holds the reading and drawing that nodes have in common. A Ptr built with an Xml cursor takes
 * ownership of its node, marks it as being read, has it load itself and puts the cursor back.
 * Grouping nodes load their name first and then their child elements, each made through the scene
 * and offered to setNodeField under its container field. Ownership is shared, because a USE can
 * put one node into several parents.
 */
#include "kelp/X3DNode.h"

#include "kelp/X3D.h"
#include "kelp/Xml.h"

namespace kelp {

namespace {

// Marks the node as being read, so that a USE inside it is seen as a
// cycle, and unmarks it on every way out.
class Reading {
public:
    // Without a scene there are no USEs to resolve, so nothing is marked.
    Reading(X3D* scene, X3DNode* node) : scene(scene), node(node) {
        if (scene)
            scene->beginNode(node);
    }
    ~Reading() {
        if (scene)
            scene->endNode(node);
    }
    // A copy would unmark the node while it is still being read.
    Reading(const Reading&) = delete;
    Reading& operator=(const Reading&) = delete;

private:
    X3D* scene;
    X3DNode* node;
};

}  // namespace

X3DNode::Ptr::Ptr(X3DNode* node, Xml& xml, X3D* scene) : std::shared_ptr<X3DNode>(node) {
    if (!node)
        return;
    // Load moves the cursor into child elements, and the caller goes on to the next sibling from
    // here.
    const Xml::Place where = xml.place();
    // Built before Load, so that an exception thrown there unmarks the node too.
    Reading reading(scene, node);
    node->Load(xml, scene);
    xml.restore(where);
}

X3DNode::Ptr X3DNode::Ptr::notOwned(X3DNode* node) {
    // The deleter does nothing, so the last handle to go leaves the node alone.
    return Ptr(std::shared_ptr<X3DNode>(node, [](X3DNode*) {}));
}

void X3DNode::Load(Xml& xml, X3D* scene) {
    std::string def;
    if (xml.getString(def, "DEF")) {
        name = def;
        // Announced before any children are read, so that a USE of this name among them is
        // recognised as a cycle.
        if (scene)
            scene->nameLoading(def, this);
    }
}

X3DNode::Ptr X3DNode::newNode(const std::string& typeName, Xml& xml, X3D* scene) {
    // The table of types belongs to the scene, so without one no child can be made.
    if (!scene)
        return Ptr();
    return scene->createNode(typeName, xml);
}

X3DNode* X3DNode::makeNode(const std::string& typeName)
{
    // An element of that name alone, read through a scene that knows the
    // built-in types; a text that parses as anything else is refused.
    Xml xml;
    if (typeName.empty() || typeName.find_first_of("<>/ \t\r\n&\"'=") != std::string::npos ||
        !xml.parseText("<" + typeName + "/>") || xml.nodeName() != typeName)
        return nullptr;
    // Geometry and shapes keep the scene they were read through and ask
    // it while they draw: one that lives as long as the process, which
    // keeps nothing of what it made (the messages of an unknown type).
    static X3D& factory = *new X3D;
    Ptr node = newNode(typeName, xml, &factory);
    // Drops the factory's names and messages. The node lives on through the local handle.
    factory.Reset(false);
    if (!node)
        return nullptr;
    // Keeps ownership here, so the returned plain pointer is good only as long as this entry is.
    made.push_back(node);
    return node.get();
}

void X3DNode::readNodeFields(Xml& xml, X3D* scene) {
    if (xml.childNode()) {
        do {
            const Xml::Place where = xml.place();
            std::string field;
            // Read from the child's element while the cursor is on it. An explicit containerField
            // overrides the default of the child's type.
            const bool named = xml.getString(field, "containerField");
            Ptr child = newNode(xml.nodeName(), xml, scene);
            xml.restore(where);
            if (!child) {
                // Lets the node know that a child is missing. The field is empty unless the
                // element named one, as there is no child to ask for a default.
                childNotMade(named ? field : std::string());
                // In a do loop continue goes to the condition, so this still moves on to the next
                // sibling.
                continue;
            }
            if (!named)
                field = child->defaultContainerField();
            if (!setNodeField(field, child) && scene)
                scene->message("X3D: " + getTypeName() + " takes no node in " + field + ", " +
                               child->getTypeName() + " left out");
        } while (xml.nextNode());
    }
    xml.parentNode();
}

// Splits a list of quoted strings, with commas counting as blanks, and appends to items without
// clearing them. A missing closing quote or a bare word after a quoted one returns false, and the
// items before it stay: "one", "two" three fails with one and two already added.
bool X3DNode::parseStrings(const std::string& text, MFString& items) {
    std::size_t i = 0;
    const std::size_t n = text.size();
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ','; };
    while (i < n && blank(text[i]))
        ++i;
    if (i < n && text[i] != '"') {
        // An unquoted value is one item, as SFString-like attributes are
        // often written.
        std::size_t end = n;
        while (end > i && blank(text[end - 1]))
            --end;
        // A value of Arial Bold without quotes becomes the single item Arial Bold.
        items.push_back(text.substr(i, end - i));
        return true;
    }
    while (i < n) {
        while (i < n && blank(text[i]))
            ++i;
        if (i >= n)
            break;
        if (text[i] != '"')
            return false;
        ++i;
        std::string item;
        bool closed = false;
        while (i < n) {
            const char c = text[i++];
            // A backslash escapes only a quote or another backslash. Before other characters it is
            // kept as it stands.
            if (c == '\\' && i < n && (text[i] == '"' || text[i] == '\\')) {
                item += text[i++];
            } else if (c == '"') {
                closed = true;
                break;
            } else {
                item += c;
            }
        }
        if (!closed)
            return false;
        items.push_back(std::move(item));
    }
    return true;
}

// False stands both for a missing attribute and for text that does not parse.
bool X3DNode::LoadArray(Xml& xml, const std::string& attribute, MFString& items) {
    std::string text;
    if (!xml.getString(text, attribute))
        return false;
    return parseStrings(text, items);
}

void X3DBoundedObject::Load(Xml& xml, X3D* scene) {
    xml.getFloatTriple(static_cast<float*>(bboxCenter), "bboxCenter");
    xml.getFloatTriple(static_cast<float*>(bboxSize), "bboxSize");
}

X3DGroupingNode::X3DGroupingNode() { setTypeName("X3DGroupingNode"); }

X3DGroupingNode::~X3DGroupingNode() {
    // A child may outlive the group through another handle, so its pointer back must not dangle.
    // It is cleared only if it still points here, since another group may have taken it over.
    for (const Ptr& child : held)
        if (child->getGroupingNode() == this)
            child->setGroupingNode(nullptr);
}

void X3DGroupingNode::addChild(const Ptr& child) {
    if (!child)
        return;
    // A node shared by several groups points back to the one that added it last.
    child->setGroupingNode(this);
    // held owns the child and children lists the same node as a plain pointer for drawing, in the
    // same order.
    held.push_back(child);
    children.push_back(child.get());
}

bool X3DGroupingNode::setNodeField(const std::string& field, const Ptr& node) {
    // False makes readNodeFields report the node as left out.
    if (field != "children")
        return false;
    addChild(node);
    return true;
}

void X3DGroupingNode::Load(Xml& xml, X3D* scene) {
    // First, so that the DEF name is known before the children are read.
    X3DNode::Load(xml, scene);
    X3DBoundedObject::Load(xml, scene);
    readNodeFields(xml, scene);
}

void X3DGroupingNode::Draw() {
    for (X3DNode* child : children)
        if (child->preDraw()) {
            child->Draw();
            child->postDraw();
        }
}

void X3DPrototypeInstance::Load(Xml& xml, X3D* scene) {
    X3DNode::Load(xml, scene);
    LoadStarted();
    if (xml.childNode()) {
        do {
            // Other child elements are passed over, and continue still advances to the next
            // sibling.
            if (xml.nodeName() != "fieldValue")
                continue;
            std::string field;
            if (!xml.getString(field, "name"))
                continue;
            const Xml::Place where = xml.place();
            LoadField(field, xml, scene);
            // LoadField may have moved into the value's child nodes, and nextNode has to start
            // from the fieldValue itself.
            xml.restore(where);
        } while (xml.nextNode());
    }
    xml.parentNode();
    LoadCompleted();
}

}  // namespace kelp
