#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The resize grip: a translucent white triangle in the lower-right half of a
// square. It resizes nothing itself; the editor listens to its mouse events.
// The whole square, transparent half included, takes part in hit-testing.
class CornerHandleQl : public juce::Component
{
public:
    CornerHandleQl();
    ~CornerHandleQl() override;

    void mouseMove (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    juce::Colour handleColour = juce::Colour::fromHSL (1.0f, 1.0f, 1.0f, 0.25f);
};
