// No sound device: streams start and never run.
#include "AudioBackend.h"

namespace kelp::audio {
namespace {

class NullBackend : public Backend {
public:
    const char* name() const override { return "null"; }
    int deviceCount() override { return 0; }
    void printInfo(std::FILE* out) override
    {
        std::fprintf(out, "audio: null back end, no device\n");
    }
    void start(AudioDevice&, bool, double) override {}
    void stop(AudioDevice&) override {}
};

}  // namespace

Backend* makeNullBackend() { return new NullBackend; }

}  // namespace kelp::audio
