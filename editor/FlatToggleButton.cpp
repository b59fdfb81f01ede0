#include "FlatToggleButton.h"

#include "Palette.h"

#include <BinaryData.h>

FlatToggleButton::FlatToggleButton()
    : juce::ToggleButton ("-")
{
}

FlatToggleButton::~FlatToggleButton() = default;

void FlatToggleButton::mouseEnter (const juce::MouseEvent& event)
{
    isHovered = true;
    juce::Button::mouseEnter (event);
}

void FlatToggleButton::mouseExit (const juce::MouseEvent& event)
{
    isHovered = false;
    juce::Button::mouseExit (event);
}

// The right button belongs to the editor's context menu; its release must not
// reach the button's click handling.
void FlatToggleButton::mouseUp (const juce::MouseEvent& event)
{
    if (event.mods.isRightButtonDown())
        return;

    juce::Button::mouseUp (event);
}

// Hover alone changes the look; the pressed state has none of its own.
void FlatToggleButton::paintButton (juce::Graphics& g, bool, bool)
{
    const bool on = getToggleState();

    auto fill = findColour (on ? toggleOnColourId : toggleOffColourId, false);
    if (isHovered)
        fill = fill.brighter (0.15f);

    g.setColour (fill);
    g.fillRoundedRectangle (1.0f, 1.0f, (float) (getWidth() - 2), (float) (getHeight() - 2), (float) cornerRadius);

    auto textColour = findColour (toggleTextColourId, false);
    if (isHovered)
        textColour = textColour.brighter (0.3f);

    g.setColour (textColour);

    juce::Font font (juce::Typeface::createSystemTypefaceFor (BinaryData::OpenSansRegular_ttf,
                                                              (size_t) BinaryData::OpenSansRegular_ttfSize));
    font.setHeight ((float) fontHeight);
    g.setFont (font);

    g.drawText ((on ? onText : offText).toUpperCase(), getLocalBounds(), juce::Justification::centred, true);
}
