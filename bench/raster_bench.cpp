// Raster read and write throughput for every file form on a 4096 x 4096
// picture. Bytes processed are the raster's RGBA bytes (64 MiB a picture),
// so the forms compare on equal terms; the file size is shown as a counter.
//
// The picture is made in memory; each form's file is written once, on first
// use, into a temporary folder that is removed at exit.
#include "wq/Wq_Raster.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const int kSide = 4096;

// Flat water, smooth gradients and a noisy quarter, so that run-length and
// LZW coding see both easy and hard rows.
const Wq_Raster& picture() {
    static Wq_Raster* raster = [] {
        std::vector<unsigned char> pixels(static_cast<std::size_t>(kSide) * kSide * 4);
        std::mt19937 random(42);
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                unsigned char* p = &pixels[(static_cast<std::size_t>(y) * kSide + x) * 4];
                if (y < kSide / 2 && x < kSide / 2) {
                    p[0] = 20; p[1] = 60; p[2] = 120;
                } else if (y < kSide / 2) {
                    p[0] = static_cast<unsigned char>(x / 16);
                    p[1] = static_cast<unsigned char>(y / 16);
                    p[2] = static_cast<unsigned char>((x + y) / 32);
                } else {
                    unsigned v = random();
                    p[0] = static_cast<unsigned char>(x / 16 + (v & 15));
                    p[1] = static_cast<unsigned char>(y / 16 + ((v >> 4) & 15));
                    p[2] = static_cast<unsigned char>(v >> 8);
                }
                p[3] = 255;
            }
        return new Wq_Raster(pixels.data(), kSide, kSide, WQR_RGBA);
    }();
    return *raster;
}

// Grey value of a pixel, for the one-channel forms.
unsigned char grey(const Wq_Raster& r, int x, int y) {
    return static_cast<unsigned char>((r.GetByte(y, x, 0) + r.GetByte(y, x, 1) + r.GetByte(y, x, 2)) / 3);
}

void put16(std::string& s, int v) {
    s += static_cast<char>(v >> 8);
    s += static_cast<char>(v);
}
void put32(std::string& s, std::size_t v) {
    for (int i = 3; i >= 0; --i) s += static_cast<char>(v >> (8 * i));
}

std::string sgiHeader(int storage) {
    std::string h;
    put16(h, 474);
    h += static_cast<char>(storage);
    h += '\x01';
    put16(h, 3);
    put16(h, kSide);
    put16(h, kSide);
    put16(h, 3);
    h.resize(512, '\0');
    return h;
}

// One SGI run-length row: repeats of three or more, literals otherwise.
std::string sgiRow(const unsigned char* v, int n) {
    std::string out;
    int i = 0;
    while (i < n) {
        int run = 1;
        while (i + run < n && run < 127 && v[i + run] == v[i]) ++run;
        if (run >= 3) {
            out += static_cast<char>(run);
            out += static_cast<char>(v[i]);
            i += run;
            continue;
        }
        int start = i, count = 0;
        while (i < n && count < 127) {
            if (i + 2 < n && v[i] == v[i + 1] && v[i] == v[i + 2]) break;
            ++i;
            ++count;
        }
        out += static_cast<char>(0x80 | count);
        out.append(reinterpret_cast<const char*>(v + start), static_cast<std::size_t>(count));
    }
    out += '\0';
    return out;
}

class Files {
public:
    Files() {
        char pattern[] = "/tmp/raster_benchXXXXXX";
        if (!mkdtemp(pattern)) std::abort();
        dir = pattern;
    }
    ~Files() {
        for (auto& entry : made) std::remove(entry.second.c_str());
        rmdir(dir.c_str());
    }
    std::string scratch(const std::string& name) {
        std::string path = dir + "/" + name;
        made[name] = path;
        return path;
    }
    // The file of one form, written on first use.
    const std::string& of(const std::string& form) {
        auto found = made.find(form);
        if (found != made.end()) return found->second;
        const std::string path = scratch(form);
        write(form, path);
        return made[form];
    }

private:
    void write(const std::string& form, const std::string& path) {
        const Wq_Raster& r = picture();
        Wq_Raster copy(r);
        if (form == "ppm6") { copy.SaveToFile(path.c_str(), Wq_Raster::PPM6); return; }
        if (form == "jpeg") { copy.SaveToFile(path.c_str(), Wq_Raster::JPEG); return; }
        if (form == "tiff") { copy.SaveToFile(path.c_str(), Wq_Raster::TIFF_MM); return; }
        std::string out;
        if (form == "ppm5") {
            out = "P5\n4096 4096\n255\n";
            for (int y = kSide - 1; y >= 0; --y)
                for (int x = 0; x < kSide; ++x) out += static_cast<char>(grey(r, x, y));
        } else if (form == "ppm1" || form == "ppm2" || form == "ppm3") {
            out = form == "ppm1" ? "P1\n4096 4096\n" : form == "ppm2" ? "P2\n4096 4096\n255\n"
                                                                     : "P3\n4096 4096\n255\n";
            for (int y = kSide - 1; y >= 0; --y) {
                for (int x = 0; x < kSide; ++x) {
                    if (form == "ppm1") {
                        out += grey(r, x, y) < 128 ? '1' : '0';
                    } else if (form == "ppm2") {
                        out += std::to_string(grey(r, x, y));
                        out += ' ';
                    } else {
                        for (int k = 0; k < 3; ++k) {
                            out += std::to_string(r.GetByte(y, x, k));
                            out += ' ';
                        }
                    }
                }
                out += '\n';
            }
        } else if (form == "rgbqzv") {
            out = "RGBQZV\n4096 4096\n";
            for (int y = 0; y < kSide; ++y)
                for (int x = 0; x < kSide; ++x) out += static_cast<char>(grey(r, x, y));
        } else if (form == "sgi") {
            out = sgiHeader(0);
            for (int c = 0; c < 3; ++c)
                for (int y = 0; y < kSide; ++y)
                    for (int x = 0; x < kSide; ++x) out += static_cast<char>(r.GetByte(y, x, c));
        } else if (form == "sgi_rle") {
            std::string starts, lengths, body;
            std::size_t at = 512 + static_cast<std::size_t>(kSide) * 3 * 8;
            std::vector<unsigned char> channel(kSide);
            for (int c = 0; c < 3; ++c)
                for (int y = 0; y < kSide; ++y) {
                    for (int x = 0; x < kSide; ++x) channel[x] = r.GetByte(y, x, c);
                    std::string row = sgiRow(channel.data(), kSide);
                    put32(starts, at);
                    put32(lengths, row.size());
                    at += row.size();
                    body += row;
                }
            out = sgiHeader(1) + starts + lengths + body;
        }
        std::ofstream(path, std::ios::binary).write(out.data(), static_cast<std::streamsize>(out.size()));
    }

    std::string dir;
    std::map<std::string, std::string> made;
};

Files& files() {
    static Files instance;
    return instance;
}

double fileSize(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? static_cast<double>(info.st_size) : 0.0;
}

const int64_t kRasterBytes = static_cast<int64_t>(kSide) * kSide * 4;

void readForm(benchmark::State& state, const std::string& form) {
    const std::string path = files().of(form);
    for (auto _ : state) {
        Wq_Raster r;
        if (r.LoadFromFile(path.c_str()) != 0) {
            state.SkipWithError("load failed");
            break;
        }
        benchmark::DoNotOptimize(r.GetData());
    }
    state.SetBytesProcessed(state.iterations() * kRasterBytes);
    state.counters["file_MB"] = fileSize(path) / 1e6;
}

void writeForm(benchmark::State& state, int type, const std::string& name) {
    const Wq_Raster& r = picture();
    Wq_Raster copy(r);
    const std::string path = files().scratch(name);
    for (auto _ : state) {
        if (copy.SaveToFile(path.c_str(), type) != 0) {
            state.SkipWithError("save failed");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * kRasterBytes);
    state.counters["file_MB"] = fileSize(path) / 1e6;
}

}  // namespace

BENCHMARK_CAPTURE(readForm, plain_pbm, std::string("ppm1"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(readForm, plain_pgm, std::string("ppm2"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(readForm, plain_ppm, std::string("ppm3"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(readForm, raw_pgm, std::string("ppm5"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(readForm, raw_ppm, std::string("ppm6"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(readForm, jpeg, std::string("jpeg"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(readForm, tiff_lzw, std::string("tiff"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(readForm, sgi_verbatim, std::string("sgi"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(readForm, sgi_run_length, std::string("sgi_rle"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(readForm, raw_grey, std::string("rgbqzv"))->Unit(benchmark::kMillisecond);

BENCHMARK_CAPTURE(writeForm, raw_ppm, Wq_Raster::PPM6, std::string("out.ppm"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(writeForm, jpeg, Wq_Raster::JPEG, std::string("out.jpg"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(writeForm, tiff_big_endian, Wq_Raster::TIFF_MM, std::string("out_mm.tif"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(writeForm, tiff_little_endian, Wq_Raster::TIFF_II, std::string("out_ii.tif"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(writeForm, eps, Wq_Raster::EPS, std::string("out.eps"))->Unit(benchmark::kMillisecond);
