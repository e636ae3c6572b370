// A signal generator that plays its signal once started.
#pragma once

#include "kelp/AudioDevice.h"
#include "kelp/SignalGenerator.h"

namespace kelp {

class AudioSignalGenerator : public AudioDevice, public SignalGenerator {
public:
    explicit AudioSignalGenerator(double frequency = 1000.0);
    ~AudioSignalGenerator() override;

    // Plays from the current phase at the sampling frequency; the stream
    // ends with the time length.
    void Start();

private:
    bool ProduceData(float* buffer, unsigned long count) override;
};

}  // namespace kelp
