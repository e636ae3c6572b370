// A text fixed to the window, like a subtitle ("Caption", files ".cap"):
// its block stands at a place in normalised device coordinates whatever
// the view. Records are time windows: the first whose window holds the
// scene time is shown, the default record in the gaps.
#pragma once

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

class Caption : public AnnotationTextOf<CaptionRecord> {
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
    double getWindowStart() const { return windowStart; }
    double getWindowEnd() const { return windowEnd; }

protected:
    // "NEW start [end [text]]".
    AnnotationRecord& startRecord() override;
    void finishReading() override;
    int parseOwnKeyword(int index, char** fields) override;
    void layoutText(AnnotationRecord& record) override;
    bool writeRecordStart(FILE* out, const AnnotationRecord& record) override;
    void writeOwnKeywords(FILE* out, const AnnotationRecord& record) override;
    void drawRecord(Window3D* window, std::uint32_t pass, bool other) override;

private:
    double windowStart = 0.0;
    double windowEnd = 0.0;

    static inline ObjectTypeInfo* typeInfo = nullptr;
};
