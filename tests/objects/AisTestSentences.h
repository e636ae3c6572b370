// AIS sentences of our own making for the tests, benchmarks and fuzz
// corpora: six-bit payloads packed field by field, armoured, and wrapped
// in a checksummed !AIVDM (or !AIVDO) sentence.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace ais_test {

class Payload {
public:
    // The low bits of value, most significant first (two's complement for
    // negative numbers; a field wider than 64 bits repeats the sign bit).
    Payload& field(std::int64_t value, int bits) {
        for (int i = bits - 1; i >= 0; --i)
            this->bits.push_back(((value >> (i < 63 ? i : 63)) & 1) ? '1' : '0');
        return *this;
    }
    // Six-bit text, padded with '@' to the length.
    Payload& text(const std::string& value, int characters) {
        for (int i = 0; i < characters; ++i) {
            int c = i < static_cast<int>(value.size()) ? value[i] : '@';
            field(c >= 64 ? c - 64 : c, 6);
        }
        return *this;
    }
    // The armoured payload and the fill bits it needed.
    std::string armoured(int& fill) const {
        std::string padded = bits;
        fill = static_cast<int>((6 - padded.size() % 6) % 6);
        padded.append(static_cast<std::size_t>(fill), '0');
        std::string out;
        for (std::size_t i = 0; i < padded.size(); i += 6) {
            int v = 0;
            for (std::size_t k = 0; k < 6; ++k)
                v = v * 2 + (padded[i + k] - '0');
            out.push_back(static_cast<char>(v < 40 ? v + 48 : v + 56));
        }
        return out;
    }

private:
    std::string bits;
};

inline std::string sentence(const Payload& payload, bool ownShip = false) {
    int fill = 0;
    const std::string body =
        std::string("AIVD") + (ownShip ? "O" : "M") + ",1,1,,A," + payload.armoured(fill) + "," +
        std::to_string(fill);
    unsigned char sum = 0;
    for (char c : body)
        sum ^= static_cast<unsigned char>(c);
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X", sum);
    return "!" + body + tail;
}

// A class A position report (type 1..3): speed and course in tenths,
// longitude and latitude in degrees.
inline Payload positionReport(int mmsi, double longitude, double latitude, int speed, int course,
                              int type = 1) {
    Payload p;
    p.field(type, 6).field(0, 2).field(mmsi, 30).field(0, 4).field(-128, 8).field(speed, 10);
    p.field(0, 1).field(static_cast<std::int64_t>(longitude * 600000.0 + (longitude < 0 ? -0.5 : 0.5)), 28);
    p.field(static_cast<std::int64_t>(latitude * 600000.0 + (latitude < 0 ? -0.5 : 0.5)), 27);
    p.field(course, 12).field(511, 9).field(60, 6).field(0, 2).field(0, 3).field(0, 1).field(0, 19);
    return p;
}

// Static and voyage data (type 5).
inline Payload staticData(int mmsi, const std::string& callSign, const std::string& name,
                          const std::string& destination) {
    Payload p;
    p.field(5, 6).field(0, 2).field(mmsi, 30).field(0, 2).field(1234567, 30).text(callSign, 7);
    p.text(name, 20).field(70, 8).field(100, 9).field(20, 9).field(10, 6).field(10, 6).field(1, 4);
    p.field(6, 4).field(15, 5).field(12, 5).field(30, 6).field(55, 8).text(destination, 20);
    p.field(0, 1).field(0, 1);
    return p;
}

// A base station report (type 4).
inline Payload baseStation(int mmsi) {
    Payload p;
    p.field(4, 6).field(0, 2).field(mmsi, 30).field(2026, 14).field(12, 4).field(14, 5);
    p.field(19, 5).field(0, 6).field(0, 6).field(0, 1).field(6000000, 28).field(3000000, 27);
    p.field(1, 4).field(0, 10).field(0, 1).field(0, 19);
    return p;
}

// A binary broadcast (type 8) of DAC 1, FI 2.
inline Payload binaryBroadcast(int mmsi) {
    Payload p;
    p.field(8, 6).field(0, 2).field(mmsi, 30).field(0, 2).field(1, 10).field(2, 6).field(0, 96);
    return p;
}

}  // namespace ais_test
