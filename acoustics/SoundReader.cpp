#include "acoustics/SoundReader.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The file's frames read at a time.
constexpr std::size_t readFramesAtOnce = 4096;
// Passed frames are dropped once this many have gathered (a file of a far
// higher rate than the output passes many in one buffer).
constexpr std::size_t dropFramesAt = 8192;
// A place this close to one of the file's frames (in frames) is that
// frame: scene times summed in doubles are not exact.
constexpr double hair = 1e-4;

void putSample(unsigned char* at, std::int16_t value) {
    at[0] = static_cast<unsigned char>(std::uint16_t(value) & 0xff);
    at[1] = static_cast<unsigned char>(std::uint16_t(value) >> 8);
}

}  // namespace

SoundReader::SoundReader(std::unique_ptr<SoundDecoder> source)
    : decoder(std::move(source)),
      rate(decoder->rate()),
      channels(std::size_t(decoder->channels())) {}

void SoundReader::seek(double seconds) {
    frames.clear();
    produced = 0;
    dropped = 0;
    decoderEnded = false;
    finished = false;
    base = 0;
    fraction = 0.0;
    if (!(seconds > 0.0))
        seconds = 0.0;
    const double x = seconds * double(rate);
    // Far past any sound a file holds.
    if (!(x < 9.0e15)) {
        decoderEnded = finished = true;
        return;
    }
    double whole = std::floor(x);
    double part = x - whole;
    if (part > 1.0 - hair) {
        whole += 1.0;
        part = 0.0;
    } else if (part < hair) {
        part = 0.0;
    }
    base = std::int64_t(whole);
    fraction = part;
    if (!decoder->seek(base))
        decoderEnded = finished = true;
}

double SoundReader::position() const {
    return (double(base) + fraction) / double(rate) + double(produced) / double(outputRate);
}

bool SoundReader::readFrames() {
    if (decoderEnded)
        return false;
    const std::size_t before = frames.size();
    frames.resize(before + readFramesAtOnce * channels);
    const std::size_t got = decoder->read(frames.data() + before, readFramesAtOnce);
    frames.resize(before + std::min(got, readFramesAtOnce) * channels);
    if (got == 0)
        decoderEnded = true;
    return got > 0;
}

std::size_t SoundReader::read(unsigned char* out, std::size_t length) {
    const std::size_t c = channels;
    const std::size_t outputFrames = length / 4;
    std::size_t i = 0;
    for (; i < outputFrames && !finished; ++i) {
        const double x = fraction + double(produced * std::int64_t(rate)) / double(outputRate);
        const std::int64_t kAbsolute = std::int64_t(x);
        // Taken in double: a float of x holds no fraction a few minutes in.
        const float f = float(x - double(kAbsolute));
        std::size_t k = std::size_t(kAbsolute - dropped);
        if (k >= dropFramesAt) {
            const std::size_t passed = std::min(k, frames.size() / c);
            frames.erase(frames.begin(), frames.begin() + std::ptrdiff_t(passed * c));
            dropped += std::int64_t(passed);
            k -= passed;
        }
        while ((k + 2) * c > frames.size() && readFrames()) {
        }
        const std::int16_t* a = nullptr;
        const std::int16_t* b = nullptr;
        if ((k + 2) * c <= frames.size()) {
            a = frames.data() + k * c;
            b = a + c;
        } else if ((k + 1) * c <= frames.size()) {
            // The file's last frame: nothing after it to lean toward.
            a = b = frames.data() + k * c;
        } else {
            finished = true;
            break;
        }
        const std::int16_t left = std::int16_t(a[0] * (1.0f - f) + b[0] * f);
        const std::int16_t right = c < 2 ? left : std::int16_t(a[1] * (1.0f - f) + b[1] * f);
        putSample(out + 4 * i, left);
        putSample(out + 4 * i + 2, right);
        ++produced;
    }
    std::memset(out + 4 * i, 0, length - 4 * i);
    // Keep the frame the next output starts from, and those after it.
    const double next = fraction + double(produced * std::int64_t(rate)) / double(outputRate);
    const std::int64_t keepFrom =
        std::min<std::int64_t>(std::int64_t(next) - dropped, std::int64_t(frames.size() / c));
    if (keepFrom > 0) {
        frames.erase(frames.begin(), frames.begin() + std::ptrdiff_t(std::size_t(keepFrom) * c));
        dropped += keepFrom;
    }
    return 4 * i;
}
