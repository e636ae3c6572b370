// A text hung at a point of the scene ("Label", files ".label"): it moves
// with the view. Records are keyed by the view scale: the last whose
// threshold the window's scale reaches is shown.
#pragma once

#include "objects/AnnotationText.h"
#include "utilities/Mortal.h"

struct LabelRecord : AnnotationRecord {
    LabelRecord();
    float threshold = -1.0f;
    int priority = -1;
    // Doubles: projected coordinates need more digits than a float holds.
    double point[3] = {0.0, 0.0, 0.0};
    double corner[3] = {0.0, 0.0, 0.0};
    // Read and written back; a deleted grid is forgotten.
    Watch<Object> surface;
};

class Label : public AnnotationTextOf<LabelRecord> {
public:
    Label();
    ~Label() override;

    const char* className() const override { return "Label"; }
    static void registerType();
    static Object* create();
    ObjectTypeInfo* getTypeInfo() override { return typeInfo; }

    // The record shown at the scale (null: none).
    void selectRecordAt(double scale);
    // Each record hangs on the grid that replaced its own (a reload).
    void followSuccessors(const ObjectSuccession& succession) override;
    void selectRecord(Window3D* window) override;
    float getMaximumScale() const { return maximumScale; }

protected:
    // "NEW_SCALE threshold".
    AnnotationRecord& startRecord() override;
    int parseOwnKeyword(int index, char** fields) override;
    void layoutText(AnnotationRecord& record) override;
    void writeHeader(FILE* out) override;
    bool writeRecordStart(FILE* out, const AnnotationRecord& record) override;
    void writeOwnKeywords(FILE* out, const AnnotationRecord& record) override;
    void drawRecord(Window3D* window, std::uint32_t pass, bool other) override;
    void beginAllRecords() override { previousValid = false; }

private:
    float maximumScale = -1.0f;
    double previousAnchor[3] = {0.0, 0.0, 0.0};
    bool previousValid = false;

    static inline ObjectTypeInfo* typeInfo = nullptr;
};
