// The node classes of the X3D scene graph (kelp::X3D): the abstract kinds
// every node type derives from, the shared node handle, and the names of
// X3D's field types.
//
// A node is read from its XML element by Load, which the handle's loading
// constructor calls; reading is done once, and drawing uses only what Load
// compiled. Nodes are held by shared handles (X3DNode::Ptr): a parent holds
// its children, the scene its root nodes and its DEF names. The same nodes
// are reached through plain, not-owned pointers (SFNode, MFNode) by callers
// that only look at the graph while the scene holds it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kelp/Vector.h"

namespace kelp {

class Xml;
class X3D;
class X3DNode;
class X3DGroupingNode;

// X3D's field types.
using SFString = std::string;
using SFNode = X3DNode*;
using MFNode = std::vector<X3DNode*>;
using MFString = std::vector<std::string>;
using SFBool = bool;
using SFInt32 = std::int32_t;
using SFFloat = float;
using SFVec2f = Vector<float, 2>;
using SFVec3f = Vector<float, 3>;
using SFVec3d = Vector<double, 3>;
using SFColor = Vector<float, 3>;
using SFColorRGBA = Vector<float, 4>;
// Axis, then angle in radians.
using SFRotation = Vector<float, 4>;
using MFInt32 = std::vector<std::int32_t>;
using MFFloat = std::vector<float>;
using MFVec2f = std::vector<SFVec2f>;
using MFVec3f = std::vector<SFVec3f>;
using MFColor = std::vector<SFColor>;
using MFColorRGBA = std::vector<SFColorRGBA>;
// An image field: width x height pixels of 1 to 4 components, one number
// per pixel with the components in its low bytes (red highest).
struct SFImage {
    unsigned width = 0;
    unsigned height = 0;
    unsigned char components = 0;
    std::vector<unsigned> pixels;
};

// Something read from an element's attributes.
class X3DAttributeContainer {
public:
    virtual ~X3DAttributeContainer() = default;
    // Reads the element under the cursor; the cursor is back on it after.
    virtual void Load(Xml& xml, X3D* scene) = 0;
};

class X3DNode : public X3DAttributeContainer {
public:
    // A shared handle on a node; false when empty.
    class Ptr : public std::shared_ptr<X3DNode> {
    public:
        Ptr() = default;
        Ptr(std::nullptr_t) {}  // NOLINT(google-explicit-constructor)
        // Takes the node (owned from here, also when reading throws) and
        // reads it from the element under the cursor.
        Ptr(X3DNode* node, Xml& xml, X3D* scene);
        // Holds a node some other owner keeps alive: dropping the handle
        // leaves it.
        static Ptr notOwned(X3DNode* node);

    private:
        explicit Ptr(std::shared_ptr<X3DNode> held) : std::shared_ptr<X3DNode>(std::move(held)) {}
    };

    X3DNode() = default;
    ~X3DNode() override = default;
    X3DNode(const X3DNode&) = delete;
    X3DNode& operator=(const X3DNode&) = delete;

    // Reads the DEF name; types read their fields after calling it.
    void Load(Xml& xml, X3D* scene) override;
    // A node of that type read from the element under the cursor, through
    // the scene's registered types (a USE element answers the node its DEF
    // named); empty when the type is unknown or the element is refused.
    virtual Ptr newNode(const std::string& typeName, Xml& xml, X3D* scene);
    // A node of a built-in type with its default fields, made through
    // newNode and kept by this node (it lives as long as this one); null
    // for an unknown type or a text that is no element name.
    X3DNode* makeNode(const std::string& typeName);
    // Draws in the pass; the plain draw by default.
    virtual void Draw(int pass) { Draw(); }
    virtual void Draw() {}
    // After Draw, when preDraw allowed it.
    virtual void postDraw() {}
    // Whether the node draws at all (the scene's drawing asks first).
    bool preDraw() const { return visible; }

    const std::string& getTypeName() const { return typeName; }
    void setTypeName(std::string name) { typeName = std::move(name); }
    // The DEF name, empty without one.
    const std::string& getName() const { return name; }
    void setName(std::string value) { name = std::move(value); }
    // The grouping node this node was read into; null at the root.
    X3DGroupingNode* getGroupingNode() const { return group; }
    void setGroupingNode(X3DGroupingNode* parent) { group = parent; }
    void setVisible(bool on) { visible = on; }

    // Takes a node read for one of this node's node fields; false for a
    // field the type does not have.
    virtual bool setNodeField(const std::string& field, const Ptr& node) { return false; }
    // The field a child element fills when it names no containerField.
    virtual const char* defaultContainerField() const { return "children"; }

    // The items of a multi-valued string attribute (MFString): quoted
    // items with \" and \\ escapes, or, without quotes, the whole text as
    // one item. False, items untouched, when the attribute is absent;
    // false with the items read so far when a quote is left open.
    static bool LoadArray(Xml& xml, const std::string& attribute, MFString& items);
    // The same from a text.
    static bool parseStrings(const std::string& text, MFString& items);

protected:
    // Reads every child element as a node and hands it to setNodeField
    // under its containerField; the cursor ends back on this element.
    void readNodeFields(Xml& xml, X3D* scene);
    // A child element readNodeFields made no node of (an unknown type, a
    // refused USE), with the containerField it named, empty for none.
    virtual void childNotMade(const std::string& field) {}

private:
    std::vector<Ptr> made;
    std::string typeName = "X3DNode";
    std::string name;
    X3DGroupingNode* group = nullptr;
    bool visible = true;
};

// A node with a declared bounding box (bboxCenter, bboxSize).
class X3DBoundedObject : public X3DAttributeContainer {
public:
    X3DBoundedObject() = default;
    ~X3DBoundedObject() override = default;
    void Load(Xml& xml, X3D* scene) override;

    const SFVec3f& getBBoxCenter() const { return bboxCenter; }
    // (-1, -1, -1) when not declared.
    const SFVec3f& getBBoxSize() const { return bboxSize; }

private:
    SFVec3f bboxCenter;
    SFVec3f bboxSize = SFVec3f(-1.0f);
};

// A node that may stand among a group's children.
class X3DChildNode : public X3DNode {
public:
    X3DChildNode() = default;
    ~X3DChildNode() override = default;
};

// A node holding child nodes, read from its child elements whose
// containerField is "children" (the default), and drawn in order.
class X3DGroupingNode : public X3DChildNode, public X3DBoundedObject {
public:
    X3DGroupingNode();
    // A child that outlives the group (held by a name or another owner)
    // no longer names it as its grouping node.
    ~X3DGroupingNode() override;
    void Load(Xml& xml, X3D* scene) override;
    void Draw() override;

    const MFNode& getChildren() const { return children; }
    const std::vector<Ptr>& getChildHandles() const { return held; }
    void addChild(const Ptr& child);
    // "children" adds the node.
    bool setNodeField(const std::string& field, const Ptr& node) override;

private:
    std::vector<Ptr> held;
    MFNode children;
};

// An instance of a prototype: a node whose fields come from fieldValue
// child elements (name, value), a field of nodes holding them as its child
// elements. Types derived from it read the fields they know.
class X3DPrototypeInstance : public X3DNode {
public:
    X3DPrototypeInstance() = default;
    ~X3DPrototypeInstance() override = default;
    // LoadStarted, LoadField for each fieldValue in order (the cursor on
    // it), LoadCompleted.
    void Load(Xml& xml, X3D* scene) override;
    virtual void LoadStarted() {}
    // The base ignores fields.
    virtual void LoadField(const std::string& field, Xml& xml, X3D* scene) {}
    virtual void LoadCompleted() {}
};

}  // namespace kelp
