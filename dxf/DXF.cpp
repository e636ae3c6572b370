/*
 * Turns an ASCII DXF stream into layers of entities plus a separate store of block definitions,
 * then draws the layers and works out which box to frame. Reading goes by one current pair of
 * group code and value: readFrom finds each section, hands it to a reader, and goes on from the
 * pair that reader leaves current. Inserts are tied to blocks by name as entities are read, so a
 * block has to be known before an insert that names it. Drawing refills a vertex budget that block
 * copies spend through chargeInsertedVertices.
 */
#include "dxf/DXF.h"

#include <GL/gl.h>

#include <cmath>

#include "dxf/DXF_BLOCK.h"
#include "dxf/DXF_INSERT.h"
#include "dxf/DXF_layer.h"
#include "engine/scene/ObjectPoseState.h"
#include "engine/scene/ObjectTypeRegistry.h"
#include "ledgerline/LogScope.h"
#include "ledgerline/Logger.h"
#include "utilities/DottedAddress.h"

namespace {
ObjectTypeInfo* dxfType = nullptr;
}

DXF::DXF() : ObjectCollection(false, 0x201) {
    setFileType("", 1, 0);
    // A foreign format: opened in binary mode, no "BEGIN" line looked for.
    setRawFile(true);
    auto* pose = new ObjectPoseState(this, "");
    // Drawings are never stretched vertically.
    pose->keepTrueShapeByKind();
    setPosableState(pose);
    // The null layer is not entered in layersByName, so a look-up by name cannot return it;
    // entities reach it as the fallback in readEntities.
    nullLayer = new DXF_layer;
    addLayer(nullLayer);
    nullLayer->setName("null layer");
}

DXF::~DXF() {
    declareDead();
    // A layer deleted earlier reads as null through its watch and is passed over, so it is not
    // released twice. Blocks need no step here: their unique_ptrs destroy them.
    for (Watch<DXF_layer>& layer : layers)
        if (DXF_layer* alive = layer.get())
            alive->release();
}

Object* DXF::create() { return new DXF; }

void DXF::registerType() {
    if (!dxfType)
        dxfType = ObjectTypeRegistry::registerType("DXF", "dxf", &DXF::create, ObjectTypeRegistry::standardMenu);
}

ObjectTypeInfo* DXF::getTypeInfo() { return dxfType; }

void DXF::addLayer(DXF_layer* layer) {
    // Added before it is named, so that its node goes below the drawing's.
    addObject(layer, true);
    layers.emplace_back(layer);
}

void DXF::pushBlock(DXF_BLOCK* block) {
    // The vector owns the block and the map just points at it. A later block of the same name
    // takes over the map entry while the earlier one stays alive. A block without a name is kept
    // but cannot be looked up.
    blocks.emplace_back(block);
    if (const char* name = block->DXF_thing::getName())
        blocksByName[name] = block;
}

DXF_BLOCK* DXF::findBlock(const char* name) const {
    if (!name)
        return nullptr;
    static std::string key;
    key.assign(name);
    const auto found = blocksByName.find(key);
    return found == blocksByName.end() ? nullptr : found->second;
}

DXF_layer* DXF::findLayer(const char* dxfName) const {
    if (!dxfName)
        return nullptr;
    // One key reused: a look-up per entity makes no string of its own.
    static std::string key;
    key.assign(dxfName);
    const auto found = layersByName.find(key);
    return found == layersByName.end() ? nullptr : found->second;
}

std::vector<DXF_layer*> DXF::getLayers() const {
    std::vector<DXF_layer*> alive;
    for (const Watch<DXF_layer>& layer : layers)
        if (DXF_layer* l = layer.get())
            alive.push_back(l);
    return alive;
}

int DXF::countOf(const char* kind) const {
    int count = 0;
    for (DXF_layer* layer : getLayers())
        count += layer->countOf(kind);
    return count;
}

// --- reading ---

int DXF::readFrom(FILE* in) {
    LogScope scope(&theLog(), "DXF::readFrom", 2);
    setPositionXYZ(0.0, 0.0, 0.0);
    beginReading(in);
    // The pairs of the binary form are no lines: read as text they would
    // make an empty drawing.
    if (beginsBinary()) {
        beginReading(nullptr);
        setLastError("a binary DXF drawing: only ASCII DXF is read (save it from its program as ASCII DXF)");
        theLog() << nativeOf(getFileName()) << " is a binary DXF drawing: only ASCII DXF is read" << complete;
        return 1;
    }
    readPair();
    while (!atEnd()) {
        if (code != 0 || value != "SECTION") {
            readPair();
            continue;
        }
        readPair();
        // No pair is read before going on: this one may itself be the (0, "SECTION") the loop
        // looks for, and reading past it would lose that section.
        if (code != 2)
            continue;
        if (value == "HEADER")
            readHeader();
        else if (value == "CLASSES")
            skipClasses();
        else if (value == "TABLES")
            readTables();
        else if (value == "BLOCKS")
            readBlocks();
        else if (value == "ENTITIES")
            readEntities();
        else
            readPair();
    }
    beginReading(nullptr);
    return 0;
}

void DXF::readHeader() {
    bool sawExtents = false;
    double low[3] = {0.0, 0.0, 0.0}, high[3] = {0.0, 0.0, 0.0};
    while (!atEnd()) {
        if (code == 0) {
            // Tested before readPair, which replaces value. The pair after ENDSEC is then current
            // for readFrom.
            const bool done = value == "ENDSEC";
            readPair();
            if (done)
                break;
        } else if (code == 9 && (value == "$EXTMIN" || value == "$EXTMAX")) {
            double* target = value == "$EXTMIN" ? low : high;
            sawExtents = true;
            readPair();
            // Stops at the next variable or group 0 without consuming it, so an $EXTMAX straight
            // after $EXTMIN is still seen by the outer loop.
            while (!atEnd() && code != 9 && code != 0) {
                // Groups 10, 20 and 30 are x, y and z: 20 / 10 - 1 gives index 1, the y slot. A
                // coordinate the file leaves out stays 0.
                if (code == 10 || code == 20 || code == 30)
                    target[code / 10 - 1] = valueDouble();
                readPair();
            }
        } else if (code == 9 && value == "$ANGDIR") {
            readPair();
            angleDirection = valueInt();
            readPair();
        } else {
            readPair();
        }
    }
    if (!sawExtents)
        return;
    // One inverted or non-finite axis rejects the whole box. Low equal to high passes, so a flat
    // drawing with z from 0 to 0 keeps its extents, and so does a single point, which framingBox
    // deals with.
    bool sound = true;
    for (int i = 0; i < 3; ++i)
        sound = sound && std::isfinite(low[i]) && std::isfinite(high[i]) && low[i] <= high[i];
    if (!sound) {
        // Writers leave inverted extents in empty drawings: the layers'
        // boxes stand for the drawing then.
        theLog() << "Header extents of " << getName() << " ignored: not a box" << complete;
        return;
    }
    headerExtents = std::make_unique<BBox>();
    // The order is high before low, with y first, then x, then z.
    headerExtents->set(high[1], low[1], high[0], low[0], high[2], low[2], 0.0, 0.0);
    invalidateBBox();
}

void DXF::skipClasses() {
    while (!atEnd() && !(code == 0 && value == "ENDSEC"))
        readPair();
    readPair();
}

void DXF::readTables() {
    // ENDSEC is left current; readFrom steps over it while looking for the next SECTION.
    while (!atEnd() && !(code == 0 && value == "ENDSEC")) {
        if (code != 0 || value != "TABLE") {
            readPair();
            continue;
        }
        readPair();
        if (code != 2)
            continue;
        if (value == "LAYER")
            readLayerTable();
        else if (value == "BLOCK_RECORD")
            readBlockRecordTable();
        else
            readPair();
    }
}

void DXF::readLayerTable() {
    // The table's own header groups.
    while (readPair() == 0 && code != 0) {
    }
    while (!atEnd() && code == 0 && value == "LAYER") {
        readPair();
        auto* layer = new DXF_layer;
        addLayer(layer);
        layer->readFrom(nullptr);
        // The first layer of a name is the one entities find.
        if (const char* name = layer->DXF_thing::getName())
            layersByName.emplace(name, layer);
    }
}

void DXF::readBlockRecordTable() {
    while (readPair() == 0 && code != 0) {
    }
    while (!atEnd() && code == 0 && value == "BLOCK_RECORD") {
        readPair();
        auto* block = new DXF_BLOCK;
        // The groups are read before pushBlock is called, because it indexes the block by the name
        // they carry.
        while (!atEnd() && code != 0) {
            block->readGroup();
            readPair();
        }
        block->setOwner(this);
        pushBlock(block);
    }
}

void DXF::readBlocks() {
    while (!atEnd() && !(code == 0 && value == "ENDSEC")) {
        if (code != 0 || value != "BLOCK") {
            readPair();
            continue;
        }
        while (!atEnd() && code == 0 && value == "BLOCK") {
            // Look ahead for the name: a block listed in BLOCK_RECORD
            // exists already and is filled here.
            savePosition();
            DXF_BLOCK* block = nullptr;
            while (readPair() == 0 && code != 0) {
                if (code == 2) {
                    block = findBlock(value.c_str());
                    if (!block) {
                        // Listed before its entities are read, so that it
                        // can insert itself (drawn to a bounded depth).
                        block = new DXF_BLOCK;
                        block->readGroup();
                        pushBlock(block);
                    }
                    break;
                }
            }
            // No name came before the next group 0. The block is still created and read, so that
            // its entities are consumed as part of it.
            if (!block) {
                block = new DXF_BLOCK;
                pushBlock(block);
            }
            // Going back lets the block's readFrom see the groups passed over in the search. The
            // readPair after it makes the first pair after (0, "BLOCK") current, which is where
            // that method starts.
            restorePosition();
            readPair();
            block->setOwner(this);
            block->readFrom(nullptr);
        }
    }
}

void DXF::readEntities() {
    while (!atEnd() && !(code == 0 && value == "ENDSEC")) {
        if (code != 0) {
            readPair();
            continue;
        }
        DXF_entity* entity = processEntity();
        if (!entity)
            continue;
        // An insert whose name matches no block read so far is given null.
        if (auto* insert = dynamic_cast<DXF_INSERT*>(entity))
            insert->setBlock(findBlock(insert->getName()));
        // A layer name missing from the LAYER table sends the entity to the null layer, so it is
        // not lost.
        DXF_layer* layer = findLayer(entity->getLayerName());
        (layer ? layer : nullLayer)->add(entity);
    }
}

// --- drawing and placement ---

void DXF::Draw(float detail, Window3D* window) {
    if (useOwnColor)
        glColor3f(ownColor[0], ownColor[1], ownColor[2]);
    // Refilled on every draw; otherwise the copies of earlier frames would use the budget up and
    // inserts would stop appearing.
    insertedBudget = maxInsertedVerticesPerFrame;
    ObjectCollection::Draw(detail, window);
}

void DXF::drawInCurrentFrame(float detail, Window3D* window) {
    insertedBudget = maxInsertedVerticesPerFrame;
    for (const Watch<DXF_layer>& watched : layers)
        if (DXF_layer* layer = watched.get(); layer && layer->isVisible())
            layer->drawEntities(detail, window);
}

int DXF::DrawHighRes(int eye, Window3D* window) {
    glColor3f(ownColor[0], ownColor[1], ownColor[2]);
    insertedBudget = maxInsertedVerticesPerFrame;
    return ObjectCollection::DrawHighRes(eye, window);
}

const double* DXF::getViewPosition() {
    BBox box;
    framingBox(box);
    // The returned array is a member that the next call overwrites, so a caller that needs the
    // numbers longer must copy them.
    return boxCentre(box, viewCentre, true) ? viewCentre : Object::getViewPosition();
}

double DXF::getViewScale() {
    BBox box;
    framingBox(box);
    return viewScaleOf(box);
}

// Starts from getBBox and replaces the result when the header's box has no size in x and y, or
// when no entity meets it. With a header of 0 to 10 on both axes and one entity at 500 to 510,
// part.w <= header.e fails, holds stays false and the union of the layers is framed.
void DXF::framingBox(BBox& box) {
    getBBox(box);
    if (!headerExtents)
        return;
    const BBox& header = *headerExtents;
    // Writers leave a point, or the box of another drawing, in the header.
    bool holds = false;
    if (header.e > header.w || header.n > header.s)
        for (DXF_layer* layer : getLayers())
            layer->forEachElement([&](const SimpleObject& entity) {
                const BBox part = entity.getBBox();
                // Edges that just touch count as meeting, and z is not compared.
                holds = holds || (part.hasPlace() && part.w <= header.e && part.e >= header.w &&
                                  part.s <= header.n && part.n >= header.s);
            });
    if (holds)
        return;
    BBox drawn;
    for (DXF_layer* layer : getLayers()) {
        BBox part;
        layer->getBBox(part);
        drawn.join(part);
    }
    // With no placed entity to go by, the box from getBBox stands.
    if (!drawn.hasPlace())
        return;
    // Only the extents are replaced: the times from getBBox are carried over.
    drawn.start = box.start;
    drawn.end = box.end;
    box = drawn;
}

// A refusal also empties the budget, so later, smaller copies in the same frame are left out too.
// From 200000, a copy of 150000 leaves 50000; one of 60000 is then refused, and so is one of 10000
// after it.
bool DXF::chargeInsertedVertices(long count) {
    if (count <= insertedBudget) {
        insertedBudget -= count;
        return true;
    }
    insertedBudget = 0;
    // This flag is not cleared when the budget is refilled, so a drawing over the limit is logged
    // once and not in each frame.
    if (!insertedBudgetReported) {
        insertedBudgetReported = true;
        theLog() << "Drawing " << getName() << ": its blocks insert more than "
                 << maxInsertedVerticesPerFrame << " vertices: a frame draws that many"
                 << complete;
    }
    return false;
}

void DXF::getBBox(BBox& box) {
    if (!headerExtents) {
        ObjectCollection::getBBox(box);
        return;
    }
    // The header gives extents but no times, so start and end are taken from bounds before the
    // result is stored back there.
    box = *headerExtents;
    box.start = bounds.start;
    box.end = bounds.end;
    bounds = box;
}

