/*
 * Joins fragmented AIS sentences and decodes their six-bit payloads into flat lists of slots.
 * handleSentence lets the base class parse a sentence into the members bound by registerSentences,
 * collects fragments in a table of partial messages and passes a whole payload to deliver. From
 * there decodePayload runs an AisDecoder over constant layout tables, and the message handler gets
 * the type and the message. Shorter texts in a message point into a ring of buffers shared by all
 * decodes of one source, so they last only until the ring comes round.
 */
#include "feeds/Ais.h"

#include <cstring>
#include <string>

#include "engine/view/TimeControl.h"

namespace {

// Field kinds of the message layouts.
enum Kind : std::uint8_t {
    NUM,        // unsigned number of the given width
    TEXT,       // text of the given number of six-bit characters
    TYPE,       // the message type: selects the layout
    BINARY,     // application data of a binary message
    SOTDMA,     // communication state, SOTDMA
    ITDMA,      // communication state, ITDMA
    COMM_READ,  // communication state, selector read from the message
    AREA,       // area structure of DAC 1 index 5
    POINTS_A,   // point list (longitude, latitude)
    POINTS_B,   // point list with a 12-bit value per point
};

// The width counts bits for NUM and characters for TEXT. It is 0 for the special kinds, whose
// readers know their own sizes.
struct Field {
    Kind kind;
    std::uint8_t width;
    bool optional;
    std::uint8_t repeat;
};

// Width and repeat are narrowed to eight bits, so neither may exceed 255; the longest text in the
// tables has 163 characters.
constexpr Field num(int width, int repeat = 1) {
    return {NUM, static_cast<std::uint8_t>(width), false, static_cast<std::uint8_t>(repeat)};
}
// When the payload runs out at such a field, decoding ends and keeps what it has; at a plain
// number the message is rejected.
constexpr Field opt(int width, int repeat = 1) {
    return {NUM, static_cast<std::uint8_t>(width), true, static_cast<std::uint8_t>(repeat)};
}
constexpr Field text(int characters) {
    return {TEXT, static_cast<std::uint8_t>(characters), false, 1};
}
constexpr Field special(Kind kind, bool optional = false, int repeat = 1) {
    return {kind, 0, optional, static_cast<std::uint8_t>(repeat)};
}

struct Layout {
    const Field* fields;
    int count;
};

// Every message layout must open with these three entries: decoding changes layout after entry 0
// and carries on at entry 1 of the new one.
#define HEAD special(TYPE), num(2), num(30)
#define LAYOUT(name, ...) const Field name[] = {__VA_ARGS__};

LAYOUT(type0, HEAD)
LAYOUT(type1, HEAD, num(4), num(8), num(10), num(1), num(28), num(27), num(12), num(9), num(6),
       num(4), num(1), num(1), special(SOTDMA))
LAYOUT(type3, HEAD, num(4), num(8), num(10), num(1), num(28), num(27), num(12), num(9), num(6),
       num(4), num(1), num(1), special(ITDMA))
LAYOUT(type4, HEAD, num(14), num(4), num(5), num(5), num(6), num(6), num(1), num(28), num(27),
       num(4), num(10), num(1), special(SOTDMA))
LAYOUT(type5, HEAD, num(2), num(30), text(7), text(20), num(8), num(9), num(9), num(6), num(6),
       num(4), num(4), num(5), num(5), num(6), num(8), text(20), num(1), num(1))
LAYOUT(type6, HEAD, num(2), num(30), num(1), num(1), special(BINARY))
LAYOUT(type7, HEAD, num(2), num(30), num(2), opt(30), num(2), opt(30), num(2), opt(30), num(2))
LAYOUT(type8, HEAD, num(2), special(BINARY))
LAYOUT(type9, HEAD, num(12), num(10), num(1), num(28), num(27), num(12), num(6), num(8), num(1),
       num(5), num(1), special(SOTDMA))
LAYOUT(type10, HEAD, num(2), num(30), num(2))
LAYOUT(type12, HEAD, num(2), num(30), num(1), num(1), text(156))
LAYOUT(type14, HEAD, num(2), text(161))
LAYOUT(type15, HEAD, num(2), num(30), num(6), num(12), opt(2), opt(6), num(12), opt(2), opt(30),
       num(6), num(12), num(2))
LAYOUT(type16, HEAD, num(2), num(30), num(12), num(10), opt(30), num(12), num(10))
LAYOUT(type17, HEAD, num(2), num(18), num(17), num(5), opt(6), num(10), num(13), num(3), num(5),
       num(3), opt(24, 29))
LAYOUT(type18, HEAD, num(8), num(10), num(1), num(28), num(27), num(12), num(9), num(6), num(4),
       num(4), num(1), special(COMM_READ))
LAYOUT(type19, HEAD, num(8), num(10), num(1), num(28), num(27), num(12), num(9), num(6), num(4),
       text(20), num(8), num(9), num(9), num(6), num(6), num(4), num(1), num(1), num(5))
LAYOUT(type20, HEAD, num(2), num(12), num(4), num(3), num(11), opt(12), num(4), num(3), num(11),
       opt(12), num(4), num(3), num(11), opt(12), num(4), num(3), num(11))
LAYOUT(type21, HEAD, num(5), text(20), num(1), num(28), num(27), num(9), num(9), num(6), num(6),
       num(4), num(6), num(1), num(8), num(1), num(3))
LAYOUT(type22, HEAD, num(2), num(12), num(12), num(4), num(1), num(18), num(17), num(18),
       num(17), num(1), num(1), num(1), num(3), num(23))

#define ENTRY(name) {name, static_cast<int>(sizeof name / sizeof name[0])}
const Layout messageLayouts[23] = {
    ENTRY(type0),  ENTRY(type1),  ENTRY(type1),  ENTRY(type3),  ENTRY(type4),  ENTRY(type5),
    ENTRY(type6),  ENTRY(type7),  ENTRY(type8),  ENTRY(type9),  ENTRY(type10), ENTRY(type4),
    ENTRY(type12), ENTRY(type7),  ENTRY(type14), ENTRY(type15), ENTRY(type16), ENTRY(type17),
    ENTRY(type18), ENTRY(type19), ENTRY(type20), ENTRY(type21), ENTRY(type22),
};

// Application data of DAC 1 by function index (after DAC and FI).
LAYOUT(index0, num(1), num(11), text(163))
LAYOUT(index1, num(10), num(11), num(3))
LAYOUT(index2, num(10), num(6))
LAYOUT(index4, num(10), num(2, 64), num(6))
LAYOUT(index5, special(AREA), special(AREA, true, 6))
LAYOUT(index6, special(POINTS_A), num(20))
LAYOUT(index7, special(POINTS_B), num(20))
LAYOUT(index8, num(11), num(5))
LAYOUT(index9, num(13), num(3))
const Layout binaryLayouts[11] = {
    ENTRY(index0), ENTRY(index1), ENTRY(index2), ENTRY(index2), ENTRY(index4), ENTRY(index5),
    ENTRY(index6), ENTRY(index7), ENTRY(index8), ENTRY(index9), {nullptr, 0},
};
#undef ENTRY
#undef LAYOUT
#undef HEAD

// The layout index of a DAC 1 function identifier; -1 when none.
int binaryIndex(std::uint32_t fi) {
    // Identifiers up to 15 map to themselves, 16 to 39 start again at 7, and 40 and above at 9. So
    // 18 and 40 both give 9, while 11 gives -1. Identifiers 10, 19 and 41 give 10, whose layout is
    // empty: DAC and FI are then the whole record.
    int index;
    if (fi <= 15)
        index = static_cast<int>(fi);
    else if (fi <= 39)
        index = static_cast<int>(fi) - 9;
    else
        index = static_cast<int>(fi) - 31;
    return index >= 0 && index <= 10 ? index : -1;
}

}  // namespace

// Reads one payload's bits field by field into a message.
class AisDecoder {
public:
    // Payload and message are borrowed and must outlive the decoder. It serves one payload, as the
    // read position is never set back.
    AisDecoder(Ais& owner, const char* payload, AisMessage& message)
        : owner(owner), payload(payload), message(message) {}

    int decode();

private:
    // Short means the payload ended inside the field, Bad that a character has no six-bit value.
    enum class Read { Ok, Short, Bad };
    // Decoding goes on, ends keeping what it has, or rejects the message.
    enum class Outcome { Next, End, Reject };

    // Where slots go: the message's own list or that of its binary record. The count is a pointer,
    // so copies passed by value advance the same list.
    struct Record {
        AisSlot* slots;
        int* count;
        int capacity;
    };

    Read bits(int width, std::uint32_t& value, int& got);
    bool push(Record record, AisSlot::Kind kind, std::uint32_t number, const char* text);
    Outcome number(Record record, int width, bool optional, std::uint32_t* value = nullptr);
    Outcome textField(Record record, int characters, bool optional);
    Outcome commState(Record record, Kind kind);
    Outcome area(Record record, bool optional);
    Outcome points(Record record, bool withValue);
    Outcome binary();
    Outcome fields(Record record, const Layout& layout, int first, bool nested);

    Ais& owner;
    const char* payload;
    AisMessage& message;
    std::size_t index = 0;
    // Unread low bits of current; at 0 the next character is fetched.
    int bitsLeft = 0;
    int current = 0;
    int type = -1;
};

// Builds the value from its most significant bit down, crossing characters as needed. With width 8
// and characters worth 5 and 48, the first gives 5 and the top two bits of the second give 3, so
// the value is 5 * 4 + 3 = 23. On Short, value and got describe the bits read so far, which
// textField uses. The widths in the tables are at most 30, within the 32 bits of value.
AisDecoder::Read AisDecoder::bits(int width, std::uint32_t& value, int& got) {
    value = 0;
    got = 0;
    while (got < width) {
        if (bitsLeft == 0) {
            const char c = payload[index];
            // The index stays on the terminator, so a later read cannot run past the end and is
            // Short again.
            if (c == '\0')
                return Read::Short;
            const int six = Ais::sixBitValue(c);
            if (six < 0) {
                owner.reportInput("invalid byte",
                                  "Invalid AIS byte " +
                                      std::to_string(static_cast<unsigned char>(c)));
                return Read::Bad;
            }
            current = six;
            bitsLeft = 6;
            ++index;
        }
        const int take = width - got < bitsLeft ? width - got : bitsLeft;
        value = (value << take) | ((static_cast<unsigned>(current) >> (bitsLeft - take)) &
                                   ((1u << take) - 1u));
        bitsLeft -= take;
        got += take;
    }
    return Read::Ok;
}

// A full list refuses the slot, which the callers turn into a rejected message. Only the text
// pointer is stored, so its buffer must outlive the use of the slot.
bool AisDecoder::push(Record record, AisSlot::Kind kind, std::uint32_t value, const char* text) {
    if (*record.count >= record.capacity)
        return false;
    AisSlot& slot = record.slots[(*record.count)++];
    slot.kind = kind;
    slot.number = value;
    slot.text = text;
    return true;
}

AisDecoder::Outcome AisDecoder::number(Record record, int width, bool optional,
                                       std::uint32_t* out) {
    std::uint32_t value;
    int got;
    // The bits of an incomplete number are dropped. A type 7 payload of 12 characters has 72 bits,
    // 6 + 2 + 30 + 2 + 30 + 2, so it ends at its first optional field and keeps six slots.
    if (bits(width, value, got) != Read::Ok)
        return optional ? Outcome::End : Outcome::Reject;
    if (!push(record, AisSlot::Number, value, nullptr))
        return Outcome::Reject;
    if (out)
        *out = value;
    return Outcome::Next;
}

AisDecoder::Outcome AisDecoder::textField(Record record, int characters, bool optional) {
    char* buffer;
    if (characters <= Ais::ringTextCapacity) {
        buffer = owner.nextRingText();
    } else {
        // A message has a single longText, so a layout may hold one text above the ring's
        // capacity; a second would overwrite the first. For a full-length text the terminator
        // written below falls on the string's own.
        message.longText.assign(static_cast<std::size_t>(characters), '\0');
        buffer = &message.longText[0];
    }
    int length = 0;
    bool complete = true;
    for (int i = 0; i < characters; ++i) {
        std::uint32_t value;
        int got;
        const Read read = bits(6, value, got);
        if (read != Read::Ok) {
            // The payload ending inside the last character still gives it.
            if (read == Read::Short && got > 0 && i == characters - 1) {
                // Missing low bits count as zero: the four bits 0101 become 010100, which is 20
                // and gives 'T'.
                value <<= 6 - got;
            } else {
                complete = false;
                break;
            }
        }
        // Values 1 to 31 become 'A' to '_', 32 to 63 are ASCII already, and 0 becomes '@', which
        // is stripped below when it trails.
        buffer[length++] = static_cast<char>(value < 32 ? value + 64 : value);
    }
    // Taken before the stripping, so a text of nothing but '@' counts as read and gives an empty
    // string, while a text without one character counts as missing.
    const int read = length;
    while (length > 0 && buffer[length - 1] == '@')
        --length;
    buffer[length] = '\0';
    if (!complete && read == 0)
        return optional ? Outcome::End : Outcome::Reject;
    if (!push(record, AisSlot::Text, 0, buffer))
        return Outcome::Reject;
    // A text cut short is kept even in a mandatory field, but decoding ends with it.
    return complete ? Outcome::Next : Outcome::End;
}

// The selector gets a slot even when the kind implies it, so it comes first in all three kinds.
// Both forms take 19 bits after it: 2 + 13 + 3 + 1 for selector 1, else 2 + 3 + 14, the 14 being
// split into 5 + 7 + 2 at timeout 1. The state therefore fills four to six slots, and a reader
// needs the selector and the timeout to tell which.
AisDecoder::Outcome AisDecoder::commState(Record record, Kind kind) {
    std::uint32_t selector = kind == ITDMA ? 1 : 0;
    if (kind == COMM_READ) {
        if (number(record, 1, false, &selector) != Outcome::Next)
            return Outcome::Reject;
    } else if (!push(record, AisSlot::Number, selector, nullptr)) {
        return Outcome::Reject;
    }
    if (number(record, 2, false) != Outcome::Next)
        return Outcome::Reject;
    if (selector == 1) {
        for (int width : {13, 3, 1})
            if (number(record, width, false) != Outcome::Next)
                return Outcome::Reject;
        return Outcome::Next;
    }
    std::uint32_t timeout = 0;
    if (number(record, 3, false, &timeout) != Outcome::Next)
        return Outcome::Reject;
    if (timeout == 1) {
        for (int width : {5, 7, 2})
            if (number(record, width, false) != Outcome::Next)
                return Outcome::Reject;
        return Outcome::Next;
    }
    return number(record, 14, false) == Outcome::Next ? Outcome::Next : Outcome::Reject;
}

AisDecoder::Outcome AisDecoder::area(Record record, bool optional) {
    // Within an optional structure every failure ends the decoding.
    const auto failed = [&](Outcome outcome) { return optional ? Outcome::End : outcome; };
    std::uint32_t kind = 0;
    Outcome outcome = number(record, 2, optional, &kind);
    if (outcome != Outcome::Next)
        return outcome;
    // Both forms take 46 bits and two slots, either seven characters and 4 bits or 30 + 16 bits,
    // so the fields after them keep their places. With the 2-bit kind and the 72 bits below, an
    // area has 120 bits.
    if (kind == 2) {
        outcome = textField(record, 7, optional);
        if (outcome != Outcome::Next)
            return failed(outcome);
        outcome = number(record, 4, optional);
    } else {
        outcome = number(record, 30, optional);
        if (outcome == Outcome::Next)
            outcome = number(record, 16, optional);
    }
    if (outcome != Outcome::Next)
        return failed(outcome);
    for (int width : {24, 25, 9, 6, 8}) {
        outcome = number(record, width, optional);
        if (outcome != Outcome::Next)
            return failed(outcome);
    }
    return Outcome::Next;
}

// The 4-bit count allows up to 15 points, and 0 leaves just the count slot. The points announced
// must be there in full, or the message is rejected.
AisDecoder::Outcome AisDecoder::points(Record record, bool withValue) {
    std::uint32_t count = 0;
    Outcome outcome = number(record, 4, false, &count);
    for (std::uint32_t i = 0; outcome == Outcome::Next && i < count; ++i) {
        outcome = number(record, 28, false);
        if (outcome == Outcome::Next)
            outcome = number(record, 27, false);
        if (outcome == Outcome::Next && withValue)
            outcome = number(record, 12, false);
    }
    return outcome;
}

AisDecoder::Outcome AisDecoder::binary() {
    AisBinaryRecord& data = message.binary;
    data.count = 0;
    // The message's own list gets one marker slot without a value; DAC, FI and the application
    // data go to message.binary.
    if (!push({message.slots, &message.count, AisMessage::capacity}, AisSlot::Binary, 0, nullptr))
        return Outcome::Reject;
    const Record record{data.slots, &data.count, AisBinaryRecord::capacity};
    std::uint32_t dac = 0;
    std::uint32_t fi = 0;
    if (number(record, 10, false, &dac) != Outcome::Next ||
        number(record, 6, false, &fi) != Outcome::Next)
        return Outcome::Reject;
    const int layoutIndex = dac == 1 ? binaryIndex(fi) : -1;
    if (layoutIndex < 0) {
        owner.reportInput("binary message", "Unrecognized binary message (DAC = " +
                                                std::to_string(dac) + "; FI = " +
                                                std::to_string(fi) + ")");
        return Outcome::Reject;
    }
    // The nested flag makes a BINARY field in this layout a rejection, since reading one would
    // start the same record over.
    return fields(record, binaryLayouts[layoutIndex], 0, true);
}

// Walks a layout until a field answers something other than Next and hands that outcome up, so End
// inside a binary record or an area ends the whole message.
AisDecoder::Outcome AisDecoder::fields(Record record, const Layout& start, int first, bool nested) {
    const Layout* layout = &start;
    for (int i = first; i < layout->count; ++i) {
        const Field& field = layout->fields[i];
        for (int repeat = 0; repeat < field.repeat; ++repeat) {
            Outcome outcome = Outcome::Next;
            switch (field.kind) {
            case NUM:
                outcome = number(record, field.width, field.optional);
                break;
            case TEXT:
                outcome = textField(record, field.width, field.optional);
                break;
            case TYPE: {
                std::uint32_t value = 0;
                outcome = number(record, 6, false, &value);
                if (outcome != Outcome::Next)
                    break;
                // Six bits can say up to 63, but messageLayouts has entries for 0 to 22 only.
                if (value > 22) {
                    owner.reportInput("type", "Type " + std::to_string(value) + " encountered");
                    return Outcome::Reject;
                }
                type = static_cast<int>(value);
                // The loop index is kept, so the walk goes on at entry 1 of the new layout. The
                // tables are static, so the reference to the old field still holds for the repeat
                // test.
                layout = &messageLayouts[value];
                break;
            }
            case BINARY:
                outcome = nested ? Outcome::Reject : binary();
                break;
            case SOTDMA:
            case ITDMA:
            case COMM_READ:
                outcome = commState(record, field.kind);
                break;
            case AREA:
                outcome = area(record, field.optional);
                break;
            case POINTS_A:
            case POINTS_B:
                outcome = points(record, field.kind == POINTS_B);
                break;
            }
            if (outcome != Outcome::Next)
                return outcome;
        }
    }
    return Outcome::Next;
}

// Starts in layout 0, whose first entry reads the type and switches to the right layout. End
// counts as success and gives the type. After a rejection the slots filled so far stay in the
// message, so a caller must go by the -1 and not by the count.
int AisDecoder::decode() {
    const Record record{message.slots, &message.count, AisMessage::capacity};
    const Outcome outcome = fields(record, messageLayouts[0], 0, false);
    return outcome == Outcome::Reject ? -1 : type;
}

// ---------------------------------------------------------------------------

Ais::ConstructionHook Ais::constructionHook = nullptr;

Ais::Ais(const std::string& address, int port, bool udp, const std::string& logName)
    : NmeaSource(address, port, udp, logName) {
    registerSentences();
}

Ais::Ais(const std::string& address, int port, bool udp, NmeaSource* logOwner)
    : NmeaSource(address, port, udp, logOwner) {
    registerSentences();
}

Ais::Ais(const std::filesystem::path& file) : NmeaSource(file) { registerSentences(); }

Ais::~Ais() = default;

void Ais::registerSentences() {
    std::memset(textRing, 0, sizeof textRing);
    Ais::resetTime();
    // Types and destinations run in parallel and must keep the sentence's order: fragment count,
    // fragment number, sequence, channel, payload.
    const int types[5] = {IntField, IntField, TextInPlace, TextInPlace, TextInPlace};
    void* const destinations[5] = {&fragmentCount, &fragmentNumber, &sequenceText, &channelText,
                                   &payloadText};
    std::memcpy(vdmTypes, types, sizeof types);
    std::memcpy(vdmDestinations, destinations, sizeof destinations);
    // VDO and VDM share the same five destinations, so handleSentence has to use or copy them
    // before the next sentence is parsed.
    addSentence('!', "VDO", VDO, 5, vdmTypes, vdmDestinations);
    addSentence('!', "VDM", VDM, 5, vdmTypes, vdmDestinations);
    addField('$', "ALR", ALR, -1, SkipField, nullptr);
    // A busy receiver's datagrams are taken as they come, not one a pass.
    setDrainBudget(liveDrainBudget);
    // A receiver heard live stamps its reports with the scene time: the
    // time bar keeps the scene at "now" for it.
    if (timeControl && isLiveInput())
        timeControl->addLiveFeed(this);
    // Runs last, so the hook sees a source whose sentences are registered.
    if (constructionHook)
        constructionHook(*this);
}

// Unfinished messages are forgotten without a report. The ring starts over as well, so the next
// texts overwrite its first buffers, whatever message still points to them.
void Ais::resetTime() {
    for (Partial& partial : partials)
        partial.used = false;
    ringIndex = 0;
    NmeaSource::resetTime();
}

// The buffer is lent, not given: after ringSize further calls it is handed out again.
char* Ais::nextRingText() {
    char* buffer = textRing[ringIndex];
    ringIndex = (ringIndex + 1) % ringSize;
    return buffer;
}

// Only the flag is cleared, so handleSentence can refill the same entry at once.
void Ais::dropPartial(Partial& partial, const char* why) {
    partial.used = false;
    reportInput(why);
}

// A failed decode is counted and reaches the handler too, with type -1. lastMessage is filled
// again by the next payload, so a handler must copy what it wants to keep.
void Ais::deliver(const char* payload, bool ownShip) {
    lastType = decodePayload(payload, lastMessage);
    ++decodedCount;
    if (messageHandler)
        messageHandler(lastType, lastMessage, ownShip);
}

// The message is emptied before the payload is looked at, so a null or empty one answers -1 and
// leaves no slots from an earlier decode.
int Ais::decodePayload(const char* payload, AisMessage& message) {
    message.count = 0;
    message.binary.count = 0;
    message.longText.clear();
    if (!payload || !*payload) {
        reportInput("Empty AIS packet!");
        return -1;
    }
    return AisDecoder(*this, payload, message).decode();
}

int Ais::handleSentence(char* text) {
    const int code = NmeaSource::handleSentence(text);
    if (code == -1) {
        reportInput("unrecognised sentence", text);
        return -1;
    }
    // With fewer than five fields parsed, the sentence has not supplied all the members read
    // below, so it is not decoded.
    if ((code != VDO && code != VDM) || getFieldsParsed() < 5)
        return code;
    const bool ownShip = code == VDO;
    const char* payload = payloadText ? payloadText : "";
    if (fragmentCount == 1 && fragmentNumber == 1) {
        deliver(payload, ownShip);
        return code;
    }
    // Past this check the count is 2 to 9, as fragment 1 of 1 was delivered above.
    if (fragmentCount < 1 || fragmentCount > 9 || fragmentNumber < 1 ||
        fragmentNumber > fragmentCount) {
        reportInput("AIS fragment with invalid numbering dropped");
        return code;
    }
    // A fragment belongs to the message of its count, sequence id and
    // channel, and comes in order.
    const char sequence = sequenceText ? sequenceText[0] : '\0';
    // Only the first character counts. A missing field becomes '\0' and so matches other fragments
    // that lack it.
    const char channel = channelText ? channelText[0] : '\0';
    const std::size_t length = std::strlen(payload);
    // Ticks once for each fragment with valid numbering. An entry's age is the clock at its last
    // stored fragment, so the lowest age marks the message idle longest.
    ++fragmentClock;
    Partial* match = nullptr;
    for (Partial& partial : partials)
        if (partial.used && partial.sequence == sequence && partial.channel == channel)
            match = &partial;

    // A first fragment always starts a message anew. It takes the entry with the same sequence and
    // channel if there is one, else the first free entry, else the one idle longest.
    if (fragmentNumber == 1) {
        if (match) {
            dropPartial(*match, "Incomplete AIS message dropped");
        } else {
            for (Partial& partial : partials)
                if (!partial.used && !match)
                    match = &partial;
            if (!match) {
                match = &partials[0];
                for (Partial& partial : partials)
                    if (partial.age < match->age)
                        match = &partial;
                dropPartial(*match, "Incomplete AIS message dropped");
            }
        }
        // Checked after an entry was chosen, so an older message dropped to make room stays
        // dropped even if this fragment does not fit.
        if (length > static_cast<std::size_t>(assemblyCapacity)) {
            reportInput("AIS message too long dropped");
            return code;
        }
        match->used = true;
        match->count = fragmentCount;
        match->next = 2;
        match->sequence = sequence;
        match->channel = channel;
        match->age = fragmentClock;
        match->length = static_cast<int>(length);
        // The extra byte is the terminator, so an entry needs room for assemblyCapacity + 1
        // characters.
        std::memcpy(match->payload, payload, length + 1);
        return code;
    }

    // A fragment with a different count is reported as lone too, and the stored message goes on
    // waiting.
    if (!match || match->count != fragmentCount) {
        reportInput("Lone AIS fragment dropped");
        return code;
    }
    // Fragments are not reordered: after 1 of 3 the entry expects 2, so 3 drops the message, and a
    // late 2 is then a lone fragment.
    if (fragmentNumber != match->next) {
        dropPartial(*match, "AIS fragment out of order: message dropped");
        return code;
    }
    if (static_cast<std::size_t>(match->length) + length >
        static_cast<std::size_t>(assemblyCapacity)) {
        dropPartial(*match, "AIS message too long dropped");
        return code;
    }
    // Writes over the previous terminator and brings its own: 56 characters followed by 20 make
    // 76, with '\0' at index 76.
    std::memcpy(match->payload + match->length, payload, length + 1);
    match->length += static_cast<int>(length);
    match->age = fragmentClock;
    ++match->next;
    if (fragmentNumber == fragmentCount) {
        // The entry is released before delivery, but its characters stay until another first
        // fragment takes it, so deliver can read them in place.
        match->used = false;
        deliver(match->payload, ownShip);
    }
    return code;
}
