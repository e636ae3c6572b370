// The X3D scene reader on untrusted documents: every node type, DEF/USE
// (unknown names, cycles), containerField, index lists that name missing
// values, counts that do not fit, pixel textures whose sizes lie, urls
// naming local images, and the graph walked afterwards (no GL). Urls are
// resolved in the scratch folder, which holds one small PNG (pic.png);
// documents naming anything outside it are skipped. A document read is
// then walked as a frame draws it, every USE again, which must stay within
// the reader's caps (so the walk's time is bounded by them too).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "kelp/Image.h"
#include "kelp/X3D.h"
#include "kelp/src/gl/X3DNodes.h"

namespace {

struct X3DHarness {
    X3DHarness() {
        fuzz::quietReaders();
        auto raster = std::make_shared<kelp::Raster<kelp::Pixel>>(3, 2);
        raster->fill(kelp::Pixel(10, 200, 30));
        kelp::Image(raster).Save(fuzz::ScratchFolder::get().path() + "/pic.png");
    }
};

// Every mesh's arrays agree with its vertex count; every child is a node.
void walk(kelp::X3DNode* node, std::set<kelp::X3DNode*>& seen, int depth) {
    if (!node || !seen.insert(node).second || depth > 300)
        return;
    if (auto* geometry = dynamic_cast<kelp::x3d::Geometry*>(node)) {
        const kelp::x3d::Mesh& mesh = geometry->getMesh();
        const std::size_t n = mesh.vertexCount();
        if (mesh.positions.size() != n * 3 || (!mesh.normals.empty() && mesh.normals.size() != n * 3) ||
            (!mesh.colors.empty() && mesh.colors.size() != n * 4) ||
            (!mesh.texCoords.empty() && mesh.texCoords.size() != n * 2))
            __builtin_trap();
        if (mesh.kind == kelp::x3d::Mesh::Triangles && n % 3 != 0)
            __builtin_trap();
    }
    if (auto* shape = dynamic_cast<kelp::x3d::Shape*>(node)) {
        walk(shape->geometry.get(), seen, depth + 1);
        if (shape->appearance && shape->appearance->texture)
            shape->appearance->texture->hasImage();
    }
    if (auto* group = dynamic_cast<kelp::X3DGroupingNode*>(node))
        for (kelp::X3DNode* child : group->getChildren())
            walk(child, seen, depth + 1);
}

// Visits what a frame draws (a Switch its chosen child); stops once past
// the cap. Answers the nodes and vertices seen.
void walkDrawn(kelp::X3DNode* node, std::uint64_t& nodes, std::uint64_t& vertices) {
    if (!node || !node->preDraw() || nodes > kelp::X3D::maxDrawnNodes)
        return;
    ++nodes;
    if (auto* shape = dynamic_cast<kelp::x3d::Shape*>(node)) {
        if (shape->geometry)
            vertices += shape->geometry->getMesh().vertexCount();
    } else if (auto* choice = dynamic_cast<kelp::x3d::Switch*>(node)) {
        walkDrawn(choice->getChosen(), nodes, vertices);
    } else if (auto* group = dynamic_cast<kelp::X3DGroupingNode*>(node)) {
        for (kelp::X3DNode* child : group->getChildren())
            walkDrawn(child, nodes, vertices);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static X3DHarness harness;
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (!fuzz::staysInScratch(text))
        return 0;
    kelp::X3D scene;
    scene.LoadText(text, fuzz::ScratchFolder::get().path(), false);
    std::set<kelp::X3DNode*> seen;
    for (kelp::X3DNode* node : scene.getRootNodeList())
        walk(node, seen, 0);
    if (scene.getRootNodes().size() != scene.getRootNodeList().size())
        __builtin_trap();
    std::uint64_t nodes = 0, vertices = 0;
    for (kelp::X3DNode* node : scene.getRootNodeList())
        walkDrawn(node, nodes, vertices);
    if (nodes > kelp::X3D::maxDrawnNodes || vertices > kelp::X3D::maxDrawnVertices ||
        nodes != scene.getDrawnNodes() || vertices != scene.getDrawnVertices())
        __builtin_trap();
    return 0;
}
