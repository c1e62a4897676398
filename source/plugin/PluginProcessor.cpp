#include "plugin/PluginProcessor.h"

#include "model/Params.h"

OrvelProcessor::OrvelProcessor()
    : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      params (*this, nullptr, "Params", OV::createParameterLayout())
{
}

OrvelProcessor::~OrvelProcessor() = default;

void OrvelProcessor::prepareToPlay (double, int) {}

void OrvelProcessor::releaseResources() {}

bool OrvelProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    if (! layouts.inputBuses.isEmpty() && ! layouts.getMainInputChannelSet().isDisabled())
        return false;
    const auto out = layouts.getMainOutputChannelSet();
    return out == juce::AudioChannelSet::stereo() || out == juce::AudioChannelSet::mono();
}

void OrvelProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    buffer.clear();
}

juce::AudioProcessorEditor* OrvelProcessor::createEditor()
{
    return new juce::GenericAudioProcessorEditor (*this);
}

void OrvelProcessor::getStateInformation (juce::MemoryBlock&) {}

void OrvelProcessor::setStateInformation (const void*, int) {}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new OrvelProcessor();
}
