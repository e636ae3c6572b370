// A DXF drawing in the scene: an ASCII DXF file (group code and value line
// pairs) shown as a collection of layers, each holding its entities and
// drawn in its colour; block definitions are kept apart and drawn through
// INSERT entities. Drawings keep their true shape under the vertical
// exaggeration. 3-D text reads each letter into a drawing of its own
// (readFrom on its own stream, then disableOwnColor).
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "dxf/DXF_reader.h"
#include "engine/scene/ObjectCollection.h"

class DXF_BLOCK;
class DXF_layer;

class DXF : public DXF_reader, public ObjectCollection {
public:
    DXF();
    // Destroys its layers and blocks.
    ~DXF() override;

    static Object* create();
    // Registers the type (once); called from the program's list of types.
    static void registerType();
    ObjectTypeInfo* getTypeInfo() override;
    const char* className() const override { return "DXF"; }

    // Reads the whole drawing from the stream's current position; 0.
    int readFrom(FILE* in) override;
    // The drawing no longer sets its own colour when it draws: the
    // caller's colour applies (the layers still set theirs).
    void disableOwnColor() { useOwnColor = 0; }
    bool usesOwnColor() const { return useOwnColor != 0; }
    const float* getOwnColor() const { return ownColor; }

    void Draw(float detail, Window3D* window) override;
    int DrawHighRes(int eye, Window3D* window) override;
    // Draws every shown layer's entities in the caller's frame and colour
    // (no placement, no layer colour, no origin mark): a drawing used as a
    // shape inside another object, such as a letter of 3-D text.
    void drawInCurrentFrame(float detail, Window3D* window);
    // The header's extents when it gave sound ones, else the union of the
    // layers.
    void getBBox(BBox& box) override;
    bool hasHeaderExtents() const { return headerExtents != nullptr; }
    // The middle of the drawing where it is placed: its framing box (in
    // drawing units) centred, moved by the drawing's position.
    const double* getViewPosition() override;
    // The scale that shows the framing box.
    double getViewScale() override;
    // What framing and goto show: the box getBBox gives, but the entities'
    // own when the header's is empty (a point) or holds none of them.
    void framingBox(BBox& box);

    // The most recently defined block of that name (exact case); null
    // when none, and for a null name.
    DXF_BLOCK* findBlock(const char* name) const;
    int blockCount() const { return static_cast<int>(blocks.size()); }
    // This drawing's $ANGDIR: 1 turns INSERT rotations clockwise.
    int getAngleDirection() const { return angleDirection; }

    // How many vertices block copies may draw in one frame of a drawing
    // (and in one step of its refinement), 100,000 lines' worth: blocks
    // nested in blocks multiply, and a small file could otherwise ask for
    // millions of lines (or arcs of hundreds of segments) a frame. Its own
    // entities are drawn whatever their number.
    static constexpr long maxInsertedVerticesPerFrame = 200000;
    // Called by an INSERT before it draws a copy of a block of that many
    // vertices: false, with the copy left out, when the frame cannot
    // afford it; the first refusal of the drawing is logged.
    bool chargeInsertedVertices(long count);

    // The null layer first, then the layers of the LAYER table in order.
    std::vector<DXF_layer*> getLayers() const;
    DXF_layer* getNullLayer() const { return nullLayer; }
    // The layer of that DXF name (not its label); null when none.
    DXF_layer* findLayer(const char* dxfName) const;
    // Entities of a kind over every layer.
    int countOf(const char* kind) const;

private:
    void readHeader();
    void skipClasses();
    void readTables();
    void readLayerTable();
    void readBlockRecordTable();
    void readBlocks();
    void readEntities();
    void addLayer(DXF_layer* layer);
    void pushBlock(DXF_BLOCK* block);

    float ownColor[3] = {1.0f, 1.0f, 1.0f};
    int useOwnColor = 1;
    int angleDirection = 0;
    DXF_layer* nullLayer = nullptr;
    // Layers in order; a script may delete one, so each is watched.
    std::vector<Watch<DXF_layer>> layers;
    std::unordered_map<std::string, DXF_layer*> layersByName;
    std::vector<std::unique_ptr<DXF_BLOCK>> blocks;
    std::unordered_map<std::string, DXF_BLOCK*> blocksByName;
    std::unique_ptr<BBox> headerExtents;
    double viewCentre[3] = {0, 0, 0};
    long insertedBudget = maxInsertedVerticesPerFrame;
    bool insertedBudgetReported = false;
};
