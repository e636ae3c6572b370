// An X3D scene graph read from a file in X3D's XML encoding: the static
// content of the Interchange profile (groups, switches, transforms, shapes with
// their appearance, face, line, point and triangle sets, the primitive
// solids), with DEF/USE and containerField. Interpolators, sensors, ROUTEs,
// viewpoints, lights, backgrounds and WorldInfo are read and not drawn;
// other elements are skipped with their subtree, one log line per unknown
// type. Drawn with OpenGL in X3D's own frame (y up).
//
// Safe by construction: the XML reader loads no DTD, expands no entity and
// fetches nothing; image urls name local files relative to the document's
// folder (a network scheme is skipped with a message); indices are checked
// against their arrays; a USE of an unknown name, or of a node it stands
// inside, is refused with a message; so is a document whose USEs multiply
// what a frame draws past the caps below.
//
// Fragments: a document whose Scene (or root element) holds ProtoInstance
// elements of registered types; `name` selects the type, `DEF` names the
// node, fieldValue children (name, value) are its fields in order.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "kelp/Drawable.h"
#include "kelp/Filename.h"
#include "kelp/X3DNode.h"

namespace kelp {

class X3D : public Drawable {
public:
    using Factory = std::function<X3DNode::Ptr(Xml& xml, X3D* scene)>;

    // An empty scene that knows the built-in node types.
    X3D();
    ~X3D() override;

    // Replaces the content by the file's; false, with the reason in
    // getLastError and an empty graph, when it cannot be read.
    bool Load(const std::string& path);
    bool Load(const Filename& name) { return Load(name.getFullFilename()); }
    // The same for a fragment file, whose root need not be X3D.
    bool LoadFragment(const std::string& path);
    // The same from a text (a document in memory); base is the folder
    // image urls are relative to.
    bool LoadText(const std::string& text, const std::string& base, bool fragment);
    // Drops the nodes and names; also the registered types when told.
    void Reset(bool forgetRegisteredTypes);

    // From now on elements of that type (ProtoInstance names included) are
    // built by the factory; a later registration of a name wins.
    void registerNodeType(const std::string& typeName, Factory factory);
    // A node of that type read from the element under the cursor; empty,
    // with a log line the first time for the type, when none is known.
    X3DNode::Ptr createNode(const std::string& typeName, Xml& xml);

    const std::vector<X3DNode::Ptr>& getRootNodes() const { return roots; }
    const MFNode& getRootNodeList() const { return rootList; }
    // The file the graph was read from.
    Filename getFilename() const { return Filename(filename); }
    // Its folder, where relative urls start ("." for a bare name).
    std::string getDirectory() const;
    // Resolves a url entry against the document's folder; false for a
    // network scheme.
    bool resolveUrl(const std::string& url, std::string& path) const;

    // The node a DEF named; null when none.
    X3DNode* getNode(const std::string& name) const;
    X3DNode::Ptr getNodeHandle(const std::string& name) const;
    // Every name with its node: the nodes DEF named (also those no parent
    // took, which only their name keeps) and the nodes registered.
    const std::map<std::string, X3DNode::Ptr>& getNamedNodes() const { return names; }
    // Names a node (not owned by the scene when given this way).
    void registerNode(const std::string& name, X3DNode* node);
    void registerNode(const std::string& name, const X3DNode::Ptr& node);

    // What a frame may draw, every USE drawn again: a document whose
    // instances multiply past either is refused when read (a few hundred
    // bytes of groups each using the one before twice would ask for
    // millions of shapes a frame).
    static constexpr std::uint64_t maxDrawnNodes = 200000;
    static constexpr std::uint64_t maxDrawnVertices = 20000000;
    // The nodes (groups and shapes) and vertices one frame draws.
    std::uint64_t getDrawnNodes() const { return drawnNodes; }
    std::uint64_t getDrawnVertices() const { return drawnVertices; }
    // The box of what a frame draws, in the document's frame (y up); false
    // when it draws no vertex.
    bool getBounds(float low[3], float high[3]) const;

    bool getShowNormals() const { return showNormals; }
    void setShowNormals(bool on) { showNormals = on; }

    void Draw() override;

    const std::string& getLastError() const { return lastError; }
    // Messages of the last load (unknown types, refused USEs, skipped urls).
    const std::vector<std::string>& getMessages() const { return messages; }
    void message(const std::string& text);

    // Around reading a node: a USE of a node still being read is a cycle.
    void beginNode(X3DNode* node) { loading.insert(node); }
    void endNode(X3DNode* node);
    bool isLoading(X3DNode* node) const { return loading.count(node) != 0; }
    // A DEF read by a node still being read.
    void nameLoading(const std::string& name, X3DNode* node) { loadingNames[name] = node; }

private:
    bool loadFile(const std::string& path, bool fragment);
    bool read(Xml& xml, bool fragment);
    // Costs and bounds what the roots draw; false (refused) past a cap.
    bool measure();
    bool fail(const std::string& text);

    std::map<std::string, Factory> types;
    std::vector<X3DNode::Ptr> roots;
    MFNode rootList;
    std::map<std::string, X3DNode::Ptr> names;
    std::set<X3DNode*> loading;
    std::map<std::string, X3DNode*> loadingNames;
    std::set<std::string> unknownTypes;
    std::vector<std::string> messages;
    std::string filename;
    std::string lastError;
    bool showNormals = false;
    std::uint64_t drawnNodes = 0;
    std::uint64_t drawnVertices = 0;
    bool bounded = false;
    float boundsLow[3] = {0.0f, 0.0f, 0.0f};
    float boundsHigh[3] = {0.0f, 0.0f, 0.0f};
};

}  // namespace kelp
