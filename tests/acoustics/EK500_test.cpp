// Echo-sounder targets as scripts feed them: addTarget, the zones that
// open the time window around each target, every message, the drawing at
// the stored scene time, and the HTML page with its forms.

#include <cmath>
#include <string>

#include "acoustics/EK500.h"
#include "engine/events/EventType.h"
#include "engine/scene/ObjectTypeRegistry.h"
#include "tests/engine/events/EventTestSupport.h"
#include "tests/support/FeedbackLines.h"

#include "AcousticsTestSupport.h"
// Last: X11's macros clash with the event names.
#include "tests/wq/OffscreenGL.h"

namespace {

using acoustics_test::TclScene;

// Moves the scene time through Idle, then counts the targets that forEachVisible hands to the
// callback. Idle is not const, hence the cast; the callers reach the object through a plain
// pointer, so writing to it is allowed. The object stays at the given time afterwards, so whatever
// is drawn or counted next uses that time until another Idle.
int ek500Visible(const EK500& ek, double time) {
    const_cast<EK500&>(ek).Idle(time);
    int count = 0;
    ek.forEachVisible([&](const EK500::Target&) { ++count; });
    return count;
}

}  // namespace

// Runs one table of messages against a single object, in order, so each row sees what the earlier
// rows stored. The zone 1 row, for example, works only because the first row added that zone.
TEST(EK500, MessagesAndZoneProperties) {
    TclScene tcl;
    ASSERT_EQ(tcl.eval("tq newobject EK500 ek"), TCL_OK) << tcl.result;
    EK500* ek = tcl.find<EK500>("ek");
    ASSERT_NE(ek, nullptr);
    struct Said {
        const char* words;
        int code;
        const char* result;
    };
    // Each row is the message, its return code and the exact result text. A new object already has
    // zone 0, so "zone add" answers 1, the index of the zone it made. Setting a property answers
    // with the stored value, just as reading it does. Rows that read without a value, such as
    // "zone 0 endTime", pin the defaults.
    const Said table[] = {
        {"zone add", TCL_OK, "1"},
        {"zone", TCL_ERROR, "zone add | id [startTime|endTime|startColor|endColor|startSize|endSize]"},
        {"zone 0", TCL_ERROR, "zone add | id [startTime|endTime|startColor|endColor|startSize|endSize]"},
        {"zone 5 startTime", TCL_ERROR, "Invalid zone number"},
        {"zone -1 startTime", TCL_ERROR, "Invalid zone number"},
        {"zone 0 colour", TCL_ERROR, "Invalid zone number"},
        {"zone 0 startTime", TCL_OK, "0"},
        {"zone 0 startTime -60", TCL_OK, "-60"},
        {"zone 0 endTime", TCL_OK, "3600"},
        {"zone 1 endTime 7200.5", TCL_OK, "7200.5"},
        {"zone 0 startSize 0.25", TCL_OK, "0.25"},
        {"zone 0 endSize", TCL_OK, "0.1"},
        {"zone 0 startColor", TCL_OK, "1 1 1 1"},
        {"zone 0 startColor 0.5 0 1 0.25", TCL_OK, "0.5 0 1 0.25"},
        {"zone 0 startColor 1 2 3", TCL_ERROR, "usage: startColor [r g b a]"},
        {"zone 0 endColor 1 2 3 4 5", TCL_ERROR, "usage: endColor [r g b a]"},
        {"zone 0 startTime 1 2", TCL_ERROR, "usage: startTime [newTime]"},
        {"zone 0 endTime 1 2", TCL_ERROR, "usage: endTime [newTime]"},
        {"zone 0 startSize 1 2", TCL_ERROR, "usage: startSize [newSize]"},
        {"zone 0 endSize 1 2", TCL_ERROR, "usage: endSize [newSize]"},
        {"addTarget 1 2 3 4", TCL_ERROR, "usage: addTarget time x y z value"},
        {"addTarget 1 2 3 4 5 6", TCL_ERROR, "usage: addTarget time x y z value"},
        {"addTarget nan 2 3 4 5", TCL_ERROR, "addTarget: expected a finite number but got \"nan\""},
        {"addTarget 1 inf 3 4 5", TCL_ERROR, "addTarget: expected a finite number but got \"inf\""},
        {"addTarget 1 2 -1e999 4 5", TCL_ERROR, "addTarget: expected a finite number but got \"-1e999\""},
        // Depth and value are floats: past a float, or not finite, refused too.
        {"addTarget 1 2 3 1e39 5", TCL_ERROR, "addTarget: expected a finite number but got \"1e39\""},
        {"addTarget 1 2 3 4 nan", TCL_ERROR, "addTarget: expected a finite number but got \"nan\""},
    };
    for (const Said& said : table) {
        EXPECT_EQ(tcl.eval(std::string("tq tellObject ek ") + said.words), said.code) << said.words;
        EXPECT_EQ(tcl.result, said.result) << said.words;
    }
    // Zone 0 and the one added by the first row; the refused zone numbers created nothing.
    EXPECT_EQ(ek->getZones().size(), 2u);
    // The alpha comes from the accepted row "0.5 0 1 0.25"; the later startColor with three values
    // was refused and left it alone.
    EXPECT_FLOAT_EQ(ek->getZones()[0].start.color[3], 0.25f);
    // Every addTarget row is refused, even the one where just the last word is bad, so all the
    // words must be checked before a target is stored or the origin fixed.
    EXPECT_TRUE(ek->getTargets().empty());
    // NaN marks an origin time that no target has fixed yet. It is unequal even to itself, so it
    // has to be tested with isnan.
    EXPECT_TRUE(std::isnan(ek->getOriginTime()));
    // No word at all.
    Tcl_ResetResult(tcl.tcl);
    // Called directly with a count of zero and a null array, so perform must look at the count
    // before it reads a word.
    EXPECT_EQ(ek->perform(0, nullptr, tcl.tcl), TCL_ERROR);
    EXPECT_STREQ(Tcl_GetStringResult(tcl.tcl), "Valid commands:\n\taddTarget\t-Add a target");
}

TEST(EK500, TargetsShowInsideTheZonesWindow) {
    TclScene tcl;
    ASSERT_EQ(tcl.eval("tq newobject EK500 shoal"), TCL_OK) << tcl.result;
    EK500* ek = tcl.find<EK500>("shoal");
    ASSERT_NE(ek, nullptr);
    EventWitness witness(InputMediator::getInternal());
    ASSERT_EQ(tcl.eval("tq tellObject shoal addTarget 1000 500 -200 -30 -45.5"), TCL_OK);
    EXPECT_EQ(tcl.result, "");
    // The first target also moves the object, so the number of events is left open here and serves
    // as the base; the second target must add exactly one.
    const int afterFirst = witness.count(objectChangedEvent());
    EXPECT_GE(afterFirst, 1);
    ASSERT_EQ(tcl.eval("tq tellObject shoal addTarget 1100 510 -190 -35 -50"), TCL_OK);
    EXPECT_EQ(witness.count(objectChangedEvent()), afterFirst + 1);
    // The first target fixed the origin and moved the object.
    EXPECT_DOUBLE_EQ(ek->getPosition()[0], 500.0);
    EXPECT_DOUBLE_EQ(ek->getPosition()[1], -200.0);
    // Time, x and y are kept relative to the first target: 1100 - 1000 = 100, 510 - 500 = 10 and
    // -190 + 200 = 10. Depth and value are kept as given.
    const EK500::Target& second = ek->getTargets()[1];
    EXPECT_FLOAT_EQ(second.time, 100.0f);
    EXPECT_FLOAT_EQ(second.x, 10.0f);
    EXPECT_FLOAT_EQ(second.y, 10.0f);
    EXPECT_FLOAT_EQ(second.z, -35.0f);
    EXPECT_FLOAT_EQ(second.value, -50.0f);
    // The bounds hold scene times, not offsets from the origin, and b is the deeper of -30 and
    // -35.
    EXPECT_DOUBLE_EQ(ek->getBounds().start, 1000.0);
    EXPECT_DOUBLE_EQ(ek->getBounds().end, 1100.0);
    EXPECT_DOUBLE_EQ(ek->getBounds().b, -35.0);

    // From T to T + 3600, both ends included.
    EXPECT_EQ(ek500Visible(*ek, 999.0), 0);
    // The targets are at 1000 and 1100, so their windows end at 4600 and 4700. At 4600.5 the first
    // is gone and the second remains.
    EXPECT_EQ(ek500Visible(*ek, 1000.0), 1);
    EXPECT_EQ(ek500Visible(*ek, 1100.0), 2);
    EXPECT_EQ(ek500Visible(*ek, 4600.0), 2);
    EXPECT_EQ(ek500Visible(*ek, 4600.5), 1);
    EXPECT_EQ(ek500Visible(*ek, 4700.0), 1);
    EXPECT_EQ(ek500Visible(*ek, 4701.0), 0);
    // Start -60: a minute earlier; a zone to 7200 widens it for all.
    ASSERT_EQ(tcl.eval("tq tellObject shoal zone 0 startTime -60"), TCL_OK);
    // The first window now opens at 1000 - 60 = 940, the second at 1040.
    EXPECT_EQ(ek500Visible(*ek, 940.0), 1);
    EXPECT_EQ(ek500Visible(*ek, 939.0), 0);
    ASSERT_EQ(tcl.eval("tq tellObject shoal zone add"), TCL_OK);
    ASSERT_EQ(tcl.eval("tq tellObject shoal zone 1 endTime 7200"), TCL_OK);
    // Zone 0 still ends at 3600, yet the latest end of any zone counts: the windows now close at
    // 8200 and 8300.
    EXPECT_EQ(ek500Visible(*ek, 8200.0), 2);
    EXPECT_EQ(ek500Visible(*ek, 8250.0), 1);
    EXPECT_EQ(ek500Visible(*ek, 8301.0), 0);

    // The drawing comes last, so that without a display the checks above have still run before the
    // skip.
    OffscreenGL gl;
    if (!gl.ok())
        GTEST_SKIP() << "needs a display: " << gl.why();
    // The last count left the time at 8301, where nothing shows. At 1050 both windows are open,
    // which gives the two points below.
    ek->Idle(1050.0);
    feedbacklines::setUpFrame();
    const feedbacklines::Capture drawn = feedbacklines::captureAll([&] { ek->Draw(0.0f, nullptr); });
    EXPECT_EQ(drawn.points, 2);
}

TEST(EK500, PageOfOneTargetAndOneZone) {
    TclScene tcl;
    ASSERT_EQ(tcl.eval("tq newobject EK500 page"), TCL_OK) << tcl.result;
    EK500* ek = tcl.find<EK500>("page");
    ASSERT_NE(ek, nullptr);
    ASSERT_EQ(tcl.eval("tq tellObject page addTarget 10 1 2 3 4"), TCL_OK);
    ASSERT_EQ(tcl.eval("tq tellObject page zone 0 endSize 0.35"), TCL_OK);
    // The forms address the object by id, not by name, so the expected text is built from the id
    // this run assigned.
    const std::string id = std::to_string(ek->getId());
    const std::string path = "/command/tq/tellObject/" + id + "/zone/0/";
    // The end of each action repeats the names of that form's inputs, in the order the message
    // takes its values: startColor lists red, green, blue, alpha. The end size of 0.35 differs
    // from the start size of 0.1, so mixing up the two would show.
    const std::string expected =
        "<h3>EK500 Channel:</h3>Target count: 1<br><table><tr><th>Zone</th><th>Start</th>"
        "<th>Finish</th></tr><tr><td>0</td><td>"
        "<form action=\"" + path + "startTime/sTime\">Time<input type=\"text\" name=\"sTime\" "
        "value=\"0\"/><input type=\"submit\" value=\"Set\"/></form>"
        "<form action=\"" + path + "startSize/sSize\">Size<input type=\"text\" name=\"sSize\" "
        "value=\"0.1\"/><input type=\"submit\" value=\"Set\"/></form>"
        "<form action=\"" + path + "startColor/sRed/sGreen/sBlue/sAlpha\">Color "
        "r<input type=\"text\" name=\"sRed\" value=\"1\"/>g<input type=\"text\" name=\"sGreen\" "
        "value=\"1\"/>b<input type=\"text\" name=\"sBlue\" value=\"1\"/>a<input type=\"text\" "
        "name=\"sAlpha\" value=\"1\"/><input type=\"submit\" value=\"Set\"/></form></td><td>"
        "<form action=\"" + path + "endTime/eTime\">Time<input type=\"text\" name=\"eTime\" "
        "value=\"3600\"/><input type=\"submit\" value=\"Set\"/></form>"
        "<form action=\"" + path + "endSize/eSize\">Size<input type=\"text\" name=\"eSize\" "
        "value=\"0.35\"/><input type=\"submit\" value=\"Set\"/></form>"
        "<form action=\"" + path + "endColor/eRed/eGreen/eBlue/eAlpha\">Color "
        "r<input type=\"text\" name=\"eRed\" value=\"1\"/>g<input type=\"text\" name=\"eGreen\" "
        "value=\"1\"/>b<input type=\"text\" name=\"eBlue\" value=\"1\"/>a<input type=\"text\" "
        "name=\"eAlpha\" value=\"1\"/><input type=\"submit\" value=\"Set\"/></form></td></tr>"
        "</table>";
    std::ostringstream page;
    ek->htmlInfo(page, 3);
    // Just the beginning is compared; a page that is too short fails here as well, since substr
    // stops at its end.
    EXPECT_EQ(page.str().substr(0, expected.size()), expected);
    // The object's own page follows.
    EXPECT_GT(page.str().size(), expected.size());
    // Through tq htmlInfo, and a form's path set through tq tellObject.
    ASSERT_EQ(tcl.eval("tq htmlInfo object " + id), TCL_OK) << tcl.result;
    EXPECT_NE(tcl.result.find(path + "startTime/sTime"), std::string::npos);
    // The words of the form's path with -5 in place of sTime; tellObject takes the id as well as
    // the name.
    ASSERT_EQ(tcl.eval("tq tellObject " + id + " zone 0 startTime -5"), TCL_OK) << tcl.result;
    EXPECT_FLOAT_EQ(ek->getZones()[0].start.time, -5.0f);
}
