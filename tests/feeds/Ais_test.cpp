// The AIS decoder on generated payloads: slots per layout, texts, the
// fixed messages of rejected payloads, fragments joined only to their own
// message, and datagrams drained on a loopback socket.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "feeds/Ais.h"
#include "kelp/Socket.h"
#include "tests/support/LoopbackPort.h"
#include "tests/support/TempFolder.h"

#include "tests/feeds/NmeaSentences.h"

namespace {

using nmea::BitWriter;
using nmea::CerrCapture;
using nmea::sentence;

struct Decoded {
    int type;
    std::vector<AisSlot> slots;
    std::vector<std::string> texts;
    bool ownShip;
};

class AisTest : public ::testing::Test {
protected:
    AisTest() : ais(std::filesystem::path()) {
        ais.setMessageHandler([this](int type, const AisMessage& message, bool ownShip) {
            Decoded item{type, {}, {}, ownShip};
            for (int i = 0; i < message.count; ++i) {
                item.slots.push_back(message.slots[i]);
                item.texts.push_back(message.slots[i].kind == AisSlot::Text ? message.slots[i].text
                                                                            : "");
            }
            decoded.push_back(item);
        });
    }
    int feed(const std::string& text) {
        std::vector<char> line(text.begin(), text.end());
        line.push_back('\0');
        return ais.handleSentence(line.data());
    }
    void feedAll(const std::vector<std::string>& sentences) {
        for (const std::string& text : sentences)
            feed(text);
    }
    int decode(const std::string& payload) { return ais.decodePayload(payload.c_str(), message); }

    Ais ais;
    AisMessage message;
    std::vector<Decoded> decoded;
};

TEST_F(AisTest, PositionReportFillsItsFieldsAndTheCommunicationState) {
    const BitWriter bits = nmea::positionReport(123456789, -70.5, 41.25, 123, 2705, 270);
    EXPECT_EQ(bits.armour().size(), 28u);
    EXPECT_EQ(feed(nmea::aivdm(bits)[0]), Ais::VDM);
    ASSERT_EQ(decoded.size(), 1u);
    const Decoded& report = decoded[0];
    EXPECT_EQ(report.type, 1);
    EXPECT_FALSE(report.ownShip);
    // 15 fields, then the SOTDMA selector, sync state, time-out 1 and the
    // UTC hour, minute and two bits.
    ASSERT_EQ(report.slots.size(), 21u);
    const std::uint32_t expected[21] = {1,   0,  123456789, 0,  0xFB, 123, 1,
                                        static_cast<std::uint32_t>(-42300000) & 0xFFFFFFF,
                                        24750000, 2705, 270, 30, 0, 0, 0, 0, 0, 1, 12, 34, 0};
    for (int i = 0; i < 21; ++i)
        EXPECT_EQ(report.slots[i].number, expected[i]) << "slot " << i;
    // Own-ship reports say so.
    feed(nmea::aivdm(bits.armour(), 0, 'B', 0, 60, "AIVDO")[0]);
    ASSERT_EQ(decoded.size(), 2u);
    EXPECT_TRUE(decoded[1].ownShip);
}

TEST_F(AisTest, SlotsPerLayout) {
    struct Case {
        const char* what;
        BitWriter bits;
        int type;
        std::size_t slots;
    };
    BitWriter ack;  // type 7 with one acknowledgement
    ack.put(7, 6).put(0, 2).put(111111111, 30).put(0, 2).put(222222222, 30).put(1, 2);
    BitWriter ack2 = ack;
    ack2.put(333333333, 30).put(2, 2);
    BitWriter itdma;  // type 3
    itdma.put(3, 6).put(0, 2).put(5, 30).put(0, 4).put(0, 8).put(0, 10).put(0, 1);
    itdma.put(0, 28).put(0, 27).put(0, 12).put(0, 9).put(0, 6).put(0, 4).put(0, 1).put(0, 1);
    itdma.put(1, 2).put(100, 13).put(2, 3).put(1, 1);
    BitWriter classB;  // type 18, ITDMA selected in the message
    classB.put(18, 6).put(0, 2).put(6, 30).put(0, 8).put(55, 10).put(0, 1).put(0, 28);
    classB.put(0, 27).put(0, 12).put(511, 9).put(0, 6).put(0, 4).put(0, 4).put(0, 1);
    classB.put(1, 1).put(0, 2).put(7, 13).put(1, 3).put(0, 1);
    BitWriter binary;  // type 8, DAC 1 FI 40 (index 9): two fields
    binary.put(8, 6).put(0, 2).put(7, 30).put(0, 2).put(1, 10).put(40, 6).put(1234, 13).put(5, 3);
    BitWriter safety;  // type 14 with a short text
    safety.put(14, 6).put(0, 2).put(8, 30).put(0, 2).text("HELLO", 5);
    BitWriter base;  // type 4
    base.put(4, 6).put(0, 2).put(9, 30).put(2024, 14).put(3, 4).put(8, 5).put(12, 5).put(0, 6);
    base.put(0, 6).put(1, 1).put(0, 28).put(0, 27).put(1, 4).put(0, 10).put(0, 1);
    base.put(0, 2).put(0, 3).put(77, 14);
    const Case cases[] = {
        {"one acknowledgement", ack, 7, 6},
        {"two acknowledgements", ack2, 7, 8},
        {"ITDMA", itdma, 3, 15 + 5},
        {"class B, state read", classB, 18, 14 + 5},
        {"DAC 1 binary", binary, 8, 5},
        {"safety text", safety, 14, 5},
        {"base station", base, 4, 15 + 4},
    };
    for (const Case& item : cases) {
        decoded.clear();
        feed(nmea::aivdm(item.bits)[0]);
        ASSERT_EQ(decoded.size(), 1u) << item.what;
        EXPECT_EQ(decoded[0].type, item.type) << item.what;
        EXPECT_EQ(decoded[0].slots.size(), item.slots) << item.what;
    }
    EXPECT_EQ(decode(binary.armour()), 8);
    ASSERT_EQ(message.slots[4].kind, AisSlot::Binary);
    ASSERT_EQ(message.binary.count, 4);
    EXPECT_EQ(message.binary.slots[0].number, 1u);
    EXPECT_EQ(message.binary.slots[1].number, 40u);
    EXPECT_EQ(message.binary.slots[2].number, 1234u);
    EXPECT_EQ(decode(safety.armour()), 14);
    EXPECT_STREQ(message.slots[4].text, "HELLO");
}

TEST_F(AisTest, StaticDataFromTwoFragmentsHasTextsWithoutTrailingAts) {
    const BitWriter bits = nmea::staticReport(123456789, "AB1234", "SEA STAR", "BOSTON");
    const std::vector<std::string> parts = nmea::aivdm(bits, 'A', 3);
    ASSERT_EQ(parts.size(), 2u);
    feed(parts[0]);
    EXPECT_TRUE(decoded.empty());
    feed(parts[1]);
    ASSERT_EQ(decoded.size(), 1u);
    EXPECT_EQ(decoded[0].type, 5);
    ASSERT_EQ(decoded[0].slots.size(), 21u);
    EXPECT_EQ(decoded[0].texts[5], "AB1234");
    EXPECT_EQ(decoded[0].texts[6], "SEA STAR");
    EXPECT_EQ(decoded[0].texts[18], "BOSTON");
    EXPECT_EQ(decoded[0].slots[4].number, 9876543u);
}

TEST_F(AisTest, RejectedPayloadsSayWhy) {
    struct Case {
        std::string payload;
        std::string message;
    };
    BitWriter type25;
    type25.put(25, 6).put(0, 2).put(1, 30);
    BitWriter otherDac;
    otherDac.put(8, 6).put(0, 2).put(7, 30).put(0, 2).put(235, 10).put(10, 6).put(0, 30);
    BitWriter unknownFi;
    unknownFi.put(8, 6).put(0, 2).put(7, 30).put(0, 2).put(1, 10).put(12, 6);
    const std::string shortReport =
        nmea::positionReport(1, 0, 0, 0, 0, 0).armour().substr(0, 26);
    const Case cases[] = {
        {"", "Empty AIS packet!\n"},
        {"x123", "Invalid AIS byte 120\n"},
        // Outside the armour alphabet, though c - 48 would fit six bits.
        {"1X" + std::string(20, '0'), "Invalid AIS byte 88\n"},
        {"1" + std::string(8, '0') + "_", "Invalid AIS byte 95\n"},
        {"1 ", "Invalid AIS byte 32\n"},
        {type25.armour(), "Type 25 encountered\n"},
        {otherDac.armour(), "Unrecognized binary message (DAC = 235; FI = 10)\n"},
        {unknownFi.armour(), "Unrecognized binary message (DAC = 1; FI = 12)\n"},
        // Cut inside its communication state.
        {shortReport, ""},
    };
    for (const Case& item : cases) {
        CerrCapture errors;
        EXPECT_EQ(decode(item.payload), -1) << item.payload;
        EXPECT_EQ(errors.text(), item.message) << item.payload;
    }
}

TEST_F(AisTest, FragmentsJoinOnlyTheirOwnMessage) {
    const BitWriter first = nmea::staticReport(111111111, "FIRST", "ONE", "HERE");
    const BitWriter second = nmea::staticReport(222222222, "SECOND", "TWO", "THERE");
    const auto a = nmea::aivdm(first, 'A', 1);
    const auto b = nmea::aivdm(second, 'B', 2);
    CerrCapture errors;
    // Interleaved on two channels, both complete.
    feedAll({a[0], b[0], a[1], b[1]});
    ASSERT_EQ(decoded.size(), 2u);
    EXPECT_EQ(decoded[0].slots[2].number, 111111111u);
    EXPECT_EQ(decoded[1].slots[2].number, 222222222u);
    EXPECT_EQ(errors.text(), "");

    decoded.clear();
    // A lone second part, a second part of another sequence id, and a
    // first part that replaces a stale one.
    const auto other = nmea::aivdm(second, 'A', 7);
    feedAll({a[1], a[0], other[1], a[0], a[1]});
    ASSERT_EQ(decoded.size(), 1u);
    EXPECT_EQ(decoded[0].slots[2].number, 111111111u);
    EXPECT_EQ(errors.text(),
              "Lone AIS fragment dropped\nLone AIS fragment dropped\n"
              "Incomplete AIS message dropped\n");

    // Out of order: three parts, the third before the second.
    errors.clear();
    decoded.clear();
    const auto three = nmea::aivdm(first, 'A', 4, 25);
    ASSERT_EQ(three.size(), 3u);
    feedAll({three[0], three[2], three[1]});
    EXPECT_TRUE(decoded.empty());
    EXPECT_EQ(errors.text(),
              "AIS fragment out of order: message dropped\nLone AIS fragment dropped\n");

    // Over-long: joined payloads beyond the assembly are dropped.
    errors.clear();
    const auto longParts = nmea::aivdm(std::string(200, '0'), 0, 'A', 5, 60);
    feedAll(longParts);
    EXPECT_TRUE(decoded.empty());
    EXPECT_NE(errors.text().find("AIS message too long dropped\n"), std::string::npos);
}

TEST_F(AisTest, OtherLinesAreEchoedAndTimeRecordsAreNot) {
    CerrCapture errors;
    EXPECT_EQ(feed("@TQTIM,12.5"), 0);
    EXPECT_EQ(feed(sentence("AIALR,120000.00,001,V,V,AIS: test")), Ais::ALR);
    EXPECT_EQ(feed("garbage line"), -1);
    EXPECT_EQ(errors.text(), "garbage line\n");
    EXPECT_TRUE(decoded.empty());
}

// An AIS source whose drain budget a test may widen: with a budget no
// machine's load uses up, a poll ends because nothing more is waiting, so
// what one poll takes does not depend on how busy the machine is.
class DrainingAis : public Ais {
public:
    using Ais::Ais;
    using Ais::setDrainBudget;
    static constexpr double unhurried = 60.0;
};

// Two sentences in one datagram, fifty datagrams: one poll takes every
// datagram that waits (and stops once none does), every sentence of each is
// handled; with the source's own budget, however loaded the machine, no
// sentence is lost and a poll takes at least one datagram.
TEST_F(AisTest, DatagramsAreDrainedAndEverySentenceIsHandled) {
    for (const bool ownBudget : {false, true}) {
        SCOPED_TRACE(ownBudget ? "the source's own budget" : "an unhurried budget");
        DrainingAis source("127.0.0.1", 0, true, std::string());
        ASSERT_TRUE(source.isOpen());
        if (!ownBudget)
            source.setDrainBudget(DrainingAis::unhurried);
        int count = 0;
        source.setMessageHandler([&](int type, const AisMessage&, bool) { count += type == 1; });
        const kelp::Socket::Address target("127.0.0.1",
                                           static_cast<std::uint16_t>(source.getLocalPort()));
        kelp::UDPSocket sender;
        sender.Bind(kelp::Socket::Address("127.0.0.1", 0));
        for (int i = 0; i < 50; ++i) {
            const std::string datagram =
                nmea::aivdm(nmea::positionReport(1000 + i, 1, 2, 3, 4, 5))[0] + "\r\n" +
                nmea::aivdm(nmea::positionReport(2000 + i, 1, 2, 3, 4, 5))[0] + "\r\n";
            sender.SendTo(datagram.data(), datagram.size(), target);
        }
        ASSERT_TRUE(awaitLoopbackDelivery());
        source.poll(false);
        if (!ownBudget) {
            EXPECT_EQ(count, 100);
            continue;
        }
        EXPECT_GE(count, 2);
        for (int polls = 1; polls < 50 && count < 100; ++polls)
            source.poll(false);
        EXPECT_EQ(count, 100);
    }
}

// A FIFO (or a serial line) is drained as a socket is: what has arrived is
// decoded by the next poll, not a sentence a poll, whatever the budget (one
// read takes it all); a regular file within the budget, so with an
// unhurried one a poll reads it to its end, and with the source's own the
// polls take more than a line each and lose none.
TEST_F(AisTest, FifosAndFilesAreDrainedAsSocketsAre) {
    const TempFolder folder("ais_drain_");
    std::string sentences;
    for (int i = 0; i < 500; ++i)
        sentences += nmea::aivdm(nmea::positionReport(1000 + i, 1, 2, 3, 4, 5))[0] + "\r\n";
    folder.write("feed.nmea", sentences);
    int made = 0;
    for (const bool fifo : {true, false}) {
        for (const bool ownBudget : {false, true}) {
            SCOPED_TRACE(std::string(fifo ? "FIFO" : "regular file") +
                         (ownBudget ? ", the source's own budget" : ", an unhurried budget"));
            std::string path = (folder.path / "feed.nmea").string();
            if (fifo) {
                path = (folder.path / ("feed" + std::to_string(++made) + ".fifo")).string();
                ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
            }
            DrainingAis source{std::filesystem::path(path)};
            ASSERT_TRUE(source.isOpen());
            if (!ownBudget)
                source.setDrainBudget(DrainingAis::unhurried);
            int count = 0;
            source.setMessageHandler([&](int type, const AisMessage&, bool) { count += type == 1; });
            FILE* writer = fifo ? std::fopen(path.c_str(), "w") : nullptr;
            if (fifo) {
                ASSERT_NE(writer, nullptr);
                std::fputs(sentences.c_str(), writer);
                std::fflush(writer);
            }
            int polls = 1;
            source.poll(false);
            if (fifo || !ownBudget) {
                EXPECT_EQ(count, 500);
            } else {
                for (; polls < 500 && count < 500; ++polls)
                    source.poll(false);
                EXPECT_EQ(count, 500);
                EXPECT_LT(polls, 500);
            }
            if (writer)
                std::fclose(writer);
        }
    }
}

}  // namespace
