// The view-synchronisation datagram: its bytes and how a slave reads them.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "engine/remote/ViewDatagram.h"

namespace {

// Checks the bytes that views and held sets encode to, and what a slave makes of them. Fixed
// samples are encoded, some then damaged by hand, and passed to SyncMessage::decode, which answers
// View, Held, Nothing or Refused with a reason. The tests pin byte offsets as well as round trips,
// so a layout changed alike in encode and decode still fails here. Each test builds its samples
// afresh and shares no state with the others.
ViewDatagram sample() {
    ViewDatagram view;
    const double values[] = {1000.25, -2000.5, -12.0, 350.0, 10.0, -5.0, 0.001, 3.0, 2.0, -7.5};
    std::memcpy(view.values, values, sizeof values);
    return view;
}

TEST(ViewDatagram, EncodesTagThenTenLittleEndianDoubles) {
    const std::string bytes = sample().encode();
    // ASSERT rather than EXPECT: the reads below reach byte 87, the last of 8 + 10 * 8, and must
    // not run on a shorter string.
    ASSERT_EQ(bytes.size(), 88u);
    EXPECT_EQ(bytes[0], 10);
    EXPECT_EQ(bytes.substr(1, 7), std::string(7, '\0'));
    // 1000.25 is 0x408F420000000000; low byte first.
    const unsigned char x[8] = {0, 0, 0, 0, 0, 0x42, 0x8f, 0x40};
    EXPECT_EQ(std::memcmp(bytes.data() + 8, x, 8), 0);
    for (int i = 0; i < ViewDatagram::VALUE_COUNT; ++i) {
        double value;
        std::memcpy(&value, bytes.data() + 8 + 8 * i, 8);  // this machine is little-endian
        EXPECT_EQ(value, sample().values[i]) << i;
    }
}

// Passes the size along with the bytes, since a datagram holds zero bytes and cannot end at the
// first one.
SyncMessage decodeBytes(const std::string& bytes) {
    return SyncMessage::decode(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

const char* const polarElement =
    "<Projection name=\"POLAR.NORTH\" type=\"Polar\" parameters=\"0 90 0 0\"/>";

HeldSet heldSample() {
    HeldSet held;
    // Eight different bytes, so that any two swapped in encoding show up.
    held.run = 0x0102030405060708ull;
    held.clears = 3;
    held.projection = polarElement;
    // The second path is 6 + 400 + 4 = 410 bytes, a length that does not fit in one byte; the
    // third has a two-byte UTF-8 character, blanks, braces and brackets, which must come back
    // unchanged.
    held.paths = {"/data/survey/a.tqx", "/data/" + std::string(400, 'p') + ".tqx",
                  "/data/d\xc3\xa9mo/with blank {and} [brackets].dxf"};
    return held;
}

TEST(ViewDatagram, DecodesViewsAndIgnoresOtherTaggedLengths) {
    const std::string view = sample().encode();
    SyncMessage message = decodeBytes(view);
    ASSERT_EQ(message.kind, SyncMessage::View);
    EXPECT_TRUE(message.view.sameAs(sample()));

    // A view's tag with a length other than 88 is passed over as Nothing, not Refused; so is an
    // empty datagram.
    EXPECT_EQ(decodeBytes(view.substr(0, 87)).kind, SyncMessage::Nothing);
    EXPECT_EQ(decodeBytes(view + "x").kind, SyncMessage::Nothing);
    EXPECT_EQ(decodeBytes(std::string(1, '\n')).kind, SyncMessage::Nothing);
    EXPECT_EQ(decodeBytes("").kind, SyncMessage::Nothing);
}

TEST(ViewDatagram, AHeldSetCarriesTheProjectionWithThePathsAndReadsBackWhole) {
    const HeldSet held = heldSample();
    const std::string bytes = held.encode();
    ASSERT_EQ(bytes.size(), held.encodedSize());
    // Tag, version, two zero bytes, the run and the clears low byte first.
    EXPECT_EQ(bytes.substr(0, 4), std::string("\x0c\x01\x00\x00", 4));
    EXPECT_EQ(bytes.substr(4, 8), "\x08\x07\x06\x05\x04\x03\x02\x01");
    EXPECT_EQ(bytes.substr(12, 4), std::string("\x03\x00\x00\x00", 4));
    const SyncMessage message = decodeBytes(bytes);
    ASSERT_EQ(message.kind, SyncMessage::Held) << message.reason;
    EXPECT_EQ(message.held.run, held.run);
    EXPECT_EQ(message.held.clears, held.clears);
    EXPECT_EQ(message.held.projection, held.projection);
    EXPECT_EQ(message.held.paths, held.paths);

    // None held, no projection: the clears alone.
    HeldSet empty;
    empty.clears = 1;
    ASSERT_EQ(empty.encode().size(), HeldSet::emptySize);
    EXPECT_EQ(decodeBytes(empty.encode()).kind, SyncMessage::Held);
    // The longest path that opens anywhere.
    HeldSet longest;
    // The slash counts too: this is exactly maxPath bytes, the longest still accepted.
    longest.paths = {"/" + std::string(HeldSet::maxPath - 1, 'q')};
    EXPECT_EQ(decodeBytes(longest.encode()).kind, SyncMessage::Held);
}

TEST(ViewDatagram, RefusesHeldSetsWhoseLengthsOrPathsCannotBeTrusted) {
    const std::string good = heldSample().encode();
    // Offsets: the projection's length at 16, its text from 18, then the
    // count of paths and the first path's length.
    const std::size_t projectionLength = std::strlen(polarElement);
    const std::size_t countAt = HeldSet::headerSize + projectionLength;
    // Overwrites bytes in place and keeps the length, so the offsets after the change stay valid
    // and only the one field is wrong.
    const auto with = [&](std::size_t at, std::string bytes) {
        std::string changed = good;
        changed.replace(at, bytes.size(), bytes);
        return changed;
    };
    // encode() writes these sets as they are; it is decode that must refuse them.
    HeldSet relative;
    relative.paths = {"data/a.tqx"};
    HeldSet tooLong;
    tooLong.paths = {"/" + std::string(HeldSet::maxPath, 'q')};
    HeldSet nul;
    // The explicit 13 keeps the NUL and what follows it; a plain literal would end at "/data/a".
    nul.paths = {std::string("/data/a\0b.tqx", 13)};
    HeldSet emptyPath;
    emptyPath.paths = {"", "/data/a.tqx"};
    struct Case {
        const char* what;
        std::string bytes;
        const char* reason;
    } cases[] = {
        {"header cut", good.substr(0, HeldSet::emptySize - 1), "shorter than its header"},
        {"another version", with(1, "\x02"), "version 2"},
        {"reserved bytes", with(2, "\x01"), "reserved"},
        {"projection past the end", with(16, "\xff\x7f"), "runs past its end"},
        {"projection NUL", with(20, std::string(1, '\0')), "NUL"},
        {"more paths than bytes", with(countAt, "\xff\xff"), "more than its bytes hold"},
        {"path past the end", good.substr(0, good.size() - 1), "path of"},
        {"bytes after", good + "x", "after its last path"},
        {"relative path", relative.encode(), "not absolute"},
        {"path too long", tooLong.encode(), "path of 4096 bytes"},
        {"path NUL", nul.encode(), "NUL"},
        {"empty path", emptyPath.encode(), "path of 0 bytes"},
        // What a master of an earlier version sent, each alone.
        {"path alone", "/data/survey/a.tqx", "earlier version"},
        {"projection alone", std::string("\v") + polarElement, "earlier version"},
        {"unknown kind", "junk", "first byte is 106"},
    };
    // Looks for a part of the reason, so that a case refused by some other check than the one it
    // is meant for fails.
    for (const Case& c : cases) {
        const SyncMessage message = decodeBytes(c.bytes);
        EXPECT_EQ(message.kind, SyncMessage::Refused) << c.what;
        EXPECT_NE(message.reason.find(c.reason), std::string::npos) << c.what << ": " << message.reason;
    }
}

TEST(ViewDatagram, RefusesAViewThatIsNoPlace) {
    for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        ViewDatagram view = sample();
        // Tag and length stay those of a proper view, so only the value itself can lead to the
        // refusal.
        view.values[ViewDatagram::SCALE] = bad;
        const std::string bytes = view.encode();
        const SyncMessage message =
            SyncMessage::decode(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
        EXPECT_EQ(message.kind, SyncMessage::Refused);
        EXPECT_NE(message.reason.find("scale"), std::string::npos) << message.reason;
    }
}

TEST(ViewDatagram, SameViewMeansEveryDoubleEqual) {
    ViewDatagram a = sample();
    ViewDatagram b = sample();
    EXPECT_TRUE(a.sameAs(b));
    for (int i = 0; i < ViewDatagram::VALUE_COUNT; ++i) {
        ViewDatagram changed = sample();
        // The nearest double above: a comparison with any tolerance would miss the change.
        changed.values[i] = std::nextafter(changed.values[i], 1e300);
        EXPECT_FALSE(a.sameAs(changed)) << i;
    }
    // NaN is unequal to itself under ==, yet two views holding the same NaN must count as the
    // same.
    a.values[0] = b.values[0] = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE(a.sameAs(b));
}

}  // namespace
