/*
 * Builds the four host parameters and turns their normalised values into display units and text.
 * createParameterLayout makes one 0..1 float per index, taking the name and default from the
 * tables below. Each parameter's text function calls parameterValueToText, which clamps the value,
 * converts it through parameterDisplayValue and appends the unit.
 */
#include "Parameters.h"

#include <cmath>

namespace
{
constexpr const char* parameterNames[numParameters] = { "Mode", "Timing", "Pitch", "Phase" };
// Normalised defaults: Mode 1.0 shows 4, Timing 0.2 gives 16 ms, Pitch 0.4 gives 4 cent, and Phase
// 1.0 shows Inverted.
constexpr float parameterDefaults[numParameters] = { 1.0f, 0.2f, 0.4f, 1.0f };
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout (juce::AudioProcessorParameter::Listener* listener)
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    for (int index = 0; index < numParameters; ++index)
    {
        // The text function captures the index and cuts the text to the length the host allows.
        auto attributes = juce::AudioParameterFloatAttributes()
                              .withLabel ({})
                              .withCategory (juce::AudioProcessorParameter::genericParameter)
                              .withAutomatable (true)
                              .withMeta (false)
                              .withInverted (false)
                              .withStringFromValueFunction ([index] (float value, int maximumStringLength)
                                                            { return parameterValueToText (value, index).substring (0, maximumStringLength); });

        auto parameter = std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { parameterIds[index], 1 },
                                                                      parameterNames[index],
                                                                      juce::NormalisableRange<float> (0.0f, 1.0f, 0.0001f, 1.0f, false),
                                                                      parameterDefaults[index],
                                                                      attributes);
        parameter->addListener (listener);
        layout.add (std::move (parameter));
    }

    return layout;
}

double parameterDisplayValue (double x, int index)
{
    switch (index)
    {
        // The factor 3.999 keeps x = 1 at 4 rather than 5; x = 0.5 gives 2.9995 + 1 = 3.9995,
        // which truncates to 3.
        case modeIndex:   return static_cast<double> (static_cast<std::int32_t> (x * 3.999 + 1.0));
        case timingIndex: return x * 30.0 + 10.0;
        case pitchIndex:  return x * 10.0;
        case phaseIndex:  return x >= 0.5 ? 1.0 : 0.0;
        // An index outside 0..3 gives 0 here and an empty string from parameterValueToText.
        default:          return 0.0;
    }
}

juce::String parameterValueToText (float x, int index)
{
    // Hosts may ask for the text of any value; JUCE clamps it to the range but
    // lets NaN through, which the integer conversions below cannot take.
    x = std::isnan (x) ? 0.0f : juce::jlimit (0.0f, 1.0f, x);

    const double d = parameterDisplayValue (static_cast<double> (x), index);
    // Every unit is truncated to whole numbers: Timing x = 0.25 gives 17.5, shown as "17 ms".
    const auto whole = juce::String (static_cast<std::int32_t> (d));

    switch (index)
    {
        case modeIndex:   return whole;
        case timingIndex: return whole + " ms";
        case pitchIndex:  return whole + " cent";
        // This tests the clamped x rather than d, so only exactly 1.0 reads "Inverted"; 0.7 reads
        // "Normal".
        case phaseIndex:  return x == 1.0f ? "Inverted" : "Normal";
        default:          return {};
    }
}
