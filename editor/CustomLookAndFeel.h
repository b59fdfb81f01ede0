#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The editor's look-and-feel: the palette's slider and toggle colours, the
// embedded SemiBold face as default sans-serif, and flat button backgrounds.
// Installed on the editor only, never as the process-wide default.
class CustomLookAndFeel : public juce::LookAndFeel_V4
{
public:
    CustomLookAndFeel();
    ~CustomLookAndFeel() override;

    void drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
};
