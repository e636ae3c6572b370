/*
 * Checks that htmlEscaped replaces angle brackets, ampersands and both kinds of quote, and passes
 * other bytes, UTF-8 included, through unchanged.
 */
#include "utilities/HtmlText.h"

#include <gtest/gtest.h>

TEST(HtmlText, EscapesMarkupAndLeavesOtherTextAlone) {
    // Text that is already escaped gets escaped again, so callers must escape once.
    const struct {
        const char* text;
        const char* escaped;
    } cases[] = {
        {"", ""},
        {"Window.main", "Window.main"},
        {"a<b>c", "a&lt;b&gt;c"},
        {"&amp;", "&amp;amp;"},
        {"\"quoted\" 'single'", "&quot;quoted&quot; &#39;single&#39;"},
        {"<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;"},
        {"\xc3\xa9t\xc3\xa9", "\xc3\xa9t\xc3\xa9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.escaped, htmlEscaped(c.text));
    }
}
