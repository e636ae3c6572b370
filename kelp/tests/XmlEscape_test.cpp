#include <kelp/Xml.h>
#include <kelp/XmlEscape.h>

#include <gtest/gtest.h>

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
