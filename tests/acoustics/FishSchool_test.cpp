// Fish schools: the target file's reader with each of its messages, the
// sub-commands' answers and usage texts, the scene element, datagrams from
// the connected peer only, and the time window drawn through GL_FEEDBACK.

#include <netcdf.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "acoustics/FishSchool.h"
#include "engine/events/EventType.h"
#include "kelp/Xml.h"
#include "tests/support/FeedbackLines.h"
#include "tests/support/LoopbackPort.h"
#include "tests/support/TempFolder.h"

#include "AcousticsTestSupport.h"
#include "FishFileWriter.h"
// Last: X11's macros clash with the event names.
#include "tests/wq/OffscreenGL.h"

namespace {

using acoustics_test::TclScene;

using acoustics_test::FishFileShape;
using acoustics_test::writeFishFile;

// The braces zero whatever is not set below. writeFishFile copies the records out as raw bytes, so
// a field left unset would otherwise reach the file with an undefined value.
FishTarget fishAt(float x, float y, float z, float t, unsigned char r = 255) {
    FishTarget target{};
    target.x = x;
    target.y = y;
    target.z = z;
    target.t = t;
    target.extra[0] = r;
    target.sizeCode = 3;
    return target;
}

// Datagram of a live target.
std::string fishDatagram(double time, double easting, double northing, float z,
                         const unsigned char extra[4]) {
    // Three doubles at 0, 8 and 16, a float at 24 and four bytes at 28 make 32 bytes, in the
    // machine's own byte order. Easting and northing are absolute here, unlike the relative x and
    // y of fishAt, and the last of the four bytes comes back as the target's sizeCode.
    std::string bytes(32, '\0');
    std::memcpy(&bytes[0], &time, 8);
    std::memcpy(&bytes[8], &easting, 8);
    std::memcpy(&bytes[16], &northing, 8);
    std::memcpy(&bytes[24], &z, 4);
    std::memcpy(&bytes[28], extra, 4);
    return bytes;
}

// Of the targets first to last - 1, each at (i, 0, i), those drawn as a
// sphere: its pole, (i, 0, i + 1), is a polygon vertex.
int spheresOf(const feedbacklines::Capture& drawn, int first, int last) {
    // A pole can be a corner of several polygons, so near gathers the matches over the whole
    // capture and a target adds at most one. The pole lies one unit above the centre, which ties
    // this count to the size the tests leave at its default.
    int found = 0;
    for (int i = first; i < last; ++i) {
        bool near = false;
        for (const auto& v : drawn.polygonVertices)
            near = near || (std::fabs(v[0] - float(i)) < 0.01f && std::fabs(v[1]) < 0.01f &&
                            std::fabs(v[2] - float(i + 1)) < 0.01f);
        found += near;
    }
    return found;
}

// The school's targets drawn as spheres (usePoly), unlit, into a frame
// whose vertices come back through the feedback buffer.
void drawAsSpheresUnlit(FishSchool& fish, TclScene& tcl) {
    // Needs a current GL context, so callers make their OffscreenGL first. The words are passed as
    // a sub-command would get them, name first, hence the count of 2.
    const char* poly[] = {"usePoly", "1"};
    fish.perform(2, poly, tcl.tcl);
    feedbacklines::setUpFrame();
    glDisable(GL_LIGHTING);
}

}  // namespace

// Writes one file for each way a read can end, then loads them in turn and compares the whole of
// stderr and the count. The good file is read again at the end for its values, once through a
// school and once through the reader alone.
TEST(FishSchool, ReaderMessagesAndWholeReads) {
    TempFolder folder;
    const std::string good = folder.path.string() + "/school.nc";
    writeFishFile(good, {fishAt(1, 2, -3, 0.0f), fishAt(4, 5, -6, 10.0f), fishAt(7, 8, -9, 25.5f)});
    const std::string bent19 = folder.path.string() + "/bent.nc";
    // With a length other than 20 the writer defines the variable but puts no records in it. The
    // header is enough here, since the reader is to refuse the dimension itself.
    FishFileShape narrow;
    narrow.targetLength = 19;
    writeFishFile(bent19, {fishAt(0, 0, 0, 0)}, narrow);
    const std::string floatTime = folder.path.string() + "/floattime.nc";
    FishFileShape wrongType;
    wrongType.baseTimeType = NC_FLOAT;
    writeFishFile(floatTime, {fishAt(0, 0, 0, 0)}, wrongType);
    const std::string noPosition = folder.path.string() + "/noposition.nc";
    FishFileShape missing;
    missing.withPosition = false;
    writeFishFile(noPosition, {fishAt(0, 0, 0, 0)}, missing);
    const std::string noTargets = folder.path.string() + "/notargets.nc";
    // The dimensions are still defined, so the reader gets past looking them up and fails on the
    // variable. That is why the message differs from the one for the missing position dimension.
    FishFileShape withoutVariable;
    withoutVariable.withTargets = false;
    writeFishFile(noTargets, {fishAt(0, 0, 0, 0)}, withoutVariable);
    const std::string garbage = folder.path.string() + "/garbage.nc";
    // The text opens with the four bytes that mark a classic netCDF file, and the rest is no
    // header. The space after \x01 ends the hex escape; with it the file is 4 + 17 = 21 bytes, the
    // number the expected message quotes.
    folder.write("garbage.nc", "CDF\x01 but nothing more");
    const std::string empty = folder.path.string() + "/empty.nc";
    // A length of 0 is NC_UNLIMITED to nc_def_dim, so count becomes an unlimited dimension without
    // records. It reads as zero targets and no message.
    writeFishFile(empty, {});
    // Deflated targets take far fewer bytes than their records: the count
    // was once held against the file's size and the school refused.
    const std::string compressed = folder.path.string() + "/compressed.nc";
    FishFileShape deflated;
    deflated.compressed = true;
    writeFishFile(compressed, std::vector<FishTarget>(2000, fishAt(1, 2, -3, 4.0f)), deflated);
    // Guards the case itself: 2000 records of 20 bytes are 40000 bytes, and the file has to be
    // smaller than that for the read to prove anything.
    EXPECT_LT(std::filesystem::file_size(compressed), 2000u * sizeof(FishTarget));
    // A count beyond what a school holds is refused before room is made.
    const std::string vast = folder.path.string() + "/vast.nc";
    // Copied from deflated to stay netCDF-4, where the chunks of a compressed variable take no
    // room until written. A declaredCount also keeps the writer from putting records, so the file
    // stays small whatever it claims.
    FishFileShape claimed = deflated;
    claimed.declaredCount = FishTargetFile::recordLimit + 1;
    writeFishFile(vast, {fishAt(0, 0, 0, 0)}, claimed);
    // A netCDF-4 file of a few kilobytes that claims a million targets it
    // never wrote (they read as the fill value): refused, not a school of
    // a million fill records.
    const std::string unwritten = folder.path.string() + "/unwritten.nc";
    // One million is below the limit of ten million, so this file passes the check on the count
    // and has to be caught by the check for fill values.
    FishFileShape never = deflated;
    never.declaredCount = 1000000;
    writeFishFile(unwritten, {}, never);
    EXPECT_LT(std::filesystem::file_size(unwritten), 100000u);

    struct Case {
        std::string path;
        std::string said;
        std::size_t count;
    };
    // Neither school.txt nor absent.nc is ever written, yet only the second gives an error: a name
    // without the .nc ending is passed over in silence. The messages are matched in full, line end
    // included.
    const Case cases[] = {
        {folder.path.string() + "/school.txt", "", 0},
        {folder.path.string() + "/absent.nc", "Error opening netcdf file\n", 0},
        {garbage, "Error opening netcdf file: the netCDF file " + garbage +
                      " is 21 bytes long, too short for what its header lists: it is damaged or was cut short\n",
         0},
        {noPosition, "Error finding dimensions in netcdf file.\n", 0},
        {bent19, "Target dimension (19) does not match size of fish (20).\n", 0},
        {floatTime, "Error loading fish from netcdf file.\n", 0},
        {noTargets, "Error loading fish from netcdf file.\n", 0},
        {empty, "", 0},
        {good, "", 3},
        {compressed, "", 2000},
        {vast, "Error loading fish from netcdf file. 10000001 targets, more than the 10000000 a "
               "school holds.\n", 0},
        {unwritten, "Error loading fish from netcdf file. Its 1000000 targets were never written "
                    "(the variable holds only its fill value).\n", 0},
    };
    for (const Case& c : cases) {
        // The constructor reads the file and reports on it, so the capture has to begin before the
        // school is made. A new school for each path keeps one case's targets out of the next.
        testing::internal::CaptureStderr();
        FishSchool school(c.path);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.said) << c.path;
        EXPECT_EQ(school.getCount(), c.count) << c.path;
    }

    FishSchool school(good);
    ASSERT_EQ(school.getCount(), 3u);
    EXPECT_FLOAT_EQ(school.getTarget(1)->x, 4.0f);
    EXPECT_FLOAT_EQ(school.getTarget(2)->t, 25.5f);
    EXPECT_DOUBLE_EQ(school.getBaseTime(), 5000.0);
    EXPECT_DOUBLE_EQ(school.getBaseEasting(), 500000.0);
    EXPECT_DOUBLE_EQ(school.getBaseNorthing(), 7100000.0);
    EXPECT_EQ(school.getBaseUtmZone(), 27);
    EXPECT_DOUBLE_EQ(school.getPosition()[0], 500000.0);
    EXPECT_DOUBLE_EQ(school.getPosition()[1], 7100000.0);
    EXPECT_DOUBLE_EQ(school.getPosition()[2], 0.0);
    // The bounds are the base time plus the first and last target times: 5000 + 0 and 5000 + 25.5.
    EXPECT_DOUBLE_EQ(school.getBounds().start, 5000.0);
    EXPECT_DOUBLE_EQ(school.getBounds().end, 5025.5);

    // The reader on its own, as other parts use it.
    FishTargetFile reader;
    EXPECT_EQ(reader.read(good), FishTargetFile::Result::Read);
    EXPECT_EQ(reader.getCount(), 3u);
    EXPECT_EQ(reader.read(bent19), FishTargetFile::Result::Failed);
    // The reader's message has no prefix or line end of its own; the line end seen on stderr in
    // the table above is added by the school.
    EXPECT_EQ(reader.message(), "Target dimension (19) does not match size of fish (20).");
    // A failed read keeps what the last good one gave.
    EXPECT_EQ(reader.getCount(), 3u);
    EXPECT_DOUBLE_EQ(reader.getBaseEasting(), 500000.0);
}

// A target file that is a FIFO (or a folder) is refused by its name at
// once: nothing opens it, so nothing waits for a writer. Should a read
// wait all the same, a writer frees it within seconds, so that the fault
// fails the test instead of hanging it.
TEST(FishSchool, ATargetFileThatIsNoRegularFileIsRefusedAtOnce) {
    TempFolder folder;
    const std::string fifo = folder.path.string() + "/live.nc";
    // Mode 0600 lets the owner both read and write, which the thread below needs to open the FIFO
    // as a writer.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_directory(folder.path / "folder.nc");
    std::atomic<bool> done{false};
    std::thread freer([&] {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // Two ways out: done, set once both paths are checked, or the ten-second deadline, so the
        // thread ends even if the main thread never gets that far.
        while (!done && std::chrono::steady_clock::now() < end) {
            // Opens only while a reader waits on the FIFO.
            const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            // Without a reader on the other end a non-blocking open for writing fails, so a
            // negative fd is the usual case here and no error. Closing at once gives a waiting
            // reader its end of file.
            if (fd >= 0)
                ::close(fd);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    // The checks in this loop are EXPECT, not ASSERT, for a reason: an ASSERT would return with
    // freer still joinable, and destroying a joinable std::thread ends the whole program.
    for (const std::string& path : {fifo, folder.path.string() + "/folder.nc"}) {
        const auto start = std::chrono::steady_clock::now();
        testing::internal::CaptureStderr();
        FishSchool school(path);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1)) << path;
        EXPECT_EQ(said, "Error opening netcdf file " + path + ": not a regular file\n");
        EXPECT_EQ(school.getCount(), 0u);
    }
    // Has to come before the join, which would otherwise wait until the thread's ten seconds are
    // over.
    done = true;
    freer.join();
}

// Runs the table in order against one object, so each query shows what the line before it set.
// Moving or removing a row changes the answers expected further down.
TEST(FishSchool, SubCommandsAnswerAndRefuse) {
    TclScene tcl;
    ASSERT_EQ(tcl.eval("tq newobject FishSchool fish"), TCL_OK) << tcl.result;
    FishSchool* fish = tcl.find<FishSchool>("fish");
    ASSERT_NE(fish, nullptr);
    struct Said {
        const char* words;
        int code;
        const char* result;
    };
    // The first answer is the largest double, printed with six digits, which stands for no limit.
    // Setting 0 here stores 0, while a timewindow of 0 in a scene element means no limit. An
    // unknown extraFormat is no error but falls back to color; it is tried after normal so that
    // the change shows.
    const Said table[] = {
        {"timewindow", TCL_OK, "1.79769e+308"},
        {"timewindow 0", TCL_OK, ""},
        {"timewindow", TCL_OK, "0"},
        {"timewindow 12.5", TCL_OK, ""},
        {"timewindow", TCL_OK, "12.5"},
        {"timewindow 1 2", TCL_ERROR,
         "Query or set time interval of displayed data.\nusage: tq timewindow [time]"},
        {"baseSize", TCL_OK, "1"},
        {"baseSize 2.5", TCL_OK, ""},
        {"baseSize", TCL_OK, "2.5"},
        {"baseSize 1 2", TCL_ERROR,
         "Query or set base size of displayed data.\nusage: tq tellObject foo baseSize [size]"},
        {"sizeScale", TCL_OK, "0"},
        {"sizeScale 0.5", TCL_OK, ""},
        {"sizeScale", TCL_OK, "0.5"},
        {"sizeScale 1 2", TCL_ERROR,
         "Query or set scale applied to data's size attribute.\nusage: tq tellObject foo "
         "sizeScale [scale]"},
        {"usePoly", TCL_OK, "0"},
        {"usePoly true", TCL_OK, ""},
        {"usePoly", TCL_OK, "1"},
        {"usePoly a b", TCL_ERROR,
         "Query or set flag indicating if points or polygons are used for rendering.\nusage: tq "
         "tellObject foo usePoly [true/false]"},
        {"lighting", TCL_OK, "1"},
        {"lighting off", TCL_OK, ""},
        {"lighting", TCL_OK, "0"},
        {"lighting a b", TCL_ERROR,
         "Query or set flag indicating if lighting and shading is used for rendering.\nusage: tq "
         "tellObject foo lighting [true/false]"},
        {"extraFormat", TCL_OK, "color"},
        {"extraFormat normal", TCL_OK, ""},
        {"extraFormat", TCL_OK, "normal"},
        {"extraFormat foo", TCL_OK, ""},
        {"extraFormat", TCL_OK, "color"},
        {"extraFormat a b", TCL_ERROR,
         "Query or set extra information format.\nusage: tq tellObject foo extraFormat "
         "[color|normal]"},
    };
    for (const Said& said : table) {
        EXPECT_EQ(tcl.eval(std::string("tq tellObject fish ") + said.words), said.code)
            << said.words;
        EXPECT_EQ(tcl.result, said.result) << said.words;
    }
    // The setter takes a number the sub-command has no word for. The query then still succeeds and
    // answers invalid instead of failing.
    fish->setExtraFormat(2);
    ASSERT_EQ(tcl.eval("tq tellObject fish extraFormat"), TCL_OK);
    EXPECT_EQ(tcl.result, "invalid");
}

TEST(FishSchool, SceneElementReadsItsAttributesAndFile) {
    TempFolder folder;
    writeFishFile(folder.path.string() + "/targets.nc", {fishAt(1, 1, 1, 0), fishAt(2, 2, 2, 4)});
    struct Case {
        const char* element;
        double window;
        std::size_t count;
    };
    // A window of 0 or below in the element becomes the largest double, that is, no limit. The
    // last case has no targetfile and so gets its window but no targets. The file names are
    // relative to the folder given to LoadXML.
    const Case cases[] = {
        {"<Object type=\"FishSchool\" targetfile=\"targets.nc\" timewindow=\"30\"/>", 30.0, 2},
        {"<Object type=\"FishSchool\" targetfile=\"targets.nc\" timewindow=\"0\"/>",
         std::numeric_limits<double>::max(), 2},
        {"<Object type=\"FishSchool\" targetfile=\"targets.nc\" timewindow=\"-4\"/>",
         std::numeric_limits<double>::max(), 2},
        {"<Object type=\"FishSchool\" timewindow=\"3\"/>", 3.0, 0},
    };
    for (const Case& c : cases) {
        kelp::Xml xml;
        ASSERT_TRUE(xml.parseText(c.element));
        FishSchool school;
        school.LoadXML(xml, folder.path.string());
        EXPECT_DOUBLE_EQ(school.getTimeWindow(), c.window) << c.element;
        EXPECT_EQ(school.getCount(), c.count) << c.element;
    }
    kelp::Xml xml;
    ASSERT_TRUE(xml.parseText("<Object type=\"FishSchool\" extraFormat=\"normal\" color=\"clut\" "
                              "usePoly=\"true\" lighting=\"false\"/>"));
    TclScene tcl;
    FishSchool school;
    school.LoadXML(xml, folder.path.string());
    EXPECT_EQ(school.getExtraFormat(), 1);
    // Without a targetfile attribute the path is just the folder and its slash, so a path that is
    // not empty does not mean a file was named.
    EXPECT_EQ(school.getTargetFile(), folder.path.string() + "/");
}

// A base time with CF units, as xarray writes a date: the school starts at
// its scene seconds; units that count months are refused, naming them.
TEST(FishSchool, ABaseTimeWithUnitsStartsAtItsSceneSeconds) {
    TempFolder folder;
    // The units scale the stored 2.5 and their date shifts it. Days since 1970-01-02 give 86400 +
    // 216000 = 302400. Midnight at +05:00 is 19:00 UTC the day before, so the second starts from
    // 1704049200 and adds 2.5 hours, 9000 seconds.
    const struct {
        const char* units;
        double start;  // the school's first time; NaN: refused
        const char* said;
    } cases[] = {
        {"days since 1970-01-02", 86400.0 + 2.5 * 86400.0, ""},
        {"hours since 2024-01-01 00:00:00 +05:00", 1704049200.0 + 2.5 * 3600.0, ""},
        {"months since 2000-01-01", std::nan(""),
         "Error loading fish from netcdf file. The variable \"baseTime\": its units \"months since 2000-01-01\" "
         "are not nanoseconds, microseconds, milliseconds, seconds, minutes, hours or days since a date."},
    };
    for (const auto& c : cases) {
        const std::string path = folder.path.string() + "/dated.nc";
        FishFileShape shape;
        shape.baseTime = 2.5;
        writeFishFile(path, {fishAt(1, 1, 1, 0), fishAt(2, 2, 2, 4)}, shape);
        int id = -1, var = -1;
        ASSERT_EQ(nc_open(path.c_str(), NC_WRITE, &id), NC_NOERR);
        // The writer closed the file in data mode, and a classic file takes a new attribute only
        // in define mode. nc_close leaves that mode by itself, so no nc_enddef is needed.
        nc_redef(id);
        nc_inq_varid(id, "baseTime", &var);
        ASSERT_EQ(nc_put_att_text(id, var, "units", std::strlen(c.units), c.units), NC_NOERR);
        ASSERT_EQ(nc_close(id), NC_NOERR);
        kelp::Xml xml;
        ASSERT_TRUE(xml.parseText("<Object type=\"FishSchool\" targetfile=\"dated.nc\"/>"));
        FishSchool school;
        testing::internal::CaptureStderr();
        school.LoadXML(xml, folder.path.string());
        const std::string said = testing::internal::GetCapturedStderr();
        // NaN equals nothing, itself included, so the refused case has to be told by isnan. The
        // message is searched for rather than compared, as stderr holds at least a line end
        // besides.
        if (std::isnan(c.start)) {
            EXPECT_EQ(school.getCount(), 0u) << c.units;
            EXPECT_NE(said.find(c.said), std::string::npos) << said;
            continue;
        }
        EXPECT_EQ(school.getCount(), 2u) << c.units;
        EXPECT_DOUBLE_EQ(school.getBaseTime(), c.start) << c.units;
    }
}

// Sends eight datagrams, of which four are to be kept: those at 100, 103, 101 and 102. They wait
// in the socket until Idle reads them, and the targets must then stand in order of time.
TEST(FishSchool, DatagramsFromThePeerOnlyInTimeOrder) {
    TclScene tcl;
    ASSERT_EQ(tcl.eval("tq newobject FishSchool live"), TCL_OK) << tcl.result;
    FishSchool* fish = tcl.find<FishSchool>("live");
    ASSERT_NE(fish, nullptr);
    sockaddr_in peerAddress{};
    const int peer = boundLoopbackSocket(peerAddress);
    ASSERT_EQ(tcl.eval("tq tellObject live connect 127.0.0.1 " +
                       std::to_string(ntohs(peerAddress.sin_port))),
              TCL_OK)
        << tcl.result;
    sockaddr_in school{};
    school.sin_family = AF_INET;
    school.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // connect answers with the port the school itself listens on, and the datagrams below go
    // there. tcl.result is overwritten by the next eval, so it has to be read before one.
    school.sin_port = htons(uint16_t(std::stoi(tcl.result)));
    // A stranger on 127.0.0.2 is not heard.
    const int stranger = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in strangerAddress{};
    strangerAddress.sin_family = AF_INET;
    strangerAddress.sin_addr.s_addr = inet_addr("127.0.0.2");
    ASSERT_EQ(::bind(stranger, reinterpret_cast<sockaddr*>(&strangerAddress), sizeof strangerAddress), 0);
    auto send = [&](int from, const std::string& bytes) {
        ::sendto(from, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&school),
                 sizeof school);
    };
    const unsigned char red[4] = {255, 0, 0, 9}, green[4] = {0, 255, 0, 7};
    // Sent first on purpose: were it heard, it would become the base, and the base time checked
    // below would be 90 instead of 100.
    send(stranger, fishDatagram(90.0, 1.0, 1.0, 1.0f, red));
    send(peer, fishDatagram(100.0, 500000.0, 7100000.0, -5.0f, red));  // the base
    // One byte short and one byte long of the 32 a datagram has; neither may become a target.
    send(peer, std::string(31, 'x'));
    send(peer, std::string(33, 'x'));
    send(peer, fishDatagram(103.0, 500003.0, 7100006.0, -6.0f, green));
    send(peer, fishDatagram(101.0, 500001.0, 7100002.0, -7.0f, green));  // late
    // A NaN time compares false with any other, so it has no place in a list ordered by time and
    // must be dropped.
    send(peer, fishDatagram(std::numeric_limits<double>::quiet_NaN(), 1, 1, 1, green));
    send(peer, fishDatagram(102.0, 500002.0, 7100004.0, -8.0f, red));
    // Idle takes what has arrived by then, so without this wait the count could fall short on a
    // slow machine.
    ASSERT_TRUE(awaitLoopbackDelivery());
    testing::internal::CaptureStderr();
    fish->Idle(102.0);
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(fish->getCount(), 4u);
    EXPECT_DOUBLE_EQ(fish->getBaseTime(), 100.0);
    EXPECT_DOUBLE_EQ(fish->getPosition()[0], 500000.0);
    EXPECT_DOUBLE_EQ(fish->getPosition()[1], 7100000.0);
    // The times are relative to the base at 100. The datagrams were built so that x equals the
    // time and y twice the time, which shows whether a target's position moved along with it when
    // it was sorted in.
    const float times[4] = {0, 1, 2, 3};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(fish->getTarget(i)->t, times[i]) << i;
        EXPECT_FLOAT_EQ(fish->getTarget(i)->x, times[i]) << i;
        EXPECT_FLOAT_EQ(fish->getTarget(i)->y, 2 * times[i]) << i;
    }
    // Index 1 is the datagram at 101, sent after the one at 103. Its green bytes are 0, 255, 0 and
    // 7, the 7 ending up in sizeCode.
    EXPECT_EQ(fish->getTarget(1)->extra[1], 255);
    EXPECT_EQ(fish->getTarget(1)->sizeCode, 7);
    EXPECT_DOUBLE_EQ(fish->getBounds().start, 100.0);
    EXPECT_DOUBLE_EQ(fish->getBounds().end, 103.0);
    // Everything up to the scene time: a window without limit.
    EXPECT_EQ(fish->getFirstVisible(), 0u);
    // The scene time is 102, so the targets at 100, 101 and 102 show and the one at 103 does not
    // yet. The last index is one past the final visible target.
    EXPECT_EQ(fish->getLastVisible(), 3u);
    ::close(peer);
    ::close(stranger);
}

TEST(FishSchool, WindowDrawsTargetsAfterItsStartUpToTheSceneTime) {
    FishSchool fish;
    const unsigned char colour[4] = {10, 20, 30, 1};
    // The first target, at 100, sets the base to (1000, 2000). One at 100 + i therefore lies at
    // (i, 0, i), the placing spheresOf looks for.
    auto add = [&](double time) {
        const std::string bytes = fishDatagram(time, 1000.0 + (time - 100.0), 2000.0,
                                               float(time - 100.0), colour);
        return fish.takeDatagram(reinterpret_cast<const unsigned char*>(bytes.data()), 32);
    };
    // A lone target shows once the scene time reaches it.
    ASSERT_TRUE(add(100.0));
    fish.Idle(99.0);
    EXPECT_EQ(fish.getLastVisible(), 0u);
    fish.Idle(100.0);
    EXPECT_EQ(fish.getFirstVisible(), 0u);
    EXPECT_EQ(fish.getLastVisible(), 1u);
    for (int i = 1; i < 6; ++i)
        ASSERT_TRUE(add(100.0 + i));
    struct Case {
        double window;
        double time;
        std::size_t first, last;
    };
    // Targets at 100 .. 105; those with start < t <= time are drawn.
    const Case cases[] = {
        {2.0, 103.0, 2, 4},   {2.0, 99.0, 0, 0},    {2.0, 110.0, 6, 6},
        {1e308, 110.0, 0, 6}, {1e308, 100.0, 0, 1}, {0.0, 103.0, 4, 4},
        {1.0, 101.5, 1, 2},   {2.0, 105.0, 4, 6},   {0.5, 100.2, 0, 1},
    };
    TclScene tcl;
    for (const Case& c : cases) {
        // The string from to_string and the vector are temporaries that live until the end of this
        // statement. Splitting it would leave perform with a dangling pointer.
        fish.perform(2, std::vector<const char*>{"timewindow", std::to_string(c.window).c_str()}.data(),
                     tcl.tcl);
        fish.Idle(c.time);
        EXPECT_EQ(fish.getFirstVisible(), c.first) << c.window << " " << c.time;
        EXPECT_EQ(fish.getLastVisible(), c.last) << c.window << " " << c.time;
    }

    // Made after the checks on the window, which need no display and so still run where the rest
    // is skipped.
    OffscreenGL gl;
    if (!gl.ok())
        GTEST_SKIP() << "needs a display: " << gl.why();
    const char* window[] = {"timewindow", "2"};
    fish.perform(2, window, tcl.tcl);
    fish.Idle(103.0);
    feedbacklines::setUpFrame();
    glDisable(GL_LIGHTING);
    const feedbacklines::Capture points = feedbacklines::captureAll([&] { fish.Draw(0.0f, nullptr); });
    // The window is 2 and the time 103 again, so targets 2 and 3 are drawn, and their x equals
    // their index.
    ASSERT_EQ(points.points, 2);
    EXPECT_FLOAT_EQ(points.pointVertices[0][0], 2.0f);
    EXPECT_FLOAT_EQ(points.pointVertices[1][0], 3.0f);
    EXPECT_NEAR(points.pointColours[0][1], 20.0f / 255.0f, 1e-3);

    // Spheres from display lists; targets that arrive later are drawn too.
    const char* poly[] = {"usePoly", "1"};
    fish.perform(2, poly, tcl.tcl);
    const char* all[] = {"timewindow", "100"};
    fish.perform(2, all, tcl.tcl);
    fish.Idle(105.0);
    // The range asks for targets 1 to 7, of which 1 to 5 exist so far. After the two added next,
    // the same call has to find 7.
    EXPECT_EQ(spheresOf(feedbacklines::captureAll([&] { fish.Draw(0.0f, nullptr); }), 1, 8), 5);
    ASSERT_TRUE(add(106.0));
    ASSERT_TRUE(add(107.0));
    fish.Idle(107.0);
    EXPECT_EQ(spheresOf(feedbacklines::captureAll([&] { fish.Draw(0.0f, nullptr); }), 1, 8), 7);
    // Heavier degradation draws them directly, the same.
    EXPECT_EQ(spheresOf(feedbacklines::captureAll([&] { fish.Draw(0.8f, nullptr); }), 1, 8), 7);
}

// A school's spheres are compiled a frame's budget at a time (here one
// block of 16 lists a frame): the targets whose lists are still to come
// show as points meanwhile, and every target is drawn in every frame.
TEST(FishSchool, SpheresFillInOverFramesThePointsStandingInMeanwhile) {
    FishSchool fish;
    const unsigned char colour[4] = {10, 200, 30, 1};
    for (int i = 0; i < 40; ++i) {
        const std::string bytes = fishDatagram(100.0 + i, 1000.0 + i, 2000.0, float(i), colour);
        ASSERT_TRUE(fish.takeDatagram(reinterpret_cast<const unsigned char*>(bytes.data()), 32));
    }
    fish.Idle(200.0);
    ASSERT_EQ(fish.getLastVisible(), 40u);
    OffscreenGL gl;
    if (!gl.ok())
        GTEST_SKIP() << "needs a display: " << gl.why();
    TclScene tcl;
    drawAsSpheresUnlit(fish, tcl);
    // A budget of zero still lets one block through in each frame, which makes the counts below
    // independent of the machine's speed.
    FishSchool::setCompileBudget(0.0);
    struct Frame {
        int spheres, points;
    };
    // The 40 targets go as 16, 16 and 8, and in each frame spheres and points add up to 40. The
    // fourth frame shows that nothing changes once the lists are complete.
    const Frame frames[] = {{16, 24}, {32, 8}, {40, 0}, {40, 0}};
    for (const Frame& frame : frames) {
        const feedbacklines::Capture drawn =
            feedbacklines::captureAll([&] { fish.Draw(0.0f, nullptr); });
        EXPECT_EQ(spheresOf(drawn, 0, 40), frame.spheres);
        EXPECT_EQ(drawn.points, frame.points);
    }
    // The budget is shared by all schools and outlives this one, so it must not stay at zero for
    // the tests that follow.
    FishSchool::setCompileBudget(0.1);
    // One list for each target: the last block is not rounded up to 16, which would give 48.
    EXPECT_EQ(fish.getCompiledLists(), 40u);
}

// Drawn directly (at heavier degradation), a frame draws at most its
// budget of spheres; the targets beyond it are points. Faces are culled, so
// that only the points reach the feedback buffer.
TEST(FishSchool, AFrameDrawsItsBudgetOfShapesDirectlyAndPointsBeyond) {
    FishSchool fish;
    const unsigned char colour[4] = {10, 200, 30, 1};
    const std::size_t count = FishSchool::shapesPerFrame + 10;
    for (std::size_t i = 0; i < count; ++i) {
        // The easting repeats after 50 targets, so x stays within 0 to 49 however many there are.
        // Points clipped away would be missing from the feedback buffer and from the count.
        const std::string bytes =
            fishDatagram(100.0 + double(i), 1000.0 + double(i % 50), 2000.0, 0.0f, colour);
        ASSERT_TRUE(fish.takeDatagram(reinterpret_cast<const unsigned char*>(bytes.data()), 32));
    }
    fish.Idle(100.0 + double(count));
    ASSERT_EQ(fish.getLastVisible(), count);
    OffscreenGL gl;
    if (!gl.ok())
        GTEST_SKIP() << "needs a display: " << gl.why();
    TclScene tcl;
    drawAsSpheresUnlit(fish, tcl);
    // Culling both faces discards polygons but leaves points alone, so the buffer need not hold
    // the vertices of thousands of spheres.
    glEnable(GL_CULL_FACE);
    glCullFace(GL_FRONT_AND_BACK);
    const feedbacklines::Capture drawn = feedbacklines::captureAll([&] { fish.Draw(0.8f, nullptr); });
    glDisable(GL_CULL_FACE);
    EXPECT_EQ(drawn.points, 10);
}

TEST(FishSchool, TargetsBeyondTheLimitAreDropped) {
    FishSchool fish;
    const std::size_t saved = FishSchool::getTargetLimit();
    // The limit is shared by all schools. It is put back before the first check, so a failure here
    // cannot carry a limit of 3 into other tests.
    FishSchool::setTargetLimit(3);
    const unsigned char colour[4] = {1, 2, 3, 4};
    testing::internal::CaptureStderr();
    int taken = 0;
    for (int i = 0; i < 5; ++i) {
        const std::string bytes = fishDatagram(10.0 + i, 0, 0, 0, colour);
        // takeDatagram says whether the target was kept, and adding the answers up counts them:
        // the first three are taken, the last two refused.
        taken += fish.takeDatagram(reinterpret_cast<const unsigned char*>(bytes.data()), 32);
    }
    const std::string said = testing::internal::GetCapturedStderr();
    FishSchool::setTargetLimit(saved);
    EXPECT_EQ(taken, 3);
    EXPECT_EQ(fish.getCount(), 3u);
    // Said once.
    EXPECT_NE(said.find("holds 3 targets"), std::string::npos);
    // Searching from the front and from the back finds the same place just when the text occurs a
    // single time, although two targets were dropped.
    EXPECT_EQ(said.find("holds 3 targets"), said.rfind("holds 3 targets"));
}
