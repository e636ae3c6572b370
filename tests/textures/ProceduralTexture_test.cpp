// The grid and lattice textures: their description files (sections and
// contexts, messages, caps, save and reload), the grid's painted rows and
// columns, and lattice tiles synthesised with GL and read back.

#include "textures/Grid.h"
#include "textures/LatTexture.h"
#include "utilities/MersenneTwister.h"

#include "TextureTestSupport.h"
#include "tests/support/ReplacingWrites.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

class ProceduralTextureTest : public OffscreenGLSuite {};

// Loads a texture from path, checks the code Load returns and passes on what was written to
// stderr, unless messages is null. The texture is returned after a failed load too. Code that is
// already capturing stderr must not call this, since googletest allows one such capture at a time.
template <class T>
std::unique_ptr<T> procLoaded(const std::string& path, int expected, std::string* messages) {
    auto texture = std::make_unique<T>();
    texture->setFileName(path);
    testing::internal::CaptureStderr();
    // A non-fatal check, because the ASSERT macros return without a value and so cannot be used in
    // a function that returns the texture. The capture is ended below whatever the outcome.
    EXPECT_EQ(texture->Load(), expected) << path;
    const std::string text = testing::internal::GetCapturedStderr();
    if (messages)
        *messages = text;
    return texture;
}

// Stream buffer iterators keep blanks and line ends, which the exact comparison of saved text
// relies on. A file that cannot be opened gives an empty string.
std::string procRead(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Rows of the grid's image whose middle texel has the colour.
std::vector<int> rowsOfColour(const Grid& grid, const unsigned char* colour) {
    std::vector<int> rows;
    for (int r = 0; r < grid.getImageHeight(); ++r) {
        // Four bytes a texel, with the rows packed without padding. The sample sits at column
        // width / 2, so 256 of 512 or 15 of 31. An upright line through that column would make
        // every row match, which is why the subgrids measured this way have hdivs 1.
        const unsigned char* p = grid.getPixels() + std::size_t(r) * grid.getImageWidth() * 4 +
                                 std::size_t(grid.getImageWidth() / 2) * 4;
        if (std::equal(p, p + 4, colour))
            rows.push_back(r);
    }
    return rows;
}

// Both ends are included, and from above to gives an empty list.
std::vector<int> procRange(int from, int to) {
    std::vector<int> v;
    for (int i = from; i <= to; ++i)
        v.push_back(i);
    return v;
}

TEST(GridTexture, PaintsSubgridBandsAndMainLinesOnTheSeams) {
    ScratchDir dir;
    // One division across means no upright subgrid line, so the middle column shows the lines of
    // vdivs alone. Keywords stand one to a line here and share lines in the files below; the
    // parser has to accept both layouts.
    auto grid = procLoaded<Grid>(
        dir.file("s.grid", "begin grid 1.0\nimage\nwidth 512\nheight 512\nmaingrid\nlinewidth 0\n"
                           "subgrid\nvdivs 10\nhdivs 1\nlinewidth 5\ncolor 1 0 0 1\n"),
        0, nullptr);
    grid->paint(512, 512);
    const unsigned char red[4] = {255, 0, 0, 255};
    std::vector<int> expected;
    // Ten divisions of 512 rows lie 51.2 apart. Line k starts at k * 51.2 - 2 + 0.5, cut to a
    // whole row: 49.7 gives 49 for the first and 459.3 gives 459 for the ninth. There is no tenth
    // line, and the main grid of width 0 leaves the seams unpainted.
    for (int start : {49, 100, 152, 203, 254, 305, 356, 408, 459})
        for (int r = start; r < start + 5; ++r)
            expected.push_back(r);
    EXPECT_EQ(rowsOfColour(*grid, red), expected);

    // The main grid's lines: linewidth 10 gives 0-4 and 507-511, 11 gives 0-5.
    for (const auto& [width, lastLow] : std::vector<std::pair<int, int>>{{10, 4}, {11, 5}}) {
        auto main = procLoaded<Grid>(
            dir.file("m.grid", "begin grid 1.0\nimage width 512 height 512 color 0 0 0 0\n"
                               "maingrid linewidth " + std::to_string(width) + " color 0 1 0 1\n"),
            0, nullptr);
        main->paint(512, 512);
        const unsigned char green[4] = {0, 255, 0, 255};
        // A seam line is shared between the two ends of the image, so that it is whole where one
        // tile meets the next. Of 10 texels each end gets five. Of 11 the low end gets the odd
        // one, rows 0 to 5, and the high end still has 507 to 511.
        std::vector<int> rows = procRange(0, lastLow), high = procRange(507, 511);
        rows.insert(rows.end(), high.begin(), high.end());
        EXPECT_EQ(rowsOfColour(*main, green), rows) << width;
        // Columns: texel 0..lastLow and 507..511 of a middle row, nothing else.
        const unsigned char* middle = main->getPixels() + std::size_t(256) * 512 * 4;
        // The background is zero in every channel, so a full green byte, the second of a texel,
        // marks a line. Image size and line width are the same both ways, hence the comparison
        // with the list of rows.
        std::vector<int> columns;
        for (int c = 0; c < 512; ++c)
            if (middle[c * 4 + 1] == 255)
                columns.push_back(c);
        EXPECT_EQ(columns, rows) << width;
    }
}

// The rows a subgrid's lines cover, painted line by line: the reference
// that the grid's own painting must match.
std::vector<int> rowsLineByLine(int divs, int linewidth, int size) {
    // One flag a row, so that a row under several overlapping lines is listed once and the result
    // comes out in rising order.
    std::vector<bool> covered(std::size_t(size), false);
    // The spacing and the product below are floats, and only the half is added as a double. Where
    // a start falls close to a whole number the rounding decides the row, so other types here can
    // move a line by one.
    const float spacing = float(size) / float(divs);
    for (int k = 1; k < divs; ++k) {
        const float at = float(k) * spacing - float(linewidth / 2);
        const double position = double(at) + 0.5;
        // A line that starts at -1 or below is skipped whole, not clipped. With 48 divisions of 48
        // rows and lines of 6, k = 1 gives 1 - 3 + 0.5 = -1.5 and covers nothing, while k = 2
        // gives -0.5, which truncates to 0 and covers rows 0 to 5. The negated comparison also
        // turns away a position that is not a number.
        if (linewidth < 1 || !(position > -1.0) || position >= double(size))
            continue;
        // The width counts from the truncated start and the line is cut at the far edge: a start
        // of 46 and a width of 6 cover rows 46 and 47 of 48.
        for (int r = int(position); r < size && r - int(position) < linewidth; ++r)
            covered[std::size_t(r)] = true;
    }
    std::vector<int> rows;
    for (int r = 0; r < size; ++r)
        if (covered[std::size_t(r)])
            rows.push_back(r);
    return rows;
}

TEST(GridTexture, DivisionsBeyondTheImageTexelsPaintWhatTheirLinesCover) {
    ScratchDir dir;
    const unsigned char red[4] = {255, 0, 0, 255};
    // Two thousand million divisions each way: every texel is a line's.
    auto dense = procLoaded<Grid>(
        dir.file("dense.grid", "BEGIN GRID 1.0\nimage width 64 height 48 color 0 0 0 1\n"
                               "maingrid linewidth 0\nsubgrid hdivs 2000000000 vdivs 2000000000 "
                               "linewidth 1 color 1 0 0 1\n"),
        0, nullptr);
    // The lines lie about 0.00000003 of a texel apart, so no texel can stay black. rowsLineByLine
    // is no use as the reference here, as it would take two thousand million turns for one
    // direction.
    dense->paint(64, 48);
    ASSERT_TRUE(dense->getPixels());
    // The fatal form stops at the first wrong texel, where EXPECT could report up to 3072 of them.
    for (std::size_t t = 0; t < std::size_t(64) * 48; ++t)
        ASSERT_TRUE(std::equal(red, red + 4, dense->getPixels() + t * 4)) << t;
    // Around the image's texel count the rows are those the lines cover
    // one by one, with lines near and over the edges.
    for (int divs : {47, 48, 49, 64, 95, 96, 97, 150, 1000, 123457})
        for (int linewidth : {1, 2, 3, 6, 100}) {
            auto grid = procLoaded<Grid>(
                dir.file("near.grid", "BEGIN GRID 1.0\nimage width 31 height 48 color 0 0 0 1\n"
                                      "maingrid linewidth 0\nsubgrid hdivs 1 vdivs " +
                                          std::to_string(divs) + " linewidth " +
                                          std::to_string(linewidth) + " color 1 0 0 1\n"),
                0, nullptr);
            grid->paint(31, 48);
            EXPECT_EQ(rowsOfColour(*grid, red), rowsLineByLine(divs, linewidth, 48))
                << divs << " divisions, lines of " << linewidth;
        }
}

TEST(GridTexture, SavesItsTextExactlyAndReadsItBack) {
    ScratchDir dir;
    auto grid = procLoaded<Grid>(
        dir.file("g.grid", "% a comment\nBEGIN GRID 1.0\nimage width 64 height 32 color 1 1 1 1\n"
                           "maingrid hsize 250.75 vsize 40 linewidth 3 color 0.2 0.4 0.6 0.8\n"
                           "subgrid hdivs 4 vdivs 2 linewidth 1 color 0 0 1\n"),
        0, nullptr);
    ASSERT_EQ(grid->Save(dir.at("out.grid")), 0);
    // The expected text also fixes what does not survive: the comment line is gone, hsize 250.75
    // has lost its fraction, and colours carry two decimals. The subgrid's colour was given three
    // components and is written with a fourth of 1.00.
    EXPECT_EQ(procRead(dir.at("out.grid")),
              "begin grid 1.0\n\nimage\nwidth 64\nheight 32\ncolor  1.00  1.00  1.00  1.00\n"
              "\nmaingrid\nhsize 250.000000\nvsize 40.000000\nlinewidth 3\n"
              "color  0.20  0.40  0.60  0.80\n"
              "\nsubgrid\nhdivs 4\nvdivs 2\nlinewidth 1\ncolor  0.00  0.00  1.00  1.00\n");
    auto again = procLoaded<Grid>(dir.at("out.grid"), 0, nullptr);
    EXPECT_EQ(again->getImageWidth(), 64);
    EXPECT_EQ(again->getImageExtentX(), 250.0f);
    EXPECT_EQ(again->getTextureExtentY(), 40.0f);
    ASSERT_EQ(again->getSubgridCount(), 1);
    EXPECT_EQ(again->getSubgrid(0)->hdivs, 4);
    EXPECT_EQ(again->getMainGrid().linewidth, 3);
    // Two decimals can be half a hundredth off, which is about 1.3 on a scale of 255, and turning
    // the number into a byte can cost a little more. An exact comparison would be too strict.
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(again->getMainGrid().colour[i], grid->getMainGrid().colour[i], 2);
    // The helper is given a function that answers true for success, while Save answers 0, hence
    // the comparison inside the lambda.
    expectWritesAsAnOrdinaryOpen("Grid::Save", ".grid",
                                 [&grid](const std::string& path) { return grid->Save(path) == 0; });
}

TEST(GridTexture, RefusesWhatTheFileMayNotSay) {
    ScratchDir dir;
    const std::string eleven = "BEGIN GRID 1.0\nsubgrid subgrid subgrid subgrid subgrid subgrid "
                               "subgrid subgrid subgrid subgrid subgrid\n";
    // Each text breaks one rule, and the message names it. A field is judged by the section word
    // before it, so width is fine after image and refused after maingrid. The unknown field is
    // reported in capitals although the file has it in small letters.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"BEGIN GRID 1.0\nimage widht 5\n", "Invalid field WIDHT in grid description file!\n"},
        {eleven, "maximum of 10 subgrids can be specified!\n"},
        {"BEGIN GRID 1.0\nmaingrid width 5\n", "width and height only specified for image!\n"},
        {"BEGIN GRID 1.0\nimage hsize 5\n", "hsize and vsize only specified for main grid!\n"},
        {"BEGIN GRID 1.0\nimage linewidth 5\n", "linewidth and color only specified for a grid!\n"},
        {"BEGIN GRID 1.0\nmaingrid vdivs 5\n", "hdivs and vdivs only specified for a subgrid!\n"},
        {"BEGIN GRID 1.0\nimage width 20000 height 2\n", "Grid image of 20000 x 2 texels in "},
    };
    for (const auto& [text, message] : cases) {
        std::string messages;
        auto grid = procLoaded<Grid>(dir.file("bad.grid", text), 1, &messages);
        // A search for a part of the output, not for equality: the message about the image's size
        // goes on after "texels in ", and that rest is left unchecked.
        EXPECT_NE(messages.find(message), std::string::npos) << text << "\n" << messages;
    }
    // A failed load can be tried again: the file was closed.
    auto retried = procLoaded<Grid>(dir.file("bad.grid", "BEGIN GRID 1.0\nimage width 8\n"), 0,
                                    nullptr);
    EXPECT_EQ(retried->getImageWidth(), 8);
}

TEST_F(ProceduralTextureTest, GridUploadsAndBindsWithBlendingOnlyForATransparentBackground) {
    REQUIRE_OFFSCREEN_GL(*gl);
    ScratchDir dir;
    for (const auto& [alpha, blends] : std::vector<std::pair<std::string, bool>>{{"0", true}, {"1", false}}) {
        auto grid = procLoaded<Grid>(
            dir.file("b.grid", "BEGIN GRID 1.0\nimage width 32 height 32 color 0 0 0 " + alpha + "\n"),
            0, nullptr);
        // Blending starts switched off in each round, so the state read after bind is the work of
        // that bind and not left over from the round before.
        glDisable(GL_BLEND);
        // Nothing has built the grid yet. bind has to do that itself, which the checks of isBuilt
        // and of the texture name confirm.
        grid->bind();
        EXPECT_TRUE(grid->isBuilt());
        EXPECT_NE(grid->getTextureName(), 0u);
        EXPECT_EQ(glIsEnabled(GL_BLEND) == GL_TRUE, blends) << alpha;
        grid->unbind();
    }
}

// --- lattice ---

std::string latticeFile(const std::string& body) { return "BEGIN LATTICE 1.0\n" + body; }

TEST(LatticeTexture, RefusesOutOfPlaceKeywordsInsteadOfEndingTheProgram) {
    ScratchDir dir;
    // The section opened last decides which keywords are allowed: once filter has been read, width
    // is refused even though the filter stands inside an image. The last case has no word image at
    // all and still gets as far as the complaint about the filter, so width and height are
    // accepted at the start of a file.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"image filter box 3 width 256\n", "width and height only specified for an image!\n"},
        {"lattice hsize 3\n", "hsize and vsize only specified for an image!\n"},
        {"lattice filter\n", "filter only specified for an image!\n"},
        {"image gauss 3\n", "nofilter gauss or box only specified for filter!\n"},
        {"image style\n", "jitter and style only specified for a lattice!\n"},
        {"image filter box 3 rows 5\n", "rows, cols and probabilty only specified for lattice!\n"},
        {"lattice constant 1\n", "constant, normal or uniform only specified for jitter!\n"},
        {"lattice dot 1\n", "line, dot or gabor only specified for style!\n"},
        {"lattice lattice lattice lattice lattice lattice lattice lattice lattice lattice lattice\n",
         "maximum of 10 lattices can be specified!\n"},
        {"lattice rows 2 bogus\n", "Invalid field BOGUS in texture description file!\n"},
        {"width 16 height 16 filter box 99\n", "Filter width 99 in "},
    };
    for (const auto& [body, message] : cases) {
        std::string messages;
        // The returned texture is dropped at once, so each round also runs the destructor of a
        // texture whose load failed.
        procLoaded<LatTexture>(dir.file("bad.lat", latticeFile(body)), 1, &messages);
        EXPECT_NE(messages.find(message), std::string::npos) << body << "\n" << messages;
    }
}

TEST(LatticeTexture, SavesAndReadsBackItsBackgroundFilterAndLattices) {
    ScratchDir dir;
    auto texture = procLoaded<LatTexture>(
        dir.file("l.lat", latticeFile("image width 64 height 32 hsize 150.75 vsize 20 color 1 0 0 0.5\n"
                                      "filter gauss 4\nlattice rows 2 cols 4 color 0 1 0 1 probability 0.25\n"
                                      "hjitter normal 1 2 vjitter uniform 3 4 rjitter constant 5\n"
                                      "style line 45 10 2\nlattice style gabor 30 8 1.5\n")),
        0, nullptr);
    // The fraction is already gone after the first load, before anything is saved: 150.75 is held
    // as 150.
    EXPECT_EQ(texture->getImageExtentX(), 150.0f);
    ASSERT_EQ(texture->Save(dir.at("out.lat")), 0);
    auto again = procLoaded<LatTexture>(dir.at("out.lat"), 0, nullptr);
    EXPECT_EQ(again->getFilterType(), LatTexture::GAUSS_FILTER);
    EXPECT_EQ(again->getFilterWidth(), 4);
    EXPECT_EQ(again->getImageWidth(), 64);
    EXPECT_EQ(again->getImageExtentX(), 150.0f);
    // An alpha of 0.5 is about 127 as a byte. The margin of 2 covers the rounding on the way
    // through the saved text.
    EXPECT_NEAR(again->getBackgroundColor()[3], 127, 2);
    ASSERT_EQ(again->getLatticeCount(), 2);
    // Lattices keep the order they have in the file. The reference points into again, which must
    // outlive it.
    const Lattice& first = *again->getLattice(0);
    EXPECT_EQ(first.rows, 2);
    EXPECT_EQ(first.cols, 4);
    EXPECT_FLOAT_EQ(first.probability, 0.25f);
    EXPECT_EQ(first.horizontalJitter.kind, LatticeJitter::NORMAL);
    EXPECT_FLOAT_EQ(first.verticalJitter.b, 4.0f);
    EXPECT_EQ(first.rotationJitter.kind, LatticeJitter::CONSTANT);
    EXPECT_EQ(first.style, Lattice::LINE);
    EXPECT_FLOAT_EQ(first.styleParams[1], 10.0f);
    EXPECT_EQ(again->getLattice(1)->style, Lattice::GABOR);
    EXPECT_FLOAT_EQ(again->getLattice(1)->styleParams[2], 1.5f);
    expectWritesAsAnOrdinaryOpen("LatTexture::Save", ".lat",
                                 [&texture](const std::string& path) { return texture->Save(path) == 0; });
}

// The tile's texel (x, y), y from the bottom.
Rgba tileTexel(const LatTexture& texture, int x, int y) {
    // Nothing checks the range, so x and y must lie inside the image and the texture must have
    // been built.
    return rgbaOf(texture.getPixels() + (std::size_t(y) * texture.getImageWidth() + x) * 4);
}

TEST_F(ProceduralTextureTest, LatticeDotsSitOnTheCellCentres) {
    REQUIRE_OFFSCREEN_GL(*gl);
    ScratchDir dir;
    auto texture = procLoaded<LatTexture>(
        dir.file("d.lat", latticeFile("image width 100 height 100 hsize 100 vsize 100 color 0 0 0 1\n"
                                      "lattice rows 2 cols 4 color 1 1 1 1 style dot 3\n")),
        0, nullptr);
    texture->build();
    ASSERT_TRUE(texture->getPixels());
    // Four columns and two rows on a tile of 100 make cells of 25 by 50. Their centres are at
    // 12.5, 37.5, 62.5 and 87.5 across and at 25 and 75 up, and the texels listed are the ones
    // that hold those points.
    for (int x : {12, 37, 62, 87})
        for (int y : {25, 75})
            EXPECT_EQ(tileTexel(*texture, x, y), (Rgba{255, 255, 255, 255})) << x << " " << y;
    // Both points lie on a border halfway between two dots, (25, 25) between columns and (12, 50)
    // between rows. Dots of size 3 do not reach that far, so the background must show.
    EXPECT_EQ(tileTexel(*texture, 25, 25), (Rgba{0, 0, 0, 255}));
    EXPECT_EQ(tileTexel(*texture, 12, 50), (Rgba{0, 0, 0, 255}));
}

TEST_F(ProceduralTextureTest, LatticeProbabilityZeroDrawsNoRandomNumber) {
    REQUIRE_OFFSCREEN_GL(*gl);
    ScratchDir dir;
    auto texture = procLoaded<LatTexture>(
        dir.file("p.lat", latticeFile("image width 32 height 32 color 0 0 0 1\n"
                                      "lattice probability 0 hjitter uniform 0 5 style dot 9\n")),
        0, nullptr);
    // The generator's state is shared by the whole program. The first number after seed 77 is
    // noted, the seed is set again and the tile is built. If the build drew even one number, for
    // the probability or for the uniform jitter, the next number would no longer be the one noted.
    sgenrand(77);
    const double expected = genrandReal();
    sgenrand(77);
    texture->build();
    EXPECT_EQ(genrandReal(), expected);
    EXPECT_EQ(tileTexel(*texture, 16, 16), (Rgba{0, 0, 0, 255}));
}

TEST_F(ProceduralTextureTest, LinesWrapAtTheLeftEdgeButGaborPatchesDoNotAtTheRight) {
    REQUIRE_OFFSCREEN_GL(*gl);
    ScratchDir dir;
    // One cell centred at x 50, moved 48 to the left: a level line of
    // length 10 runs from -3 to 7 and reappears at 97 to 100.
    auto line = procLoaded<LatTexture>(
        dir.file("w.lat", latticeFile("image width 100 height 100 hsize 100 vsize 100 color 0 0 0 1\n"
                                      "lattice rows 1 cols 1 color 1 1 1 1 hjitter constant -48 vjitter constant 0.5\n"
                                      "style line 0 10 1\n")),
        0, nullptr);
    line->build();
    // The vertical jitter moves the line from 50 to 50.5, the middle of texel row 50, so that row
    // is the one to read. Texel 3 lies in the part from -3 to 7, texel 98 in the part that
    // reappears at the right, and texel 50 in neither.
    EXPECT_EQ(tileTexel(*line, 3, 50)[0], 255);
    EXPECT_EQ(tileTexel(*line, 98, 50)[0], 255);
    EXPECT_EQ(tileTexel(*line, 50, 50)[0], 0);
    // A Gabor patch centred at x 95 crosses the right edge: nothing at the left.
    auto gabor = procLoaded<LatTexture>(
        dir.file("g.lat", latticeFile("image width 100 height 100 hsize 100 vsize 100 color 0 0 0 1\n"
                                      "lattice rows 1 cols 1 color 1 1 1 1 hjitter constant 45\n"
                                      "style gabor 0 100 1\n")),
        0, nullptr);
    gabor->build();
    // The patch need not reach full white at a given texel, so any brightness above the black
    // background will do here. The left edge has to stay exactly black.
    EXPECT_GT(tileTexel(*gabor, 95, 50)[0], 0);
    for (int x = 0; x < 10; ++x)
        EXPECT_EQ(tileTexel(*gabor, x, 50)[0], 0) << x;
}

TEST(LatticeTexture, PlacesAtMostACellATexelEachWay) {
    ScratchDir dir;
    auto texture = procLoaded<LatTexture>(
        dir.file("many.lat", latticeFile("image width 64 height 32 hsize 64 vsize 32\n"
                                         "lattice rows 20000 cols 3 style gabor 0 8 1\n"
                                         "lattice rows 5 cols 20000 style dot 1\n")),
        0, nullptr);
    std::vector<std::pair<float, float>> gabor, dots;
    // The callback receives each element's lattice and centre, and its last argument is ignored.
    // The two lattices differ in style, which is enough to sort their elements into two lists. No
    // GL context is needed, since nothing is drawn.
    const long placed = texture->placeElements(64, 32, [&](const Lattice& lattice, float x, float y, float) {
        (lattice.style == Lattice::GABOR ? gabor : dots).emplace_back(x, y);
    });
    // Counts above the tile's size are cut to one cell a texel: 20000 rows become 32 and 20000
    // columns become 64. The smaller counts stay, which gives 96 and 320 elements, 416 in all.
    EXPECT_EQ(placed, 32 * 3 + 5 * 64);
    ASSERT_EQ(gabor.size(), 32u * 3);
    ASSERT_EQ(dots.size(), 5u * 64);
    // The last lattice first; a cell a texel: centres half a texel in.
    EXPECT_EQ(dots.front(), std::make_pair(0.5f, 3.2f));
    const float width = 64.0f / 3.0f;
    // The second element is one column further on in the same row, so columns run fastest. The
    // cell is 64 / 3 wide and, after the cut to 32 rows, one texel high, which puts its centre at
    // 0.5. The width is worked out in floats because the comparison is exact.
    EXPECT_EQ(gabor[1], std::make_pair(width + width / 2.0f, 0.5f));
    // The file keeps what it said.
    EXPECT_EQ(texture->getLattice(0)->rows, 20000);
}

TEST_F(ProceduralTextureTest, LatticeFinerThanTheTileDrawsAsOneCellATexel) {
    REQUIRE_OFFSCREEN_GL(*gl);
    ScratchDir dir;
    auto tile = [&](const std::string& cells) {
        auto texture = procLoaded<LatTexture>(
            dir.file("g.lat", latticeFile("image width 48 height 40 hsize 48 vsize 40 color 0 0 0 1\n"
                                          "lattice " + cells + " color 1 1 1 1 style gabor 30 6 1\n")),
            0, nullptr);
        texture->build();
        // Without pixels the lambda returns an empty list, and two empty lists would compare as
        // equal. This check makes such a run fail all the same.
        EXPECT_TRUE(texture->getPixels());
        return texture->getPixels()
                   ? std::vector<unsigned char>(texture->getPixels(), texture->getPixels() + 48 * 40 * 4)
                   : std::vector<unsigned char>();
    };
    // The tile is 48 wide and 40 high, so 40 rows and 48 columns are exactly one cell a texel, the
    // limit to which the larger counts are brought down.
    EXPECT_EQ(tile("rows 20000 cols 20000"), tile("rows 40 cols 48"));
}

TEST_F(ProceduralTextureTest, GaussFilterOfWidthZeroLeavesTransparentBlack) {
    REQUIRE_OFFSCREEN_GL(*gl);
    ScratchDir dir;
    auto texture = procLoaded<LatTexture>(
        dir.file("z.lat", latticeFile("image width 16 height 16 color 1 1 1 1 filter gauss 0\n")), 0,
        nullptr);
    texture->build();
    // Steps of 5 visit 0, 5, 10 and 15, so both edges and the inside are sampled. The background
    // was opaque white, so four zeros can only come from the filter step.
    for (int y = 0; y < 16; y += 5)
        for (int x = 0; x < 16; x += 5)
            EXPECT_EQ(tileTexel(*texture, x, y), (Rgba{0, 0, 0, 0}));
}

}  // namespace
