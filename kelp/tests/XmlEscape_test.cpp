#include <kelp/Xml.h>
#include <kelp/XmlEscape.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// What an attribute and an element's text read back as after escaping.
std::pair<std::string, std::string> roundTrip(const std::string& text)
{
    const std::string escaped = kelp::xmlEscape(text);
    kelp::Xml xml;
    EXPECT_TRUE(xml.parseText("<r a=\"" + escaped + "\">" + escaped + "</r>")) << escaped;
    std::string attribute, content;
    EXPECT_TRUE(xml.getString(attribute, "a"));
    EXPECT_TRUE(xml.getString(content, ""));
    return {attribute, content};
}

}  // namespace

TEST(XmlEscape, MarkupAndWhitespaceReadBackUnchanged)
{
    const std::string cases[] = {
        "",
        "plain text",
        "x\"; exit; \"",
        "a < b && c > d",
        "it's <b>bold</b> &amp; &lt;",
        "tab\there\nnew line\r\ncarriage\rreturn",
        "  leading and trailing  ",
        "Ærøskøbing — 北京 \xF0\x9F\x90\x9F",
        "]]> and <![CDATA[",
    };
    for (const std::string& text : cases) {
        auto [attribute, content] = roundTrip(text);
        EXPECT_EQ(attribute, text);
        EXPECT_EQ(content, text);
    }
}

TEST(XmlEscape, WhatXmlCannotCarryBecomesReplacementCharacters)
{
    const std::string fffd = "\xEF\xBF\xBD";
    struct Case {
        std::string text;
        std::string readBack;
    } cases[] = {
        {std::string("a\0b", 3), "a" + fffd + "b"},
        {"bell\x07", "bell" + fffd},
        {"\xC0\x80", fffd + fffd},            // Tcl's overlong NUL
        {"cut \xE2\x82", "cut " + fffd + fffd},  // sequence ends early
        {"\xED\xA0\x80", fffd},                // half of a pair
        {"\xED\xA0\xBD\xED\xB0\x9F!", "\xF0\x9F\x90\x9F!"},  // a pair, as Tcl writes it
        {"\xEF\xBF\xBE", fffd},                // U+FFFE
        {"\xFF", fffd},
    };
    for (const Case& c : cases) {
        auto [attribute, content] = roundTrip(c.text);
        EXPECT_EQ(attribute, c.readBack);
        EXPECT_EQ(content, c.readBack);
    }
}

// A file name reads back through getFilename as the same bytes, whatever
// they are: as it is where XML carries it, else in the "file:" form.
TEST(XmlEscape, EveryFileNameReadsBackAsItsBytes)
{
    const struct {
        std::string name;
        bool plain;
    } cases[] = {
        {"stations.gdp", true},
        {"/data/Ærøskøbing 北京/a b.gdp", true},
        {"100% done.gdp", true},
        {"line\nfeed\tand\rreturn.gdp", true},
        {"e\x1bx.gdp", false},
        {"s\x01.gdp", false},
        {"/survey/\x1b[31mred%1B.gdp", false},
        {"\xff\xfe latin-1 \xe9.gdp", false},
        {"\xED\xA0\xBD\xED\xB0\x9F.gdp", false},  // a pair as Tcl writes it
        {"\xEF\xBF\xBF", false},                   // U+FFFF
        {"file:x.gdp", false},
        {"file:", false},
    };
    for (const auto& c : cases) {
        const std::string written = kelp::fileNameForXml(c.name);
        EXPECT_EQ(written == c.name, c.plain) << written;
        kelp::Xml xml;
        ASSERT_TRUE(xml.parseText("<r f=\"" + kelp::xmlEscape(written) + "\"/>")) << written;
        std::string path;
        EXPECT_TRUE(xml.getFilename(path, "f", "/nonexistent folder"));
        EXPECT_EQ(path, c.name) << written;
    }
}

// The "file:" form is read so only where the text as written names no
// file, as a '\' is; a text that is not of that form stays as written.
TEST(XmlEscape, AFileNamedAsWrittenIsTakenAsWritten)
{
    char pattern[] = "/tmp/kelp_names_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    const std::string literal = folder + "/file:e%1Bx.gdp";
    std::FILE* made = std::fopen(literal.c_str(), "w");
    ASSERT_NE(made, nullptr);
    std::fclose(made);
    kelp::Xml xml;
    ASSERT_TRUE(xml.parseText("<r a=\"file:e%1Bx.gdp\" b=\"file:50%.gdp\" c=\"file:a%00b\"/>"));
    std::string path;
    EXPECT_TRUE(xml.getFilename(path, "a", folder));
    EXPECT_EQ(path, "file:e%1Bx.gdp");
    EXPECT_TRUE(xml.getFilename(path, "a", "/nonexistent folder"));
    EXPECT_EQ(path, "e\x1bx.gdp");
    EXPECT_TRUE(xml.getFilename(path, "b", folder));
    EXPECT_EQ(path, "file:50%.gdp");
    EXPECT_TRUE(xml.getFilename(path, "c", folder));
    EXPECT_EQ(path, "file:a%00b");
    std::remove(literal.c_str());
    rmdir(folder.c_str());
}
