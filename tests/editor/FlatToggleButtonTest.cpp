#include "CustomLookAndFeel.h"
#include "EditorTestSupport.h"
#include "FlatToggleButton.h"
#include "Palette.h"

#include <gtest/gtest.h>

namespace
{
// The button as the editor holds it: inside a parent that carries the
// look-and-feel, with the editor's text size and corners.
struct EditorToggle
{
    EditorToggle (int width = 80, int height = 28, int fontHeight = 20, int cornerRadius = 10)
    {
        parent.setLookAndFeel (&lookAndFeel);
        parent.setSize (width, height);
        button.fontHeight = fontHeight;
        button.cornerRadius = cornerRadius;
        button.setBounds (0, 0, width, height);
        parent.addAndMakeVisible (button);
        button.onClick = [this] { ++clicks; };
    }

    ~EditorToggle() { parent.setLookAndFeel (nullptr); }

    juce::Image paint() { return paintToImage (button); }

    CustomLookAndFeel lookAndFeel;
    juce::Component parent;
    FlatToggleButton button;
    int clicks = 0;
};

// Only the text is opaque (the fills are translucent): pixels wholly inside a
// letter carry the text colour exactly, those at the letters' edges nearly.
int countTextPixels (const juce::Image& image, juce::Colour text, int& wrong)
{
    int count = 0;
    wrong = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (const auto c = image.getPixelAt (x, y); c.getAlpha() == 255)
            {
                count += c == text ? 1 : 0;
                wrong += colourNear (c, text, 6) ? 0 : 1;
            }
    return count;
}
} // namespace

// Fill and text colours, on and off, plain and hovered, at the editor's size
// and at three times it (where the letters' stems are wide enough to hold
// whole pixels of text colour).
TEST (FlatToggleButton, FillAndTextColoursFollowStateAndHover)
{
    SKIP_WITHOUT_DISPLAY();

    struct Case
    {
        bool on, hovered;
        juce::uint32 fill, text;
    };

    const Case cases[] {
        { true, false, 0xB2171D1F, 0xFFF0F0F0 },
        { false, false, 0x8C171D1F, 0xFFF0F0F0 },
        { true, true, 0xB2353A3C, 0xFFF3F3F3 },
        { false, true, 0x8C353A3C, 0xFFF3F3F3 },
    };

    for (const int scale : { 1, 3 })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (testing::Message() << "scale " << scale << (c.on ? " on" : " off") << (c.hovered ? " hovered" : ""));
            EditorToggle toggle (80 * scale, 28 * scale, 20 * scale, 10 * scale);
            toggle.button.setToggleState (c.on, juce::dontSendNotification);

            std::unique_ptr<TestWindow> window;
            if (c.hovered)
            {
                window = std::make_unique<TestWindow> (toggle.parent);
                window->moveTo ({ 3.0f * (float) scale, 14.0f * (float) scale });
            }

            const auto image = toggle.paint();

            // Left of the text, inside the rounded fill.
            EXPECT_TRUE (colourNear (image.getPixelAt (6 * scale, 14 * scale), juce::Colour (c.fill)));
            // The one-unit margin all round stays clear.
            EXPECT_EQ (image.getPixelAt (40 * scale, 0).getAlpha(), 0);
            EXPECT_EQ (image.getPixelAt (0, 14 * scale).getAlpha(), 0);

            if (scale == 3)
            {
                int wrong = 0;
                EXPECT_GT (countTextPixels (image, juce::Colour (c.text), wrong), 30);
                EXPECT_EQ (wrong, 0);
            }
        }
}

// Fill from (1, 1) to (79, 27) with corner size 10: the corner region is
// clear, the flat edges fully covered.
TEST (FlatToggleButton, FillIsInsetByOneWithTheCornerRadius)
{
    EditorToggle toggle;
    const auto image = toggle.paint();

    EXPECT_EQ (image.getPixelAt (1, 14).getAlpha(), 0x8C);
    EXPECT_EQ (image.getPixelAt (78, 14).getAlpha(), 0x8C);
    EXPECT_EQ (image.getPixelAt (40, 1).getAlpha(), 0x8C);
    EXPECT_EQ (image.getPixelAt (40, 26).getAlpha(), 0x8C);
    EXPECT_EQ (image.getPixelAt (79, 14).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (40, 27).getAlpha(), 0);
    EXPECT_LT (image.getPixelAt (2, 2).getAlpha(), 0x20);
}

TEST (FlatToggleButton, TextIsShownUpperCased)
{
    EditorToggle shouting, quiet;
    shouting.button.offText = "OFF";
    quiet.button.offText = "oFf";
    EXPECT_TRUE (sameImage (shouting.paint(), quiet.paint()));

    shouting.button.setToggleState (true, juce::dontSendNotification);
    quiet.button.setToggleState (true, juce::dontSendNotification);
    shouting.button.onText = "ON";
    EXPECT_TRUE (sameImage (shouting.paint(), quiet.paint()));

    // And the word is actually there: the two states differ.
    quiet.button.setToggleState (false, juce::dontSendNotification);
    quiet.lookAndFeel.setColour (toggleOffColourId, juce::Colour (0xB2171D1F));
    EXPECT_FALSE (sameImage (shouting.paint(), quiet.paint()));
}

// A colour set on the button wins for that button alone; a colour set on the
// parent is never consulted.
TEST (FlatToggleButton, OwnColoursOverrideTheLookAndFeelParentsDoNot)
{
    EditorToggle toggle;
    FlatToggleButton sibling;
    sibling.setBounds (0, 0, 80, 28);
    toggle.parent.addAndMakeVisible (sibling);

    toggle.parent.setColour (toggleOffColourId, juce::Colours::green);
    EXPECT_TRUE (colourNear (toggle.paint().getPixelAt (6, 14), juce::Colour (0x8C171D1F)));

    toggle.button.setColour (toggleOffColourId, juce::Colours::red);
    EXPECT_TRUE (colourNear (toggle.paint().getPixelAt (6, 14), juce::Colours::red));
    EXPECT_TRUE (colourNear (paintToImage (sibling).getPixelAt (6, 14), juce::Colour (0x8C171D1F)));
}

// The right button is kept for the editor's context menu; every other button,
// and Ctrl with the left, toggles like a plain click.
TEST (FlatToggleButton, ClicksToggleExceptWithTheRightButton)
{
    SKIP_WITHOUT_DISPLAY();

    struct Case
    {
        const char* name;
        juce::ModifierKeys buttons, keys;
        bool toggles;
    };

    const Case cases[] {
        { "left", leftButton, {}, true },
        { "middle", middleButton, {}, true },
        { "ctrl and left", leftButton, juce::ModifierKeys (juce::ModifierKeys::ctrlModifier), true },
        { "right", rightButton, {}, false },
        { "ctrl and right", rightButton, juce::ModifierKeys (juce::ModifierKeys::ctrlModifier), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EditorToggle toggle;
        TestWindow window (toggle.parent);

        window.click ({ 40.0f, 14.0f }, c.buttons, c.keys);
        EXPECT_EQ (toggle.button.getToggleState(), c.toggles);
        EXPECT_EQ (toggle.clicks, c.toggles ? 1 : 0);

        // A right click in between does not disturb the next plain click.
        window.click ({ 40.0f, 14.0f }, leftButton);
        EXPECT_EQ (toggle.button.getToggleState(), ! c.toggles);
    }
}

// Holding the button down shows nothing new; the state flips on release.
TEST (FlatToggleButton, StateChangesOnReleaseNotOnPress)
{
    SKIP_WITHOUT_DISPLAY();

    EditorToggle toggle;
    TestWindow window (toggle.parent);
    const juce::Point<float> centre (40.0f, 14.0f);

    window.moveTo (centre);
    const auto hovering = toggle.paint();

    window.press (centre, leftButton);
    EXPECT_FALSE (toggle.button.getToggleState());
    EXPECT_TRUE (sameImage (toggle.paint(), hovering));

    window.release (centre);
    EXPECT_TRUE (toggle.button.getToggleState());
    EXPECT_FALSE (sameImage (toggle.paint(), hovering));
}
