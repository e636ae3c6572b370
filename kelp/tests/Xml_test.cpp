/*
 * Exercises the Xml reader through its public calls. Documents, held in memory or written to
 * temporary files, are parsed first; a cursor then moves over their elements, and typed getters
 * read an attribute, or the text when the name is empty, from the element it stands on. A getter
 * that returns false must leave its output as it was, so the tests preload outputs with values
 * that would give a stray write away. The later tests feed in entity declarations, broken markup,
 * deep nesting and an oversized file, and look at hasDoc and lastError for the outcome.
 */
#include <kelp/Xml.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The process id keeps test programs running at the same time off each other's files. Within one
// process nothing separates the tests, so two of them must not use the same name at once. TempDir
// is expected to end in a separator, as none is added here.
std::string tempPath(const std::string& name)
{
    return ::testing::TempDir() + "kelp_xml_" + std::to_string(getpid()) + "_" + name;
}

std::string writeFile(const std::string& name, const std::string& content)
{
    std::string path = tempPath(name);
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the path is handed to a parser.
    std::ofstream(path, std::ios::binary) << content;
    return path;
}

// Builds a chain of elements, one inside the other: 2 gives "<e><e></e></e>". The root counts as
// level 1, so the innermost element sits exactly at the given depth.
std::string nested(int depth)
{
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += "<e>";
    for (int i = 0; i < depth; ++i)
        text += "</e>";
    return text;
}

// The comment, the loose text and the line breaks between the elements are there to be skipped; a
// cursor that stopped on such nodes would fail the walks below. The raw string opens directly with
// the XML declaration because nothing may come before it in a document.
const char* const sceneText = R"(<?xml version="1.0"?>
<TQ version="4">
  <!-- a comment between elements -->
  <Object type="Points" name="first">
    <Script>set x 1</Script>
  </Object>
  loose text
  <Object type="Sound" name="second"/>
</TQ>
)";

TEST(Xml, EmptyObjectHasNothing)
{
    kelp::Xml xml;
    std::string text = "keep";
    EXPECT_FALSE(xml.hasDoc());
    EXPECT_EQ(xml.docName(), "");
    EXPECT_FALSE(xml.hasCurrentNode());
    EXPECT_FALSE(xml.childNode());
    EXPECT_FALSE(xml.nextNode());
    EXPECT_FALSE(xml.parentNode());
    EXPECT_FALSE(xml.getString(text, ""));
    EXPECT_EQ(text, "keep");
}

// Follows one cursor through the whole scene, so each step depends on where the step before left
// it.
TEST(Xml, CursorWalksElementsOnly)
{
    kelp::Xml xml(sceneText, kelp::Xml::Text);
    ASSERT_TRUE(xml.hasDoc()) << xml.lastError();
    EXPECT_EQ(xml.docName(), "TQ");
    EXPECT_TRUE(xml.lastError().empty());
    ASSERT_TRUE(xml.hasCurrentNode());
    EXPECT_EQ(xml.nodeName(), "TQ");

    ASSERT_TRUE(xml.childNode());
    EXPECT_EQ(xml.nodeName(), "Object");
    std::string name;
    EXPECT_TRUE(xml.getString(name, "name"));
    EXPECT_EQ(name, "first");

    ASSERT_TRUE(xml.childNode());
    EXPECT_EQ(xml.nodeName(), "Script");
    std::string script;
    EXPECT_TRUE(xml.getString(script, ""));
    EXPECT_EQ(script, "set x 1");
    EXPECT_FALSE(xml.nextNode());
    EXPECT_FALSE(xml.hasCurrentNode());
    // A second step past the end must fail as well, and not start again at the first child.
    EXPECT_FALSE(xml.nextNode());
    EXPECT_EQ(xml.nodeName(), "");

    ASSERT_TRUE(xml.parentNode());  // back from past the last child
    EXPECT_TRUE(xml.getString(name, "name"));
    EXPECT_EQ(name, "first");
    ASSERT_TRUE(xml.nextNode());  // skips the text between the elements
    EXPECT_TRUE(xml.getString(name, "name"));
    EXPECT_EQ(name, "second");

    EXPECT_FALSE(xml.childNode());  // no children: no current node, parent kept
    EXPECT_FALSE(xml.hasCurrentNode());
    ASSERT_TRUE(xml.parentNode());
    EXPECT_TRUE(xml.getString(name, "name"));
    EXPECT_EQ(name, "second");

    // Running off the end one level up works the same way: no current node, but the parent is
    // still known for the next call.
    EXPECT_FALSE(xml.nextNode());
    ASSERT_TRUE(xml.parentNode());
    EXPECT_EQ(xml.nodeName(), "TQ");
    // A failed parentNode leaves the cursor where it was, unlike a failed childNode or nextNode,
    // after which there is no current node.
    EXPECT_FALSE(xml.parentNode());  // the root has no parent element
    EXPECT_EQ(xml.nodeName(), "TQ");
}

TEST(Xml, ACursorPlaceComesBackFromWhereverAReaderLeftIt)
{
    kelp::Xml xml(sceneText, kelp::Xml::Text);
    ASSERT_TRUE(xml.childNode());
    const kelp::Xml::Place first = xml.place();
    // A reader that entered a childless element and never came back.
    ASSERT_TRUE(xml.nextNode());
    EXPECT_FALSE(xml.childNode());
    EXPECT_FALSE(xml.hasCurrentNode());
    xml.restore(first);
    std::string name;
    EXPECT_TRUE(xml.getString(name, "name"));
    EXPECT_EQ(name, "first");
    // Restoring must bring back more than the current element: the steps to the sibling and then
    // to the parent have to work from there too.
    ASSERT_TRUE(xml.nextNode());
    EXPECT_TRUE(xml.getString(name, "name"));
    EXPECT_EQ(name, "second");
    ASSERT_TRUE(xml.parentNode());
    EXPECT_EQ(xml.nodeName(), "TQ");
}

// The usual loop of a reader, which ignores what childNode and nextNode return. It ends only
// because nextNode leaves no current node after the last sibling; if the cursor stayed on that
// element instead, the loop would run forever.
TEST(Xml, ReaderLoopVisitsEverySibling)
{
    kelp::Xml xml(sceneText, kelp::Xml::Text);
    std::string names;
    xml.childNode();
    while (xml.hasCurrentNode()) {
        std::string name;
        xml.getString(name, "name");
        names += name + ";";
        xml.nextNode();
    }
    EXPECT_EQ(names, "first;second;");
}

TEST(Xml, ParsesFilesAndReplacesDocuments)
{
    std::string path = writeFile("scene.tqx", sceneText);
    kelp::Xml xml(path);
    ASSERT_TRUE(xml.hasDoc()) << xml.lastError();
    EXPECT_EQ(xml.docName(), "TQ");
    ASSERT_TRUE(xml.childNode());

    // Parsing into an object that already holds a document replaces it, even with the cursor deep
    // inside the old one.
    ASSERT_TRUE(xml.parseText("<Notes><Note/></Notes>"));
    EXPECT_EQ(xml.docName(), "Notes");
    EXPECT_EQ(xml.nodeName(), "Notes");  // the cursor starts again on the root

    // A failed parse also drops the document held before, so a caller can't go on reading old data
    // by mistake. The message has to name the path that failed.
    EXPECT_FALSE(xml.parse(path + ".missing"));
    EXPECT_FALSE(xml.hasDoc());
    EXPECT_FALSE(xml.hasCurrentNode());
    EXPECT_NE(xml.lastError().find(path + ".missing"), std::string::npos);

    EXPECT_TRUE(xml.parse(path));
    // A successful parse clears the message left by the failure before it.
    EXPECT_TRUE(xml.lastError().empty());
    EXPECT_FALSE(xml.parse(::testing::TempDir()));  // a directory
    EXPECT_FALSE(xml.hasDoc());
    std::remove(path.c_str());
}

class XmlGetters : public ::testing::Test {
protected:
    // The fixture is built anew for each test, so the document is parsed each time and the cursor
    // stands on the root. A fatal failure here keeps the test body from running.
    void SetUp() override
    {
        ASSERT_TRUE(xml.parseText(R"(<Object
            text="hello world" empty="" path="data\scenes\a.tqx"
            yes="YES" on=" On " t="t" y="Y" one="1" true="True"
            no="no" off="off" zero="0" word="maybe"
            int="42" neg=" -7 " plus="+5" bigint="99999999999" short="-32768"
            bigshort="40000" float="2.5" exp="1e-3" double="1e300"
            junk="12abc" blank="  " hex="0x10" twosign="+-3"
            spaced="1 2 3" commas="1,2,3" mixed="0.5, -2 ,3e2" padded=" 1 2 3 "
            two="1 2" four="1 2 3 4" doublecomma="1,,2,3" trailingcomma="1,2,3,"
            leadingcomma=",1,2,3" nospace="1-2-3" />)"));
    }
    kelp::Xml xml;
};

TEST_F(XmlGetters, Strings)
{
    std::string value = "untouched";
    EXPECT_FALSE(xml.getString(value, "absent"));
    EXPECT_EQ(value, "untouched");
    EXPECT_TRUE(xml.getString(value, "text"));
    EXPECT_EQ(value, "hello world");
    // An attribute that is present but empty is a success and overwrites the output, unlike an
    // absent one.
    EXPECT_TRUE(xml.getString(value, "empty"));
    EXPECT_EQ(value, "");
    EXPECT_TRUE(xml.hasProperty("empty"));
    EXPECT_FALSE(xml.hasProperty("absent"));
    // The empty name stands for the element's text in getString, but it isn't a property.
    EXPECT_FALSE(xml.hasProperty(""));

    std::string path = "untouched";
    EXPECT_FALSE(xml.getFilename(path, "absent", ""));
    EXPECT_EQ(path, "untouched");
    // Named nowhere as written: a path written on Windows.
    EXPECT_TRUE(xml.getFilename(path, "path", "/nonexistent folder"));
    EXPECT_EQ(path, "data/scenes/a.tqx");
}

// A '\' is part of a file's name where the path as written names a file
// (relative to the folder given, or absolute); only elsewhere is it a
// separator of a path written on Windows.
TEST(XmlFilename, ABackslashStaysWhereThePathAsWrittenNamesAFile)
{
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/kelp_xml_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    // The C++ literal holds a single backslash, which on POSIX systems is an ordinary character in
    // a name: this makes one folder called "survey\2024", not two nested ones.
    ASSERT_EQ(mkdir((folder + "/survey\\2024").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((folder + "/data").c_str(), 0755), 0);
    std::ofstream(folder + "/survey\\2024/stations.gdp") << "x";
    std::ofstream(folder + "/data/stations.gdp") << "x";
    kelp::Xml xml;
    ASSERT_TRUE(xml.parseText("<Object mine=\"survey\\2024/stations.gdp\" windows=\"data\\stations.gdp\" "
                              "absolute=\"" + folder + "/survey\\2024/stations.gdp\" "
                              "missing=\"survey\\2025/stations.gdp\"/>"));
    // Each row gives the attribute to read, the folder that relative paths are tried against, and
    // the path expected back. That path stays relative when the attribute is: the folder is used
    // for looking and isn't put in front of the result.
    const struct {
        const char* attribute;
        std::string folder;
        std::string path;
    } cases[] = {
        {"mine", folder, "survey\\2024/stations.gdp"},
        {"windows", folder, "data/stations.gdp"},
        {"absolute", "", folder + "/survey\\2024/stations.gdp"},
        {"absolute", "/elsewhere", folder + "/survey\\2024/stations.gdp"},
        // Relative to another folder the written path names nothing.
        {"mine", "/nonexistent folder", "survey/2024/stations.gdp"},
        {"missing", folder, "survey/2025/stations.gdp"},
    };
    for (const auto& c : cases) {
        std::string path;
        // The result is true even in the rows where no such file exists; it tells that the
        // attribute was there.
        EXPECT_TRUE(xml.getFilename(path, c.attribute, c.folder)) << c.attribute;
        EXPECT_EQ(path, c.path) << c.attribute << " in " << c.folder;
    }
    // rmdir removes only empty folders, so the files go first, then the two subfolders, then the
    // folder around them.
    for (const char* file : {"/survey\\2024/stations.gdp", "/data/stations.gdp"})
        std::remove((folder + file).c_str());
    rmdir((folder + "/survey\\2024").c_str());
    rmdir((folder + "/data").c_str());
    rmdir(folder.c_str());
}

TEST_F(XmlGetters, Booleans)
{
    // Case and surrounding blanks don't matter, as "YES" and " On " show. The value starts as the
    // opposite of what is expected, so a getter that wrote nothing would be caught.
    for (const char* name : {"yes", "on", "t", "y", "one", "true"}) {
        bool value = false;
        EXPECT_TRUE(xml.getBool(value, name)) << name;
        EXPECT_TRUE(value) << name;
    }
    // A present value that isn't a word for true reads as false and still counts as a success:
    // "maybe", "42" and the empty string all do so.
    for (const char* name : {"no", "off", "zero", "word", "empty", "int"}) {
        bool value = true;
        EXPECT_TRUE(xml.getBool(value, name)) << name;
        EXPECT_FALSE(value) << name;
    }
    bool value = true;
    EXPECT_FALSE(xml.getBool(value, "absent"));
    EXPECT_TRUE(value);
}

TEST_F(XmlGetters, IntegersReadWholeValuesInRange)
{
    struct Case { const char* name; bool ok; int value; };
    // The whole value must be one number, with blanks around it allowed: " -7 " gives -7, while
    // "12abc", "2.5" and "0x10" are refused. 99999999999 is too large for a 32-bit int and is
    // refused, not cut down.
    const Case ints[] = {
        {"int", true, 42}, {"neg", true, -7}, {"plus", true, 5}, {"short", true, -32768},
        {"bigshort", true, 40000}, {"bigint", false, 0}, {"float", false, 0}, {"junk", false, 0},
        {"blank", false, 0}, {"empty", false, 0}, {"hex", false, 0}, {"twosign", false, 0},
        {"absent", false, 0}};
    for (const Case& c : ints) {
        int value = -1;
        EXPECT_EQ(xml.getInt(value, c.name), c.ok) << c.name;
        // A refused value must leave the -1 in place; no accepted row expects -1, so the two
        // outcomes can't be confused.
        EXPECT_EQ(value, c.ok ? c.value : -1) << c.name;
    }
    // 40000 was fine as an int but lies above 32767, the largest 16-bit short, so here it must
    // fail instead of wrapping to a negative number.
    const Case shorts[] = {{"int", true, 42}, {"short", true, -32768}, {"bigshort", false, 0},
                           {"junk", false, 0}, {"absent", false, 0}};
    for (const Case& c : shorts) {
        short value = -1;
        EXPECT_EQ(xml.getShort(value, c.name), c.ok) << c.name;
        EXPECT_EQ(value, c.ok ? c.value : -1) << c.name;
    }
}

TEST_F(XmlGetters, FloatingPointNumbers)
{
    struct Case { const char* name; bool ok; double value; };
    const Case doubles[] = {
        {"float", true, 2.5}, {"int", true, 42}, {"neg", true, -7}, {"plus", true, 5},
        {"exp", true, 1e-3}, {"double", true, 1e300}, {"junk", false, 0}, {"blank", false, 0},
        {"spaced", false, 0}, {"absent", false, 0}};
    for (const Case& c : doubles) {
        double value = -1;
        EXPECT_EQ(xml.getDouble(value, c.name), c.ok) << c.name;
        EXPECT_DOUBLE_EQ(value, c.ok ? c.value : -1) << c.name;
    }
    // 1e300 reads as a double but is far beyond the largest float, about 3.4e38. It must be
    // refused and not turned into infinity.
    const Case floats[] = {{"float", true, 2.5}, {"exp", true, 1e-3}, {"double", false, 0},
                           {"junk", false, 0}, {"absent", false, 0}};
    for (const Case& c : floats) {
        float value = -1;
        EXPECT_EQ(xml.getFloat(value, c.name), c.ok) << c.name;
        EXPECT_FLOAT_EQ(value, c.ok ? static_cast<float>(c.value) : -1.0f) << c.name;
    }
}

// Numbers are separated by blanks or by one comma with optional blanks around it, so "0.5, -2
// ,3e2" gives 0.5, -2 and 300. Doubled, leading and trailing commas are refused, and so is
// "1-2-3", which has no separator.
TEST_F(XmlGetters, TriplesTakeBlanksAndCommas)
{
    struct Case { const char* name; bool ok; double a, b, c; };
    const Case cases[] = {
        {"spaced", true, 1, 2, 3}, {"commas", true, 1, 2, 3}, {"mixed", true, 0.5, -2, 300},
        {"padded", true, 1, 2, 3}, {"two", false, 0, 0, 0}, {"four", false, 0, 0, 0}, {"doublecomma", false, 0, 0, 0},
        {"trailingcomma", false, 0, 0, 0}, {"leadingcomma", false, 0, 0, 0}, {"nospace", false, 0, 0, 0}, {"junk", false, 0, 0, 0},
        {"empty", false, 0, 0, 0}, {"absent", false, 0, 0, 0}};
    for (const Case& c : cases) {
        double d[3] = {-1, -1, -1};
        EXPECT_EQ(xml.getDoubleTriple(d, c.name), c.ok) << c.name;
        float f[3] = {-1, -1, -1};
        EXPECT_EQ(xml.getFloatTriple(f, c.name), c.ok) << c.name;
        // The triple is written as a whole or not at all. "1 2" and "1 2 3 4" begin with usable
        // numbers, yet all three elements must still be -1 afterwards.
        double want[3] = {c.ok ? c.a : -1, c.ok ? c.b : -1, c.ok ? c.c : -1};
        for (int i = 0; i < 3; ++i) {
            EXPECT_DOUBLE_EQ(d[i], want[i]) << c.name << " " << i;
            EXPECT_FLOAT_EQ(f[i], static_cast<float>(want[i])) << c.name << " " << i;
        }
    }
    float r = 0, g = 0, b = 0;
    EXPECT_TRUE(xml.getFloatTriple(r, g, b, "mixed"));
    EXPECT_FLOAT_EQ(r, 0.5f);
    EXPECT_FLOAT_EQ(g, -2.0f);
    EXPECT_FLOAT_EQ(b, 300.0f);
}

TEST(Xml, GettersNeedACurrentElement)
{
    kelp::Xml xml("<a v=\"1\"/>", kelp::Xml::Text);
    xml.childNode();  // no children: no current node
    int value = 7;
    // The element just left does have v="1"; with no current node the getter must not fall back to
    // that parent.
    EXPECT_FALSE(xml.getInt(value, "v"));
    EXPECT_FALSE(xml.hasProperty("v"));
    EXPECT_EQ(value, 7);
}

TEST(Xml, TextContentJoinsTextAndKeepsReferencesUnexpanded)
{
    kelp::Xml xml(R"(<!DOCTYPE Note [<!ENTITY who "someone">]>
<Note title="by &who;">Line &amp; <b>bold</b> <![CDATA[<raw>]]>&#65; by &who;</Note>)",
                  kelp::Xml::Text);
    ASSERT_TRUE(xml.hasDoc()) << xml.lastError();
    std::string text;
    EXPECT_TRUE(xml.getString(text, ""));
    // The text of nested elements and CDATA sections is joined in document order. The predefined
    // &amp; and the character reference &#65; are resolved to "&" and "A", while a reference to an
    // entity declared in the document stays as written.
    EXPECT_EQ(text, "Line & bold <raw>A by &who;");
    EXPECT_TRUE(xml.getString(text, "title"));
    EXPECT_EQ(text, "by &who;");
}

TEST(Xml, EntityAmplificationDoesNotExpand)
{
    // Each level refers ten times to the one before, so a full expansion of lol9 would be 10^9
    // copies of "lol", some 3 GB of text, from a document of a few hundred bytes.
    std::string doc = "<!DOCTYPE lolz [<!ENTITY lol \"lol\">";
    std::string previous = "lol";
    for (int i = 1; i <= 9; ++i) {
        std::string name = "lol" + std::to_string(i);
        doc += "<!ENTITY " + name + " \"";
        for (int j = 0; j < 10; ++j)
            doc += "&" + previous + ";";
        doc += "\">";
        previous = name;
    }
    doc += "]><lolz a=\"&lol9;\">&lol9;</lolz>";

    kelp::Xml xml(doc, kelp::Xml::Text);
    // Either outcome passes: the parser may refuse the document with a message, or accept it and
    // leave the references unexpanded.
    if (xml.hasDoc()) {
        std::string text;
        EXPECT_TRUE(xml.getString(text, ""));
        EXPECT_EQ(text, "&lol9;");
        EXPECT_TRUE(xml.getString(text, "a"));
        EXPECT_LT(text.size(), 100u);
    } else {
        EXPECT_FALSE(xml.lastError().empty());
    }
}

TEST(Xml, ExternalEntitiesAndDtdsAreNotLoaded)
{
    std::string secret = writeFile("secret.txt", "SECRET-CONTENT");
    // The two declarations leave different traces if this DTD is loaded: a default attribute on r,
    // and the text of an entity.
    std::string dtd = writeFile("evil.dtd",
                                "<!ATTLIST r injected CDATA \"from-dtd\">\n"
                                "<!ENTITY leaked \"DTD-ENTITY\">\n");
    // Outside content is asked for in several ways: by a general entity, by a parameter entity
    // that pulls in the DTD, and by an external subset named by file or by network address.
    const std::string documents[] = {
        "<!DOCTYPE r [<!ENTITY xxe SYSTEM \"file:///etc/passwd\">]><r>&xxe;</r>",
        "<!DOCTYPE r [<!ENTITY xxe SYSTEM \"file://" + secret + "\">]><r>&xxe;</r>",
        "<!DOCTYPE r [<!ENTITY % p SYSTEM \"file://" + dtd + "\"> %p;]><r>&leaked;</r>",
        "<!DOCTYPE r SYSTEM \"file://" + dtd + "\"><r>&leaked;</r>",
        "<!DOCTYPE r SYSTEM \"http://127.0.0.1:9/evil.dtd\"><r>&leaked;</r>",
    };
    for (const std::string& doc : documents) {
        kelp::Xml xml(doc, kelp::Xml::Text);
        if (!xml.hasDoc())
            continue;  // refusing the document is as good as not loading
        std::string text;
        EXPECT_TRUE(xml.getString(text, ""));
        EXPECT_EQ(text.find("root:"), std::string::npos) << doc;
        EXPECT_EQ(text.find("SECRET"), std::string::npos) << doc;
        EXPECT_EQ(text.find("DTD-ENTITY"), std::string::npos) << doc;
        // None of the documents writes this attribute itself, so finding it would mean that the
        // DTD had been read.
        EXPECT_FALSE(xml.hasProperty("injected")) << doc;
    }
    // A document read from a file resolves nothing against its folder either.
    std::string path = writeFile("relative.xml",
                                 "<!DOCTYPE r SYSTEM \"" + tempPath("evil.dtd") + "\"><r>&leaked;</r>");
    kelp::Xml fromFile(path);
    if (fromFile.hasDoc()) {
        EXPECT_FALSE(fromFile.hasProperty("injected"));
    }
    std::remove(path.c_str());
    std::remove(secret.c_str());
    std::remove(dtd.c_str());
}

TEST(Xml, MalformedInputGivesOneClearMessage)
{
    // Besides broken tags and an undeclared entity, these cover input with no root element at all
    // and input with two.
    const char* const bad[] = {"<a><b></a>", "", "   ", "just text", "<a attr=unquoted/>",
                               "<a>&undeclared;</a>", "<a/><b/>"};
    for (const char* text : bad) {
        ::testing::internal::CaptureStderr();
        // The constructor does the parsing, so it has to run between the start and the end of the
        // capture.
        kelp::Xml xml(text, kelp::Xml::Text);
        std::string printed = ::testing::internal::GetCapturedStderr();
        EXPECT_FALSE(xml.hasDoc()) << text;
        EXPECT_FALSE(xml.hasCurrentNode()) << text;
        EXPECT_FALSE(xml.lastError().empty()) << text;
        // Exactly one line may be printed for each bad document, however many errors the parser
        // meets, and it must contain the text that lastError returns.
        EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << printed;
        EXPECT_NE(printed.find(xml.lastError()), std::string::npos) << printed;
    }
    ::testing::internal::CaptureStderr();
    kelp::Xml xml("<a><b></a>", kelp::Xml::Text);
    ::testing::internal::GetCapturedStderr();
    EXPECT_NE(xml.lastError().find("line 1"), std::string::npos) << xml.lastError();
}

TEST(Xml, NestingLimit)
{
    // The limit is inclusive: a document exactly maxDepth levels deep is accepted, and one level
    // more is refused.
    EXPECT_TRUE(kelp::Xml(nested(kelp::Xml::maxDepth), kelp::Xml::Text).hasDoc());
    for (int depth : {kelp::Xml::maxDepth + 1, 5000}) {
        ::testing::internal::CaptureStderr();
        kelp::Xml xml(nested(depth), kelp::Xml::Text);
        ::testing::internal::GetCapturedStderr();
        EXPECT_FALSE(xml.hasDoc()) << depth;
        EXPECT_FALSE(xml.lastError().empty()) << depth;
    }
}

TEST(Xml, OversizedFileIsRefusedBeforeReading)
{
    std::string path = tempPath("huge.xml");
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    // The file starts with a complete small document, then is stretched to one byte over the
    // limit.
    std::fputs("<a/>", file);
    std::fclose(file);
    // Sparse: takes no disk space and is never read.
    ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(kelp::Xml::maxDocumentBytes) + 1), 0);
    ::testing::internal::CaptureStderr();
    kelp::Xml xml(path);
    ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(xml.hasDoc());
    // The added bytes are zeros, which would make the document malformed as well. Looking for
    // "exceeds" makes sure that it was refused for its size and not for a syntax error.
    EXPECT_NE(xml.lastError().find("exceeds"), std::string::npos) << xml.lastError();
    std::remove(path.c_str());
}

}  // namespace
