// A polled AIS source under a million malformed datagrams from its peer and
// from a stranger: random bytes, bad checksums, broken fragments and long
// lines. It must not crash, and its memory must not grow.

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "feeds/Ais.h"
#include "kelp/Socket.h"
#include "tests/support/Sanitizers.h"

#include "tests/feeds/NmeaSentences.h"

namespace {

using nmea::sentence;

long residentBytes() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

std::string randomBytes(std::mt19937& random, std::size_t length) {
    std::string out(length, '\0');
    for (char& c : out)
        c = static_cast<char>(random() & 0xFF);
    return out;
}

std::string malformed(std::mt19937& random, int kind) {
    const std::string payload = nmea::positionReport(random() % 999999999, 1, 2, 3, 4, 5).armour();
    switch (kind) {
    case 0:  // random bytes
        return randomBytes(random, 1 + random() % 300);
    case 1: {  // a checksum that does not match
        std::string text = sentence("AIVDM,1,1,,A," + payload + ",0", '!');
        text[text.size() - 1] = text[text.size() - 1] == 'F' ? '0' : 'F';
        return text + "\r\n";
    }
    case 2: {  // fragments that never complete, or come alone or out of order
        const int count = static_cast<int>(random() % 12) - 1;
        const int number = static_cast<int>(random() % 12) - 1;
        return sentence("AIVDM," + std::to_string(count) + "," + std::to_string(number) + "," +
                            std::to_string(random() % 10) + ",A," + payload + ",0",
                        '!') +
               "\r\n";
    }
    case 3: {  // payloads outside the armour alphabet, cut reports
        std::string bad = payload.substr(0, random() % payload.size());
        bad += randomBytes(random, 1 + random() % 20);
        for (char& c : bad)
            if (c == ',' || c == '*' || c == '\0' || c == '\r' || c == '\n' || c == '!' || c == '$')
                c = 'x';
        return sentence("AIVDM,1,1,,B," + bad + ",0", '!') + "\r\n";
    }
    case 4: {  // long lines, with and without sentence starts
        std::string line = "!AIVDM,1,1,,A," + std::string(2000 + random() % 6000, 'w');
        if (random() % 2)
            line += "$GPGGA," + randomBytes(random, 100);
        return line;
    }
    default:  // many sentences in one datagram, some time records among them
        std::string text;
        for (int i = 0; i < 20; ++i)
            text += (i % 5 ? "!AIVDM,2,1,3,A," + payload + ",0*00" : std::string("@TQTIM,1e300")) +
                    (i % 3 ? "\r\n" : "");
        return text;
    }
}

TEST(NmeaFlood, MillionMalformedDatagramsLeaveMemoryAlone) {
#if TETHYRA_ADDRESS_SANITIZER
    // The sanitizer keeps freed blocks in quarantine, so resident memory
    // says nothing of what the source holds; the plain build measures it.
    GTEST_SKIP() << "resident memory is not measured under AddressSanitizer";
#endif
    constexpr long total = 1000000;
    std::mt19937 random(99);
    std::vector<std::string> pool;
    for (int i = 0; i < 8192; ++i)
        pool.push_back(malformed(random, i % 6));

    Ais source("127.0.0.1", 0, true, std::string());
    ASSERT_TRUE(source.isOpen());
    const kelp::Socket::Address target("127.0.0.1",
                                       static_cast<std::uint16_t>(source.getLocalPort()));
    kelp::UDPSocket peer;
    peer.Bind(kelp::Socket::Address("127.0.0.1", 0));
    kelp::UDPSocket stranger;
    stranger.Bind(kelp::Socket::Address("127.0.0.2", 0));

    // The decoders' complaints go nowhere while the flood runs.
    std::streambuf* errors = std::cerr.rdbuf(nullptr);
    long sent = 0;
    long baseline = 0;
    while (sent < total) {
        for (int i = 0; i < 64 && sent < total; ++i, ++sent) {
            const std::string& datagram = pool[(sent * 7919) % pool.size()];
            kelp::UDPSocket& from = sent % 4 == 3 ? stranger : peer;
            from.SendTo(datagram.data(), datagram.size(), target);
        }
        source.poll(false);
        // Measured once every buffer has been used.
        if (baseline == 0 && sent >= 20000)
            baseline = residentBytes();
    }
    source.poll(false);
    std::cerr.rdbuf(errors);
    std::cerr.clear();

    const long growth = residentBytes() - baseline;
    EXPECT_LE(growth, 1L << 20) << "resident memory grew by " << growth << " bytes";
    // Most datagrams were read: the stranger's dropped and counted.
    EXPECT_GT(source.getDroppedDatagrams(), total / 8);
    EXPECT_GT(source.getChecksumFailures(), total / 20);
    EXPECT_GT(source.getDecodedCount(), 0);
}

}  // namespace
