// Escaping for XML attribute values and texts, read back through the
// document parser.

#include <gtest/gtest.h>

#include <string>

#include "kelp/Xml.h"
#include "kelp/XmlEscape.h"

namespace {

TEST(XmlEscape, EveryMarkupCharacterAndNothingElse) {
    EXPECT_EQ(kelp::xmlEscape(""), "");
    EXPECT_EQ(kelp::xmlEscape("plain text / 42 é"), "plain text / 42 é");
    EXPECT_EQ(kelp::xmlEscape("a&b<c>d\"e'f"), "a&amp;b&lt;c&gt;d&quot;e&apos;f");
    EXPECT_EQ(kelp::xmlEscape("&amp;"), "&amp;amp;");  // escaped again, not trusted
    EXPECT_EQ(kelp::xmlEscape(std::string_view("a\0b", 3)), std::string("a\0b", 3));
}

TEST(XmlEscape, ValuesReadBackAsWritten) {
    const std::string values[] = {"R&D \"x\" <y>", "it's", "]]>", "&#65;", "a\tb"};
    for (const std::string& value : values) {
        kelp::Xml xml;
        ASSERT_TRUE(xml.parseText("<Object label=\"" + kelp::xmlEscape(value) + "\"/>")) << value;
        std::string read;
        ASSERT_TRUE(xml.getString(read, "label"));
        // Attribute values normalise a tab to a blank, as XML says.
        EXPECT_EQ(read, value == "a\tb" ? "a b" : value);
    }
}

}  // namespace
