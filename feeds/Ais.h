// The NMEA source of an AIS receiver: joins the fragments of !AIVDM and
// !AIVDO sentences into messages and decodes their six-bit payloads by
// table-driven layouts (message types 0 to 22, the application data of
// DAC 1 binary messages) into records of value slots. Each decoded message
// goes to the message handler (the AIS targets take them from there).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "feeds/NmeaSource.h"

// One decoded value: a number (its bits as read), a text, or the nested
// record of a binary message's application data.
struct AisSlot {
    enum Kind : std::uint8_t { Number, Text, Binary };
    Kind kind = Number;
    std::uint32_t number = 0;
    const char* text = nullptr;
};

struct AisBinaryRecord {
    static constexpr int capacity = 68;
    int count = 0;
    AisSlot slots[capacity];
};

// Slot 0 the type, 1 the repeat indicator, 2 the MMSI, then the layout's
// fields in order.
struct AisMessage {
    static constexpr int capacity = 42;
    int count = 0;
    AisSlot slots[capacity];
    // The application data that a Binary slot stands for.
    AisBinaryRecord binary;
    // A text too long for the ring (a DAC 1 text message).
    std::string longText;
};

class Ais : public NmeaSource {
public:
    enum Code { VDO = 10, VDM = 11, ALR = 12 };
    // Characters of a joined payload.
    static constexpr int assemblyCapacity = 171;
    // Texts that the ring keeps.
    static constexpr int ringTextCapacity = 161;
    static constexpr int ringSize = 10;
    // Messages being joined at once (different channels or sequence ids).
    static constexpr int partialSlots = 4;

    // Receives each complete message: its type, or -1 when rejected, and
    // whether it came from the own ship (VDO).
    using MessageHandler = std::function<void(int type, const AisMessage& message, bool ownShip)>;

    Ais(const std::string& address, int port, bool udp, const std::string& logName);
    Ais(const std::string& address, int port, bool udp, NmeaSource* logOwner);
    explicit Ais(const std::filesystem::path& file);
    ~Ais() override;

    const char* className() const override { return "Ais"; }

    int handleSentence(char* sentence) override;
    void resetTime() override;

    // Decodes one complete payload; answers the message type, or -1 when
    // the message is rejected (the reason on the error stream).
    int decodePayload(const char* payload, AisMessage& message);

    void setMessageHandler(MessageHandler handler) { messageHandler = std::move(handler); }
    // Called as every source is constructed (the scene's AIS targets give
    // each source its apply step there); none by default.
    using ConstructionHook = void (*)(Ais& source);
    static void setConstructionHook(ConstructionHook hook) { constructionHook = hook; }
    // The last message decoded, with the type it gave.
    const AisMessage& getLastMessage() const { return lastMessage; }
    int getLastType() const { return lastType; }
    long getDecodedCount() const { return decodedCount; }

    // The six-bit value of an armoured payload character, -1 outside the
    // alphabet ("0" to "W", "`" to "w").
    static int sixBitValue(char c) {
        if (c >= '0' && c <= 'W')
            return c - '0';
        if (c >= '`' && c <= 'w')
            return c - '`' + 40;
        return -1;
    }

private:
    struct Partial {
        bool used = false;
        int count = 0;
        int next = 0;
        char sequence = 0;
        char channel = 0;
        long age = 0;
        int length = 0;
        char payload[assemblyCapacity + 1];
    };

    void registerSentences();
    void dropPartial(Partial& partial, const char* why);
    void deliver(const char* payload, bool ownShip);
    // A ring buffer for the next text.
    char* nextRingText();

    Partial partials[partialSlots];
    long fragmentClock = 0;
    char textRing[ringSize][ringTextCapacity + 1];
    int ringIndex = 0;
    AisMessage lastMessage;
    int lastType = -1;
    long decodedCount = 0;
    MessageHandler messageHandler;
    static ConstructionHook constructionHook;

    int fragmentCount = 0;
    int fragmentNumber = 0;
    char* sequenceText = nullptr;
    char* channelText = nullptr;
    char* payloadText = nullptr;
    int vdmTypes[5];
    void* vdmDestinations[5];

    friend class AisDecoder;
};
