// The sounding stream as scripts and files drive it: keyword files of every
// input type read a slice per idle pass into the terrain tree, the
// sub-commands and their texts, datagrams from the connected peer only,
// scene elements with "Depth" soundings and fish-school files, the tree
// saved as one grid and read back, the input it refuses or skips, and
// trees and tiles a script deletes.

#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netcdf.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "acoustics/FishTargetFile.h"
#include "engine/events/EventType.h"
#include "engine/pose/ProjectionSpec.h"
#include "engine/scene/Scene3D.h"
#include "kelp/Xml.h"
#include "objects/QNV_Data.h"
#include "acoustics/XYZStream.h"
#include "objects/Zelk.h"
#include "objects/ZelkTree.h"
#include "tests/objects/ObjectsTestSupport.h"
#include "tests/support/LoopbackPort.h"

#include "FishFileWriter.h"

namespace {

// A scene with `tq`, a scratch folder and the stream under test.
struct StreamBench {
    StreamBench() = default;
    ~StreamBench() { tcl.clear(); }
    int quiet(const std::string& script) {
        testing::internal::CaptureStderr();
        testing::internal::CaptureStdout();
        const int code = tcl.eval(script);
        out = testing::internal::GetCapturedStdout();
        err = testing::internal::GetCapturedStderr();
        return code;
    }
    // A stream made by `tq newobject` as "live" (null when none was made);
    // tell then holds the start of its `tq tellObject` words.
    XYZStream* newLiveStream() {
        if (quiet("tq newobject XYZStream live") != TCL_OK)
            return nullptr;
        auto* s = dynamic_cast<XYZStream*>(tcl.scene.findObjectByName("live"));
        if (s)
            tell = "tq tellObject " + std::to_string(s->getId()) + " ";
        return s;
    }
    // Loads a keyword file; the stream it made (null when none).
    XYZStream* load(const std::string& leaf, const std::string& text) {
        code = quiet("tq loadobject {" + folder.write(leaf, text).string() + "}");
        return lastStream();
    }
    XYZStream* lastStream() {
        XYZStream* found = nullptr;
        ObjectCollection* root = tcl.scene.getRoot();
        for (bool more = !root->rewind(); more; more = root->nextChild() != nullptr)
            if (auto* s = dynamic_cast<XYZStream*>(root->currentChild()))
                found = s;
        return found;
    }
    // Adds text to the end of a file of the folder, as a writer would.
    void append(const std::string& leaf, const std::string& text) {
        std::FILE* more = std::fopen((folder.path / leaf).c_str(), "a");
        ASSERT_NE(more, nullptr);
        std::fputs(text.c_str(), more);
        std::fclose(more);
    }
    void idle(XYZStream* s, int passes = 1) {
        testing::internal::CaptureStderr();
        for (int i = 0; i < passes; ++i)
            s->Idle(0.0);
        err = testing::internal::GetCapturedStderr();
    }
    objects_test::ScratchFolder folder;
    objects_test::TclScene tcl;
    int code = 0;
    std::string out, err, tell;
};

// The height gridded at (x, y): the cell's handler in the tile holding it.
float streamHeightAt(ZelkTree* tree, double x, double y) {
    if (!tree)
        return NAN;
    Zelk* tile = tree->findTile(x, y, true);
    if (!tile)
        return NAN;
    const double size = tree->getCellSize();
    const int c = int(std::lround((x - tile->getPositionAxis(0)) / size));
    const int r = int(std::lround((y - tile->getPositionAxis(1)) / size));
    QNV_DataHandler* h = tile->getCellHandler(c, r);
    return h ? h->height() : NAN;
}

std::string streamLines(int from, int to) {
    std::string text;
    for (int i = from; i < to; ++i)
        text += std::to_string(500000 + 5 * i) + " 4800000 " + std::to_string(10 + i) + "\n";
    return text;
}

std::string soundingDatagram(double time, double x, double y, float z, unsigned char value,
                             std::size_t length = 32) {
    std::string bytes(length, '\0');
    std::memcpy(&bytes[0], &time, 8);
    std::memcpy(&bytes[8], &x, 8);
    std::memcpy(&bytes[16], &y, 8);
    std::memcpy(&bytes[24], &z, 4);
    bytes[31] = static_cast<char>(value);
    return bytes;
}

}  // namespace

TEST(XYZStream, PositiveDepthFilePlacesTheStreamAndFeedsAHundredLinesAPass) {
    StreamBench b;
    b.folder.write("soundings.xyz", streamLines(0, 250));
    XYZStream* s = b.load("survey.sss",
                          "# a stream\nBEGIN SOUNDING_STREAM\nFNAME soundings.xyz\nFTYPE utmxyz\n"
                          "RESOLUTION 1\nHANDLER s\nPOSITIVE_DEPTH 1\nMAX_DEGRADE 3\n");
    ASSERT_EQ(b.code, TCL_OK) << b.tcl.result << b.err;
    ASSERT_NE(s, nullptr);
    EXPECT_NE(b.err.find("XYZStream::readFrom\n"), std::string::npos);
    EXPECT_EQ(s->getInputType(), "utmxyz");
    EXPECT_EQ(s->getMaxDegradation(), 3);
    EXPECT_DOUBLE_EQ(s->getPositionAxis(0), 500000);
    EXPECT_DOUBLE_EQ(s->getPositionAxis(1), 4800000);
    EXPECT_DOUBLE_EQ(s->getPositionAxis(2), -10);
    ASSERT_NE(s->getTree(), nullptr);
    EXPECT_EQ(s->getTree()->getPointType(), "s");
    EXPECT_EQ(s->getTree()->getName(), "Tree");
    EXPECT_EQ(s->getSoundingCount(), 0);

    b.idle(s);
    EXPECT_EQ(s->getSoundingCount(), 100);
    // The first point is gridded too, its depth negated.
    EXPECT_FLOAT_EQ(streamHeightAt(s->getTree(), 500000, 4800000), -10.0f);
    EXPECT_FLOAT_EQ(streamHeightAt(s->getTree(), 500495, 4800000), -109.0f);
    EXPECT_TRUE(std::isnan(streamHeightAt(s->getTree(), 500500, 4800000)));

    ASSERT_EQ(b.quiet("tq tellObject " + std::to_string(s->getId()) + " pause"), TCL_OK);
    b.idle(s, 3);
    EXPECT_EQ(s->getSoundingCount(), 100);
    ASSERT_EQ(b.quiet("tq tellObject " + std::to_string(s->getId()) + " unpause"), TCL_OK);
    b.idle(s);
    EXPECT_EQ(s->getSoundingCount(), 200);
    EXPECT_FLOAT_EQ(streamHeightAt(s->getTree(), 500500, 4800000), -110.0f);
    b.idle(s, 2);
    EXPECT_EQ(s->getSoundingCount(), 250);

    // A file that grows is read on: a line without its end waits for it.
    b.append("soundings.xyz", "502000 4800000 7\n502005 4800000 ");
    b.idle(s);
    EXPECT_EQ(s->getSoundingCount(), 251);
    b.append("soundings.xyz", "8\n");
    b.idle(s);
    EXPECT_EQ(s->getSoundingCount(), 252);
    EXPECT_FLOAT_EQ(streamHeightAt(s->getTree(), 502005, 4800000), -8.0f);
}

// A finished file's last line without its end is gridded once the file
// has stood still (it was never gridded); a young one still waits, and what
// the file gains after a tail was taken is that line's rest.
TEST(XYZStream, ALastLineWithoutItsEndIsGriddedOnceTheFileStandsStill) {
    const char* keywords = "BEGIN SOUNDING_STREAM\nFNAME soundings.xyz\nFTYPE utmxyz\n"
                           "RESOLUTION 1\nHANDLER s\nPOSITIVE_DEPTH 1\n";
    {
        StreamBench b;
        b.folder.write("soundings.xyz", "500000 4800000 10\n500005 4800000 11");
        XYZStream::setUnendedSettleSeconds(3600.0);
        XYZStream* s = b.load("survey.sss", keywords);
        XYZStream::setUnendedSettleSeconds(2.0);
        ASSERT_NE(s, nullptr) << b.err;
        b.idle(s, 3);
        EXPECT_EQ(s->getSoundingCount(), 1);
    }
    // The file with its unended tail, taken at the first pass.
    auto tailTaken = [&keywords](StreamBench& bench) {
        bench.folder.write("soundings.xyz", "500000 4800000 10\n500005 4800000 11");
        XYZStream::setUnendedSettleSeconds(0.0);
        XYZStream* made = bench.load("survey.sss", keywords);
        XYZStream::setUnendedSettleSeconds(2.0);
        if (made)
            bench.idle(made);
        return made;
    };
    StreamBench b;
    XYZStream* s = tailTaken(b);
    ASSERT_NE(s, nullptr) << b.err;
    EXPECT_EQ(s->getSoundingCount(), 2);
    EXPECT_FLOAT_EQ(streamHeightAt(s->getTree(), 500005, 4800000), -11.0f);
    // A writer that paused mid-line is told of: the rest is left out.
    b.append("soundings.xyz", "9\n500010 4800000 12\n");
    b.idle(s);
    EXPECT_NE(b.err.find("soundings.xyz: the last line was taken before its end"), std::string::npos)
        << b.err;
    EXPECT_EQ(s->getSoundingCount(), 3);
    EXPECT_FLOAT_EQ(streamHeightAt(s->getTree(), 500005, 4800000), -11.0f);
    EXPECT_FLOAT_EQ(streamHeightAt(s->getTree(), 500010, 4800000), -12.0f);

    // Only the line end of the tail taken: nothing is lost, nothing said.
    StreamBench ended;
    XYZStream* e = tailTaken(ended);
    ASSERT_NE(e, nullptr) << ended.err;
    ended.append("soundings.xyz", "\r\n500010 4800000 12\n");
    ended.idle(e);
    EXPECT_EQ(ended.err.find("before its end"), std::string::npos) << ended.err;
    EXPECT_EQ(e->getSoundingCount(), 3);
}

TEST(XYZStream, RemusLinesOneAPassAndGeographicLines) {
    StreamBench b;
    b.folder.write("remus.log", "43.5, -70.25, 12.5, 3.5, extra\nnot a line\n43.5001, -70.25, 1, 1,\n");
    XYZStream* s = b.load("remus.sss",
                          "BEGIN SOUNDING_STREAM\nFNAME remus.log\nFTYPE Remus\nRESOLUTION 2\n"
                          "HANDLER sa\nPOSITIVE_DEPTH 1\n");
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(b.code, TCL_OK) << b.err;
    EXPECT_TRUE(s->hasGeographicInput());
    b.idle(s);
    EXPECT_EQ(s->getSoundingCount(), 1);
    ProjectionSpec* zone = s->getProjection();
    ASSERT_NE(zone, nullptr);
    double x = 0, y = 0;
    ASSERT_TRUE(zone->apply(-70.25, 43.5, x, y));
    // z = -(a + b): the depth with its offset, not turned by POSITIVE_DEPTH.
    EXPECT_FLOAT_EQ(streamHeightAt(s->getTree(), x, y), -16.0f);
    b.idle(s);  // the line that is no record
    EXPECT_EQ(s->getSoundingCount(), 1);
    b.idle(s);
    EXPECT_EQ(s->getSoundingCount(), 2);

    // Longitude, latitude, depth: projected; points off the globe skipped.
    StreamBench g;
    g.folder.write("ll.txt", "-70.25 43.5 -20\n200 43.5 -1\n-70.25 95 -1\nnan 43.5 -1\n-70.2501 43.5 inf\n"
                             "-70.2499 43.5 -21\n");
    XYZStream* ll = g.load("ll.sss", "BEGIN SOUNDING_STREAM\nFNAME ll.txt\nFTYPE llxyz\nHANDLER s\n");
    ASSERT_NE(ll, nullptr);
    ASSERT_NE(ll->getProjection(), nullptr);
    double px = 0, py = 0;
    ASSERT_TRUE(ll->getProjection()->apply(-70.25, 43.5, px, py));
    EXPECT_NEAR(ll->getPositionAxis(0), px, 1e-6);
    EXPECT_NEAR(ll->getPositionAxis(1), py, 1e-6);
    EXPECT_DOUBLE_EQ(ll->getPositionAxis(2), -20);
    g.idle(ll);
    EXPECT_EQ(ll->getSoundingCount(), 2);
    EXPECT_FLOAT_EQ(streamHeightAt(ll->getTree(), px, py), -20.0f);
}

TEST(XYZStream, SubCommandsAndTheirTexts) {
    StreamBench b;
    ASSERT_EQ(b.quiet("tq newobject XYZStream live"), TCL_OK) << b.tcl.result;
    auto* s = dynamic_cast<XYZStream*>(b.tcl.scene.findObjectByName("live"));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->getTypeInfo()->extension, "sss");
    const std::string tell = "tq tellObject " + std::to_string(s->getId()) + " ";

    // The object's own list (behind its pose's words in `list`).
    Tcl_ResetResult(b.tcl.tcl);
    s->listCommands(b.tcl.tcl);
    const std::string own = Tcl_GetStringResult(b.tcl.tcl);
    EXPECT_EQ(own.rfind("showquad hidequad pause unpause hide show ", 0), 0u) << own;
    ASSERT_EQ(b.quiet(tell + "list"), TCL_OK);
    EXPECT_NE(b.tcl.result.find(own), std::string::npos) << b.tcl.result;

    // Soundings before the first initialisation have nowhere to go.
    ASSERT_EQ(b.quiet(tell + "addPoint 1 2 -3 0"), TCL_OK);
    EXPECT_EQ(s->getSoundingCount(), 0);

    EXPECT_EQ(b.quiet(tell + "initialize"), TCL_ERROR);
    EXPECT_EQ(b.tcl.result, "Usage: initialize resolution [type [radius]]");
    // Numbers the tree could not grid with are refused by their word, and
    // nothing is made: a cell size a float cannot hold (1e-300 became a
    // tree of no cell size that refused every sounding, and kept it).
    struct Refused {
        const char* words;
        const char* said;
    };
    const Refused refused[] = {
        {"0", "resolution \"0\" refused: a cell size above 0 that a float holds"},
        {"-1", "resolution \"-1\" refused: a cell size above 0 that a float holds"},
        {"1e-300", "resolution \"1e-300\" refused: a cell size above 0 that a float holds"},
        {"1e300", "resolution \"1e300\" refused: a cell size above 0 that a float holds"},
        {"inf", "resolution \"inf\" refused: a cell size above 0 that a float holds"},
        {"nan", "resolution \"nan\" refused: not a number"},
        {"abc", "resolution \"abc\" refused: not a number"},
        {"2 s -1", "radius \"-1\" refused: a finite radius of 0 or more"},
        {"2 s nan", "radius \"nan\" refused: not a number"},
        {"2 s 1e6", "radius \"1e6\" refused: a window of that half width spans more than 1001 "
                    "cells of 2"},
    };
    for (const Refused& r : refused) {
        EXPECT_EQ(b.quiet(tell + "initialize " + r.words), TCL_ERROR) << r.words;
        EXPECT_EQ(b.tcl.result, std::string("initialize: ") + r.said) << r.words;
        EXPECT_EQ(s->getTree(), nullptr) << r.words;
        EXPECT_EQ(s->getResolution(), 0.0) << r.words;
    }

    ASSERT_EQ(b.quiet(tell + "initialize 2"), TCL_OK);
    ASSERT_NE(s->getTree(), nullptr);
    EXPECT_EQ(s->getTree()->getPointType(), "swa");
    EXPECT_DOUBLE_EQ(s->getTree()->getCellSize(), 2);
    EXPECT_DOUBLE_EQ(s->getResolution(), 2);
    EXPECT_DOUBLE_EQ(s->getRadius(), 2);
    // Once made, the tree keeps its cells: a refused value leaves the
    // stream's settings as they were.
    EXPECT_EQ(b.quiet(tell + "initialize 1e-300"), TCL_ERROR);
    EXPECT_EQ(b.quiet(tell + "initialize 2 s 5000"), TCL_ERROR);
    EXPECT_EQ(b.tcl.result, "initialize: radius \"5000\" refused: a window of that half width "
                            "spans more than 1001 cells of 2");
    EXPECT_DOUBLE_EQ(s->getResolution(), 2);
    EXPECT_DOUBLE_EQ(s->getRadius(), 2);
    ASSERT_EQ(b.quiet(tell + "initialize 5 s 1"), TCL_OK);
    EXPECT_EQ(s->getTree()->getPointType(), "swa");
    EXPECT_DOUBLE_EQ(s->getResolution(), 5);
    EXPECT_DOUBLE_EQ(s->getRadius(), 1);
    // The radius counts only with exactly three values.
    ASSERT_EQ(b.quiet(tell + "initialize 3 s"), TCL_OK);
    EXPECT_DOUBLE_EQ(s->getRadius(), 3);

    ASSERT_EQ(b.quiet(tell + "addPoint 10 20 -3 5"), TCL_OK);
    EXPECT_EQ(s->getSoundingCount(), 1);
    // Three numbers: the object's own sub-commands take the word.
    EXPECT_EQ(b.quiet(tell + "addPoint 10 20 -3"), TCL_ERROR);
    EXPECT_EQ(s->getSoundingCount(), 1);

    struct Flag {
        const char* word;
        bool (XYZStream::*read)() const;
        bool expected;
    };
    const Flag flags[] = {{"showquad", &XYZStream::showsQuadtree, true},
                          {"hidequad", &XYZStream::showsQuadtree, false},
                          {"pause", &XYZStream::isPaused, true},
                          {"unpause", &XYZStream::isPaused, false},
                          {"useAlternateData", &XYZStream::usesAlternateData, true}};
    for (const Flag& f : flags) {
        ASSERT_EQ(b.quiet(tell + f.word), TCL_OK) << f.word;
        EXPECT_EQ(b.tcl.result, "") << f.word;
        EXPECT_EQ((s->*f.read)(), f.expected) << f.word;
    }
    ASSERT_EQ(b.quiet(tell + "degradation 2"), TCL_OK);
    EXPECT_EQ(s->getStreamDegradation(), 2);
    // Kept in one byte: a value past it is refused, not wrapped.
    EXPECT_EQ(b.quiet(tell + "degradation 258"), TCL_ERROR);
    EXPECT_EQ(b.tcl.result, "degradation: expected a whole number from 0 to 255 but got \"258\"");
    EXPECT_EQ(s->getStreamDegradation(), 2);

    ASSERT_EQ(b.quiet("proc appendObjectInfo {args} {lappend ::panel $args}"), TCL_OK);
    s->info(0, nullptr);
    ASSERT_EQ(b.quiet("lindex $::panel 0"), TCL_OK);
    EXPECT_EQ(b.tcl.result, "{Sounding count: 1\n}");
    ASSERT_EQ(b.quiet("lindex $::panel 1"), TCL_OK);
    EXPECT_EQ(b.tcl.result, "{--- Generic Info:---\n}");
}

TEST(XYZStream, DatagramsOfThePeerOnlyAllTakenInOnePass) {
    StreamBench b;
    XYZStream* s = b.newLiveStream();
    ASSERT_NE(s, nullptr) << b.tcl.result;
    const std::string& tell = b.tell;
    ASSERT_EQ(b.quiet(tell + "useAlternateData"), TCL_OK);
    ASSERT_EQ(b.quiet(tell + "initialize 1 s 0"), TCL_OK);
    sockaddr_in peerAddress{};
    const int peer = boundLoopbackSocket(peerAddress);
    ASSERT_EQ(b.quiet(tell + "connect 127.0.0.1 " + std::to_string(ntohs(peerAddress.sin_port))),
              TCL_OK)
        << b.tcl.result;
    sockaddr_in stream{};
    stream.sin_family = AF_INET;
    stream.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    stream.sin_port = htons(uint16_t(std::stoi(b.tcl.result)));
    const int stranger = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in strangerAddress{};
    strangerAddress.sin_family = AF_INET;
    strangerAddress.sin_addr.s_addr = inet_addr("127.0.0.2");
    ASSERT_EQ(::bind(stranger, reinterpret_cast<sockaddr*>(&strangerAddress), sizeof strangerAddress), 0);
    const auto send = [&](int from, const std::string& bytes) {
        ::sendto(from, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&stream), sizeof stream);
    };
    send(stranger, soundingDatagram(1, 100, 200, -1, 1));
    send(peer, soundingDatagram(10, 100, 200, -7.5f, 42));
    send(peer, soundingDatagram(11, 105, 200, -6, 1, 33));
    send(peer, soundingDatagram(12, 110, 200, -6, 1, 31));
    send(peer, soundingDatagram(std::numeric_limits<double>::quiet_NaN(), 115, 200, -6, 1));
    send(peer, soundingDatagram(13, std::numeric_limits<double>::infinity(), 200, -6, 1));
    send(peer, soundingDatagram(14, 120, 200, -4, 9));
    send(peer, soundingDatagram(15, 125, 200, -5, 9));
    ASSERT_TRUE(awaitLoopbackDelivery());
    b.idle(s);
    EXPECT_EQ(s->getSoundingCount(), 3);
    EXPECT_FLOAT_EQ(streamHeightAt(s->getTree(), 100, 200), -7.5f);
    EXPECT_FLOAT_EQ(streamHeightAt(s->getTree(), 125, 200), -5.0f);
    for (double x : {105.0, 110.0, 115.0})
        EXPECT_TRUE(std::isnan(streamHeightAt(s->getTree(), x, 200))) << x;
    Zelk* tile = s->getTree()->findTile(100, 200, true);
    ASSERT_NE(tile, nullptr);
    const int c = int(std::lround(100 - tile->getPositionAxis(0)));
    const int r = int(std::lround(200 - tile->getPositionAxis(1)));
    ASSERT_NE(tile->getCellHandler(c, r), nullptr);
    EXPECT_FLOAT_EQ(tile->getCellHandler(c, r)->value(), 42.0f);
    EXPECT_EQ(tile->getCellHandler(c, r)->historySize(), 1u);
    EXPECT_DOUBLE_EQ(tile->getCellHandler(c, r)->recordTime(0), 10.0);
    ::close(peer);
    ::close(stranger);
}

TEST(XYZStream, SceneElementDepthsAndAFishSchool) {
    StreamBench b;
    // A fish-school target file: targets relative to a base point and time.
    const std::string fish = (b.folder.path / "school.nc").string();
    {
        std::vector<FishTarget> targets(3);
        targets[0] = {10, 20, -30, 5, {0, 0, 0}, 7};
        targets[1] = {11, 20, 0, 6, {0, 0, 0}, 8};  // z 0: skipped
        targets[2] = {12, 20, -32, 7, {0, 0, 0}, 9};
        acoustics_test::FishFileShape shape;
        shape.baseTime = 1000;
        shape.zone = 19;
        shape.northing = 4800000;
        acoustics_test::writeFishFile(fish, targets, shape);
    }
    kelp::Xml xml(
        "<TQ><Object type='XYZStream' handler='s' resolution='1' alternateData='true'>"
        "<Depth position='500005 4800020 -12'/>"
        "<Depth position='500050 4800020 -13' time='77'/>"
        "<Depth position='500060 nan -13'/>"
        "<Input type='netcdf' filename='school.nc'/>"
        "<Input type='other' filename='school.nc'/>"
        "</Object></TQ>",
        kelp::Xml::Text);
    ASSERT_TRUE(xml.childNode());
    auto* s = new XYZStream;
    testing::internal::CaptureStderr();
    EXPECT_EQ(s->LoadXML(xml, b.folder.path.string()), s);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(xml.nodeName(), "Object");
    ASSERT_NE(s->getTree(), nullptr);
    EXPECT_TRUE(s->usesAlternateData());
    EXPECT_DOUBLE_EQ(s->getRadius(), 1);
    // Two depths (the one off the map skipped) and two targets.
    EXPECT_EQ(s->getSoundingCount(), 4);
    // Depths take the element's radius attribute (none: 0), not the
    // stream's radius (the resolution): one cell each.
    EXPECT_FLOAT_EQ(streamHeightAt(s->getTree(), 500005, 4800020), -12.0f);
    EXPECT_TRUE(std::isnan(streamHeightAt(s->getTree(), 500006, 4800020)));
    EXPECT_FLOAT_EQ(streamHeightAt(s->getTree(), 500050, 4800020), -13.0f);
    EXPECT_TRUE(std::isnan(streamHeightAt(s->getTree(), 500051, 4800020)));
    EXPECT_FLOAT_EQ(streamHeightAt(s->getTree(), 500010, 4800020), -30.0f);
    EXPECT_TRUE(std::isnan(streamHeightAt(s->getTree(), 500011, 4800020)));
    Zelk* tile = s->getTree()->findTile(500012, 4800020, true);
    ASSERT_NE(tile, nullptr);
    QNV_DataHandler* h = tile->getCellHandler(int(std::lround(500012 - tile->getPositionAxis(0))),
                                              int(std::lround(4800020 - tile->getPositionAxis(1))));
    ASSERT_NE(h, nullptr);
    EXPECT_FLOAT_EQ(h->value(), 9.0f);
    EXPECT_DOUBLE_EQ(h->recordTime(0), 1007.0);
    delete s;
}

TEST(XYZStream, TheTreeIsSavedAsOneGridAndReadBack) {
    StreamBench b;
    b.folder.write("s.xyz", "1000 2000 -10\n1003 2000 -11\n1006 2003 -12.5\n");
    XYZStream* s = b.load("grid.sss", "BEGIN SOUNDING_STREAM\nFNAME s.xyz\nFTYPE utmxyz\nHANDLER s\n");
    ASSERT_NE(s, nullptr);
    b.idle(s, 2);  // the second pass plays the tiles back
    ASSERT_EQ(s->getSoundingCount(), 3);
    const std::string saved = (b.folder.path / "mosaic.zelk").string();
    ASSERT_EQ(b.quiet("tq saveobject " + std::to_string(s->getTree()->getId()) + " {" + saved + "}"),
              TCL_OK)
        << b.tcl.result;
    objects_test::Loaded back = objects_test::loadTile(saved);
    ASSERT_NE(back.tile, nullptr);
    ASSERT_EQ(back.code, 0) << back.err;
    const double heights[3][3] = {{1000, 2000, -10}, {1003, 2000, -11}, {1006, 2003, -12.5}};
    for (const auto& p : heights) {
        Zelk* tile = s->getTree()->findTile(p[0], p[1], true);
        ASSERT_NE(tile, nullptr);
        EXPECT_NEAR(tile->getCellHeight(p[0] + 0.25, p[1] + 0.25), p[2], 1e-4);
        EXPECT_NEAR(back.tile->getCellHeight(p[0] + 0.25, p[1] + 0.25), p[2], 1e-4) << p[0] << " " << p[1];
    }
    delete back.tile;
}

TEST(XYZStream, BadFilesFailNamingThemAndBadLinesAreSkipped) {
    struct Case {
        const char* text;
        const char* said;
    };
    const Case cases[] = {
        {"FNAME s.xyz\nRESOLUTION 1\n", "no BEGIN SOUNDING_STREAM line"},
        {"", "no BEGIN SOUNDING_STREAM line"},
        {"BEGIN SOUNDING_STREAM\nRESOLUTION 0\n", "refused"},
        {"BEGIN SOUNDING_STREAM\nRESOLUTION -2\n", "refused"},
        {"BEGIN SOUNDING_STREAM\nRESOLUTION nan\n", "refused"},
        {"BEGIN SOUNDING_STREAM\nRESOLUTION 1\nRADIUS inf\n", "refused"},
        {"BEGIN SOUNDING_STREAM\nRESOLUTION 1e-300\n", "resolution 1e-300 refused"},
        {"BEGIN SOUNDING_STREAM\nRESOLUTION 1\nRADIUS 600\n", "radius 600 refused"},
    };
    for (const Case& c : cases) {
        StreamBench b;
        b.load("bad.sss", c.text);
        EXPECT_EQ(b.code, TCL_ERROR) << c.text;
        EXPECT_NE(b.err.find("bad.sss"), std::string::npos) << c.text << b.err;
        EXPECT_NE(b.err.find(c.said), std::string::npos) << c.text << b.err;
    }

    // A folder is no sounding file: the stream stays without a tree.
    StreamBench f;
    std::filesystem::create_directory(f.folder.path / "dir");
    XYZStream* none = f.load("dir.sss", "BEGIN SOUNDING_STREAM\nFNAME dir\n");
    ASSERT_NE(none, nullptr);
    EXPECT_NE(f.err.find("Error opening file: "), std::string::npos) << f.err;
    EXPECT_EQ(none->getTree(), nullptr);

    // A line longer than the reader's buffer goes whole: its tail would
    // read as a sounding of its own. A keyword line too.
    StreamBench b;
    const std::string longLine = std::string(190, ' ') + "1 2 3 4000 5000 -99\n";
    b.folder.write("long.xyz", "1000 2000 -10\n" + longLine + "1001 2000 -11\n");
    XYZStream* s = b.load("long.sss", "BEGIN SOUNDING_STREAM\nFNAME long.xyz\n" + std::string(495, ' ') +
                                          "\nRESOLUTION 7\nHANDLER s\n");
    ASSERT_NE(s, nullptr);
    b.idle(s);
    EXPECT_EQ(s->getSoundingCount(), 2);
    EXPECT_TRUE(std::isnan(streamHeightAt(s->getTree(), 4000, 5000)));
    // No FTYPE: lines are x y z as read.
    EXPECT_EQ(s->getInputType(), "");
}

TEST(XYZStream, ATreeAScriptDeletedIsForgottenUntilTheNextInitialize) {
    StreamBench b;
    XYZStream* s = b.newLiveStream();
    ASSERT_NE(s, nullptr) << b.tcl.result;
    const std::string& tell = b.tell;
    ASSERT_EQ(b.quiet(tell + "initialize 1 s"), TCL_OK);
    const int treeId = s->getTree()->getId();
    ASSERT_EQ(b.quiet("tq deleteobject " + std::to_string(treeId)), TCL_OK) << b.tcl.result;
    b.tcl.scene.getRoot()->removeObject();
    s->removeObject();
    EXPECT_EQ(s->getTree(), nullptr);
    ASSERT_EQ(b.quiet(tell + "addPoint 1 2 -3 0"), TCL_OK);
    EXPECT_EQ(s->getSoundingCount(), 0);
    ASSERT_EQ(b.quiet(tell + "initialize 2 sa"), TCL_OK);
    ASSERT_NE(s->getTree(), nullptr);
    EXPECT_EQ(s->getTree()->getPointType(), "sa");
    ASSERT_EQ(b.quiet(tell + "addPoint 1 2 -3 0"), TCL_OK);
    EXPECT_EQ(s->getSoundingCount(), 1);
}

// A script deletes a tile of the stream's tree: the tile answers nothing at
// once, the next sounding in its square makes a new tile, the scene's purge
// takes the old one from the tree, and the saved mosaic holds the sounding.
TEST(XYZStream, ATileAScriptDeletesGoesAndItsSquareGetsANewTile) {
    StreamBench b;
    XYZStream* s = b.newLiveStream();
    ASSERT_NE(s, nullptr) << b.tcl.result;
    const std::string& tell = b.tell;
    ASSERT_EQ(b.quiet(tell + "initialize 1 s"), TCL_OK);
    ASSERT_EQ(b.quiet(tell + "addPoint 1000 2000 -10 0"), TCL_OK);
    ZelkTree* tree = s->getTree();
    ASSERT_NE(tree, nullptr);
    ASSERT_EQ(tree->liveTiles().size(), 1u);
    Zelk* tile = tree->liveTiles().front();
    const std::string tileId = std::to_string(tile->getId());
    Watch<Zelk> old(tile);
    ASSERT_EQ(b.quiet("tq deleteobject " + tileId), TCL_OK) << b.tcl.result;
    EXPECT_FALSE(old);
    EXPECT_EQ(b.quiet("tq tellObject " + tileId + " objectType"), TCL_ERROR);
    EXPECT_TRUE(tree->liveTiles().empty());
    ASSERT_EQ(b.quiet(tell + "addPoint 1001 2000 -12 0"), TCL_OK);
    ASSERT_EQ(tree->liveTiles().size(), 1u);
    EXPECT_NE(std::to_string(tree->liveTiles().front()->getId()), tileId);
    b.tcl.scene.HandleInput(END_IDLE_EVENT, nullptr);
    EXPECT_EQ(old.awaitingRelease(), nullptr);
    EXPECT_EQ(tree->childCount(), 1);
    b.idle(s, 2);  // the second pass plays the tiles back
    const std::string saved = (b.folder.path / "mosaic.zelk").string();
    ASSERT_EQ(b.quiet("tq saveobject " + std::to_string(tree->getId()) + " {" + saved + "}"), TCL_OK)
        << b.tcl.result;
    objects_test::Loaded back = objects_test::loadTile(saved);
    ASSERT_NE(back.tile, nullptr);
    ASSERT_EQ(back.code, 0) << back.err;
    EXPECT_NEAR(back.tile->getCellHeight(1001.25, 2000.25), -12.0, 1e-4);
    delete back.tile;
}
