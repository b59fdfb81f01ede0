#include "EditorTestSupport.h"
#include "RotaryKnobQl.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace
{
const juce::Colour restColour (0x386199ABu);
const juce::Colour valueColour (0xFF67A3CEu);
const juce::Colour bodyColour (0xB2000000u);

const juce::Colour restHovered (0x386FA2B2u);
const juce::Colour valueHovered (0xFF74ABD2u);
const juce::Colour bodyHovered (0xB23A3A3Au);

// The editor's knob: 60 by 70, line thickness 2. Arcs on radius 28 and the
// body ring on radius 20 about (30, 30).
void makeEditorKnob (RotaryKnobQl& knob, double value)
{
    knob.lineThickness = 2.0;
    knob.setSize (60, 70);
    knob.setValue (value, juce::dontSendNotification);
}

// A pixel a distance r from the centre in the direction of an arc angle
// (degrees clockwise from 12 o'clock).
juce::Point<int> pixelAt (double degrees, double r, double centre = 30.0)
{
    const double a = juce::degreesToRadians (degrees);
    return { (int) std::floor (centre + r * std::sin (a)), (int) std::floor (centre - r * std::cos (a)) };
}

// Angle the pointer shows for a value proportion with thickness 2: it stays
// 1.2 degrees inside each end of the 270-degree sweep.
double pointerDegrees (double proportion)
{
    return -135.0 + 1.2 + (270.0 - 2.4) * proportion;
}

enum class Shows { rest, value };
} // namespace

// Where the value arc ends and the rest arc begins, at the three cardinal
// points of the sweep: 9 o'clock, 12 o'clock (either side of the seam) and
// 3 o'clock.
TEST (RotaryKnobQl, ArcsSplitTheSweepAtTheValue)
{
    struct Case
    {
        double value;
        Shows left, topLeft, topRight, right;
    };

    const Case cases[] {
        { 0.0, Shows::rest, Shows::rest, Shows::rest, Shows::rest },
        { 0.25, Shows::value, Shows::rest, Shows::rest, Shows::rest },
        { 0.5, Shows::value, Shows::value, Shows::rest, Shows::rest },
        { 0.75, Shows::value, Shows::value, Shows::value, Shows::rest },
        { 1.0, Shows::value, Shows::value, Shows::value, Shows::value },
    };

    // Pixels wholly inside the 2-wide stroke on radius 28.
    const juce::Point<int> left (2, 29), topLeft (29, 2), topRight (30, 2), right (57, 29);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value);
        RotaryKnobQl knob;
        makeEditorKnob (knob, c.value);
        const auto image = paintToImage (knob);

        const std::pair<juce::Point<int>, Shows> expected[] {
            { left, c.left }, { topLeft, c.topLeft }, { topRight, c.topRight }, { right, c.right } };

        for (const auto& [p, shows] : expected)
            EXPECT_TRUE (colourNear (image.getPixelAt (p.x, p.y), shows == Shows::rest ? restColour : valueColour))
                << "at " << p.x << "," << p.y;

        // The gap at the bottom of the sweep, the space between arcs and
        // ring, and the ten units below the top 60-by-60 square stay empty.
        EXPECT_EQ (image.getPixelAt (29, 57).getAlpha(), 0);
        EXPECT_EQ (image.getPixelAt (29, 5).getAlpha(), 0);
        for (int y = 60; y < 70; ++y)
            for (int x = 0; x < 60; ++x)
                ASSERT_EQ (image.getPixelAt (x, y).getAlpha(), 0) << x << "," << y;

        // The body ring.
        EXPECT_TRUE (colourNear (image.getPixelAt (29, 49), bodyColour));
    }
}

TEST (RotaryKnobQl, PointerTurnsWithTheValue)
{
    for (const double value : { 0.0, 0.5, 1.0 })
    {
        SCOPED_TRACE (value);
        RotaryKnobQl knob;
        makeEditorKnob (knob, value);
        const auto image = paintToImage (knob);
        const double degrees = pointerDegrees (value);

        // Along the pointer, between the centre and the ring: body colour.
        const auto on = pixelAt (degrees, 12.0);
        EXPECT_GT (image.getPixelAt (on.x, on.y).getAlpha(), 100) << on.x << "," << on.y;
        EXPECT_LT (image.getPixelAt (on.x, on.y).getBrightness(), 0.05f);

        // The opposite direction and either side stay empty.
        for (const double away : { 180.0, 90.0, -90.0 })
        {
            const auto off = pixelAt (degrees + away, 12.0);
            EXPECT_EQ (image.getPixelAt (off.x, off.y).getAlpha(), 0) << off.x << "," << off.y;
        }
    }

    // At the middle the bar stands straight up, 2 wide either side of x = 30.
    RotaryKnobQl knob;
    makeEditorKnob (knob, 0.5);
    const auto image = paintToImage (knob);
    for (int y = 14; y <= 26; ++y)
    {
        EXPECT_TRUE (colourNear (image.getPixelAt (29, y), bodyColour)) << y;
        EXPECT_TRUE (colourNear (image.getPixelAt (30, y), bodyColour)) << y;
    }
}

// The radius uses the truncated half width, the centre the exact half: for a
// width of 61 the outer edge of the stroke runs through the middle of the
// pixels at x = 1 and x = 59.
TEST (RotaryKnobQl, OddWidthKeepsTheArcCentredOnTheExactMiddle)
{
    RotaryKnobQl knob;
    knob.lineThickness = 2.0;
    knob.setSize (61, 61);
    knob.setValue (1.0, juce::dontSendNotification);
    const auto image = paintToImage (knob);

    EXPECT_TRUE (colourNear (image.getPixelAt (58, 30), valueColour));
    EXPECT_TRUE (colourNear (image.getPixelAt (2, 30), valueColour));
    EXPECT_NEAR (image.getPixelAt (59, 30).getAlpha(), 128, 12);
    EXPECT_NEAR (image.getPixelAt (1, 30).getAlpha(), 128, 12);
    EXPECT_EQ (image.getPixelAt (60, 30).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (0, 30).getAlpha(), 0);
}

// Default thickness 4 at width 60: arcs on radius 27, ring on radius 11.
TEST (RotaryKnobQl, DefaultThicknessScalesTheGeometry)
{
    RotaryKnobQl knob;
    knob.setSize (60, 60);
    knob.setValue (0.0, juce::dontSendNotification);
    const auto image = paintToImage (knob);

    EXPECT_TRUE (colourNear (image.getPixelAt (29, 3), restColour)); // stroke from y 1 to 5
    EXPECT_EQ (image.getPixelAt (29, 7).getAlpha(), 0);
    EXPECT_TRUE (colourNear (image.getPixelAt (29, 18), bodyColour));   // ring from y 17 to 21
    EXPECT_TRUE (colourNear (image.getPixelAt (29, 40), bodyColour));   // and from 39 to 43
    EXPECT_EQ (image.getPixelAt (29, 23).getAlpha(), 0);
}

TEST (RotaryKnobQl, HoverBrightensArcsBodyAndPointer)
{
    SKIP_WITHOUT_DISPLAY();

    RotaryKnobQl knob;
    makeEditorKnob (knob, 0.5);
    TestWindow window (knob);

    const auto colours = [&knob]
    {
        const auto image = paintToImage (knob);
        return std::array<juce::Colour, 3> { image.getPixelAt (57, 29), image.getPixelAt (2, 29), image.getPixelAt (29, 20) };
    };

    window.moveTo ({ 30.0f, 30.0f });
    auto hovered = colours();
    EXPECT_TRUE (colourNear (hovered[0], restHovered));
    EXPECT_TRUE (colourNear (hovered[1], valueHovered));
    EXPECT_TRUE (colourNear (hovered[2], bodyHovered));

    window.moveTo ({ 30.0f, 100.0f });
    auto plain = colours();
    EXPECT_TRUE (colourNear (plain[0], restColour));
    EXPECT_TRUE (colourNear (plain[1], valueColour));
    EXPECT_TRUE (colourNear (plain[2], bodyColour));
}

// A vertical drag over twice the knob's height (at least 100 pixels) covers
// the whole range, so half of it moves the value by a half.
TEST (RotaryKnobQl, DragSensitivityFollowsTheHeight)
{
    SKIP_WITHOUT_DISPLAY();

    const std::pair<int, int> cases[] { { 30, 100 }, { 50, 100 }, { 51, 102 }, { 70, 140 }, { 120, 240 } };

    for (const auto& [height, fullDrag] : cases)
    {
        SCOPED_TRACE (height);
        RotaryKnobQl knob;
        knob.setSize (60, height);
        knob.setValue (0.0, juce::dontSendNotification);
        TestWindow window (knob);

        const juce::Point<float> start (30.0f, 20.0f);
        window.moveTo (start);
        window.press (start, leftButton);
        window.dragTo (start.translated (0.0f, (float) -fullDrag / 2.0f), leftButton);
        EXPECT_NEAR (knob.getValue(), 0.5, 1e-9);

        // Dragging down past the start clamps at the minimum.
        window.dragTo (start.translated (0.0f, (float) fullDrag), leftButton);
        EXPECT_NEAR (knob.getValue(), 0.0, 1e-9);
        window.release (start);
    }
}
