// Sentences per second of the feed decoders on a generated file of a
// million sentences (AIS types 1 to 27 with type 5 in fragments on two
// channels; RMC, GGA and ZDA), beside gpsd's gpsdecode on the same
// sentences in the same run (a process writing to /dev/null).
// Aims: AIS at twice gpsdecode's rate, NMEA at least at its rate.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <string>

#include "feeds/Ais.h"
#include "feeds/Gps.h"

#include "tests/feeds/NmeaSentences.h"
#include "Gpsdecode.h"

namespace {

constexpr long totalSentences = 1000000;

struct Feeds {
    std::string folder;
    std::string ais;
    std::string nmea;
    long aisSentences = 0;
    long nmeaSentences = 0;

    Feeds() {
        char pattern[] = "/tmp/nmea_bench_XXXXXX";
        folder = mkdtemp(pattern);
        ais = folder + "/ais.nmea";
        nmea = folder + "/gps.nmea";
        std::ofstream aisOut(ais);
        std::ofstream nmeaOut(nmea);
        std::mt19937 random(1974);
        std::uint32_t mmsi = 200000000;
        int second = 0;
        long written = 0;
        while (written < totalSentences) {
            // Four AIS messages to one NMEA sentence, roughly as a busy
            // receiver beside a GPS.
            if (written % 5 != 4) {
                const int type = 1 + static_cast<int>(random() % 27);
                const char channel = random() & 1 ? 'A' : 'B';
                for (const std::string& text :
                     nmea::aivdm(nmea::randomMessage(type, ++mmsi % 999999999, random), channel,
                                 static_cast<int>(written % 10))) {
                    aisOut << text << "\r\n";
                    ++aisSentences;
                    ++written;
                }
                continue;
            }
            ++second;
            char time[16];
            std::snprintf(time, sizeof time, "%02d%02d%02d.00", second / 3600 % 24,
                          second / 60 % 60, second % 60);
            char body[160];
            switch (second % 3) {
            case 0:
                std::snprintf(body, sizeof body,
                              "GPRMC,%s,A,4807.%03d,N,01131.%03d,E,%05.1f,%05.1f,080324,,", time,
                              second % 1000, (second * 7) % 1000, (second % 200) * 0.1,
                              (second % 3600) * 0.1);
                break;
            case 1:
                std::snprintf(body, sizeof body, "GPZDA,%s,08,03,2024,00,00", time);
                break;
            default:
                std::snprintf(body, sizeof body,
                              "GPGGA,%s,4807.%03d,N,01131.%03d,E,1,08,0.9,%.1f,M,46.9,M,,", time,
                              second % 1000, (second * 7) % 1000, 500.0 + second % 100);
                break;
            }
            nmeaOut << nmea::sentence(body) << "\r\n";
            ++nmeaSentences;
            ++written;
        }
    }
    ~Feeds() { std::filesystem::remove_all(folder); }
};

Feeds& feeds() {
    static Feeds made;
    return made;
}

// Reads the whole file through the source, its complaints silenced.
template <class Source>
void readThrough(const std::string& file) {
    std::streambuf* errors = std::cerr.rdbuf(nullptr);
    Source source{std::filesystem::path(file)};
    while (source.isOpen())
        source.poll(false);
    std::cerr.rdbuf(errors);
    std::cerr.clear();
}

void BM_AisSource(benchmark::State& state) {
    Feeds& made = feeds();
    for (auto _ : state)
        readThrough<Ais>(made.ais);
    state.SetItemsProcessed(state.iterations() * made.aisSentences);
}

void BM_GpsdecodeAis(benchmark::State& state) {
    Feeds& made = feeds();
    runGpsdecode(state, made.ais, "-u", made.aisSentences);
}

void BM_GpsSource(benchmark::State& state) {
    Feeds& made = feeds();
    for (auto _ : state)
        readThrough<Gps>(made.nmea);
    state.SetItemsProcessed(state.iterations() * made.nmeaSentences);
}

void BM_GpsdecodeNmea(benchmark::State& state) {
    Feeds& made = feeds();
    runGpsdecode(state, made.nmea, "", made.nmeaSentences);
}

}  // namespace

// items_per_second is sentences per second.
BENCHMARK(BM_AisSource)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_GpsdecodeAis)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_GpsSource)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_GpsdecodeNmea)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
