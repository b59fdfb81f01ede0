#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

// Loads a VST3 module through JUCE's VST3 hosting, as a host would.
namespace vantrelHost
{
struct Loaded
{
    juce::PluginDescription description;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    juce::String error;
};

// The first class of the module at `bundle`, prepared at the given rate and block size.
Loaded load (const juce::File& bundle, double sampleRate, int blockSize);

// The module's parameter with this name, or nullptr.
juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& instance, const juce::String& name);

// Runs mono samples through the instance in blocks of blockSize, in place.
void process (juce::AudioPluginInstance& instance, float* samples, size_t count, int blockSize);
void process (juce::AudioPluginInstance& instance, std::vector<float>& samples, int blockSize);

// ~/.vst3/Vantrel.vst3, where the build installs the module.
juce::File installedBundle();
} // namespace vantrelHost
