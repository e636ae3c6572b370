// Raster read and write throughput for every file form on a 4096 x 4096
// picture. Bytes processed are the raster's RGBA bytes (64 MiB a picture),
// so the forms compare on equal terms; the file size is shown as a counter.
//
// The picture is made in memory; each form's file is written once, on first
// use, into a temporary folder that is removed at exit.
#include "wq/Wq_Raster.h"

#include <benchmark/benchmark.h>
#include <jpeglib.h>
#include <tiffio.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The Netpbm and RGBQZV headers below spell out 4096 as text, so a change here must be made there
// too.
const int kSide = 4096;

// Flat water, smooth gradients and a noisy quarter, so that run-length and
// LZW coding see both easy and hard rows.
const Wq_Raster& picture() {
    // The lambda runs once, on the first call. The raster is held by pointer, so no destructor
    // runs for it at exit.
    static Wq_Raster* raster = [] {
        std::vector<unsigned char> pixels(static_cast<std::size_t>(kSide) * kSide * 4);
        // The standard fixes this generator's output for a given seed, so the picture and the
        // files made from it have the same content on each run.
        std::mt19937 random(42);
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                unsigned char* p = &pixels[(static_cast<std::size_t>(y) * kSide + x) * 4];
                // Below row 2048 the left half is one flat colour and the right half a gradient;
                // the rows from 2048 on are noisy over their full width.
                if (y < kSide / 2 && x < kSide / 2) {
                    p[0] = 20; p[1] = 60; p[2] = 120;
                } else if (y < kSide / 2) {
                    // Red changes once every 16 pixels, so a row holds runs of 16 equal red bytes,
                    // going from 128 at x = 2048 to 255 at x = 4095.
                    p[0] = static_cast<unsigned char>(x / 16);
                    p[1] = static_cast<unsigned char>(y / 16);
                    p[2] = static_cast<unsigned char>((x + y) / 32);
                } else {
                    // One draw serves all three channels: bits 0 to 3 disturb red, bits 4 to 7
                    // green, and bits 8 to 15 are the whole of blue.
                    unsigned v = random();
                    // The sum can pass 255 and the cast wraps it: at x = 4095 with noise 15, 255 +
                    // 15 = 270 is stored as 14.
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
    // A plain mean of the three channels, rounded down. The flat colour gives (20 + 60 + 120) / 3
    // = 66.
    return static_cast<unsigned char>((r.GetByte(y, x, 0) + r.GetByte(y, x, 1) + r.GetByte(y, x, 2)) / 3);
}

// High byte first, as SGI files need whatever the machine's own order: 4096 becomes 0x10 0x00.
void put16(std::string& s, int v) {
    s += static_cast<char>(v >> 8);
    s += static_cast<char>(v);
}
void put32(std::string& s, std::size_t v) {
    // Keeps the low 32 bits of v, high byte first. The row offsets and lengths written here stay
    // far below that limit.
    for (int i = 3; i >= 0; --i) s += static_cast<char>(v >> (8 * i));
}

// Storage 0 means plain planes and 1 means run-length rows with offset tables. The fields take 12
// bytes: magic number, storage, one byte per channel value, three dimensions, width, height and
// three channels. Zeros fill the rest up to 512, where the pixels or the tables begin.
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
            // Literals end where three equal bytes begin, so that the next round codes them as a
            // repeat. This cannot happen on the first byte, since a run of three was ruled out
            // above, so count is at least 1 and i moves forward.
            if (i + 2 < n && v[i] == v[i + 1] && v[i] == v[i + 2]) break;
            ++i;
            ++count;
        }
        out += static_cast<char>(0x80 | count);
        out.append(reinterpret_cast<const char*>(v + start), static_cast<std::size_t>(count));
    }
    // A zero count ends the row. It is part of the row's size, so the length table counts it too.
    out += '\0';
    return out;
}

// Owns the temporary folder and the path of each file placed in it. A file has to be entered in
// made, through scratch() or of(), or the destructor will not delete it and rmdir will fail on a
// folder that is not empty.
class Files {
public:
    Files() {
        // mkdtemp writes the chosen name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/raster_benchXXXXXX";
        if (!mkdtemp(pattern)) std::abort();
        dir = pattern;
    }
    ~Files() {
        for (auto& entry : made) std::remove(entry.second.c_str());
        rmdir(dir.c_str());
    }
    // Only records the path; the caller creates the file. Because of() takes a recorded name as
    // already written, output names such as "out.ppm" must differ from form names such as "ppm6".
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
        // References into a std::map stay valid when other entries are added, so the caller may
        // keep this one while more forms are written.
        return made[form];
    }

private:
    void write(const std::string& form, const std::string& path) {
        const Wq_Raster& r = picture();
        // picture() is shared and const, so saving goes through a copy.
        Wq_Raster copy(r);
        // These three forms are written by Wq_Raster itself, so their read benchmarks load its own
        // output. The other forms are put together below as bytes in out.
        if (form == "ppm6") { copy.SaveToFile(path.c_str(), Wq_Raster::PPM6); return; }
        if (form == "jpeg") { copy.SaveToFile(path.c_str(), Wq_Raster::JPEG); return; }
        if (form == "tiff") { copy.SaveToFile(path.c_str(), Wq_Raster::TIFF_MM); return; }
        std::string out;
        if (form == "ppm5") {
            out = "P5\n4096 4096\n255\n";
            // Netpbm files begin with the top row while row 0 of the raster is the bottom one, so
            // y counts down.
            for (int y = kSide - 1; y >= 0; --y)
                for (int x = 0; x < kSide; ++x) out += static_cast<char>(grey(r, x, y));
        } else if (form == "ppm1" || form == "ppm2" || form == "ppm3") {
            out = form == "ppm1" ? "P1\n4096 4096\n" : form == "ppm2" ? "P2\n4096 4096\n255\n"
                                                                     : "P3\n4096 4096\n255\n";
            for (int y = kSide - 1; y >= 0; --y) {
                for (int x = 0; x < kSide; ++x) {
                    if (form == "ppm1") {
                        // In a PBM file 1 is black, so dark pixels become '1'. The flat colour,
                        // grey 66, is written as '1'.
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
            // Rows go out from y = 0 upwards here, the reverse of the Netpbm forms.
            for (int y = 0; y < kSide; ++y)
                for (int x = 0; x < kSide; ++x) out += static_cast<char>(grey(r, x, y));
        } else if (form == "sgi") {
            out = sgiHeader(0);
            // SGI stores whole planes, all of red, then green, then blue, each from the bottom row
            // up, so y needs no reversal.
            for (int c = 0; c < 3; ++c)
                for (int y = 0; y < kSide; ++y)
                    for (int x = 0; x < kSide; ++x) out += static_cast<char>(r.GetByte(y, x, c));
        } else if (form == "sgi_rle") {
            std::string starts, lengths, body;
            // Offsets count from the start of the file. The two tables hold 4 bytes each for every
            // row of every channel, 4096 * 3 * 8 = 98304 bytes, so the first row starts at 512 +
            // 98304 = 98816.
            std::size_t at = 512 + static_cast<std::size_t>(kSide) * 3 * 8;
            std::vector<unsigned char> channel(kSide);
            for (int c = 0; c < 3; ++c)
                for (int y = 0; y < kSide; ++y) {
                    for (int x = 0; x < kSide; ++x) channel[x] = r.GetByte(y, x, c);
                    std::string row = sgiRow(channel.data(), kSide);
                    // Both tables are filled in the order of the loops, so row y of channel c has
                    // entry y + c * 4096. The offset must be stored before at moves past the row.
                    put32(starts, at);
                    put32(lengths, row.size());
                    at += row.size();
                    body += row;
                }
            // The order must match the offsets above: header, starts, lengths, then rows.
            out = sgiHeader(1) + starts + lengths + body;
        }
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before a benchmark opens it.
        std::ofstream(path, std::ios::binary).write(out.data(), static_cast<std::streamsize>(out.size()));
    }

    std::string dir;
    std::map<std::string, std::string> made;
};

Files& files() {
    // Made on first use and destroyed at normal exit, which is when the folder is removed.
    static Files instance;
    return instance;
}

// Gives 0 when the file cannot be examined.
double fileSize(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? static_cast<double>(info.st_size) : 0.0;
}

const int64_t kRasterBytes = static_cast<int64_t>(kSide) * kSide * 4;

void readForm(benchmark::State& state, const std::string& form) {
    // Making the file, and the picture if need be, happens here, ahead of the timed loop.
    const std::string path = files().of(form);
    for (auto _ : state) {
        // A new raster each time, so its construction and destruction are timed along with the
        // load, just as the floors allocate and free an image per iteration.
        Wq_Raster r;
        if (r.LoadFromFile(path.c_str()) != 0) {
            state.SkipWithError("load failed");
            break;
        }
        benchmark::DoNotOptimize(r.GetData());
    }
    // Counts the decoded RGBA bytes and not the file's, so a small compressed file and a large raw
    // one give comparable rates.
    state.SetBytesProcessed(state.iterations() * kRasterBytes);
    state.counters["file_MB"] = fileSize(path) / 1e6;
}

void writeForm(benchmark::State& state, int type, const std::string& name) {
    const Wq_Raster& r = picture();
    Wq_Raster copy(r);
    const std::string path = files().scratch(name);
    for (auto _ : state) {
        // Each iteration writes over the same path, so one file is left at the end and its size is
        // the one reported.
        if (copy.SaveToFile(path.c_str(), type) != 0) {
            state.SkipWithError("save failed");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * kRasterBytes);
    state.counters["file_MB"] = fileSize(path) / 1e6;
}

// ---------------------------------------------------------------- floors
//
// What the libraries and the system cost for the same work, measured in the
// same run: each floor reads or writes the same file into or from an image
// held as ours is (RGBA, bottom row first, on huge pages where offered),
// with plain loops and no checks.

unsigned char* floorImage() {
    // The caller releases the block with std::free. aligned_alloc wants a size that is a multiple
    // of the alignment, and 64 MiB is 32 times 2 MiB.
    const std::size_t bytes = static_cast<std::size_t>(kRasterBytes);
    void* p = std::aligned_alloc(std::size_t(1) << 21, bytes);
#ifdef MADV_HUGEPAGE
    // Only a hint: the result is ignored because the block works equally well on ordinary pages.
    madvise(p, bytes, MADV_HUGEPAGE);
#endif
    return static_cast<unsigned char*>(p);
}

// The whole file, read with large reads into a block of its size.
void slurp(const std::string& path, std::vector<unsigned char>& bytes) {
    // The size of bytes sets how much is read, so the caller must size it first. A read may
    // deliver less than asked, hence the loop; it stops early at the end of the file or on an
    // error.
    int fd = open(path.c_str(), O_RDONLY);
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t got = read(fd, bytes.data() + done, bytes.size() - done);
        if (got <= 0) break;
        done += static_cast<std::size_t>(got);
    }
    close(fd);
}

// Raw PPM or PGM: read the file in 1 MiB pieces and expand each row.
void floorReadNetpbm(benchmark::State& state, const std::string& form) {
    const std::string path = files().of(form);
    const std::size_t channels = form == "ppm6" ? 3 : 1;
    // Whatever is not pixel data is header, so its text need not be parsed. For the PGM file it is
    // 17 bytes: "P5", "4096 4096" and "255" with their line ends.
    const std::size_t header = static_cast<std::size_t>(fileSize(path)) - channels * kSide * kSide;
    std::vector<unsigned char> chunk(std::size_t(1) << 20);
    for (auto _ : state) {
        unsigned char* image = floorImage();
        int fd = open(path.c_str(), O_RDONLY);
        lseek(fd, static_cast<off_t>(header), SEEK_SET);
        const std::size_t rowBytes = channels * kSide;
        // Only whole rows are read at a time. A PPM row is 12288 bytes, so 85 fit in 1 MiB; 48
        // such reads cover 4080 rows and a last one takes the remaining 16.
        const std::size_t rowsPerChunk = chunk.size() / rowBytes;
        for (int y = 0; y < kSide;) {
            const std::size_t rows = std::min<std::size_t>(rowsPerChunk, kSide - y);
            std::size_t want = rows * rowBytes, done = 0;
            while (done < want) done += static_cast<std::size_t>(read(fd, chunk.data() + done, want - done));
            for (std::size_t r = 0; r < rows; ++r, ++y) {
                const unsigned char* s = chunk.data() + r * rowBytes;
                // The first row in the file is the top one and goes to the image's last row, 4095.
                unsigned char* d = image + static_cast<std::size_t>(kSide - 1 - y) * kSide * 4;
                for (int x = 0; x < kSide; ++x, s += channels, d += 4) {
                    d[0] = s[0];
                    // With one channel the grey byte is repeated in red, green and blue.
                    d[1] = s[channels == 3 ? 1 : 0];
                    d[2] = s[channels == 3 ? 2 : 0];
                    d[3] = 255;
                }
            }
        }
        close(fd);
        benchmark::DoNotOptimize(image);
        std::free(image);
    }
    state.SetBytesProcessed(state.iterations() * kRasterBytes);
}

// Raw PPM: pack the image and write the packed bytes with one write.
void floorWritePpm(benchmark::State& state) {
    const Wq_Raster& r = picture();
    const std::string path = files().scratch("floor.ppm");
    const std::string header = "P6\n#CREATOR: Orvanel Wq_Raster class\n4096 4096\n255\n";
    // The packed block is made once: the floor is the packing and the write.
    std::vector<unsigned char> packed(header.size() + static_cast<std::size_t>(kSide) * kSide * 3);
    for (auto _ : state) {
        std::memcpy(packed.data(), header.data(), header.size());
        unsigned char* d = packed.data() + header.size();
        for (int y = kSide - 1; y >= 0; --y) {
            // The raster's data starts with the bottom row, so counting y down writes the top row
            // first.
            const unsigned char* s = r.GetData() + static_cast<std::size_t>(y) * kSide * 4;
            for (int x = 0; x < kSide; ++x, s += 4, d += 3) {
                d[0] = s[0];
                d[1] = s[1];
                d[2] = s[2];
            }
        }
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // There is no fsync, so this times handing the bytes to the system and not their arrival
        // on the disk.
        benchmark::DoNotOptimize(write(fd, packed.data(), packed.size()));
        close(fd);
    }
    state.SetBytesProcessed(state.iterations() * kRasterBytes);
}

// JPEG: libjpeg decoding straight into the image's RGBA rows.
void floorReadJpeg(benchmark::State& state) {
    const std::string path = files().of("jpeg");
    for (auto _ : state) {
        unsigned char* image = floorImage();
        FILE* file = std::fopen(path.c_str(), "rb");
        jpeg_decompress_struct cinfo;
        jpeg_error_mgr errors;
        // The error manager must be in place before the decompressor is created. The standard one
        // prints a message and ends the process on a fatal error, so no return codes are looked at
        // below.
        cinfo.err = jpeg_std_error(&errors);
        jpeg_create_decompress(&cinfo);
        jpeg_stdio_src(&cinfo, file);
        jpeg_read_header(&cinfo, TRUE);
        // Must be set after the header is read, which picks a default, and before decompression
        // starts. With this libjpeg-turbo colour space the library writes four bytes per pixel and
        // sets alpha to 255, so no separate expansion is needed.
        cinfo.out_color_space = JCS_EXT_RGBA;
        jpeg_start_decompress(&cinfo);
        for (int s = 0; s < kSide; ++s) {
            // libjpeg delivers the top row first, so scanline 0 lands in image row 4095.
            JSAMPROW row = image + static_cast<std::size_t>(kSide - 1 - s) * kSide * 4;
            jpeg_read_scanlines(&cinfo, &row, 1);
        }
        jpeg_finish_decompress(&cinfo);
        jpeg_destroy_decompress(&cinfo);
        std::fclose(file);
        benchmark::DoNotOptimize(image);
        std::free(image);
    }
    state.SetBytesProcessed(state.iterations() * kRasterBytes);
}

// JPEG: libjpeg compressing the image's rows as they are, at our quality.
void floorWriteJpeg(benchmark::State& state) {
    const Wq_Raster& r = picture();
    const std::string path = files().scratch("floor.jpg");
    for (auto _ : state) {
        FILE* file = std::fopen(path.c_str(), "wb");
        jpeg_compress_struct cinfo;
        jpeg_error_mgr errors;
        cinfo.err = jpeg_std_error(&errors);
        jpeg_create_compress(&cinfo);
        jpeg_stdio_dest(&cinfo, file);
        cinfo.image_width = kSide;
        cinfo.image_height = kSide;
        cinfo.input_components = 4;
        // The fourth byte of each pixel is skipped, since JPEG holds no alpha, and the raster's
        // rows can be passed without repacking.
        cinfo.in_color_space = JCS_EXT_RGBX;
        // The defaults depend on the input colour space set above, and they reset the quality, so
        // jpeg_set_quality has to come after.
        jpeg_set_defaults(&cinfo);
        jpeg_set_quality(&cinfo, 80, TRUE);
        jpeg_start_compress(&cinfo, TRUE);
        for (int y = kSide - 1; y >= 0; --y) {
            // JSAMPROW is not const, but the compressor only reads the row.
            JSAMPROW row = const_cast<unsigned char*>(r.GetData()) + static_cast<std::size_t>(y) * kSide * 4;
            jpeg_write_scanlines(&cinfo, &row, 1);
        }
        // Writes out what is still buffered, so it must come before fclose.
        jpeg_finish_compress(&cinfo);
        jpeg_destroy_compress(&cinfo);
        std::fclose(file);
    }
    state.SetBytesProcessed(state.iterations() * kRasterBytes);
}

// TIFF: libtiff's RGBA reader into the image.
void floorReadTiff(benchmark::State& state) {
    const std::string path = files().of("tiff");
    for (auto _ : state) {
        unsigned char* image = floorImage();
        TIFF* tif = TIFFOpen(path.c_str(), "r");
        // libtiff packs each pixel with red in the lowest byte, so on a little-endian machine
        // memory holds R, G, B, A. The bottom-left orientation puts the bottom row first, as in
        // the other floors.
        TIFFReadRGBAImageOriented(tif, kSide, kSide, reinterpret_cast<uint32_t*>(image),
                                  ORIENTATION_BOTLEFT, 1);
        TIFFClose(tif);
        benchmark::DoNotOptimize(image);
        std::free(image);
    }
    state.SetBytesProcessed(state.iterations() * kRasterBytes);
}

// SGI verbatim: read the three planes whole and interleave them.
void floorReadSgi(benchmark::State& state) {
    const std::string path = files().of("sgi");
    const std::size_t plane = static_cast<std::size_t>(kSide) * kSide;
    // The file's block is made once: the floor is the reading and the interleave.
    std::vector<unsigned char> bytes(static_cast<std::size_t>(fileSize(path)));
    for (auto _ : state) {
        unsigned char* image = floorImage();
        slurp(path, bytes);
        // The planes follow the 512-byte header one after another, 16 MiB each. Their rows already
        // run from the bottom up, so one straight pass fills the image.
        const unsigned char* r = bytes.data() + 512;
        const unsigned char* g = r + plane;
        const unsigned char* b = g + plane;
        unsigned char* d = image;
        for (std::size_t i = 0; i < plane; ++i, d += 4) {
            d[0] = r[i];
            d[1] = g[i];
            d[2] = b[i];
            d[3] = 255;
        }
        benchmark::DoNotOptimize(image);
        std::free(image);
    }
    state.SetBytesProcessed(state.iterations() * kRasterBytes);
}

}  // namespace

// Each form beside its floor.
BENCHMARK_CAPTURE(readForm, raw_ppm, std::string("ppm6"))->Unit(benchmark::kMillisecond);
// The string must be a form name known to Files::write; raw_ppm is only the label in the
// benchmark's name. Sharing the form name makes both benchmarks read the same file.
BENCHMARK_CAPTURE(floorReadNetpbm, raw_ppm, std::string("ppm6"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(readForm, raw_pgm, std::string("ppm5"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(floorReadNetpbm, raw_pgm, std::string("ppm5"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(readForm, jpeg, std::string("jpeg"))->Unit(benchmark::kMillisecond);
BENCHMARK(floorReadJpeg)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(readForm, tiff_lzw, std::string("tiff"))->Unit(benchmark::kMillisecond);
BENCHMARK(floorReadTiff)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(readForm, sgi_verbatim, std::string("sgi"))->Unit(benchmark::kMillisecond);
BENCHMARK(floorReadSgi)->Unit(benchmark::kMillisecond);
// For writing, the string is an output file name and the raster type selects the format.
BENCHMARK_CAPTURE(writeForm, raw_ppm, Wq_Raster::PPM6, std::string("out.ppm"))->Unit(benchmark::kMillisecond);
BENCHMARK(floorWritePpm)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(writeForm, jpeg, Wq_Raster::JPEG, std::string("out.jpg"))->Unit(benchmark::kMillisecond);
BENCHMARK(floorWriteJpeg)->Unit(benchmark::kMillisecond);

// The forms without a floor of their own.
BENCHMARK_CAPTURE(readForm, plain_pbm, std::string("ppm1"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(readForm, plain_pgm, std::string("ppm2"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(readForm, plain_ppm, std::string("ppm3"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(readForm, sgi_run_length, std::string("sgi_rle"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(readForm, raw_grey, std::string("rgbqzv"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(writeForm, tiff_big_endian, Wq_Raster::TIFF_MM, std::string("out_mm.tif"))->Unit(benchmark::kMillisecond);
// The same picture as the line above in the other byte order, written to its own file.
BENCHMARK_CAPTURE(writeForm, tiff_little_endian, Wq_Raster::TIFF_II, std::string("out_ii.tif"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(writeForm, eps, Wq_Raster::EPS, std::string("out.eps"))->Unit(benchmark::kMillisecond);
