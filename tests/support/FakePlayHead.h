#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace OV::Test
{
// A host transport a test can set: no position at all, or any mix of fields.
class FakePlayHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override { return position; }

    void set (juce::Optional<double> bpm, juce::Optional<double> ppq, bool playing)
    {
        PositionInfo info;
        info.setBpm (bpm);
        info.setPpqPosition (ppq);
        info.setIsPlaying (playing);
        position = info;
    }

    void clear() { position = {}; }

    juce::Optional<PositionInfo> position;
};
} // namespace OV::Test
