// A text fixed to the window, like a subtitle ("Caption", files ".cap"):
// its block stands at a place in normalised device coordinates whatever
// the view. Records are time windows: the first whose window holds the
// scene time is shown, the default record in the gaps.
#pragma once

#include <deque>

#include "engine/scene/Object.h"
#include "objects/AnnotationText.h"

struct CaptionRecord : AnnotationRecord {
    CaptionRecord();
    double start = 0.0;
    double end = 0.0;
    int lineHeight = 0;
    int lineCount = 0;
    float spacing = 0.0f;
    float location[2] = {0.0f, 0.0f};
};

class Caption : public Object {
public:
    Caption();
    ~Caption() override;

    const char* className() const override { return "Caption"; }
    static void registerType();
    static Object* create();
    ObjectTypeInfo* getTypeInfo() override { return typeInfo; }

    // The header (through the base), then the records, each started by
    // "NEW start [end [text]]", up to the N_RECORDS count.
    int readFrom(FILE* in) override;
    int parseKeyword(int index, char** fields) override;
    int writeKeywords(FILE* out) override;
    void Draw(float detail, Window3D* window) override;
    int DrawHighRes(int eye, Window3D* window) override;

    // The record shown at the time (null: none); at the scene time.
    void selectRecordAt(double time);
    void selectRecord(Window3D* window);
    const CaptionRecord* getCurrentRecord() const { return shown; }
    const CaptionRecord& getDefaultRecord() const { return defaults; }
    std::size_t getRecordCount() const { return records.size(); }
    const CaptionRecord& getRecord(std::size_t i) const { return records[i]; }
    double getWindowStart() const { return windowStart; }
    double getWindowEnd() const { return windowEnd; }

private:
    void layoutText(CaptionRecord& record);
    void drawRecord(Window3D* window, std::uint32_t pass, bool other);
    void drawAllRecords(Window3D* window, std::uint32_t pass);
    void writeRecordKeywords(FILE* out, const CaptionRecord& record);
    // The robustness code that decides the whole text: -1 unknown.
    int wholeRobustness() const;

    CaptionRecord defaults;
    std::deque<CaptionRecord> records;
    // N_RECORDS: the table grows up to it as records arrive.
    int declaredRecords = 0;
    // The record that keyword lines apply to while reading.
    CaptionRecord* reading = &defaults;
    bool inRecords = false;
    CaptionRecord* shown = nullptr;
    double windowStart = 0.0;
    double windowEnd = 0.0;

    static inline ObjectTypeInfo* typeInfo = nullptr;
};
