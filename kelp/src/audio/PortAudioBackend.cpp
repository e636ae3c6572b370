// The system's sound devices through PortAudio, opened with dlopen at the
// first device made, so that loading the library (and its sound servers'
// libraries) costs nothing until then.
#include <dlfcn.h>
#include <portaudio.h>

#include <map>
#include <mutex>

#include "AudioBackend.h"

namespace kelp::audio {
namespace {

// Entry points looked up by name, so that nothing links against PortAudio. decltype takes each
// pointer's type from portaudio.h, which lets the compiler check the calls as usual.
struct PortAudioLibrary {
    decltype(&::Pa_Initialize) Initialize;
    decltype(&::Pa_GetErrorText) GetErrorText;
    decltype(&::Pa_GetDeviceCount) GetDeviceCount;
    decltype(&::Pa_GetDeviceInfo) GetDeviceInfo;
    decltype(&::Pa_GetDefaultInputDevice) GetDefaultInputDevice;
    decltype(&::Pa_GetDefaultOutputDevice) GetDefaultOutputDevice;
    decltype(&::Pa_OpenDefaultStream) OpenDefaultStream;
    decltype(&::Pa_StartStream) StartStream;
    decltype(&::Pa_StopStream) StopStream;
    decltype(&::Pa_CloseStream) CloseStream;

    // Null when the library cannot be opened or lacks an entry point.
    static PortAudioLibrary* open()
    {
        // RTLD_NOW resolves undefined functions at once, so an unmet dependency gives a null
        // handle here instead of a failure at a later call. RTLD_LOCAL keeps the library's symbols
        // from serving libraries loaded afterwards.
        void* handle = dlopen("libportaudio.so.2", RTLD_NOW | RTLD_LOCAL);
        if (!handle)
            return nullptr;
        auto* library = new PortAudioLibrary;
        bool complete = true;
        // Casts the symbol to the type of the pointer it fills. One missing symbol makes complete
        // false for good, whatever the later lookups find.
        auto take = [&](auto& entry, const char* name) {
            entry = reinterpret_cast<std::remove_reference_t<decltype(entry)>>(dlsym(handle, name));
            complete = complete && entry;
        };
        take(library->Initialize, "Pa_Initialize");
        take(library->GetErrorText, "Pa_GetErrorText");
        take(library->GetDeviceCount, "Pa_GetDeviceCount");
        take(library->GetDeviceInfo, "Pa_GetDeviceInfo");
        take(library->GetDefaultInputDevice, "Pa_GetDefaultInputDevice");
        take(library->GetDefaultOutputDevice, "Pa_GetDefaultOutputDevice");
        take(library->OpenDefaultStream, "Pa_OpenDefaultStream");
        take(library->StartStream, "Pa_StartStream");
        take(library->StopStream, "Pa_StopStream");
        take(library->CloseStream, "Pa_CloseStream");
        if (!complete) {
            delete library;
            dlclose(handle);
            return nullptr;
        }
        // The handle is not kept: the library stays loaded from here on, as the pointers need it
        // to.
        return library;
    }
};

// Holds one open stream per device, keyed by the device's address. PortAudio hands that address
// back to played and recorded, so a device must neither move nor die before stop has returned.
class PortAudioBackend : public Backend {
public:
    explicit PortAudioBackend(PortAudioLibrary* library) : pa(library) {}

    const char* name() const override { return "portaudio"; }

    int deviceCount() override
    {
        const PaDeviceIndex count = pa->GetDeviceCount();
        // A negative count is an error code, and its text is the C string that callers catch.
        if (count < 0)
            throw pa->GetErrorText(count);
        return count;
    }

    void printInfo(std::FILE* out) override
    {
        const int count = deviceCount();
        std::fprintf(out, "audio: PortAudio, %d device%s\n", count, count == 1 ? "" : "s");
        for (int i = 0; i < count; ++i)
            if (const PaDeviceInfo* info = pa->GetDeviceInfo(i))
                std::fprintf(out, "  %d: %s (in %d, out %d, %.0f Hz)\n", i,
                             info->name ? info->name : "?", info->maxInputChannels,
                             info->maxOutputChannels, info->defaultSampleRate);
    }

    void start(AudioDevice& device, bool output, double rate) override
    {
        PaStream* stream = nullptr;
        // One channel of floats in one direction, so the frame count is also the sample count the
        // hooks get. PortAudio picks the buffer size, and it may differ from call to call.
        PaError error = pa->OpenDefaultStream(&stream, output ? 0 : 1, output ? 1 : 0, paFloat32,
                                              rate, paFramesPerBufferUnspecified,
                                              output ? &played : &recorded, &device);
        if (error != paNoError)
            throw pa->GetErrorText(error);
        error = pa->StartStream(stream);
        if (error != paNoError) {
            // The stream is not in the map yet, so stop could not find it; it has to be closed
            // here.
            pa->CloseStream(stream);
            throw pa->GetErrorText(error);
        }
        std::lock_guard<std::mutex> held(lock);
        streams[&device] = stream;
    }

    void stop(AudioDevice& device) override
    {
        PaStream* stream = nullptr;
        {
            std::lock_guard<std::mutex> held(lock);
            const auto found = streams.find(&device);
            if (found == streams.end())
                return;
            stream = found->second;
            // The entry leaves the map under the lock, but the wait below happens outside it, so
            // one slow callback does not hold up other devices. A second stop finds no entry and
            // returns.
            streams.erase(found);
        }
        // Pa_StopStream waits for the callback to finish.
        pa->StopStream(stream);
        pa->CloseStream(stream);
    }

private:
    static int played(const void*, void* out, unsigned long frames,
                      const PaStreamCallbackTimeInfo*, PaStreamCallbackFlags, void* data)
    {
        auto& device = *static_cast<AudioDevice*>(data);
        if (AudioStreamAccess::produce(device, static_cast<float*>(out), frames))
            return paContinue;
        // paComplete ends the callbacks once the buffers already produced, this last one included,
        // have played. The stream stays open and in the map until stop closes it.
        AudioStreamAccess::ended(device);
        return paComplete;
    }

    static int recorded(const void* in, void*, unsigned long frames,
                        const PaStreamCallbackTimeInfo*, PaStreamCallbackFlags, void* data)
    {
        auto& device = *static_cast<AudioDevice*>(data);
        // A call without an input buffer ends the stream just as a false answer from the hook
        // does.
        if (in && AudioStreamAccess::consume(device, static_cast<const float*>(in), frames))
            return paContinue;
        AudioStreamAccess::ended(device);
        return paComplete;
    }

    PortAudioLibrary* pa;
    std::mutex lock;
    std::map<AudioDevice*, PaStream*> streams;
};

}  // namespace

Backend* makePortAudioBackend(bool insist)
{
    PortAudioLibrary* library = PortAudioLibrary::open();
    if (!library || library->Initialize() != paNoError)
        return nullptr;
    // One default device, input or output, is enough to go on. insist skips only this test: a
    // library that does not open or initialise gives null either way, and backend() then falls
    // back to the null back end.
    if (!insist && library->GetDefaultOutputDevice() == paNoDevice &&
        library->GetDefaultInputDevice() == paNoDevice)
        return nullptr;
    return new PortAudioBackend(library);
}

}  // namespace kelp::audio
