/*
 * Drives a Clut colour table through look-ups, drawing, loading, saving, editing and display in a
 * Tcl editor, and compares the outcome with fixed colours and numbers. Each test first requires
 * the offscreen GL context and then makes its own Clut, which starts with 29 built-in entries
 * until a load, reset or Clear replaces them. The drawing tests keep one order: beginFrame, bind
 * or bindGenerated, geometry, unbind, then readPixel. The blend threshold and the internal
 * mediator outlive a single table, so tests that touch them put them back.
 */
#include "textures/Clut.h"

#include "engine/events/EventType.h"
#include "engine/events/InputMediator.h"
#include "engine/events/Interactor.h"

#include "TextureTestSupport.h"
#include "tests/support/FileText.h"
#include "tests/support/ReplacingWrites.h"

#include <gtest/gtest.h>
#include <tcl.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

namespace {

class ClutTest : public OffscreenGLSuite {};

// Alpha defaults to opaque, so an expectation spells it out only where transparency matters.
Rgba colourOf(int r, int g, int b, int a = 255) { return {r, g, b, a}; }

// Counts the clutChanged events the internal mediator is offered.
class ClutChangedCounter : public Interactor {
public:
    ClutChangedCounter() : Interactor(0) { InputMediator::getInternal()->push(this); }
    // Must match the push in the constructor: the counter lives on a test's stack, and the
    // mediator would otherwise keep a pointer to a dead object.
    ~ClutChangedCounter() override { InputMediator::getInternal()->remove(this); }
    int HandleInput(int type, Event* event) override {
        if (type == getClutChangedEventType()) {
            ++count;
            // Keeps the pointer the event carries, so that a test can tell which table raised it
            // and not only that some table did.
            table = event->data.asPointer();
        }
        return 0;
    }
    int count = 0;
    void* table = nullptr;
};

}  // namespace

TEST_F(ClutTest, BuiltInDefaultAndItsLookUps) {
    REQUIRE_OFFSCREEN_GL(*gl);
    Clut clut;
    EXPECT_EQ(clut.count(), 29);
    EXPECT_EQ(clut.getMin(), -6000.0f);
    EXPECT_EQ(clut.getMax(), 9000.0f);
    EXPECT_EQ(clut.getRange(), 15000.0f);
    EXPECT_EQ(clut.getType(), TextureMap::CLUT);
    EXPECT_EQ(clut.getEnvMode(), GLenum(GL_MODULATE));

    // Value 0 lies inside entry 0's step: it must not read entry 50.
    ASSERT_NE(clut.getColor(0.0), nullptr);
    EXPECT_EQ(rgbaOf(clut.getColor(0.0)), colourOf(161, 255, 230));
    EXPECT_EQ(rgbaOf(clut.getColor(-5.0)), colourOf(161, 255, 230));
    EXPECT_EQ(rgbaOf(clut.getColor(-6000.0)), colourOf(17, 10, 59));
    EXPECT_EQ(rgbaOf(clut.getColor(9000.0)), colourOf(220, 220, 220));
    EXPECT_EQ(rgbaOf(clut.getColor(4500.0)), colourOf(220, 220, 220));
    EXPECT_EQ(rgbaOf(clut.getColor(1900.0)), colourOf(98, 71, 24));
    const int w = clut.getTextureWidth();
    // Guards the division below, where a width of 1 would divide by zero.
    ASSERT_GT(w, 1);
    // The first texel stands for the minimum and the last for the maximum, so w texels leave w - 1
    // gaps over the range of 15000.
    const double texel = 15000.0 / (w - 1);
    // The look-up tolerates values slightly outside the range: half a texel beyond an end still
    // gives a colour, while just over one texel beyond gives null.
    EXPECT_EQ(clut.getColor(-6000.0 - texel * 1.01), nullptr);
    EXPECT_EQ(clut.getColor(9000.0 + texel * 1.01), nullptr);
    EXPECT_NE(clut.getColor(-6000.0 - texel * 0.5), nullptr);
    EXPECT_EQ(clut.getColor(NAN), nullptr);
    EXPECT_EQ(clut.getColor(INFINITY), nullptr);
    // Finite, but far past any integer texel index, so it has to be turned away before a
    // conversion to int.
    EXPECT_EQ(clut.getColor(1e300), nullptr);
}

TEST_F(ClutTest, OneEntryTableColoursEveryValue) {
    REQUIRE_OFFSCREEN_GL(*gl);
    Clut clut;
    clut.reset();
    EXPECT_EQ(clut.count(), 1);
    EXPECT_EQ(clut.getRange(), 0.0f);
    // With a range of 0 a plain 1 / range would be infinite and would spoil every coordinate
    // scaled by it.
    EXPECT_TRUE(std::isfinite(clut.getInvRange()));
    for (double v : {-1e6, 0.0, 42.0})
        EXPECT_EQ(rgbaOf(clut.getColor(v)), colourOf(0, 0, 255)) << v;

    // Drawn, every height takes the colour too.
    beginFrame(0, 0, 64, 64);
    const double origin[3] = {0, 0, 0};
    // The origin is zero here, so the height drawn below, 1234, is also the value looked up.
    clut.bindGenerated(origin);
    drawRect(0, 0, 64, 64, 1234.0);
    clut.unbind();
    EXPECT_EQ(readPixel(32, 32), colourOf(0, 0, 255));
}

TEST_F(ClutTest, ColoursDrawnEqualColoursLookedUp) {
    REQUIRE_OFFSCREEN_GL(*gl);
    Clut clut;
    // A non-zero z shows that the origin is really added: the value 777 is drawn at z = 527 and
    // must be coloured as 527 + 250. The x and y parts must make no difference to the colour.
    const double origin[3] = {500.0, -300.0, 250.0};
    // Close neighbours such as 49 and 51, or 3999 and 4001, would expose a drawing path that
    // rounds to another texel than getColor does.
    for (double v : {-5990.0, -5000.0, -4999.0, -26.0, -5.0, 0.0, 1.0, 49.0, 51.0, 777.0,
                     3999.0, 4001.0, 8990.0, 9000.0}) {
        beginFrame(0, 0, 64, 64);
        clut.bindGenerated(origin);
        // Object coordinates: z + origin z = v.
        drawRect(0, 0, 64, 64, v - origin[2]);
        clut.unbind();
        const unsigned char* expected = clut.getColor(v);
        // Stops the test on null, because rgbaOf reads through the pointer in the checks that
        // follow.
        ASSERT_NE(expected, nullptr) << v;
        EXPECT_EQ(readPixel(32, 32), rgbaOf(expected)) << "height " << v;

        // Coordinates the object gives itself reach the same texel.
        beginFrame(0, 0, 64, 64);
        clut.bind();
        glBegin(GL_QUADS);
        // One call serves all four corners: GL keeps the current texture coordinate until it is
        // set again, so the whole quad samples a single texel.
        clut.texCoord(v);
        glVertex2d(0, 0);
        glVertex2d(64, 0);
        glVertex2d(64, 64);
        glVertex2d(0, 64);
        glEnd();
        clut.unbind();
        EXPECT_EQ(readPixel(32, 32), rgbaOf(expected)) << "texCoord " << v;
    }
    // Beyond the ends the texture clamps to the end colours.
    for (auto [v, colour] : {std::pair{-20000.0, colourOf(17, 10, 59)},
                             std::pair{10000.0, colourOf(220, 220, 220)}}) {
        beginFrame(0, 0, 64, 64);
        clut.bindGenerated(origin);
        // Out here drawing and look-up part ways: the height -20000 is still painted in the lowest
        // colour, though getColor gives null for values that far outside.
        drawRect(0, 0, 64, 64, v - origin[2]);
        clut.unbind();
        EXPECT_EQ(readPixel(32, 32), colour) << v;
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(ClutTest, UnbindRestoresTheStateItChanged) {
    REQUIRE_OFFSCREEN_GL(*gl);
    Clut clut;
    GLint depthBefore = 0;
    glGetIntegerv(GL_TEXTURE_STACK_DEPTH, &depthBefore);
    const double origin[3] = {0, 0, 0};
    // The first pass uses bind and the second bindGenerated. Both must push exactly one texture
    // matrix, since the same unbind pops it for either.
    for (int generated = 0; generated < 2; ++generated) {
        if (generated)
            clut.bindGenerated(origin);
        else
            clut.bind();
        GLint depth = 0;
        glGetIntegerv(GL_TEXTURE_STACK_DEPTH, &depth);
        EXPECT_EQ(depth, depthBefore + 1);
        clut.unbind();
        GLint alphaFunc = 0, src = 0, dst = 0, mode = 0;
        glGetIntegerv(GL_ALPHA_TEST_FUNC, &alphaFunc);
        glGetIntegerv(GL_BLEND_SRC, &src);
        glGetIntegerv(GL_BLEND_DST, &dst);
        glGetIntegerv(GL_MATRIX_MODE, &mode);
        glGetIntegerv(GL_TEXTURE_STACK_DEPTH, &depth);
        // The expected values from here on are GL's own initial state, so unbind has to return to
        // these defaults after either kind of bind.
        EXPECT_EQ(alphaFunc, GL_ALWAYS);
        EXPECT_EQ(src, GL_ONE);
        EXPECT_EQ(dst, GL_ZERO);
        EXPECT_EQ(mode, GL_MODELVIEW);
        EXPECT_EQ(depth, depthBefore);
        EXPECT_FALSE(glIsEnabled(GL_TEXTURE_1D));
        EXPECT_FALSE(glIsEnabled(GL_TEXTURE_GEN_S));
        EXPECT_FALSE(glIsEnabled(GL_ALPHA_TEST));
    }
}

TEST_F(ClutTest, BlendThresholdHidesTexelsOfAlphaAtMostIt) {
    REQUIRE_OFFSCREEN_GL(*gl);
    ScratchDir dir;
    Clut clut;
    // The two alphas lie on either side of the threshold of 0.5: 127 / 255 is about 0.498 and 128
    // / 255 about 0.502.
    clut.setFileName(dir.file("alpha.clut", "clut2.0\n0 255 0 0 127\n10 0 255 0 128\ndone\n"));
    ASSERT_EQ(clut.Load(), 0);
    TextureMap::setTransparentBlendThreshold(0.5f);
    const double origin[3] = {0, 0, 0};
    beginFrame(0, 0, 64, 64);
    clut.bindGenerated(origin);
    drawRect(0, 0, 32, 64, 0.0);   // alpha 127: hidden
    drawRect(32, 0, 64, 64, 10.0); // alpha 128: drawn, blended
    clut.unbind();
    // The threshold is static and shared by all textures, so it goes back to 0 before the checks,
    // or later tests would hide texels too.
    TextureMap::setTransparentBlendThreshold(0.0f);
    EXPECT_EQ(readPixel(16, 32)[0], 0);
    // Blending 255 green at alpha 128 over a frame without green gives 255 * 128 / 255 = 128; the
    // tolerance of 2 allows for rounding.
    EXPECT_NEAR(readPixel(48, 32)[1], 128, 2);
}

TEST_F(ClutTest, FilesOfBothFormsAsTheReaderTakesThem) {
    REQUIRE_OFFSCREEN_GL(*gl);
    ScratchDir dir;
    // The result and the count are checked apart because they can disagree: the line over the cap
    // makes Load return 1, yet the two entries read before it stay. For the low-byte case, 256
    // becomes 0, 257 becomes 1, and both -1 and 511 become 255.
    const struct Case {
        const char* name;
        std::string text;
        int result;
        int count;
        double value;  // an entry to look at
        Rgba colour;
    } cases[] = {
        {"v1 alpha ignored", "clut1.0\n100 255 0 0 7\ndone\n", 0, 1, 100, colourOf(255, 0, 0, 255)},
        {"v2 alpha kept", "clut2.0\n100 255 0 0 7\ndone\n", 0, 1, 100, colourOf(255, 0, 0, 7)},
        {"header anywhere on the line", "# my clut2.0 table\r\n1 1 2 3 4\ndone\n", 0, 1, 1,
         colourOf(1, 2, 3, 4)},
        {"v1 base is no base", "clut1.0\nbase 1 2 3 4\n5 9 9 9 9\ndone\n", 0, 1, 5,
         colourOf(9, 9, 9, 255)},
        {"done inside a word ends", "clut2.0\n1 1 1 1 1\nabandoned\n2 2 2 2 2\ndone\n", 0, 1, 1,
         colourOf(1, 1, 1, 1)},
        {"repeated value replaces", "clut2.0\n50 1 1 1 1\n0 0 0 0 255\n50 7 8 9 10\ndone\n", 0, 2,
         50, colourOf(7, 8, 9, 10)},
        {"colour numbers keep their low byte", "clut2.0\n3 256 257 -1 511\ndone\n", 0, 1, 3,
         colourOf(0, 1, 255, 255)},
        {"non-finite values skipped",
         "clut2.0\nnan 1 1 1 1\ninf 2 2 2 2\n-inf 3 3 3 3\n1e999 4 4 4 4\n7 5 5 5 5\ndone\n", 0, 1,
         7, colourOf(5, 5, 5, 5)},
        {"short and wordy lines skipped", "clut2.0\n\nhello\n1 2 3\n8 1 2 3 4 extra\ndone\n", 0,
         1, 8, colourOf(1, 2, 3, 4)},
        {"long line read whole", "clut2.0\n" + std::string(5000, ' ') + "6 1 2 3 4\ndone\n", 0, 1,
         6, colourOf(1, 2, 3, 4)},
        {"no done line keeps what was read", "clut2.0\n4 4 3 2 1\n", 0, 1, 4,
         colourOf(4, 3, 2, 1)},
        {"a line over the cap keeps what was read before it",
         "clut2.0\n9 1 1 1 1\n4 4 3 2 1\n" + std::string(Clut::kMaxLine + 10, '7') + "\n5 5 5 5 5\n",
         1, 2, 4, colourOf(4, 3, 2, 1)},
        {"header error", "clut3.0\n1 1 1 1 1\ndone\n", 1, 0, 0, {}},
        {"empty file", "", 1, 0, 0, {}},
    };
    for (const Case& c : cases) {
        Clut clut;
        clut.setFileName(dir.file("t.clut", c.text));
        // GoogleTest permits one stderr capture at a time, so each pass must fetch its text before
        // the next pass starts a new one.
        testing::internal::CaptureStderr();
        const int result = clut.Load();
        const std::string errors = testing::internal::GetCapturedStderr();
        EXPECT_EQ(result, c.result) << c.name;
        // A file that opens but has a wrong header, or no content, leaves 0 entries and not the 29
        // built-in ones. Only a file that cannot be opened preserves the old table, as checked
        // after the loop.
        EXPECT_EQ(clut.count(), c.count) << c.name;
        // One side is made a std::string so that the text is compared and not the addresses of two
        // literals.
        if (c.name == std::string("header error")) {
            EXPECT_NE(errors.find("Load error, header error!\n"), std::string::npos);
        }
        if (c.name == std::string("empty file")) {
            EXPECT_NE(errors.find("Load error, can't read file!\n"), std::string::npos);
        }
        if (c.count > 0) {
            ClutEntry* entry = clut.findEntryAtOrAbove(c.value);
            ASSERT_NE(entry, nullptr) << c.name;
            // The search also accepts a higher entry, so the value is compared to prove that the
            // exact one was loaded.
            EXPECT_EQ(entry->value, c.value) << c.name;
            EXPECT_EQ(rgbaOf(entry->rgba), c.colour) << c.name;
        }
    }
    // A file that cannot be opened leaves the table as it was.
    Clut kept;
    kept.setFileName(dir.at("missing.clut"));
    EXPECT_EQ(kept.Load(), 1);
    EXPECT_EQ(kept.count(), 29);
}

// However the file orders its entries, the table holds them by value, the
// later of two equal values winning. (How fast any order loads is
// measured by texture_bench's BM_ClutLoad.)
TEST_F(ClutTest, EntriesInAnyOrderLoadInValueOrder) {
    REQUIRE_OFFSCREEN_GL(*gl);
    ScratchDir dir;
    // Being constexpr, n can be read by the lambdas below without a capture, and only lambdas
    // without captures convert to the plain function pointer of the struct.
    constexpr int n = 2000;
    const struct {
        const char* name;
        int (*value)(int i);  // the value of line i
    } orders[] = {
        {"ascending", [](int i) { return i; }},
        {"descending", [](int i) { return n - 1 - i; }},
        {"one high entry, then ascending", [](int i) { return i == 0 ? n - 1 : i - 1; }},
        {"from both ends inwards", [](int i) { return i % 2 ? n - 1 - i / 2 : i / 2; }},
        {"scattered", [](int i) { return int((i * 7919L) % n); }},
        {"every value twice, the second copy last", [](int i) { return i % (n / 2); }},
    };
    for (const auto& order : orders) {
        std::string text = "clut2.0\n";
        std::map<int, int> lastLine;  // value -> the line that sets it
        for (int i = 0; i < n; ++i) {
            const int v = order.value(i);
            // Overwriting keeps the latest line for a repeated value, which is the rule the table
            // must follow; the map's sorted keys also give the expected order.
            lastLine[v] = i;
            text += std::to_string(v) + " " + std::to_string(i % 256) + " " +
                    std::to_string(i / 256) + " 0 255\n";
        }
        Clut clut;
        clut.setFileName(dir.file("order.clut", text + "done\n"));
        ASSERT_EQ(clut.Load(), 0) << order.name;
        ASSERT_EQ(clut.count(), int(lastLine.size())) << order.name;
        int index = 0;
        for (const auto& [value, line] : lastLine) {
            const ClutEntry* entry = clut.entryAt(index++);
            ASSERT_NE(entry, nullptr) << order.name;
            EXPECT_EQ(entry->value, value) << order.name;
            EXPECT_EQ(rgbaOf(entry->rgba), colourOf(line % 256, line / 256, 0)) << order.name;
        }
        EXPECT_EQ(clut.getMin(), float(lastLine.begin()->first)) << order.name;
        EXPECT_EQ(clut.getMax(), float(lastLine.rbegin()->first)) << order.name;
    }
}

TEST_F(ClutTest, SaveWritesTheSecondFormWithoutTheBase) {
    REQUIRE_OFFSCREEN_GL(*gl);
    ScratchDir dir;
    Clut clut;
    clut.setFileName(dir.file("in.clut", "clut2.0\nbase 255 255 255 200\n-100 0 0 255 255\n"
                                         "0 0 255 0 255\n100 255 0 0 128\ndone\n"));
    ASSERT_EQ(clut.Load(), 0);
    EXPECT_TRUE(clut.hasBaseColour());
    // The base colour is held as fractions of 1, unlike the entries, whose components stay 0 to
    // 255.
    EXPECT_FLOAT_EQ(clut.getBaseColour()[3], 200.0f / 255.0f);
    const std::string out = dir.at("out.clut");
    ASSERT_EQ(clut.Save(out), 0);
    // Values are written with six decimals and colours as integers. The base line is left out,
    // which is why the table loaded back has no base colour.
    EXPECT_EQ(readAll(out), "clut2.0\n-100.000000 0 0 255 255\n0.000000 0 255 0 255\n"
                             "100.000000 255 0 0 128\ndone\n");
    Clut back;
    back.setFileName(out);
    ASSERT_EQ(back.Load(), 0);
    EXPECT_EQ(back.count(), 3);
    EXPECT_FALSE(back.hasBaseColour());
    // A folder that does not exist: refused, nothing written.
    EXPECT_EQ(clut.Save(dir.at("no/such/folder.clut")), 1);
    // Textures save through the one write of the keyword files.
    expectWritesAsAnOrdinaryOpen("Clut::Save", ".clut",
                                 [&clut](const std::string& path) { return clut.Save(path) == 0; });
}

TEST_F(ClutTest, EditingTheTable) {
    REQUIRE_OFFSCREEN_GL(*gl);
    Clut clut;
    clut.Clear();
    // Makes an entry on the heap for insertEntry. The table holds this very pointer, not a copy,
    // as indexOf(top) shows, and the test does not delete it.
    auto entry = [](double v, int r, int g, int b, int a) {
        ClutEntry* e = new ClutEntry;
        e->value = v;
        e->rgba[0] = r;
        e->rgba[1] = g;
        e->rgba[2] = b;
        e->rgba[3] = a;
        return e;
    };
    clut.insertEntry(entry(0, 0, 0, 0, 255));
    ClutEntry* top = entry(100, 200, 100, 50, 255);
    clut.insertEntry(top);
    EXPECT_EQ(clut.indexOf(top), 1);
    // An index of -1 stands for the last entry, while an index past the end gives null.
    EXPECT_EQ(clut.entryAt(-1), top);
    EXPECT_EQ(clut.entryAt(2), nullptr);
    EXPECT_EQ(clut.colourAt(5), nullptr);

    // The capture stays open until the createRange calls are done, to keep anything they print out
    // of the test's output.
    testing::internal::CaptureStderr();
    // A quarter of the way from 0 to 200 is 50. Values outside the table take the colour of the
    // nearest end, so -5 reads the first entry and 500 the last.
    EXPECT_EQ(clut.interpolatedComponent(25, 0), 50);
    EXPECT_EQ(clut.interpolatedComponent(-5, 0), 0);
    EXPECT_EQ(clut.interpolatedComponent(500, 1), 100);
    // Entries closer or farther apart than a float tells (stretched onto a
    // tiny or a huge span) still mix to the colour between.
    for (const double half : {1e-300, 1e308}) {
        // The two halves fail in opposite ways if handled carelessly: 2e-300 becomes 0 as a float,
        // and 1e308 - (-1e308) overflows even a double.
        Clut span;
        span.Clear();
        span.insertEntry(entry(-half, 0, 0, 0, 255));
        span.insertEntry(entry(half, 200, 0, 0, 255));
        EXPECT_EQ(span.interpolatedComponent(0.0, 0), 100) << half;
        // Half of the upper half is three quarters of the whole span, hence 150 of 200.
        EXPECT_EQ(span.interpolatedComponent(half / 2, 0), 150) << half;
        if (half < 1.0) {
            // A span past a double's range is refused for its count.
            EXPECT_TRUE(span.createRange(half, -half, half));
            ASSERT_EQ(span.count(), 3);
            EXPECT_EQ(span.entryAt(1)->rgba[0], 100);
        }
    }
    // A step that is not positive would never end: refused.
    EXPECT_FALSE(clut.createRange(100, 0, 0));
    EXPECT_FALSE(clut.createRange(100, 0, -5));
    EXPECT_FALSE(clut.createRange(100, 0, NAN));
    // The step is positive, but it would take about 1e18 entries to cover the range.
    EXPECT_FALSE(clut.createRange(1e9, 0, 1e-9));
    // The refused calls must leave both original entries in place.
    EXPECT_EQ(clut.count(), 2);
    EXPECT_TRUE(clut.createRange(100, 0, 50));
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(clut.count(), 3);
    // Each component mixed by truncated shares: 127 + 127 for alpha.
    EXPECT_EQ(rgbaOf(clut.entryAt(1)->rgba), colourOf(100, 50, 25, 254));
    // The new entries replaced those of equal value.
    EXPECT_EQ(clut.indexOf(top), -1);
    // The old pointer no longer names an entry of the table, so the top one is fetched anew before
    // it is edited.
    top = clut.entryAt(2);
    EXPECT_EQ(rgbaOf(top->rgba), colourOf(200, 100, 50, 255));

    top->value = -50;
    // Writing to value does not reorder the table by itself; moveEntry puts the entry where its
    // new value belongs, here from index 2 to 0.
    clut.moveEntry(top);
    EXPECT_EQ(clut.indexOf(top), 0);
    EXPECT_EQ(clut.getMin(), -50.0f);

    // Each value becomes value * scale + offset: -50 * 2 + 10 = -90 and 50 * 2 + 10 = 110.
    EXPECT_TRUE(clut.rescale(2.0, 10.0));
    EXPECT_EQ(clut.getMin(), -90.0f);
    EXPECT_EQ(clut.getMax(), 110.0f);
    // A scale that turns the table over or folds it onto one value, or
    // values past a double, leave it as it was: sorted, none alike.
    for (const double scale : {-1.0, 0.0, 1e308}) {
        EXPECT_FALSE(clut.rescale(scale, 0.0)) << scale;
        EXPECT_EQ(clut.getMin(), -90.0f);
        EXPECT_EQ(clut.getMax(), 110.0f);
        EXPECT_EQ(clut.entryAt(0)->value, -90.0);
    }
    // Entries too close for the values to stay apart once moved far off.
    EXPECT_FALSE(clut.rescale(1e-12, 1e9));
    EXPECT_EQ(clut.getMax(), 110.0f);

    // The upper end comes first, as in createRange. Deleting a range may empty the table, unlike
    // deleteEntry, which below leaves the last entry alone.
    clut.deleteRange(1e9, -1e9);
    EXPECT_EQ(clut.count(), 0);
    clut.build();  // nothing to build: the old texture stays
    EXPECT_NE(clut.getTextureName(), 0u);

    clut.insertEntry(entry(3, 1, 1, 1, 1));
    ClutEntry* only = clut.entryAt(0);
    clut.deleteEntry(only);
    EXPECT_EQ(clut.count(), 1);
}

TEST_F(ClutTest, ExtentChangeRaisesClutChangedOnceAtTheNextBuild) {
    REQUIRE_OFFSCREEN_GL(*gl);
    ScratchDir dir;
    ClutChangedCounter counter;
    Clut clut;
    // Builds the default table first, so that the one event counted later can only come from the
    // change of extents from -6000..9000 to -10..10.
    clut.ensureBuilt();
    EXPECT_EQ(counter.count, 0);
    clut.setFileName(dir.file("other.clut", "clut2.0\n-10 1 1 1 255\n10 2 2 2 255\ndone\n"));
    ASSERT_EQ(clut.Load(), 0);
    EXPECT_EQ(counter.count, 0);  // not before the table is drawn anew
    // Binding is what builds the changed table here, and the event is raised on the way.
    clut.bind();
    clut.unbind();
    EXPECT_EQ(counter.count, 1);
    EXPECT_EQ(counter.table, static_cast<void*>(&clut));
    // Further binds and an explicit ensureBuilt find nothing to rebuild, so the count stays at 1.
    clut.bind();
    clut.unbind();
    clut.ensureBuilt();
    EXPECT_EQ(counter.count, 1);
    // Same extents again: no event.
    ASSERT_EQ(clut.Reload(), 0);
    clut.ensureBuilt();
    EXPECT_EQ(counter.count, 1);
}

TEST_F(ClutTest, DisplayInEditorSendsCanvasCommandsAsLists) {
    REQUIRE_OFFSCREEN_GL(*gl);
    Tcl_Interp* interp = Tcl_CreateInterp();
    // Stands in for the editor's widgets: each command name the editor would use becomes an alias
    // that appends its arguments as one list to calls, so no Tk is needed.
    const char* recorder =
        "set calls {}\n"
        "proc record {args} { lappend ::calls $args }\n"
        "foreach w {max min clut} { interp alias {} \".cluted.a b;set hacked 1.$w\" {} record $w }\n";
    ASSERT_EQ(Tcl_Eval(interp, recorder), TCL_OK) << Tcl_GetStringResult(interp);
    Clut clut;
    clut.Clear();
    clut.setFileName("");
    ScratchDir dir;
    clut.setFileName(dir.file("three.clut", "clut2.0\n0 255 0 0 255\n50 0 255 0 255\n100 0 0 255 255\ndone\n"));
    ASSERT_EQ(clut.Load(), 0);
    // The name holds a space and a semicolon. If the commands were pasted together as script text,
    // Tcl would split them there and run "set hacked 1"; sent as lists, the name remains one word.
    clut.displayInEditor(interp, 0.0f, 0.0f, "a b;set hacked 1");
    ASSERT_EQ(Tcl_Eval(interp, "info exists hacked"), TCL_OK);
    EXPECT_STREQ(Tcl_GetStringResult(interp), "0");
    ASSERT_EQ(Tcl_Eval(interp, "set calls"), TCL_OK);
    // The limits lie 10 beyond the entries 0 to 100, a tenth of their range on each side. A value
    // v is drawn at y = (110 - v) * 500 / 120, so 0 gives 458.33 and 50 gives 250. Each colour
    // fills the band from its own value down to the entry below; the first reaches the bottom at
    // 500 and the last is stretched up to 0.
    EXPECT_STREQ(Tcl_GetStringResult(interp),
                 "{max configure -text 110.000000} {min configure -text -10.000000} "
                 "{clut create rectangle 0 458.333333 50 500.000000 -fill #ff0000 -tags t0.000000} "
                 "{clut create rectangle 0 250.000000 50 458.333333 -fill #00ff00 -tags t50.000000} "
                 "{clut create rectangle 0 0.000000 50 250.000000 -fill #0000ff -tags t100.000000}");
    Tcl_DeleteInterp(interp);
}
