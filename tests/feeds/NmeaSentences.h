// Makes NMEA and AIS sentences with valid checksums for tests, benchmarks
// and fuzz corpora: AIS payloads are written field by field in bits and
// armoured into six-bit characters.
#pragma once

#include <cstdint>
#include <cstdio>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace nmea {

// "$" or "!" + body + "*" + the exclusive-or checksum in hex.
inline std::string sentence(const std::string& body, char start = '$') {
    unsigned sum = 0;
    for (char c : body)
        sum ^= static_cast<unsigned char>(c);
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X", sum);
    return std::string(1, start) + body + tail;
}

class BitWriter {
public:
    // The low width bits of value, most significant first.
    BitWriter& put(std::int64_t value, int width) {
        for (int i = width - 1; i >= 0; --i)
            bits.push_back(static_cast<char>((static_cast<std::uint64_t>(value) >> i) & 1u));
        return *this;
    }
    // Six-bit characters: "@" is 0, letters 1..26, blanks and signs as is.
    BitWriter& text(const std::string& value, int characters) {
        for (int i = 0; i < characters; ++i) {
            const int c = i < static_cast<int>(value.size()) ? value[i] : '@';
            put(c >= 64 ? c - 64 : c, 6);
        }
        return *this;
    }
    std::size_t size() const { return bits.size(); }
    int fillBits() const { return static_cast<int>((6 - bits.size() % 6) % 6); }
    std::string armour() const {
        std::string out;
        for (std::size_t i = 0; i < bits.size(); i += 6) {
            int value = 0;
            for (std::size_t j = i; j < i + 6; ++j)
                value = value * 2 + (j < bits.size() ? bits[j] : 0);
            out += static_cast<char>(value < 40 ? value + 48 : value + 56);
        }
        return out;
    }

private:
    std::vector<char> bits;
};

// The sentences of one message, cut into fragments of at most chunk
// characters.
inline std::vector<std::string> aivdm(const std::string& payload, int fill, char channel = 'A',
                                      int sequence = 0, std::size_t chunk = 60,
                                      const std::string& head = "AIVDM") {
    std::vector<std::string> out;
    const std::size_t count = payload.empty() ? 1 : (payload.size() + chunk - 1) / chunk;
    for (std::size_t i = 0; i < count; ++i) {
        std::ostringstream body;
        body << head << "," << count << "," << (i + 1) << ",";
        if (count > 1)
            body << sequence;
        body << "," << channel << "," << payload.substr(i * chunk, chunk) << ","
             << (i + 1 == count ? fill : 0);
        out.push_back(sentence(body.str(), '!'));
    }
    return out;
}

inline std::vector<std::string> aivdm(const BitWriter& bits, char channel = 'A', int sequence = 0,
                                      std::size_t chunk = 60) {
    return aivdm(bits.armour(), bits.fillBits(), channel, sequence, chunk);
}

// A type 1 position report.
inline BitWriter positionReport(std::uint32_t mmsi, double longitude, double latitude,
                                int speedTenths, int courseTenths, int heading) {
    BitWriter bits;
    bits.put(1, 6).put(0, 2).put(mmsi, 30).put(0, 4).put(-5, 8).put(speedTenths, 10).put(1, 1);
    bits.put(static_cast<std::int64_t>(longitude * 600000.0), 28);
    bits.put(static_cast<std::int64_t>(latitude * 600000.0), 27);
    bits.put(courseTenths, 12).put(heading, 9).put(30, 6).put(0, 4).put(0, 1).put(0, 1);
    // SOTDMA: sync 0, time-out 1, hour 12, minute 34, 2 bits.
    bits.put(0, 2).put(1, 3).put(12, 5).put(34, 7).put(0, 2);
    return bits;
}

// A type 5 static and voyage report (424 bits).
inline BitWriter staticReport(std::uint32_t mmsi, const std::string& callSign,
                              const std::string& name, const std::string& destination) {
    BitWriter bits;
    bits.put(5, 6).put(0, 2).put(mmsi, 30).put(0, 2).put(9876543, 30);
    bits.text(callSign, 7).text(name, 20).put(70, 8);
    bits.put(100, 9).put(20, 9).put(5, 6).put(6, 6).put(1, 4);
    bits.put(6, 4).put(15, 5).put(14, 5).put(30, 6).put(72, 8);
    bits.text(destination, 20).put(0, 1).put(0, 1);
    return bits;
}

// A message of the type with random fields, the MMSI given; binary
// messages carry DAC 1 application data, type 22 is broadcast.
// Bits per generated message of each type 0..27.
inline const int messageBits[28] = {38,  168, 168, 168, 168, 424, 104, 168, 88,  168,
                             72,  168, 192, 168, 160, 160, 144, 128, 168, 312,
                             160, 272, 168, 160, 168, 168, 168, 96};

inline BitWriter randomMessage(int type, std::uint32_t mmsi, std::mt19937& random) {
    const int bits = messageBits[type];
    std::vector<int> value(static_cast<std::size_t>(bits));
    for (int& bit : value)
        bit = static_cast<int>(random() & 1u);
    const auto set = [&](int at, std::uint32_t number, int width) {
        for (int i = 0; i < width; ++i)
            value[at + i] = (number >> (width - 1 - i)) & 1u;
    };
    set(0, static_cast<std::uint32_t>(type), 6);
    set(8, mmsi, 30);
    if (type == 6)
        set(72, 1, 10), set(82, 2, 6);  // DAC 1, FI 2
    if (type == 8)
        set(40, 1, 10), set(50, 40, 6);  // DAC 1, FI 40
    if (type == 22)
        value[139] = 0;  // broadcast: the area form
    BitWriter out;
    for (int bit : value)
        out.put(bit, 1);
    return out;
}

// Redirects std::cerr into a string for the object's lifetime.
class CerrCapture {
public:
    CerrCapture() : previous(std::cerr.rdbuf(captured.rdbuf())) {}
    ~CerrCapture() { std::cerr.rdbuf(previous); }
    std::string text() const { return captured.str(); }
    void clear() { captured.str(""); }

private:
    std::ostringstream captured;
    std::streambuf* previous;
};

}  // namespace nmea
