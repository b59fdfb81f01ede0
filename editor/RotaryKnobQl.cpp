#include "RotaryKnobQl.h"

#include "Palette.h"

#include <algorithm>

RotaryKnobQl::RotaryKnobQl()
{
    setTextBoxStyle (juce::Slider::NoTextBox, false, 70, 25);
    setSliderStyle (juce::Slider::RotaryVerticalDrag);
    setRange (0.0, 1.0, 0.0);
}

RotaryKnobQl::~RotaryKnobQl() = default;

// juce::Slider repaints itself on enter and exit, after these run.
void RotaryKnobQl::mouseEnter (const juce::MouseEvent& event)
{
    isHovered = true;
    juce::Slider::mouseEnter (event);
}

void RotaryKnobQl::mouseExit (const juce::MouseEvent& event)
{
    isHovered = false;
    juce::Slider::mouseExit (event);
}

void RotaryKnobQl::paint (juce::Graphics& g)
{
    constexpr double pi = 3.141592653589793;
    constexpr float arcLimit = 2.3561945f; // 135 degrees either side of 12 o'clock

    const double t = lineThickness;
    const int width = getWidth();
    const double proportion = (getValue() - getMinimum()) / (getMaximum() - getMinimum());

    // The drawing fills the top width-by-width square; the height is not used.
    const double arcRadius = (double) (width / 2) - t * 0.5 - 1.0;
    const double bodyRadius = arcRadius - 4.0 * t;
    const double centre = width * 0.5;
    const float valueAngle = (float) ((proportion * 1.5 - 0.75) * pi);

    auto restColour = juce::Colour::fromRGB (97, 153, 171).withAlpha (0.22f);
    auto valueColour = accentColour;
    auto bodyColour = juce::Colours::black.withAlpha (0.7f);

    if (isHovered)
    {
        restColour = restColour.brighter (0.1f);
        valueColour = valueColour.brighter (0.1f);
        bodyColour = bodyColour.brighter (0.3f);
    }

    const juce::PathStrokeType stroke ((float) t);
    const auto arcBox = (float) (centre - arcRadius);
    const auto arcSize = (float) (arcRadius + arcRadius);
    juce::Path path;

    g.setColour (restColour);
    path.addArc (arcBox, arcBox, arcSize, arcSize, valueAngle, arcLimit, true);
    g.strokePath (path, stroke);
    path.clear();

    g.setColour (valueColour);
    path.addArc (arcBox, arcBox, arcSize, arcSize, -arcLimit, valueAngle, true);
    g.strokePath (path, stroke);
    path.clear();

    g.setColour (bodyColour);
    path.addEllipse ((float) (centre - bodyRadius), (float) (centre - bodyRadius),
                     (float) (bodyRadius + bodyRadius), (float) (bodyRadius + bodyRadius));
    g.strokePath (path, stroke);
    path.clear();

    // A bar pointing to 9 o'clock, turned about the centre; it stops just short
    // of the arcs' ends so it never points into the gap at the bottom.
    const double bodyLeft = centre - bodyRadius;
    path.addLineSegment (juce::Line<float> ((float) (bodyLeft + t * 0.5 + t / 100.0), (float) centre,
                                            (float) (bodyLeft + 18.0), (float) centre),
                         (float) t);
    const double pointerAngle = ((1.5 - 2.0 * t / 300.0) * proportion - (0.25 - t / 300.0)) * pi;
    path.applyTransform (juce::AffineTransform::rotation ((float) pointerAngle, (float) centre, (float) centre));
    g.fillPath (path);
}

// A whole turn takes twice the knob's height in drag distance, at least 100.
// The slider's own layout is not needed: there is no text box.
void RotaryKnobQl::resized()
{
    setMouseDragSensitivity (std::max (100, 2 * getHeight()));
}
