#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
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
void process (juce::AudioPluginInstance& instance, std::vector<float>& samples, int blockSize);

// ~/.vst3/Vantrel.vst3, where the build installs the module.
juce::File installedBundle();

// A short mono test signal: plucked tones, a spoken-like noise burst and clicks.
std::vector<float> makeTestSignal (double sampleRate);

bool readMonoWav (const juce::File& file, std::vector<float>& samples, double& sampleRate, juce::String& error);
bool writeMonoWav (const juce::File& file, const std::vector<float>& samples, double sampleRate);
} // namespace vantrelHost
