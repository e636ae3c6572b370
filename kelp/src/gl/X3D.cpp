/*
 * Reads an X3D document into a graph of shared nodes, measures it and draws it. Loading resets the
 * scene, parses the XML and has read turn each child of the Scene element into a root through
 * createNode, which calls the factory registered for the type or resolves a USE to the node
 * already made. measure then counts nodes and vertices with every USE counted as often as it is
 * drawn, and refuses a scene past the caps. A failure goes through fail, which empties the scene,
 * so a refused file is not left half loaded.
 */
#include "kelp/X3D.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <unordered_map>

#include "X3DNodes.h"
#include "kelp/Xml.h"

namespace kelp {

namespace {

// What one draw of a node costs and covers, in its own frame.
struct Reach {
    std::uint64_t nodes = 0;
    std::uint64_t vertices = 0;
    // Until this is set, low and high are placeholders and not a box at the origin.
    bool bounded = false;
    float low[3] = {0.0f, 0.0f, 0.0f};
    float high[3] = {0.0f, 0.0f, 0.0f};

    void include(const float point[3]) {
        for (int k = 0; k < 3; ++k) {
            // The first point sets both corners. Merging it with the initial zeros would stretch
            // the box to the origin.
            low[k] = bounded ? std::min(low[k], point[k]) : point[k];
            high[k] = bounded ? std::max(high[k], point[k]) : point[k];
        }
        bounded = true;
    }
    // Sums saturate: a count only has to tell "past the cap".
    void add(const Reach& other) {
        // With a cap of 1000, 600 and 600 would add to 1001, which still reads as too many.
        // Without the limit, groups that each USE the one below twice would double the count per
        // level until it wrapped.
        nodes = std::min(nodes + other.nodes, X3D::maxDrawnNodes + 1);
        vertices = std::min(vertices + other.vertices, X3D::maxDrawnVertices + 1);
        if (other.bounded) {
            include(other.low);
            include(other.high);
        }
    }
};

// The point moved by the rotation (axis, angle in radians).
void rotate(const SFRotation& r, float p[3]) {
    // Rodrigues' formula, which needs a unit axis, hence the division by the length.
    const float length = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
    // A zero axis gives no direction and would divide by zero. Written as a negation, the test
    // also catches a NaN length.
    if (r[3] == 0.0f || !(length > 0.0f))
        return;
    const float k[3] = {r[0] / length, r[1] / length, r[2] / length};
    const float c = std::cos(r[3]), s = std::sin(r[3]);
    const float dot = k[0] * p[0] + k[1] * p[1] + k[2] * p[2];
    const float cross[3] = {k[1] * p[2] - k[2] * p[1], k[2] * p[0] - k[0] * p[2],
                            k[0] * p[1] - k[1] * p[0]};
    for (int i = 0; i < 3; ++i)
        p[i] = p[i] * c + cross[i] * s + k[i] * dot * (1.0f - c);
}

// A child's box as the transform places it (the box of its moved corners).
Reach placed(const x3d::Transform& t, const Reach& child) {
    // The counts carry over unchanged, and only the box is worked out anew.
    Reach out = child;
    out.bounded = false;
    if (!child.bounded)
        return out;
    // Scaling happens along turned axes: turn back by scaleOrientation, scale, then turn forward
    // again. The rotation follows, all of it about center.
    SFRotation back = t.scaleOrientation;
    back[3] = -back[3];
    for (int corner = 0; corner < 8; ++corner) {
        float p[3];
        // Bit k of the corner picks high or low on axis k: corner 5 is binary 101, so high x, low
        // y and high z.
        for (int k = 0; k < 3; ++k)
            p[k] = ((corner >> k) & 1 ? child.high[k] : child.low[k]) - t.center[k];
        rotate(back, p);
        for (int k = 0; k < 3; ++k)
            p[k] *= t.scale[k];
        rotate(t.scaleOrientation, p);
        rotate(t.rotation, p);
        for (int k = 0; k < 3; ++k)
            p[k] += t.center[k] + t.translation[k];
        out.include(p);
    }
    return out;
}

// Memoised per node: a graph of any fan-out of USEs is costed in one pass
// over its distinct nodes.
const Reach& reach(X3DNode* node, std::unordered_map<X3DNode*, Reach>& known) {
    const auto found = known.find(node);
    if (found != known.end())
        return found->second;
    Reach own;
    own.nodes = 1;
    // The test that drawing makes too: a node that declines costs nothing and has no box.
    if (!node->preDraw()) {
        own.nodes = 0;
    } else if (auto* shape = dynamic_cast<x3d::Shape*>(node)) {
        if (shape->geometry) {
            const x3d::Mesh& mesh = shape->geometry->getMesh();
            own.vertices = std::min<std::uint64_t>(mesh.vertexCount(), X3D::maxDrawnVertices + 1);
            // Three floats to a point, and an incomplete triple at the end is left out.
            for (std::size_t i = 0; i + 2 < mesh.positions.size(); i += 3)
                own.include(&mesh.positions[i]);
        }
    } else if (auto* choice = dynamic_cast<x3d::Switch*>(node)) {
        // Only the chosen child counts, so this case has to come before the one that sums all
        // children.
        if (X3DNode* chosen = choice->getChosen())
            own.add(reach(chosen, known));
    } else if (auto* group = dynamic_cast<X3DGroupingNode*>(node)) {
        // Gathered in the children's frame first, since the transform has to move their joint box
        // before it joins this node's.
        Reach children;
        for (X3DNode* child : group->getChildren())
            children.add(reach(child, known));
        const auto* transform = dynamic_cast<x3d::Transform*>(node);
        own.add(transform ? placed(*transform, children) : children);
    }
    // References into an unordered_map survive later insertions, so callers may hold the result
    // while recursing. The node is entered only after its children, so the recursion ends only on
    // a graph without cycles, which createNode sees to while reading.
    return known.emplace(node, own).first->second;
}

}  // namespace

X3D::X3D() { x3d::registerBuiltinTypes(*this); }

X3D::~X3D() {
    // Children before the names that may share them: nothing depends on
    // the order, but the graph goes before the table of types.
    roots.clear();
    rootList.clear();
    names.clear();
}

void X3D::registerNodeType(const std::string& typeName, Factory factory) {
    types[typeName] = std::move(factory);
}

void X3D::message(const std::string& text) {
    messages.push_back(text);
    std::fprintf(stderr, "%s\n", text.c_str());
}

// Makes the node for the element under the cursor, or returns the one its USE names, shared and
// not copied. A null result means the element was refused or its type is unknown, and the reader
// carries on without it.
X3DNode::Ptr X3D::createNode(const std::string& elementName, Xml& xml) {
    std::string use;
    if (xml.getString(use, "USE")) {
        // A node enters names only once its factory has returned, so one still being read is found
        // here. Looking in names first could return an older node of the same name.
        const auto pending = loadingNames.find(use);
        if (pending != loadingNames.end() && isLoading(pending->second)) {
            message("X3D: USE of " + use + " inside itself refused");
            return X3DNode::Ptr();
        }
        X3DNode::Ptr node = getNodeHandle(use);
        if (!node) {
            message("X3D: USE of unknown name " + use + " refused");
            return X3DNode::Ptr();
        }
        // A name can also have been entered by registerNode, so the node itself is checked as
        // well.
        if (isLoading(node.get())) {
            message("X3D: USE of " + use + " inside itself refused");
            return X3DNode::Ptr();
        }
        return node;
    }
    std::string typeName = elementName;
    if (elementName == "ProtoInstance" && !xml.getString(typeName, "name"))
        typeName.clear();
    const auto found = types.find(typeName);
    if (found == types.end() || !found->second) {
        // insert tells whether the type is new to the set, so a type used a hundred times is
        // reported once.
        if (unknownTypes.insert(typeName).second)
            message("X3D: skipping " +
                    (typeName.empty() ? std::string("a ProtoInstance without a name")
                                      : "unknown node type " + typeName));
        return X3DNode::Ptr();
    }
    X3DNode::Ptr node = found->second(xml, this);
    // Entered after reading, so a USE finds a complete node. A later DEF of the same name replaces
    // the earlier one for the USEs that follow.
    if (node && !node->getName().empty())
        names[node->getName()] = node;
    return node;
}

void X3D::endNode(X3DNode* node) {
    loading.erase(node);
    // A node may be listed under several names, so the whole table is searched. erase returns the
    // next iterator, since the erased one is no longer valid.
    for (auto i = loadingNames.begin(); i != loadingNames.end();)
        i = i->second == node ? loadingNames.erase(i) : std::next(i);
}

X3DNode* X3D::getNode(const std::string& name) const { return getNodeHandle(name).get(); }

X3DNode::Ptr X3D::getNodeHandle(const std::string& name) const {
    const auto found = names.find(name);
    return found == names.end() ? X3DNode::Ptr() : found->second;
}

// The scene does not own a node given as a plain pointer: the caller must keep it alive while the
// name or any USE of it remains. Null removes the name.
void X3D::registerNode(const std::string& name, X3DNode* node) {
    if (!node)
        names.erase(name);
    else
        names[name] = X3DNode::Ptr::notOwned(node);
}

void X3D::registerNode(const std::string& name, const X3DNode::Ptr& node) {
    if (!node)
        names.erase(name);
    else
        names[name] = node;
}

bool X3D::measure() {
    // One table for all roots: a node reached from several is costed once but added each time.
    std::unordered_map<X3DNode*, Reach> known;
    Reach all;
    for (X3DNode* node : rootList)
        all.add(reach(node, known));
    // Stored before the caps are tested, but a refusal clears the counts again through Reset.
    drawnNodes = all.nodes;
    drawnVertices = all.vertices;
    bounded = all.bounded;
    std::copy(all.low, all.low + 3, boundsLow);
    std::copy(all.high, all.high + 3, boundsHigh);
    if (drawnNodes > maxDrawnNodes)
        return fail("X3D: " + filename + " draws more than " + std::to_string(maxDrawnNodes) +
                    " nodes a frame (its USEs multiply): refused");
    if (drawnVertices > maxDrawnVertices)
        return fail("X3D: " + filename + " draws more than " + std::to_string(maxDrawnVertices) +
                    " vertices a frame (its USEs multiply): refused");
    return true;
}

// Returns false and leaves both arrays untouched when nothing drawn has a position.
bool X3D::getBounds(float low[3], float high[3]) const {
    if (!bounded)
        return false;
    std::copy(boundsLow, boundsLow + 3, low);
    std::copy(boundsHigh, boundsHigh + 3, high);
    return true;
}

// Empties the scene but keeps filename, which the loaders set afterwards and the messages of fail
// still use. Registered types stay unless asked otherwise, and then the built-in ones are put
// back.
void X3D::Reset(bool forgetRegisteredTypes) {
    drawnNodes = drawnVertices = 0;
    bounded = false;
    roots.clear();
    rootList.clear();
    names.clear();
    loading.clear();
    loadingNames.clear();
    unknownTypes.clear();
    messages.clear();
    lastError.clear();
    if (forgetRegisteredTypes) {
        types.clear();
        x3d::registerBuiltinTypes(*this);
    }
}

// The folder that relative URLs start from: "models/a.x3d" gives "models", and a bare file name
// gives ".".
std::string X3D::getDirectory() const {
    const std::filesystem::path folder = std::filesystem::path(filename).parent_path();
    return folder.empty() ? std::string(".") : folder.string();
}

bool X3D::resolveUrl(const std::string& url, std::string& path) const {
    // A scheme is letters, digits, '+', '-' or '.' before a ':' (a single
    // letter is a drive, not a scheme).
    std::size_t colon = 0;
    while (colon < url.size() && (std::isalnum(static_cast<unsigned char>(url[colon])) ||
                                  url[colon] == '+' || url[colon] == '-' || url[colon] == '.'))
        ++colon;
    if (colon > 1 && colon < url.size() && url[colon] == ':' &&
        std::isalpha(static_cast<unsigned char>(url[0])))
        return false;
    if (url.empty())
        return false;
    const std::filesystem::path given(url);
    path = given.is_absolute() ? given.string()
                               : (std::filesystem::path(getDirectory()) / given).string();
    return true;
}

bool X3D::fail(const std::string& text) {
    // Reset clears lastError too, so the text has to be stored after it.
    Reset(false);
    lastError = text;
    std::fprintf(stderr, "%s\n", text.c_str());
    return false;
}

// Expects the cursor on the root element. A fragment may have any root, whose children are then
// read directly, but an X3D root must hold a Scene either way.
bool X3D::read(Xml& xml, bool fragment) {
    const std::string root = xml.nodeName();
    if (root == "X3D") {
        bool scene = false;
        if (xml.childNode()) {
            do {
                if (xml.nodeName() == "Scene") {
                    // Leaves the cursor on the Scene element, whose children are read below.
                    scene = true;
                    break;
                }
            } while (xml.nextNode());
        }
        if (!scene)
            return fail("X3D: " + filename + " has no Scene element");
    } else if (!fragment) {
        return fail("X3D: " + filename + " is not an X3D document (root element " + root + ")");
    }
    // The cursor is on the element whose children are the root nodes.
    if (xml.childNode()) {
        do {
            X3DNode::Ptr node = createNode(xml.nodeName(), xml);
            if (node) {
                // roots owns the nodes and rootList holds the same ones as plain pointers for
                // drawing, so the two must be filled and cleared together.
                roots.push_back(node);
                rootList.push_back(node.get());
            }
        } while (xml.nextNode());
    }
    return measure();
}

bool X3D::LoadText(const std::string& text, const std::string& base, bool fragment) {
    Reset(false);
    // The empty last part adds a separator, so "models" becomes "models/" and getDirectory returns
    // "models" and not its parent.
    filename = (std::filesystem::path(base.empty() ? "." : base) / "").string();
    Xml xml;
    if (!xml.parseText(text))
        return fail("X3D: not readable XML: " + xml.lastError());
    try {
        // Exceptions from a node's reading become an ordinary failure, which also drops the roots
        // made so far.
        return read(xml, fragment);
    } catch (const std::exception& error) {
        return fail(std::string("X3D: reading stopped: ") + error.what());
    }
}

bool X3D::loadFile(const std::string& path, bool fragment) {
    Reset(false);
    filename = path;
    Xml xml;
    if (!xml.parse(path))
        return fail("X3D: cannot read " + path + ": " + xml.lastError());
    try {
        return read(xml, fragment);
    } catch (const std::exception& error) {
        return fail("X3D: reading " + path + " stopped: " + error.what());
    }
}

bool X3D::Load(const std::string& path) { return loadFile(path, false); }

bool X3D::LoadFragment(const std::string& path) { return loadFile(path, true); }

void X3D::Draw() {
    // A root that is a USE of another is in the list again and is drawn again. postDraw runs only
    // where preDraw agreed.
    for (X3DNode* node : rootList)
        if (node->preDraw()) {
            node->Draw();
            node->postDraw();
        }
}

}  // namespace kelp
