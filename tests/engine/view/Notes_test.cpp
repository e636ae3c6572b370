// The notes manager through `tqnotes` in a real interpreter, with a 3-D
// window's real view pose and real files in a scratch folder: numbering,
// the panel commands (as lists, whatever a label holds), capture of the
// view, XML and CSV files that keep every character, replacing writes, the
// flight on a test clock, and the errors of the command.

#include "engine/view/Notes.h"
#include "engine/view/TimeControl.h"

#include <gtest/gtest.h>
#include <tcl.h>

#include "tests/wq/OffscreenGL.h"

#include <GL/freeglut.h>

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <memory>
#include <string>

#include "engine/events/CategoryNodes.h"
#include "engine/pose/PosableStateBase.h"
#include "engine/view/Window3D.h"
#include "tests/support/ReplacingWrites.h"
#include "tests/support/TempFolder.h"
#include "tests/wq/ScratchFolder.h"

namespace {

// Seconds as the manager sees them. Nothing advances this but the tests, so a flight stands still
// between two calls unless a test adds to it.
double testClock = 0.0;
double readTestClock() { return testClock; }

// The GUI's notes panel as procedures that log every call they get.
const char* const panelScript = R"(
namespace eval Notes {
    variable left .nl
    variable details .nd
    variable codes .nc
}
set ::calls {}
foreach widget {.nl.listScroll.list .nd.name.e .nd.time.e .nd.position.e
                .nd.textScroll.text .nc.one .nc.two .nc.three} {
    proc $widget args [format {lappend ::calls [list %s {*}$args]} [list $widget]]
}
proc savenotesas {} { lappend ::calls savenotesas }
)";

// Each test gets its own interpreter, window and manager, and runs with the scratch folder as
// working folder. That makes relative names such as notes.tqnotes land in `dir`, along with the
// backup that adding a note leaves behind.
class NotesTest : public ScratchFolder {
protected:
    // The order counts: `dir` has to exist before the chdir, and the interpreter and window before
    // the manager, which is given both. An ASSERT that fails here leaves `notes` null, which
    // TearDown allows for.
    void SetUp() override {
        ScratchFolder::SetUp();
        ASSERT_TRUE(getcwd(previousDir, sizeof previousDir));
        ASSERT_EQ(0, chdir(dir.c_str()));
        tcl = Tcl_CreateInterp();
        window = std::make_unique<Window3D>("");
        notes = new Notes(window.get(), tcl);
        // The clock function and the time bar are reached through the class, not through one
        // manager, so what an earlier test left in them would carry over. Clock, time and rate are
        // therefore put back to known values for every test.
        Notes::setClockFunction(&readTestClock);
        testClock = 1000.0;
        Notes::getTimeBar()->setTimeAndScale(0.0, 1.0);
    }
    // Takes things down in reverse: the manager goes before the window and interpreter it was
    // given, and the process leaves the scratch folder before the base class finishes with it.
    // `notes` is null here when a test has already destroyed its manager.
    void TearDown() override {
        if (notes)
            notes->release();
        window.reset();
        Tcl_DeleteInterp(tcl);
        Notes::setClockFunction(nullptr);
        ASSERT_EQ(0, chdir(previousDir));
        ScratchFolder::TearDown();
    }
    // Runs a script and copies the interpreter's result at once, since the next evaluation
    // replaces it. With several commands in one script, `result` holds only the answer of the
    // last, and an error in an earlier one stops the rest.
    int eval(const std::string& script) {
        const int code = Tcl_Eval(tcl, script.c_str());
        result = Tcl_GetStringResult(tcl);
        return code;
    }
    // Returns the logged panel calls and empties the log, so each check sees only what happened
    // since the one before. The text is copied first because setting the variable can invalidate
    // the pointer Tcl_GetVar returned. Without the panel script the variable is unset and the
    // answer is empty.
    std::string calls() {
        const char* value = Tcl_GetVar(tcl, "calls", TCL_GLOBAL_ONLY);
        std::string text = value ? value : "";
        Tcl_SetVar(tcl, "calls", "", TCL_GLOBAL_ONLY);
        return text;
    }
    PosableStateBase* view() { return window->getPoseState(); }
    // The angles are passed as pitch, heading, roll and stored in that order in o1, o2 and o3. The
    // checks below rely on it: a heading of 350 is looked for in o2, never in o1.
    void setView(double x, double y, double z, double pitch, double heading, double roll,
                 double scale) {
        PoseRecord record;
        record.x = x;
        record.y = y;
        record.z = z;
        record.orientation.kind = ORIENTATION_PITCH_HEADING;
        record.orientation.o1 = pitch;
        record.orientation.o2 = heading;
        record.orientation.o3 = roll;
        record.scale = scale;
        view()->setPoseRecord(record, PoseMask::ALL_CURRENT);
    }
    PoseRecord viewPose() { return view()->getPose(PoseMask::ALL_CURRENT); }

    char previousDir[PATH_MAX] = {};
    Tcl_Interp* tcl = nullptr;
    std::unique_ptr<Window3D> window;
    // Ended with release(), not delete. It must be set to null whenever a test destroys the
    // manager itself, or TearDown would release it a second time.
    Notes* notes = nullptr;
    std::string result;
};

// Follows the set of numbers: {0,1}, then {1} after deleting 0, {1,2} after an add, and {1} again.
// The add gives 2 although 0 is free, so a number once given can't come to mean a different note.
TEST_F(NotesTest, NumbersAreNeverReusedAndDeletingSelectsTheNext) {
    ASSERT_EQ(TCL_OK, eval("tqnotes add; tqnotes add"));
    EXPECT_EQ("", result);
    ASSERT_EQ(2, notes->count());
    EXPECT_EQ(0, notes->at(0)->number);
    EXPECT_EQ("0", notes->at(0)->label);
    EXPECT_EQ("1", notes->at(1)->label);
    EXPECT_EQ(notes->at(1), notes->getSelected());

    ASSERT_EQ(TCL_OK, eval("tqnotes selectChanged 0; tqnotes delete"));
    EXPECT_EQ(1, notes->getSelected()->number);  // the one that followed
    ASSERT_EQ(TCL_OK, eval("tqnotes add"));
    EXPECT_EQ(2, notes->getSelected()->number);
    ASSERT_EQ(TCL_OK, eval("tqnotes delete"));
    EXPECT_EQ(1, notes->getSelected()->number);  // the last one went: the first

    // A code index outside 1 to 3 is accepted without an error and changes nothing, so code1 is
    // still empty after the call with 4.
    ASSERT_EQ(TCL_OK, eval("tqnotes changeCode 4 x; tqnotes changeCode 2 two"));
    EXPECT_EQ("", notes->getSelected()->code1);
    EXPECT_EQ("two", notes->getSelected()->code2);
    ASSERT_EQ(TCL_OK, eval("tqnotes selectChanged 77"));  // no such note
    EXPECT_EQ(1, notes->getSelected()->number);

    // Only one note is left here, so the second delete runs with nothing selected. It must still
    // answer TCL_OK.
    ASSERT_EQ(TCL_OK, eval("tqnotes delete; tqnotes delete"));
    EXPECT_EQ(0, notes->count());
    EXPECT_EQ(nullptr, notes->getSelected());
}

TEST_F(NotesTest, PanelCommandsAreListsInTheirOrder) {
    ASSERT_EQ(TCL_OK, eval(panelScript));
    setView(1.5, -2, 3, 0, 0, 0, 1);
    ASSERT_EQ(TCL_OK, eval("tqnotes add"));
    // Sixteen calls: the list entry, its selection, then seven fields cleared and the same seven
    // filled. Fields are cleared before any is filled. The position is a single braced word,
    // because its three numbers are joined by spaces.
    EXPECT_EQ("{.nl.listScroll.list insert 0 0 -text 0 -image bitmap_notes_red_ball} "
              "{.nl.listScroll.list selection set 0} "
              "{.nd.name.e delete 0 end} {.nd.time.e delete 0 end} "
              "{.nd.position.e delete 0 end} {.nd.textScroll.text delete 1.0 end} "
              "{.nc.one delete 0 end} {.nc.two delete 0 end} {.nc.three delete 0 end} "
              "{.nd.name.e insert 0 0} {.nd.time.e insert 0 0.000000} "
              "{.nd.position.e insert 0 {1.500000 -2.000000 3.000000}} "
              "{.nd.textScroll.text insert end {}} "
              "{.nc.one insert 0 {}} {.nc.two insert 0 {}} {.nc.three insert 0 {}}",
              calls());

    // A label that would end a pasted script stays one word.
    const char* label = "x\"; exit; \"";
    // Set as a variable rather than pasted into the script, so that Tcl doesn't parse the quotes
    // and semicolons of the label as part of the test's own command.
    Tcl_SetVar(tcl, "label", label, TCL_GLOBAL_ONLY);
    ASSERT_EQ(TCL_OK, eval("tqnotes changeLabel $label"));
    // A changed label is shown by deleting the list entry, inserting it again and selecting it,
    // hence three calls. In the insert call the words are the widget, insert, 0, 0, -text and then
    // the label, so the label is word 5 counted from zero.
    ASSERT_EQ(TCL_OK, eval("set c [set ::calls]; set ::calls {}; list [llength $c] "
                           "[lindex $c 0] [lindex $c 1 5] [lindex $c 2]"));
    // Put back with its new label, and still selected.
    EXPECT_EQ(std::string("3 {.nl.listScroll.list delete 0} {") + label +
                  "} {.nl.listScroll.list selection set 0}",
              result);
    EXPECT_EQ(label, notes->getSelected()->label);

    // Selecting a note shows it; selecting it again shows nothing.
    ASSERT_EQ(TCL_OK, eval("tqnotes add; set ::calls {}; tqnotes selectChanged 0; "
                           "llength $::calls"));
    // Seven fields cleared and seven filled; picking a note from the list does not send a
    // selection back to the list.
    EXPECT_EQ("14", result);
    // Choosing the note that is already selected must not refill the panel. Later tests depend on
    // this too: a panel procedure runs on a pick only when the selection really changes.
    ASSERT_EQ(TCL_OK, eval("set ::calls {}; tqnotes selectChanged 0; llength $::calls"));
    EXPECT_EQ("0", result);
    ASSERT_EQ(TCL_OK, eval("tqnotes delete; lindex $::calls 0"));
    EXPECT_EQ(".nl.listScroll.list delete 0", result);

    // Saving with neither a path nor a file name asks the GUI.
    notes->setFileName("");
    ASSERT_EQ(TCL_OK, eval("set ::calls {}; tqnotes save {}; set ::calls"));
    EXPECT_EQ("savenotesas", result);
}

TEST_F(NotesTest, CaptureTakesTheViewAndTheTimeBar) {
    setView(100.25, 200.5, -3, 10, 350, 5, 2.5);
    Notes::getTimeBar()->setTimeAndScale(1234.5, 60);
    ASSERT_EQ(TCL_OK, eval("tqnotes add"));
    const Notes::Note* note = notes->getSelected();
    EXPECT_DOUBLE_EQ(100.25, note->x);
    EXPECT_DOUBLE_EQ(200.5, note->y);
    EXPECT_DOUBLE_EQ(-3, note->z);
    EXPECT_EQ(ORIENTATION_PITCH_HEADING, note->orientation.kind);
    EXPECT_DOUBLE_EQ(10, note->orientation.o1);
    // The heading is kept as given, 350 and not -10; the short way round is worked out when
    // flying, not when capturing.
    EXPECT_DOUBLE_EQ(350, note->orientation.o2);
    EXPECT_DOUBLE_EQ(5, note->orientation.o3);
    EXPECT_DOUBLE_EQ(2.5, note->scale);
    EXPECT_DOUBLE_EQ(1234.5, note->time);
    EXPECT_DOUBLE_EQ(60, note->timeScale);

    setView(0, 0, 0, 0, 0, 0, 1);
    Notes::getTimeBar()->setTimeAndScale(7, 1);
    // Takes the present view and time into the selected note, over what it held; no second note is
    // made.
    ASSERT_EQ(TCL_OK, eval("tqnotes adjust"));
    EXPECT_DOUBLE_EQ(0, notes->getSelected()->x);
    EXPECT_DOUBLE_EQ(7, notes->getSelected()->time);

    // There is one note, so the first step gives its time, 7, and the second finds no more notes
    // and gives 0. firstNoteTime answers 7 even though the iterator has run out.
    notes->resetNoteIterator();
    EXPECT_DOUBLE_EQ(7, notes->nextNoteTime());
    EXPECT_DOUBLE_EQ(0, notes->nextNoteTime());
    EXPECT_DOUBLE_EQ(7, notes->firstNoteTime());
}

TEST_F(NotesTest, WithTheProgramsTimeBarNotesTakeAndSetItsTime) {
    // The bar made here becomes the program's global one. Starting from null shows that no earlier
    // test left its bar behind, and the release at the end must clear the global again for the
    // tests that follow.
    ASSERT_EQ(nullptr, timeControl);
    auto* bar = new TimeControl(tcl);  // no Togl here: no widget
    timeControl = bar;
    bar->setTimeAndScale(4321.0, 2.0);
    ASSERT_EQ(TCL_OK, eval("tqnotes add"));
    EXPECT_DOUBLE_EQ(4321.0, notes->getSelected()->time);
    EXPECT_DOUBLE_EQ(2.0, notes->getSelected()->timeScale);
    bar->setTimeAndScale(10.0, 1.0);
    // Note 0 was taken at rate 2 and the bar now runs at 1. The test clock doesn't move between
    // the two steps below, so the rate has to come from the target note without waiting for the
    // flight to end.
    ASSERT_EQ(TCL_OK, eval("tqnotes add; tqnotes selectActivated 0"));
    notes->applySelectedNote();
    notes->applySelectedNote();
    EXPECT_EQ(2.0, bar->getRate());
    bar->release();
    EXPECT_EQ(nullptr, timeControl);
}

TEST_F(NotesTest, XmlAndCsvKeepEveryCharacterAndHeadingMeansHeading) {
    setView(512345.678901, 6123456.789012, -12.5, 10, 30, 0.5, 1.25);
    // 1.5e9 + 0.125 has an exact double value, so the time can be compared with EXPECT_EQ after it
    // has been through a file. The negative rate checks that a sign survives as well.
    Notes::getTimeBar()->setTimeAndScale(1.5e9 + 0.125, -2);
    ASSERT_EQ(TCL_OK, eval("tqnotes add"));
    const std::string label = "a \"quoted\" <label> & more, with comma";
    const std::string description = "line one\n\tline two\r\nend: ]]> 'x' — ÆØÅ";
    // Passed through variables so that the line breaks, quotes and brackets reach the command
    // untouched by Tcl's parser.
    Tcl_SetVar(tcl, "label", label.c_str(), TCL_GLOBAL_ONLY);
    Tcl_SetVar(tcl, "text", description.c_str(), TCL_GLOBAL_ONLY);
    ASSERT_EQ(TCL_OK, eval("tqnotes changeLabel $label; tqnotes changeDescription $text; "
                           "tqnotes changeCode 1 {<c1>}; tqnotes changeCode 3 {\"c3\"}"));
    setView(-1, -2, -3, 0, 0, 0, 1);
    ASSERT_EQ(TCL_OK, eval("tqnotes add"));

    ASSERT_EQ(TCL_OK, eval("tqnotes save notes.tqnotes"));
    EXPECT_EQ("notes.tqnotes", notes->getFileName());
    const std::string xml = readFile(dir + "/notes.tqnotes");
    EXPECT_EQ(0u, xml.find("<?xml version=\"1.0\"?>\n<Notes>\n\t<Note label=\"a &quot;quoted"));
    EXPECT_NE(std::string::npos, xml.find(" x=\"512345.678901\" y=\"6123456.789012\" z=\"-12.5\" "
                                          "heading=\"30\" pitch=\"10\" roll=\"0.5\" "
                                          "scale=\"1.25\" time=\"1500000000.125\" "
                                          "timeScale=\"-2\">"));
    // The closing tag and its line break are 9 characters, so finding them at size - 9 means
    // nothing follows them.
    EXPECT_EQ(xml.size() - 9, xml.rfind("</Notes>\n"));

    // Opening adds to the notes already there instead of replacing them: 2 + 2 = 4. Note i + 2 is
    // therefore the reread copy of note i, and it gets a fresh number, because numbers continue
    // from the manager's own count.
    ASSERT_EQ(TCL_OK, eval("tqnotes open notes.tqnotes"));
    ASSERT_EQ(4, notes->count());
    for (int i = 0; i < 2; ++i) {
        const Notes::Note* saved = notes->at(i);
        const Notes::Note* read = notes->at(i + 2);
        EXPECT_EQ(saved->label, read->label);
        EXPECT_EQ(saved->description, read->description);
        EXPECT_EQ(saved->code1, read->code1);
        EXPECT_EQ(saved->code2, read->code2);
        EXPECT_EQ(saved->code3, read->code3);
        EXPECT_EQ(saved->x, read->x);
        EXPECT_EQ(saved->y, read->y);
        EXPECT_EQ(saved->z, read->z);
        EXPECT_EQ(saved->orientation.o1, read->orientation.o1);
        EXPECT_EQ(saved->orientation.o2, read->orientation.o2);
        EXPECT_EQ(saved->orientation.o3, read->orientation.o3);
        EXPECT_EQ(saved->scale, read->scale);
        EXPECT_EQ(saved->time, read->time);
        EXPECT_EQ(saved->timeScale, read->timeScale);
        EXPECT_EQ(i + 2, read->number);
    }
    EXPECT_EQ(notes->at(3), notes->getSelected());

    ASSERT_EQ(TCL_OK, eval("tqnotes save notes.csv"));
    // Saving as CSV leaves the remembered name alone. The table lacks angles, scale, and rate, so
    // a later plain save should go back to the XML file.
    EXPECT_EQ("notes.tqnotes", notes->getFileName());
    const std::string csv = readFile(dir + "/notes.csv");
    EXPECT_EQ(0u, csv.find("label, code1, code2, code3, x, y, z, time, description\n"
                           "\"a \"\"quoted\"\" <label> & more, with comma\", <c1>, , "
                           "\"\"\"c3\"\"\", 512345.678901, 6123456.789012, -12.5, "
                           "1500000000.125, \"line one\n\tline two\r\nend: ]]> 'x' — ÆØÅ\"\n"));
    // Empty fields are written as nothing between separators, and fields without commas, quotes or
    // line breaks go unquoted. The last field is an empty description, so the row ends in a comma
    // and a space.
    EXPECT_NE(std::string::npos, csv.find("\n1, , , , -1, -2, -3, 1500000000.125, \n"));

    // A file of heading and pitch reads them into their own angles.
    writeFile(dir + "/hand.tqnotes",
              "<Notes><Other/><Note heading=\"45\" pitch=\"-5\" x=\"nan\" label=\"h\">d</Note>"
              "</Notes>");
    // An unknown element is passed over, a number that isn't finite reads as 0, and so does a
    // missing attribute such as scale. The last note read is the selected one.
    ASSERT_EQ(TCL_OK, eval("tqnotes open hand.tqnotes"));
    const Notes::Note* hand = notes->getSelected();
    EXPECT_EQ("h", hand->label);
    EXPECT_EQ(45, hand->orientation.o2);
    EXPECT_EQ(-5, hand->orientation.o1);
    EXPECT_EQ(0, hand->x);
    EXPECT_EQ(0, hand->scale);
    EXPECT_EQ("d", hand->description);
}

TEST_F(NotesTest, WritesAsAnOrdinaryOpenWould) {
    ASSERT_EQ(TCL_OK, eval("tqnotes add"));
    for (const char* extension : {".tqnotes", ".txt"})
        expectWritesAsAnOrdinaryOpen(std::string("tqnotes save, ") + extension, extension,
                                     [this](const std::string& path) {
                                         // Braces keep the path one word for Tcl, whatever spaces
                                         // it contains.
                                         return eval("tqnotes save {" + path + "}") == TCL_OK;
                                     });
    // Only the backup was written here.
    EXPECT_EQ(1u, listing().size());

    // The backup keeps the manager's own file name.
    ASSERT_EQ(TCL_OK, eval("tqnotes save own.tqnotes"));
    // This add writes the backup again. If that went through the same path as a named save, the
    // remembered name would change and the plain save below would miss own.tqnotes. Finding label
    // "1" in the file shows that the save wrote the new note there.
    ASSERT_EQ(TCL_OK, eval("tqnotes add"));
    EXPECT_EQ("own.tqnotes", notes->getFileName());
    ASSERT_EQ(TCL_OK, eval("tqnotes save {}"));
    EXPECT_NE(std::string::npos, readFile(dir + "/own.tqnotes").find("label=\"1\""));
}

TEST_F(NotesTest, CommandErrors) {
    writeFile(dir + "/broken.tqnotes", "<Notes><Note label=\"x\"></Notes>");
    ASSERT_EQ(TCL_OK, eval("tqnotes add"));
    const struct {
        const char* script;
        const char* answer;
    } errors[] = {
        {"tqnotes", "wrong # args: should be \"tqnotes subcommand ?arg ...?\""},
        {"tqnotes fly", "Unknown tqnotes command.\n"},
        {"tqnotes selectChanged", "wrong # args: should be \"tqnotes selectChanged number\""},
        {"tqnotes selectActivated", "wrong # args: should be \"tqnotes selectActivated number\""},
        {"tqnotes changeLabel", "wrong # args: should be \"tqnotes changeLabel text\""},
        {"tqnotes changeDescription",
         "wrong # args: should be \"tqnotes changeDescription text\""},
        {"tqnotes changeCode 1", "wrong # args: should be \"tqnotes changeCode 1|2|3 text\""},
        {"tqnotes save", "wrong # args: should be \"tqnotes save file\""},
        {"tqnotes open", "wrong # args: should be \"tqnotes open file\""},
        {"tqnotes save no/such/folder/n.tqnotes",
         "Cannot write no/such/folder/n.tqnotes: No such file or directory"},
        {"tqnotes save no/such/folder/n.csv",
         "Cannot write no/such/folder/n.csv: No such file or directory"},
    };
    // The rows run in order and the order matters: the failed save to n.tqnotes still becomes the
    // remembered name, and the CSV row after it doesn't replace it. The check of getFileName near
    // the end of the test relies on both.
    for (const auto& e : errors) {
        SCOPED_TRACE(e.script);
        EXPECT_EQ(TCL_ERROR, eval(e.script));
        EXPECT_EQ(e.answer, result);
    }
    // A parse error is reported twice, as the command's result and on stderr, so stderr is
    // captured to check the second.
    testing::internal::CaptureStderr();
    EXPECT_EQ(TCL_ERROR, eval("tqnotes open missing.tqnotes"));
    EXPECT_EQ(0u, result.find("Error parsing missing.tqnotes"));
    EXPECT_EQ(TCL_ERROR, eval("tqnotes open broken.tqnotes"));
    EXPECT_EQ(0u, result.find("Error parsing broken.tqnotes"));
    EXPECT_NE(std::string::npos,
              testing::internal::GetCapturedStderr().find("Error parsing broken.tqnotes\n"));
    // Neither the missing file nor the broken one added a note, not even the one that was started
    // before the XML went wrong.
    EXPECT_EQ(1, notes->count());

    // A file that could not be read as notes (not XML, or another XML
    // document) does not become the file a plain save overwrites.
    writeFile(dir + "/scene.tqx", "<TQ><Object type=\"x\"/></TQ>");
    // Well-formed XML that isn't a notes document is no error; it only must not become the
    // remembered file.
    EXPECT_EQ(TCL_OK, eval("tqnotes open scene.tqx"));
    EXPECT_EQ("no/such/folder/n.tqnotes", notes->getFileName());
    // The plain save goes to the folder that doesn't exist and fails, which leaves both files
    // opened above as they were.
    EXPECT_EQ(TCL_ERROR, eval("tqnotes save {}"));
    EXPECT_EQ("<Notes><Note label=\"x\"></Notes>", readFile(dir + "/broken.tqnotes"));
    EXPECT_EQ("<TQ><Object type=\"x\"/></TQ>", readFile(dir + "/scene.tqx"));
}

TEST_F(NotesTest, AFlightEndsExactlyAfterThreeQuartersOfASecondTheShortWayRound) {
    setView(0, 0, 0, 0, 350, 0, 1);
    Notes::getTimeBar()->setTimeAndScale(0, 1);
    ASSERT_EQ(TCL_OK, eval("tqnotes add"));
    setView(100, -50, 10, 20, 10, 170, 3);
    Notes::getTimeBar()->setTimeAndScale(60, 5);
    ASSERT_EQ(TCL_OK, eval("tqnotes add"));

    // From the second view back to note 0.
    ASSERT_EQ(TCL_OK, eval("tqnotes selectActivated 0"));
    EXPECT_TRUE(notes->isFlying());
    testClock += 0.375;
    notes->applySelectedNote();
    // Each value is the mean of start and target: x (100 + 0) / 2 = 50, roll (170 + 0) / 2 = 85,
    // scale (3 + 1) / 2 = 2, time (60 + 0) / 2 = 30. For the heading 10 counts as 370, and (370 +
    // 350) / 2 = 360.
    PoseRecord half = viewPose();
    EXPECT_DOUBLE_EQ(50, half.x);
    EXPECT_DOUBLE_EQ(-25, half.y);
    EXPECT_DOUBLE_EQ(5, half.z);
    EXPECT_DOUBLE_EQ(10, half.orientation.o1);
    EXPECT_DOUBLE_EQ(360, half.orientation.o2);  // 10 to 350 through north
    EXPECT_DOUBLE_EQ(85, half.orientation.o3);
    EXPECT_DOUBLE_EQ(2, half.scale);
    EXPECT_DOUBLE_EQ(30, Notes::getTimeBar()->getTime());
    // The rate isn't blended: halfway from 5 to 1 would be 3, but the target's 1 already holds.
    EXPECT_DOUBLE_EQ(1, Notes::getTimeBar()->getRate());
    EXPECT_TRUE(notes->isFlying());

    testClock += 0.375;
    notes->applySelectedNote();
    PoseRecord end = viewPose();
    // Compared exactly, since the flight has to finish on the note's own values without a rounding
    // remainder.
    EXPECT_EQ(0, end.x);
    EXPECT_EQ(350, end.orientation.o2);
    EXPECT_EQ(1, end.scale);
    EXPECT_EQ(0, Notes::getTimeBar()->getTime());
    EXPECT_FALSE(notes->isFlying());

    // A flight whose target goes with nothing selected ends.
    ASSERT_EQ(TCL_OK, eval("tqnotes selectActivated 1; tqnotes delete; tqnotes delete"));
    notes->applySelectedNote();
    EXPECT_FALSE(notes->isFlying());
}

// Each note has x equal to its time, so the view's x shows directly where the tour is. The tour
// follows the time bar; the test clock never moves here.
TEST_F(NotesTest, ATourVisitsEveryNoteInTurn) {
    for (double t : {0.0, 10.0, 20.0}) {
        setView(t, 0, 0, 0, 0, 0, 1);
        Notes::getTimeBar()->setTimeAndScale(t, 1);
        notes->addNote();
    }
    notes->startTour();
    EXPECT_TRUE(notes->isTouring());
    // The view jumps to the first note at once, although it stood at x = 20 after the last add.
    EXPECT_EQ(0, viewPose().x);
    Notes::getTimeBar()->setTimeAndScale(5, 1);
    notes->applySelectedNote();
    // Time 5 is halfway between the notes at 0 and 10, so the view is at x = 5.
    EXPECT_DOUBLE_EQ(5, viewPose().x);
    Notes::getTimeBar()->setTimeAndScale(10, 1);
    notes->applySelectedNote();
    // On reaching time 10 the selection moves on to note 2, the next one to head for.
    EXPECT_EQ(2, notes->getSelected()->number);
    Notes::getTimeBar()->setTimeAndScale(25, 1);
    notes->applySelectedNote();
    // Time 25 is past the last note, at 20. The view stops on that note rather than running beyond
    // it, and the tour ends.
    EXPECT_EQ(20, viewPose().x);
    EXPECT_FALSE(notes->isTouring());
    EXPECT_FALSE(notes->isFlying());

    // A pick names the note by its second name.
    const uint32_t hit[] = {1, 1};
    EXPECT_TRUE(notes->picked(Pickable::PICK_CLICK, nullptr, hit, 1));
    EXPECT_EQ(1, notes->getSelected()->number);
}

TEST_F(NotesTest, DestroyingTheManagerDeletesItsCommand) {
    ASSERT_EQ(TCL_OK, eval("info commands tqnotes"));
    EXPECT_EQ("tqnotes", result);
    notes->release();
    // Cleared so that TearDown doesn't release the same manager again.
    notes = nullptr;
    ASSERT_EQ(TCL_OK, eval("info commands tqnotes"));
    EXPECT_EQ("", result);

    // A panel script that destroys the manager under its own command.
    notes = new Notes(window.get(), tcl);
    Notes* doomed = notes;
    ASSERT_EQ(TCL_OK, eval(panelScript));
    // .nc.three is the last of the seven fields to be cleared, so the manager is destroyed in the
    // middle of refilling its panel, with the command that caused it still running.
    ASSERT_EQ(TCL_OK, eval("proc .nc.three {args} {destroyNotes}"));
    // The command is given the address of the fixture's pointer, not the manager. It thus destroys
    // whichever manager `notes` holds at the time, including those made further down, and sets the
    // pointer to null. The null check matters because a panel procedure can run more than once in
    // one update.
    Tcl_CreateObjCommand(
        tcl, "destroyNotes",
        [](void* data, Tcl_Interp*, int, Tcl_Obj* const*) {
            auto** which = static_cast<Notes**>(data);
            if (*which) {
                (*which)->release();
                *which = nullptr;
            }
            return TCL_OK;
        },
        &notes, nullptr);
    EXPECT_EQ(TCL_OK, eval("tqnotes add"));
    EXPECT_EQ(nullptr, notes);
    ASSERT_EQ(TCL_OK, eval("info commands tqnotes"));
    EXPECT_EQ("", result);
    (void)doomed;

    // The same outside the command: under a pick, and under an open (the
    // scene loader's).
    notes = new Notes(window.get(), tcl);
    // The harmless procedure comes back first, so that the two notes can be added and saved before
    // the trap is set again.
    ASSERT_EQ(TCL_OK, eval("proc .nc.three {args} {}; tqnotes add; tqnotes add"));
    ASSERT_EQ(0, notes->save("two.tqnotes"));
    ASSERT_EQ(TCL_OK, eval("proc .nc.three {args} {destroyNotes}"));
    // A second pointer for making the call, since `notes` turns null while the call is under way.
    Notes* picking = notes;
    // Names note 0 while note 1 is selected. Picking the selected note would refill nothing, and
    // the trap in .nc.three would never run.
    const uint32_t hit[] = {1, 0};
    EXPECT_TRUE(picking->picked(Pickable::PICK_CLICK, nullptr, hit, 1));
    EXPECT_EQ(nullptr, notes);

    notes = new Notes(window.get(), tcl);
    ASSERT_EQ(TCL_OK, eval("proc .nc.three {args} {}"));
    // For an open the trap sits in the list procedure instead, which is called when a note is
    // entered in the list. The call must still return 0, its answer for success.
    ASSERT_EQ(TCL_OK, eval("proc .nl.listScroll.list {args} {destroyNotes}"));
    Notes* opening = notes;
    EXPECT_EQ(0, opening->open("two.tqnotes"));
    EXPECT_EQ(nullptr, notes);
    ASSERT_EQ(TCL_OK, eval("info commands tqnotes"));
    EXPECT_EQ("", result);
}

class NotesDrawing : public OffscreenGLSuite {
protected:
    static void SetUpTestSuite() {
        OffscreenGLSuite::SetUpTestSuite();
        // glutInit may run only once in a process, so it is skipped if another suite has done it.
        // It also needs a display, and ends the process without one, hence the check that the
        // offscreen context works.
        if (gl->ok() && !glutGet(GLUT_INIT_STATE)) {
            int argc = 1;
            char name[] = "test_engine";
            char* argv[] = {name, nullptr};
            glutInit(&argc, argv);
        }
    }
    // The pick names of the hits of DrawForPick in an orthographic box
    // of half-width `half` around the view's position.
    static std::vector<unsigned> hits(Notes& notes, Window3D& window, double half) {
        GLuint buffer[64] = {};
        // The buffer has to be named before selection mode is entered, and the name stack emptied
        // after. The matrices set here stay in force when the function returns.
        glSelectBuffer(64, buffer);
        glRenderMode(GL_SELECT);
        glInitNames();
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(-half, half, -half, half, -100, 100);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        notes.DrawForPick(&window);
        // Leaving selection mode gives the number of hits, or a negative number if the buffer
        // overflowed; the loop then does nothing and the answer is empty.
        const GLint count = glRenderMode(GL_RENDER);
        std::vector<unsigned> names;
        for (GLint i = 0, at = 0; i < count; ++i) {
            const GLuint depth = buffer[at];
            // A hit record is the number of names, the nearest and farthest depth, then the names.
            // With one name each, two hits start at 0 and 4, and their names are at 3 and 7.
            for (GLuint k = 0; k < depth; ++k)
                names.push_back(buffer[at + 3 + k]);
            at += 3 + static_cast<GLint>(depth);
        }
        return names;
    }
    // Bitmap characters that drawing the notes issues (labels), counted
    // through GL feedback.
    static int labelBitmaps(Notes& notes, Window3D& window, const double* pointer) {
        // Two spheres of 20 by 20 facets fill a good deal of it.
        static std::vector<GLfloat> buffer(1 << 20);
        glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_3D, buffer.data());
        glRenderMode(GL_FEEDBACK);
        // No matrices are set here, so this draws under those left by the last call of hits().
        notes.Draw(&window, pointer);
        const GLint size = glRenderMode(GL_RENDER);
        EXPECT_GE(size, 0) << "feedback buffer too small";
        int bitmaps = 0;
        for (GLint i = 0; i < size;) {
            const GLint token = static_cast<GLint>(buffer[i]);
            if (token == GL_BITMAP_TOKEN || token == GL_DRAW_PIXEL_TOKEN) {
                ++bitmaps;
                i += 4;
            } else if (token == GL_POINT_TOKEN || token == GL_PASS_THROUGH_TOKEN) {
                i += token == GL_POINT_TOKEN ? 4 : 2;
            } else if (token == GL_POLYGON_TOKEN) {
                i += 2 + 3 * static_cast<GLint>(buffer[i + 1]);
            } else if (token == GL_LINE_TOKEN || token == GL_LINE_RESET_TOKEN) {
                i += 7;
            } else {
                ++i;
            }
        }
        return bitmaps;
    }
};

TEST_F(NotesDrawing, NotesAreDrawnAroundTheViewWithTheirNumbersAsPickNames) {
    REQUIRE_OFFSCREEN_GL(*gl);
    Window3D window("");
    // Without an interpreter there is no panel and no command; notes can still be added and drawn.
    Notes notes(&window, nullptr);
    char previous[PATH_MAX];
    ASSERT_TRUE(getcwd(previous, sizeof previous));
    const TempFolder folder("notes_draw");
    // Adding a note writes a backup into the working folder, so a scratch folder is entered before
    // the first add.
    ASSERT_EQ(0, chdir(folder.path.c_str()));
    PoseRecord record;
    record.x = 1000;
    record.y = 2000;
    window.getPoseState()->setPoseRecord(record, PoseMask::ALL_CURRENT);
    notes.addNote();  // at the view
    record.x = 1005;
    window.getPoseState()->setPoseRecord(record, PoseMask::ALL_CURRENT);
    notes.addNote();  // 5 east of the view once it is back
    record.x = 1000;
    window.getPoseState()->setPoseRecord(record, PoseMask::ALL_CURRENT);

    // The notes are at 0 and 5 from the view, so a half-width of 10 takes in both and one of 1
    // only the first. World coordinates near 1000 and 2000 hit a box around the origin because
    // drawing is relative to the view.
    EXPECT_EQ((std::vector<unsigned>{0, 1}), hits(notes, window, 10));
    EXPECT_EQ((std::vector<unsigned>{0}), hits(notes, window, 1));

    // A label within 2 world units of the pointer is drawn; none further off.
    const double near[3] = {1001, 2001, 0};
    const double far[3] = {1002.5, 2000, 0};
    // Without a pointer position no label is drawn at all.
    EXPECT_EQ(0, labelBitmaps(notes, window, nullptr));
    // The pointer is about 1.41 from note 0 and 4.12 from note 1, so only the label "0" appears,
    // one character and so one bitmap. The far pointer is 2.5 from both notes, outside the limit
    // of 2.
    EXPECT_EQ(1, labelBitmaps(notes, window, near));  // the label "0"
    EXPECT_EQ(0, labelBitmaps(notes, window, far));

    // Leaves the scratch folder before `folder` goes out of scope.
    ASSERT_EQ(0, chdir(previous));
}

}  // namespace
