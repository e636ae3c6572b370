// A text fixed to the window, like a subtitle ("Caption", files ".cap"):
// its block stands at a place in normalised device coordinates whatever
// the view. Records are time windows: the first whose window holds the
// scene time is shown, the default record in the gaps.
#pragma once

#include <deque>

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

class Caption : public AnnotationText {
public:
    Caption();
    ~Caption() override;

    const char* className() const override { return "Caption"; }
    static void registerType();
    static Object* create();
    ObjectTypeInfo* getTypeInfo() override { return typeInfo; }

    // The record shown at the time (null: none); at the scene time.
    void selectRecordAt(double time);
    void selectRecord(Window3D* window) override;
    const CaptionRecord* getCurrentRecord() const { return static_cast<const CaptionRecord*>(shown); }
    const CaptionRecord& getDefaultRecord() const { return defaults; }
    std::size_t getRecordCount() const { return records.size(); }
    const CaptionRecord& getRecord(std::size_t i) const { return records[i]; }
    double getWindowStart() const { return windowStart; }
    double getWindowEnd() const { return windowEnd; }

protected:
    AnnotationRecord& defaultRecord() override { return defaults; }
    std::size_t recordCount() const override { return records.size(); }
    AnnotationRecord& recordAt(std::size_t i) override { return records[i]; }
    void clearRecords() override { records.clear(); }
    // "NEW start [end [text]]".
    AnnotationRecord& startRecord() override;
    void finishReading() override;
    int parseOwnKeyword(int index, char** fields) override;
    void layoutText(AnnotationRecord& record) override;
    bool writeRecordStart(FILE* out, const AnnotationRecord& record) override;
    void writeOwnKeywords(FILE* out, const AnnotationRecord& record) override;
    void drawRecord(Window3D* window, std::uint32_t pass, bool other) override;

private:
    CaptionRecord defaults;
    std::deque<CaptionRecord> records;
    double windowStart = 0.0;
    double windowEnd = 0.0;

    static inline ObjectTypeInfo* typeInfo = nullptr;
};
