// Editing terrain tiles as a user does: a finer tile added to the scene
// fuses into a coarser one, restore brings the holes back, the rubber band
// hides, restores and copies a block through the real interactor and its
// keys, and the queries and information lines answer through `tq
// tellObject` in a real interpreter.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/ProgramWide.h"
#include "engine/events/Event.h"
#include "engine/events/InputMediator.h"
#include "engine/scene/ObjectCollection.h"
#include "interactors/RubberbandInteractor.h"
#include "objects/RubberBandObject.h"
#include "objects/Zelk.h"
#include "tests/objects/ObjectsTestSupport.h"

using namespace objects_test;

namespace {

// A full grid file: rows given south first, each row's values west first.
std::string editGridText(int cols, int rows, double cell, double x, double y, const std::vector<float>& values,
                         const std::string& extra = "") {
    std::ostringstream text;
    text.precision(17);
    text << "BEGIN ZELK 1.1\nCOLS_ROWS " << cols << " " << rows << "\nCELLSIZE " << cell
         << "\nSHAPE FULLGRID\n" << extra << "LOCAL_ORIGIN " << x << " " << y << " 0\n";
    for (float v : values)
        text << v << "\n";
    return text.str();
}

std::set<std::pair<int, int>> hiddenCells(const Zelk& tile) {
    std::set<std::pair<int, int>> cells;
    for (int r = 0; r < tile.getRows(); ++r)
        for (int c = 0; c < tile.getCols(); ++c)
            if (tile.getCellValue(c, r) < 0)
                cells.insert({c, r});
    return cells;
}

// The block of columns 1 to 2 and rows 1 to 2 copied from the 4 x 3 survey
// tile at (100, 200) whose cell (1, 1) is hidden.
void expectSurveyBlock(Zelk& block) {
    EXPECT_EQ(block.getCols(), 2);
    EXPECT_EQ(block.getRows(), 2);
    EXPECT_EQ(block.getCellValue(0, 0), -6.0f);
    EXPECT_EQ(block.getCellValue(1, 1), 11.0f);
    EXPECT_DOUBLE_EQ(block.getPositionAxis(0), 110.0);
    EXPECT_DOUBLE_EQ(block.getPositionAxis(1), 210.0);
}

class ZelkEditing : public ::testing::Test {
protected:
    void TearDown() override { tcl.clear(); }
    // A tile loaded from its file and added to the scene (the scene keeps it).
    Zelk* add(const std::string& name, const std::string& text) {
        Loaded loaded = loadTile(folder.write(name + ".zelk", text));
        EXPECT_EQ(loaded.code, 0) << loaded.err;
        if (!loaded.tile)
            return nullptr;
        loaded.tile->setName(name);
        tcl.scene.AddObject(loaded.tile, tcl.tcl);
        return loaded.tile;
    }
    Zelk* flat(const std::string& name, int cols, int rows, double cell, double x, double y, float value) {
        return add(name, editGridText(cols, rows, cell, x, y, std::vector<float>(size_t(cols) * rows, value)));
    }
    int tell(const std::string& name, const std::string& words) {
        return tcl.eval("tq tellObject " + name + " " + words);
    }

    ScratchFolder folder;
    TclScene tcl;
};

}  // namespace

TEST_F(ZelkEditing, FusingHidesCoarseCellsUnderFinerDataByTheRatio) {
    // Direct mode (ratio 20 and 2.5): any fine data over a coarse cell's
    // node hides it; the fine tile lies around node (1, 1) only.
    {
        Zelk* coarse = flat("coarse20", 4, 4, 20, 0, 0, 10);
        flat("fine20", 5, 5, 1, 18, 18, 5);
        coarse->objectAdded(tcl.scene.findObjectByName("fine20"));
        EXPECT_EQ(hiddenCells(*coarse), (std::set<std::pair<int, int>>{{1, 1}}));
    }
    {
        Zelk* coarse = flat("coarse10", 4, 4, 10, 0, 0, 10);
        // Corners at x = 6, 10, 14 (ratio 2.5): nodes 1 (6 and 10) and 1 (14).
        flat("fine4", 3, 1, 4, 6, 10, 5);
        coarse->objectAdded(tcl.scene.findObjectByName("fine4"));
        EXPECT_EQ(hiddenCells(*coarse), (std::set<std::pair<int, int>>{{1, 1}}));
    }
    // Counting mode (ratio 4): a coarse cell is hidden only when its 16
    // fine cells and its neighbours' hold data. The fine tile covers the
    // nodes 0 to 3 in both directions, one fine cell empty under node (0, 3).
    Zelk* coarse = flat("coarse4", 6, 6, 4, 0, 0, 10);
    std::vector<float> fine(16 * 16, 3.0f);
    fine[size_t(13) * 16 + 1] = 0.0f;  // row 13 (y = 11), column 1 (x = -1): node (0, 3)
    add("fine1", editGridText(16, 16, 1, -2, -2, fine));
    coarse->objectAdded(tcl.scene.findObjectByName("fine1"));
    // Complete and with complete neighbours: columns and rows 0 to 2, but
    // not (0, 2), whose north neighbour (0, 3) misses a fine cell.
    std::set<std::pair<int, int>> expected;
    for (int r = 0; r <= 2; ++r)
        for (int c = 0; c <= 2; ++c)
            if (!(c == 0 && r == 2))
                expected.insert({c, r});
    EXPECT_EQ(hiddenCells(*coarse), expected);

    // Equal or coarser tiles never fuse, nor does a tile into itself.
    Zelk* same = flat("same", 4, 4, 4, 0, 0, 10);
    same->objectAdded(tcl.scene.findObjectByName("coarse4"));
    same->objectAdded(same);
    coarse->objectAdded(tcl.scene.findObjectByName("coarse20"));
    EXPECT_TRUE(hiddenCells(*same).empty());
    EXPECT_EQ(hiddenCells(*coarse), expected);
}

TEST_F(ZelkEditing, FusingCountsWhereTheRatioIsWholeOnlyToWithinRounding) {
    // Ratios whole in decimal but not in float: each fine tile covers the
    // coarse nodes 0 to 3 whole, so counting hides nodes 0 to 2 (node 3
    // has an open neighbour) and leaves no hole at the fine tile's edge,
    // where direct mode would hide node 3 too.
    struct Case {
        const char* what;
        double coarse, fine;
        int ratio;
    };
    const Case cases[] = {
        {"0.3 / 0.1", 0.3, 0.1, 3},
        {"0.5 / 0.1", 0.5, 0.1, 5},
        {"0.25 / 0.05", 0.25, 0.05, 5},
        {"3 / 1 arc-seconds in degrees", 3.0 / 3600, 1.0 / 3600, 3},
    };
    std::set<std::pair<int, int>> expected;
    for (int r = 0; r <= 2; ++r)
        for (int c = 0; c <= 2; ++c)
            expected.insert({c, r});
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string coarseName = "ratioCoarse" + std::to_string(n), fineName = "ratioFine" + std::to_string(n);
        // Each case in a place of its own, away from the others' tiles.
        const double x = 1000.0 * ++n;
        Zelk* coarse = flat(coarseName, 6, 6, c.coarse, x, 0, 10);
        const double start = -(c.ratio / 2) * c.fine;
        flat(fineName, 4 * c.ratio, 4 * c.ratio, c.fine, x + start, start, 5);
        coarse->objectAdded(tcl.scene.findObjectByName(fineName));
        EXPECT_EQ(hiddenCells(*coarse), expected);
    }
}

TEST_F(ZelkEditing, FusingDegreeGridsHidesTheCellsUnderTheFineDataExactly) {
    // Cells of a hundredth of a degree; a fine tile of 0.0004 degrees (a
    // ratio of 25: direct mode) sits on node (5, 5). Corners truncated to
    // whole degrees would land on node 0.
    Zelk* coarse = flat("geoCoarse", 10, 10, 0.01, -70.5, 42.1, 10);
    flat("geoFine", 3, 3, 0.0004, -70.5 + 5 * 0.01 - 0.0004, 42.1 + 5 * 0.01 - 0.0004, 5);
    EXPECT_EQ(tell("geoFine", "fuse"), TCL_OK);
    EXPECT_EQ(hiddenCells(*coarse), (std::set<std::pair<int, int>>{{5, 5}}));
    EXPECT_EQ(tell("geoCoarse", "restore"), TCL_OK);
    EXPECT_TRUE(hiddenCells(*coarse).empty());
    EXPECT_FLOAT_EQ(coarse->getCellValue(5, 5), 10.0f);
}

TEST_F(ZelkEditing, GetValueOverBlocksAndGetatAnswersAsText) {
    // 4 x 3 cells of 10 m at (100, 200, 5); alternate values offset by 100.
    std::string text = "BEGIN ZELK 1.1\nCOLS_ROWS 4 3\nCELLSIZE 10\nSHAPE PARTIAL\nUSE_ALTERNATE_DATA OFFSET 100\n"
                       "LOCAL_ORIGIN 100 200 5\n";
    const float values[3][4] = {{1, 2, 3, 4}, {5, 0, 7, 8}, {9, 10, 11, 12}};
    for (int r = 0; r < 3; ++r) {
        text += "0 4\n";
        for (int c = 0; c < 4; ++c)
            text += std::to_string(values[r][c]) + " " + std::to_string(c * 10 + r + 0.5) + "\n";
    }
    Zelk* tile = add("values", text);
    ASSERT_NE(tile, nullptr);
    struct Case {
        double x, y;
        float w;
        int mode;
        double expected;
    };
    const Case cases[] = {
        // One cell (a range of one index each way) is a block of one cell.
        {105, 205, 0, 0, 1 + 5},
        {125, 215, 2, 0, 7 + 5},
        // Columns 0-1, rows 0-1 (the empty cell does not count).
        {110, 210, 5, 0, 5 + 5},
        {110, 210, 5, 1, 1 + 5},
        {110, 210, 5, 2, (1 + 2 + 5) / 3.0 + 5},
        // Only the empty cell: no data, the marker itself.
        {115, 215, 1, 0, Object::NO_VALUE},
        // Outside the grid.
        {50, 50, 1, 0, Object::NO_VALUE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + " " + std::to_string(c.y) + " w " + std::to_string(c.w));
        EXPECT_NEAR(tile->getValue(c.x, c.y, c.w, c.mode), c.expected, 1e-4);
    }
    // The collection passes the width and the mode on.
    EXPECT_NEAR(tcl.scene.getRoot()->getValue(110, 210, 5, 1), 6.0, 1e-4);

    struct Words {
        const char* words;
        int code;
        const char* result;
    };
    const Words table[] = {
        {"getat", TCL_ERROR, "usage: getat <x> <y>"},
        {"getat 100", TCL_ERROR, "usage: getat <x> <y>"},
        // Interpolation needs four corners with data: not at (100, 200),
        // where cell (1, 1) is empty; at (120, 200) the corner's value.
        {"getat 100 200", TCL_OK, "-10000000.000000"},
        {"getat 120 200", TCL_OK, "8.000000"},
        {"getat 115 215", TCL_OK, "-10000000.000000"},
        // The nearest cell's place and its alternate value less the offset.
        {"getat 121 218 data", TCL_OK, "120.000000 220.000000 22.500000"},
        // No data in the nearest cell: the asked place and the marker.
        {"getat 111 209 data", TCL_OK, "111.000000 209.000000 -10000000.000000"},
        // The last column (fraction below 0.00001) is used twice.
        {"getat 130 200", TCL_OK, "9.000000"},
        {"getat 130 220", TCL_OK, "17.000000"},
    };
    for (const Words& w : table) {
        SCOPED_TRACE(w.words);
        EXPECT_EQ(tell("values", w.words), w.code);
        EXPECT_EQ(tcl.result, w.result);
    }
    // A tile without an alternate layer answers the asked place too.
    flat("plain", 2, 2, 10, 0, 0, 3);
    EXPECT_EQ(tell("plain", "getat 1 1 data"), TCL_OK);
    EXPECT_EQ(tcl.result, "1.000000 1.000000 -10000000.000000");
}

TEST_F(ZelkEditing, CopyMakesANewTileNamedForItsBlock) {
    // Cell (1, 1) is hidden: it stays hidden in the copy.
    std::string text = "BEGIN ZELK 1.1\nCOLS_ROWS 4 3\nCELLSIZE 10\nSHAPE FULLGRID\nSHADE_EXAGGERATION 3\n"
                       "USE_ALTERNATE_DATA OFFSET 1\nLOCAL_ORIGIN 100 200 7\n1 2 3 4\n5 -6 7 8\n9 10 11 12\n";
    Zelk* tile = add("survey", text);
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(tell("survey", "copy"), TCL_OK);
    EXPECT_EQ(tcl.result, ".Posable.Object.survey_copy_0_0");
    auto* whole = dynamic_cast<Zelk*>(tcl.scene.findObjectByName("survey_copy_0_0"));
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(whole->getCols(), 4);
    EXPECT_EQ(whole->getRows(), 3);
    EXPECT_EQ(whole->getCellValue(1, 1), -6.0f);
    EXPECT_FLOAT_EQ(whole->getShadeExaggeration(), 3.0f);
    EXPECT_FALSE(whole->usesAlternateData());
    EXPECT_EQ(whole->getBounds().b, 1.0);
    EXPECT_EQ(whole->getBounds().t, 12.0);

    // A block: columns 1 to 2, rows 1 to the end, placed on its first cell.
    EXPECT_EQ(tell("survey", "copy 1 1 2"), TCL_OK);
    EXPECT_EQ(tcl.result, ".Posable.Object.survey_copy_1_1");
    auto* block = dynamic_cast<Zelk*>(tcl.scene.findObjectByName("survey_copy_1_1"));
    ASSERT_NE(block, nullptr);
    expectSurveyBlock(*block);
    EXPECT_DOUBLE_EQ(block->getPositionAxis(2), 7.0);

    // A first column or row outside the grid copies nothing.
    for (const char* words : {"copy -1", "copy 4", "copy 0 3", "copy 0 -2"}) {
        SCOPED_TRACE(words);
        EXPECT_EQ(tell("survey", words), TCL_OK);
        EXPECT_EQ(tcl.result, "{}");
    }
}

TEST_F(ZelkEditing, ACopySavedWithTheSceneKeepsItsGridBesideItAndLoadsBack) {
    const std::vector<float> values = {1, 2, 3, 4, 5, -6, 7, 8, 9, 10, 11, 12};
    ASSERT_NE(add("survey", editGridText(4, 3, 10, 100, 200, values)), nullptr);
    ASSERT_EQ(tell("survey", "copy 1 1 2 2"), TCL_OK);
    const fs::path scene = folder.path / "plans" / "harbour.tqx";
    fs::create_directories(scene.parent_path());

    // A folder where the grid would go: the grid cannot be written, and
    // the scene is refused with the grid's file named, not saved without it.
    const fs::path grid = scene.parent_path() / "harbour.survey_copy_1_1.zelk";
    fs::create_directories(grid / "in the way");
    testing::internal::CaptureStderr();
    EXPECT_EQ(tcl.eval("tq savescene {" + scene.string() + "} {}"), TCL_ERROR);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(tcl.result, "Can't save " + scene.string() + ": the grid of survey_copy_1_1 cannot be written to " +
                              grid.string());
    EXPECT_FALSE(fs::exists(scene));
    fs::remove_all(grid);

    ASSERT_EQ(tcl.eval("tq savescene {" + scene.string() + "} {}"), TCL_OK) << tcl.result;
    const std::string text = readAll(scene);
    EXPECT_NE(text.find("<Object filename=\"harbour.survey_copy_1_1.zelk\" local_origin=\"110 210 0\" "
                        "label=\"survey_copy_1_1\" "),
              std::string::npos)
        << text;
    tcl.clear();
    ASSERT_EQ(tcl.eval("tq loadobject {" + scene.string() + "}"), TCL_OK) << tcl.result;
    auto* back = dynamic_cast<Zelk*>(tcl.scene.findObjectByName("survey_copy_1_1"));
    ASSERT_NE(back, nullptr);
    expectSurveyBlock(*back);
}

// A later copy of the same corner has the same name: a later save gives
// it a file of its own instead of writing over the first copy's grid.
TEST_F(ZelkEditing, ALaterCopyOfTheSameCornerSavesBesideTheFirstNotOverIt) {
    const std::vector<float> values = {1, 2, 3, 4, 5, -6, 7, 8, 9, 10, 11, 12};
    ASSERT_NE(add("survey", editGridText(4, 3, 10, 100, 200, values)), nullptr);
    const fs::path scene = folder.path / "twice" / "harbour.tqx";
    fs::create_directories(scene.parent_path());
    ASSERT_EQ(tell("survey", "copy 1 1 2 2"), TCL_OK);
    ASSERT_EQ(tcl.eval("tq savescene {" + scene.string() + "} {}"), TCL_OK) << tcl.result;
    ASSERT_EQ(tell("survey", "copy 1 1 3 2"), TCL_OK);
    ASSERT_EQ(tcl.eval("tq savescene {" + scene.string() + "} {}"), TCL_OK) << tcl.result;

    const std::string text = readAll(scene);
    EXPECT_NE(text.find("filename=\"harbour.survey_copy_1_1.zelk\""), std::string::npos) << text;
    EXPECT_NE(text.find("filename=\"harbour.survey_copy_1_1_2.zelk\""), std::string::npos) << text;
    Loaded first = loadTile(scene.parent_path() / "harbour.survey_copy_1_1.zelk");
    std::unique_ptr<Zelk> firstTile(first.tile);
    ASSERT_EQ(first.code, 0) << first.err;
    expectSurveyBlock(*firstTile);
    Loaded second = loadTile(scene.parent_path() / "harbour.survey_copy_1_1_2.zelk");
    std::unique_ptr<Zelk> secondTile(second.tile);
    ASSERT_EQ(second.code, 0) << second.err;
    EXPECT_EQ(secondTile->getCols(), 3);
    EXPECT_EQ(secondTile->getRows(), 2);
}

TEST_F(ZelkEditing, FusingAndRestoringMarkTheTileEditedSoSaveEditedWritesIt) {
    Zelk* coarse = flat("editedCoarse", 4, 4, 20, 0, 0, 10);
    flat("editedFine", 5, 5, 1, 18, 18, 5);
    const fs::path file = coarse->getFileName();
    EXPECT_EQ(tell("editedFine", "fuse"), TCL_OK);
    ASSERT_EQ(hiddenCells(*coarse), (std::set<std::pair<int, int>>{{1, 1}}));
    EXPECT_TRUE(coarse->isModified());
    ASSERT_EQ(tcl.eval("tq saveEdited"), TCL_OK) << tcl.result;
    EXPECT_FALSE(coarse->isModified());
    {
        Loaded saved = loadTile(file);
        std::unique_ptr<Zelk> tile(saved.tile);
        ASSERT_EQ(saved.code, 0) << saved.err;
        EXPECT_EQ(hiddenCells(*tile), (std::set<std::pair<int, int>>{{1, 1}}));
    }
    EXPECT_EQ(tell("editedCoarse", "restore"), TCL_OK);
    EXPECT_TRUE(coarse->isModified());
    ASSERT_EQ(tcl.eval("tq saveEdited"), TCL_OK) << tcl.result;
    Loaded saved = loadTile(file);
    std::unique_ptr<Zelk> tile(saved.tile);
    ASSERT_EQ(saved.code, 0) << saved.err;
    EXPECT_TRUE(hiddenCells(*tile).empty());
}

TEST_F(ZelkEditing, ATileDeletedFromInsideACommandHidesNothingMore) {
    // A script or handler still running inside a deleted tile may fuse
    // it: the coarse tile hides nothing for it, since nothing would give
    // the cells back.
    Zelk* coarse = flat("keptCoarse", 4, 4, 20, 0, 0, 10);
    Zelk* fine = flat("goneFine", 5, 5, 1, 18, 18, 5);
    Mortal::KeepAlive held(fine);
    fine->markForDeletion();
    const char* words[] = {"fuse"};
    EXPECT_EQ(fine->perform(1, words, tcl.tcl), TCL_OK);
    EXPECT_TRUE(hiddenCells(*coarse).empty());
}

TEST_F(ZelkEditing, InfoHandsTheNineLinesToThePanel) {
    ASSERT_EQ(tcl.eval("proc appendObjectInfo {text} {lappend ::panel $text}"), TCL_OK);
    Zelk* tile = flat("panelled", 10, 10, 20, 1000, 2000, 4);
    tile->info(0, nullptr);
    ASSERT_EQ(tcl.eval("set ::panel"), TCL_OK);
    Tcl_Obj* list = Tcl_GetObjResult(tcl.tcl);
    int count = 0;
    Tcl_Obj** lines = nullptr;
    ASSERT_EQ(Tcl_ListObjGetElements(tcl.tcl, list, &count, &lines), TCL_OK);
    const std::string file = tile->getFileName().generic_string();
    const std::vector<std::string> expected = {
        "Type:\tZelk\n",         "Name:\tpanelled\n",     "File:\t" + file + "\n",
        "GeoRef:\t1000.000000, 2000.000000, 0.000000\n", "Row x Col:  10 x 10\n", "Resolution: 20.00 m\n",
        "Area:\t0.03 sq.km\n",    "Texture:<default>\n",   "--------------------\n"};
    ASSERT_EQ(count, int(expected.size()));
    for (int i = 0; i < count; ++i)
        EXPECT_EQ(Tcl_GetString(lines[i]), expected[i]);
}

// ---------------------------------------------------------------------------
// The rubber band, through the program's interactor and its keys

class ZelkBand : public ZelkEditing {
protected:
    void SetUp() override {
        saved = rubberbandInteractor;
        rubberbandInteractor = &band;
    }
    void TearDown() override {
        tcl.clear();
        InputMediator::getInternal()->remove(&band, -1);
        rubberbandInteractor = saved;
    }
    int key(char c) {
        const int type = EventCode::FromWindow | EventCode::KeyDown;
        Event event(type);
        event.data = EventValue(int(c));
        event.modifier = EventValue(0);
        return InputMediator::getInternal()->HandleInput(type, &event);
    }
    RubberbandInteractor* saved = nullptr;
    RubberbandInteractor band;
};

TEST_F(ZelkBand, TheKeysHideRestoreAndCopyTheSelectedBlock) {
    Zelk* tile = flat("banded", 6, 5, 10, 100, 200, 4);
    ASSERT_EQ(tell("banded", "rubberband"), TCL_OK) << tcl.result;
    RubberBandObject* box = tile->getRubberBand();
    ASSERT_NE(box, nullptr);
    // Placed on the tile: from its south-west corner to its north-east.
    EXPECT_DOUBLE_EQ(box->getEndPosition(1)[0], 160.0);
    EXPECT_DOUBLE_EQ(box->getEndPosition(1)[1], 250.0);
    // Cells 1 to 3 (before 4) across, 1 to 2 (before 3) up.
    box->setEndPosition(0, 110, 210, 0);
    box->setEndPosition(1, 140, 230, 0);
    int c0, r0, c1, r1;
    ASSERT_TRUE(tile->getSelection(c0, r0, c1, r1));
    EXPECT_EQ(std::vector<int>({c0, r0, c1, r1}), std::vector<int>({1, 1, 4, 3}));

    key('h');
    std::set<std::pair<int, int>> block;
    for (int r = 1; r < 3; ++r)
        for (int c = 1; c < 4; ++c)
            block.insert({c, r});
    EXPECT_EQ(hiddenCells(*tile), block);
    // An edit saveEdited writes.
    EXPECT_TRUE(tile->isModified());
    // A plain key ends the selection: the band is taken back.
    EXPECT_EQ(tile->getRubberBand(), nullptr);

    ASSERT_EQ(tell("banded", "rubberband"), TCL_OK);
    box = tile->getRubberBand();
    box->setEndPosition(0, 120, 220, 0);
    box->setEndPosition(1, 140, 230, 0);
    key('r');
    block.erase({2, 2});
    block.erase({3, 2});
    EXPECT_EQ(hiddenCells(*tile), block);

    // Copy includes the far corner's column and row.
    ASSERT_EQ(tell("banded", "rubberband"), TCL_OK);
    box = tile->getRubberBand();
    box->setEndPosition(0, 110, 210, 0);
    box->setEndPosition(1, 130, 230, 0);
    key('c');
    auto* copied = dynamic_cast<Zelk*>(tcl.scene.findObjectByName("banded_copy_1_1"));
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->getCols(), 3);
    EXPECT_EQ(copied->getRows(), 3);
    EXPECT_EQ(copied->getCellValue(0, 0), -4.0f);
    EXPECT_EQ(copied->getCellValue(2, 2), 4.0f);

    // Restore also shows what the band hid.
    EXPECT_EQ(tell("banded", "restore"), TCL_OK);
    EXPECT_TRUE(hiddenCells(*tile).empty());

    // A band one column wide hides nothing.
    ASSERT_EQ(tell("banded", "rubberband"), TCL_OK);
    box = tile->getRubberBand();
    box->setEndPosition(0, 120, 200, 0);
    box->setEndPosition(1, 120, 240, 0);
    key('h');
    EXPECT_TRUE(hiddenCells(*tile).empty());
}

TEST_F(ZelkBand, DeletingTheTileThatHoldsTheBandLeavesTheInteractorNoTarget) {
    Zelk* tile = flat("doomed", 3, 3, 10, 0, 0, 4);
    ASSERT_EQ(tell("doomed", "rubberband"), TCL_OK);
    EXPECT_EQ(band.getTarget(), static_cast<RubberBandTile*>(tile));
    EXPECT_EQ(tcl.eval("tq deleteobject " + std::to_string(tile->getId())), TCL_OK) << tcl.result;
    // Gone in the next idle pass.
    tcl.scene.getRoot()->removeObject();
    EXPECT_EQ(band.getTarget(), nullptr);
    // The keys reach no tile, and nothing breaks.
    key('h');
    key('c');
    EXPECT_EQ(band.getTarget(), nullptr);
}
