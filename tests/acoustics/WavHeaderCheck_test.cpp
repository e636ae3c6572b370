// The look at a WAV file before the sound library reads it: sound files
// pass, each file the library would loop on or crash on is refused with
// its reason, and the chunks are walked as the library walks them (a file
// the check passes, the library itself reads or refuses).

#include "acoustics/WavHeaderCheck.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "engine/base/SdlSoundLibrary.h"
#include "tests/support/TempFolder.h"

namespace {

std::string le16(unsigned value) {
    return {char(value & 0xff), char(value >> 8 & 0xff)};
}

std::string le32(std::uint32_t value) {
    return le16(value & 0xffff) + le16(value >> 16);
}

std::string chunk(const std::string& id, const std::string& body) {
    return id + le32(std::uint32_t(body.size())) + body;
}

std::string wav(const std::string& chunks) {
    return "RIFF" + le32(std::uint32_t(4 + chunks.size())) + "WAVE" + chunks;
}

std::string pcmFormat() {
    return chunk("fmt ", le16(1) + le16(2) + le32(44100) + le32(176400) + le16(4) + le16(16));
}

// 8-bit mono at 11,025 Hz, as many small recorders write it.
std::string byteFormat() {
    return chunk("fmt ", le16(1) + le16(1) + le32(11025) + le32(11025) + le16(1) + le16(8));
}

// A LIST/INFO chunk of 17 bytes (the writer's name, "Lavf"), followed by
// its pad byte or not: many writers leave it out.
std::string oddList(bool padded) {
    return chunk("LIST", "INFOISFT" + le32(5) + std::string("Lavf\0", 5)) +
           (padded ? std::string(1, '\0') : "");
}

// A second of 8-bit silence (0x80), its data chunk's size 11025.
std::string byteSilence() {
    return chunk("data", std::string(11025, '\x80'));
}

struct Adpcm {
    unsigned channels = 1;
    unsigned blockBytes = 256;
    unsigned samples = 500;
    unsigned coefficients = 7;
    int chunkBytes = -1;  // as the coefficients take
    int wrongBlock = -1;  // the block naming a coefficient past the last
};

std::string adpcmFormat(const Adpcm& a) {
    std::string body = le16(2) + le16(a.channels) + le32(8000) + le32(4096) + le16(a.blockBytes) +
                       le16(4) + le16(4 + 4 * a.coefficients) + le16(a.samples) +
                       le16(a.coefficients);
    for (unsigned c = 0; c < a.coefficients; ++c)
        body += le16(256) + le16(0);
    const std::uint32_t size = a.chunkBytes < 0 ? std::uint32_t(body.size()) : std::uint32_t(a.chunkBytes);
    return "fmt " + le32(size) + body;
}

// Four blocks, each naming the coefficients in turn.
std::string adpcmData(const Adpcm& a) {
    std::string data;
    for (int block = 0; block < 4; ++block) {
        std::string bytes(a.blockBytes, '\x11');
        for (unsigned c = 0; c < a.channels && c < bytes.size(); ++c)
            bytes[c] = char(block == a.wrongBlock || a.coefficients == 0 ? a.coefficients
                                                                         : (block + c) % a.coefficients);
        data += bytes;
    }
    return chunk("data", data);
}

std::string adpcmWav(const Adpcm& a) {
    return wav(adpcmFormat(a) + adpcmData(a));
}

// What the sound library does with a file the check passes.
enum class Library { Reads, Refuses, NotAsked };

TEST(WavHeaderCheck, PassesSoundFilesAndNamesWhatTheLibraryCannotTake) {
    const std::string pcmData = chunk("data", std::string(400, '\x01'));
    const struct {
        const char* what;
        std::string bytes;
        std::string fault;
        Library library;
    } cases[] = {
        {"PCM", wav(pcmFormat() + pcmData), "", Library::Reads},
        {"PCM after a list", wav(chunk("LIST", "INFOabcd") + pcmFormat() + pcmData), "",
         Library::Reads},
        {"PCM streamed, its data's size unknown",
         wav(pcmFormat() + "data" + le32(0xffffffffu) + std::string(400, '\x01')), "",
         Library::Reads},
        // The library walks odd sizes unpadded: one byte on lies the data's
        // header, whose size and first sample read as 2 GB or more.
        {"8-bit silence after an odd list, no pad byte",
         wav(byteFormat() + oddList(false) + byteSilence()), "", Library::Reads},
        {"8-bit silence after an odd list and a format, no pad byte",
         wav(oddList(false) + byteFormat() + byteSilence()), "", Library::Reads},
        {"8-bit silence after an odd list and its pad byte",
         wav(byteFormat() + oddList(true) + byteSilence()), "", Library::Refuses},
        {"MS ADPCM, mono", adpcmWav({}), "", Library::Reads},
        {"MS ADPCM, stereo", adpcmWav({2, 512, 500}), "", Library::Reads},
        {"no WAV", "OggS and more bytes than a header", "", Library::NotAsked},
        // After a size of 2 GB or more the library reads the next header
        // where the last one ended, and seeks only after a positive size, to
        // where the sizes it added up take it.
        {"data of 4 GB before the format",
         wav("data" + le32(0xfffffff0u) + pcmFormat() + pcmData), "", Library::Reads},
        {"a chunk of -8 bytes, then one whose size takes the walk past a decoy",
         wav("JUNK" + le32(0xfffffff8u) + "abcd" + le32(4) + le32(8) + "qqqq" +
             le32(0x7fffff00u) + pcmFormat() + pcmData),
         "", Library::Reads},
        {"a chunk walking back",
         wav("JUNK" + le32(0xffffffecu) + chunk("abcd", "xxxx") + pcmFormat() + pcmData),
         "its chunk at byte 12 gives a size of 4294967276 bytes", Library::NotAsked},
        {"a chunk walking back between the format and the data",
         wav(pcmFormat() + "JUNK" + le32(0xffffffecu) + chunk("abcd", "xxxx") + pcmData),
         "its chunk at byte 36 gives a size of 4294967276 bytes", Library::NotAsked},
        {"no samples per block", adpcmWav({1, 256, 0}),
         "its MS ADPCM header gives 0 samples per block", Library::NotAsked},
        {"blocks of no bytes", adpcmWav({1, 0, 500}), "its MS ADPCM header gives a block of 0 bytes",
         Library::NotAsked},
        {"17 channels", adpcmWav({17, 256, 500}),
         "its MS ADPCM header gives 17 channels (1 or 2 are played)", Library::NotAsked},
        {"no coefficients", adpcmWav({1, 256, 500, 0}), "its MS ADPCM header gives no coefficients",
         Library::NotAsked},
        {"the coefficients past its chunk", adpcmWav({1, 256, 500, 7, 16}),
         "its MS ADPCM format chunk holds 16 bytes, not the 50 its 7 coefficients take",
         Library::NotAsked},
        {"samples its blocks cannot hold", adpcmWav({1, 256, 400}),
         "its MS ADPCM blocks of 256 bytes cannot hold 400 samples", Library::NotAsked},
        {"a block naming a coefficient it has not", adpcmWav({1, 256, 500, 7, -1, 2}),
         "its MS ADPCM block at byte 590 names coefficient 7 of 7", Library::NotAsked},
    };
    const SdlSoundLibrary* library = SdlSoundLibrary::get();
    ASSERT_NE(library, nullptr);
    TempFolder folder;
    for (const auto& c : cases) {
        const std::string path = folder.write("sound.wav", c.bytes).string();
        EXPECT_EQ(wavFormatFault(path), c.fault) << c.what;
        if (c.library == Library::NotAsked)
            continue;
        // The library's own reading, as the sound asks for it.
        Sound_Sample* sample = library->NewSampleFromFile(path.c_str(), nullptr, 16384);
        EXPECT_EQ(sample != nullptr, c.library == Library::Reads) << c.what;
        if (sample)
            library->FreeSample(sample);
    }
    EXPECT_EQ(wavFormatFault((folder.path / "absent.wav").string()), "");
}

}  // namespace
