// Multibeam sonar files the tests write record by record: loading through
// tq loadobject, the time index (dates, fractions, unknown months, short
// and refused records), the record the scene time selects, sound speed,
// beam forming against echoes made with the phase corrections of the
// array's geometry, the sub-commands, and the fan read back through
// GL_FEEDBACK.

#include <cmath>
#include <string>
#include <vector>

#include "acoustics/DeltaT.h"
#include "engine/events/EventType.h"
#include "engine/scene/ObjectTypeRegistry.h"
#include "tests/engine/events/EventTestSupport.h"
#include "tests/support/FeedbackLines.h"
#include "tests/support/SonarRecords.h"
#include "tests/support/TempFolder.h"

#include "AcousticsTestSupport.h"
// Last: X11's macros clash with the event names.
#include "tests/wq/OffscreenGL.h"

namespace {

using acoustics_test::TclScene;
using sonar_records::Record;

constexpr double sonarPi = 3.14159265358979323846;

// Loads the file as tq loadobject does; the object named "deltat".
DeltaT* loadSonar(TclScene& tcl, const std::string& path) {
    testing::internal::CaptureStderr();
    const int code = tcl.eval("tq loadobject " + path);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, TCL_OK) << tcl.result;
    return tcl.find<DeltaT>("deltat");
}

// The phase correction of element e for a beam at angle theta and range r,
// as the geometry of the default array makes it.
double sonarCorrection(int e, double theta, double r, double speed, double frequency,
                       double spacing) {
    const double x = (e - 3.5) * spacing;
    const double d = std::hypot(x - std::sin(theta) * r, std::cos(theta) * r);
    return 2.0 * sonarPi * (d - r) / speed * frequency;
}

// An echo of amplitude a at sample s, phased for beam b of `beams` over the
// default swath: each element sees it with the beam's correction.
Record echoRecord(int b, int beams, int s, double a) {
    Record r;
    const double swath = 2.0943952, theta = -swath / 2.0 + b * swath / beams;
    const double spacing = r.range * 1500.0 / 750000.0;
    for (int e = 0; e < 8; ++e) {
        const double c =
            sonarCorrection(e, theta, s * spacing, 1500.0, r.frequency * 1000.0, 0.0057692);
        r.samples[std::size_t(s)][std::size_t(2 * e)] =
            static_cast<unsigned char>(std::lround(127.0 + a * std::cos(c)));
        r.samples[std::size_t(s)][std::size_t(2 * e + 1)] =
            static_cast<unsigned char>(std::lround(127.0 + a * std::sin(c)));
    }
    return r;
}

}  // namespace

TEST(DeltaT, TheTimeIndexAndTheRecordTheSceneTimeSelects) {
    TempFolder folder("deltat");
    std::vector<Record> records(4);
    records[1].time = "12:35:56";
    records[1].fraction = "";
    records[2].date = "05-XYZ-2004";  // takes record 1's time
    records[3].date = "06-MAR-2004";
    records[3].kind = 11;  // the walk keeps the first record's kind
    const std::string path = (folder.path / "two.837").string();
    sonar_records::writeFile(path, records);
    {
        // A short last record ends the index.
        std::ofstream tail(path, std::ios::binary | std::ios::app);
        const std::string bytes = sonar_records::bytesOf(records[3]).substr(0, 4000);
        tail.write(bytes.data(), std::streamsize(bytes.size()));
    }
    TclScene tcl;
    DeltaT* sonar = loadSonar(tcl, path);
    ASSERT_NE(sonar, nullptr);
    EXPECT_EQ(sonar->getTypeInfo()->name, "DeltaT");
    const std::vector<double>& times = sonar->getTimes();
    ASSERT_EQ(times.size(), 4u);
    EXPECT_DOUBLE_EQ(times[0], 1078490096.5);
    EXPECT_DOUBLE_EQ(times[1], 1078490156.0);
    EXPECT_DOUBLE_EQ(times[2], 1078490156.0);
    EXPECT_DOUBLE_EQ(times[3], 1078490096.5 + 86400.0);
    BBox box;
    sonar->getBBox(box);
    EXPECT_DOUBLE_EQ(box.start, times[0]);
    EXPECT_DOUBLE_EQ(box.end, times[3]);

    // Record 0 is read at the first idle step, also before the first time.
    EXPECT_FALSE(sonar->hasIux());
    sonar->Idle(1000.0);
    EXPECT_EQ(sonar->getCurrentRecord(), 0u);
    EXPECT_TRUE(sonar->hasIux());
    struct Selection {
        double t;
        std::size_t record;
    };
    // Records 1 and 2 share a time: the walk forward stops at the first.
    const Selection steps[] = {{times[0], 0},         {times[1] - 0.001, 0}, {times[1], 1},
                               {times[3] - 1.0, 2},   {times[3] + 9.0, 3},   {times[1] - 1.0, 0},
                               {times[0] + 0.25, 0}, {times[3], 3}};
    for (const Selection& step : steps) {
        sonar->Idle(step.t);
        EXPECT_EQ(sonar->getCurrentRecord(), step.record) << step.t;
    }
    // The ".dt" extension reaches the same type.
    EXPECT_NE(ObjectTypeRegistry::findTypeByExtension(".dt"), nullptr);
    EXPECT_EQ(ObjectTypeRegistry::findTypeByExtension(".837")->name, "DeltaT837");
}

TEST(DeltaT, FilesThatCannotBeWalkedAreRefused) {
    TempFolder folder("deltat_bad");
    struct Bad {
        const char* leaf;
        Record record;
    };
    Record notTagged;
    notTagged.tag = "836";
    Record wrongKind;
    wrongKind.kind = 12;
    Record shortLength;
    shortLength.length = 8191;
    Record shortIvx;
    shortIvx.kind = 11;
    shortIvx.length = 8192;
    const Bad bad[] = {{"tag.837", notTagged},
                       {"kind.837", wrongKind},
                       {"length.dt", shortLength},
                       {"ivx.dt", shortIvx}};
    TclScene tcl;
    for (const Bad& b : bad) {
        const std::string path = (folder.path / b.leaf).string();
        sonar_records::writeFile(path, {b.record});
        testing::internal::CaptureStderr();
        EXPECT_EQ(tcl.eval("tq loadobject " + path), TCL_ERROR) << b.leaf;
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_NE(tcl.result.find("DeltaT"), std::string::npos) << tcl.result;
        if (std::string(b.leaf) == "length.dt")
            EXPECT_NE(log.find("record length 8191 is shorter than 8192"), std::string::npos)
                << log;
    }
    EXPECT_EQ(tcl.scene.findObjectByName("deltat"), nullptr);
}

TEST(DeltaT, LongerRecordsAreWalkedAndReadByTheirLength) {
    TempFolder folder("deltat_long");
    std::vector<Record> records(3);
    for (std::size_t k = 0; k < records.size(); ++k) {
        records[k].length = 9000;
        records[k].time = "12:34:5" + std::to_string(k);
        records[k].range = static_cast<unsigned char>(10 + k);
    }
    const std::string path = (folder.path / "long.dt").string();
    sonar_records::writeFile(path, records);
    TclScene tcl;
    DeltaT* sonar = loadSonar(tcl, path);
    ASSERT_NE(sonar, nullptr);
    ASSERT_EQ(sonar->getTimes().size(), 3u);
    EXPECT_DOUBLE_EQ(sonar->getTimes()[2], 1078490092.5);
    testing::internal::CaptureStderr();
    sonar->Idle(sonar->getTimes()[2]);
    testing::internal::GetCapturedStderr();
    // Record 2's own data block: its range.
    EXPECT_FLOAT_EQ(sonar->getRange(), 12.0f);
}

TEST(DeltaT, SoundSpeedFromTheHeader) {
    Record r;
    const struct {
        unsigned word;
        float speed;
    } cases[] = {{0x0000, 1500.0f}, {0x3a98, 1500.0f}, {0x8000 | 15000, 1500.0f},
                 {0x8000 | 14800, 1480.0f}, {0x8000, 1500.0f}};
    for (const auto& c : cases) {
        r.soundWord = c.word;
        const std::string bytes = sonar_records::bytesOf(r);
        EXPECT_FLOAT_EQ(DeltaT::headerSoundSpeed(reinterpret_cast<const unsigned char*>(bytes.data())),
                        c.speed)
            << c.word;
    }
}

TEST(DeltaT, BeamsFormedFromEchoesAndTheSubCommands) {
    TempFolder folder("deltat_beams");
    const int beam = 7, sample = 200;
    const double a = 100.0;
    Record echo = echoRecord(beam, 25, sample, a);
    // One element alone at sample 300, two at 301 (elements 0 and 1).
    echo.samples[300][0] = 127 + 60;
    echo.samples[300][1] = 127;
    const std::string path = (folder.path / "echo.dt").string();
    sonar_records::writeFile(path, {echo});

    TclScene tcl;
    DeltaT* sonar = loadSonar(tcl, path);
    ASSERT_NE(sonar, nullptr);
    struct Got {
        const char* words;
        const char* result;
    };
    for (const Got& got : {Got{"elementSpacing", "0.0057692"}, Got{"swathAngle", "2.0944"},
                           Got{"beamCount", "25"}, Got{"showRaw", "0"}, Got{"flipElements", "0"},
                           Got{"elementEnabled 3", "1"}}) {
        ASSERT_EQ(tcl.eval(std::string("tq tellObject deltat ") + got.words), TCL_OK) << got.words;
        EXPECT_EQ(tcl.result, got.result) << got.words;
    }
    // Settings before any record wait for one.
    ASSERT_EQ(tcl.eval("tq tellObject deltat swathAngle 2.0943952"), TCL_OK);
    EXPECT_EQ(sonar->getGeometryBuilds(), 0);
    testing::internal::CaptureStderr();
    sonar->Idle(0.0);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("soundSpeed: 1500"), std::string::npos) << said;
    ASSERT_EQ(sonar->getBeams().size(), 25u);
    EXPECT_EQ(sonar->getGeometryBuilds(), 1);
    EXPECT_FLOAT_EQ(sonar->getSampleSpacing(), 50.0f * 1500.0f / 750000.0f);

    // The echo shows at A / 128 in its own beam's cell, less in the others.
    const auto amplitude = [&](int b, int s) {
        return sonar->getBeams()[std::size_t(b)][std::size_t(s)][DeltaT::kAmplitude];
    };
    EXPECT_NEAR(amplitude(beam, sample), a / 128.0, 0.01);
    for (int b = 0; b < 25; ++b)
        if (b != beam)
            EXPECT_LT(amplitude(b, sample), amplitude(beam, sample) - 0.05) << b;
    // Quiet samples form nothing.
    EXPECT_FLOAT_EQ(amplitude(3, 10), 0.0f);

    EventWitness witness(InputMediator::getInternal());
    // Enabling an enabled element changes nothing and raises nothing.
    ASSERT_EQ(tcl.eval("tq tellObject deltat elementEnabled 3 1"), TCL_OK);
    EXPECT_EQ(witness.count(sceneChangedEvent()), 0);
    // The same beam count re-forms without new geometry.
    ASSERT_EQ(tcl.eval("tq tellObject deltat beamCount 25"), TCL_OK);
    EXPECT_EQ(tcl.result, "");
    EXPECT_EQ(witness.count(sceneChangedEvent()), 1);
    EXPECT_EQ(sonar->getGeometryBuilds(), 1);

    // One element: its magnitude / 128 in every beam; two: the sum halved.
    for (int e = 1; e < 8; ++e)
        ASSERT_EQ(tcl.eval("tq tellObject deltat elementEnabled " + std::to_string(e) + " off"),
                  TCL_OK);
    EXPECT_EQ(sonar->getEnabledCount(), 1);
    EXPECT_EQ(witness.count(sceneChangedEvent()), 8);
    for (int b = 0; b < 25; b += 6)
        EXPECT_NEAR(amplitude(b, 300), 60.0 / 128.0, 1e-5) << b;
    ASSERT_EQ(tcl.eval("tq tellObject deltat elementEnabled 1 yes"), TCL_OK);
    EXPECT_EQ(sonar->getEnabledCount(), 2);
    // Element 1 is quiet at 300: the sum of one magnitude, halved.
    EXPECT_NEAR(amplitude(12, 300), 30.0 / 128.0, 1e-5);

    // Outside the limits: usage errors, nothing changed.
    struct Refused {
        const char* words;
        const char* message;
    };
    for (const Refused& r :
         {Refused{"elementEnabled 8", "elementEnabled: expected a whole number from 0 to 7 but got \"8\""},
          Refused{"elementEnabled -1 1", "elementEnabled: expected a whole number from 0 to 7 but got \"-1\""},
          Refused{"beamCount 0", "beamCount: expected a whole number from 1 to 1024 but got \"0\""},
          Refused{"beamCount 1025", "beamCount: expected a whole number from 1 to 1024 but got \"1025\""},
          // Past an int: not wrapped into the range.
          Refused{"beamCount 4294967297", "beamCount: expected a whole number from 1 to 1024 but got \"4294967297\""}}) {
        EXPECT_EQ(tcl.eval(std::string("tq tellObject deltat ") + r.words), TCL_ERROR) << r.words;
        EXPECT_EQ(tcl.result, r.message);
    }
    EXPECT_EQ(sonar->getBeams().size(), 25u);

    // A new count rebuilds the geometry.
    ASSERT_EQ(tcl.eval("tq tellObject deltat beamCount 128"), TCL_OK);
    EXPECT_EQ(sonar->getBeams().size(), 128u);
    EXPECT_EQ(sonar->getGeometryBuilds(), 2);
    ASSERT_EQ(tcl.eval("tq tellObject deltat showRaw TRUE"), TCL_OK);
    ASSERT_EQ(tcl.eval("tq tellObject deltat showRaw"), TCL_OK);
    EXPECT_EQ(tcl.result, "1");
    ASSERT_EQ(tcl.eval("tq tellObject deltat flipElements 1"), TCL_OK);
    EXPECT_EQ(sonar->getGeometryBuilds(), 3);
}

TEST(DeltaT, TheFanAndItsPanelsAsDrawn) {
    OffscreenGL gl;
    if (!gl.ok())
        GTEST_SKIP() << "needs a display: " << gl.why();
    TempFolder folder("deltat_draw");
    Record r;
    r.range = 100;
    // Element 2 at sample 0: magnitude above 1; element 5 at sample 1: I = Q = 127.
    r.samples[0][4] = 255;
    r.samples[0][5] = 255;
    const std::string path = (folder.path / "fan.837").string();
    sonar_records::writeFile(path, {r});
    TclScene tcl;
    DeltaT* sonar = loadSonar(tcl, path);
    ASSERT_NE(sonar, nullptr);
    feedbacklines::setUpFrame();
    // Nothing but the origin marker before a record.
    feedbacklines::Capture drawn = feedbacklines::captureAll([&] { sonar->Draw(0.0f, nullptr); });
    EXPECT_EQ(drawn.points, 1);
    EXPECT_EQ(drawn.polygons, 0);
    testing::internal::CaptureStderr();
    sonar->Idle(0.0);
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(tcl.eval("tq tellObject deltat beamCount 10"), TCL_OK);
    glScalef(5.0f, 5.0f, 5.0f);
    drawn = feedbacklines::captureAll([&] { sonar->Draw(0.0f, nullptr); });
    // Feedback splits each quad into two triangles.
    EXPECT_EQ(drawn.polygons, 2 * 500 * 10);
    // The outline: origin, the ten beams' far start corners, the last end.
    ASSERT_EQ(drawn.lines.size(), 12u);
    const float far = 5.0f * 500.0f * sonar->getSampleSpacing();
    const float half = 2.0943952f / 2.0f;
    EXPECT_NEAR(drawn.lines[0].b[0], -std::sin(half) * far, 0.05f);
    EXPECT_NEAR(drawn.lines[0].b[2], -std::cos(half) * far, 0.05f);
    EXPECT_NEAR(drawn.lines[10].b[0], std::sin(half) * far, 0.05f);
    EXPECT_NEAR(drawn.lines[0].rgb[0], 0.4f, 0.01f);
    // All fan vertices lie in the x-z plane, below the origin.
    for (const auto& v : drawn.polygonVertices) {
        EXPECT_NEAR(v[1], 0.0f, 1e-3f);
        EXPECT_LE(v[2], 1e-3f);
    }

    // The raw panel: 8 elements x 500 samples, the loud one light blue,
    // needles where a sample is not silent; bits add 16 squares a cell.
    ASSERT_EQ(tcl.eval("tq tellObject deltat showRaw 1"), TCL_OK);
    drawn = feedbacklines::captureAll([&] { sonar->Draw(0.0f, nullptr); });
    EXPECT_EQ(drawn.polygons, 2 * (5000 + 4000));
    EXPECT_EQ(drawn.lines.size(), 12u + 4u);
    int blue = 0;
    for (const auto& colour : drawn.polygonColours)
        blue += colour[0] == 0.5f && colour[2] == 1.0f;
    // One cell: two triangles of three vertices.
    EXPECT_EQ(blue, 6);
    ASSERT_EQ(tcl.eval("tq tellObject deltat showRawPhase 1"), TCL_OK);
    drawn = feedbacklines::captureAll([&] { sonar->Draw(0.0f, nullptr); });
    EXPECT_EQ(drawn.polygons, 2 * (5000 + 4000 + 1));
    // Bits of one element only, so that the feedback buffer holds them.
    for (int e = 0; e < 8; ++e)
        if (e != 2)
            ASSERT_EQ(tcl.eval("tq tellObject deltat elementEnabled " + std::to_string(e) + " 0"),
                      TCL_OK);
    ASSERT_EQ(tcl.eval("tq tellObject deltat showRawBits 1"), TCL_OK);
    ASSERT_EQ(tcl.eval("tq tellObject deltat showBeamformedRectangle 1"), TCL_OK);
    drawn = feedbacklines::captureAll([&] { sonar->Draw(0.0f, nullptr); });
    EXPECT_EQ(drawn.polygons, 2 * (5000 + 500 + 1 + 500 * 16 + 5000));
    EXPECT_EQ(drawn.lines.size(), 12u + 4u + 4u);
}
