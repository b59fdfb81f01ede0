#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The four host parameters, in host order. Every one is a normalised float
// (0..1, step 0.0001); units come from parameterDisplayValue alone.
inline constexpr int numParameters = 4;
inline constexpr const char* parameterIds[numParameters] = { "Mode", "Timing", "Pitch", "Phase" };

enum ParameterIndex
{
    modeIndex = 0,
    timingIndex = 1,
    pitchIndex = 2,
    phaseIndex = 3
};

// Builds the four parameters with `listener` registered on each of them.
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout (juce::AudioProcessorParameter::Listener* listener);

// Normalised value -> display units: Mode 1..4, Timing 10..40 ms, Pitch 0..10 cents, Phase 1 or 0.
double parameterDisplayValue (double normalisedValue, int index);

// The text a host and the read-outs show: "4", "15 ms", "3 cent", "Inverted".
juce::String parameterValueToText (float normalisedValue, int index);
