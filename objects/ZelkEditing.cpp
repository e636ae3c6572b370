// Editing a terrain tile: fusing a finer tile into a coarser one, restoring
// hidden cells, copying a block into a new tile, the rubber band's block
// operations, the neighbourhood value query, the tile's information lines
// and the sub-commands that reach them.

#include "objects/Zelk.h"

#include <tcl.h>

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <climits>
#include <filesystem>
#include <set>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>
#include <vector>

#include "engine/base/ProgramWide.h"
#include "engine/base/ScriptNumber.h"
#include "engine/events/EventType.h"
#include "engine/events/InputMediator.h"
#include "engine/pose/PosableStateBase.h"
#include "engine/scene/ObjectTypeRegistry.h"
#include "engine/scene/Scene3D.h"
#include "interactors/RubberbandInteractor.h"
#include "objects/RubberBandObject.h"
#include "textures/TextureMap.h"
#include "utilities/DottedAddress.h"

namespace {

void raiseEvent(int type) {
    if (InputMediator* internal = InputMediator::getInternal())
        internal->trigger(type);
}

// A cell index of a world offset, held within reach of an int.
long long cellIndex(double offset) {
    if (std::isnan(offset))
        return 0;
    return static_cast<long long>(std::clamp(offset, -4.0e9, 4.0e9));
}

}  // namespace

// --- fusing ---

void Zelk::objectAdded(Object* other) {
    auto* fine = dynamic_cast<Zelk*>(other);
    if (!fine || fine == this || !fine->getTypeInfo() || std::strcmp(fine->getTypeInfo()->name.c_str(), "Zelk") != 0)
        return;
    // A deleted tile hides nothing: it could never give the cells back.
    if (heights.empty() || fine->heights.empty() || fine->isMarkedForDeletion() || isMarkedForDeletion())
        return;
    const double c1 = cellSize, c2 = fine->cellSize;
    if (!(c2 > 0.0) || !(c2 < c1))
        return;
    // Cell sizes are floats: 0.3 / 0.1 or arc-seconds in degrees give a
    // whole ratio only to within rounding.
    const double r = c1 / c2;
    const double whole = std::round(r);
    const bool counting = whole <= 10.0 && std::fabs(r - whole) <= 1e-4 * whole;
    const long long full = static_cast<long long>(whole * whole);

    double here[3], there[3];
    copyPosition(here);
    fine->copyPosition(there);
    // The fine cells that can touch this tile.
    long long x0 = cellIndex((here[0] - there[0]) / c2 - r);
    long long x1 = cellIndex((cols * c1 + here[0] - there[0]) / c2 + 1.0);
    long long y0 = cellIndex((here[1] - there[1]) / c2 - r);
    long long y1 = cellIndex((rows * c1 + here[1] - there[1]) / c2 + 1.0);
    if (x1 < 0 || x0 > fine->cols || y1 < 0 || y0 > fine->rows)
        return;
    x0 = std::max(0LL, x0);
    y0 = std::max(0LL, y0);
    x1 = std::min<long long>(fine->cols, x1);
    y1 = std::min<long long>(fine->rows, y1);

    bool hidden = false;
    // The cells hidden now, kept for the fine tile: they show again when
    // it goes.
    std::vector<uint32_t> madeNow;
    std::vector<float> minimum;
    std::vector<int16_t> remaining;
    const size_t cells = size_t(rows) * size_t(cols);
    if (counting) {
        minimum.assign(cells, 0.0f);
        remaining.assign(cells, static_cast<int16_t>(full));
    }
    for (long long j = y0; j < y1; ++j) {
        const float* fineRow = fine->heightRows[j];
        // Exact corners: grids of sub-metre or degree cells land right.
        const double wy = there[1] + double(j) * c2;
        const long long cy = static_cast<long long>(std::floor((wy - here[1]) / c1 + 0.5));
        if (cy < 0 || cy >= rows)
            continue;
        float* coarseRow = heightRows[cy];
        for (long long i = x0; i < x1; ++i) {
            const float v = fineRow[i];
            if (!(v > 0.0f))
                continue;
            const double wx = there[0] + double(i) * c2;
            const long long cx = static_cast<long long>(std::floor((wx - here[0]) / c1 + 0.5));
            if (cx < 0 || cx >= cols || !(coarseRow[cx] > 0.0f))
                continue;
            if (!counting) {
                coarseRow[cx] = -coarseRow[cx];
                madeNow.push_back(static_cast<uint32_t>(size_t(cy) * cols + size_t(cx)));
                hidden = true;
                continue;
            }
            const size_t k = size_t(cy) * cols + size_t(cx);
            if (minimum[k] == 0.0f || v < minimum[k])
                minimum[k] = v;
            --remaining[k];
        }
    }
    if (!counting) {
        keepHolesFor(fine, std::move(madeNow));
        // A fused tile is an edited one: saveEdited writes it.
        if (hidden) {
            dataChanged();
            setModified(true);
        }
        return;
    }
    auto open = [&](long long c, long long r) { return remaining[size_t(r) * cols + size_t(c)] > 0; };
    for (int cy = 0; cy < rows; ++cy)
        for (int cx = 0; cx < cols; ++cx) {
            const size_t k = size_t(cy) * cols + size_t(cx);
            if (!(minimum[k] > 0.0f) || remaining[k] > 0)
                continue;
            if ((cy > 0 && open(cx, cy - 1)) || (cx > 0 && open(cx - 1, cy)) ||
                (cy + 1 < rows && open(cx, cy + 1)) || (cx + 1 < cols && open(cx + 1, cy)))
                continue;
            if (heightRows[cy][cx] > 0.0f) {
                heightRows[cy][cx] = -heightRows[cy][cx];
                madeNow.push_back(static_cast<uint32_t>(k));
                hidden = true;
            }
        }
    keepHolesFor(fine, std::move(madeNow));
    if (hidden) {
        dataChanged();
        setModified(true);
    }
}

void Zelk::keepHolesFor(Zelk* fine, std::vector<uint32_t> cells) {
    // Fused again: the cells add to the ones it already has.
    auto entry = std::find_if(holesFor.begin(), holesFor.end(),
                              [fine](const HolesFor& holes) { return holes.fine.watches(fine); });
    if (entry == holesFor.end()) {
        holesFor.push_back({Watch<Zelk>(fine), std::move(cells)});
    } else {
        entry->cells.insert(entry->cells.end(), cells.begin(), cells.end());
    }
    // Kept even when it hid nothing here: it fuses again when another
    // tile's cells show.
    const bool known = std::any_of(fine->holedTiles.begin(), fine->holedTiles.end(),
                                   [this](const Watch<Zelk>& tile) { return tile.watches(this); });
    if (!known)
        fine->holedTiles.emplace_back(this);
}

void Zelk::showCellsHiddenFor(const Zelk* fine) {
    auto entry = std::find_if(holesFor.begin(), holesFor.end(),
                              [fine](const HolesFor& holes) { return holes.fine.watches(fine); });
    if (entry == holesFor.end())
        return;
    const std::vector<uint32_t> cells = std::move(entry->cells);
    holesFor.erase(entry);
    if (isMarkedForDeletion() || heights.empty())
        return;
    bool shown = false;
    for (uint32_t k : cells)
        if (k < heights.size() && heights[k] < 0.0f) {
            heights[k] = -heights[k];
            shown = true;
        }
    if (!shown)
        return;
    dataChanged();
    // A cell another finer tile covers as well is hidden again for that one.
    std::vector<Zelk*> others;
    for (const HolesFor& holes : holesFor)
        if (Zelk* other = holes.fine.get(); other && !other->isMarkedForDeletion())
            others.push_back(other);
    for (Zelk* other : others)
        objectAdded(other);
    setModified(true);
    raiseEvent(objectChangedEvent());
}

void Zelk::leaveWhatFollows() {
    std::vector<Watch<Zelk>> holed;
    holed.swap(holedTiles);
    for (const Watch<Zelk>& tile : holed)
        if (Zelk* coarse = tile.get())
            coarse->showCellsHiddenFor(this);
    // The tiles fused into this one are nothing to it any more.
    holesFor.clear();
    if (rubberbandInteractor)
        rubberbandInteractor->tileGone(this);
    if (RubberBandObject* box = rubberBand.get())
        box->hide(-1);
    rubberBand.reset();
}

void Zelk::markForDeletion() {
    if (!isMarkedForDeletion())
        leaveWhatFollows();
    Object::markForDeletion();
}

void Zelk::restoreHoles() {
    // Nothing stays hidden for any tile.
    for (HolesFor& holes : holesFor)
        holes.cells.clear();
    bool shown = false;
    for (float& v : heights)
        if (v < 0.0f) {
            v = -v;
            shown = true;
        }
    if (shown) {
        dataChanged();
        setModified(true);
    }
    raiseEvent(objectChangedEvent());
}

// --- copying ---

Zelk* Zelk::copy(int c0, int r0, int c1, int r1) {
    // A block must start inside the grid; the copy lives in the scene.
    Scene3D* scene = Scene3D::instance();
    if (heights.empty() || !scene || c0 < 0 || r0 < 0 || c0 >= cols || r0 >= rows)
        return nullptr;
    const int endColumn = (c1 >= 0 && c1 < cols) ? c1 + 1 : cols;
    const int endRow = (r1 >= 0 && r1 < rows) ? r1 + 1 : rows;
    const int n = endColumn - c0, m = endRow - r0;
    if (n < 1 || m < 1)
        return nullptr;
    auto* made = new Zelk(false);
    made->cols = n;
    made->rows = m;
    made->shape = FULLGRID;
    made->cellSize = cellSize;
    made->shadeExaggeration = shadeExaggeration;
    made->useAlternateData = false;
    double origin[3];
    copyPosition(origin);
    made->setPositionXYZ(origin[0] + c0 * double(cellSize), origin[1] + r0 * double(cellSize), origin[2]);
    if (made->allocateArrays(true) != 0) {
        made->release();
        return nullptr;
    }
    double minimum = 1.0e8, maximum = -1.0e8;
    for (int i = 0; i < m; ++i) {
        const float* from = heightRows[r0 + i] + c0;
        std::copy(from, from + n, made->heightRows[i]);
        for (int j = 0; j < n; ++j) {
            const double v = std::fabs(from[j]);
            if (v > 0.0) {
                minimum = std::min(minimum, v);
                maximum = std::max(maximum, v);
            }
        }
    }
    made->setBoundsFromOrigin(minimum > 0.0 && minimum < 1.0e8 ? minimum : 0.0, maximum);
    made->computeNormals(normalsOnTheFly ? 1.0f : Object::getHeightExaggeration(), 80);
    made->computeViewPosition();
    PosableStateBase* posable = getPosableState();
    DottedAddress* node = posable ? posable->getAddress() : nullptr;
    const std::string own = node ? node->getName() : getName();
    char name[512];
    std::snprintf(name, sizeof name, "%s_copy_%d_%d", own.c_str(), c0, r0);
    made->setName(name);
    scene->AddObject(made, nullptr);
    if (TextureMap* texture = scene->FindTexture("default"))
        made->setTexture(texture);
    return made;
}

bool Zelk::saveBesideScene(const std::filesystem::path& sceneFile, std::set<std::filesystem::path>& written,
                           std::string& error) {
    if (!getFileName().empty() || !netcdfVariable.empty() || heights.empty())
        return true;
    // Only letters, digits, '-' and '_' of the name: it must stay one file
    // name beside the scene.
    std::string name = getName().empty() ? std::string("tile") : getName();
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_')
            c = '_';
    std::error_code failed;
    const std::filesystem::path folder = std::filesystem::absolute(sceneFile, failed).parent_path();
    if (failed) {
        error = "the folder of the scene cannot be found: " + failed.message();
        return false;
    }
    std::string stem = sceneFile.stem().string() + "." + name;
    // Whatever the scene's name, the tile's stays one the system takes:
    // room for the counter and the extension, cut between characters.
    constexpr std::size_t longestStem = 255 - std::char_traits<char>::length("_999999.zelk");
    if (stem.size() > longestStem) {
        std::size_t kept = longestStem;
        while (kept > 0 && (static_cast<unsigned char>(stem[kept]) & 0xC0) == 0x80)
            --kept;
        stem.resize(kept);
    }
    std::filesystem::path target = folder / (stem + ".zelk");
    // Two tiles of one name keep a file each, in this save or an earlier
    // one: a file already there holds another tile's grid (a tile saved
    // here once names its file and never comes back), never this one's.
    auto taken = [&](const std::filesystem::path& path) {
        std::error_code unknown;
        return written.count(path) != 0 || std::filesystem::is_regular_file(path, unknown);
    };
    for (int k = 2; taken(target); ++k)
        target = folder / (stem + "_" + std::to_string(k) + ".zelk");
    if (SaveAs(target) != 0) {
        setFileName({});
        error = "the grid of " + getName() + " cannot be written to " + target.string();
        return false;
    }
    written.insert(target);
    return true;
}

// --- the rubber band ---

void Zelk::setRubberBand(Object* band) {
    if (band == rubberBand.get())
        return;
    auto* box = dynamic_cast<RubberBandObject*>(band);
    rubberBand = box;
    if (!box)
        return;
    double p[3];
    copyPosition(p);
    const double east = p[0] + cols * double(cellSize), north = p[1] + rows * double(cellSize);
    box->setEndPosition(0, p[0], p[1], bounds.b + p[2] + cellSize);
    box->setEndPosition(1, east, north, bounds.t + p[2]);
    box->setLimits(p[0], east, p[1], north, cellSize);
    box->setBaseOffset(true);
    box->show(-1);
    Object::selectObject(box, false);
}

bool Zelk::getSelection(int& firstColumn, int& firstRow, int& endColumn, int& endRow) {
    RubberBandObject* box = rubberBand.get();
    if (!box || !(cellSize > 0.0f))
        return false;
    double p[3];
    copyPosition(p);
    const double* a = box->getEndPosition(0);
    const double ax = a[0], ay = a[1];
    const double* b = box->getEndPosition(1);
    // The band's ends stand on the tile's nodes: the node nearest each end,
    // as an end a hair short of its node (the sum that placed it rounds)
    // truncates to the cell before.
    const auto index = [&](double v, double o) {
        return static_cast<int>(
            std::clamp<long long>(cellIndex(std::round((v - o) / cellSize)), -2000000000LL, 2000000000LL));
    };
    firstColumn = index(ax, p[0]);
    endColumn = index(b[0], p[0]);
    firstRow = index(ay, p[1]);
    endRow = index(b[1], p[1]);
    if (firstColumn > endColumn)
        std::swap(firstColumn, endColumn);
    if (firstRow > endRow)
        std::swap(firstRow, endRow);
    return true;
}

void Zelk::copySelection() {
    int c0, r0, c1, r1;
    if (getSelection(c0, r0, c1, r1))
        copy(c0, r0, c1, r1);
}

void Zelk::flipSelection(bool hide) {
    int c0, r0, c1, r1;
    if (!getSelection(c0, r0, c1, r1) || heights.empty())
        return;
    c0 = std::max(c0, 0);
    r0 = std::max(r0, 0);
    c1 = std::min(c1, cols);
    r1 = std::min(r1, rows);
    bool flipped = false;
    for (int r = r0; r < r1; ++r)
        for (int c = c0; c < c1; ++c) {
            float& v = heightRows[r][c];
            if (hide ? v > 0.0f : v < 0.0f) {
                v = -v;
                flipped = true;
            }
        }
    // The user hid the block: its cells stay hidden whatever finer tile
    // they were hidden for before, and that tile's leaving shows none.
    if (hide && c0 < c1 && r0 < r1)
        for (HolesFor& holes : holesFor) {
            auto inBlock = [&](uint32_t k) {
                const long long r = k / cols, c = k % cols;
                return r >= r0 && r < r1 && c >= c0 && c < c1;
            };
            holes.cells.erase(std::remove_if(holes.cells.begin(), holes.cells.end(), inBlock),
                              holes.cells.end());
        }
    if (flipped) {
        dataChanged();
        setModified(true);
    }
    raiseEvent(objectChangedEvent());
}

void Zelk::hideSelection() { flipSelection(true); }

void Zelk::restoreSelection() { flipSelection(false); }

// --- queries ---

double Zelk::getValue(double x, double y, float w, int mode) {
    if (heights.empty() || !(cellSize > 0.0f))
        return NO_VALUE;
    double origin[3];
    copyPosition(origin);
    const long long firstColumn = std::max(0LL, cellIndex(std::trunc((x - origin[0] - w) / cellSize)));
    const long long lastColumn = std::min<long long>(cols - 1, cellIndex(std::trunc((x - origin[0] + w) / cellSize)));
    const long long firstRow = std::max(0LL, cellIndex(std::trunc((y - origin[1] - w) / cellSize)));
    const long long lastRow = std::min<long long>(rows - 1, cellIndex(std::trunc((y - origin[1] + w) / cellSize)));
    // A range of one index is a block of one cell.
    if (firstColumn > lastColumn || firstRow > lastRow)
        return NO_VALUE;
    double acc = NO_VALUE;
    long long counted = 0;
    for (long long r = firstRow; r <= lastRow; ++r)
        for (long long c = firstColumn; c <= lastColumn; ++c) {
            const double v = heightRows[r][c];
            if (!(v > 0.0))
                continue;
            if (counted == 0)
                acc = v;
            else if (mode == 1)
                acc = std::min(acc, v);
            else if (mode == 2)
                acc += v;
            else
                acc = std::max(acc, v);
            ++counted;
        }
    if (counted == 0)
        return NO_VALUE;
    if (mode == 2)
        acc /= double(counted);
    return (acc + origin[2]) * tileScale();
}

// --- information ---

void Zelk::info(int, const char**) {
    Scene3D* scene = Scene3D::instance();
    if (!scene)
        return;
    double p[3];
    copyPosition(p);
    const std::string file = getFileName().empty() ? std::string("<none>") : getFileName().generic_string();
    TextureMap* own = getOwnTexture();
    const std::string texture = own ? own->getName() : std::string("<default>");
    char text[160];
    scene->appendObjectInfo("Type:\t" + typeName() + "\n", false);
    scene->appendObjectInfo("Name:\t" + getName() + "\n", false);
    scene->appendObjectInfo("File:\t" + file + "\n", false);
    std::snprintf(text, sizeof text, "GeoRef:\t%f, %f, %f\n", p[0], p[1], p[2]);
    scene->appendObjectInfo(text, false);
    std::snprintf(text, sizeof text, "Row x Col:  %i x %i\n", rows, cols);
    scene->appendObjectInfo(text, false);
    std::snprintf(text, sizeof text, "Resolution: %.2f m\n", cellSize);
    scene->appendObjectInfo(text, false);
    const double area = double(rows - 1) * double(cols - 1) * double(cellSize) * double(cellSize) / 1.0e6;
    std::snprintf(text, sizeof text, "Area:\t%.2f sq.km\n", area);
    scene->appendObjectInfo(text, false);
    scene->appendObjectInfo("Texture:" + texture + "\n", false);
    scene->appendObjectInfo("--------------------\n", false);
}

// --- sub-commands ---

// <tile> fuse | restore | getat x y [data] | copy [c0 [r0 [c1 [r1]]]] |
// rubberband: the editing sub-commands; getat answers a height (or the
// nearest cell's x y and alternate value), copy the new tile's address or
// "{}", the others nothing. 1 when the words are not understood.
int Zelk::performEditing(int argc, const char** argv, Tcl_Interp* interp) {
    const char* word = argv[0];
    if (std::strcmp(word, "fuse") == 0) {
        if (Scene3D* scene = Scene3D::instance())
            scene->objectAdded(this);
        raiseEvent(sceneChangedEvent());
        return TCL_OK;
    }
    if (std::strcmp(word, "restore") == 0) {
        restoreHoles();
        return TCL_OK;
    }
    if (std::strcmp(word, "getat") == 0) {
        if (argc < 3) {
            Tcl_AppendResult(interp, "usage: getat <x> <y>", nullptr);
            return TCL_ERROR;
        }
        double x = 0, y = 0;
        if (!leadingDouble(interp, word, argv[1], -DBL_MAX, DBL_MAX, x) ||
            !leadingDouble(interp, word, argv[2], -DBL_MAX, DBL_MAX, y))
            return TCL_ERROR;
        char text[256];
        if (argc == 4 && std::strcmp(argv[3], "data") == 0) {
            // Without data there (or without the layer) the asked place.
            double record[3] = {x, y, NO_VALUE};
            getHeight(x, y, record, true);
            std::snprintf(text, sizeof text, "%f %f %f", record[0], record[1], record[2]);
        } else {
            std::snprintf(text, sizeof text, "%f", getHeight(x, y, nullptr, false));
        }
        Tcl_SetObjResult(interp, Tcl_NewStringObj(text, -1));
        return TCL_OK;
    }
    if (std::strcmp(word, "copy") == 0) {
        // First column and row, last column and row (-1: to the end).
        int corners[4] = {0, 0, -1, -1};
        for (int i = 1; i < argc && i <= 4; ++i)
            if (!leadingInt(interp, word, argv[i], INT_MIN, INT_MAX, corners[i - 1]))
                return TCL_ERROR;
        const int c0 = corners[0], r0 = corners[1], c1 = corners[2], r1 = corners[3];
        Zelk* made = copy(c0, r0, c1, r1);
        PosableStateBase* posable = made ? made->getPosableState() : nullptr;
        DottedAddress* node = posable ? posable->getAddress() : nullptr;
        Tcl_SetObjResult(interp, Tcl_NewStringObj(node ? node->getFullName().c_str() : "{}", -1));
        return TCL_OK;
    }
    if (std::strcmp(word, "rubberband") == 0) {
        if (!rubberbandInteractor) {
            Tcl_AppendResult(interp, "rubberband: the program has no rubber-band interactor", nullptr);
            return TCL_ERROR;
        }
        if (!rubberbandInteractor->setTarget(this)) {
            Tcl_AppendResult(interp, "rubberband: the band cannot be made (no RubberBandObject type)", nullptr);
            return TCL_ERROR;
        }
        return TCL_OK;
    }
    return -1;
}
