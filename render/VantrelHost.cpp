/*
 * Hosts a VST3 module through JUCE's VST3 hosting. `load` finds the module's classes, creates an
 * instance of the first and prepares it. `findParameter` looks a parameter up by its display name,
 * and `process` pushes mono samples through `processBlock` one block at a time, in place.
 */
#include "VantrelHost.h"

namespace vantrelHost
{
Loaded load (const juce::File& bundle, double sampleRate, int blockSize)
{
    Loaded result;
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, bundle.getFullPathName());

    // An empty result leaves `instance` null with the message in `error`.
    if (types.isEmpty())
    {
        result.error = "no VST3 plug-in found in " + bundle.getFullPathName();
        return result;
    }

    result.description = *types[0];
    // JUCE writes any failure text into result.error; on failure `instance` stays null and is not
    // prepared.
    result.instance = format.createInstanceFromDescription (result.description, sampleRate, blockSize, result.error);

    if (result.instance != nullptr)
    {
        result.instance->setRateAndBufferSizeDetails (sampleRate, blockSize);
        result.instance->prepareToPlay (sampleRate, blockSize);
    }

    return result;
}

juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& instance, const juce::String& name)
{
    for (auto* p : instance.getParameters())
        if (p->getName (100) == name)
            return p;
    return nullptr;
}

void process (juce::AudioPluginInstance& instance, float* samples, size_t count, int blockSize)
{
    juce::AudioBuffer<float> buffer (1, blockSize);
    juce::MidiBuffer midi;

    // The last block may be short: 10000 samples at block size 4096 run as 4096, 4096 and 1808.
    // setSize keeps the buffer's storage rather than reallocating.
    for (size_t start = 0; start < count; start += static_cast<size_t> (blockSize))
    {
        const int n = static_cast<int> (std::min (count - start, static_cast<size_t> (blockSize)));
        buffer.setSize (1, n, false, false, true);
        buffer.copyFrom (0, 0, samples + start, n);
        instance.processBlock (buffer, midi);
        std::copy (buffer.getReadPointer (0), buffer.getReadPointer (0) + n, samples + start);
        // Cleared each block, so the next block starts with no MIDI events.
        midi.clear();
    }
}

void process (juce::AudioPluginInstance& instance, std::vector<float>& samples, int blockSize)
{
    process (instance, samples.data(), samples.size(), blockSize);
}

juce::File installedBundle()
{
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".vst3/Vantrel.vst3");
}

} // namespace vantrelHost
