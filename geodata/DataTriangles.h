// A triangle data set (".gdt"): surfaces given as triangle strips or fans,
// each record one strip with per-vertex or per-record colour and vertex
// normals computed from the geometry in a chosen orientation or read from
// three columns; drawn filled or outlined per pass.
#pragma once

#include <cstdio>
#include <memory>
#include <vector>

#include "geodata/GeoData.h"
#include "geodata/TriangleRecord.h"

class DataTriangles : public GeoData {
public:
    enum TriangleKeyword {
        K_FILL = SHARED_KEYWORD_COUNT, K_NORMALS, K_SCALE_Z, K_RIGHT_HANDED, K_LEFT_HANDED, K_UP,
        K_DOWN, K_FAN
    };
    static constexpr int SLOT_NORMAL_X = FIRST_SUBCLASS_SLOT;
    static constexpr int SLOT_NORMAL_Y = FIRST_SUBCLASS_SLOT + 1;
    static constexpr int SLOT_NORMAL_Z = FIRST_SUBCLASS_SLOT + 2;
    static const char* const keywords[];

    DataTriangles();
    ~DataTriangles() override;

    static Object* create();
    // Registers the type (once); called from the program's list of types.
    static void registerType();
    const char* className() const override { return "DataTriangles"; }
    ObjectTypeInfo* getTypeInfo() override;

    int perform(int argc, const char** argv, Tcl_Interp* interp) override;
    int listCommands(Tcl_Interp* interp) override;
    int readFrom(FILE* in) override;
    int writeKeywords(FILE* out) override;
    void Draw(float detail, Window3D* window) override;
    int DrawHighRes(int pass, Window3D* window) override;
    void setHeightExaggeration(float factor) override;
    void resetHighRes() override;
    void applyTexture(TextureMap* texture) override;
    int parseKeyword(int index, char** fields) override;
    virtual void rebuildAllNormals();

    // Recomputes the vertex normals of vertices first to last of a record.
    void rebuildNormals(int record, int first, int last);
    // Draws one strip or fan.
    void drawRecord(int record, bool lowRes, int step);

    const TriangleRecord* getRecord(int i) const;
    int getFillMode() const { return fillMode; }
    int getNormalsMode() const { return normalsMode; }
    int getFanMode() const { return fanMode; }
    float getNormalZScale() const { return normalZScale; }
    std::size_t recordBytes() const;

private:
    void readExtras(int i, TriangleRecord& record, char** fields);
    void readVertex(TriangleRecord& record, int j);
    void writeRecord(FILE* out, int i);
    int initRecords(int n);
    // Whether a record is outlined rather than filled in a pass.
    bool outlined(const TriangleRecord& record, bool lowRes) const;

    // Holds the loaded records' arrays: it outlives them.
    LargeArrayPool recordPool;
    std::vector<std::unique_ptr<TriangleRecord>> triangles;
    int fillMode = K_ON;
    int normalsMode = K_RIGHT_HANDED;
    int fanMode = K_OFF;
    int highResPoint = 0;
    float normalZScale = 1.0f;
};
