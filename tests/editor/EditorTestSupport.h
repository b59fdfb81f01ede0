#pragma once

#include "TestDisplay.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cstdlib>

// Paints a component and its children into a fresh image, transparent unless
// a background is given.
inline juce::Image paintToImage (juce::Component& component, juce::Colour background = {})
{
    juce::Image image (juce::Image::ARGB, juce::jmax (1, component.getWidth()), juce::jmax (1, component.getHeight()), true);
    juce::Graphics g (image);
    if (! background.isTransparent())
        g.fillAll (background);
    component.paintEntireComponent (g, false);
    return image;
}

inline bool sameImage (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;

    return true;
}

// What an ARGB image gives back for a colour drawn at full coverage: it
// stores premultiplied bytes, so translucent colours lose some precision.
inline juce::Colour storedInImage (juce::Colour colour)
{
    return juce::Colour (colour.getPixelARGB().getUnpremultiplied());
}

inline ::testing::AssertionResult colourNear (juce::Colour actual, juce::Colour expectedColour, int tolerance = 1)
{
    const auto expected = storedInImage (expectedColour);
    const bool near = std::abs ((int) actual.getAlpha() - (int) expected.getAlpha()) <= tolerance
                   && std::abs ((int) actual.getRed() - (int) expected.getRed()) <= tolerance
                   && std::abs ((int) actual.getGreen() - (int) expected.getGreen()) <= tolerance
                   && std::abs ((int) actual.getBlue() - (int) expected.getBlue()) <= tolerance;

    if (near)
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << "colour 0x" << actual.toDisplayString (true)
                                         << ", expected 0x" << expectedColour.toDisplayString (true);
}

// A borderless desktop window around one component. Mouse input is fed in
// through the window's peer, the path real pointer events take, so JUCE's
// own enter, exit, drag and click handling runs as it would for a user.
// Needs a display: a test that makes one starts with SKIP_WITHOUT_DISPLAY().
class TestWindow : public juce::Component
{
public:
    explicit TestWindow (juce::Component& content, juce::LookAndFeel* windowLookAndFeel = nullptr)
    {
        // Without a display the peer has no window behind it, and what the test sees means nothing.
        if (testDisplay::primary() == nullptr)
            ADD_FAILURE() << "a TestWindow needs a display; start the test with SKIP_WITHOUT_DISPLAY()";

        if (windowLookAndFeel != nullptr)
            setLookAndFeel (windowLookAndFeel);

        content.setTopLeftPosition (margin, margin);
        addAndMakeVisible (content);
        setBounds (50, 50, content.getRight() + margin, content.getBottom() + margin);
        addToDesktop (0);
        setVisible (true);
    }

    ~TestWindow() override
    {
        removeFromDesktop();
        setLookAndFeel (nullptr);
        juce::ModifierKeys::currentModifiers = {};
    }

    // Positions are in the content's own coordinates.
    void moveTo (juce::Point<float> position) { send (position, {}); }

    void press (juce::Point<float> position, juce::ModifierKeys buttons, juce::ModifierKeys keys = {})
    {
        juce::ModifierKeys::currentModifiers = keys;
        send (position, buttons);
    }

    void dragTo (juce::Point<float> position, juce::ModifierKeys buttons) { send (position, buttons); }

    void release (juce::Point<float> position)
    {
        send (position, {});
        juce::ModifierKeys::currentModifiers = {};
    }

    void click (juce::Point<float> position, juce::ModifierKeys buttons, juce::ModifierKeys keys = {})
    {
        moveTo (position);
        press (position, buttons, keys);
        release (position);
    }

    static constexpr int margin = 20;

private:
    void send (juce::Point<float> position, juce::ModifierKeys buttons)
    {
        // Far enough apart that no two clicks count as a double click.
        time += 1000;
        getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse,
                                     position + juce::Point<float> ((float) margin, (float) margin),
                                     buttons.withFlags (juce::ModifierKeys::currentModifiers.getRawFlags()),
                                     juce::MouseInputSource::defaultPressure,
                                     juce::MouseInputSource::defaultOrientation, time);
    }

    juce::int64 time = juce::Time::currentTimeMillis();
};

inline const juce::ModifierKeys leftButton { juce::ModifierKeys::leftButtonModifier };
inline const juce::ModifierKeys rightButton { juce::ModifierKeys::rightButtonModifier };
inline const juce::ModifierKeys middleButton { juce::ModifierKeys::middleButtonModifier };
