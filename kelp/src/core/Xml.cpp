/*
 * Loads an XML document from a file or a string through libxml2 and lets callers walk its elements
 * and read typed attribute values. Parsing replaces the former document, enforces limits on size
 * and nesting, and places the cursor on the root. The cursor is the pair current and parent:
 * childNode, nextNode and parentNode move it, and the getters read from current. Getters return
 * false and leave their output alone when an attribute is absent or a number does not parse.
 * Comments and text between elements are skipped while walking.
 */
#include <kelp/Xml.h>

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <mutex>
#include <strings.h>
#include <sys/stat.h>
#include <system_error>
#include <vector>

namespace kelp {

namespace {

// Off: entity substitution (XML_PARSE_NOENT), DTD loading, default
// attributes and validation, XInclude. On: no network access at all.
// XML_PARSE_HUGE stays off so libxml2 keeps its own limits on names, text
// nodes and nesting while it parses.
constexpr int parseOptions = XML_PARSE_NONET;

// Several threads may parse their first document at the same time, and the library's set-up must
// run once before that.
void initialiseLibrary()
{
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
}

// Keeps the first error of a parse instead of letting libxml2 print it.
struct ErrorCollector {
    std::string text;
    // Any error, first or not, that says the memory ran out.
    bool noMemory = false;

    static void receive(void* data, xmlErrorPtr problem)
    {
        auto* self = static_cast<ErrorCollector*>(data);
        // Checked before the filter below, because running out of memory may be reported after
        // another error has already filled text.
        if (problem != nullptr && problem->code == XML_ERR_NO_MEMORY)
            self->noMemory = true;
        // Warnings are dropped and the first error wins, since later ones are often just its
        // consequences.
        if (problem == nullptr || problem->level < XML_ERR_ERROR || !self->text.empty())
            return;
        std::string message = problem->message ? problem->message : "unknown error";
        while (!message.empty() && (message.back() == '\n' || message.back() == ' '))
            message.pop_back();
        self->text = "line " + std::to_string(problem->line) + ": " + message;
    }
};

// Routes libxml2's messages on this thread to a collector for one parse and
// restores the previous handlers afterwards.
class QuietErrors {
public:
    // The old handlers are read in the initialiser list, before the body replaces them. The
    // collector must outlive this object, as libxml2 keeps a pointer to it.
    explicit QuietErrors(ErrorCollector& collector)
        : structured(xmlStructuredError), structuredContext(xmlStructuredErrorContext),
          generic(xmlGenericError), genericContext(xmlGenericErrorContext)
    {
        xmlSetStructuredErrorFunc(&collector, &ErrorCollector::receive);
        xmlSetGenericErrorFunc(nullptr, &ignore);
    }
    ~QuietErrors()
    {
        xmlSetStructuredErrorFunc(structuredContext, structured);
        xmlSetGenericErrorFunc(genericContext, generic);
    }
    // A copy would restore the handlers a second time, possibly in the middle of another parse.
    QuietErrors(const QuietErrors&) = delete;
    QuietErrors& operator=(const QuietErrors&) = delete;

private:
    static void ignore(void*, const char*, ...) {}

    xmlStructuredErrorFunc structured;
    void* structuredContext;
    xmlGenericErrorFunc generic;
    void* genericContext;
};

bool isElement(const xmlNode* node) { return node->type == XML_ELEMENT_NODE; }

// Returns the node itself if it is an element, otherwise the next sibling that is one, or null.
// Passing null is fine, so callers can hand over children or next directly.
xmlNode* firstElement(xmlNode* node)
{
    while (node != nullptr && !isElement(node))
        node = node->next;
    return node;
}

// Joins the prefix as written in the document with the local name, such as "a:b". The namespace
// URI plays no part, so the same namespace under another prefix gives another name.
std::string qualifiedName(const xmlNode* node)
{
    std::string name = reinterpret_cast<const char*>(node->name);
    if (node->ns != nullptr && node->ns->prefix != nullptr)
        name = reinterpret_cast<const char*>(node->ns->prefix) + (":" + name);
    return name;
}

// Text of a node list without expanding entities: a reference stays in its
// written form "&name;", so no entity can grow a text or reach outside.
void gatherText(const xmlNode* node, std::string& out, bool descend)
{
    for (; node != nullptr; node = node->next) {
        switch (node->type) {
        case XML_TEXT_NODE:
        case XML_CDATA_SECTION_NODE:
            if (node->content != nullptr)
                out += reinterpret_cast<const char*>(node->content);
            break;
        case XML_ENTITY_REF_NODE:
            out += '&';
            out += reinterpret_cast<const char*>(node->name);
            out += ';';
            break;
        case XML_ELEMENT_NODE:
            // The recursion is at most as deep as the document, which parseBuffer has limited to
            // maxDepth.
            if (descend)
                gatherText(node->children, out, true);
            break;
        default:
            break;
        }
    }
}

// Deepest element nesting below node (node itself counting 1), stopping
// early once the limit is passed.
int elementDepth(const xmlNode* root, int limit)
{
    // Walks with parent and sibling links rather than recursion, because it runs before the depth
    // is known to be within the limit.
    int depth = 1;
    int deepest = 1;
    const xmlNode* node = root;
    while (node != nullptr) {
        const xmlNode* child = firstElement(node->children);
        if (child != nullptr) {
            node = child;
            deepest = std::max(deepest, ++depth);
            // One past the limit is enough for the caller's comparison, so the rest of a huge tree
            // is not visited.
            if (deepest > limit)
                return deepest;
            continue;
        }
        // Climbs until an ancestor has another element beside it. In <a><b><c/></b><d/></a>, c is
        // at depth 3 and has no sibling, so the walk climbs to b at depth 2 and goes on with d at
        // that same depth; the result is 3.
        while (node != root && firstElement(node->next) == nullptr) {
            node = node->parent;
            --depth;
        }
        if (node == root)
            break;
        node = firstElement(node->next);
    }
    return deepest;
}

const char* trimFront(const char* text)
{
    while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\r')
        ++text;
    return text;
}

std::string trimmed(const std::string& text)
{
    const char* blanks = " \t\n\r";
    std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos)
        return std::string();
    std::size_t last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

// Reads one number from [pos, end) after an optional '+', locale-free.
template <typename T>
bool readNumber(const char*& pos, const char* end, T& value)
{
    // from_chars accepts no leading plus. It is skipped only if something other than a minus
    // follows, so "+5" reads as 5 while "+-5" and a lone "+" fail.
    if (pos < end && *pos == '+' && pos + 1 < end && pos[1] != '-')
        ++pos;
    T parsed{};
    // A number outside the range of T is an error too: 40000 does not fit a 16-bit short and is
    // refused, not wrapped.
    std::from_chars_result result = std::from_chars(pos, end, parsed);
    if (result.ec != std::errc() || result.ptr == pos)
        return false;
    pos = result.ptr;
    value = parsed;
    return true;
}

// Accepts a text that is one number and nothing else, apart from blanks around it. For "12px" the
// reading stops at the p, short of the end, so it fails and value is not written.
template <typename T>
bool readWhole(const std::string& text, T& value)
{
    std::string number = trimmed(text);
    const char* pos = number.data();
    const char* end = pos + number.size();
    T parsed{};
    if (!readNumber(pos, end, parsed) || pos != end)
        return false;
    value = parsed;
    return true;
}

// Three numbers separated by blanks and/or commas (one comma at most
// between two numbers); nothing may follow the third.
template <typename T>
bool readTriple(const std::string& text, T* value)
{
    std::string triple = trimmed(text);
    const char* pos = triple.data();
    const char* end = pos + triple.size();
    T parsed[3];
    for (int i = 0; i < 3; ++i) {
        // A separator is required, so "1-2 3" fails where pos has not moved. In "1, 2 3" the comma
        // and the blank after it are skipped together; in "1,,2" the second comma is left for
        // readNumber, which refuses it.
        if (i > 0) {
            const char* start = pos;
            // trimFront has no end argument and relies on the terminating NUL of the string to
            // stop.
            pos = trimFront(pos);
            if (pos < end && *pos == ',')
                pos = trimFront(pos + 1);
            if (pos == start)
                return false;
        }
        if (!readNumber(pos, end, parsed[i]))
            return false;
    }
    if (pos != end)
        return false;
    // Copied only after all three are read, so a bad third number does not leave the caller with
    // two new values.
    std::copy(parsed, parsed + 3, value);
    return true;
}

// The bytes of a file name written as fileNameForXml writes one: the text
// after "file:" with each %HH as its byte. False when it is not that form
// (a '%' without two hex digits after it, or a NUL, which no name holds).
bool decodedFileName(const std::string& text, std::string& bytes)
{
    const auto digit = [](char c) {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        return -1;
    };
    bytes.clear();
    // Starts at 5 to pass over "file:", which the caller has checked.
    for (std::size_t i = 5; i < text.size(); ++i) {
        if (text[i] != '%') {
            bytes += text[i];
            continue;
        }
        if (i + 2 >= text.size())
            return false;
        const int high = digit(text[i + 1]);
        const int low = digit(text[i + 2]);
        if (high < 0 || low < 0 || (high == 0 && low == 0))
            return false;
        // For "file:a%41" the digits 4 and 1 give 4 * 16 + 1 = 65, the letter A, so the bytes
        // become "aA". The index then skips both digits.
        bytes += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return true;
}

}  // namespace

Xml::Xml() = default;

// A failure does not throw: the object is left without a document, and the moves and getters
// return false.
Xml::Xml(const std::string& source, Source kind)
{
    parse(source, kind);
}

Xml::~Xml()
{
    clear();
}

// Parent and current point into the document, so they must be reset together with it.
void Xml::clear()
{
    if (doc != nullptr)
        xmlFreeDoc(doc);
    doc = nullptr;
    parent = nullptr;
    current = nullptr;
}

// Returns false in every case, so that a caller can record the reason and leave in one statement.
bool Xml::fail(const std::string& text)
{
    error = text;
    std::cerr << "XML error: " << error << std::endl;
    return false;
}

bool Xml::parse(const std::string& source, Source kind)
{
    // The old document goes before the new source is even looked at, so a failed parse leaves
    // nothing loaded.
    clear();
    error.clear();
    outOfMemory = false;
    if (kind == Text)
        return parseBuffer(source.data(), source.size(), "XML text");

    // The file is read here rather than by libxml2, which would also take
    // URLs and unpack compressed files past the size limit.
    struct stat info;
    if (stat(source.c_str(), &info) != 0)
        return fail(source + ": " + std::strerror(errno));
    // Opening a pipe could wait forever, and a folder has no bytes to read, so both are turned
    // away before fopen.
    if (!S_ISREG(info.st_mode))
        return fail(source + ": not a regular file");
    if (static_cast<unsigned long long>(info.st_size) > maxDocumentBytes)
        return fail(source + ": file of " + std::to_string(info.st_size) +
                    " bytes exceeds the limit of " + std::to_string(maxDocumentBytes) + " bytes");
    std::FILE* file = std::fopen(source.c_str(), "rb");
    if (file == nullptr)
        return fail(source + ": " + std::strerror(errno));
    // Reads at most one block past the limit, in case the file grew since.
    std::vector<char> data;
    data.reserve(static_cast<std::size_t>(info.st_size));
    char block[65536];
    std::size_t got;
    while (data.size() <= maxDocumentBytes && (got = std::fread(block, 1, sizeof block, file)) > 0)
        data.insert(data.end(), block, block + got);
    bool readFailed = std::ferror(file) != 0;
    std::fclose(file);
    if (readFailed)
        return fail(source + ": read error");
    return parseBuffer(data.data(), data.size(), source);
}

bool Xml::parseBuffer(const char* data, std::size_t size, const std::string& where)
{
    // Checked here for both kinds of source, which also catches a file that grew while it was
    // read. The limit must stay within the range of int, because the size is passed to libxml2 as
    // one.
    if (size > maxDocumentBytes)
        return fail(where + ": document of " + std::to_string(size) + " bytes exceeds the limit of " +
                    std::to_string(maxDocumentBytes) + " bytes");
    initialiseLibrary();
    ErrorCollector collector;
    xmlDoc* parsed = nullptr;
    {
        // The inner block ends the redirection right after the parse, before any message is
        // printed.
        QuietErrors quiet(collector);
        xmlParserCtxt* context = xmlNewParserCtxt();
        if (context != nullptr) {
            // No base URL: nothing in the document may resolve against the file's folder.
            parsed = xmlCtxtReadMemory(context, size ? data : "", static_cast<int>(size), nullptr,
                                       nullptr, parseOptions);
            // The finished document does not belong to the context and stays valid after this
            // call; from here on each failing path has to free it.
            xmlFreeParserCtxt(context);
        } else {
            collector.text = "out of memory";
            collector.noMemory = true;
        }
    }
    xmlNode* root = parsed ? xmlDocGetRootElement(parsed) : nullptr;
    // A document cut short by a failed allocation may still have a root.
    if (collector.noMemory) {
        outOfMemory = true;
        if (parsed != nullptr)
            xmlFreeDoc(parsed);
        return fail(where + ": " + (collector.text.empty() ? "out of memory" : collector.text));
    }
    // Collected text alone is no failure: libxml2 can report a recoverable error, such as an
    // undeclared namespace prefix, and still deliver a usable tree.
    if (root == nullptr) {
        if (parsed != nullptr)
            xmlFreeDoc(parsed);
        return fail(where + ": " + (collector.text.empty() ? "no root element" : collector.text));
    }
    if (elementDepth(root, maxDepth) > maxDepth) {
        xmlFreeDoc(parsed);
        return fail(where + ": elements nested deeper than " + std::to_string(maxDepth) + " levels");
    }
    // From here the object owns the tree, and clear releases it.
    doc = parsed;
    parent = nullptr;
    current = root;
    return true;
}

// Names the root wherever the cursor stands.
std::string Xml::docName() const
{
    xmlNode* root = doc ? xmlDocGetRootElement(doc) : nullptr;
    return root ? qualifiedName(root) : std::string();
}

// On an element without child elements this returns false but has still stepped down: parent is
// that element and current is null. One parentNode call therefore undoes it, just as it does after
// a loop over the children.
bool Xml::childNode()
{
    if (current == nullptr)
        return false;
    parent = current;
    current = firstElement(current->children);
    return current != nullptr;
}

// Past the last sibling current becomes null while parent stays, so parentNode still leads back
// up.
bool Xml::nextNode()
{
    if (current == nullptr)
        return false;
    current = firstElement(current->next);
    return current != nullptr;
}

// Works from parent rather than current, because current is null once a level has been walked to
// its end.
bool Xml::parentNode()
{
    if (parent == nullptr)
        return false;
    current = parent;
    // The node above the root is the document itself, not an element, so at the root parent
    // becomes null and a further call returns false.
    parent = (parent->parent != nullptr && isElement(parent->parent)) ? parent->parent : nullptr;
    return true;
}

std::string Xml::nodeName() const
{
    return current ? qualifiedName(current) : std::string();
}

// Declared attributes only: DTD defaults never apply, since no DTD is read.
bool Xml::attribute(const std::string& name, std::string& value) const
{
    if (current == nullptr)
        return false;
    for (const xmlAttr* attr = current->properties; attr != nullptr; attr = attr->next) {
        std::string attrName = reinterpret_cast<const char*>(attr->name);
        // An attribute with a prefix is found only under its full written name, such as "p:id";
        // asking for "id" does not match it.
        if (attr->ns != nullptr && attr->ns->prefix != nullptr)
            attrName = reinterpret_cast<const char*>(attr->ns->prefix) + (":" + attrName);
        if (attrName != name)
            continue;
        value.clear();
        gatherText(attr->children, value, false);
        return true;
    }
    return false;
}

// With an empty name it yields the text of the current element including that of all elements
// nested in it; otherwise the value of that attribute. The text is returned untrimmed.
bool Xml::getString(std::string& value, const std::string& name) const
{
    if (current == nullptr)
        return false;
    if (name.empty()) {
        std::string text;
        gatherText(current->children, text, true);
        value = std::move(text);
        return true;
    }
    std::string text;
    if (!attribute(name, text))
        return false;
    value = std::move(text);
    return true;
}

// Decodes names in the "file:" form and turns backslashes into slashes, but only if no entry
// exists under the name as written. The folder serves that look-up alone and is not put in front
// of the returned path.
bool Xml::getFilename(std::string& path, const std::string& name, const std::string& folder) const
{
    std::string text;
    if (name.empty() || !attribute(name, text))
        return false;
    const auto namesNothing = [&] {
        const std::string written =
            folder.empty() || text[0] == '/' ? text : folder + "/" + text;
        struct stat entry;
        // lstat does not follow links, so a link whose target is gone still counts as an existing
        // entry.
        return ::lstat(written.c_str(), &entry) != 0;
    };
    std::string bytes;
    // If nothing is called "file:a%20b", the path becomes "a b". A text that does not decode is
    // treated like an ordinary name below.
    if (text.compare(0, 5, "file:") == 0 && decodedFileName(text, bytes) && namesNothing()) {
        path = std::move(bytes);
        return true;
    }
    if (text.find('\\') != std::string::npos && namesNothing())
        std::replace(text.begin(), text.end(), '\\', '/');
    path = std::move(text);
    return true;
}

// The result tells whether the attribute is there, not whether its word was understood: "Yes" sets
// true, while "maybe" or an empty value sets false, and both return true.
bool Xml::getBool(bool& value, const std::string& name) const
{
    std::string text;
    if (!attribute(name, text))
        return false;
    std::string word = trimmed(text);
    static const char* const onWords[] = {"true", "yes", "on", "1", "t", "y"};
    value = std::any_of(std::begin(onWords), std::end(onWords),
                        [&](const char* on) { return strcasecmp(word.c_str(), on) == 0; });
    return true;
}

// This and the other numeric getters do not tell an absent attribute from an unreadable one; both
// return false and keep the caller's default.
bool Xml::getShort(short& value, const std::string& name) const
{
    std::string text;
    return attribute(name, text) && readWhole(text, value);
}

bool Xml::getInt(int& value, const std::string& name) const
{
    std::string text;
    return attribute(name, text) && readWhole(text, value);
}

bool Xml::getFloat(float& value, const std::string& name) const
{
    std::string text;
    return attribute(name, text) && readWhole(text, value);
}

bool Xml::getDouble(double& value, const std::string& name) const
{
    std::string text;
    return attribute(name, text) && readWhole(text, value);
}

bool Xml::getFloatTriple(float* value, const std::string& name) const
{
    std::string text;
    return attribute(name, text) && readTriple(text, value);
}

// Reads into a local array first, so a, b and c change together or not at all.
bool Xml::getFloatTriple(float& a, float& b, float& c, const std::string& name) const
{
    float triple[3];
    if (!getFloatTriple(triple, name))
        return false;
    a = triple[0];
    b = triple[1];
    c = triple[2];
    return true;
}

bool Xml::getDoubleTriple(double* value, const std::string& name) const
{
    std::string text;
    return attribute(name, text) && readTriple(text, value);
}

// True for an attribute with an empty value as well.
bool Xml::hasProperty(const std::string& name) const
{
    std::string text;
    return attribute(name, text);
}

}  // namespace kelp
