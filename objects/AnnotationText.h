// What captions and labels share: the text record's common part, the
// bitmap fonts, the robustness codes of the flag word, and the keyword
// lines both read and write alike (TEXT, FONT, COLOR, LINE, BACKGROUND).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

class Persistence;

// One shown text and how it looks. A set presence bit says the record
// sets that attribute itself; a clear one takes the default record's.
struct AnnotationRecord {
    std::string text;
    int font = 0;
    int width = 0;
    int height = 0;
    unsigned char color[4] = {255, 255, 255, 255};
    unsigned char background[4] = {0, 0, 0, 0};
    std::uint32_t flags = 0xEE00;
    std::uint32_t mask = 0;
    // A keyword index of the owner's table.
    int robustness = 0;

    bool has(std::uint32_t bits) const { return (mask & bits) != 0; }
};

class AnnotationText {
public:
    // Flag word and presence bits.
    static constexpr std::uint32_t initialFlags = 0xEE00;
    static constexpr std::uint32_t TEXT_BIT = 0x1;
    static constexpr std::uint32_t FONT_BIT = 0x2;
    static constexpr std::uint32_t COLOR_BIT = 0x4;
    static constexpr std::uint32_t BACKGROUND_COLOR_BIT = 0x8;
    static constexpr std::uint32_t STYLE_BITS = 0x300;
    static constexpr std::uint32_t STYLE_ROBUSTNESS = 0xC00;
    static constexpr std::uint32_t LINE_BITS = 0x3000;
    static constexpr std::uint32_t LINE_ROBUSTNESS = 0xC000;
    static constexpr std::uint32_t ROBUSTNESS_BIT = 0x10000;
    static constexpr std::uint32_t SHADOW = 0x100;
    static constexpr std::uint32_t BOX = 0x200;
    static constexpr std::uint32_t OUTLINED_BOX = 0x300;
    // The passes' selection masks.
    static constexpr std::uint32_t INTERACTIVE_PASS = 0x4400;
    static constexpr std::uint32_t HIGH_RES_PASS = 0x8800;

    // The GLUT bitmap font of a FONT word, 0 for none.
    static int parseFont(const char* word);
    // Any id outside 2..8 gives HELVETICA_10.
    static const char* fontKeyword(int font);
    // The caption's line height of a font, 0 for an unknown one.
    static int captionLineHeight(int font);
    // The label's height of a font, -1 for an unknown one.
    static int labelHeight(int font);

    // 0x4400, 0x8800, 0xCC00 or 0 for TRANSIENT, FRAGILE, ROBUST, OFF; -2
    // for DEFAULT; -1 otherwise.
    static int parseRobustness(const char* word);
    // The word of the two-bit code in the field (0xC000 or 0xC00).
    static const char* robustnessKeyword(std::uint32_t flags, std::uint32_t field);

    // Handles a TEXT, FONT, COLOR, LINE or BACKGROUND line for the record;
    // `file` holds the split line. 0 done (layout then wanted for TEXT and
    // FONT: layoutWanted set), 1 an error (reported), -1 not one of these.
    static int parseCommonLine(Persistence& file, AnnotationRecord& record, bool& layoutWanted);
    // FONT, COLOR, LINE and BACKGROUND lines of the record, each when set.
    static void writeFont(FILE* out, const AnnotationRecord& record);
    static void writeColor(FILE* out, const AnnotationRecord& record);
    static void writeLineAndBackground(FILE* out, const AnnotationRecord& record);

    // Effective flag word of a record over the default one.
    static std::uint32_t effectiveFlags(const AnnotationRecord& own, const AnnotationRecord& fallback) {
        return (fallback.flags & ~own.mask) | (own.flags & own.mask);
    }
};
