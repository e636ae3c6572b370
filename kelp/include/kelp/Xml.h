// A parsed XML document with a cursor on one element, for reading scene
// files, object elements, notes and datagrams.
//
// Parsing is deliberately closed to the outside world: no DTD is loaded, no
// entity is expanded (references stay as "&name;" in texts), nothing is
// fetched over the network, documents larger than maxDocumentBytes and
// elements nested deeper than maxDepth are refused. libxml2's own messages
// are collected rather than printed; a failed parse writes one line to the
// error stream and keeps the text in lastError().
#pragma once

#include <cstddef>
#include <string>

struct _xmlDoc;
struct _xmlNode;

namespace kelp {

class Xml {
public:
    // What the string given to the constructor or to parse() holds.
    enum Source { File, Text };

    // Largest document accepted, in bytes (file size or text length).
    static constexpr std::size_t maxDocumentBytes = std::size_t(256) << 20;
    // Deepest element nesting accepted; the root element is at depth 1.
    static constexpr int maxDepth = 256;

    Xml();
    // Parses a file (or, with Text, the string itself).
    explicit Xml(const std::string& source, Source kind = File);
    ~Xml();
    Xml(const Xml&) = delete;
    Xml& operator=(const Xml&) = delete;

    // Replace any document by the one parsed from the source; false (and no
    // document) when it does not parse. The cursor starts on the root.
    bool parse(const std::string& source, Source kind = File);
    bool parseText(const std::string& text) { return parse(text, Text); }

    bool hasDoc() const { return doc != nullptr; }
    // Name of the root element, empty without a document.
    std::string docName() const;
    // Why the last parse failed; empty after a successful one.
    const std::string& lastError() const { return error; }
    // Whether the last parse failed for want of memory, not for what the
    // document holds.
    bool ranOutOfMemory() const { return outOfMemory; }

    // Cursor movement over elements only. childNode enters the current
    // element's children and nextNode walks its siblings: both answer false
    // and leave no current node when there is no such element, and
    // parentNode still returns to the element whose children were entered.
    bool childNode();
    bool nextNode();
    bool parentNode();
    bool hasCurrentNode() const { return current != nullptr; }
    // Where the cursor stands, to come back to after handing the document
    // to a reader that may leave it elsewhere.
    struct Place {
        _xmlNode* parent = nullptr;
        _xmlNode* current = nullptr;
    };
    Place place() const { return {parent, current}; }
    void restore(const Place& where) {
        parent = where.parent;
        current = where.current;
    }
    // Name of the current element, empty without one.
    std::string nodeName() const;

    // Attribute getters on the current element. Each answers false and
    // leaves the output untouched when there is no current element, when
    // the attribute is absent, and when its text does not read as the
    // requested type (a number must be the whole text, surrounding blanks
    // aside, and fit the type).
    // An empty name reads the current element's text content.
    bool getString(std::string& value, const std::string& name) const;
    // A file path, which the caller takes relative to the folder given
    // (empty: the working folder). A '\' is a character of a file name
    // here: the path is the path as written wherever that names a file;
    // only where it names none is each '\' read as a separator, as files
    // written on Windows have them. So too a name in the form
    // fileNameForXml writes ("file:" and %HH for each byte XML cannot
    // carry) gives its bytes where the text as written names no file.
    bool getFilename(std::string& path, const std::string& name, const std::string& folder) const;
    // true, yes, on, 1, t or y in any case is true; any other text false.
    bool getBool(bool& value, const std::string& name) const;
    bool getShort(short& value, const std::string& name) const;
    bool getInt(int& value, const std::string& name) const;
    bool getFloat(float& value, const std::string& name) const;
    bool getDouble(double& value, const std::string& name) const;
    // Three numbers separated by blanks and/or commas, into value[0..2].
    bool getFloatTriple(float* value, const std::string& name) const;
    bool getFloatTriple(float& a, float& b, float& c, const std::string& name) const;
    bool getDoubleTriple(double* value, const std::string& name) const;
    bool hasProperty(const std::string& name) const;

private:
    void clear();
    bool fail(const std::string& text);
    bool parseBuffer(const char* data, std::size_t size, const std::string& where);
    bool attribute(const std::string& name, std::string& value) const;

    _xmlDoc* doc = nullptr;
    _xmlNode* parent = nullptr;   // element whose children the cursor walks
    _xmlNode* current = nullptr;  // element under the cursor, or none
    std::string error;
    bool outOfMemory = false;
};

}  // namespace kelp
