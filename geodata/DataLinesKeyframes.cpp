// A line data set as keyframes: every line an item, every point a
// keyframe. Wrappers read and drive its attributes, move its points and
// insert and remove points and whole lines.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "engine/pose/PosableStateWrapper.h"
#include "geodata/DataLines.h"
#include "interactors/PlanarPointHandle.h"
#include "engine/base/ProgramWide.h"
#include "utilities/SmartValue.h"

namespace {

// Stands in for a missing text or roll when an attribute is read. setAttributeValue recognises the
// same word, so reading such an attribute and writing the answer back leaves the texts and rolls
// as they were.
const char noValue[] = "<none>";

}  // namespace

// Lends the line's own storage as consecutive x, y, z triples, or null for a bad index or a line
// without points. An insertion or removal may move that storage, so fetch the pointer again after
// an edit.
double* DataLines::getKeyframePoints(int item) {
    if (item < 0 || item >= numRecords)
        return nullptr;
    LineRecord& line = *lines[static_cast<size_t>(item)];
    return line.points.empty() ? nullptr : line.points.data();
}

SmartArray* DataLines::dataArray(int column, int item) {
    if (column < 0 || column >= getNumDataColumns() || item < 0 || item >= numRecords)
        return nullptr;
    DataColumn& data = dataColumns[static_cast<size_t>(column)];
    if (data.kind == DATA_KIND_PER_RECORD)
        return data.values.empty() ? nullptr : &data.values[0];
    return item < static_cast<int>(data.values.size()) ? &data.values[static_cast<size_t>(item)]
                                                       : nullptr;
}

float* DataLines::getAttributeValues(int item, int attribute) {
    if (attribute == -1)
        attribute = getAcquiredAttribute();
    const int column = attribute - FIRST_DATA_ATTRIBUTE;
    if (column < 0 || column >= getNumDataColumns() || item < 0 || item >= numRecords)
        return nullptr;
    const DataColumn& data = dataColumns[static_cast<size_t>(column)];
    if (!isNumberColumn(data) || data.kind != DATA_KIND_COLUMN)
        return nullptr;
    SmartArray* values = dataArray(column, item);
    if (!values || values->getSize() == 0)
        return nullptr;
    // The floats are refilled at each call and kept per line and column, so the returned pointer
    // outlives the call. They are a copy: writing through the pointer does not change the column.
    std::vector<float>& mirror = floatMirrors[{item, column}];
    mirror.resize(static_cast<size_t>(values->getSize()));
    for (int k = 0; k < values->getSize(); ++k)
        mirror[static_cast<size_t>(k)] = values->select(k).getFloat();
    return mirror.data();
}

int DataLines::getKeyframeCount(int item) {
    return item >= 0 && item < numRecords ? lines[static_cast<size_t>(item)]->count : -1;
}

// Moves a point in steps whose order matters: the base class stores the position,
// applyAttributeAsHeight then works on the stored point, and the tube is rebuilt last so that it
// sees the final coordinates.
bool DataLines::setKeyframePoint(int k, const double point[3], std::uint32_t& mask, int item) {
    if (item < 0 || item >= numRecords)
        return false;
    if (!InterpolationSupport::setKeyframePoint(k, point, mask, item))
        return false;
    LineRecord& line = *lines[static_cast<size_t>(item)];
    applyAttributeAsHeight(line, k);
    // The tube beside a moved point depends on where it lies, so its neighbours are rebuilt too:
    // moving point 4 rebuilds 3 to 5. At the ends the range runs past the line, so rebuildTube is
    // handed limits such as -1.
    if (tubeMode != K_OFF)
        rebuildTube(item, k - 1, k + 1);
    setModified(true);
    return true;
}

// Turns a wrapper's position into line and point numbers. The line is checked here but the point
// is not: k is -1 at the end of an empty line and may lie outside the line, so callers test it
// before indexing.
bool DataLines::attributeTarget(PosableStateWrapper* wrapper, int& item, int& k) {
    Position where;
    int count;
    if (!locate(wrapper, where, count) || where.item < 0 || where.item >= numRecords)
        return false;
    item = where.item;
    // The keyframe truncated as the index reads it: a position a script
    // set to NaN or past the int range reads 0 or that range's end.
    k = where.end ? count - 1 : where.keyframe;
    return true;
}

// Answers 0 with a value in out, or 1 when there is none. Sizes fall back from the line's own to
// the point's to the common scale, so a size read succeeds wherever the wrapper's position names a
// line.
int DataLines::getAttributeValue(PosableStateWrapper* wrapper, SmartValue& out, int attribute) {
    if (attribute == -1)
        attribute = getAcquiredAttribute();
    int item, k;
    if (attribute < 0 || !attributeTarget(wrapper, item, k))
        return 1;
    const LineRecord& line = *lines[static_cast<size_t>(item)];
    const bool point = k >= 0 && k < line.count;
    switch (attribute) {
    case ATTRIBUTE_SIZE:
        if ((sizeMode & SIZE_PER_RECORD) && static_cast<int>(sizes.size()) > item)
            out.setFloat(sizes[static_cast<size_t>(item)]);
        else if ((sizeMode & SIZE_COLUMN) && point && !line.pointSizes.empty())
            out.setFloat(line.pointSizes[static_cast<size_t>(k)]);
        else
            out.setFloat(sizeScale);
        return 0;
    case ATTRIBUTE_TEXT: {
        const std::string* text = getText(item);
        out.setStringRef(text ? text->c_str() : noValue);
        return 0;
    }
    case ATTRIBUTE_ROLL:
        if (hasRoll && point && !line.rolls.empty())
            out.setFloat(line.rolls[static_cast<size_t>(k)]);
        else
            out.setStringRef(noValue);
        return 0;
    default: {
        const int column = attribute - FIRST_DATA_ATTRIBUTE;
        SmartArray* values = dataArray(column, item);
        if (!values)
            return 1;
        const DataColumn& data = dataColumns[static_cast<size_t>(column)];
        const bool text = (data.type & DATA_TYPE_MASK) == SmartMemory::TYPE_STRING;
        // A float index may lie between two points, so numbers are first offered to the
        // interpolation; if that declines, the stored element is read below. Texts cannot be
        // blended and skip this.
        if (!text && wrapper->getIndexType(0) == SmartMemory::TYPE_FLOAT &&
            InterpolationSupport::getAttributeValue(wrapper, out, attribute) == 0)
            return 0;
        const int element = data.kind == DATA_KIND_PER_RECORD ? item : k;
        if (element < 0 || element >= values->getSize())
            return 1;
        values->select(element);
        if (text)
            out.setStringRef(values->getString());
        else if (values->getType() == SmartMemory::TYPE_DOUBLE)
            out.setDouble(values->getDouble());
        else
            out.setFloat(values->getFloat());
        return 0;
    }
    }
}

// Writes one attribute where the wrapper stands, then calls the base class once the new value is
// stored. A size goes to the place getAttributeValue would read it from, so with neither line nor
// point sizes it changes the common scale of the whole set.
int DataLines::setAttributeValue(PosableStateWrapper* wrapper, SmartValue& value, int attribute) {
    if (attribute == -1)
        attribute = getAcquiredAttribute();
    int item, k;
    if (attribute < 0 || !attributeTarget(wrapper, item, k))
        return 1;
    LineRecord& line = *lines[static_cast<size_t>(item)];
    const bool point = k >= 0 && k < line.count;
    const char* text = value.getString();
    const bool none = text && std::strcmp(text, noValue) == 0;
    switch (attribute) {
    case ATTRIBUTE_SIZE:
        if ((sizeMode & SIZE_PER_RECORD) && static_cast<int>(sizes.size()) > item) {
            sizes[static_cast<size_t>(item)] = value.getFloat();
            rebuildTube(item, 0, line.count - 1);
        } else if ((sizeMode & SIZE_COLUMN) && point && !line.pointSizes.empty()) {
            line.pointSizes[static_cast<size_t>(k)] = value.getFloat();
            rebuildTube(item, k, k);
        } else {
            sizeScale = value.getFloat();
            rebuildAllTubes();
        }
        raiseObjectChanged();
        break;
    case ATTRIBUTE_TEXT:
        if (none)
            break;
        if (!hasTexts()) {
            textMode = TEXT_PER_RECORD;
            texts.assign(static_cast<size_t>(numRecords), std::string());
        }
        if (static_cast<int>(texts.size()) > item)
            texts[static_cast<size_t>(item)] = text ? text : "";
        break;
    case ATTRIBUTE_ROLL:
        if (none)
            break;
        // The first roll written gives all lines a zero roll at each point, not just this one,
        // because hasRoll holds for the whole set.
        if (!hasRoll) {
            hasRoll = true;
            for (auto& each : lines)
                each->rolls.assign(static_cast<size_t>(each->count), 0.0f);
        }
        if (point)
            line.rolls[static_cast<size_t>(k)] = value.getFloat();
        raiseObjectChanged();
        break;
    default: {
        const int column = attribute - FIRST_DATA_ATTRIBUTE;
        SmartArray* values = dataArray(column, item);
        if (!values)
            return 1;
        const DataColumn& data = dataColumns[static_cast<size_t>(column)];
        const int element = data.kind == DATA_KIND_PER_RECORD ? item : k;
        if (element < 0 || element >= values->getSize())
            return 1;
        values->select(element);
        if ((data.type & DATA_TYPE_MASK) == SmartMemory::TYPE_STRING)
            values->setString(strdup(text ? text : ""), false);
        else
            values->setDouble(value.getDouble());
        // getAttributeValues may have lent out a float copy of this column. Updating the one
        // element keeps that copy in step without refilling it.
        auto mirror = floatMirrors.find({item, column});
        if (mirror != floatMirrors.end() && static_cast<int>(mirror->second.size()) > element)
            mirror->second[static_cast<size_t>(element)] = value.getFloat();
        break;
    }
    }
    return InterpolationSupport::setAttributeValue(wrapper, value, attribute);
}

void DataLines::refreshWrapper(PosableStateWrapper* wrapper, std::uint32_t& mask) {
    // Refreshing a wrapper or setting its index may run other code that deletes the wrapper or
    // this data set. Both are therefore watched, and the watches are tested after such calls
    // before either object is used again.
    Watch<PosableStateWrapper> watched(wrapper);
    Watch<Object> alive(this);
    InterpolationSupport::refreshWrapper(wrapper, mask);
    if (!watched || !alive || !pointHandle || wrapper != pointHandle->getWrapper() ||
        numRecords == 0)
        return;
    // Index 2 holds the line and index 0 the point. The line is settled first, since the point's
    // limit comes from that line's count: index 9 on a line of 5 points becomes 4.
    int item = wrapper->getIndexInteger(2);
    const int clampedItem = std::clamp(item, 0, numRecords - 1);
    if (clampedItem != item) {
        item = clampedItem;
        wrapper->setIndexInteger(item, 2);
        if (!watched || !alive)
            return;
    }
    const int count = lines[static_cast<size_t>(item)]->count;
    // Truncated as the index reads it, whatever a script set it to.
    int k = wrapper->getIndexInteger(0);
    // An empty line would give an upper limit of -1, and std::clamp needs an upper limit no lower
    // than the lower one, so the limit stops at 0.
    const int clampedK = std::clamp(k, 0, std::max(count - 1, 0));
    if (clampedK != k) {
        k = clampedK;
        wrapper->setIndexInteger(k, 0);
        if (!watched || !alive)
            return;
    }
    selectedLine = item;
    selectedPoint = k;
    raiseObjectChanged();
}

bool DataLines::acquireAttribute(int attribute) {
    // Only data columns can drive a wrapper.
    if (attribute < FIRST_DATA_ATTRIBUTE)
        return false;
    return InterpolationSupport::acquireAttribute(attribute);
}

void DataLines::mapAttribute(PosableStateWrapper* wrapper, int attribute, double offset,
                             double factor) {
    int item, k;
    if (attribute < FIRST_DATA_ATTRIBUTE || !attributeTarget(wrapper, item, k))
        return;
    const int column = attribute - FIRST_DATA_ATTRIBUTE;
    if (column >= getNumDataColumns())
        return;
    // The column's values along the wrapper's line, as getAttributeValues
    // gives them.
    const DataColumn& data = dataColumns[static_cast<size_t>(column)];
    SmartArray* values = dataArray(column, item);
    if (!values || !isNumberColumn(data) || data.kind != DATA_KIND_COLUMN)
        return;
    extendTimeRangeOver(*values, lines[static_cast<size_t>(item)]->count, offset, factor);
}

// Inserts a point into a line (KEYFRAME) or a whole line (ITEM). k is the point's place in the
// first case and the index of the new line's last point in the second. A false answer covers
// refused arguments as well as a failed allocation.
bool DataLines::insertKeyframeData(int kind, int k, int item) {
    if (kind == KEYFRAME) {
        // A point inside the line or right after its end: an index past
        // the end is refused rather than filled.
        if (item < 0 || item >= numRecords)
            return false;
        LineRecord& line = *lines[static_cast<size_t>(item)];
        if (k < 0 || k > line.count)
            return false;
        const int last = line.count - 1;
        try {
            line.insertPoint(k, colorMode);
            for (DataColumn& column : dataColumns)
                if (column.kind == DATA_KIND_COLUMN && static_cast<int>(column.values.size()) > item)
                    column.values[static_cast<size_t>(item)].insertAt(k);
        } catch (const std::bad_alloc&) {
            std::fprintf(stderr, "Not enough memory to insert a point.\n");
            return false;
        }
        if ((colorMode & COLOR_ATTRIBUTE) && (colorMode & COLOR_AS_HEIGHT) &&
            line.packed.size() >= 4 * (static_cast<size_t>(k) + 1) &&
            line.values.size() > static_cast<size_t>(k))
            getClutColor(line.values[static_cast<size_t>(k)] + static_cast<float>(getPositionAxis(2)),
                         &line.packed[4 * static_cast<size_t>(k)]);
        // Appending changes the former end too: on a line of 5 points, inserting at 5 rebuilds 3
        // to 5. Inserting at 2 rebuilds 1 to 3.
        if (k > last)
            rebuildTube(item, last - 1, k);
        else
            rebuildTube(item, k - 1, k + 1);
        // The selection stays with the same point: with 3 selected, inserting at 3 or before moves
        // it to 4.
        if (item == selectedLine && selectedPoint >= k)
            ++selectedPoint;
        forgetMirrors();
        applyTexture(getTexture());
        return true;
    }
    if (kind == ITEM) {
        if (item < 0 || item > numRecords || numRecords >= MAX_RECORDS)
            return false;
        // A new line has at least two points, laid on a diagonal so that no two coincide: k of 3
        // gives four points from (0, 0, 0) to (3, 3, 3).
        const int n = std::max(k, 1);
        LineRecord::Layout made = layout();
        std::unique_ptr<LineRecord> line;
        try {
            line = std::make_unique<LineRecord>(n + 1, made);
            for (int j = 0; j <= n; ++j) {
                double* p = line->point(j);
                p[0] = p[1] = p[2] = j;
                if ((colorMode & COLOR_ATTRIBUTE) && (colorMode & COLOR_AS_HEIGHT) &&
                    (colorMode & COLOR_COLUMNS) && line->values.size() > static_cast<size_t>(j))
                    line->values[static_cast<size_t>(j)] = static_cast<float>(j);
            }
            // The line goes in before the base class counts it. If memory runs out in between,
            // lines is longer than numRecords, and the handler below takes the line out again.
            lines.insert(lines.begin() + item, std::move(line));
            GeoData::insertRecord(item);
            // The new line's data arrays hold one element a point.
            for (DataColumn& column : dataColumns)
                if (column.kind == DATA_KIND_COLUMN && static_cast<int>(column.values.size()) > item)
                    column.values[static_cast<size_t>(item)].allocate(
                        n + 1, column.type & DATA_TYPE_MASK, false);
        } catch (const std::bad_alloc&) {
            std::fprintf(stderr, "Not enough memory to insert a line.\n");
            if (static_cast<int>(lines.size()) > numRecords)
                lines.erase(lines.begin() + item);
            return false;
        }
        rebuildTube(item, 0, n);
        forgetMirrors();
        applyTexture(getTexture());
        return true;
    }
    return false;
}

bool DataLines::deleteKeyframeData(int kind, int k, int item) {
    if (item < 0 || item >= numRecords)
        return false;
    if (kind == KEYFRAME) {
        LineRecord& line = *lines[static_cast<size_t>(item)];
        // A line keeps at least two points.
        if (k < 0 || k >= line.count || line.count <= 2)
            return false;
        line.removePoint(k, colorMode);
        for (DataColumn& column : dataColumns)
            if (column.kind == DATA_KIND_COLUMN && static_cast<int>(column.values.size()) > item)
                column.values[static_cast<size_t>(item)].removeAt(k);
        // After the removal k names the point that followed, so this range covers both new
        // neighbours: removing 3 joins 2 to the old 4, which is now 3.
        rebuildTube(item, k - 1, k + 1);
        if (item == selectedLine) {
            if (selectedPoint == k)
                selectedPoint = -1;
            else if (selectedPoint > k)
                --selectedPoint;
        }
        forgetMirrors();
        return true;
    }
    if (kind == ITEM) {
        // The set keeps at least one line.
        if (numRecords <= 1)
            return false;
        GeoData::removeRecord(item);
        lines.erase(lines.begin() + item);
        forgetMirrors();
        raiseObjectChanged();
        return true;
    }
    return false;
}
