#pragma once

#include <juce_graphics/juce_graphics.h>

// The editor's colours, fixed for the life of the module.
inline const juce::Colour darkColour = juce::Colour::fromRGB (23, 29, 31);
inline const juce::Colour lightColour = juce::Colour::fromRGB (240, 240, 240);
inline const juce::Colour slateColour = juce::Colour::fromRGB (46, 73, 92).withAlpha (0.66f);
inline const juce::Colour accentColour = juce::Colour::fromRGB (103, 163, 206);

// Colour IDs of our own, looked up like JUCE's through the look-and-feel.
enum ToggleColourIds
{
    toggleOnColourId = 0x200001,
    toggleOffColourId = 0x200002,
    toggleTextColourId = 0x200003
};
