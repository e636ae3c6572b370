#include "kelp/X3D.h"

#include <cctype>
#include <cstdio>
#include <exception>
#include <filesystem>

#include "X3DNodes.h"
#include "kelp/Xml.h"

namespace kelp {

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

X3DNode::Ptr X3D::createNode(const std::string& elementName, Xml& xml) {
    std::string use;
    if (xml.getString(use, "USE")) {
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
        if (unknownTypes.insert(typeName).second)
            message("X3D: skipping " +
                    (typeName.empty() ? std::string("a ProtoInstance without a name")
                                      : "unknown node type " + typeName));
        return X3DNode::Ptr();
    }
    X3DNode::Ptr node = found->second(xml, this);
    if (node && !node->getName().empty())
        names[node->getName()] = node;
    return node;
}

void X3D::endNode(X3DNode* node) {
    loading.erase(node);
    for (auto i = loadingNames.begin(); i != loadingNames.end();)
        i = i->second == node ? loadingNames.erase(i) : std::next(i);
}

X3DNode* X3D::getNode(const std::string& name) const { return getNodeHandle(name).get(); }

X3DNode::Ptr X3D::getNodeHandle(const std::string& name) const {
    const auto found = names.find(name);
    return found == names.end() ? X3DNode::Ptr() : found->second;
}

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

void X3D::Reset(bool forgetRegisteredTypes) {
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
    Reset(false);
    lastError = text;
    std::fprintf(stderr, "%s\n", text.c_str());
    return false;
}

bool X3D::read(Xml& xml, bool fragment) {
    const std::string root = xml.nodeName();
    if (root == "X3D") {
        bool scene = false;
        if (xml.childNode()) {
            do {
                if (xml.nodeName() == "Scene") {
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
                roots.push_back(node);
                rootList.push_back(node.get());
            }
        } while (xml.nextNode());
    }
    return true;
}

bool X3D::LoadText(const std::string& text, const std::string& base, bool fragment) {
    Reset(false);
    filename = (std::filesystem::path(base.empty() ? "." : base) / "").string();
    Xml xml;
    if (!xml.parseText(text))
        return fail("X3D: not readable XML: " + xml.lastError());
    try {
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
    for (X3DNode* node : rootList)
        if (node->preDraw()) {
            node->Draw();
            node->postDraw();
        }
}

}  // namespace kelp
