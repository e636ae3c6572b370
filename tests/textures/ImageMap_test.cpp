#include "textures/ImageMap.h"

#include "kelp/Image.h"

#include "TextureTestSupport.h"
#include "tests/support/NetcdfFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

class ImageMapTest : public OffscreenGLSuite {};

// A picture whose pixel (i, j), j counted from the bottom, has the colour
// (40 i + 10, 40 j + 20, 200, 255).
Rgba pixelColour(int i, int j) { return {40 * i + 10, 40 * j + 20, 200, 255}; }

void writePicture(const std::string& path, int w, int h) {
    auto raster = std::make_shared<kelp::Raster<kelp::Pixel>>(w, h);
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) {
            const Rgba c = pixelColour(i % 6, j % 6);
            raster->row(j)[i] = kelp::Pixel(c[0], c[1], c[2], c[3]);
        }
    ASSERT_TRUE(kelp::Image(raster).Save(path));
}

std::unique_ptr<ImageMap> loaded(const std::string& path, int expectedResult = 0) {
    auto texture = std::make_unique<ImageMap>();
    texture->setFileName(path);
    testing::internal::CaptureStderr();
    EXPECT_EQ(texture->Load(), expectedResult) << path;
    testing::internal::GetCapturedStderr();
    return texture;
}

// Level 0 of the texture bound as GL_TEXTURE_2D.
std::vector<unsigned char> level0(const ImageMap& texture) {
    std::vector<unsigned char> texels(std::size_t(texture.getTextureWidth()) *
                                      texture.getTextureHeight() * 4);
    glBindTexture(GL_TEXTURE_2D, texture.getTextureName());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    return texels;
}

// A series of three 3 x 2 images at the times 10, 20, 30: image k is all
// (k + 1) * 50 in red, its row index in green.
const char* seriesCdl = R"(netcdf series {
dimensions:
  time = 3 ; row = 2 ; column = 3 ; comp = 4 ;
variables:
  double time(time) ;
  byte images(time, row, column, comp) ;
data:
  time = 10, 20, 30 ;
  images = 50, 0, 0, 127, 50, 0, 0, 127, 50, 0, 0, 127,
           50, 1, 0, 127, 50, 1, 0, 127, 50, 1, 0, 127,
           100, 0, 0, 127, 100, 0, 0, 127, 100, 0, 0, 127,
           100, 1, 0, 127, 100, 1, 0, 127, 100, 1, 0, 127,
           -106, 0, 0, 127, -106, 0, 0, 127, -106, 0, 0, 127,
           -106, 1, 0, 127, -106, 1, 0, 127, -106, 1, 0, 127 ;
}
)";

std::string makeNetcdf(const ScratchDir& dir, const std::string& name, const std::string& cdl) {
    const std::string source = dir.file(name + ".cdl", cdl);
    const std::string out = dir.at(name);
    EXPECT_TRUE(run("ncgen -o '" + out + "' '" + source + "'")) << cdl;
    return out;
}

}  // namespace

TEST_F(ImageMapTest, WorldFilePlacesTheImage) {
    REQUIRE_OFFSCREEN_GL(*gl);
    ScratchDir dir;
    writePicture(dir.at("chart.tif"), 200, 100);
    auto texture = loaded(dir.file("chart.tfw", "0.5\n0\n0\n-0.5\n1000\n2000\n"));
    EXPECT_EQ(texture->getType(), TextureMap::IMAGE_MAP);
    EXPECT_EQ(texture->getEnvMode(), GLenum(GL_MODULATE));
    EXPECT_TRUE(texture->isLoaded());
    EXPECT_EQ(texture->getImageWidth(), 200);
    EXPECT_EQ(texture->getImageHeight(), 100);
    EXPECT_FLOAT_EQ(texture->getPixelSizeX(), 0.5f);
    EXPECT_FLOAT_EQ(texture->getPixelSizeY(), 0.5f);
    EXPECT_FLOAT_EQ(texture->getImageExtentX(), 100.0f);
    EXPECT_FLOAT_EQ(texture->getImageExtentY(), 50.0f);
    EXPECT_FLOAT_EQ(texture->getOriginX(), 1000.0f);
    EXPECT_FLOAT_EQ(texture->getOriginY(), 1950.0f);
    EXPECT_FALSE(texture->repeats());
    EXPECT_FALSE(texture->isAnimated());
    EXPECT_EQ(texture->Save(dir.at("never.tfw")), 1);
    EXPECT_FALSE(std::filesystem::exists(dir.at("never.tfw")));

    // A JPEG beside its .jgw, and a negative x size, which moves the origin.
    writePicture(dir.at("photo.jpg"), 20, 10);
    auto photo = loaded(dir.file("photo.jgw", "-2 0 0 3 500 600\n"));
    EXPECT_FLOAT_EQ(photo->getOriginX(), 460.0f);
    EXPECT_FLOAT_EQ(photo->getOriginY(), 600.0f);
    EXPECT_FLOAT_EQ(photo->getPixelSizeX(), 2.0f);

    // A plain image covers 0..width by 0..height.
    auto plain = loaded(dir.at("photo.jpg"));
    EXPECT_FLOAT_EQ(plain->getOriginX(), 0.0f);
    EXPECT_FLOAT_EQ(plain->getImageExtentX(), 20.0f);
    EXPECT_FLOAT_EQ(plain->getImageExtentY(), 10.0f);
}

TEST_F(ImageMapTest, WorldFilesThatCannotPlaceTheImageFail) {
    REQUIRE_OFFSCREEN_GL(*gl);
    ScratchDir dir;
    writePicture(dir.at("w.tif"), 4, 4);
    const struct {
        const char* name;
        std::string text;
        int result;
        bool repeat;
    } cases[] = {
        {"rotation term", "0.5 0.1 0 -0.5 0 0\n", 1, false},
        {"second rotation term", "0.5 0 0.2 -0.5 0 0\n", 1, false},
        {"zero x size", "0 0 0 -0.5 0 0\n", 1, false},
        {"zero y size", "1 0 0 0 0 0\n", 1, false},
        {"nan size", "nan 0 0 -1 0 0\n", 1, false},
        {"infinite size", "1e99 0 0 -1 0 0\n", 1, false},
        {"five numbers", "1 0 0 -1 0\n", 1, false},
        {"empty", "", 1, false},
        {"REPEAT", "1 0 0 -1 0 0\nREPEAT\n", 0, true},
        {"REPEATING", "1 0 0 -1 0 0 REPEATING\n", 0, true},
        {"repeat in lower case", "1 0 0 -1 0 0\nrepeat\n", 0, false},
        {"REPEA", "1 0 0 -1 0 0\nREPEA\n", 0, false},
        {"a very long word", "1 0 0 -1 0 0\n" + std::string(100000, 'R') + "\n", 0, false},
    };
    for (const auto& c : cases) {
        auto texture = loaded(dir.file("w.tfw", c.text), c.result);
        EXPECT_EQ(texture->repeats(), c.repeat) << c.name;
    }
    // A missing world file, and a world file whose image is missing.
    loaded(dir.at("absent.tfw"), 1);
    loaded(dir.file("lonely.jgw", "1 0 0 -1 0 0\n"), 1);

    // Init shows the grey default instead.
    ImageMap fallback;
    fallback.setFileName(dir.file("rotated.tfw", "1 0.1 0 -1 0 0\n"));
    testing::internal::CaptureStderr();
    fallback.Init();
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_NE(errors.find("Creating default image"), std::string::npos);
    EXPECT_EQ(fallback.getImageWidth(), 510);
    EXPECT_EQ(fallback.getImageHeight(), 510);
    ASSERT_NE(fallback.getPixels(), nullptr);
    EXPECT_EQ(fallback.getPixels()[3], 127);
    EXPECT_TRUE(fallback.isBuilt());
}

TEST_F(ImageMapTest, TextureSizeAndRepeatFactors) {
    REQUIRE_OFFSCREEN_GL(*gl);
    ScratchDir dir;
    writePicture(dir.at("big.tif"), 1000, 800);
    auto texture = loaded(dir.at("big.tif"));
    testing::internal::CaptureStderr();
    texture->ensureBuilt();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(texture->getTextureWidth(), 1024);
    EXPECT_EQ(texture->getTextureHeight(), 1024);
    EXPECT_NEAR(texture->getRepeatS(), 1000.0 / 1024.0, 1e-6);
    EXPECT_FLOAT_EQ(texture->getRepeatT(), 0.78125f);
    EXPECT_NEAR(texture->getTextureExtentX(), 1.024 * texture->getImageExtentX(), 1e-3);
    EXPECT_NEAR(texture->getTextureExtentY(), 1.28 * texture->getImageExtentY(), 1e-3);
    // Every mip-map level exists at its true size, down to 1 x 1, and the
    // smallest still shows the image, not transparent black.
    glBindTexture(GL_TEXTURE_2D, texture->getTextureName());
    for (int level = 0, size = 1024; size >= 1; ++level, size /= 2) {
        GLint w = 0, h = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &w);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &h);
        EXPECT_EQ(w, size) << "level " << level;
        EXPECT_EQ(h, size) << "level " << level;
    }
    unsigned char last[4] = {};
    glGetTexImage(GL_TEXTURE_2D, 10, GL_RGBA, GL_UNSIGNED_BYTE, last);
    EXPECT_GT(last[3], 0);
    EXPECT_GT(last[2], 100);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(ImageMapTest, ImagePixelsAreDrawnOnTheirWorldRectangles) {
    REQUIRE_OFFSCREEN_GL(*gl);
    ScratchDir dir;
    // 3 x 2 pixels of 16 x 16 world units, upper-left corner at (100, 232):
    // the picture covers x 100..148, y 200..232.
    writePicture(dir.at("grid.tif"), 3, 2);
    auto texture = loaded(dir.file("grid.tfw", "16 0 0 -16 100 232\n"));
    EXPECT_FLOAT_EQ(texture->getOriginY(), 200.0f);
    GLint depthBefore = 0;
    glGetIntegerv(GL_TEXTURE_STACK_DEPTH, &depthBefore);
    for (int mipmapped = 1; mipmapped >= 0; --mipmapped) {
        // An object at (90, 190, 0) drapes the image by its own coordinates.
        const double origin[3] = {90.0, 190.0, 0.0};
        beginFrame(0, 0, 64, 64);  // screen pixels are object coordinates
        testing::internal::CaptureStderr();
        texture->bindGenerated(origin);
        testing::internal::GetCapturedStderr();
        drawRect(10, 10, 58, 42, 0.0);
        texture->unbind();
        for (int j = 0; j < 2; ++j)
            for (int i = 0; i < 3; ++i) {
                // Screen pixel by the centre of image pixel (i, j), on the
                // inner side for the last column and row.
                const Rgba got = readPixel(10 + 16 * i + (i == 2 ? 7 : 8),
                                           10 + 16 * j + (j == 1 ? 7 : 8));
                const Rgba want = pixelColour(i, j);
                // Linear filtering half a screen pixel off the texel centre
                // mixes a little of the neighbour (or of the clear border).
                for (int c = 0; c < 4; ++c)
                    EXPECT_NEAR(got[c], want[c], 16) << i << "," << j << " channel " << c;
            }
        GLint depth = 0, mode = 0, alphaFunc = 0, src = 0, dst = 0;
        glGetIntegerv(GL_TEXTURE_STACK_DEPTH, &depth);
        glGetIntegerv(GL_MATRIX_MODE, &mode);
        glGetIntegerv(GL_ALPHA_TEST_FUNC, &alphaFunc);
        glGetIntegerv(GL_BLEND_SRC, &src);
        glGetIntegerv(GL_BLEND_DST, &dst);
        EXPECT_EQ(depth, depthBefore);
        EXPECT_EQ(mode, GL_MODELVIEW);
        EXPECT_EQ(alphaFunc, GL_ALWAYS);
        EXPECT_EQ(src, GL_ONE);
        EXPECT_EQ(dst, GL_ZERO);

        // Plain bind: coordinates 0..1 span the image, not the padding.
        beginFrame(0, 0, 64, 64);
        texture->bind();
        glBegin(GL_QUADS);
        glTexCoord2f(0, 0); glVertex2f(0, 0);
        glTexCoord2f(1, 0); glVertex2f(48, 0);
        glTexCoord2f(1, 1); glVertex2f(48, 32);
        glTexCoord2f(0, 1); glVertex2f(0, 32);
        glEnd();
        texture->unbind();
        const Rgba corner = readPixel(39, 23);
        EXPECT_NEAR(corner[0], pixelColour(2, 1)[0], 16);
        EXPECT_NEAR(corner[1], pixelColour(2, 1)[1], 16);

        // The second pass draws the same without mip-maps.
        ScratchDir again;
        writePicture(again.at("grid.tif"), 3, 2);
        texture = loaded(again.file("grid.tfw", "16 0 0 -16 100 232\n"));
        texture->setGeoreference(100, 200, 16, 16);
    }
}

TEST_F(ImageMapTest, BlendThresholdHidesTexelsOfAlphaAtMostIt) {
    REQUIRE_OFFSCREEN_GL(*gl);
    ScratchDir dir;
    auto raster = std::make_shared<kelp::Raster<kelp::Pixel>>(4, 1);
    // Linear filtering may read a texel of 128 as 127.x, so the image
    // stays a few steps off the boundary (which the colour-table test,
    // drawn unfiltered, checks exactly).
    raster->row(0)[0] = raster->row(0)[1] = kelp::Pixel(255, 0, 0, 124);
    raster->row(0)[2] = raster->row(0)[3] = kelp::Pixel(0, 255, 0, 132);
    ASSERT_TRUE(kelp::Image(raster).Save(dir.at("a.tif")));
    auto texture = loaded(dir.at("a.tif"));
    TextureMap::setTransparentBlendThreshold(0.5f);
    const double origin[3] = {0, 0, 0};
    beginFrame(0, 0, 4, 1);
    testing::internal::CaptureStderr();
    texture->bindGenerated(origin);
    testing::internal::GetCapturedStderr();
    drawRect(0, 0, 4, 1, 0);
    texture->unbind();
    TextureMap::setTransparentBlendThreshold(0.0f);
    EXPECT_EQ(readPixel(8, 32)[0], 0);      // alpha 124: hidden
    EXPECT_GT(readPixel(40, 32)[1], 30);    // alpha 132: drawn, blended
}

TEST_F(ImageMapTest, SeriesFollowsTheTimeAndUploadsOnlyNewImages) {
    REQUIRE_OFFSCREEN_GL(*gl);
    ScratchDir dir;
    auto texture = loaded(makeNetcdf(dir, "series.nc", seriesCdl));
    EXPECT_TRUE(texture->isAnimated());
    EXPECT_EQ(texture->getTimeCount(), 3);
    EXPECT_FALSE(texture->usesMipmaps());
    EXPECT_EQ(texture->getImageWidth(), 3);
    EXPECT_EQ(texture->getImageHeight(), 2);
    ASSERT_NE(texture->getPixels(), nullptr);
    EXPECT_EQ(texture->getPixels()[0], 50);
    EXPECT_EQ(texture->getPixels()[3 * 4 + 1], 1);  // row 1 of the variable is texel row 1

    EXPECT_FALSE(texture->update(25));  // not built yet
    testing::internal::CaptureStderr();
    texture->bind();
    texture->unbind();
    testing::internal::GetCapturedStderr();

    const struct {
        double time;
        int index;
        bool changed;
    } steps[] = {{5, 0, false},  {10, 0, false}, {25, 1, true},  {25, 1, false},
                 {30, 2, true},  {99, 2, false}, {99, 2, false}, {12, 0, true},
                 {15, 0, false}, {20, 1, true},  {NAN, 0, true}};
    for (const auto& s : steps) {
        EXPECT_EQ(texture->timeIndexFor(s.time), s.index) << s.time;
        EXPECT_EQ(texture->update(s.time), s.changed) << s.time;
        EXPECT_EQ(texture->getCurrentTimeIndex(), s.index) << s.time;
    }
    ASSERT_TRUE(texture->update(30));
    EXPECT_EQ(texture->getPixels()[0], 150);
    // The next bind uploads the new image into level 0 only.
    texture->bind();
    texture->unbind();
    const auto texels = level0(*texture);
    EXPECT_EQ(texels[0], 150);
    EXPECT_EQ(texels[1 * texture->getTextureWidth() * 4 + 1], 1);
    GLint levelOneWidth = -1;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 1, GL_TEXTURE_WIDTH, &levelOneWidth);
    EXPECT_EQ(levelOneWidth, 0);

    // A reload reads the dimensions and the first image again.
    testing::internal::CaptureStderr();
    EXPECT_EQ(texture->Reload(), 0);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(texture->getImageWidth(), 3);
    EXPECT_EQ(texture->getPixels()[0], 50);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(ImageMapTest, SeriesFilesThatCannotBeShownFail) {
    REQUIRE_OFFSCREEN_GL(*gl);
    ScratchDir dir;
    const struct {
        const char* name;
        const char* cdl;
        const char* message;
    } cases[] = {
        {"no images variable",
         "netcdf a { dimensions: row = 2 ; column = 2 ; variables: float other(row, column) ; }",
         "Error loading image\n"},
        {"images of floats",
         "netcdf b { dimensions: time = 1 ; row = 1 ; column = 1 ; comp = 4 ; "
         "variables: float images(time, row, column, comp) ; data: images = 1, 2, 3, 4 ; }",
         "Error loading image\n"},
        {"images of the wrong shape",
         "netcdf c { dimensions: time = 1 ; row = 1 ; column = 2 ; comp = 3 ; "
         "variables: byte images(time, row, column, comp) ; }",
         "Error loading image\n"},
        {"no row dimension",
         "netcdf d { dimensions: time = 1 ; rows = 1 ; column = 1 ; comp = 4 ; "
         "variables: byte images(time, rows, column, comp) ; }",
         "Error finding row or column dimension in netcdf file.\n"},
    };
    for (const auto& c : cases) {
        auto texture = std::make_unique<ImageMap>();
        texture->setFileName(makeNetcdf(dir, std::string("bad") + c.cdl[7] + ".nc", c.cdl));
        testing::internal::CaptureStderr();
        EXPECT_EQ(texture->Load(), 1) << c.name;
        const std::string errors = testing::internal::GetCapturedStderr();
        EXPECT_NE(errors.find(c.message), std::string::npos) << c.name << ": " << errors;
        EXPECT_EQ(texture->getPixels(), nullptr) << c.name;
    }
    // Not a netCDF file at all.
    auto texture = std::make_unique<ImageMap>();
    texture->setFileName(dir.file("fake.nc", "this is no netCDF"));
    testing::internal::CaptureStderr();
    EXPECT_EQ(texture->Load(), 1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Error opening netcdf file: the netCDF file " +
                                                          dir.at("fake.nc") +
                                                          " cannot be opened: NetCDF: "),
              std::string::npos);

    // A header claiming a variable of 2^30 dimensions in a few bytes is
    // refused before the netCDF library would allocate for it.
    const std::string hostile("CDF\x01" "\0\0\0\0" "\0\0\0\0\0\0\0\0" "\0\0\0\0\0\0\0\0"
                              "\0\0\0\x0b" "\0\0\0\x01" "\0\0\0\x01" "a\0\0\0" "\x40\0\0\0",
                              40);
    auto refused = std::make_unique<ImageMap>();
    const std::string hostilePath = dir.file("hostile.nc", hostile);
    refused->setFileName(hostilePath);
    testing::internal::CaptureStderr();
    EXPECT_EQ(refused->Load(), 1);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("Error opening netcdf file: the netCDF file " + hostilePath +
                        " is 40 bytes long, too short for what its header lists: it is damaged or was cut short\n"),
              std::string::npos)
        << said;

    // A series without a time variable shows its first image, still.
    auto still = loaded(makeNetcdf(
        dir, "still.nc",
        "netcdf e { dimensions: time = 2 ; row = 1 ; column = 1 ; comp = 4 ; "
        "variables: byte images(time, row, column, comp) ; data: images = 9, 8, 7, 6, 1, 1, 1, 1 ; }"));
    EXPECT_FALSE(still->isAnimated());
    EXPECT_EQ(still->getPixels()[0], 9);
}

// Series as xarray writes them: uint8 images (a netCDF-4 ubyte, or a
// classic byte with _Unsigned = "true") whose texels are the bytes, and a
// time axis of 64-bit integers counting hours since 2024-01-01 at UTC+5,
// read in scene seconds. A calendar other than the standard ones refuses
// the texture naming the units, and a packed image naming the attribute.
TEST_F(ImageMapTest, SeriesAsXarrayWritesThemReadTheirTexelsAndDatedTimes) {
    ScratchDir dir;
    const std::string images = "images = 200, 0, 0, 255, 100, 0, 0, 255 ;";
    const struct {
        const char* name;
        const char* kind;
        std::string cdl;
    } forms[] = {
        {"ubyte.nc", "nc4",
         "netcdf u { dimensions: time = 2 ; row = 1 ; column = 1 ; comp = 4 ; variables: "
         "int64 time(time) ; time:units = \"hours since 2024-01-01 00:00:00 +05:00\" ; "
         "ubyte images(time, row, column, comp) ; data: time = 0, 2 ; " + images + " }"},
        {"unsigned.nc", "classic",
         "netcdf s { dimensions: time = 2 ; row = 1 ; column = 1 ; comp = 4 ; variables: "
         "double time(time) ; time:units = \"hours since 2024-01-01 00:00:00 +05:00\" ; "
         "byte images(time, row, column, comp) ; images:_Unsigned = \"true\" ; data: time = 0, 2 ; "
         "images = -56, 0, 0, -1, 100, 0, 0, -1 ; }"},
    };
    for (const auto& form : forms) {
        const std::string source = dir.file(std::string(form.name) + ".cdl", form.cdl);
        ASSERT_TRUE(run(std::string("ncgen -k ") + form.kind + " -o '" + dir.at(form.name) + "' '" + source + "'"));
        auto texture = loaded(dir.at(form.name));
        ASSERT_NE(texture->getPixels(), nullptr) << form.name;
        EXPECT_EQ(texture->getPixels()[0], 200) << form.name;
        EXPECT_EQ(texture->getPixels()[3], 255) << form.name;
        ASSERT_EQ(texture->getTimeCount(), 2) << form.name;
        // 2023-12-31 19:00 UTC and two hours later.
        EXPECT_EQ(texture->timeIndexFor(1704049200.0 + 3600.0), 0) << form.name;
        EXPECT_EQ(texture->timeIndexFor(1704049200.0 + 7200.0), 1) << form.name;
    }
    const struct {
        const char* name;
        std::string cdl;
        const char* said;
    } refused[] = {
        {"noleap.nc",
         "netcdf n { dimensions: time = 1 ; row = 1 ; column = 1 ; comp = 4 ; variables: "
         "double time(time) ; time:units = \"days since 2000-01-01\" ; time:calendar = \"360_day\" ; "
         "byte images(time, row, column, comp) ; data: time = 0 ; images = 1, 2, 3, 4 ; }",
         "the netCDF image series variable \"time\": its calendar \"360_day\" (of units \"days since "
         "2000-01-01\") is not standard, gregorian or proleptic_gregorian"},
        {"packed.nc",
         "netcdf p { dimensions: time = 1 ; row = 1 ; column = 1 ; comp = 4 ; variables: "
         "byte images(time, row, column, comp) ; images:scale_factor = 2. ; data: images = 1, 2, 3, 4 ; }",
         "the netCDF image series variable \"images\": its scale_factor would scale 8-bit values that are "
         "used as stored"},
    };
    for (const auto& c : refused) {
        auto texture = loaded(makeNetcdf(dir, c.name, c.cdl), 1);
        EXPECT_EQ(texture->getLastError(), c.said);
        EXPECT_EQ(texture->getPixels(), nullptr);
    }
}

// An image series as netCDF4-python writes it with zlib and one chunk for
// its twelve RGBA images, played image by image under a library cache
// that holds no chunk (standing for one beyond the library's 64 MB):
// each step shows the texels netCDF4-python reads, and the whole play
// inflates the chunk once, where each step inflated it again.
TEST_F(ImageMapTest, AnImageSeriesInOneChunkInflatesItOnceForAllItsSteps) {
    REQUIRE_OFFSCREEN_GL(*gl);
    ScratchDir dir;
    const std::string path = dir.at("images.nc");
    std::string printed;
    ASSERT_TRUE(netcdf_fixtures::runNetcdf4Python(dir.path, R"(
path = sys.argv[1]
rng = np.random.default_rng(110)
data = netCDF4.Dataset(path, 'w')
for name, size in (('time', 12), ('row', 120), ('column', 150), ('comp', 4)):
    data.createDimension(name, size)
time = data.createVariable('time', 'i8', ('time',))
time.units = 'milliseconds since 2024-03-01 12:00:00'
time.calendar = 'proleptic_gregorian'
time[:] = 100 * np.arange(12)
images = data.createVariable('images', 'u1', ('time', 'row', 'column', 'comp'), zlib=True,
                             chunksizes=(12, 120, 150, 4))
images[:] = rng.integers(0, 256, (12, 120, 150, 4), dtype='u1')
data.close()
data = netCDF4.Dataset(path)
np.asarray(data['images'][:], dtype='<f8').tofile(path + '.expected')
)",
                                                 {path}, printed))
        << printed;
    const std::vector<double> expected = netcdf_fixtures::readDoubles(path + ".expected");
    const std::size_t perImage = 120 * 150 * 4;
    ASSERT_EQ(expected.size(), 12 * perImage);
    netcdf_fixtures::SmallChunkCache small;
    const std::uint64_t before = netcdf_fixtures::bytesReadSoFar();
    auto texture = loaded(path);
    ASSERT_EQ(texture->getTimeCount(), 12);
    testing::internal::CaptureStderr();
    texture->bind();
    texture->unbind();
    testing::internal::GetCapturedStderr();
    // 2024-03-01 12:00 UTC, and a tenth of a second a step.
    const double start = 1709294400.0;
    for (int step = 0; step < 12; ++step) {
        if (step > 0)
            ASSERT_TRUE(texture->update(start + 0.1 * step + 0.05)) << step;
        ASSERT_EQ(texture->getCurrentTimeIndex(), step);
        const unsigned char* pixels = texture->getPixels();
        int wrong = 0;
        for (std::size_t i = 0; i < perImage; ++i)
            wrong += pixels[i] != expected[step * perImage + i];
        EXPECT_EQ(wrong, 0) << "step " << step;
    }
    const std::uint64_t read = netcdf_fixtures::bytesReadSoFar() - before;
    EXPECT_LT(read, netcdf_fixtures::fileBytes(path) * 5 / 4 + (64 << 10))
        << read << " bytes read from a file of " << netcdf_fixtures::fileBytes(path);
}

namespace {

// Every level of the texture bound as GL_TEXTURE_2D, each at its size.
std::vector<std::vector<unsigned char>> allLevels(const ImageMap& texture) {
    std::vector<std::vector<unsigned char>> levels;
    glBindTexture(GL_TEXTURE_2D, texture.getTextureName());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    for (int level = 0;; ++level) {
        GLint w = 0, h = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &w);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &h);
        if (w <= 0 || h <= 0)
            break;
        levels.emplace_back(std::size_t(w) * std::size_t(h) * 4);
        glGetTexImage(GL_TEXTURE_2D, level, GL_RGBA, GL_UNSIGNED_BYTE, levels.back().data());
    }
    return levels;
}

// The texels of columns [x0, x1) and rows [y0, y1) painted one colour.
void paintTexels(ImageMap& texture, int x0, int y0, int x1, int y1, Rgba colour) {
    unsigned char* texels = texture.editableTexels();
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            for (int k = 0; k < 4; ++k)
                texels[(std::size_t(y) * texture.getImageWidth() + x) * 4 + k] = std::uint8_t(colour[k]);
}

void bindOnce(ImageMap& texture) {
    testing::internal::CaptureStderr();
    texture.bind();
    texture.unbind();
    testing::internal::GetCapturedStderr();
}

}  // namespace

TEST_F(ImageMapTest, AnEditedRectangleGoesUpAloneAndRemakesItsPartOfEveryLevel) {
    REQUIRE_OFFSCREEN_GL(*gl);
    ScratchDir dir;
    // A power of two, and a size whose levels shrink by other factors.
    for (const auto& [w, h] : {std::pair<int, int>{256, 256}, {300, 200}}) {
        SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
        const std::string path = dir.at("edited" + std::to_string(w) + ".tif");
        writePicture(path, w, h);
        auto texture = loaded(path);
        ASSERT_TRUE(texture->usesMipmaps());
        bindOnce(*texture);
        EXPECT_FALSE(texture->keepsLevels());
        // The first edit makes the levels again and keeps them.
        paintTexels(*texture, 10, 10, 30, 20, {255, 0, 0, 128});
        texture->texelsEdited(10, 10, 20, 10);
        bindOnce(*texture);
        EXPECT_TRUE(texture->keepsLevels());
        // A texel changed without a word, far from the next edit: it does
        // not go up with it.
        const int farX = w - 3, farY = h - 3;
        const Rgba own = rgbaOf(texture->getPixels() + (std::size_t(farY) * w + farX) * 4);
        paintTexels(*texture, farX, farY, farX + 1, farY + 1, {1, 2, 3, 4});
        paintTexels(*texture, 5, 40, 22, 140, {0, 255, 0, 0});
        texture->texelsEdited(5, 40, 17, 100);
        bindOnce(*texture);
        const auto edited = allLevels(*texture);
        const int tw = texture->getTextureWidth();
        EXPECT_EQ(rgbaOf(edited[0].data() + (std::size_t(farY) * tw + farX) * 4), own);
        EXPECT_EQ(rgbaOf(edited[0].data() + (std::size_t(50) * tw + 10) * 4), (Rgba{0, 255, 0, 0}));
        // Made whole from the same texels, every level is the same.
        paintTexels(*texture, farX, farY, farX + 1, farY + 1, own);
        texture->texelsEdited();
        bindOnce(*texture);
        const auto whole = allLevels(*texture);
        ASSERT_EQ(edited.size(), whole.size());
        for (std::size_t level = 0; level < whole.size(); ++level)
            EXPECT_TRUE(edited[level] == whole[level]) << "level " << level;
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
}

TEST_F(ImageMapTest, AnEditedRectangleOfASeriesGoesUpAlone) {
    REQUIRE_OFFSCREEN_GL(*gl);
    ScratchDir dir;
    // Two 100 x 80 images, every texel (k + 1) * 20 in red.
    std::string cdl = "netcdf edited {\ndimensions:\n time = 2 ; row = 80 ; column = 100 ; comp = 4 ;\n"
                      "variables:\n double time(time) ;\n byte images(time, row, column, comp) ;\n"
                      "data:\n time = 10, 20 ;\n images = ";
    for (int k = 0; k < 2; ++k)
        for (int i = 0; i < 80 * 100; ++i)
            cdl += std::to_string((k + 1) * 20) + ", 0, 0, 100" + (k == 1 && i == 80 * 100 - 1 ? " ;\n}\n" : ", ");
    auto texture = loaded(makeNetcdf(dir, "edited.nc", cdl));
    ASSERT_FALSE(texture->usesMipmaps());
    bindOnce(*texture);
    paintTexels(*texture, 90, 70, 91, 71, {9, 9, 9, 9});
    paintTexels(*texture, 0, 1, 10, 5, {7, 7, 7, 7});
    texture->texelsEdited(0, 1, 10, 4);
    bindOnce(*texture);
    const auto texels = level0(*texture);
    const int tw = texture->getTextureWidth();
    EXPECT_EQ(rgbaOf(texels.data() + std::size_t(1 * tw + 0) * 4), (Rgba{7, 7, 7, 7}));
    EXPECT_EQ(rgbaOf(texels.data() + std::size_t(4 * tw + 9) * 4), (Rgba{7, 7, 7, 7}));
    EXPECT_EQ(rgbaOf(texels.data() + std::size_t(70 * tw + 90) * 4), (Rgba{20, 0, 0, 100}));
    // The next image goes up whole.
    ASSERT_TRUE(texture->update(20));
    bindOnce(*texture);
    EXPECT_EQ(rgbaOf(level0(*texture).data() + std::size_t(1 * tw + 0) * 4), (Rgba{40, 0, 0, 100}));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}
