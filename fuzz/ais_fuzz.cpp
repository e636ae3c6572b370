// The AIS decoder on any bytes: the bytes as one payload, and their lines as
// a sequence of sentences whose fragments are joined. A decoded message
// holds at most its slots, every text slot a string within its bounds, and
// a binary slot a nested record.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "feeds/Ais.h"

namespace {

void check(int type, const AisMessage& message) {
    if (type < -1 || type > 22)
        std::abort();
    if (message.count < 0 || message.count > AisMessage::capacity)
        std::abort();
    if (message.binary.count < 0 || message.binary.count > AisBinaryRecord::capacity)
        std::abort();
    for (int i = 0; i < message.count; ++i) {
        const AisSlot& slot = message.slots[i];
        if (slot.kind == AisSlot::Text && (!slot.text || std::strlen(slot.text) > 163))
            std::abort();
    }
    if (type >= 0 && (message.count < 3 || message.slots[0].number != static_cast<unsigned>(type)))
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::cerr.rdbuf(nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Ais ais{std::filesystem::path()};
    ais.setMessageHandler([](int type, const AisMessage& message, bool) { check(type, message); });

    // The whole input as a payload.
    const std::string payload(reinterpret_cast<const char*>(data), size);
    AisMessage message;
    check(ais.decodePayload(payload.c_str(), message), message);

    // Its lines as sentences, fragments joined as they come.
    std::size_t start = 0;
    while (start <= payload.size()) {
        std::size_t end = payload.find('\n', start);
        if (end == std::string::npos)
            end = payload.size();
        std::vector<char> line(payload.begin() + start, payload.begin() + end);
        line.push_back('\0');
        ais.handleSentence(line.data());
        start = end + 1;
    }
    return 0;
}
