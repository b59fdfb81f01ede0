/*
 * Sets the palette's slider and toggle colours and the embedded SemiBold face in the constructor,
 * and draws button backgrounds as flat rounded rectangles whose colour follows focus, enablement,
 * hover and press.
 */
#include "CustomLookAndFeel.h"

#include "Palette.h"

#include <BinaryData.h>

CustomLookAndFeel::CustomLookAndFeel()
{
    setColour (juce::Slider::trackColourId, accentColour);
    setColour (juce::Slider::backgroundColourId, slateColour);
    setColour (juce::Slider::thumbColourId, juce::Colour::fromFloatRGBA (0.0f, 0.0f, 0.0f, 0.7f));
    setColour (toggleOnColourId, darkColour.withAlpha (0.7f));
    setColour (toggleOffColourId, darkColour.withAlpha (0.55f));
    setColour (toggleTextColourId, lightColour);

    // Every sans-serif font this look-and-feel resolves uses the embedded face, built here from
    // the binary data.
    setDefaultSansSerifTypeface (juce::Typeface::createSystemTypefaceFor (BinaryData::OpenSansSemiBold_ttf,
                                                                          (size_t) BinaryData::OpenSansSemiBold_ttfSize));
}

CustomLookAndFeel::~CustomLookAndFeel() = default;

void CustomLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button,
                                              const juce::Colour& backgroundColour,
                                              bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    // reduced() never goes below zero, so tiny buttons fill nothing.
    const auto area = button.getLocalBounds().toFloat().reduced (0.5f);

    // Keyboard focus multiplies the saturation by 1.3, otherwise by 0.9; a disabled button also
    // halves the alpha.
    auto colour = backgroundColour.withMultipliedSaturation (button.hasKeyboardFocus (true) ? 1.3f : 0.9f)
                                  .withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f);

    // A press contrasts by 0.2 and hover alone by 0.05; the press wins when both hold.
    if (shouldDrawButtonAsDown || shouldDrawButtonAsHighlighted)
        colour = colour.contrasting (shouldDrawButtonAsDown ? 0.2f : 0.05f);

    g.setColour (colour);
    g.fillRoundedRectangle (area, 2.0f);
}
