// A colour look-up table: a value-ordered list of colours that maps a
// scalar (a height, a depth, a data value) to RGBA. Surfaces draw it as a
// 1-D texture whose coordinate comes from the height; data sets look
// single colours up through getColor. Read from and written to the text
// forms "clut1.0" (opaque) and "clut2.0" (with alpha and a base colour).
#pragma once

#include "textures/TextureMap.h"
#include "utilities/Mortal.h"

#include <list>
#include <memory>
#include <vector>

struct ClutEntry {
    double value = 0.0;
    unsigned char rgba[4] = {0, 0, 0, 255};
};

// Mortal: the colour-table editors watch the table they show.
class Clut : public TextureMap, public Mortal {
public:
    // The built-in default table.
    Clut();
    ~Clut() override;

    int Load() override;
    void Init() override;
    int Save(const std::filesystem::path& path) override;
    void bind() override;
    void bindGenerated(const double* origin) override;
    void unbind() override;
    void build() override;
    void Clear() override;
    void setDefaults() override;
    void print() override;
    void drawPreview(int mode) override;
    // Draws the table's bands into the Tk canvas of the colour-table
    // editor of that name and labels its range.
    void displayInEditor(Tcl_Interp* interp, float minimum, float maximum,
                         const char* editorName) override;
    void querySize() override {}
    void texCoord(double value) override;
    void pushTextureMatrix(float x, float y, float z, float scale) override;

    // The texel of the value (building first when there are no texels);
    // null outside the table's range or for a value that is not finite.
    const unsigned char* getColor(double value);
    float getMin() const { return minValue; }
    float getMax() const { return maxValue; }
    float getRange() const { return range; }

    // Takes ownership; an entry of equal value is replaced.
    void insertEntry(ClutEntry* entry);
    // Takes them all in n log n, in any order; of equal values the later
    // one replaces the earlier and any entry of the table.
    void insertEntries(std::vector<std::unique_ptr<ClutEntry>> fresh);
    // Puts an entry whose value changed back in order.
    void moveEntry(ClutEntry* entry);
    // Frees the entry unless it is the only one.
    void deleteEntry(ClutEntry* entry);
    ClutEntry* findEntryAtOrAbove(double value) const;
    // Negative: the last entry.
    ClutEntry* entryAt(int index) const;
    int indexOf(const ClutEntry* entry) const;
    int count() const { return int(entries.size()); }
    // Every entry in value order, to be read in one pass.
    const std::list<std::unique_ptr<ClutEntry>>& allEntries() const { return entries; }
    const unsigned char* colourAt(int index) const;
    unsigned char componentAt(double value, int component) const;
    unsigned char interpolatedComponent(double value, int component) const;
    // Every value v becomes scale * v + offset; false (nothing changed)
    // when the values would not stay finite, ascending and apart, as a
    // scale that is not positive leaves them.
    bool rescale(double scale, double offset);
    // Interpolated entries from lower to upper every step; false (nothing
    // changed) for a step that is not positive and finite or that would
    // make more than kMaxRangeEntries entries.
    bool createRange(double upper, double lower, double step);
    void deleteRange(double upper, double lower);
    void reset();
    void updateExtents();

    bool hasBaseColour() const { return hasBase; }
    const float* getBaseColour() const { return baseColour; }
    // Changes with every build, never to a number another table had: an
    // object that took colours from the table (copies of texels) takes
    // them again when it differs from what it saw then.
    unsigned long getRevision() const { return revision; }
    // The coordinate scaling build chose: (value + offset) * scale.
    double getTexOffset() const { return texOffset; }
    double getInvRange() const { return invRange; }

    static constexpr int kMaxRangeEntries = 100000;
    // Longest line the reader takes; longer ones fail the load.
    static constexpr std::size_t kMaxLine = 1 << 20;

private:
    // Reads header and body from the open input; 0 on success.
    int readTable(FILE* in);

    std::list<std::unique_ptr<ClutEntry>> entries;
    float minValue = 0.0f;
    float maxValue = 0.0f;
    float range = 0.0f;
    double invRange = 1.0;
    double texOffset = 0.0;
    bool extentsChanged = false;
    // The extents the texels were last built for.
    float builtMin = 0.0f;
    float builtMax = 0.0f;
    bool hasBase = false;
    float baseColour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    unsigned long revision = 0;
    static unsigned long lastRevision;
};
