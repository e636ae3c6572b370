// The own ship on real feeds: scene elements build UDP and file sources,
// datagrams over the loopback and NMEA files drive the idle step, the
// vessel history records and plays back, the dump log and the commands
// read it.

#include "objects/Vessel.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <fstream>

#include "feeds/Ais.h"
#include "feeds/Gps.h"
#include "feeds/NmeaSource.h"
#include "lines/Line.h"
#include "objects/VesselPredictor.h"
#include "relationships/VesselHistory.h"
#include "tests/support/FeedbackLines.h"
#include "tests/objects/VesselTestSupport.h"
#include "tests/wq/OffscreenGL.h"
#include "utilities/DottedAddress.h"

using namespace vesseltest;

namespace {

// The text ends in a space before more, so attributes can be added. When another feed follows,
// more has to end in a space itself.
std::string udpGps(int port, const std::string& more = "") {
    return "gps_address=\"127.0.0.1\" gps_udp=\"true\" gps_port=\"" + std::to_string(port) +
           "\" " + more;
}

// Builds the address, port and UDP flag under the feed's own prefix, so "ais" gives ais_address,
// ais_udp and ais_port. The closing space lets calls be joined.
std::string udpFeed(const char* prefix, int port) {
    const std::string p = prefix;
    return p + "_address=\"127.0.0.1\" " + p + "_udp=\"1\" " + p + "_port=\"" +
           std::to_string(port) + "\" ";
}

}  // namespace

class VesselFeeds : public VesselFixture {};

// The GPS time decides when a snapshot is added: a new time adds one, the same time refills the
// last. The scene time given to Idle plays no part in that.
TEST_F(VesselFeeds, LiveUdpGpsRecordsOneSnapshotPerTimeAndDrivesTheClock) {
    const int port = freePort();
    Vessel* v = load(udpGps(port));
    Gps* gps = v->getGps();
    ASSERT_NE(gps, nullptr);
    // Loading alone makes the GPS the time bar's source, before any sentence has come.
    EXPECT_EQ(bar->getRTSource(), gps);
    EXPECT_TRUE(bar->isRealTime());
    // Named under the vessel.
    ASSERT_NE(gps->getAddress(), nullptr);
    EXPECT_EQ(gps->getAddress()->getFullName(), v->getAddress()->getFullName() + ".sourceGPS");

    // Nothing is recorded before the GPS has a position and a time.
    v->Idle(0.0);
    v->Idle(0.0);
    EXPECT_EQ(v->getVesselHistory(), nullptr);
    EXPECT_EQ(v->getHistory(), nullptr);

    // ZDA brings the date and GGA the position, both needed for a fix. Heading 91 differs from
    // course 90 so that the orientation check can tell them apart.
    send(port, lines({zda(0), gga(0), vtg(90, 10), hdt(91)}));
    v->Idle(1.0);
    VesselHistory* history = v->getVesselHistory();
    ASSERT_NE(history, nullptr);
    EXPECT_EQ(v->getHistory(), history);
    EXPECT_EQ(history->getSampleCount(), 1u);
    const double t0 = gps->getTime();
    // Seconds since 1970. A time of day without its date would stay under 86400.
    EXPECT_GT(t0, 1.7e9);
    EXPECT_EQ(history->getSample(0).time, t0);
    EXPECT_NEAR(history->getSample(0).orientation.o2, 91.0, 1e-9);
    // Passes without a new GPS time refill the same snapshot.
    v->Idle(2.0);
    v->Idle(3.0);
    EXPECT_EQ(history->getSampleCount(), 1u);
    // No new ZDA is sent: the date carries over, and the fix lands one second after the first.
    send(port, lines({gga(1, 15.6), vtg(90, 10), hdt(92)}));
    v->Idle(4.0);
    EXPECT_EQ(history->getSampleCount(), 2u);
    EXPECT_EQ(history->getSample(1).time, t0 + 1.0);
    // The time range starts at the first fix, not at 1970.
    BBox box;
    v->getBBox(box);
    // A start of 0 would stretch the scene's time range back over decades.
    EXPECT_EQ(box.start, t0);
}

// TCP is a stream without message borders, so a sentence can arrive in two reads. The source has
// to keep the unfinished part for the next one.
TEST_F(VesselFeeds, TcpGpsJoinsSentencesCutBetweenChunks) {
    // A receiver that serves its sentences over TCP on the loopback.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port is left at 0, so the system picks a free one, and getsockname reads it back.
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&where), sizeof where), 0);
    // Listening has to begin before the vessel is loaded, since loading makes the connection. The
    // backlog holds it until accept is called.
    ASSERT_EQ(::listen(listener, 1), 0);
    socklen_t length = sizeof where;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&where), &length);
    const int port = ntohs(where.sin_port);
    Vessel* v = load("gps_address=\"127.0.0.1\" gps_port=\"" + std::to_string(port) + "\"");
    // Checked before accept, which would wait forever if no GPS had connected.
    ASSERT_NE(v->getGps(), nullptr);
    EXPECT_FALSE(v->getGps()->isUdp());
    const int peer = ::accept(listener, nullptr, nullptr);
    ASSERT_GE(peer, 0);
    const std::string text = lines({zda(0), gga(0), hdt(33)});
    // The cut falls inside the GGA sentence, so there is no fix unless the halves are joined.
    const std::size_t cut = text.size() / 2 + 3;
    ::send(peer, text.data(), cut, 0);
    v->Idle(0.0);
    ::send(peer, text.data() + cut, text.size() - cut, 0);
    // The second half may take a moment to arrive, so up to 50 passes are tried, 2 ms apart,
    // ending at the first recorded fix.
    for (int i = 0; i < 50 && !v->getVesselHistory(); ++i) {
        usleep(2000);
        v->Idle(0.0);
    }
    ASSERT_NE(v->getVesselHistory(), nullptr);
    EXPECT_NEAR(v->getVesselHistory()->getSample(0).orientation.o2, 33.0, 1e-9);
    ::close(peer);
    ::close(listener);
}

// A zero after a good speed is taken for a dropout, a zero after a slow one for a stop.
TEST_F(VesselFeeds, SpeedDropoutsKeepTheLastSpeed) {
    const int port = freePort();
    Vessel* v = load(udpGps(port));
    // The zeros after 3.2 keep 3.2, while the zero after 1.0 is believed and gives 0. The course
    // is taken from every sentence, even at speed 0.
    const double speeds[] = {3.2, 0, 0, 1.0, 0};
    const double used[] = {3.2, 3.2, 3.2, 1.0, 0};
    send(port, lines({zda(0)}));
    v->Idle(0.0);
    for (int i = 0; i < 5; ++i) {
        // VTG carries knots and the snapshot holds metres per second, so the speed is converted on
        // the way out.
        send(port, lines({gga(i + 1), vtg(45, knotsOf(speeds[i]))}));
        v->Idle(i + 1.0);
        ASSERT_NE(v->getCurrentSnapshot(), nullptr);
        EXPECT_NEAR(v->getCurrentSnapshot()->getSog(), used[i], 1e-4) << i;
        EXPECT_NEAR(v->getCurrentSnapshot()->getCog(), 45.0, 1e-4) << i;
    }
}

// Sounder and rudder sentences have no fix of their own, so their values are written into the
// vessel's current snapshot, and copied on into the next.
TEST_F(VesselFeeds, SounderAndRudderReadingsLandOnTheLatestFix) {
    const int gpsPort = freePort();
    const int sounderPort = freePort();
    const int rudderPort = freePort();
    Vessel* v = load(udpGps(gpsPort) + udpFeed("sounder", sounderPort) +
                     udpFeed("rudder", rudderPort) + "sounder_offset=\"1 2 3\"");
    ASSERT_NE(v->getFeed(Vessel::SOUNDER_FEED).source, nullptr);
    ASSERT_NE(v->getPredictor(), nullptr);
    // Readings before the first fix are not recorded.
    send(sounderPort, lines({dbs(12.0)}));
    // The reading is remembered by the vessel, though there is no snapshot to put it in.
    v->Idle(0.0);
    EXPECT_EQ(v->getVesselHistory(), nullptr);
    EXPECT_FLOAT_EQ(v->getDepthReading(), 12.0f);

    send(gpsPort, lines({zda(0), gga(0), hdt(10)}));
    send(sounderPort, lines({dbs(40.0)}));
    send(rudderPort, lines({rsa(-12.5)}));
    // The three feeds are read in one pass, and the depth and rudder angle land on the fix made in
    // that same pass.
    v->Idle(0.0);
    VesselSnapshotNode* first = v->getCurrentSnapshot();
    ASSERT_NE(first, nullptr);
    EXPECT_FLOAT_EQ(first->getSounder(), 40.0f);
    EXPECT_EQ(first->getSounderOffset()[2], 3.0f);
    ASSERT_NE(first->getRudder(), nullptr);
    // The rudder is stored as an orientation with its angle in o2, where the vessel's heading is
    // too.
    EXPECT_FLOAT_EQ(static_cast<float>(first->getRudder()->o2), -12.5f);
    // Several readings between two fixes: the last one wins.
    send(sounderPort, lines({dbs(41.0)}));
    // With no new fix in between, 41 and then 42 overwrite the depth of the same snapshot.
    v->Idle(0.1);
    send(sounderPort, lines({dbs(42.0)}));
    v->Idle(0.2);
    EXPECT_FLOAT_EQ(first->getSounder(), 42.0f);
    send(gpsPort, lines({gga(1), hdt(10)}));
    v->Idle(0.3);
    // The new snapshot starts with the last depth, 42, although no sounding came with this fix.
    EXPECT_NE(v->getCurrentSnapshot(), first);
    EXPECT_FLOAT_EQ(v->getCurrentSnapshot()->getSounder(), 42.0f);
    EXPECT_FLOAT_EQ(first->getSounder(), 42.0f);

    // Playback at the scene time gives the depth and rudder angle shown.
    const double t0 = v->getVesselHistory()->getSample(0).time;
    // A scene time that matches a sample plays the snapshot back; until then the readings are in
    // the history only.
    v->Idle(t0);
    EXPECT_FLOAT_EQ(v->getDepth(), 42.0f);
    EXPECT_FLOAT_EQ(v->getRudderAngle(), -12.5f);
    // Playback also feeds the predictor, whose write index is -1 while it has no sample.
    EXPECT_GE(v->getPredictor()->getWriteIndex(), 0);
}

// An AIS feed with no log name writes into the GPS's log, so one file holds both streams. A name
// of its own separates them.
TEST_F(VesselFeeds, AisSharesTheGpsLogUnlessItHasItsOwn) {
    const int gpsPort = freePort();
    const int aisPort = freePort();
    const std::string gpsLog = path("gps.log");
    const std::string ignoredLog = path("ignored.log");
    // Both log attributes are given at once to show which one counts.
    Vessel* v = load(udpGps(gpsPort, "gps_logfile=\"" + ignoredLog + "\" logfile=\"" + gpsLog +
                                         "\" ") +
                     udpFeed("ais", aisPort));
    const std::string ais = "!AIVDM,1,1,,A,13u?etPv2;0n:dDPwUM1U1Cb069D,0*24";
    send(gpsPort, lines({zda(0), gga(0)}));
    send(aisPort, ais + "\r\n");
    v->Idle(0.0);
    // The log is read while the vessel still has it open, so the lines must have reached the file
    // within the pass.
    const std::string logged = readAll(gpsLog);
    EXPECT_NE(logged.find("$GPGGA"), std::string::npos);
    EXPECT_NE(logged.find(ais), std::string::npos);
    // "logfile" won over "gps_logfile".
    EXPECT_FALSE(std::filesystem::exists(ignoredLog));

    // With a log of its own (beside the scene file) the AIS logs there.
    const int otherGps = freePort();
    const int otherAis = freePort();
    // Loading again destroys the first vessel, so its feeds and logs are gone before the second
    // pair is set up.
    v = load(udpGps(otherGps, "logfile=\"" + path("second.log") + "\" ") +
             udpFeed("ais", otherAis) + "ais_logfile=\"ais.log\"");
    send(otherAis, ais + "\r\n");
    v->Idle(0.0);
    EXPECT_NE(readAll(path("ais.log")).find(ais), std::string::npos);
    EXPECT_EQ(readAll(path("second.log")).find(ais), std::string::npos);
}

TEST_F(VesselFeeds, GpsFileWinsAndTheReplacedSourceKeepsItsLog) {
    const int gpsPort = freePort();
    const int aisPort = freePort();
    // One ZDA and 60 fixes make 61 lines, more than the warm-up takes, so some are left for the
    // idle passes.
    std::vector<std::string> track = {zda(0)};
    for (int i = 0; i < 60; ++i)
        track.push_back(gga(i, 15.0 + i * 0.01));
    folder.write("track.nmea", lines(track));
    const std::string gpsLog = path("net.log");
    Vessel* v = load(udpGps(gpsPort, "gps_filename=\"track.nmea\" logfile=\"" + gpsLog + "\" ") +
                     udpFeed("ais", aisPort));
    // The file becomes the GPS, but the network source is kept aside, because its log may still be
    // in use by the AIS feed.
    ASSERT_NE(v->getReplacedGps(), nullptr);
    EXPECT_TRUE(v->getReplacedGps()->isUdp());
    Gps* gps = v->getGps();
    ASSERT_NE(gps, nullptr);
    EXPECT_FALSE(gps->isUdp());
    EXPECT_EQ(bar->getRTSource(), gps);
    // 50 warm-up lines: the ZDA and 49 fixes; the vessel stands at the
    // last one, at z = 0.
    Gps reference(folder.path / "track.nmea");
    // A second reader takes the same 50 lines to find the expected place. The 49th fix has i = 48,
    // so its latitude is 41 degrees 15.48 minutes.
    for (int i = 0; i < 50; ++i)
        reference.poll(false);
    const double* at = v->getPosition();
    EXPECT_DOUBLE_EQ(at[0], reference.getX());
    EXPECT_DOUBLE_EQ(at[1], reference.getY());
    // The fixes carry an altitude of 5 m, which is not taken over here.
    EXPECT_EQ(at[2], 0.0);
    // Then one line per pass.
    reference.poll(false);
    v->Idle(1.0);
    EXPECT_DOUBLE_EQ(gps->getY(), reference.getY());
    // The AIS still writes into the replaced network GPS's log.
    const std::string ais = "!AIVDM,1,1,,A,13u?etPv2;0n:dDPwUM1U1Cb069D,0*24";
    send(aisPort, ais + "\r\n");
    v->Idle(2.0);
    EXPECT_NE(readAll(gpsLog).find(ais), std::string::npos);
    // Deleting the vessel detaches its GPS from the clock.
    vessel.reset();
    // The clock must not be left with a pointer to a GPS that went with its vessel.
    EXPECT_EQ(bar->getRTSource(), nullptr);
}

// A preloaded file is read to its end at load time into a plain object history. The vessel then
// plays that back and has no live source for the clock.
TEST_F(VesselFeeds, PreloadFillsThePlainHistoryAndLeavesTheClock) {
    std::vector<std::string> track = {gga(0)};  // no date yet: no time
    track.push_back(zda(0));
    for (int i = 1; i <= 30; ++i)
        track.push_back(gga(i, 15.0 + i * 0.01));
    folder.write("track.nmea", lines(track));
    Vessel* v = load("gps_filename=\"track.nmea\" preload=\"yes\"");
    EXPECT_EQ(v->getVesselHistory(), nullptr);
    ObjectHistory* plain = v->getHistory();
    ASSERT_NE(plain, nullptr);
    // One sample per fix with a time (none at 1970, none before the date).
    EXPECT_EQ(plain->getSampleCount(), 31u);
    EXPECT_GT(plain->getStartTime(), 1.7e9);
    EXPECT_EQ(plain->getEndTime() - plain->getStartTime(), 30.0);
    EXPECT_NE(bar->getRTSource(), v->getGps());
    // The file has been read through, so the source is closed but still there to be asked.
    EXPECT_FALSE(v->getGps()->isOpen());
    // Never polled again: idle passes record nothing.
    v->Idle(plain->getStartTime());
    EXPECT_EQ(v->getVesselHistory(), nullptr);
}

// Each fix of a receiver comes as more than one sentence of one time; the
// later one replaces the sample of the earlier. A preloaded log of such
// fixes keeps one sample per fix, at the later sentence's position, with
// the path through the samples in order.
TEST_F(VesselFeeds, APreloadedFixReplacedByItsLaterSentenceKeepsTheTrackRight) {
    constexpr int fixes = 200;
    // The later sentence lies 0.003 minutes further north, less than the 0.01 between fixes, so
    // the right track still runs steadily one way.
    auto minutes = [](int i, bool later) { return 15.0 + i * 0.01 + (later ? 0.003 : 0.0); };
    std::vector<std::string> corrected = {zda(0)};
    std::vector<std::string> plain = {zda(0)};
    for (int i = 0; i < fixes; ++i) {
        corrected.push_back(gga(i, minutes(i, false)));
        corrected.push_back(gga(i, minutes(i, true)));
        // The heading has no time of its own and must not add a sample.
        corrected.push_back(hdt(90));
        // This file holds just the later positions, so loading it gives the result that the
        // corrected file has to match.
        plain.push_back(gga(i, minutes(i, true)));
    }
    folder.write("plain.nmea", lines(plain));
    folder.write("corrected.nmea", lines(corrected));
    // Samples are copied out, since the next load destroys this vessel together with its history.
    std::vector<ObjectHistory::Sample> wanted;
    {
        ObjectHistory* history = load("gps_filename=\"plain.nmea\" preload=\"1\"")->getHistory();
        ASSERT_NE(history, nullptr);
        for (std::size_t i = 0; i < history->getSampleCount(); ++i)
            wanted.push_back(history->getSample(i));
    }
    ASSERT_EQ(wanted.size(), static_cast<std::size_t>(fixes));

    ObjectHistory* history = load("gps_filename=\"corrected.nmea\" preload=\"1\"")->getHistory();
    ASSERT_NE(history, nullptr);
    ASSERT_EQ(history->getSampleCount(), wanted.size());
    // The path is a linked list kept beside the samples, so it is walked in step with them to show
    // that both have the same order and length.
    const LinePoint* point = history->getPathLine()->getFirstPoint();
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        SCOPED_TRACE(i);
        const ObjectHistory::Sample sample = history->getSample(i);
        EXPECT_EQ(sample.time, wanted[i].time);
        EXPECT_EQ(sample.x, wanted[i].x);
        EXPECT_EQ(sample.y, wanted[i].y);
        ASSERT_NE(point, nullptr);
        // Compared by address: a point with the right position but belonging to another snapshot
        // would not do.
        EXPECT_EQ(point, history->getSnapshotAt(i)->point);
        if (!point->next) {
            EXPECT_EQ(point, history->getPathLine()->getLastPoint());
        }
        point = point->next;
    }
    // The list must end with the last sample. A point left over from a replaced fix would show up
    // here.
    EXPECT_EQ(point, nullptr);
}

// A network feed has no end to read up to, so the attribute changes nothing: the GPS drives the
// clock and records as usual.
TEST_F(VesselFeeds, PreloadOnANetworkFeedIsIgnored) {
    const int port = freePort();
    Vessel* v = load(udpGps(port, "preload=\"true\""));
    EXPECT_EQ(bar->getRTSource(), v->getGps());
    send(port, lines({zda(0), gga(0)}));
    v->Idle(0.0);
    ASSERT_NE(v->getVesselHistory(), nullptr);
    EXPECT_EQ(v->getVesselHistory()->getSampleCount(), 1u);
}

// Opening or reading a FIFO can wait for a writer, which would hang the load, so the vessel must
// get through it with nobody writing yet.
TEST_F(VesselFeeds, AFifoIsReadAsItComesNotPreloaded) {
    const std::string fifo = path("live.fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Neither the preload nor the warm-up waits for a writer.
    Vessel* v = load("gps_filename=\"live.fifo\" preload=\"1\"");
    EXPECT_NE(errors.find("not preloaded"), std::string::npos);
    EXPECT_EQ(bar->getRTSource(), v->getGps());
    // Opening for writing would block without a reader; it returns because the vessel already has
    // the other end open.
    FILE* writer = std::fopen(fifo.c_str(), "w");
    ASSERT_NE(writer, nullptr);
    std::fputs(lines({zda(0), gga(0)}).c_str(), writer);
    // Without the flush the sentences would stay in the writer's buffer.
    std::fflush(writer);
    // A pass reads one line, so two are needed for the ZDA and the fix. The third finds nothing
    // and must not wait.
    for (int i = 0; i < 3; ++i)
        v->Idle(i);
    ASSERT_NE(v->getVesselHistory(), nullptr);
    EXPECT_EQ(v->getVesselHistory()->getSampleCount(), 1u);
    std::fclose(writer);
}

// A bad value is reported and skipped, and the rest of the element is still read.
TEST_F(VesselFeeds, BadPortsAndOffsetsAreNamedAndBuildNothing) {
    const struct {
        const char* port;
        const char* named;
    } cases[] = {{"0", "port 0"}, {"70000", "port 70000"}, {"-5", "port -5"},
                 {"abc", "not a number"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.port);
        // Both feeds get the same bad port, so the messages must name each feed as well as the
        // value.
        Vessel* v = load(std::string("gps_address=\"127.0.0.1\" gps_udp=\"1\" gps_port=\"") +
                         c.port + "\" sounder_udp=\"1\" sounder_port=\"" + c.port + "\"");
        EXPECT_EQ(v->getGps(), nullptr);
        EXPECT_EQ(v->getFeed(Vessel::SOUNDER_FEED).source, nullptr);
        EXPECT_NE(errors.find(c.named), std::string::npos) << errors;
        EXPECT_NE(errors.find("GPS"), std::string::npos);
        EXPECT_NE(errors.find("depth sounder"), std::string::npos);
    }
    // The anchor offset between the bad ones is good and has to survive them.
    Vessel* v = load("sounder_offset=\"nan 1 2\" rudder_offset=\"1 inf 2\" anchor_offset=\"1 2 3\" "
                     "gps_offset=\"0 nan 1\"");
    EXPECT_EQ(v->getGpsPoint(), nullptr);
    EXPECT_NE(errors.find("gps_offset"), std::string::npos);
    EXPECT_EQ(v->getSounderOffset()[0], 0.0f);
    EXPECT_NE(errors.find("sounder_offset"), std::string::npos);
    EXPECT_NE(errors.find("rudder_offset"), std::string::npos);
    // One infinite number refuses the whole offset, so the rudder stays at its default of -20.
    EXPECT_EQ(v->getRudderOffset()[1], -20.0f);
    EXPECT_EQ(v->getAnchorOffset()[2], 3.0f);
}

TEST_F(VesselFeeds, RudderOffsetDefaultsAndThePredictor) {
    // An offset of three zeros counts as not given and yields the default, and a stern size does
    // not move it. A real offset is taken as it is.
    const struct {
        const char* attributes;
        float y;
    } cases[] = {{"", -20.0f},
                 {"stern_size=\"5 30 15\"", -20.0f},
                 {"rudder_offset=\"0 0 0\"", -20.0f},
                 {"rudder_offset=\"1 2 3\"", 2.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.attributes);
        Vessel* v = load(c.attributes);
        EXPECT_EQ(v->getRudderOffset()[1], c.y);
        EXPECT_EQ(v->getPredictor(), nullptr);
    }
    // A rudder file that cannot be opened still gives a predictor.
    Vessel* v = load("rudder_filename=\"absent.nmea\"");
    // The predictor hangs on the rudder attribute being there, not on the file being readable.
    ASSERT_NE(v->getPredictor(), nullptr);
    EXPECT_NE(errors.find("Error opening NMEA source file"), std::string::npos);
}

TEST_F(VesselFeeds, FilterPrefixesAndSourceNames) {
    const int gpsPort = freePort();
    const int aisPort = freePort();
    folder.write("depth.nmea", lines({dbs(5)}));
    folder.write("rudder.nmea", lines({rsa(3)}));
    Vessel* v = load(udpGps(gpsPort, "gps_filter_prefix=\"GP~\" ") + udpFeed("ais", aisPort) +
                     "ais_filter_prefix=\"AI\" sounder_filename=\"depth.nmea\" "
                     "rudder_filename=\"rudder.nmea\"");
    // The form of the prefix picks the mode: with the closing tilde the talker is dropped, without
    // it kept, and with no prefix nothing is filtered.
    EXPECT_EQ(v->getGps()->getFilterMode(), NmeaSource::DropTalker);
    EXPECT_EQ(v->getFeed(Vessel::AIS_FEED).source->getFilterMode(), NmeaSource::KeepTalker);
    EXPECT_EQ(v->getFeed(Vessel::SOUNDER_FEED).source->getFilterMode(), NmeaSource::NoFilter);
    const std::string own = v->getAddress()->getFullName();
    const struct {
        Vessel::FeedIndex index;
        const char* name;
    } names[] = {{Vessel::GPS_FEED, "sourceGPS"},
                 {Vessel::AIS_FEED, "sourceAIS"},
                 {Vessel::SOUNDER_FEED, "sourceDepthSounder"},
                 {Vessel::RUDDER_FEED, "sourceRudder"}};
    for (const auto& n : names)
        EXPECT_EQ(v->getFeed(n.index).source->getAddress()->getFullName(), own + "." + n.name);
    // The warm-up read the one line of each file.
    EXPECT_FLOAT_EQ(v->getDepthReading(), 5.0f);
    EXPECT_FLOAT_EQ(v->getRudderReading(), 3.0f);
}

// recordFix has to refuse a NaN or infinite position or time, before the first fix as well as
// after it. The good fix in the middle shows that the refusals are not the method's normal answer.
TEST_F(VesselFeeds, NonFiniteFixesAreNeverRecorded) {
    Vessel* v = load("");
    Orientation o;
    v->recordFix(NAN, 0, 0, o, 10.0);
    v->recordFix(0, 0, 0, o, INFINITY);
    EXPECT_EQ(v->getVesselHistory(), nullptr);
    v->recordFix(1, 2, 3, o, 10.0);
    ASSERT_NE(v->getVesselHistory(), nullptr);
    v->recordFix(1, NAN, 3, o, 11.0);
    EXPECT_EQ(v->getVesselHistory()->getSampleCount(), 1u);
}

TEST_F(VesselFeeds, KeywordFileReadsFiveLinesAndNoMore) {
    std::vector<std::string> track = {zda(0)};
    for (int i = 0; i < 20; ++i)
        track.push_back(gga(i, 15.0 + i * 0.01));
    folder.write("track.nmea", lines(track));
    const std::filesystem::path file = folder.write(
        "own.vessel", "BEGIN VESSEL 1.0\nGPS_FILENAME \"track.nmea\"\nGPS_OFFSET 1 2 3\n"
                      "ANCHOR_OFFSET 4 5 6\nHULL_SIZE 20 60 10\n");
    vessel = std::make_unique<Vessel>();
    vessel->setFileName(file);
    ASSERT_EQ(vessel->Load(), 0);
    Gps reference(folder.path / "track.nmea");
    // Five lines are the ZDA and four fixes, so the vessel stands at i = 3, minute 15.03. A scene
    // element's warm-up goes 50 lines in.
    for (int i = 0; i < 5; ++i)
        reference.poll(false);
    EXPECT_DOUBLE_EQ(vessel->getPosition()[1], reference.getY());
    EXPECT_EQ(vessel->getAnchorOffset()[1], 5.0f);
    EXPECT_NE(vessel->getGpsPoint(), nullptr);
    // Of the three hull numbers, the second is the length.
    EXPECT_EQ(vessel->getPartLength(BasicVessel::HULL), 60.0f);
    EXPECT_EQ(bar->getRTSource(), vessel->getGps());
}

// --- the dump log ---

TEST_F(VesselFeeds, DumpLogRowsCarryTheirSampleTimes) {
    const int port = freePort();
    Vessel* v = load(udpGps(port));
    const std::string log = path("dump.txt");
    // Opening the log writes a header. A fix's row is held back until the next fix or until the
    // log closes, so that readings arriving meanwhile can still go into it.
    ASSERT_EQ(tell({"dumplog", log}), TCL_OK);
    EXPECT_EQ(result, "");
    send(port, lines({zda(0), gga(0), vtg(90, knotsOf(2.5))}));
    v->Idle(5.0);
    send(port, lines({gga(1), vtg(90, knotsOf(2.5))}));
    v->Idle(6.0);
    const double t0 = v->getVesselHistory()->getSample(0).time;
    // Closing writes the pending row of the second fix.
    ASSERT_EQ(tell({"dumplog", "-"}), TCL_OK);
    // Opening the same name again adds to the file, so a second header follows the two rows
    // instead of replacing them.
    ASSERT_EQ(tell({"dumplog", log}), TCL_OK);
    const std::string header =
        "time          cog       sog   XTE      XTEx     XTEy       X          Y          Z   "
        "     Yaw     dHeading\n";
    const VesselHistory* h = v->getVesselHistory();
    // Builds the row expected for a sample: course 90 at 2.5 m/s, no cross-track error, altitude 5
    // and no heading, as no HDT was sent. Positions pass through float as in the log, or the last
    // digits could differ.
    auto row = [&](std::size_t i) {
        char text[256];
        std::snprintf(text, sizeof text,
                      "%13.2f %7.3f %7.3f %8.3f %8.3f %8.3f %10.3f %10.3f %10.3f %7.2f %7.2f\n",
                      h->getSample(i).time, 90.0, 2.5, 0.0, 0.0, 0.0,
                      static_cast<float>(h->getSample(i).x), static_cast<float>(h->getSample(i).y),
                      5.0, 0.0, 0.0);
        return std::string(text);
    };
    // Kept as text now, because the history goes with the vessel before the last comparison.
    const std::string row0 = row(0);
    const std::string row1 = row(1);
    EXPECT_EQ(h->getSample(1).time, t0 + 1.0);
    EXPECT_EQ(readAll(log), header + row0 + row1 + header);
    // Destruction writes the pending row too, once.
    send(port, lines({gga(2), vtg(90, knotsOf(2.5))}));
    v->Idle(7.0);
    vessel.reset();
    const std::string text = readAll(log);
    // The third row is as long as row1, so its length stands in for it. The next check shows that
    // row1 itself was not written a second time after the reopening.
    EXPECT_EQ(text.size(), (header + row0 + row1 + header).size() + row1.size());
    EXPECT_EQ(text.find(row1), text.rfind(row1));
    // Usage, and files that are no regular files.
    v = load("");
    EXPECT_EQ(tell({"dumplog"}), TCL_ERROR);
    EXPECT_EQ(result, "usage: dumplog {<filename> | -}");
    const std::string fifo = path("dump.fifo");
    // Opening a FIFO for writing could wait for a reader, so it is turned down. The command still
    // answers TCL_OK; the message goes to standard error.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(tell({"dumplog", fifo}), TCL_OK);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("cannot open the dump log " + fifo),
              std::string::npos);
    EXPECT_FALSE(v->hasDumpLog());
}

TEST_F(VesselFeeds, InfileAndANewDumpLogWriteThePendingRowFirst) {
    const int port = freePort();
    Vessel* v = load(udpGps(port));
    const std::string first = path("first.txt");
    const std::string second = path("second.txt");
    tell({"dumplog", first});
    send(port, lines({zda(0), gga(0)}));
    // The only fix so far, so its row is still pending in the first log.
    v->Idle(0.0);
    // A new log: the pending row goes to the old one, with its own time.
    tell({"dumplog", second});
    char time[32];
    std::snprintf(time, sizeof time, "%13.2f ", v->getVesselHistory()->getSample(0).time);
    const std::string firstText = readAll(first);
    // Two line ends: the header and the one pending row.
    EXPECT_EQ(std::count(firstText.begin(), firstText.end(), '\n'), 2);
    EXPECT_NE(firstText.find(time), std::string::npos);
    send(port, lines({gga(1)}));
    v->Idle(1.0);
    // infile drops the history after writing the pending row.
    tell({"infile", "gps", "-"});
    const std::string secondText = readAll(second);
    EXPECT_EQ(std::count(secondText.begin(), secondText.end(), '\n'), 2);
    // The history is gone by now, so the time of the second fix is taken from the GPS, which still
    // has it.
    std::snprintf(time, sizeof time, "%13.2f ", v->getGps()->getTime());
    EXPECT_NE(secondText.find(time), std::string::npos);
    EXPECT_EQ(v->getVesselHistory(), nullptr);
}

// --- commands that read the fix ---

TEST_F(VesselFeeds, GetGpsInfoAnswers) {
    Vessel* v = load("");
    EXPECT_EQ(tell({"getGPSinfo", "sog"}), TCL_ERROR);
    EXPECT_EQ(result, "ownship is not connected to a GPS source");
    // The missing source is reported before the missing field.
    EXPECT_EQ(tell({"getGPSinfo"}), TCL_ERROR);
    EXPECT_EQ(result, "ownship is not connected to a GPS source");

    const int port = freePort();
    v = load(udpGps(port));
    // The values are chosen for rounding and splitting: 30.25 minutes is 30'15", 15.5 minutes is
    // 15'30", and 271.256 is shown as 271.26.
    send(port, lines({zda(0), gga(0, 15.5, 30.25), vtg(12.5, 9.72), hdt(271.256)}));
    v->Idle(0.0);
    // The two UTF-8 bytes of the degree sign.
    const std::string degree = "\xC2\xB0";
    char dd[64];
    std::snprintf(dd, sizeof dd, "%f", v->getGps()->getY());
    // The speed is answered in knots, as sent. A format word has no effect on a heading, an
    // unknown one counts as dms for a latitude, and a western longitude is shown without its sign.
    const struct {
        std::vector<std::string> words;
        std::string answer;
    } cases[] = {
        {{"getGPSinfo", "sog"}, "9.72"},
        {{"getGPSinfo", "cog"}, "12.50"},
        {{"getGPSinfo", "heading", "dms"}, "271.26"},
        {{"getGPSinfo", "altitude"}, "5.00"},
        {{"getGPSinfo", "latitude", "dmh"}, "41" + degree + "15.5'"},
        {{"getGPSinfo", "latitude", "dms"}, "41" + degree + "15'30\""},
        {{"getGPSinfo", "latitude", "other"}, "41" + degree + "15'30\""},
        {{"getGPSinfo", "longitude", "dms"}, "70" + degree + "30'15\""},
        {{"getGPSinfo", "latitude", "dd"}, dd},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words[1]);
        EXPECT_EQ(tell(c.words), TCL_OK);
        EXPECT_EQ(result, c.answer);
    }
    // The degree sign is one character in the Tcl string: U+00B0.
    tell({"getGPSinfo", "latitude", "dmh"});
    Tcl_Obj* answer = Tcl_GetObjResult(tcl);
    // Eight characters in nine bytes. Two separate characters for the sign would give a length of
    // nine.
    EXPECT_EQ(Tcl_GetCharLength(answer), 8);
    EXPECT_EQ(Tcl_GetUniChar(answer, 2), 0xB0);
    for (const char* field : {"", "speed"}) {
        EXPECT_EQ(tell({"getGPSinfo", field}), TCL_ERROR);
        EXPECT_EQ(result, "usage: getGPSinfo {longitude | latitude | heading | altitude | cog | "
                          "sog} [dms | dmh | dd]");
    }
}

TEST_F(VesselFeeds, FeedCommandsNameWhatIsMissing) {
    const int port = freePort();
    Vessel* v = load(udpGps(port));
    // A feed name alone is not taken for a file name, so this asks for the missing word instead of
    // logging to a file called "ais".
    EXPECT_EQ(tell({"logfile", "ais"}), TCL_ERROR);
    EXPECT_EQ(result, "usage: logfile [gps | ais | rudder | sounder] {<filename> | - | =}");
    EXPECT_EQ(tell({"logfile", "ais", "x.log"}), TCL_ERROR);
    EXPECT_EQ(result, "ownship has no ais feed to log");
    EXPECT_EQ(tell({"infile", "rudder", "x.nmea"}), TCL_ERROR);
    EXPECT_EQ(result, "ownship has no rudder feed to read into");
    EXPECT_EQ(tell({"infile"}), TCL_ERROR);
    EXPECT_EQ(result, "usage: infile [gps | ais | rudder | sounder] {<filename> | -}");
    EXPECT_EQ(tell({"predictor", "array"}), TCL_ERROR);
    EXPECT_EQ(result, "No predictor is available for this vessel to show an array of.");
    EXPECT_EQ(tell({"lookahead", "3"}), TCL_ERROR);
    EXPECT_EQ(result, "No predictor is available for this vessel to apply a lookahead to.");

    // logfile = keeps the GPS its own log owner; a log file gets lines.
    const std::string log = path("gps.log");
    EXPECT_EQ(tell({"logfile", "="}), TCL_OK);
    // With no feed named, the command is about the GPS.
    EXPECT_EQ(tell({"logfile", log}), TCL_OK);
    send(port, lines({zda(0), gga(0)}));
    v->Idle(0.0);
    EXPECT_NE(readAll(log).find("$GPGGA"), std::string::npos);
    EXPECT_EQ(tell({"logfile", "gps", "-"}), TCL_OK);

    // infile discards the history and reads the new file.
    ASSERT_NE(v->getVesselHistory(), nullptr);
    folder.write("more.nmea", lines({zda(100), gga(100)}));
    EXPECT_EQ(tell({"infile", path("more.nmea")}), TCL_OK);
    EXPECT_EQ(v->getVesselHistory(), nullptr);
    EXPECT_EQ(v->getHistory(), nullptr);
    // The first pass reads the ZDA and the second the fix, so a single sample shows that nothing
    // of the old history came back.
    v->Idle(1.0);
    v->Idle(2.0);
    ASSERT_NE(v->getVesselHistory(), nullptr);
    EXPECT_EQ(v->getVesselHistory()->getSampleCount(), 1u);
}

TEST_F(VesselFeeds, PredictorCurrentAndCrosstrackCommands) {
    folder.write("rudder.nmea", lines({rsa(3)}));
    Vessel* v = load("rudder_filename=\"rudder.nmea\"");
    // The rows run in order on one vessel, so a row without a value shows what the earlier ones
    // left. A lookahead of 25 is cut to 10 and -3 leaves 4; the refused 256 leaves the flag at 2.
    // Two knots are 2 * 0.51444 = 1.02888 m/s.
    const struct {
        std::vector<std::string> words;
        int code;
        std::string answer;
    } cases[] = {
        {{"lookahead"}, TCL_OK, "10"},
        {{"lookahead", "25"}, TCL_OK, "10"},
        {{"lookahead", "4"}, TCL_OK, "4"},
        {{"lookahead", "-3"}, TCL_OK, "4"},
        {{"predictor"}, TCL_OK, "1"},
        {{"predictor", "off"}, TCL_OK, "0"},
        {{"predictor", "2"}, TCL_OK, "2"},
        // A flag of one byte: a value past it is refused, not wrapped.
        {{"predictor", "256"}, TCL_ERROR, "predictor: expected a whole number from 0 to 255 but got \"256\""},
        {{"predictor"}, TCL_OK, "2"},
        {{"predictor", "one"}, TCL_OK, "1"},
        {{"predictor", "array"}, TCL_OK, "0"},
        {{"predictor", "array", "3"}, TCL_OK, "3"},
        {{"predictor", "array", "-1"}, TCL_OK, "3"},
        {{"current", "strength", "2"}, TCL_OK, "2.000000 in knots (1.028880 in m/s)"},
        {{"current", "direction", "45"}, TCL_OK, "45.000000"},
        {{"current"}, TCL_ERROR, "usage: current {direction | strength} [<val>]"},
        {{"current", "speed"}, TCL_ERROR, "usage: current {direction | strength} [<val>]"},
        {{"crosstrack", "show"}, TCL_OK, "0"},
        {{"crosstrack", "show", "1"}, TCL_OK, "1"},
        {{"crosstrack", "path"}, TCL_OK, "<none>"},
        {{"crosstrack"}, TCL_ERROR, "usage: crosstrack {show [0|1] | path [<pathname>]}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words[0] + (c.words.size() > 1 ? " " + c.words[1] : std::string()));
        EXPECT_EQ(tell(c.words), c.code);
        EXPECT_EQ(result, c.answer);
    }
    EXPECT_FLOAT_EQ(v->getCurrentStrength(), 1.02888f);
    EXPECT_EQ(v->getPredictor()->getLookahead(), 4);
    // The outputs start at 9, so it shows that they are cleared even when there is no path and the
    // answer is false.
    float ox = 9, oy = 9, dh = 9;
    EXPECT_FALSE(v->crossTrackError(1, 2, 3, ox, oy, dh));
    EXPECT_EQ(ox, 0.0f);
    // The list names the own commands first.
    Tcl_ResetResult(tcl);
    v->listCommands(tcl);
    EXPECT_EQ(std::string(Tcl_GetStringResult(tcl))
                  .rfind("getGPSinfo predictor lookahead current logfile infile crosstrack ", 0),
              0u);
}

// --- drawing, read back through GL_FEEDBACK ---

class OwnShipDrawing : public VesselFixture {
protected:
    // Static functions are not virtual, so this one hides the fixture's and has to call it by
    // name.
    static void SetUpTestSuite() {
        VesselFixture::SetUpTestSuite();
        gl = new OffscreenGL;
    }
    static void TearDownTestSuite() {
        delete gl;
        gl = nullptr;
    }
    void SetUp() override {
        if (!gl->ok())
            GTEST_SKIP() << "no GL";
        VesselFixture::SetUp();
        feedbacklines::setUpFrame();
    }
    static inline OffscreenGL* gl = nullptr;
};

TEST_F(OwnShipDrawing, DepthMarkerFromTheFeedAndItsLabel) {
    const int gpsPort = freePort();
    const int sounderPort = freePort();
    Vessel* v = load(udpGps(gpsPort) + udpFeed("sounder", sounderPort) +
                     "sounder_offset=\"1 2 3\"");
    send(gpsPort, lines({zda(0), gga(0)}));
    send(sounderPort, lines({dbs(40)}));
    v->Idle(0.0);
    // The first pass recorded the fix; this one plays it back at its own time, which sets the
    // depth that is drawn.
    v->Idle(v->getVesselHistory()->getSample(0).time);
    ASSERT_FLOAT_EQ(v->getDepth(), 40.0f);
    // The label states the depth (not twice it), in close and level views.
    EXPECT_EQ(v->depthLabel(), "Depth: 40.0m");
    // The first number has to lie within a band: 0.05 does, 0.2 and 0.002 fall on either side. The
    // second is too steep at 45.
    EXPECT_TRUE(v->showsDepthLabel(0.05, 10.0));
    EXPECT_FALSE(v->showsDepthLabel(0.2, 10.0));
    EXPECT_FALSE(v->showsDepthLabel(0.002, 10.0));
    EXPECT_FALSE(v->showsDepthLabel(0.05, 45.0));
    const std::vector<feedbacklines::Line> lines =
        feedbacklines::capture([&] { v->Draw(0.0f, nullptr); });
    ASSERT_EQ(lines.size(), 5u);
    const float w = 25.0f / 3.0f;
    // The sounder sits at 1, 2, 3. One line drops ten depths, 3 - 400 = -397. The other four drop
    // two depths, 3 - 80 = -77, while changing sides, so they cross under the sounder at -37,
    // which is 40 m below it.
    const float expected[5][6] = {
        {1, 2, 3, 1, 2, -397},          {1 - w, 2, 3, 1 + w, 2, -77}, {1 + w, 2, 3, 1 - w, 2, -77},
        {1, 2 - w, 3, 1, 2 + w, -77}, {1, 2 + w, 3, 1, 2 - w, -77},
    };
    for (int i = 0; i < 5; ++i) {
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(lines[i].a[c], expected[i][c], 0.02f) << i;
            EXPECT_NEAR(lines[i].b[c], expected[i][3 + c], 0.02f) << i;
        }
        EXPECT_NEAR(lines[i].rgb[0], 0.9f, 0.01f);
        EXPECT_NEAR(lines[i].rgb[1], 0.8f, 0.01f);
        EXPECT_NEAR(lines[i].rgb[2], 0.3f, 0.01f);
    }
}

TEST_F(OwnShipDrawing, RudderLineAndHiddenModel) {
    folder.write("rudder.nmea", lines({rsa(0)}));
    Vessel* v = load("rudder_filename=\"rudder.nmea\"");
    EXPECT_FALSE(v->showsDepthLabel(0.05, 10.0));  // no depth, no label
    std::vector<feedbacklines::Line> lines =
        feedbacklines::capture([&] { v->Draw(0.0f, nullptr); });
    // The thin yellow line, then the wide black one over it: half the hull
    // back from the rudder at the transom.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NEAR(lines[0].rgb[1], 1.0f, 0.01f);
    EXPECT_NEAR(lines[1].rgb[1], 0.0f, 0.01f);
    for (const auto& line : lines) {
        EXPECT_NEAR(line.a[1], -20.0f, 0.02f);
        // The line starts at the default rudder offset, -20, and runs 37.5 further aft. With the
        // rudder at 0 it keeps the same x.
        EXPECT_NEAR(line.b[1], -57.5f, 0.02f);
        EXPECT_NEAR(line.a[0], line.b[0], 0.02f);
    }
    ASSERT_EQ(tell({"toggle", "1"}), TCL_OK);
    EXPECT_TRUE(feedbacklines::capture([&] { v->Draw(0.0f, nullptr); }).empty());
    // The predictor is still drawn while the model is hidden.
    v->getPredictor()->update(0.0, 0.0f, 0.0f, 0.0f, 2.0f, 0.0f, 0.0f);
    // Three seconds of lookahead give three track segments, which are the three lines counted
    // below.
    v->getPredictor()->setLookahead(3);
    lines = feedbacklines::capture([&] { v->Draw(0.0f, nullptr); });
    EXPECT_EQ(lines.size(), 3u);
    // With the model hidden and the predictor off, nothing at all may be left to draw.
    ASSERT_EQ(tell({"predictor", "off"}), TCL_OK);
    EXPECT_TRUE(feedbacklines::capture([&] { v->Draw(0.0f, nullptr); }).empty());
}
