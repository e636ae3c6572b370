// The serial head tracker against a simulated tracker on a pseudo-terminal:
// the bytes it sends to reset, wait, configure, calibrate and stream; what
// it makes of the records streamed back (whole records only, resync after
// garbage, the seven values of a read always from one record); its bounded
// wait, failed opens and exclusive port; and a reader thread that blocks
// rather than spins and is joined at stop.
#include "engine/view/HeadTracker.h"

#include <gtest/gtest.h>

#include <time.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <cstdio>
#include <sstream>
#include <string>
#include <thread>

#include "engine/view/TrackerStream.h"
#include "tests/support/PtyTracker.h"
#include "tests/support/TempFolder.h"

namespace {

using Values = std::array<double, 7>;

Values trackerStation(int station) {
    Values v{};
    HeadTracker::read(station, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6]);
    return v;
}

// Waits until station 1 reads the values (true) or a second passes.
bool trackerAwait(int station, const Values& wanted) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < end) {
        if (trackerStation(station) == wanted)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

Values trackerValues(const float v[7]) { return {v[0], v[1], v[2], v[3], v[4], v[5], v[6]}; }

double processCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return now.tv_sec + now.tv_nsec * 1e-9;
}

class HeadTrackerTest : public ::testing::Test {
protected:
    void SetUp() override {
        HeadTracker::resetStations();
        ASSERT_TRUE(simulator.ok());
        tracker.setDevice(simulator.path());
    }
    PtyTracker simulator;
    HeadTracker tracker;
};

}  // namespace

TEST_F(HeadTrackerTest, OpeningResetsWaitsAndSelectsTheRecordsAndUnits) {
    // Busy twice, then ready.
    simulator.queueReplies({"21*\r\n", "21*\r\n"});
    ASSERT_EQ(tracker.open(0), 0);
    EXPECT_TRUE(tracker.isOpen());
    EXPECT_EQ(simulator.receivedAtLeast(16),
              std::string("\r\x19") + "S" + "\rS" + "\rS" + "O2,11,1\r" + "u");
    EXPECT_EQ(tracker.open(0), 0);  // already open: nothing more is sent

    tracker.configureStations();
    const std::string stations = "O1,2,11,1\rO2,2,11,1\rO3,2,11,1\rO4,2,11,1\r";
    std::ostringstream printed;
    tracker.calibrate(printed);
    EXPECT_EQ(printed.str(), "Calibrating...\nDone.\n");
    EXPECT_EQ(simulator.receivedAtLeast(16 + 44).substr(16), stations + "R1\r" + "S");
    // A status that nothing answers is not ready.
    simulator.setSilent(true);
    EXPECT_EQ(tracker.status(), 1);
}

TEST_F(HeadTrackerTest, AVerboseOpenSaysWhatItDoes) {
    simulator.queueReplies({"21X\r\n"});  // not ready once: one dot
    testing::internal::CaptureStdout();
    const int opened = tracker.open(1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Resetting.Done\n");
    EXPECT_EQ(opened, 0);
}

TEST_F(HeadTrackerTest, AWaitForADeviceThatNeverGetsReadyEndsAndClosesThePort) {
    simulator.setSilent(true);
    tracker.setReadyWait(400);
    testing::internal::CaptureStdout();
    const auto begun = std::chrono::steady_clock::now();
    EXPECT_EQ(tracker.open(0), 1);
    EXPECT_LT(std::chrono::steady_clock::now() - begun, std::chrono::seconds(3));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error opening port\n");
    EXPECT_FALSE(tracker.isOpen());
    // No thread for a tracker whose open failed.
    tracker.start();
    EXPECT_FALSE(tracker.isReading());
    // A busy device that stays busy is bounded too.
    simulator.setSilent(false);
    simulator.queueReplies(std::deque<std::string>(200, "21*\r\n"));
    testing::internal::CaptureStdout();
    EXPECT_EQ(tracker.open(0), 1);
    testing::internal::GetCapturedStdout();
}

TEST_F(HeadTrackerTest, OnlyAnExistingSerialDeviceOpensAndOnlyOnce) {
    TempFolder folder("tracker");
    const std::string missing = (folder.path / "ttyNone").string();
    const std::string plain = folder.write("plain", "not a serial port").string();
    for (const std::string& path : {missing, plain, std::string()}) {
        HeadTracker other;
        other.setDevice(path);
        testing::internal::CaptureStdout();
        EXPECT_EQ(other.open(0), 1) << path;
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error opening port\n");
        EXPECT_FALSE(other.isOpen());
    }
    EXPECT_FALSE(std::filesystem::exists(missing));  // never created

    ASSERT_EQ(tracker.open(0), 0);
    HeadTracker second;
    second.setDevice(simulator.path());
    testing::internal::CaptureStdout();
    EXPECT_EQ(second.open(0), 1);  // the port is held exclusively
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error opening port\n");
}

TEST_F(HeadTrackerTest, StreamedRecordsReachTheStationsWholeAndGarbageResyncs) {
    // Before any record every station faces forward.
    EXPECT_EQ(trackerStation(1), (Values{0, 0, 0, 1, 0, 0, 0}));
    EXPECT_EQ(trackerStation(5), (Values{0, 0, 0, 0, 0, 0, 0}));

    tracker.openAndStart(0);
    ASSERT_TRUE(simulator.awaitStreaming());
    EXPECT_TRUE(tracker.isReading());
    const std::string head = simulator.received();
    EXPECT_EQ(head.substr(head.size() - 1), "C");

    const float one[7] = {10.5f, -2.25f, 30, 0.5f, 0.5f, -0.5f, 0.5f};
    const float two[7] = {1, 2, 3, 1, 0, 0, 0};
    const float three[7] = {-1, -2, -3, 0, 1, 0, 0};
    const float four[7] = {4, 4, 4, 0, 0, 1, 0};
    const float lost[7] = {99, 99, 99, 99, 99, 99, 99};
    std::string stream = PtyTracker::record('1', one);
    stream += "garbage 0" + PtyTracker::record('5', lost).substr(1);  // station 5: skipped
    stream += "0x" + PtyTracker::record('2', lost).substr(2);         // garbled station byte
    stream += PtyTracker::record('2', two) + PtyTracker::record('3', three);
    // A record short of seven numbers, or with one not finite, is dropped
    // whole: station 4 keeps its values.
    std::string shortRecord = "04 1.0 2.0 3.0";
    shortRecord.resize(53, ' ');
    std::string notFinite = "04 1 2 3 nan 0 0 0";
    notFinite.resize(53, ' ');
    stream += PtyTracker::record('4', four) + shortRecord + notFinite;
    // In pieces of any size.
    for (size_t at = 0; at < stream.size(); at += 7)
        simulator.play(stream.substr(at, 7));
    const float marker[7] = {7, 7, 7, 1, 0, 0, 0};
    simulator.play(PtyTracker::record('1', marker));

    ASSERT_TRUE(trackerAwait(1, trackerValues(marker)));
    EXPECT_EQ(trackerStation(2), trackerValues(two));
    EXPECT_EQ(trackerStation(3), trackerValues(three));
    EXPECT_EQ(trackerStation(4), trackerValues(four));

    std::ostringstream printed;
    HeadTracker::print(printed);
    EXPECT_EQ(printed.str(),
              "1: 7, 7, 7, 1, 0, 0, 0\n2: 1, 2, 3, 1, 0, 0, 0\n3: -1, -2, -3, 0, 1, 0, 0\n"
              "4: 4, 4, 4, 0, 0, 1, 0\n");

    tracker.stop();
    EXPECT_FALSE(tracker.isReading());
    EXPECT_FALSE(tracker.isOpen());
}

TEST_F(HeadTrackerTest, AReadsSevenValuesAlwaysComeFromOneRecord) {
    tracker.openAndStart(0);
    ASSERT_TRUE(simulator.awaitStreaming());
    const float a[7] = {1, 1, 1, 1, 1, 1, 1};
    const float b[7] = {2, 2, 2, 2, 2, 2, 2};
    // The stream ends with a record that appears nowhere else, so the
    // reader is known to have taken everything once it shows (play returns
    // when the bytes are written, not when they are read).
    const float last[7] = {3, 3, 3, 3, 3, 3, 3};
    std::string burst;
    for (int i = 0; i < 200; ++i)
        burst += PtyTracker::record('1', i % 2 ? b : a);
    std::thread player([&] {
        for (int round = 0; round < 5; ++round)
            simulator.play(burst);
        simulator.play(PtyTracker::record('1', last));
    });
    // Read while the records pour in, until the last one has landed.
    const Values start{0, 0, 0, 1, 0, 0, 0};
    int mixed = 0, seen = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        const Values v = trackerStation(1);
        if (v != start) {
            ++seen;
            for (double value : v)
                mixed += value != v[0];
        }
        if (v == trackerValues(last) || std::chrono::steady_clock::now() > end)
            break;
    }
    player.join();
    EXPECT_EQ(mixed, 0);
    EXPECT_GT(seen, 0);
    EXPECT_EQ(trackerStation(1), trackerValues(last));
}

TEST_F(HeadTrackerTest, ASilentLineCostsTheReaderNoProcessorTime) {
    tracker.openAndStart(0);
    ASSERT_TRUE(simulator.awaitStreaming());
    const double before = processCpuSeconds();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // The simulator polls every 20 ms; a reader that spun would take the
    // whole half second.
    EXPECT_LT(processCpuSeconds() - before, 0.1);
    const auto begun = std::chrono::steady_clock::now();
    tracker.stop();
    EXPECT_LT(std::chrono::steady_clock::now() - begun, std::chrono::seconds(1));
    EXPECT_FALSE(tracker.isReading());
}

TEST(TrackerStream, ParsesTheNumbersAsScanfWouldAndRefusesTheRest) {
    struct Case {
        const char* text;
        bool ok;
        float first;
    } cases[] = {
        {"  1.5 2 3 4 5 6 7", true, 1.5f},
        {"x+1.5 -2 3e1 4 5 6 7 trailing", true, 1.5f},
        {" 1 2 3 4 5 6", false, 0},
        {" 1 2 3 4 5 6 inf", false, 0},
        {" 1 2 3 4 5 6 1e99", false, 0},
        {" a 2 3 4 5 6 7", false, 0},
        {"", false, 0},
    };
    for (const Case& c : cases) {
        float values[7] = {};
        EXPECT_EQ(TrackerStream::parseValues(c.text, std::strlen(c.text), values), c.ok) << c.text;
        if (c.ok)
            EXPECT_EQ(values[0], c.first) << c.text;
    }
}
