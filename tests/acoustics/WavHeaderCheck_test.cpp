// The look at a WAV file before the sound library reads it: sound files
// pass, and each file the library would loop on or crash on is refused
// with its reason.

#include "acoustics/WavHeaderCheck.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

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

TEST(WavHeaderCheck, PassesSoundFilesAndNamesWhatTheLibraryCannotTake) {
    const std::string pcmData = chunk("data", std::string(400, '\x01'));
    const struct {
        const char* what;
        std::string bytes;
        std::string fault;
    } cases[] = {
        {"PCM", wav(pcmFormat() + pcmData), ""},
        {"PCM after a list", wav(chunk("LIST", "INFOabcd") + pcmFormat() + pcmData), ""},
        {"PCM streamed, its data's size unknown",
         wav(pcmFormat() + "data" + le32(0xffffffffu) + std::string(400, '\x01')), ""},
        {"MS ADPCM, mono", adpcmWav({}), ""},
        {"MS ADPCM, stereo", adpcmWav({2, 512, 500}), ""},
        {"no WAV", "OggS and more bytes than a header", ""},
        {"a chunk walking back",
         wav("JUNK" + le32(0xffffffecu) + chunk("abcd", "xxxx") + pcmFormat() + pcmData),
         "its chunk at byte 12 gives a size of 4294967276 bytes"},
        {"data of 4 GB before the format",
         wav("data" + le32(0xfffffff0u) + pcmFormat() + pcmData),
         "its chunk at byte 12 gives a size of 4294967280 bytes"},
        {"no samples per block", adpcmWav({1, 256, 0}),
         "its MS ADPCM header gives 0 samples per block"},
        {"blocks of no bytes", adpcmWav({1, 0, 500}), "its MS ADPCM header gives a block of 0 bytes"},
        {"17 channels", adpcmWav({17, 256, 500}),
         "its MS ADPCM header gives 17 channels (1 or 2 are played)"},
        {"no coefficients", adpcmWav({1, 256, 500, 0}), "its MS ADPCM header gives no coefficients"},
        {"the coefficients past its chunk", adpcmWav({1, 256, 500, 7, 16}),
         "its MS ADPCM format chunk holds 16 bytes, not the 50 its 7 coefficients take"},
        {"samples its blocks cannot hold", adpcmWav({1, 256, 400}),
         "its MS ADPCM blocks of 256 bytes cannot hold 400 samples"},
        {"a block naming a coefficient it has not", adpcmWav({1, 256, 500, 7, -1, 2}),
         "its MS ADPCM block at byte 590 names coefficient 7 of 7"},
    };
    TempFolder folder;
    for (const auto& c : cases)
        EXPECT_EQ(wavFormatFault(folder.write("sound.wav", c.bytes).string()), c.fault) << c.what;
    EXPECT_EQ(wavFormatFault((folder.path / "absent.wav").string()), "");
}

}  // namespace
