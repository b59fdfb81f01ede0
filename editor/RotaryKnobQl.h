#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A flat rotary control turned by vertical drags: a faint rest arc and an
// accent value arc over 270 degrees, a dark body ring and a pointer bar.
// It paints itself entirely and brightens while the mouse is over it.
class RotaryKnobQl : public juce::Slider
{
public:
    RotaryKnobQl();
    ~RotaryKnobQl() override;

    void mouseEnter (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    bool isHovered = false;

public:
    // Stroke width of the arcs, ring and pointer; the owner sets it directly
    // and it takes effect at the next paint.
    double lineThickness = 4.0;
};
