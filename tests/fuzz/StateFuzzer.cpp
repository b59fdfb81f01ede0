// The state block a host hands to setStateInformation. Whatever the bytes, the
// processor must not crash, must keep its parameters when it rejects the data,
// must hold only parameter values a host could have set, and must go on
// turning finite input into finite output.
#include "FuzzSupport.h"
#include "StateXmlCheck.h"
#include "VantrelerAudioProcessor.h"

#include <cmath>
#include <cstdint>
#include <limits>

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

    // JUCE's XML reader must only see text that expat accepted, here as in
    // the processor.
    const auto xml = StateXmlCheck::accepts (data, static_cast<int> (size))
                         ? juce::AudioProcessor::getXmlFromBinary (data, static_cast<int> (size))
                         : nullptr;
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
