// The state block a host hands to setStateInformation. Whatever the bytes, the
// processor must not crash, must keep its parameters when it rejects the data,
// must hold only parameter values a host could have set, and must go on
// turning finite input into finite output.
#include "FuzzSupport.h"
#include "VantrelerAudioProcessor.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace
{
VantrelerAudioProcessor* processor = nullptr;
juce::MemoryBlock defaultState;

juce::MemoryBlock stateOf (VantrelerAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

void checkProcessesFinite (VantrelerAudioProcessor& p)
{
    juce::AudioBuffer<float> buffer (1, 256);
    juce::MidiBuffer midi;
    for (int block = 0; block < 4; ++block)
    {
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (0, i, std::sin (0.05f * static_cast<float> (block * 256 + i)) * (i % 97 == 0 ? 1.0f : 0.3f));
        p.processBlock (buffer, midi);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (0, i)))
                fuzzSupport::fail ("non-finite output for finite input after a restore");
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzzSupport::setUpProcess();
    processor = new VantrelerAudioProcessor();
    defaultState = stateOf (*processor);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    if (size > static_cast<size_t> (std::numeric_limits<int>::max()))
        return 0;

    // Every input starts from the same parameters.
    processor->setStateInformation (defaultState.getData(), static_cast<int> (defaultState.getSize()));
    const auto before = stateOf (*processor);

    processor->setStateInformation (data, static_cast<int> (size));

    // JUCE's XML reader must not see text that is not UTF-8 (it reads past it)
    // nor a processing instruction after the declaration (it can loop for ever).
    bool readable = size > 8;
    if (readable)
    {
        const auto length = juce::ByteOrder::littleEndianInt (data + 4);
        const auto textBytes = static_cast<int> (std::min<std::uint64_t> (length, size - 8));
        const auto* text = reinterpret_cast<const char*> (data) + 8;
        readable = juce::CharPointer_UTF8::isValidString (text, textBytes)
                && juce::String::fromUTF8 (text, textBytes).indexOf (1, "<?") < 0;
    }
    const auto xml = readable ? juce::AudioProcessor::getXmlFromBinary (data, static_cast<int> (size)) : nullptr;
    const bool accepted = xml != nullptr && xml->hasTagName ("Vantrel");
    if (! accepted && stateOf (*processor) != before)
        fuzzSupport::fail ("rejected data changed the parameters");

    for (auto* parameter : processor->getParameters())
    {
        const float value = parameter->getValue();
        if (! (value >= 0.0f && value <= 1.0f))
            fuzzSupport::fail ("a restored parameter lies outside 0..1");
    }

    checkProcessesFinite (*processor);
    return 0;
}
