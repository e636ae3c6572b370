/*
 * Checks how a texture kind is chosen from a path's extension, and how quality, XML output and
 * reloading behave, with a Clut as the concrete texture. The factory and the registry are static
 * members of the base class, so the tests that create from a path and the one that tries to
 * register again work on the same extension claims. The reload test puts a real table in a scratch
 * folder, loads it, then removes it.
 */
#include "textures/Clut.h"
#include "textures/ImageMap.h"
#include "textures/TextureMap.h"

#include "TextureTestSupport.h"
#include "tests/support/PrintedText.h"

#include <gtest/gtest.h>

#include <memory>

// What counts is the text after the last dot of the last path element, with case respected. So
// "archive.tif.gz" gives null although it contains ".tif", and "dir.v2/scan.tif" is an image map
// because the dot in the folder plays no part.
TEST(TextureMap, CreateFromFileByExactExtensionOfTheLastPathElement) {
    struct Case {
        const char* path;
        int kind;  // -1: null
    } cases[] = {
        {"ramp.clut", TextureMap::CLUT},
        {"/data/survey/ramp.clut", TextureMap::CLUT},
        {"depth.CLUT", -1},
        {"tide.nc", TextureMap::IMAGE_MAP},
        {"chart.tfw", TextureMap::IMAGE_MAP},
        {"photo.jgw", TextureMap::IMAGE_MAP},
        {"photo.jpg", TextureMap::IMAGE_MAP},
        {"scan.tif", TextureMap::IMAGE_MAP},
        {"scan.tiff", -1},
        {"archive.tif.gz", -1},
        {"a.grid", TextureMap::GRID},
        {"a.lat", TextureMap::LAT_TEXTURE},
        {"a.GRID", -1},
        {"a.mgw", TextureMap::MOVIE_MAP},
        {"a.mpg", TextureMap::MOVIE_MAP},
        {"song.mp3", TextureMap::MOVIE_MAP},
        {"noextension", -1},
        {"folder.clut/noextension", -1},
        {"dir.v2/scan.tif", TextureMap::IMAGE_MAP},
        {".clut", TextureMap::CLUT},
        {"trailingdot.", -1},
        {"", -1},
    };
    for (const Case& c : cases) {
        std::unique_ptr<TextureMap> texture(TextureMap::createFromFile(c.path));
        if (c.kind < 0) {
            EXPECT_EQ(texture, nullptr) << c.path;
        } else {
            // ASSERT rather than EXPECT: a null here must end the test before the lines below
            // dereference it.
            ASSERT_NE(texture, nullptr) << c.path;
            EXPECT_EQ(texture->getType(), c.kind) << c.path;
            // Constructed with its defaults only: no file name, nothing read.
            EXPECT_TRUE(texture->getFileName().empty()) << c.path;
        }
    }
}

TEST(TextureMap, RegistryRefusesASecondClaimOnAnExtension) {
    // This factory would yield null if it replaced the existing one, so the non-null Clut created
    // further down shows that the first claim was kept.
    EXPECT_FALSE(TextureMap::registerKind("clut", [] { return static_cast<TextureMap*>(nullptr); }));
    // The factory itself is usable here; it is the empty extension that gets refused.
    EXPECT_FALSE(TextureMap::registerKind("", [] { return static_cast<TextureMap*>(new Clut); }));
    std::unique_ptr<TextureMap> still(TextureMap::createFromFile("x.clut"));
    ASSERT_NE(still, nullptr);
    EXPECT_EQ(still->getType(), TextureMap::CLUT);
}

TEST(TextureMap, QualityLevelsChooseTheInternalFormat) {
    Clut clut;
    EXPECT_EQ(clut.getQuality(), 0);
    EXPECT_EQ(clut.getInternalFormat(), GLenum(GL_RGBA16));
    const struct {
        int level;
        int stored;
        GLenum format;
    } cases[] = {{1, 1, GL_RGBA4}, {2, 2, GL_RGB5}, {3, 3, GL_R3_G3_B2},
                 {7, 0, GL_RGBA16}, {-1, 0, GL_RGBA16}};
    // One Clut runs through all rows, so an unknown level has to reset the quality, not merely be
    // ignored: 7 comes after 3 and must store 0 and bring back GL_RGBA16.
    for (const auto& c : cases) {
        clut.setQuality(c.level);
        EXPECT_EQ(clut.getQuality(), c.stored) << c.level;
        EXPECT_EQ(clut.getInternalFormat(), c.format) << c.level;
    }
}

namespace {
std::string writeXml(TextureMap& texture, const std::filesystem::path& directory) {
    return printedBy([&](FILE* out) { texture.WriteXML(out, directory); });
}
}  // namespace

// A file name is held whole from the moment it is set, so the folder a
// scene is written to does not move it.
TEST(TextureMap, WriteXmlKeepsTheWholeNameAndEscapesMarkup) {
    Clut clut;
    // With neither a file name nor a label set, no attribute is written at all.
    EXPECT_EQ(writeXml(clut, "/scenes"), "<Object />\n");
    clut.setFileName("/data/tables/a&b<1>.clut");
    clut.setName("deep \"blue\" & <green>");
    EXPECT_EQ(writeXml(clut, "/scenes"),
              "<Object filename=\"/data/tables/a&amp;b&lt;1&gt;.clut\" "
              "label=\"deep &quot;blue&quot; &amp; &lt;green&gt;\" />\n");
}

TEST(TextureMap, ReloadOfAVanishedFileLeavesItEmptyAndFails) {
    ScratchDir dir;
    Clut clut;
    const std::string path = dir.file("gone.clut", "clut2.0\n1 1 2 3 4\n2 5 6 7 8\ndone\n");
    clut.setFileName(path);
    ASSERT_EQ(clut.Load(), 0);
    // Two entries before the removal make the later count of 0 meaningful: the reload dropped
    // them.
    EXPECT_EQ(clut.count(), 2);
    std::filesystem::remove(path);
    EXPECT_NE(clut.Reload(), 0);
    EXPECT_EQ(clut.count(), 0);
}
