#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// An on/off switch drawn as a flat rounded rectangle with one centred,
// upper-cased word. Its colours come from the look-and-feel's toggle colour
// IDs. Right-button releases are ignored, so a right click never toggles.
class FlatToggleButton : public juce::ToggleButton
{
public:
    FlatToggleButton();
    ~FlatToggleButton() override;

    void mouseEnter (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    bool isHovered = false;

public:
    // Set by the owner; they show at the next paint.
    juce::String offText { "Off" };
    juce::String onText { "On" };
    int cornerRadius = 19;
    int fontHeight = 26;
};
