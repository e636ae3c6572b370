// A text hung at a point of the scene ("Label", files ".label"): it moves
// with the view. Records are keyed by the view scale: the last whose
// threshold the window's scale reaches is shown.
#pragma once

#include <deque>

#include "engine/scene/Object.h"
#include "objects/AnnotationText.h"
#include "utilities/Mortal.h"

struct LabelRecord : AnnotationRecord {
    LabelRecord();
    float threshold = -1.0f;
    int priority = -1;
    float point[3] = {0.0f, 0.0f, 0.0f};
    float corner[3] = {0.0f, 0.0f, 0.0f};
    // Read and written back; a deleted grid is forgotten.
    Watch<Object> surface;
};

class Label : public Object {
public:
    Label();
    ~Label() override;

    const char* className() const override { return "Label"; }
    static void registerType();
    static Object* create();
    ObjectTypeInfo* getTypeInfo() override { return typeInfo; }

    // The header (through the base), then the records, each started by
    // "NEW_SCALE threshold", up to the N_RECORDS count.
    int readFrom(FILE* in) override;
    int parseKeyword(int index, char** fields) override;
    int writeKeywords(FILE* out) override;
    void Draw(float detail, Window3D* window) override;
    int DrawHighRes(int eye, Window3D* window) override;

    // The record shown at the scale (null: none).
    void selectRecordAt(double scale);
    void selectRecord(Window3D* window);
    const LabelRecord* getCurrentRecord() const { return shown; }
    const LabelRecord& getDefaultRecord() const { return defaults; }
    std::size_t getRecordCount() const { return records.size(); }
    const LabelRecord& getRecord(std::size_t i) const { return records[i]; }
    float getMaximumScale() const { return maximumScale; }

private:
    void layoutText(LabelRecord& record);
    void drawRecord(Window3D* window, std::uint32_t pass, bool other);
    void drawAllRecords(Window3D* window, std::uint32_t pass);
    void writeRecordKeywords(FILE* out, const LabelRecord& record);
    int wholeRobustness() const;

    LabelRecord defaults;
    std::deque<LabelRecord> records;
    int declaredRecords = 0;
    LabelRecord* reading = &defaults;
    bool inRecords = false;
    LabelRecord* shown = nullptr;
    float maximumScale = -1.0f;
    double previousAnchor[3] = {0.0, 0.0, 0.0};
    bool previousValid = false;

    static inline ObjectTypeInfo* typeInfo = nullptr;
};
