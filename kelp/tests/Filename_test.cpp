// File names: the parts of one- and two-string names.
#include "kelp/Filename.h"

#include <gtest/gtest.h>

namespace {

// One table row: a name built by either constructor, and the full name, directory, file and
// extension it must report.
struct FilenameCase {
    kelp::Filename name;
    const char* full;
    const char* path;
    const char* file;
    const char* ext;
};

}  // namespace

TEST(Filename, PartsOfOneAndTwoStringNames)
{
    // Joining puts one slash between the strings even when one of them brings its own, so "data"
    // and "/box" give data/box. An empty string adds no slash, the root stays "/" as a path, and
    // neither a leading dot nor a dot in a directory starts an extension.
    const FilenameCase cases[] = {
        {kelp::Filename("data/scenes", "box.x3d"), "data/scenes/box.x3d", "data/scenes", "box.x3d", "x3d"},
        {kelp::Filename("data/scenes/", "box.x3d"), "data/scenes/box.x3d", "data/scenes", "box.x3d", "x3d"},
        {kelp::Filename("data", "/box"), "data/box", "data", "box", ""},
        {kelp::Filename("", "box.tar.gz"), "box.tar.gz", "", "box.tar.gz", "gz"},
        {kelp::Filename("data", ""), "data", "", "data", ""},
        {kelp::Filename("/tmp/.hidden"), "/tmp/.hidden", "/tmp", ".hidden", ""},
        {kelp::Filename("/box.x3d"), "/box.x3d", "/", "box.x3d", "x3d"},
        {kelp::Filename("a.b/c"), "a.b/c", "a.b", "c", ""},
        {kelp::Filename(), "", "", "", ""},
    };
    for (const FilenameCase& c : cases) {
        SCOPED_TRACE(c.full);
        EXPECT_EQ(c.name.getFullFilename(), c.full);
        EXPECT_EQ(c.name.getPath(), c.path);
        EXPECT_EQ(c.name.getFilename(), c.file);
        EXPECT_EQ(c.name.getExt(), c.ext);
        EXPECT_EQ(c.name.getVolume(), "");
        // The size counts the joined name, slash included: 19 for data/scenes/box.x3d.
        EXPECT_EQ(c.name.size(), std::string(c.full).size());
        EXPECT_EQ(c.name.isEmpty(), std::string(c.full).empty());
    }
}

TEST(Filename, InitRemakesTheNameAndBytesPassWhole)
{
    kelp::Filename name("old/place.txt");
    name.init("new", std::string("a\0b.c", 5));
    // The explicit length of 9 carries the zero byte: three for new, the slash, then five.
    EXPECT_EQ(name.getFullFilename(), std::string("new/a\0b.c", 9));
    EXPECT_EQ(name.getExt(), "c");
    EXPECT_EQ(name.getFilenameFromPath("x/y/z.w"), "z.w");
    EXPECT_EQ(name.getFilenameFromPath("plain"), "plain");
}
