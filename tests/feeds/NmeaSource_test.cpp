// The NMEA sentence source on real files, a FIFO and loopback sockets:
// field conversion, checksums, the talker filter, every sentence of a line
// or datagram, streams cut anywhere, the log and its paced replay.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <tcl.h>

#include "feeds/Gps.h"
#include "feeds/NmeaSource.h"
#include "engine/view/TimeControl.h"
#include "kelp/Socket.h"
#include "tests/support/FileText.h"
#include "tests/support/LoopbackPort.h"
#include "tests/support/TempFolder.h"

#include "tests/feeds/NmeaSentences.h"

namespace {

using nmea::CerrCapture;
using nmea::sentence;

// A folder of its own for each test's files, with paths as the sources
// take them.
class Scratch {
public:
    std::string path(const std::string& name) const { return (temp.path / name).string(); }
    std::string write(const std::string& name, const std::string& text) const {
        return temp.write(name, text).string();
    }

    TempFolder temp{"nmea_test_"};
    std::string folder = temp.path.string();
};

// A source that records every sentence it is given and reads the fields of
// one test sentence "$XXTST" of every field type.
class Recorder : public NmeaSource {
public:
    explicit Recorder(const std::string& file) : NmeaSource(std::filesystem::path(file)) { add(); }
    Recorder(const std::string& address, int port, bool udp)
        : NmeaSource(address, port, udp, std::string()) {
        add();
    }
    ~Recorder() override { delete[] copy; }

    int handleSentence(char* text) override {
        seen.push_back(text);
        const int code = NmeaSource::handleSentence(text);
        codes.push_back(code);
        return code;
    }
    using NmeaSource::parseSentence;

    void add() {
        static const int types[7] = {SkipField, CharField,   IntField, FloatField,
                                     DoubleField, TextInPlace, TextCopy};
        destinations[0] = nullptr;
        destinations[1] = &c;
        destinations[2] = &i;
        destinations[3] = &f;
        destinations[4] = &d;
        destinations[5] = &inPlace;
        destinations[6] = &copy;
        addSentence('$', "TST", 7, 7, types, destinations);
        addField('$', "HDT", 11, 0, DoubleField, &heading);
    }

    std::vector<std::string> seen;
    std::vector<int> codes;
    char c = 0;
    int i = 0;
    float f = 0;
    double d = 0;
    char* inPlace = nullptr;
    char* copy = nullptr;
    double heading = 0;
    void* destinations[7];
};

double fakeNmeaNow = 0.0;
double fakeNmeaClock() { return fakeNmeaNow; }

// The scene clock, set by the test.
class SceneClock {
public:
    SceneClock() {
        TimeControl::setClockFunction(&fakeNmeaClock);
        tcl = Tcl_CreateInterp();
        bar = new TimeControl(tcl);
        set(0.0);
    }
    ~SceneClock() {
        delete bar;
        Tcl_DeleteInterp(tcl);
        TimeControl::setClockFunction(nullptr);
    }
    void set(double t) { bar->setTime(t, false); }

private:
    Tcl_Interp* tcl;
    TimeControl* bar;
};

// Polls until the condition holds or five seconds have passed.
template <class Source, class Condition>
bool pollUntil(Source& source, Condition done) {
    for (int i = 0; i < 1000 && !done(); ++i) {
        source.poll(false);
        if (!done())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
}

TEST(NmeaSource, ConvertsEveryFieldType) {
    Recorder source{std::string()};
    char text[] = "$XXTST,skip,Qrest,42x,1.5,2.25e3,word,copied*00";
    std::string body = std::string(text + 1, std::strchr(text, '*'));
    std::string valid = sentence(body);
    std::vector<char> line(valid.begin(), valid.end());
    line.push_back('\0');
    EXPECT_EQ(source.parseSentence(line.data()), 7);
    EXPECT_EQ(source.getFieldsParsed(), 7);
    EXPECT_EQ(source.c, 'Q');
    EXPECT_EQ(source.i, 42);
    EXPECT_FLOAT_EQ(source.f, 1.5f);
    EXPECT_DOUBLE_EQ(source.d, 2250.0);
    EXPECT_STREQ(source.inPlace, "word");
    // The last field ends at the checksum.
    ASSERT_NE(source.copy, nullptr);
    EXPECT_STREQ(source.copy, "copied");
    EXPECT_NE(static_cast<void*>(source.copy), static_cast<void*>(line.data()));
}

TEST(NmeaSource, EmptyAndMissingFields) {
    Recorder source{std::string()};
    struct Case {
        std::string text;
        int code;
        int fields;
    };
    const Case cases[] = {
        {"$GPHDT,", 11, 0},                      // ends right after the comma
        {"$GPHDT", 11, 0},                       // no comma at all
        {"$GPHDT,,T", 11, 1},                    // an empty field converts to 0
        {sentence("GPHDT,123.4,T"), 11, 1},      // reads one field
        {"$GPHDX,1.0", -1, 0},                   // unregistered
        {"$GP", -1, 0},                          // too short for an identifier
        {"", -1, 0},
    };
    for (const Case& item : cases) {
        source.heading = 99.0;
        std::vector<char> line(item.text.begin(), item.text.end());
        line.push_back('\0');
        EXPECT_EQ(source.parseSentence(line.data()), item.code) << item.text;
        EXPECT_EQ(source.getFieldsParsed(), item.fields) << item.text;
        if (item.fields == 0) {
            EXPECT_EQ(source.heading, 99.0) << item.text;
        }
    }
    char empty[] = "$XXTST,,,,,,,";
    EXPECT_EQ(source.parseSentence(empty), 7);
    EXPECT_EQ(source.getFieldsParsed(), 6);
    EXPECT_EQ(source.c, '\0');
    EXPECT_EQ(source.i, 0);
    EXPECT_EQ(source.d, 0.0);
    EXPECT_STREQ(source.inPlace, "");
}

TEST(NmeaSource, ChecksumsAreVerifiedWhenPresent) {
    Recorder source{std::string()};
    std::string good = sentence("GPHDT,123.4,T");
    std::string bad = good;
    bad[bad.size() - 1] = bad[bad.size() - 1] == '0' ? '1' : '0';
    std::vector<char> line(bad.begin(), bad.end());
    line.push_back('\0');
    EXPECT_EQ(source.parseSentence(line.data()), -1);
    EXPECT_EQ(source.getChecksumFailures(), 1);
    EXPECT_EQ(source.heading, 0.0);
    line.assign(good.begin(), good.end());
    line.push_back('\0');
    EXPECT_EQ(source.parseSentence(line.data()), 11);
    EXPECT_DOUBLE_EQ(source.heading, 123.4);
    // A star without two hex digits is no checksum.
    char noSum[] = "$GPHDT,7.5*";
    EXPECT_EQ(source.parseSentence(noSum), 11);
    EXPECT_DOUBLE_EQ(source.heading, 7.5);
}

TEST(NmeaSource, TalkerFilterKeepsOrDropsAndPassesTimeRecords) {
    Recorder source{std::string()};
    const auto code = [&](const std::string& text) {
        std::vector<char> line(text.begin(), text.end());
        line.push_back('\0');
        return source.handleSentence(line.data());
    };
    source.setFilterPrefix("GP");
    EXPECT_EQ(source.getFilterMode(), NmeaSource::KeepTalker);
    EXPECT_EQ(code("$GPHDT,1.0"), 11);
    EXPECT_EQ(code("$IIHDT,2.0"), -1);
    EXPECT_EQ(source.heading, 1.0);
    // Time records pass, so that a filtered replay stays paced.
    EXPECT_EQ(code("@TQTIM,5.000"), 0);
    EXPECT_DOUBLE_EQ(source.getLastTimeRecord(), 5.0);

    source.setFilterInverted(true);
    EXPECT_EQ(source.getFilterMode(), NmeaSource::DropTalker);
    EXPECT_EQ(code("$GPHDT,3.0"), -1);
    EXPECT_EQ(code("$IIHDT,4.0"), 11);
    EXPECT_EQ(source.heading, 4.0);

    source.setFilterPrefix("");
    EXPECT_EQ(source.getFilterMode(), NmeaSource::NoFilter);
    EXPECT_EQ(code("$GPHDT,5.0"), 11);
    EXPECT_EQ(code("$IIHDT,6.0"), 11);
}

TEST(NmeaSource, FileLinesHandEverySentenceAndEnd) {
    Scratch scratch;
    const std::string one = sentence("GPHDT,1.0,T");
    const std::string two = sentence("GPHDT,2.0,T");
    const std::string three = sentence("AIVDM,1,1,,A,15M67N0000G?ufbE`FepT@3n00Sa,0", '!');
    const std::string file = scratch.write(
        "feed.nmea", one + "\r\n" + two + three + "\r\n\r\nnot a sentence\n" + two);
    Recorder source(file);
    EXPECT_TRUE(source.isOpen());
    EXPECT_EQ(source.progress(), 0.0);
    double last = 0.0;
    int polls = 0;
    while (source.isOpen() && polls < 20) {
        source.poll(false);
        EXPECT_GE(source.progress(), last);
        last = source.progress();
        ++polls;
    }
    // One line per unpaced poll (the empty one too); the last line has no
    // line end.
    EXPECT_EQ(polls, 5);
    EXPECT_FALSE(source.isOpen());
    EXPECT_EQ(source.progress(), 1.0);
    const std::vector<std::string> expected = {one, two, three, "not a sentence", two};
    EXPECT_EQ(source.seen, expected);
}

TEST(NmeaSource, MissingFilesAndLogsAreReported) {
    Scratch scratch;
    CerrCapture errors;
    Recorder source(scratch.path("absent.nmea"));
    EXPECT_FALSE(source.isOpen());
    EXPECT_EQ(errors.text(), "Error opening NMEA source file: " + scratch.path("absent.nmea") + "\n");
    source.poll(true);
    EXPECT_TRUE(source.seen.empty());
    errors.clear();
    source.openLog(scratch.path("no/such/folder/log.nmea"));
    EXPECT_EQ(errors.text(), "Error opening NMEA log file: " + scratch.path("no/such/folder/log.nmea") + "\n");
    errors.clear();
    Recorder folder(scratch.folder);
    EXPECT_FALSE(folder.isOpen());
    EXPECT_NE(errors.text().find("Error opening NMEA source file: "), std::string::npos);
}

TEST(NmeaSource, LogsGoOnlyIntoRegularFiles) {
    Scratch scratch;
    const std::string fifo = scratch.path("log.fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    CerrCapture errors;
    Recorder source(scratch.write("in.nmea", "$GPHDT,1.5,T\n"));
    // Neither a FIFO (with or without a reader) nor a device nor a folder
    // holds the viewer or takes the log.
    source.openLog(fifo);
    EXPECT_EQ(errors.text(), "Error opening NMEA log file: " + fifo + "\n");
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    errors.clear();
    source.openLog(fifo);
    EXPECT_EQ(errors.text(), "Error opening NMEA log file: " + fifo + " (not a regular file)\n");
    ::close(reader);
    for (const std::string& name : {std::string("/dev/null"), scratch.folder}) {
        errors.clear();
        source.openLog(name);
        EXPECT_NE(errors.text().find("Error opening NMEA log file: " + name), std::string::npos);
    }
    source.poll(false);
    EXPECT_EQ(source.heading, 1.5);
    // A missing regular file is created and appended to.
    source.openLog(scratch.path("made.log"));
    source.openLog("");
    EXPECT_NE(readAll(scratch.path("made.log")).find("@TQTOF,"), std::string::npos);
}

TEST(NmeaSource, LogHoldsTimeRecordsAndEachSentenceOnce) {
    Scratch scratch;
    SceneClock clock;
    clock.set(100.0);
    const std::string one = sentence("GPHDT,1.0,T");
    const std::string two = sentence("GPHDT,2.0,T");
    const std::string input = scratch.write("in.nmea", one + two + "\r\n");
    Recorder source(input);
    source.openLog(scratch.path("log.nmea"));
    clock.set(105.25);
    source.poll(false);
    // A second source writes into the first one's log.
    Recorder other(scratch.write("other.nmea", sentence("IIHDT,3.0,T") + "\n"));
    other.setLogOwner(&source);
    clock.set(106.0);
    other.poll(false);
    EXPECT_EQ(readAll(scratch.path("log.nmea")),
              "@TQTOF,100.000000\n@TQTIM,5.250\n" + one + "\n@TQTIM,5.250\n" + two +
                  "\n@TQTIM,6.000\n" + sentence("IIHDT,3.0,T") + "\n");

    // Replaying the log holds each sentence until its scene time.
    clock.set(0.0);
    Recorder replay(scratch.path("log.nmea"));
    replay.poll(true);  // no time record yet: one line
    EXPECT_DOUBLE_EQ(replay.getTimeOffset(), 100.0);
    replay.poll(true);  // reads the record of 105.25 and holds
    EXPECT_DOUBLE_EQ(replay.getLastTimeRecord(), 105.25);
    EXPECT_EQ(replay.seen.size(), 2u);
    clock.set(105.0);
    replay.poll(true);
    EXPECT_EQ(replay.seen.size(), 2u);
    clock.set(105.25);
    replay.poll(true);
    // The sentence, the next record (also 105.25), its sentence, then the
    // record of 106, which holds.
    ASSERT_EQ(replay.seen.size(), 6u);
    EXPECT_EQ(replay.seen[2], one);
    EXPECT_EQ(replay.seen[4], two);
    clock.set(106.0);
    replay.poll(true);
    EXPECT_EQ(replay.seen.back(), sentence("IIHDT,3.0,T"));
    EXPECT_FALSE(replay.isOpen());
}

TEST(NmeaSource, ReplayWaitsForTheOffsetPlusTheRecord) {
    Scratch scratch;
    SceneClock clock;
    const std::string hdt = sentence("GPHDT,9.0,T");
    Recorder replay(scratch.write("log.nmea", "@TQTOF,100.0\n@TQTIM,5.000\n" + hdt + "\n"));
    // A filtered replay still sees its clock.
    replay.setFilterPrefix("GP");
    clock.set(50.0);
    for (int i = 0; i < 4; ++i)
        replay.poll(true);
    EXPECT_EQ(replay.heading, 0.0);
    clock.set(104.999);
    replay.poll(true);
    EXPECT_EQ(replay.heading, 0.0);
    clock.set(105.0);
    replay.poll(true);
    EXPECT_EQ(replay.heading, 9.0);
}

TEST(NmeaSource, PacedPollWithoutTimeRecordsReadsOneLine) {
    Scratch scratch;
    SceneClock clock;
    Recorder source(scratch.write("f.nmea", "$GPHDT,1\n$GPHDT,2\n$GPHDT,3\n"));
    source.poll(true);
    EXPECT_EQ(source.heading, 1.0);
    source.poll(true);
    EXPECT_EQ(source.heading, 2.0);
}

TEST(NmeaSource, FifoNeverBlocksAndKeepsPartialLines) {
    Scratch scratch;
    const std::string path = scratch.path("feed.fifo");
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    Recorder source(path);
    EXPECT_TRUE(source.isOpen());
    EXPECT_EQ(source.progress(), 0.0);
    source.poll(false);  // no writer yet: returns at once
    EXPECT_TRUE(source.isOpen());
    FILE* writer = std::fopen(path.c_str(), "w");
    ASSERT_NE(writer, nullptr);
    std::fputs("$GPHDT,12.5,T\r\n$GPHD", writer);
    std::fflush(writer);
    source.poll(false);
    source.poll(false);
    EXPECT_EQ(source.heading, 12.5);
    EXPECT_EQ(source.seen.size(), 1u);
    EXPECT_EQ(source.progress(), 0.0);
    std::fputs("T,13.5,T\n", writer);
    std::fflush(writer);
    source.poll(false);
    EXPECT_EQ(source.heading, 13.5);
    std::fclose(writer);
    source.poll(false);
    EXPECT_FALSE(source.isOpen());
}

// Without a drain budget a FIFO gives every whole line of one read a poll,
// as a socket gives one receive; a regular file still gives one line a
// poll (the vessel records a fix a poll while it preloads).
TEST(NmeaSource, AFifoGivesEveryLineThatHasArrivedAFileOneLineAPoll) {
    Scratch scratch;
    std::string lines;
    for (int i = 0; i < 500; ++i)
        lines += "$GPHDT," + std::to_string(i) + ",T\r\n";
    const std::string path = scratch.path("busy.fifo");
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    Recorder fifo(path);
    FILE* writer = std::fopen(path.c_str(), "w");
    ASSERT_NE(writer, nullptr);
    std::fputs(lines.c_str(), writer);
    std::fflush(writer);
    for (int i = 0; i < 3; ++i)
        fifo.poll(false);
    EXPECT_EQ(fifo.seen.size(), 500u);
    EXPECT_EQ(fifo.heading, 499.0);
    std::fclose(writer);

    Recorder file(scratch.write("busy.nmea", lines));
    for (int i = 0; i < 3; ++i)
        file.poll(false);
    EXPECT_EQ(file.seen.size(), 3u);
    EXPECT_EQ(file.heading, 2.0);
}

TEST(NmeaSource, DatagramsHandEverySentenceFromThePeerOnly) {
    Recorder source("", 0, true);  // 127.0.0.1 and a free port
    ASSERT_TRUE(source.isOpen());
    EXPECT_EQ(source.progress(), 1.0);
    const int port = source.getLocalPort();
    ASSERT_GT(port, 0);
    const kelp::Socket::Address target("127.0.0.1", static_cast<std::uint16_t>(port));

    kelp::UDPSocket sender;
    sender.Bind(kelp::Socket::Address("127.0.0.1", 0));
    const std::string one = sentence("GPHDT,1.0,T");
    const std::string two = sentence("GPHDT,2.0,T");
    const std::string datagram = one + "\r\n" + two + "\r\n@TQTIM,99.0\r\n";
    sender.SendTo(datagram.data(), datagram.size(), target);
    ASSERT_TRUE(pollUntil(source, [&] { return source.seen.size() >= 2; }));
    EXPECT_EQ(source.seen, (std::vector<std::string>{one, two}));
    // A time record from a peer does not set the replay clock.
    EXPECT_EQ(source.getLastTimeRecord(), NmeaSource::noTimeRecord);

    // Another host is dropped, counted and reported once.
    CerrCapture errors;
    kelp::UDPSocket stranger;
    stranger.Bind(kelp::Socket::Address("127.0.0.2", 0));
    for (int i = 0; i < 3; ++i)
        stranger.SendTo(one.data(), one.size(), target);
    ASSERT_TRUE(pollUntil(source, [&] { return source.getDroppedDatagrams() >= 3; }));
    EXPECT_EQ(source.seen.size(), 2u);
    EXPECT_EQ(errors.text(), "NMEA source: dropped datagram from 127.0.0.2 (not from 127.0.0.1)\n");
    // Until the owner names that host.
    source.setPeerHost("127.0.0.2");
    stranger.SendTo(two.data(), two.size(), target);
    ASSERT_TRUE(pollUntil(source, [&] { return source.seen.size() >= 3; }));
}

TEST(NmeaSource, StreamsJoinSentencesCutBetweenChunks) {
    kelp::TCPSocket listener;
    listener.Bind(kelp::Socket::Address("127.0.0.1", 0));
    listener.Listen(1);
    kelp::Socket::Address local;
    listener.GetLocalAddress(local);
    Recorder source("127.0.0.1", local.GetPort(), false);
    ASSERT_TRUE(source.isOpen());
    kelp::TCPSocket peer = listener.Accept();

    const std::string one = sentence("GPHDT,1.0,T");
    const std::string two = sentence("GPHDT,2.0,T");
    const std::string text = one + "\r\n" + two + "\r\n";
    for (std::size_t cut = 1; cut < text.size(); cut += 7) {
        source.seen.clear();
        peer.Send(text.substr(0, cut));
        source.poll(false);
        ASSERT_TRUE(awaitLoopbackDelivery()) << cut;
        source.poll(false);
        peer.Send(text.substr(cut));
        ASSERT_TRUE(pollUntil(source, [&] { return source.seen.size() >= 2; })) << cut;
        EXPECT_EQ(source.seen, (std::vector<std::string>{one, two})) << cut;
    }
    // A sentence that never ends is dropped once it passes 4 KiB.
    CerrCapture errors;
    source.seen.clear();
    peer.Send("$GPHDT," + std::string(5000, '7'));
    ASSERT_TRUE(pollUntil(source, [&] { return source.getDroppedCarries() >= 1; }));
    peer.Send("\r\n" + one + "\r\n");
    ASSERT_TRUE(pollUntil(source, [&] { return !source.seen.empty() && source.seen.back() == one; }));
    EXPECT_NE(errors.text().find("longer than 4096"), std::string::npos);
}

TEST(NmeaSource, SocketFailuresAreReportedOnceNotThrown) {
    CerrCapture errors;
    // Nothing listens on the port: the connection is refused.
    kelp::TCPSocket probe;
    probe.Bind(kelp::Socket::Address("127.0.0.1", 0));
    kelp::Socket::Address taken;
    probe.GetLocalAddress(taken);
    const int port = taken.GetPort();
    probe.Close();
    Recorder source("127.0.0.1", port, false);
    // Until the refusal is seen (up to 5 s), then twenty polls more.
    for (int i = 0, more = 20; i < 5000 && more > 0; ++i) {
        EXPECT_NO_THROW(source.poll(false));
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (!errors.text().empty())
            --more;
    }
    const std::string text = errors.text();
    EXPECT_NE(text.find("NMEA source socket error: "), std::string::npos) << text;
    EXPECT_EQ(text.find("NMEA source socket error: "), text.rfind("NMEA source socket error: "));
    // A host that does not resolve leaves the source closed.
    Recorder nowhere("no such host.invalid", 1, true);
    EXPECT_FALSE(nowhere.isOpen());
    EXPECT_NO_THROW(nowhere.poll(false));
}

TEST(NmeaSource, UdpBindsLoopbackUnlessToldAny) {
    kelp::UDPSocket sender;
    sender.Bind(kelp::Socket::Address("127.0.0.1", 0));
    const std::string hdt = sentence("GPHDT,5.0,T");
    // No address: 127.0.0.1 only, so 127.0.0.2 does not reach it.
    Recorder loopback("", 0, true);
    ASSERT_TRUE(loopback.isOpen());
    sender.SendTo(hdt.data(), hdt.size(),
                  kelp::Socket::Address("127.0.0.2", static_cast<std::uint16_t>(loopback.getLocalPort())));
    ASSERT_TRUE(awaitLoopbackDelivery());
    loopback.poll(false);
    EXPECT_TRUE(loopback.seen.empty());
    // "ANY": every interface.
    Recorder any("ANY", 0, true);
    ASSERT_TRUE(any.isOpen());
    sender.SendTo(hdt.data(), hdt.size(),
                  kelp::Socket::Address("127.0.0.2", static_cast<std::uint16_t>(any.getLocalPort())));
    EXPECT_TRUE(pollUntil(any, [&] { return any.seen.size() == 1; }));
}

TEST(NmeaSource, TheLogOwnerDecidesOnTimeRecords) {
    Scratch scratch;
    SceneClock clock;
    // A GPS source writes no time records, nor do sources writing into its
    // log; a source that outlives its log owner writes nowhere.
    const std::string gga = sentence("GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,");
    auto gps = std::make_unique<Gps>(std::filesystem::path(scratch.write("gps.nmea", gga + "\n")));
    gps->openLog(scratch.path("log.nmea"));
    Recorder sounder(scratch.write("dbs.nmea", "$SDDBS,1,f,2.5,M\n$SDDBS,2,f\n"));
    sounder.setLogOwner(gps.get());
    gps->poll(false);
    sounder.poll(false);
    EXPECT_EQ(readAll(scratch.path("log.nmea")),
              "@TQTOF,0.000000\n" + gga + "\n$SDDBS,1,f,2.5,M\n");
    gps.reset();
    sounder.poll(false);
    EXPECT_EQ(sounder.seen.size(), 2u);
}

}  // namespace
