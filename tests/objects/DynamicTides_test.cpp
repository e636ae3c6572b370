// Tide objects read from real scene elements and files: the grid order of
// the offset and multiplier files, the choice between the raw and the
// predicted series, series ends and steps, and the sub-commands through a
// real interpreter, the web fetch included.

#include <gtest/gtest.h>

#include <tcl.h>

#include <cmath>
#include <limits>
#include <string>

#include "kelp/Xml.h"
#include "objects/DynamicTides.h"
#include "tests/objects/ObjectsTestSupport.h"

using namespace objects_test;

namespace {

const double now = std::numeric_limits<double>::quiet_NaN();

// A 3 by 2 grid of 10 m cells; offsets in minutes, north-west first.
class TidesFixture : public ::testing::Test {
protected:
    void SetUp() override {
        folder.write("off.txt", "1 2 3\n4 5 30\n");
        folder.write("mul.txt", "1 0.5 2\n1 1 1\n");
        // Raw: 0..400 s in 100 s steps; predicted: 200..1200 s.
        folder.write("raw.txt", "4 0 100\n1 2 3 4\n");
        folder.write("pred.txt", "5 200 200\n10 20 30 40 50\n");
    }
    DynamicTides* load(const std::string& attributes, std::string* err = nullptr) {
        kelp::Xml xml("<Object type=\"DynamicTides\" label=\"harbour\" " + attributes + "/>", kelp::Xml::Text);
        auto* tides = new DynamicTides();
        testing::internal::CaptureStderr();
        Object* loaded = tides->LoadXML(xml, folder.path.string());
        const std::string text = testing::internal::GetCapturedStderr();
        if (err)
            *err = text;
        return static_cast<DynamicTides*>(loaded);
    }
    DynamicTides* loadAll() {
        return load("width=\"3\" height=\"2\" spacing=\"10\" offset_file=\"off.txt\" multiplier_file=\"mul.txt\" "
                    "raw_file=\"raw.txt\" predicted_file=\"pred.txt\"");
    }
    ScratchFolder folder;
};

}  // namespace

TEST_F(TidesFixture, GridFilesRunFromTheNorthWestCellAndOffsetsAreMinutes) {
    DynamicTides* tides = loadAll();
    ASSERT_NE(tides, nullptr);
    float offset = 0, multiplier = 0;
    // Row 1 (north) holds the file's first line.
    tides->getCellParametersAt(0, 1, offset, multiplier);
    EXPECT_EQ(offset, 60.0f);
    EXPECT_EQ(multiplier, 1.0f);
    tides->getCellParametersAt(2, 1, offset, multiplier);
    EXPECT_EQ(offset, 180.0f);
    EXPECT_EQ(multiplier, 2.0f);
    tides->getCellParametersAt(2, 0, offset, multiplier);
    EXPECT_EQ(offset, 1800.0f);
    tides->getCellParametersAt(3, 0, offset, multiplier);
    EXPECT_EQ(offset, 0.0f);
    EXPECT_EQ(multiplier, 0.0f);
    // World positions: half a cell west of the origin is column 0, one
    // and a half cells west is outside.
    tides->getCellParameters(-5, 15, offset, multiplier);
    EXPECT_EQ(offset, 60.0f);
    EXPECT_EQ(tides->getTide(-15, 15, 60 + 50), 0.0f);
    EXPECT_EQ(tides->getTide(-5, 15, 60 + 50), 1.0f);
    delete tides;
}

TEST_F(TidesFixture, RawWinsOverPredictedAndNothingLiesOutsideBoth) {
    DynamicTides* tides = loadAll();
    ASSERT_NE(tides, nullptr);
    struct Case {
        double t;
        float tide;
    };
    // Cell (0, 0): offset 240 s (4 minutes), multiplier 1.
    const Case cases[] = {
        {239, 0.0f},    // before both series
        {240, 1.0f},    // the raw start
        {340, 2.0f},    // raw sample 1
        {539, 3.0f},    // raw 2 though the predicted series covers it too
        {640, 4.0f},    // the raw end takes the last raw sample
        {641, 20.0f},   // after the raw end: predicted (401 s is in sample 1)
        {1440, 50.0f},  // the predicted end: its last sample
        {1441, 0.0f},   // after both
    };
    for (const Case& c : cases)
        EXPECT_EQ(tides->getTideAtCell(0, 0, c.t), c.tide) << c.t;
    // Half the multiplier halves the tide; 30 minutes offset shifts it.
    EXPECT_EQ(tides->getTideAtCell(1, 1, 120 + 100), 1.0f);
    EXPECT_EQ(tides->getTideAtCell(2, 0, 1800 + 300), 4.0f);
    // NaN is the time last given to the idle step.
    tides->Idle(240 + 150);
    EXPECT_EQ(tides->getTideAtCell(0, 0, now), 2.0f);
    EXPECT_EQ(tides->getTideFor(240.0f, 1.0f, now), 2.0f);
    EXPECT_EQ(tides->getTideAtCell(-1, 0, now), 0.0f);
    // The time range spans both series.
    EXPECT_EQ(tides->getBounds().start, 0.0);
    EXPECT_EQ(tides->getBounds().end, 1200.0);
    delete tides;
}

TEST_F(TidesFixture, PresentDayTimesKeepTheirSeconds) {
    // A series starting at 2026-12-14 in Unix seconds, one sample a minute.
    const double start = 1797206400.0;
    folder.write("day.txt", "3 " + std::to_string(start) + " 60\n7 8 9\n");
    DynamicTides* tides = load("width=\"3\" height=\"2\" spacing=\"10\" offset_file=\"off.txt\" "
                               "multiplier_file=\"mul.txt\" raw_file=\"day.txt\"");
    ASSERT_NE(tides, nullptr);
    // Cell (0, 1): offset 60 s. A float would lose up to 128 s here.
    EXPECT_EQ(tides->getTideAtCell(0, 1, start + 60 + 59), 7.0f);
    EXPECT_EQ(tides->getTideAtCell(0, 1, start + 60 + 60), 8.0f);
    EXPECT_EQ(tides->getTideAtCell(0, 1, start + 60 - 1), 0.0f);
    delete tides;
}

TEST_F(TidesFixture, SeriesFilesThatCannotServeAreRefusedOrCut) {
    DynamicTides* tides = loadAll();
    ASSERT_NE(tides, nullptr);
    struct Case {
        const char* what;
        const char* text;
        int code;
        int count;
    };
    const Case cases[] = {
        {"step zero", "3 0 0\n1 2 3\n", 1, 4},
        {"negative step", "3 0 -5\n1 2 3\n", 1, 4},
        {"negative count", "-3 0 5\n", 1, 4},
        {"count beyond the cap", "999999999999 0 5\n1\n", 1, 4},
        {"no header", "x\n", 1, 4},
        {"fewer values than the count", "10 0 50\n1 2\n", 0, 2},
        {"more values than the count", "2 0 50\n1 2 3 4\n", 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        folder.write("bad.txt", c.text);
        testing::internal::CaptureStderr();
        EXPECT_EQ(tides->readRawTides((folder.path / "bad.txt").string()), c.code);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(tides->getRawCount(), c.count);
        if (c.code == 1)
            continue;
        // Restore the four-sample series for the next case.
        tides->readRawTides((folder.path / "raw.txt").string());
    }
    // A cut series ends after its last value: 2 samples of 50 s.
    folder.write("bad.txt", "10 0 50\n1 2\n");
    tides->readRawTides((folder.path / "bad.txt").string());
    EXPECT_EQ(tides->getTideAtCell(0, 0, 240 + 99), 2.0f);
    EXPECT_EQ(tides->getTideAtCell(0, 0, 240 + 101), 0.0f);
    EXPECT_EQ(tides->getTideAtCell(0, 0, 240 + 201), 10.0f);  // the predicted series
    testing::internal::CaptureStderr();
    EXPECT_EQ(tides->readRawTides((folder.path / "missing.txt").string()), 1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Could not open "), std::string::npos);
    delete tides;
}

TEST_F(TidesFixture, UnusableElementsAreRefusedWordForWord) {
    struct Case {
        const char* attributes;
        const char* message;
    };
    const Case cases[] = {
        {"width=\"0\" height=\"2\" spacing=\"10\"",
         "Invalid or missing width, hieght, or spacing field in DynamicTides specification\n"},
        {"height=\"2\" spacing=\"10\"",
         "Invalid or missing width, hieght, or spacing field in DynamicTides specification\n"},
        {"width=\"3\" height=\"2\" spacing=\"-1\"",
         "Invalid or missing width, hieght, or spacing field in DynamicTides specification\n"},
        {"width=\"100000\" height=\"100000\" spacing=\"1\"", "is larger than"},
        {"width=\"3\" height=\"2\" spacing=\"10\" multiplier_file=\"mul.txt\"", "No offset_file given!\n"},
        {"width=\"3\" height=\"2\" spacing=\"10\" offset_file=\"off.txt\"", "No multiplier_file given!\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attributes);
        std::string err;
        EXPECT_EQ(load(c.attributes, &err), nullptr);
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
    }
    // A grid file that cannot be opened is reported and loading goes on.
    std::string err;
    DynamicTides* tides = load("width=\"3\" height=\"2\" spacing=\"10\" offset_file=\"none.txt\" "
                               "multiplier_file=\"mul.txt\"",
                               &err);
    ASSERT_NE(tides, nullptr);
    EXPECT_NE(err.find("Could not open " + (folder.path / "none.txt").generic_string()), std::string::npos);
    delete tides;
}

TEST_F(TidesFixture, ConfigAndUpdateThroughTheInterpreter) {
    TclScene tcl;
    DynamicTides* tides = loadAll();
    ASSERT_NE(tides, nullptr);
    tcl.scene.AddObject(tides, tcl.tcl);
    const std::string dir = folder.path.generic_string();
    struct Case {
        const char* words;
        std::string result;
    };
    const Case cases[] = {
        {"config daysAhead", "2"},
        {"config daysAhead 5", "5"},
        {"config daysAhead 7days", "7"},
        {"config daysBack 3", "3"},
        {"config raw", dir + "/auto_raw_harbour.txt"},
        {"config predicted", dir + "/auto_predicted_harbour.txt"},
        {"config raw mine.txt", dir + "/mine.txt"},
        {"config", "Usage: config {daysAhead [<days>] | daysBack [<days>] | predicted [<file>] | raw [<file>]}"},
        {"config sideways",
         "Usage: config {daysAhead [<days>] | daysBack [<days>] | predicted [<file>] | raw [<file>]}"},
        {"update sideways", "Usage: update {predicted | raw | web}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words);
        EXPECT_EQ(tcl.eval(std::string("tq tellObject harbour ") + c.words), TCL_OK);
        EXPECT_EQ(tcl.result, c.result);
    }

    // The fetch procedures get the address and day counts as words of
    // their own: a name with brackets or spaces runs nothing.
    ASSERT_EQ(tcl.eval("set calls {}\n"
                       "proc dtGetRawTides {args} { lappend ::calls [list raw {*}$args] }\n"
                       "proc dtGetPredictedTides {args} { lappend ::calls [list predicted {*}$args] }\n"
                       "proc boom {} { set ::boom 1 }"),
              TCL_OK);
    EXPECT_EQ(tcl.eval("tq tellObject harbour update web"), TCL_OK);
    EXPECT_EQ(tcl.result, "");
    EXPECT_EQ(tcl.eval("set calls"), TCL_OK);
    EXPECT_EQ(tcl.result, "{raw .Posable.Object.harbour 3} {predicted .Posable.Object.harbour 3 7}");
    EXPECT_EQ(tcl.eval("info exists boom"), TCL_OK);
    EXPECT_EQ(tcl.result, "0");

    // update reads the auto files named by config.
    folder.write("mine.txt", "1 0 1000\n6\n");
    folder.write("auto_predicted_harbour.txt", "1 0 1000\n9\n");
    EXPECT_EQ(tcl.eval("tq tellObject harbour update raw"), TCL_OK);
    EXPECT_EQ(tides->getRawCount(), 1);
    EXPECT_EQ(tides->getTideAtCell(0, 0, 500), 6.0f);
    EXPECT_EQ(tcl.eval("tq tellObject harbour update"), TCL_OK);
    EXPECT_EQ(tides->getPredictedCount(), 1);
    delete tides;
}

TEST_F(TidesFixture, AFetchThatDeletesTheObjectEndsTheUpdate) {
    TclScene tcl;
    DynamicTides* tides = loadAll();
    ASSERT_NE(tides, nullptr);
    tcl.scene.AddObject(tides, tcl.tcl);
    // The raw fetch deletes the object, as a script whose fetch lets the
    // idle pass run may: nothing of it is read afterwards, and the
    // predicted fetch is not asked for a dead object.
    Tcl_CreateObjCommand(
        tcl.tcl, "dtGetRawTides",
        [](ClientData data, Tcl_Interp*, int, Tcl_Obj* const*) {
            delete static_cast<DynamicTides*>(data);
            return TCL_OK;
        },
        tides, nullptr);
    ASSERT_EQ(tcl.eval("set calls {}\n"
                       "proc dtGetPredictedTides {args} { lappend ::calls [list predicted {*}$args] }"),
              TCL_OK);
    EXPECT_EQ(tcl.eval("tq tellObject harbour update web"), TCL_OK);
    EXPECT_EQ(tcl.eval("set calls"), TCL_OK);
    EXPECT_EQ(tcl.result, "");
}

TEST(TidesScript, TheFetchProceduresSayNoServiceIsReachable) {
    Tcl_Interp* tcl = Tcl_CreateInterp();
    const std::string script = std::string(TETHYRA_SOURCE) + "/scripts/object/DynamicTides.tcl";
    ASSERT_EQ(Tcl_EvalFile(tcl, script.c_str()), TCL_OK) << Tcl_GetStringResult(tcl);
    testing::internal::CaptureStderr();
    EXPECT_EQ(Tcl_Eval(tcl, "dtGetRawTides .Posable.Object.harbour 2; dtGetPredictedTides {a [b]} 2 3"), TCL_OK);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("no tide service is reachable"), std::string::npos) << err;
    EXPECT_NE(err.find("a [b]"), std::string::npos);
    Tcl_DeleteInterp(tcl);
}
