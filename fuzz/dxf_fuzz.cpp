// A DXF drawing reading an untrusted file on an in-memory stream, as 3-D
// text reads its letters, then every entity of every layer and of every
// block an INSERT reaches giving its geometry as plain data (no GL): lines
// of any length, counts that do not fit, self-inserting and deeply nested
// blocks, blocks left open, values that are not numbers.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <set>

#include "dxf/DXF.h"
#include "dxf/DXF_BLOCK.h"
#include "dxf/DXF_INSERT.h"
#include "dxf/DXF_entity.h"
#include "dxf/DXF_layer.h"
#include "ledgerline/Logger.h"

namespace {

void walk(const SimpleObjectCollection& collection, std::set<const DXF_BLOCK*>& blocks) {
    collection.forEachElement([&blocks](const SimpleObject& element) {
        auto* entity = const_cast<DXF_entity*>(dynamic_cast<const DXF_entity*>(&element));
        if (!entity)
            return;
        DXF_geometry geometry;
        entity->geometry(geometry);
        for (const DXF_primitive& primitive : geometry)
            if (!primitive.normals.empty() && primitive.normals.size() != primitive.vertices.size())
                __builtin_trap();
        float matrix[16];
        entity->extrusionMatrix(matrix);
        if (auto* insert = dynamic_cast<DXF_INSERT*>(entity)) {
            double placement[16];
            insert->placement(placement, 1);
            // Each block once: a block may insert itself.
            if (const DXF_BLOCK* block = insert->getBlock(); block && blocks.insert(block).second) {
                // Each entity costs a copy at least one vertex.
                if (block->entityCount() < 0 || block->drawnVertices() < block->entityCount())
                    __builtin_trap();
                walk(*block, blocks);
            }
        }
        for (int i = 0; i < entity->vertexCount(); ++i)
            if (!entity->getVertex(i))
                __builtin_trap();
    });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The reader's messages stay out of the fuzzer's output; its own
    // reports and the sanitizers' still reach stderr.
    static const bool quiet = theLog().setVerbosity(0);
    (void)quiet;
    FILE* in = fmemopen(const_cast<uint8_t*>(data), size, "r");
    if (!in)
        return 0;
    std::unique_ptr<DXF> drawing(new DXF);
    drawing->readFrom(in);
    std::fclose(in);
    std::set<const DXF_BLOCK*> blocks;
    for (DXF_layer* layer : drawing->getLayers())
        walk(*layer, blocks);
    BBox box;
    drawing->getBBox(box);
    return 0;
}
