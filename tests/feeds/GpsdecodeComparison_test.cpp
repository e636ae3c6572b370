// Our decoders beside gpsd's gpsdecode on the same generated files: every
// field that our AIS layouts share with gpsd's in bits and meaning, and the
// positions, speeds, tracks and times of RMC and GGA+ZDA streams.

#include <gtest/gtest.h>

#include <proj.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "feeds/Ais.h"
#include "feeds/Gps.h"
#include "engine/pose/ProjectionSpec.h"
#include "tests/support/TempFolder.h"

#include "tests/feeds/NmeaSentences.h"

namespace {

using nmea::BitWriter;
using nmea::sentence;

// Writes generated sentences to a temporary file, runs that file through Ais or Gps and through
// the external gpsdecode program, and compares the two results. gpsdecode() reads the program's
// output from a pipe, and parseJson() turns each line into a map of texts, so integers can be
// compared as printed and decimals are converted where a tolerance is needed. AIS reports are
// paired with our messages by MMSI, RMC fixes by time of day, and GGA/ZDA times by searching
// through the clock values we recorded. The tests skip themselves when the shell cannot find the
// program.
bool haveGpsdecode() { return std::system("command -v gpsdecode >/dev/null 2>&1") == 0; }

// Has to be a macro: GTEST_SKIP returns from the function it stands in, so inside a helper
// function it would leave the test running.
#define REQUIRE_GPSDECODE()                                                                  \
    if (!haveGpsdecode())                                                                    \
    GTEST_SKIP() << "gpsdecode (Debian package gpsd-clients) is not installed: no comparison"

// One flat JSON object: each key's value as text (strings unescaped,
// true/false as 1/0).
std::map<std::string, std::string> parseJson(const std::string& line) {
    std::map<std::string, std::string> out;
    std::size_t i = line.find('{');
    // A line without an object gives an empty map.
    if (i == std::string::npos)
        return out;
    ++i;
    // Expects i on the opening quote and leaves it just past the closing one. Of the escapes, \n
    // and \t are translated; for others the character after the backslash is kept, which covers
    // quotes and backslashes.
    const auto readString = [&](std::string& value) {
        value.clear();
        ++i;  // opening quote
        while (i < line.size() && line[i] != '"') {
            if (line[i] == '\\' && i + 1 < line.size()) {
                ++i;
                const char c = line[i];
                value += c == 'n' ? '\n' : c == 't' ? '\t' : c;
            } else {
                value += line[i];
            }
            ++i;
        }
        ++i;  // closing quote
    };
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ',' || line[i] == ' '))
            ++i;
        // The closing brace of the object ends up here too, and ends the loop.
        if (i >= line.size() || line[i] != '"')
            break;
        std::string key;
        std::string value;
        readString(key);
        // Relies on the colon following the key directly and the value following the colon, with
        // no blanks between.
        ++i;  // colon
        if (line[i] == '"') {
            readString(value);
        } else if (line[i] == '[' || line[i] == '{') {
            // Nested arrays and objects are stepped over, and their key is stored with an empty
            // value. The loop tests its condition last because depth is still 0 until the first
            // bracket has been counted.
            int depth = 0;
            do {
                if (line[i] == '[' || line[i] == '{')
                    ++depth;
                else if (line[i] == ']' || line[i] == '}')
                    --depth;
                ++i;
            } while (i < line.size() && depth > 0);
        } else {
            // Numbers keep the digits gpsdecode printed, so no rounding comes in before a
            // comparison.
            while (i < line.size() && line[i] != ',' && line[i] != '}')
                value += line[i++];
            if (value == "true")
                value = "1";
            else if (value == "false")
                value = "0";
        }
        out[key] = value;
    }
    return out;
}

std::vector<std::map<std::string, std::string>> gpsdecode(const std::string& file,
                                                          const std::string& options) {
    std::vector<std::map<std::string, std::string>> out;
    // The quotes keep a path with blanks in one piece, and the program's own messages are dropped
    // so that the pipe carries reports alone.
    FILE* pipe = popen(("gpsdecode " + options + " < '" + file + "' 2>/dev/null").c_str(), "r");
    // A failed start gives an empty list, which the callers notice through missing reports or
    // their minimum counts.
    if (!pipe)
        return out;
    // Each piece that fgets returns is parsed as a whole object, so a report has to fit into 8191
    // characters, its newline included.
    char line[8192];
    while (std::fgets(line, sizeof line, pipe))
        out.push_back(parseJson(line));
    pclose(pipe);
    return out;
}

std::string trimmed(std::string text) {
    // Blanks and "@" are both padding at the end of an AIS text, and they can be mixed, so they
    // are removed in one loop.
    while (!text.empty() && (text.back() == ' ' || text.back() == '@'))
        text.pop_back();
    return text;
}

// Reads the low bits of value as a two's complement number of the given width, from 1 to 32. With
// width 8, 255 becomes 127 - 128 = -1 and 128 becomes 0 - 128 = -128.
long long signExtend(std::uint32_t value, int width) {
    const std::uint32_t sign = 1u << (width - 1);
    return static_cast<long long>(value & (sign - 1)) - static_cast<long long>(value & sign);
}

// How one of our slots reads as a gpsd field.
struct Shared {
    // Index into AisMessage::slots, counted from the message type in slot 0.
    int slot;
    const char* name;
    // A positive value is the width in bits of a two's complement number; a negative one marks a
    // text, compared through the copied strings instead of the number.
    int signedWidth;  // 0: unsigned
};

// The 19 bits of a communication state from its slots (selector first).
std::uint32_t radio(const AisMessage& message, int selectorSlot) {
    const AisSlot* s = message.slots + selectorSlot;
    // Selector 1 packs 2 + 13 + 3 + 1 bits, from the top: hence the shifts by 17, 4 and 1.
    if (s[0].number == 1)
        return s[1].number << 17 | s[2].number << 4 | s[3].number << 1 | s[4].number;
    // With selector 0 the top holds 2 bits and then a 3-bit timeout. A timeout of 1 splits the
    // remaining 14 bits into an hour, a minute and two bits more, each in its own slot, so they
    // have to be joined again: 12:35 gives 12 << 9 | 35 << 2 = 6284 plus the last slot.
    if (s[2].number == 1)
        return s[1].number << 17 | s[2].number << 14 | s[3].number << 9 | s[4].number << 2 |
               s[5].number;
    // For the other timeouts the 14 bits are a single slot.
    return s[1].number << 17 | s[2].number << 14 | s[3].number;
}

const std::map<int, std::vector<Shared>>& sharedFields() {
    // Built once, on first use. The comparison looks types up with at(), which throws for a
    // missing key, so types 1 to 22 all need an entry. Slots left out of a list are not compared
    // through this table; some of them are checked separately in the test.
    static const std::map<int, std::vector<Shared>> table = [] {
        std::map<int, std::vector<Shared>> t;
        const std::vector<Shared> position = {{3, "status", 0},  {4, "turn", 8},    {5, "speed", 0},
                                              {6, "accuracy", 0}, {7, "lon", 28},   {8, "lat", 27},
                                              {9, "course", 0},   {10, "heading", 0}, {11, "second", 0},
                                              {14, "raim", 0}};
        t[1] = t[2] = t[3] = position;
        t[4] = t[11] = {{9, "accuracy", 0}, {10, "lon", 28}, {11, "lat", 27}, {12, "epfd", 0},
                        {14, "raim", 0}};
        t[5] = {{3, "ais_version", 0}, {4, "imo", 0},          {5, "callsign", -1},
                {6, "shipname", -1},   {7, "shiptype", 0},     {8, "to_bow", 0},
                {9, "to_stern", 0},    {10, "to_port", 0},     {11, "to_starboard", 0},
                {12, "epfd", 0},       {17, "draught", 0},     {18, "destination", -1},
                {19, "dte", 0}};
        t[6] = {{3, "seqno", 0}, {4, "dest_mmsi", 0}, {5, "retransmit", 0}};
        // Slots 5, 7 and 9 lie between the MMSIs and are left out.
        t[7] = t[13] = {{4, "mmsi1", 0}, {6, "mmsi2", 0}, {8, "mmsi3", 0}, {10, "mmsi4", 0}};
        // Empty on purpose: type 8 has nothing to compare by table, but at() must still find it.
        t[8] = {};
        t[9] = {{3, "alt", 0},     {4, "speed", 0},   {5, "accuracy", 0}, {6, "lon", 28},
                {7, "lat", 27},    {8, "course", 0},  {9, "second", 0},   {10, "regional", 0},
                {11, "dte", 0}};
        t[10] = {{4, "dest_mmsi", 0}};
        t[12] = {{3, "seqno", 0}, {4, "dest_mmsi", 0}, {5, "retransmit", 0}, {7, "text", -1}};
        t[14] = {{4, "text", -1}};
        t[15] = {{4, "mmsi1", 0}, {5, "type1_1", 0}, {6, "offset1_1", 0}, {8, "type1_2", 0},
                 {9, "offset1_2", 0}, {11, "mmsi2", 0}, {12, "type2_1", 0}, {13, "offset2_1", 0}};
        t[16] = {{4, "mmsi1", 0}, {5, "offset1", 0}, {6, "increment1", 0},
                 {7, "mmsi2", 0}, {8, "offset2", 0}, {9, "increment2", 0}};
        // Positions here, and the area corners of type 22, are coarser than elsewhere: 18 and 17
        // bits instead of 28 and 27, so the sign bit sits lower.
        t[17] = {{4, "lon", 18}, {5, "lat", 17}};
        t[18] = {{3, "reserved", 0}, {4, "speed", 0},  {5, "accuracy", 0}, {6, "lon", 28},
                 {7, "lat", 27},     {8, "course", 0}, {9, "heading", 0},  {10, "second", 0},
                 {13, "raim", 0}};
        t[19] = {{3, "reserved", 0},  {4, "speed", 0},     {5, "accuracy", 0},  {6, "lon", 28},
                 {7, "lat", 27},      {8, "course", 0},    {9, "heading", 0},   {10, "second", 0},
                 {11, "regional", 0}, {12, "shipname", -1}, {13, "shiptype", 0}, {14, "to_bow", 0},
                 {15, "to_stern", 0}, {16, "to_port", 0},  {17, "to_starboard", 0},
                 {18, "epfd", 0},     {19, "raim", 0},     {20, "dte", 0}};
        for (int n = 0; n < 4; ++n) {
            static const char* names[4][4] = {{"offset1", "number1", "timeout1", "increment1"},
                                              {"offset2", "number2", "timeout2", "increment2"},
                                              {"offset3", "number3", "timeout3", "increment3"},
                                              {"offset4", "number4", "timeout4", "increment4"}};
            for (int k = 0; k < 4; ++k)
                t[20].push_back({4 + n * 4 + k, names[n][k], 0});
        }
        t[21] = {{3, "aid_type", 0},  {4, "name", -1},      {5, "accuracy", 0},    {6, "lon", 28},
                 {7, "lat", 27},      {8, "to_bow", 0},     {9, "to_stern", 0},    {10, "to_port", 0},
                 {11, "to_starboard", 0}, {12, "epfd", 0},  {13, "second", 0},
                 {14, "off_position", 0}, {15, "regional", 0}, {16, "raim", 0}};
        t[22] = {{4, "channel_a", 0}, {5, "channel_b", 0}, {6, "txrx", 0},     {7, "power", 0},
                 {8, "ne_lon", 18},   {9, "ne_lat", 17},   {10, "sw_lon", 18}, {11, "sw_lat", 17},
                 {12, "addressed", 0}, {13, "band_a", 0},  {14, "band_b", 0},  {15, "zonesize", 0}};
        return t;
    }();
    return table;
}

TEST(GpsdecodeComparison, AisFieldsEqualGpsdecodeUnscaled) {
    REQUIRE_GPSDECODE();
    const TempFolder folder("gpsdecode_");
    const std::string file = (folder.path / "ais.nmea").string();
    // A fixed seed, so that a failure can be repeated with the same messages.
    std::mt19937 random(20261214);
    {
        std::ofstream out(file);
        // Raised before each message, so the 560 messages carry the MMSIs 200000001 to 200000560.
        // Being unique, they can serve as the key that pairs our messages with gpsd's.
        std::uint32_t mmsi = 200000000;
        for (int round = 0; round < 20; ++round)
            for (int type = 0; type <= 27; ++type) {
                const char channel = round % 2 ? 'B' : 'A';
                for (const std::string& text :
                     nmea::aivdm(nmea::randomMessage(type, ++mmsi, random), channel, round % 10))
                    out << text << "\r\n";
            }
    }

    // Ours, in file order, with texts copied out of the ring.
    struct Message {
        int type;
        AisMessage slots;
        std::vector<std::string> texts;
    };
    std::vector<Message> ours;
    {
        // Collects what the decoder prints to std::cerr, which is checked at the end of this
        // block.
        nmea::CerrCapture errors;
        Ais ais{std::filesystem::path(file)};
        ais.setMessageHandler([&](int type, const AisMessage& message, bool) {
            Message kept{type, message, {}};
            // One entry per slot, empty for those that are not texts, so that a slot number also
            // indexes texts.
            for (int i = 0; i < message.count; ++i)
                kept.texts.push_back(message.slots[i].kind == AisSlot::Text ? message.slots[i].text
                                                                            : "");
            ours.push_back(kept);
        });
        while (ais.isOpen())
            ais.poll(false);
        for (int type = 23; type <= 27; ++type)
            EXPECT_NE(errors.text().find("Type " + std::to_string(type) + " encountered\n"),
                      std::string::npos)
                << type;
    }
    // The handler has to be called for types 0 and 23 to 27 as well, though they are not compared
    // below.
    ASSERT_EQ(ours.size(), 28u * 20u);

    std::map<std::string, std::map<std::string, std::string>> theirs;
    // The -u option makes gpsdecode print raw integers instead of scaled values, which lets them
    // be matched with our slot numbers as text.
    for (auto& report : gpsdecode(file, "-u"))
        theirs[report["mmsi"]] = report;

    int compared = 0;
    for (const Message& message : ours) {
        const AisMessage& m = message.slots;
        if (message.type < 1 || message.type > 22)
            continue;
        // Slots 0, 1 and 2 hold the type, the repeat indicator and the MMSI whatever the type is.
        const std::string mmsi = std::to_string(m.slots[2].number);
        ASSERT_TRUE(theirs.count(mmsi)) << "gpsdecode gave nothing for type " << message.type;
        const auto& report = theirs[mmsi];
        const std::string where = "type " + std::to_string(message.type) + " mmsi " + mmsi;
        EXPECT_EQ(report.at("type"), std::to_string(m.slots[0].number)) << where;
        EXPECT_EQ(report.at("repeat"), std::to_string(m.slots[1].number)) << where;
        for (const Shared& field : sharedFields().at(message.type)) {
            // Messages of variable length, such as an acknowledgement with two MMSIs instead of
            // four, end early. A slot we did not fill must then be missing from gpsd's report as
            // well.
            if (field.slot >= m.count) {
                EXPECT_EQ(report.count(field.name), 0u) << where << " " << field.name;
                continue;
            }
            ASSERT_TRUE(report.count(field.name)) << where << " " << field.name;
            const std::string& expected = report.at(field.name);
            if (field.signedWidth < 0) {
                // gpsd ends a text at its first "@"; our layouts drop only
                // the trailing ones (the padding) and keep what follows an
                // inner one.
                const std::string text = message.texts[field.slot];
                // Cutting ours at the first "@" brings it to gpsd's reading: "AB@C" is compared as
                // "AB". Without an "@", find gives npos and substr keeps the whole text.
                EXPECT_EQ(trimmed(text.substr(0, text.find('@'))), trimmed(expected))
                    << where << " " << field.name;
            } else {
                const std::uint32_t raw = m.slots[field.slot].number;
                // The width matters for negative values: a 28-bit longitude slot of 268435455 has
                // to read as -1 to equal gpsd's text.
                const std::string ours = field.signedWidth
                                             ? std::to_string(signExtend(raw, field.signedWidth))
                                             : std::to_string(raw);
                EXPECT_EQ(ours, expected) << where << " " << field.name;
            }
            ++compared;
        }
        // Communication states, as gpsd's 19-bit radio value.
        const int selector = message.type <= 4 || message.type == 11 ? 15
                             : message.type == 9                     ? 13
                             : message.type == 18                    ? 14
                                                                     : -1;
        if (selector >= 0) {
            std::uint32_t state = radio(m, message.type == 9 ? 14 : selector);
            // gpsd's radio value of types 9 and 18 holds the selector bit.
            if (message.type == 9 || message.type == 18)
                state |= m.slots[selector].number << 19;
            // As bit 19 lies just above the 19 bits of the state, a set selector adds 524288 for
            // types 9 and 18.
            EXPECT_EQ(report.at("radio"), std::to_string(state)) << where;
            if (message.type == 9) {
                // Our slot 12 takes in more than the flag, so its lowest bit is picked out.
                EXPECT_EQ(report.at("raim"), std::to_string(m.slots[12].number & 1u)) << where;
            }
        }
        // Binary messages: the application identifier.
        if (message.type == 6 || message.type == 8) {
            EXPECT_EQ(report.at("dac"), std::to_string(m.binary.slots[0].number)) << where;
            EXPECT_EQ(report.at("fid"), std::to_string(m.binary.slots[1].number)) << where;
        }
        // Dates and times that gpsd prints as text.
        if (message.type == 4 || message.type == 11) {
            char text[64];
            // The fields are printed exactly as received, padded with zeros like gpsd's text.
            // Nothing here checks them against the calendar.
            std::snprintf(text, sizeof text, "%04u-%02u-%02uT%02u:%02u:%02uZ", m.slots[3].number,
                          m.slots[4].number, m.slots[5].number, m.slots[6].number,
                          m.slots[7].number, m.slots[8].number);
            EXPECT_EQ(report.at("timestamp"), text) << where;
        }
        if (message.type == 5) {
            char text[64];
            std::snprintf(text, sizeof text, "%02u-%02uT%02u:%02uZ", m.slots[13].number,
                          m.slots[14].number, m.slots[15].number, m.slots[16].number);
            EXPECT_EQ(report.at("eta"), text) << where;
        }
    }
    // Keeps the test from passing with hardly anything compared, for instance if many slots were
    // absent.
    EXPECT_GT(compared, 2000);
}

// Positions of an NMEA stream against gpsd's: magnitudes from our degrees
// and minutes, signs through our UTM position.
struct Fix {
    // Degrees and minutes are magnitudes without a sign; the hemisphere shows in x and y alone.
    // Speed is in metres per second.
    int latitudeDegrees;
    double latitudeMinutes;
    int longitudeDegrees;
    double longitudeMinutes;
    double x, y, speed, course, time;
};

void expectSamePosition(const Fix& fix, const std::map<std::string, std::string>& report,
                        int zone, const std::string& where) {
    const double latitude = std::atof(report.at("lat").c_str());
    const double longitude = std::atof(report.at("lon").c_str());
    // 1e-8 degrees of latitude is about a millimetre on the ground. This part cannot notice a
    // wrong hemisphere, as both sides are without sign.
    EXPECT_NEAR(fix.latitudeDegrees + fix.latitudeMinutes / 60.0, std::fabs(latitude), 1e-8) << where;
    EXPECT_NEAR(fix.longitudeDegrees + fix.longitudeMinutes / 60.0, std::fabs(longitude), 1e-8)
        << where;
    PJ_CONTEXT* context = proj_context_create();
    // The zone is the one our Gps chose, while north or south follows from gpsd's latitude. That
    // fits streams that stay in the hemisphere of their first fix, because Gps keeps its
    // projection.
    PJ* utm = proj_create(context, ("+proj=utm +ellps=WGS84 +zone=" + std::to_string(zone) +
                                    (latitude < 0 ? " +south" : ""))
                                       .c_str());
    const PJ_XY expected =
        proj_trans(utm, PJ_FWD, proj_coord(proj_torad(longitude), proj_torad(latitude), 0, 0)).xy;
    // Here a wrong sign does show: it would move the point by far more than five centimetres.
    EXPECT_NEAR(fix.x, expected.x, 0.05) << where;
    EXPECT_NEAR(fix.y, expected.y, 0.05) << where;
    proj_destroy(utm);
    proj_context_destroy(context);
}

std::string dayTime(const std::string& isoTime) {
    // "2024-03-08T12:35:11.500Z" -> "123511.500"
    return isoTime.substr(11, 2) + isoTime.substr(14, 2) + isoTime.substr(17, 6);
}

TEST(GpsdecodeComparison, RmcStreamMatchesGpsdecodeFixes) {
    REQUIRE_GPSDECODE();
    const TempFolder folder("gpsdecode_");
    const std::string file = (folder.path / "rmc.nmea").string();
    std::mt19937 random(7);
    // Stops short of 60 so that rounding to three decimals can never print "60.000". It also keeps
    // the longitudes east of 72 degrees west, where zone 19 begins.
    std::uniform_real_distribution<double> minutes(0.0, 59.999);
    std::vector<std::string> times;
    {
        std::ofstream out(file);
        for (int i = 0; i < 60; ++i) {
            char body[160];
            char time[16];
            // Seconds 00 to 59 of one minute, so each time is a distinct key for a fix.
            std::snprintf(time, sizeof time, "12%02d%02d.000", i / 60, i % 60);
            times.push_back(time);
            // Off Valparaiso: both signs negative, one UTM zone (19 south).
            std::snprintf(body, sizeof body, "GPRMC,%s,A,33%06.3f,S,071%06.3f,W,%05.1f,%05.1f,080324,,",
                          time, minutes(random), minutes(random), 0.1 * (i * 7 % 300),
                          (i * 37 % 3600) / 10.0);
            out << sentence(body) << "\r\n";
        }
    }
    std::map<std::string, Fix> ours;
    Gps gps{std::filesystem::path(file)};
    for (std::size_t i = 0; gps.isOpen(); ++i) {
        gps.poll(false);
        // Relies on a poll handling one sentence, so that poll i belongs to times[i]. Polls beyond
        // the last sentence store nothing.
        if (i < times.size())
            ours[times[i]] = {gps.getLatitudeDegrees(), gps.getLatitudeMinutes(),
                              gps.getLongitudeDegrees(), gps.getLongitudeMinutes(),
                              gps.getX(), gps.getY(), gps.getSpeed(), gps.getCourse(), gps.getTime()};
    }
    const int zone = gps.getProjection()->getZone();
    const auto reports = gpsdecode(file, "");
    // Does not insist on 60 reports, but a nearly empty output must not count as agreement.
    ASSERT_GT(reports.size(), 50u);
    for (const auto& report : reports) {
        const std::string key = dayTime(report.at("time"));
        ASSERT_TRUE(ours.count(key)) << key;
        const Fix& fix = ours[key];
        expectSamePosition(fix, report, zone, key);
        // gpsd prints metres per second to three decimals, tracks to four.
        EXPECT_NEAR(fix.speed, std::atof(report.at("speed").c_str()), 0.0006) << key;
        EXPECT_NEAR(fix.course, std::atof(report.at("track").c_str()), 0.00006) << key;
    }
}

TEST(GpsdecodeComparison, GgaZdaStreamMatchesGpsdecodeTimes) {
    REQUIRE_GPSDECODE();
    const TempFolder folder("gpsdecode_");
    const std::string file = (folder.path / "gga.nmea").string();
    {
        std::ofstream out(file);
        for (int i = 0; i < 40; ++i) {
            char time[16];
            // Fractions that vary, such as i = 3 giving 235923.21, test the part of the time below
            // a second.
            std::snprintf(time, sizeof time, "2359%02d.%02d", 20 + i, i * 7 % 100);
            // The day turns at midnight: a date from ZDA serves later GGAs.
            const int day = 20 + i >= 60 ? 9 : 8;
            char zda[96];
            char gga[160];
            if (20 + i >= 60)
                std::snprintf(time, sizeof time, "0000%02d.%02d", 20 + i - 60, i * 7 % 100);
            std::snprintf(zda, sizeof zda, "GPZDA,%s,%02d,03,2024,00,00", time, day);
            std::snprintf(gga, sizeof gga,
                          "GPGGA,%s,43%06.3f,N,07012.500,W,1,08,0.9,%.1f,M,-30.0,M,,", time,
                          1.0 + i * 0.37, 10.0 + i);
            // The ZDA goes first so that the date is known when the GGA with the same time
            // arrives.
            out << sentence(zda) << "\r\n" << sentence(gga) << "\r\n";
        }
    }
    std::vector<double> ours;
    Gps gps{std::filesystem::path(file)};
    while (gps.isOpen()) {
        gps.poll(false);
        // Recorded after every poll, since a ZDA and a GGA can both move the clock.
        ours.push_back(gps.getTime());
    }
    const auto reports = gpsdecode(file, "");
    ASSERT_GT(reports.size(), 30u);
    // Every time gpsd reports is one our clock showed, as printed.
    for (const auto& report : reports) {
        const std::string expected = report.at("time");
        bool found = false;
        for (double t : ours) {
            // The whole seconds go through gmtime_r, which gives UTC whatever the local time zone
            // is; the fraction is added back to the seconds when printing.
            const time_t whole = static_cast<time_t>(std::floor(t));
            tm parts{};
            gmtime_r(&whole, &parts);
            char text[64];
            // Same layout as gpsd's text, so plain equality will do: 23.21 seconds prints as
            // "23.210". A double of this size resolves well below a microsecond, so the three
            // decimals come out right.
            std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%06.3fZ",
                          parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour,
                          parts.tm_min, parts.tm_sec + (t - std::floor(t)));
            found = found || expected == text;
        }
        // The search runs one way: times of ours that gpsd does not report are no failure.
        EXPECT_TRUE(found) << expected;
    }
}

}  // namespace
