/*
 * Runs an output stream whose buffers FillBuffer writes; the destructor stops it while ProduceData
 * still resolves to this class.
 */
#include "kelp/AudioSignalGenerator.h"

namespace kelp {

AudioSignalGenerator::AudioSignalGenerator(double frequency) { SetFrequency(frequency); }

AudioSignalGenerator::~AudioSignalGenerator() { Stop(); }

void AudioSignalGenerator::Start() { startOutput(GetSamplingFrequency()); }

bool AudioSignalGenerator::ProduceData(float* buffer, unsigned long count)
{
    return FillBuffer(buffer, count);
}

}  // namespace kelp
