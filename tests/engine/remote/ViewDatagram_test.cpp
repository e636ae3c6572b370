// The view-synchronisation datagram: its bytes and how a slave reads them.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "engine/remote/ViewDatagram.h"

namespace {

ViewDatagram sample() {
    ViewDatagram view;
    const double values[] = {1000.25, -2000.5, -12.0, 350.0, 10.0, -5.0, 0.001, 3.0, 2.0, -7.5};
    std::memcpy(view.values, values, sizeof values);
    return view;
}

TEST(ViewDatagram, EncodesTagThenTenLittleEndianDoubles) {
    const std::string bytes = sample().encode();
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

TEST(ViewDatagram, DecodesViewsPathsProjectionsAndIgnoresOtherTaggedLengths) {
    const std::string view = sample().encode();
    const auto decode = [](const std::string& bytes) {
        return SyncMessage::decode(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    };
    SyncMessage message = decode(view);
    ASSERT_EQ(message.kind, SyncMessage::View);
    EXPECT_TRUE(message.view.sameAs(sample()));

    EXPECT_EQ(decode(view.substr(0, 87)).kind, SyncMessage::Nothing);
    EXPECT_EQ(decode(view + "x").kind, SyncMessage::Nothing);
    EXPECT_EQ(decode(std::string(1, '\n')).kind, SyncMessage::Nothing);
    EXPECT_EQ(decode("").kind, SyncMessage::Nothing);

    const std::string longPath = "/data/" + std::string(400, 'p') + ".tqx";
    message = decode(longPath);
    ASSERT_EQ(message.kind, SyncMessage::Path);
    EXPECT_EQ(message.path, longPath);  // whole, not cut at 255 bytes

    message = decode(std::string("/data/a\0b.tqx", 13));
    EXPECT_EQ(message.kind, SyncMessage::Refused);
    EXPECT_NE(message.reason.find("NUL"), std::string::npos);

    // Tagged 11: the master's projection, its text after the tag.
    const std::string element = "<Projection name=\"POLAR.NORTH\" type=\"Polar\" parameters=\"0 90 0 0\"/>";
    message = decode("\v" + element);
    ASSERT_EQ(message.kind, SyncMessage::Projection);
    EXPECT_EQ(message.projection, element);
    EXPECT_EQ(decode("\v").kind, SyncMessage::Nothing);
    message = decode(std::string("\v<Projection\0/>", 16));
    EXPECT_EQ(message.kind, SyncMessage::Refused);
    EXPECT_NE(message.reason.find("projection"), std::string::npos);
}

TEST(ViewDatagram, RefusesAViewThatIsNoPlace) {
    for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        ViewDatagram view = sample();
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
        changed.values[i] = std::nextafter(changed.values[i], 1e300);
        EXPECT_FALSE(a.sameAs(changed)) << i;
    }
    a.values[0] = b.values[0] = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE(a.sameAs(b));
}

}  // namespace
