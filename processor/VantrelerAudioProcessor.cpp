#include "VantrelerAudioProcessor.h"

#include "PluginSettings.h"
#include "StateXmlCheck.h"
#include "VantrelerAudioProcessorEditor.h"

#include <cmath>
#include <cstring>
#include <limits>

VantrelerAudioProcessor::VantrelerAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::mono(), true)
                                .withOutput ("Output", juce::AudioChannelSet::mono(), true)),
      apvts (*this, nullptr, juce::Identifier ("Vantrel"), createParameterLayout (this))
{
    engine.setSampleRate (48000);
    engine.reset();

    for (int i = 0; i < numParameters; ++i)
        parameterValueChanged (i, apvts.getParameter (parameterIds[i])->getValue());

    // No audio thread exists yet: bring the engine to the defaults right away.
    applyPendingChanges();

    loadSettings (pluginSettings);
}

VantrelerAudioProcessor::~VantrelerAudioProcessor() = default;

const juce::String VantrelerAudioProcessor::getName() const
{
    return "Vantrel";
}

void VantrelerAudioProcessor::prepareToPlay (double sampleRate, int)
{
    if (sampleRate == static_cast<double> (scheduledSampleRate.load()))
        return;

    // Truncated toward zero like the engine's integer rate. Values an int
    // cannot hold (and NaN) become 0, which the engine refuses exactly as it
    // refuses every other rate below 1 Hz.
    const bool representable = sampleRate > -2147483648.0 && sampleRate < 2147483648.0;
    const auto rate = representable ? static_cast<std::int32_t> (sampleRate) : 0;

    // A rate the engine refuses keeps its previous one; hand over the rate it
    // ends up with, which is the same set-up and reset.
    if (rate >= 1 && rate <= DoublingEngine::maxSampleRate)
        scheduledSampleRate.store (rate);
    pendingSampleRate.store (scheduledSampleRate.load());

    request (rateSetUpRequested);
}

void VantrelerAudioProcessor::releaseResources()
{
}

void VantrelerAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // Before the denormal flush, so the set-up arithmetic is the same as on any other thread.
    applyPendingChanges();

    juce::ScopedNoDenormals noDenormals;
    engine.process (buffer);
}

double VantrelerAudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool VantrelerAudioProcessor::acceptsMidi() const { return false; }
bool VantrelerAudioProcessor::producesMidi() const { return false; }
bool VantrelerAudioProcessor::isMidiEffect() const { return false; }

void VantrelerAudioProcessor::reset()
{
    request (resetRequested);
}

juce::AudioProcessorEditor* VantrelerAudioProcessor::createEditor()
{
    return new VantrelerAudioProcessorEditor (*this);
}

bool VantrelerAudioProcessor::hasEditor() const { return true; }
int VantrelerAudioProcessor::getNumPrograms() { return 1; }
int VantrelerAudioProcessor::getCurrentProgram() { return 0; }
void VantrelerAudioProcessor::setCurrentProgram (int) {}
const juce::String VantrelerAudioProcessor::getProgramName (int) { return "Default"; }
void VantrelerAudioProcessor::changeProgramName (int, const juce::String&) {}

void VantrelerAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const auto state = apvts.copyState();
    if (const auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

namespace
{
// JUCE's reader parses whatever part of the text arrived, and a lenient parse
// of a cut-off block can yield a "Vantrel" element with some parameters
// missing, which would set those to their defaults. A block whose length
// field promises more text than there is is a damaged project: refuse it.
bool isCutShort (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8 || std::memcmp (data, "VC2!", 4) != 0)
        return false; // JUCE's reader refuses these itself

    const auto length = juce::ByteOrder::littleEndianInt (static_cast<const char*> (data) + 4);
    return static_cast<juce::uint64> (length) + 8 > static_cast<juce::uint64> (sizeInBytes);
}
} // namespace

void VantrelerAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const bool readable = ! isCutShort (data, sizeInBytes) && StateXmlCheck::accepts (data, sizeInBytes);
    if (const auto xml = readable ? getXmlFromBinary (data, sizeInBytes) : nullptr)
    {
        if (xml->hasTagName (apvts.state.getType()))
        {
            // JUCE clamps restored values to the range but lets "nan" through,
            // which would reach the engine and make every output sample NaN.
            // Such a value keeps the parameter as it is. JUCE matches every
            // child with an "id" to a parameter, whatever its tag: so do we.
            for (auto* param : xml->getChildIterator())
                if (auto* parameter = apvts.getParameter (param->getStringAttribute ("id")))
                    if (! std::isfinite (param->getStringAttribute ("value").getDoubleValue()))
                        param->setAttribute ("value", static_cast<double> (parameter->convertFrom0to1 (parameter->getValue())));

            apvts.replaceState (juce::ValueTree::fromXml (*xml));
        }
    }

    // Requested after the restored values, so the reset finds them in place.
    request (resetRequested);
}

bool VantrelerAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto in = layouts.inputBuses.isEmpty() ? 0 : layouts.getMainInputChannels();
    const auto out = layouts.outputBuses.isEmpty() ? 0 : layouts.getMainOutputChannels();
    return in == 1 && out == 1;
}

void VantrelerAudioProcessor::parameterValueChanged (int parameterIndex, float newValue)
{
    // A host that sends NaN would otherwise silence the output for good.
    if (! std::isfinite (newValue))
        return;

    // setValueNotifyingHost hands listeners the host's value as it came, while
    // the parameter keeps it clamped: follow the parameter, and never let a
    // huge value reach the integer conversion of the Mode.
    newValue = juce::jlimit (0.0f, 1.0f, newValue);

    const double d = parameterDisplayValue (static_cast<double> (newValue), parameterIndex);

    switch (parameterIndex)
    {
        case modeIndex:
            pendingMode.store (static_cast<std::int32_t> (d));
            request (modeChanged);
            break;
        case timingIndex:
            pendingTimingMs.store (d);
            request (timingChanged);
            break;
        case pitchIndex:
            pendingDriftDepth.store (static_cast<float> (d * 0.1));
            request (pitchChanged);
            break;
        case phaseIndex:
            pendingPhaseInverted.store (d != 0.0);
            request (phaseChanged);
            break;
        default:
            return;
    }

    if (parameterIndex != phaseIndex)
        readoutPending[parameterIndex].store (true);
}

void VantrelerAudioProcessor::parameterGestureChanged (int, bool)
{
}

void VantrelerAudioProcessor::refreshAllParameters()
{
    for (int i = 0; i < numParameters; ++i)
        parameterValueChanged (i, apvts.getParameter (parameterIds[i])->getValue());
}

bool VantrelerAudioProcessor::takeReadoutChange (int parameterIndex) noexcept
{
    return parameterIndex >= 0 && parameterIndex < phaseIndex && readoutPending[parameterIndex].exchange (false);
}

juce::String VantrelerAudioProcessor::readoutText (int parameterIndex) const
{
    return parameterValueToText (apvts.getParameter (parameterIds[parameterIndex])->getValue(), parameterIndex);
}

void VantrelerAudioProcessor::request (std::uint32_t change) noexcept
{
    // Release: the value stored before this is visible to whoever sees the bit.
    pendingChanges.fetch_or (change, std::memory_order_release);
}

void VantrelerAudioProcessor::applyPendingChanges() noexcept
{
    const auto changes = pendingChanges.exchange (0, std::memory_order_acquire);
    if (changes == 0)
        return;

    // Settings first: a rate set-up re-derives everything from the stored
    // settings, and a reset keeps them, so this order gives the same engine
    // as the requests applied one by one as they came.
    if ((changes & modeChanged) != 0)
        engine.setMode (pendingMode.load());
    if ((changes & timingChanged) != 0)
        engine.setTiming (pendingTimingMs.load());
    if ((changes & pitchChanged) != 0)
        engine.drift.driftDepth = pendingDriftDepth.load();
    if ((changes & phaseChanged) != 0)
        engine.phaseInverted = pendingPhaseInverted.load();

    if ((changes & rateSetUpRequested) != 0)
        engine.setSampleRate (pendingSampleRate.load()); // ends with a reset
    else if ((changes & resetRequested) != 0)
        engine.reset();
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new VantrelerAudioProcessor();
}
