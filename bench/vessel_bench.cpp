// The own ship's costs, each beside a floor measured in the same run:
// - one idle pass with four live UDP feeds (a datagram waiting on each),
//   the predictor and the cross-track measurement against a 100,000-point
//   path, beside a bare poll of the same four sources (microseconds);
// - a 1,000,000-sentence GPS file preloaded into the vessel's track,
//   beside the bare GPS source and gpsd's gpsdecode on the same file
//   (sentences per second);
// - the cross-track error per fix of a vessel sailing a 100,000-point
//   path, beside a brute-force scan of every segment per fix;
// - a 10 Hz log of 10,000 to 100,000 fixes, each an RMC and a GGA of one
//   time (the second sentence's sample replaces the first's), preloaded
//   into the track, beside reading the log's lines with the bare GPS
//   source (time per fix); the run at 60,000 fixes fails when it
//   costs more than 5 times the run at 15,000 (CPU time of the load);
// - 200,000 live fixes (each a new sample and its replacement) on a track
//   of a day at 10 Hz, beside the same after 1,000 fixes.

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/events/CategoryNodes.h"
#include "feeds/Gps.h"
#include "feeds/NmeaSource.h"
#include "kelp/Xml.h"
#include "objects/CrossTrack.h"
#include "objects/Vessel.h"
#include "relationships/VesselHistory.h"

#include "tests/feeds/NmeaSentences.h"
#include "../tests/support/LoopbackPort.h"
#include "Gpsdecode.h"

namespace {

constexpr long preloadSentences = 1000000;
constexpr std::size_t pathPoints = 100000;

std::string scratchFolder() {
    // Never destroyed: the exit handler that removes the folder reads it.
    static const std::string* folder = [] {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "vessel_benchXXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        return new std::string(pattern);
    }();
    // The track file is tens of megabytes: it goes with the run.
    static const bool removedAtExit = (std::atexit([] {
                                           std::error_code ignored;
                                           std::filesystem::remove_all(*folder, ignored);
                                       }),
                                       true);
    (void)removedAtExit;
    return *folder;
}

std::string timeOfDay(long s) {
    char text[32];
    std::snprintf(text, sizeof text, "%02ld%02ld%02ld.00", (s / 3600) % 24, (s / 60) % 60, s % 60);
    return text;
}

std::string gga(long s) {
    char body[128];
    std::snprintf(body, sizeof body, "GPGGA,%s,41%07.4f,N,07030.0000,W,1,08,1.0,5.0,M,0.0,M,0,0",
                  timeOfDay(s).c_str(), 15.0 + (s % 1000) * 0.001);
    return nmea::sentence(body);
}

// A track of a million sentences: per second a GGA, a VTG and an HDT.
const std::string& trackFile() {
    static const std::string file = [] {
        const std::string path = scratchFolder() + "/track.nmea";
        std::ofstream out(path);
        out << nmea::sentence("GPZDA,000000.00,14,12,2026,00,00") << "\n";
        long written = 1;
        for (long s = 0; written < preloadSentences; ++s) {
            out << gga(s) << "\n";
            out << nmea::sentence("GPVTG,5.0,T,5.0,M,9.7200,N,18.0014,K") << "\n";
            out << nmea::sentence("GPHDT,5.000,T") << "\n";
            written += 3;
        }
        return path;
    }();
    return file;
}

// A winding path of 100,000 points, 10 m apart, northward.
const std::vector<std::array<double, 3>>& path() {
    static const std::vector<std::array<double, 3>> points = [] {
        std::vector<std::array<double, 3>> made(pathPoints);
        for (std::size_t i = 0; i < pathPoints; ++i)
            made[i] = {50.0 * std::sin(i * 0.01), 10.0 * i, 0.0};
        return made;
    }();
    return points;
}

const double (*pathData())[3] { return reinterpret_cast<const double(*)[3]>(path().data()); }

class Sender {
public:
    Sender() : fd(::socket(AF_INET, SOCK_DGRAM, 0)) {}
    ~Sender() { ::close(fd); }
    void send(int port, const std::string& text) const {
        sockaddr_in where{};
        where.sin_family = AF_INET;
        where.sin_port = htons(static_cast<uint16_t>(port));
        where.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::sendto(fd, text.data(), text.size(), 0, reinterpret_cast<sockaddr*>(&where),
                 sizeof where);
    }

private:
    int fd;
};

struct LiveFeeds {
    int ports[4];
    std::string datagrams[4];
    LiveFeeds() {
        for (int& port : ports)
            port = freeLoopbackPort();
        datagrams[0] = nmea::sentence("GPZDA,000000.00,14,12,2026,00,00") + "\r\n" +
                       nmea::sentence("GPVTG,5.0,T,5.0,M,9.7200,N,18.0014,K") + "\r\n" +
                       nmea::sentence("GPHDT,5.000,T") + "\r\n";
        datagrams[1] = "!AIVDM,1,1,,A,13u?etPv2;0n:dDPwUM1U1Cb069D,0*24\r\n";
        datagrams[2] = nmea::sentence("SDDBS,131.2,f,40.0,M,21.9,F") + "\r\n";
        datagrams[3] = nmea::sentence("RIRSA,-5.0,A,0.0,V") + "\r\n";
    }
    // A new GPS time each second: every pass opens a snapshot.
    void sendAll(const Sender& sender, long second) const {
        sender.send(ports[0], datagrams[0] + gga(second) + "\r\n");
        for (int i = 1; i < 4; ++i)
            sender.send(ports[i], datagrams[i]);
    }
};

std::string element(const LiveFeeds& feeds) {
    const char* prefixes[4] = {"gps", "ais", "sounder", "rudder"};
    std::string text = "<Object type=\"Vessel\" ";
    for (int i = 0; i < 4; ++i)
        text += std::string(prefixes[i]) + "_address=\"127.0.0.1\" " + prefixes[i] +
                "_udp=\"1\" " + prefixes[i] + "_port=\"" + std::to_string(feeds.ports[i]) + "\" ";
    return text + "/>";
}

void BM_VesselIdlePass(benchmark::State& state) {
    CategoryNodes::attachToRoot();
    LiveFeeds feeds;
    Sender sender;
    kelp::Xml xml;
    xml.parseText(element(feeds));
    Vessel vessel;
    vessel.setName("bench");
    vessel.LoadXML(xml, scratchFolder());
    int segment = 0;
    double t = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        feeds.sendAll(sender, static_cast<long>(t) % 86400);
        state.ResumeTiming();
        vessel.Idle(t);
        // The cross-track measurement of the fix against the planned
        // track, as the idle step makes it for a chosen path.
        float ox, oy, dh;
        const double* at = vessel.getPosition();
        CrossTrack::measure(pathData(), pathPoints, segment, static_cast<float>(at[0]),
                            static_cast<float>(at[1]), 0.0f, ox, oy, dh);
        benchmark::DoNotOptimize(ox);
        t += 1.0;
    }
}

void BM_BarePollOfTheSameFeeds(benchmark::State& state) {
    LiveFeeds feeds;
    Sender sender;
    Gps gps("127.0.0.1", feeds.ports[0], true, std::string());
    NmeaSource ais("127.0.0.1", feeds.ports[1], true, std::string());
    NmeaSource sounder("127.0.0.1", feeds.ports[2], true, std::string());
    NmeaSource rudder("127.0.0.1", feeds.ports[3], true, std::string());
    long second = 0;
    for (auto _ : state) {
        state.PauseTiming();
        feeds.sendAll(sender, second++ % 86400);
        state.ResumeTiming();
        gps.poll(false);
        ais.poll(true);
        sounder.poll(true);
        rudder.poll(true);
    }
}

void BM_VesselGpsPreload(benchmark::State& state) {
    CategoryNodes::attachToRoot();
    const std::string& file = trackFile();
    std::streambuf* errors = std::cerr.rdbuf(nullptr);
    for (auto _ : state) {
        kelp::Xml xml;
        xml.parseText("<Object type=\"Vessel\" gps_filename=\"" + file + "\" preload=\"1\"/>");
        Vessel vessel;
        vessel.LoadXML(xml, "");
        benchmark::DoNotOptimize(vessel.getHistory());
    }
    std::cerr.rdbuf(errors);
    state.SetItemsProcessed(state.iterations() * preloadSentences);
}

void BM_BareGpsSource(benchmark::State& state) {
    const std::string& file = trackFile();
    for (auto _ : state) {
        Gps gps{std::filesystem::path(file)};
        while (gps.isOpen())
            gps.poll(false);
        benchmark::DoNotOptimize(gps.getX());
    }
    state.SetItemsProcessed(state.iterations() * preloadSentences);
}

void BM_Gpsdecode(benchmark::State& state) {
    runGpsdecode(state, trackFile(), "", preloadSentences);
}

// A vessel 3 m off the path, a fix every 2 m along it.
void BM_CrossTrackPerFix(benchmark::State& state) {
    int segment = 0;
    double y = 0.0;
    for (auto _ : state) {
        float ox, oy, dh;
        const std::size_t i = static_cast<std::size_t>(y / 10.0);
        const double x = 50.0 * std::sin(i * 0.01) + 3.0;
        CrossTrack::measure(pathData(), pathPoints, segment, static_cast<float>(x),
                            static_cast<float>(y), 0.0f, ox, oy, dh);
        benchmark::DoNotOptimize(ox);
        y += 2.0;
        if (y >= 10.0 * (pathPoints - 1)) {
            y = 0.0;
            segment = 0;
        }
    }
}

void BM_BruteForceNearestSegment(benchmark::State& state) {
    const auto& points = path();
    double y = 0.0;
    for (auto _ : state) {
        const std::size_t at = static_cast<std::size_t>(y / 10.0);
        const double x = 50.0 * std::sin(at * 0.01) + 3.0;
        double best = INFINITY;
        for (std::size_t i = 0; i + 1 < points.size(); ++i) {
            const double sx = points[i + 1][0] - points[i][0];
            const double sy = points[i + 1][1] - points[i][1];
            const double length2 = sx * sx + sy * sy;
            double t = ((x - points[i][0]) * sx + (y - points[i][1]) * sy) / length2;
            t = t < 0.0 ? 0.0 : (t > 1.0 ? 1.0 : t);
            const double qx = x - points[i][0] - t * sx;
            const double qy = y - points[i][1] - t * sy;
            best = std::min(best, qx * qx + qy * qy);
        }
        benchmark::DoNotOptimize(best);
        y += 2.0;
        if (y >= 10.0 * (pathPoints - 1))
            y = 0.0;
    }
}

// hhmmss.ss of a tenth of a second after midnight.
std::string tenthOfDay(long tenth) {
    const long s = tenth / 10;
    char text[32];
    std::snprintf(text, sizeof text, "%02ld%02ld%02ld.%ld0", (s / 3600) % 24, (s / 60) % 60,
                  s % 60, tenth % 10);
    return text;
}

// A log of fixes at 10 Hz from one o'clock on, an RMC and a GGA per fix,
// as a receiver sends them (the date first, at the first fix's time).
const std::string& fixLog(long fixes) {
    static std::map<long, std::string> made;
    std::string& path = made[fixes];
    if (!path.empty())
        return path;
    path = scratchFolder() + "/fixes" + std::to_string(fixes) + ".nmea";
    std::ofstream out(path);
    out << nmea::sentence("GPZDA,010000.00,14,12,2026,00,00") << "\n";
    for (long i = 0; i < fixes; ++i) {
        const std::string at = tenthOfDay(36000 + i);
        char position[64];
        std::snprintf(position, sizeof position, "41%07.4f,N,07030.0000,W",
                      15.0 + (i % 10000) * 0.0001);
        out << nmea::sentence("GPRMC," + at + ",A," + position + ",9.7,5.0,141226,,") << "\n";
        out << nmea::sentence("GPGGA," + at + "," + position + ",1,08,1.0,5.0,M,0.0,M,0,0")
            << "\n";
    }
    return path;
}

// Seconds per fix, as the counter shows them (n: nanoseconds, u:
// microseconds).
void reportPerFix(benchmark::State& state, long fixes) {
    state.SetItemsProcessed(state.iterations() * fixes);
    state.counters["per_fix"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * fixes,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

double threadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

void BM_VesselPreloadsFixes(benchmark::State& state) {
    // The fastest load of each length in the thread's CPU time (a busy
    // machine takes the processor away now and then), for the bar between
    // lengths.
    static std::map<long, double> fastest;
    CategoryNodes::attachToRoot();
    const long fixes = state.range(0);
    const std::string& file = fixLog(fixes);
    std::streambuf* errors = std::cerr.rdbuf(nullptr);
    std::size_t samples = 0;
    double seconds = INFINITY;
    for (auto _ : state) {
        kelp::Xml xml;
        xml.parseText("<Object type=\"Vessel\" gps_filename=\"" + file + "\" preload=\"1\"/>");
        Vessel vessel;
        const double start = threadSeconds();
        vessel.LoadXML(xml, "");
        seconds = std::min(seconds, threadSeconds() - start);
        samples = vessel.getHistory() ? vessel.getHistory()->getSampleCount() : 0;
    }
    std::cerr.rdbuf(errors);
    reportPerFix(state, fixes);
    if (samples != static_cast<std::size_t>(fixes)) {
        state.SkipWithError("the track does not hold one sample per fix");
        return;
    }
    fastest[fixes] = seconds;
    constexpr long quarter = 15000;
    constexpr long whole = 60000;
    if (fixes == whole && fastest.count(quarter)) {
        const double times = seconds / fastest[quarter];
        state.counters["times_15000"] = times;
        if (times > 5.0)
            state.SkipWithError("loading 60,000 fixes costs more than 5 times 15,000");
    }
}

void BM_ReadFixLog(benchmark::State& state) {
    const long fixes = state.range(0);
    const std::string& file = fixLog(fixes);
    double last = 0.0;
    for (auto _ : state) {
        Gps gps{std::filesystem::path(file)};
        while (gps.isOpen())
            gps.poll(false);
        last = gps.getTime();
    }
    reportPerFix(state, fixes);
    // The last fix read is the log's last: 14 December 2026, one o'clock,
    // plus its time.
    if (std::fabs(last - (1797206400.0 + 3600.0 + (fixes - 1) * 0.1)) > 0.01)
        state.SkipWithError("the log was not read to its last fix");
    state.SetLabel("the log's lines (floor)");
}

// Live fixes, as the idle step records them: the RMC's sample, replaced by
// the GGA's of the same time, on the own ship's track, which keeps every
// fix.
constexpr long liveFixes = 200000;

void BM_LiveFixOnTrack(benchmark::State& state) {
    const long length = state.range(0);
    VesselHistory history(nullptr);
    const Orientation heading = Orientation::identity(ORIENTATION_PITCH_HEADING);
    long tenth = 0;
    auto at = [](long i) { return static_cast<float>(i % 100000); };
    for (; tenth < length; ++tenth)
        history.startSample(tenth * 0.1, at(tenth), 0.0f, 0.0f, heading);
    {
        // The fixes take records the pool has had before, whatever the
        // length: memory touched for the first time would cost more than
        // the fix.
        VesselHistory warm(nullptr);
        for (long i = 0; i < liveFixes; ++i)
            warm.startSample(i * 0.1, at(i), 0.0f, 0.0f, heading);
    }
    for (auto _ : state) {
        history.startSample(tenth * 0.1, at(tenth), 0.0f, 0.0f, heading);
        history.startSample(tenth * 0.1, at(tenth), 1.0f, 0.0f, heading);
        ++tenth;
    }
    const ObjectHistory::Sample last = history.getSample(history.getSampleCount() - 1);
    if (history.getSampleCount() != static_cast<std::size_t>(tenth) || last.y != 1.0)
        state.SkipWithError("the fixes did not replace the first sample of their time");
    reportPerFix(state, 1);
    state.SetLabel(length > 1000 ? "after a day at 10 Hz" : "after 1,000 fixes (peer)");
}

}  // namespace

BENCHMARK(BM_VesselIdlePass)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BarePollOfTheSameFeeds)->Unit(benchmark::kMicrosecond);
// items_per_second is sentences per second.
BENCHMARK(BM_VesselGpsPreload)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_BareGpsSource)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_Gpsdecode)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_CrossTrackPerFix)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_BruteForceNearestSegment)->Unit(benchmark::kMicrosecond);
// 15,000 runs before 60,000: the longer load is held to 5 times it.
BENCHMARK(BM_VesselPreloadsFixes)->Arg(10000)->Arg(15000)->Arg(60000)->Arg(100000)
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ReadFixLog)->Arg(10000)->Arg(15000)->Arg(60000)->Arg(100000)
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_LiveFixOnTrack)->Arg(1000)->Arg(864000)->Iterations(liveFixes)
    ->Unit(benchmark::kNanosecond);
