// What the log writes of outside text: an entry's text (logEntryText) keeps
// no control byte but tab, no C1 and no byte that is not UTF-8, and writing
// it again changes nothing; the standard error stream's filter
// (logStreamText) keeps line feeds too and passes an entry unchanged;
// logSafe's text passes the sink unchanged and reads back, escape by
// escape, as the input. A logger with an XML file,
// given the input as a scope's name, an entry and a place, writes a file
// that parses.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "kelp/Xml.h"
#include "ledgerline/LogSafe.h"
#include "ledgerline/LogWhere.h"
#include "ledgerline/Logger.h"

namespace {

int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// logSafe's text read back: \\ is a backslash, \xHH the byte; anything
// else after a backslash is no escape it writes.
std::string unescaped(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        if (i + 1 < text.size() && text[i + 1] == '\\') {
            out += '\\';
            ++i;
            continue;
        }
        if (i + 3 >= text.size() || text[i + 1] != 'x' || hexDigit(text[i + 2]) < 0 ||
            hexDigit(text[i + 3]) < 0)
            std::abort();
        out += static_cast<char>(hexDigit(text[i + 2]) * 16 + hexDigit(text[i + 3]));
        i += 3;
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::quietReaders();
    const std::string outside(reinterpret_cast<const char*>(data), size);

    const std::string entry = logEntryText(outside);
    for (const char c : entry) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && byte != '\t') || byte == 0x7f)
            std::abort();
    }
    if (logEntryText(entry) != entry)
        std::abort();  // C1 or a byte that is no UTF-8 was left

    const std::string stream = logStreamText(outside);
    for (const char c : stream) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && byte != '\t' && byte != '\n') || byte == 0x7f)
            std::abort();
    }
    // Line feeds only at the end: none starts a line the writer never wrote.
    const std::size_t lastText = stream.find_last_not_of('\n');
    if (lastText != std::string::npos && stream.find('\n') < lastText)
        std::abort();
    if (logStreamText(stream) != stream || logStreamText(entry) != entry)
        std::abort();

    const std::string safe = logSafe(outside);
    if (logEntryText(safe) != safe || unescaped(safe) != outside)
        std::abort();

    const std::string path = fuzz::ScratchFolder::get().path() + "/log.xml";
    {
        Logger log(path, " ", false, true, true);
        log.setVerbosity(Logger::BOMBASTIC);
        log.pushState(outside);
        log << outside << LogWhere(outside, 1, outside) << outside << complete;
        log.popState();
    }
    kelp::Xml xml;
    if (!xml.parse(path) || xml.docName() != "ledgerline")
        std::abort();
    return 0;
}
