#include "dxf/DXF_BLOCK.h"

#include "dxf/DXF.h"
#include "dxf/DXF_INSERT.h"
#include "dxf/DXF_entity.h"
#include "engine/scene/ObjectTypeRegistry.h"
#include "ledgerline/LogScope.h"
#include "ledgerline/Logger.h"

namespace {
ObjectTypeInfo* blockType = nullptr;
}

// A block is a definition, drawn only where an insert of a layer places
// it, under that layer's name: no pick draws it where it was defined.
DXF_BLOCK::DXF_BLOCK() : SimpleObjectCollection(true, 0) {}

DXF_BLOCK::~DXF_BLOCK() { declareDead(); }

Object* DXF_BLOCK::create() { return new DXF_BLOCK; }

void DXF_BLOCK::registerType() {
    if (!blockType)
        blockType = ObjectTypeRegistry::registerType("DXF_BLOCK", "", &DXF_BLOCK::create, ObjectTypeRegistry::standardMenu);
}

ObjectTypeInfo* DXF_BLOCK::getTypeInfo() { return blockType; }

int DXF_BLOCK::readFrom(FILE*) {
    while (!atEnd() && code != 0) {
        if (!readGroup()) {
            switch (code) {
            case 10: basePoint[0] = valueDouble(); break;
            case 20: basePoint[1] = valueDouble(); break;
            case 30: basePoint[2] = valueDouble(); break;
            default: break;
            }
        }
        readPair();
    }
    while (!atEnd() && value != "ENDBLK") {
        if (code == 0 && value == "ENDSEC") {
            const char* name = DXF_thing::getName();
            LogScope scope(&theLog(), "DXF_BLOCK::readFrom", 1);
            theLog() << "Block " << (name ? name : "") << " has no ENDBLK: it ends at ENDSEC"
                     << complete;
            return 0;
        }
        DXF_entity* entity = processEntity();
        if (!entity)
            continue;
        // Entities of a block keep no layer: the block draws them all.
        if (auto* insert = dynamic_cast<DXF_INSERT*>(entity))
            if (owner)
                insert->setBlock(owner->findBlock(insert->getName()));
        add(entity);
        ++entities;
        vertices += entity->drawnVertices();
    }
    readPair();
    while (!atEnd() && code != 0)
        readPair();
    return 0;
}

int DXF_BLOCK::countOf(const char* kind) const {
    return countEntitiesOfKind(*this, kind);
}
