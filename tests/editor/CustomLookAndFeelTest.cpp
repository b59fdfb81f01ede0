/*
 * Checks CustomLookAndFeel against fixed values: the palette constants and the colour ids it
 * registers, whether those colours reach the descendants of a component it is set on, whether its
 * default sans-serif face is the embedded Open Sans SemiBold, and how drawButtonBackground builds
 * its fill from the enabled, highlighted, down and focus states. Button backgrounds are painted
 * straight into an offscreen image and sampled at chosen pixels. Only the focus test opens a
 * window, because keyboard focus needs a component on the desktop.
 */
#include "CustomLookAndFeel.h"
#include "EditorTestSupport.h"
#include "Palette.h"

#include <gtest/gtest.h>

TEST (CustomLookAndFeel, PaletteAndColourTableHoldTheirBytes)
{
    // getARGB packs alpha into the top byte, so each colour is compared as one 32-bit value, alpha
    // included.
    EXPECT_EQ (darkColour.getARGB(), 0xFF171D1Fu);
    EXPECT_EQ (lightColour.getARGB(), 0xFFF0F0F0u);
    EXPECT_EQ (slateColour.getARGB(), 0xA82E495Cu);
    EXPECT_EQ (accentColour.getARGB(), 0xFF67A3CEu);

    CustomLookAndFeel lookAndFeel;

    const std::pair<int, juce::uint32> table[] {
        { juce::Slider::trackColourId, 0xFF67A3CEu },
        { juce::Slider::backgroundColourId, 0xA82E495Cu },
        { juce::Slider::thumbColourId, 0xB2000000u },
        { toggleOnColourId, 0xB2171D1Fu },  // 0.7 of 255 gives 178, not 179
        { toggleOffColourId, 0x8C171D1Fu },
        { toggleTextColourId, 0xFFF0F0F0u },
    };

    for (const auto& [id, argb] : table)
    {
        SCOPED_TRACE (juce::String::toHexString (id).toStdString());
        // isColourSpecified tells whether the look-and-feel itself holds each id, so a match
        // cannot come from a JUCE fallback.
        EXPECT_TRUE (lookAndFeel.isColourSpecified (id));
        EXPECT_EQ (lookAndFeel.findColour (id).getARGB(), argb);
    }
}

// Installed on a parent, the colours reach every child that sets none itself;
// the process-wide default stays JUCE's.
TEST (CustomLookAndFeel, ChildrenOfTheComponentItIsSetOnFindItsColours)
{
    CustomLookAndFeel lookAndFeel;
    juce::Component parent, child, grandChild;
    parent.addChildComponent (child);
    child.addChildComponent (grandChild);
    parent.setLookAndFeel (&lookAndFeel);

    // The grandchild sets no colour of its own, so its findColour falls through to the
    // look-and-feel, found by walking up to the parent.
    EXPECT_EQ (grandChild.findColour (toggleOnColourId).getARGB(), 0xB2171D1Fu);
    EXPECT_EQ (grandChild.findColour (toggleOffColourId).getARGB(), 0x8C171D1Fu);
    EXPECT_EQ (grandChild.findColour (toggleTextColourId).getARGB(), 0xFFF0F0F0u);
    // Setting a look-and-feel on one component leaves the global default unchanged.
    EXPECT_NE (&juce::LookAndFeel::getDefaultLookAndFeel(), &lookAndFeel);

    parent.setLookAndFeel (nullptr);
}

TEST (CustomLookAndFeel, DefaultSansSerifFaceIsTheEmbeddedSemiBold)
{
    CustomLookAndFeel lookAndFeel;
    // A font built from a bare height asks for the default sans-serif face, and the look-and-feel
    // swaps in the embedded one.
    const auto typeface = lookAndFeel.getTypefaceForFont (juce::Font (14.0f));

    ASSERT_NE (typeface, nullptr);
    EXPECT_EQ (typeface->getName(), "Open Sans");
    EXPECT_EQ (typeface->getStyle(), "SemiBold");
}

// Flat fill inset by half a pixel with corner size 2 and no outline; the
// colour is desaturated (no focus), halved in alpha when disabled and
// contrasted when highlighted or, more strongly, when down.
TEST (CustomLookAndFeel, ButtonBackgroundIsAFlatInsetFill)
{
    CustomLookAndFeel lookAndFeel;
    const juce::Colour background (0xFF3A7FC0);
    // Without keyboard focus the colour is desaturated to 0.9. Every expected colour below derives
    // from this base, not from the raw background.
    const auto base = background.withMultipliedSaturation (0.9f);

    struct Case
    {
        const char* name;
        bool enabled, highlighted, down;
        juce::Colour expected;
    };

    // Down takes precedence: with highlighted and down both set, the contrast is still 0.2, not
    // 0.05.
    const Case cases[] {
        { "plain", true, false, false, base },
        { "highlighted", true, true, false, base.contrasting (0.05f) },
        { "down", true, false, true, base.contrasting (0.2f) },
        { "down wins over highlighted", true, true, true, base.contrasting (0.2f) },
        { "disabled", false, false, false, base.withMultipliedAlpha (0.5f) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::TextButton button;
        button.setBounds (0, 0, 40, 20);
        button.setEnabled (c.enabled);

        // The image matches the button's bounds and starts fully transparent, so any alpha found
        // was drawn by the look-and-feel.
        juce::Image image (juce::Image::ARGB, 40, 20, true);
        {
            juce::Graphics g (image);
            lookAndFeel.drawButtonBackground (g, button, background, c.highlighted, c.down);
        }

        // The centre pixel is fully covered. colourNear compares against the colour as
        // premultiplied storage returns it.
        EXPECT_TRUE (colourNear (image.getPixelAt (20, 10), c.expected));
        // The right and bottom edges are half covered: the fill ends at 39.5 and 19.5.
        EXPECT_NEAR (image.getPixelAt (39, 10).getAlpha(), c.expected.getAlpha() / 2, 3);
        EXPECT_NEAR (image.getPixelAt (20, 19).getAlpha(), c.expected.getAlpha() / 2, 3);
        // Rounded corners, so the corner pixel is barely touched.
        EXPECT_LT (image.getPixelAt (0, 0).getAlpha(), c.expected.getAlpha() / 4);
    }
}

// With keyboard focus on the button the colour is saturated instead.
TEST (CustomLookAndFeel, FocusedButtonBackgroundIsSaturated)
{
    SKIP_WITHOUT_DISPLAY();

    CustomLookAndFeel lookAndFeel;
    const juce::Colour background (0xFF3A7FC0);

    juce::TextButton button;
    button.setSize (40, 20);
    button.setWantsKeyboardFocus (true);
    TestWindow window (button);
    button.grabKeyboardFocus();
    // Without a display, focus may not land. Asserting it here keeps the test from silently
    // checking the unfocused colour.
    ASSERT_TRUE (button.hasKeyboardFocus (true));

    juce::Image image (juce::Image::ARGB, 40, 20, true);
    {
        juce::Graphics g (image);
        lookAndFeel.drawButtonBackground (g, button, background, true, false);
    }

    // Highlighted but not down, so the saturated colour is contrasted by 0.05.
    EXPECT_TRUE (colourNear (image.getPixelAt (20, 10), background.withMultipliedSaturation (1.3f).contrasting (0.05f)));
}

TEST (CustomLookAndFeel, TinyButtonsDrawNothing)
{
    CustomLookAndFeel lookAndFeel;

    for (int size : { 0, 1 })
    {
        juce::TextButton button;
        button.setBounds (0, 0, size, size);

        // The 3x3 image is larger than both button sizes, so a stroke drawn past a zero- or
        // one-pixel button would still show up.
        juce::Image image (juce::Image::ARGB, 3, 3, true);
        {
            juce::Graphics g (image);
            lookAndFeel.drawButtonBackground (g, button, juce::Colours::white, true, true);
        }

        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 3; ++x)
                EXPECT_EQ (image.getPixelAt (x, y).getAlpha(), 0) << size << " at " << x << "," << y;
    }
}
