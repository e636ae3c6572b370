// nmea_dump [--gps] FILE
// nmea_dump [--gps] --udp ADDRESS PORT SECONDS [PEER]
//
// Reads a feed through an AIS source and prints each decoded message's
// slots joined by "|" (numbers unsigned decimal, texts as decoded, the
// application data of a binary message as "{...}"); with --gps reads it
// through a GPS source instead and prints, per sentence taken,
// "code|time|x|y|latdeg|latmin|londeg|lonmin|heading|course|speed|altitude".
// Complaints about the input go to the error stream.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "feeds/Ais.h"
#include "feeds/Gps.h"

namespace {

void printSlots(const AisSlot* slots, int count, const AisBinaryRecord* binary) {
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            std::fputc('|', stdout);
        const AisSlot& slot = slots[i];
        if (slot.kind == AisSlot::Text) {
            std::fputs(slot.text, stdout);
        } else if (slot.kind == AisSlot::Binary && binary) {
            std::fputc('{', stdout);
            printSlots(binary->slots, binary->count, nullptr);
            std::fputc('}', stdout);
        } else {
            std::printf("%u", slot.number);
        }
    }
}

// A GPS source that prints every sentence it takes.
class PrintingGps : public Gps {
public:
    using Gps::Gps;
    int handleSentence(char* text) override {
        const int code = Gps::handleSentence(text);
        if (code >= GGA && code <= RMC)
            std::printf("%d|%.3f|%.3f|%.3f|%d|%.6f|%d|%.6f|%.6f|%.6f|%.6f|%.6f\n", code, getTime(),
                        getX(), getY(), getLatitudeDegrees(), getLatitudeMinutes(),
                        getLongitudeDegrees(), getLongitudeMinutes(), getHeading(), getCourse(),
                        getSpeed(), getAltitude());
        return code;
    }
};

int usage() {
    std::fprintf(stderr,
                 "usage: nmea_dump [--gps] FILE\n"
                 "       nmea_dump [--gps] --udp ADDRESS PORT SECONDS [PEER]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    int next = 1;
    bool gps = false;
    if (next < argc && std::strcmp(argv[next], "--gps") == 0) {
        gps = true;
        ++next;
    }
    if (next >= argc)
        return usage();

    std::unique_ptr<NmeaSource> source;
    double seconds = 0.0;
    if (std::strcmp(argv[next], "--udp") == 0) {
        if (argc - next < 4 || argc - next > 5)
            return usage();
        const std::string address = argv[next + 1];
        const int port = std::atoi(argv[next + 2]);
        seconds = std::atof(argv[next + 3]);
        if (gps)
            source = std::make_unique<PrintingGps>(address, port, true, std::string());
        else
            source = std::make_unique<Ais>(address, port, true, std::string());
        if (argc - next == 5)
            source->setPeerHost(argv[next + 4]);
    } else {
        if (argc - next != 1)
            return usage();
        const std::filesystem::path file(argv[next]);
        if (gps)
            source = std::make_unique<PrintingGps>(file);
        else
            source = std::make_unique<Ais>(file);
    }
    if (!source->isOpen())
        return 1;
    if (Ais* ais = dynamic_cast<Ais*>(source.get()))
        ais->setMessageHandler([](int type, const AisMessage& message, bool) {
            if (type < 0)
                return;
            printSlots(message.slots, message.count, &message.binary);
            std::fputc('\n', stdout);
        });

    if (seconds > 0.0) {
        const auto end = std::chrono::steady_clock::now() +
                         std::chrono::microseconds(static_cast<long long>(seconds * 1e6));
        while (std::chrono::steady_clock::now() < end) {
            source->poll(false);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    } else {
        while (source->isOpen())
            source->poll(false);
    }
    return 0;
}
