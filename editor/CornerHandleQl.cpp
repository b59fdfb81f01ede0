/*
 * Draws the resize grip as a filled right triangle whose corners follow the component's current
 * size, and repaints it on mouse moves and on resizes.
 */
#include "CornerHandleQl.h"

CornerHandleQl::CornerHandleQl()
{
    setSize (30, 30);
}

CornerHandleQl::~CornerHandleQl() = default;

void CornerHandleQl::mouseMove (const juce::MouseEvent& event)
{
    juce::Component::mouseMove (event);
    // Repaints on every move, though paint itself ignores the pointer.
    repaint();
}

void CornerHandleQl::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    juce::Path triangle;
    triangle.startNewSubPath (0.0f, h);
    triangle.lineTo (w, 0.0f);
    triangle.lineTo (w, h);
    triangle.closeSubPath();

    g.setColour (handleColour);
    g.fillPath (triangle);
}

void CornerHandleQl::resized()
{
    repaint();
}
