/*
 * Checks the editor as a component through EditorFixture: its opening size and limits, its
 * children and their bindings to the processor's parameters, how its layout follows the width, and
 * what paint leaves in a snapshot. Tests guarded by SKIP_WITHOUT_TEST_DISPLAY expect the numbers
 * that the sizing rules give for a 1920-wide display: limits 400, 768 and 445, and a default of
 * 620.
 */
#include "WindowTestSupport.h"

#include "BinaryData.h"

using Rules = EditorSizeRules;

// The host's own resizing stays off; the window changes size only through the corner-handle drag
// and the menu.
TEST_F (EditorFixture, OpensAtTheDefaultWidthWithinTheDisplayLimits)
{
    SKIP_WITHOUT_TEST_DISPLAY();

    EXPECT_EQ (editor->minWidth, 400);
    EXPECT_EQ (editor->maxWidth, 768);
    EXPECT_EQ (editor->maxHeight, 445);
    EXPECT_EQ (editor->getWidth(), 620);
    EXPECT_EQ (editor->getHeight(), 360);
    EXPECT_FALSE (editor->isResizable());
}

// The editor is closed before each change so that reopening reads the new PluginWidth: 700 fits,
// 5000 clamps to 768 x 445, and 100, 0 and -7 all fall to 400 x 232.
TEST_F (EditorFixture, SavedWidthsOpenClampedToTheLimits)
{
    SKIP_WITHOUT_TEST_DISPLAY();

    struct Case { int saved; int width; int height; };
    for (const auto& c : { Case { 700, 700, 406 }, Case { 5000, 768, 445 }, Case { 100, 400, 232 },
                           Case { 0, 400, 232 }, Case { -7, 400, 232 } })
    {
        closeEditor();
        pluginSettings.PluginWidth = c.saved;
        openEditor();
        EXPECT_EQ (editor->getWidth(), c.width) << c.saved;
        EXPECT_EQ (editor->getHeight(), c.height) << c.saved;
    }
}

TEST_F (EditorFixture, ChildrenLabelsAndBindings)
{
    // Child index follows z-order, so the corner handle, added last, sits in front of every other
    // child.
    const juce::Component* expectedOrder[] = { &editor->phaseButton, &editor->knobs[0], &editor->knobs[1],
                                               &editor->knobs[2], &editor->valueLabels[0], &editor->valueLabels[1],
                                               &editor->valueLabels[2], &editor->cornerHandle };
    ASSERT_EQ (editor->getNumChildComponents(), 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (editor->getChildComponent (i), expectedOrder[i]) << i;

    // Before any refresh, every readout shows the "----" placeholder.
    for (auto& label : editor->valueLabels)
        EXPECT_EQ (label.getText(), "----");

    EXPECT_EQ (&editor->getLookAndFeel(), &editor->customLookAndFeel);
    EXPECT_TRUE (editor->isOpaque());
    EXPECT_FALSE (editor->backgroundImage.isNull());
    EXPECT_EQ (editor->knobs[1].lineThickness, 2.0);
    EXPECT_EQ (editor->phaseButton.fontHeight, 20);
    EXPECT_EQ (editor->phaseButton.cornerRadius, 10);

    // The bindings work both ways.
    editor->knobs[2].setValue (1.0, juce::sendNotificationSync);
    // sendNotificationSync lets the knob's change reach the parameter before setValue returns, so
    // no message loop is needed in this direction.
    EXPECT_EQ (processor->apvts.getParameter ("Pitch")->getValue(), 1.0f);
    processor->apvts.getParameter ("Phase")->setValueNotifyingHost (0.0f);
    runMessages();
    // The parameter-to-button direction shows up only after the queued messages have run.
    EXPECT_FALSE (editor->phaseButton.getToggleState());
}

TEST_F (EditorFixture, PaintingAndScalingFollowTheWidth)
{
    struct Case { int width, height; float scale; juce::Rectangle<int> textBox; float fontHeight; juce::Rectangle<int> handle; };
    // Scale is width / 620. The version box starts 200 px from the right edge, is 190 wide and is
    // 24 x scale high, truncated to 15 at 400. The font is 16 x scale. The handle is 34 x scale px
    // but never less than 34, hence 34 at 400 and 38 at 700.
    const Case cases[] = {
        { 400, 232, 0.64516127f, { 200, 0, 190, 15 }, 10.322580f, { 366, 198, 34, 34 } },
        { 620, 360, 1.0f, { 420, 0, 190, 24 }, 16.0f, { 586, 326, 34, 34 } },
        { 700, 406, 1.1290323f, { 500, 0, 190, 27 }, 18.064516f, { 662, 368, 38, 38 } },
        { 930, 540, 1.5f, { 730, 0, 190, 36 }, 24.0f, { 879, 489, 51, 51 } },
        { 1240, 720, 2.0f, { 1040, 0, 190, 48 }, 32.0f, { 1172, 652, 68, 68 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.width);
        editor->setSize (c.width, c.height);
        EXPECT_FLOAT_EQ (editor->getUiScale(), c.scale);
        EXPECT_EQ (editor->getVersionTextBounds(), c.textBox);
        EXPECT_FLOAT_EQ (editor->getVersionFontHeight(), c.fontHeight);
        EXPECT_EQ (editor->cornerHandle.getBounds(), c.handle);
        // The corner handle is placed in window pixels, unlike the other children, whose
        // design-unit bounds are scaled by a transform.
        EXPECT_TRUE (editor->cornerHandle.getTransform().isIdentity());
        EXPECT_EQ (editor->knobs[0].getBounds(), juce::Rectangle<int> (100, 122, 60, 70)); // design units stay
    }

    // At twice the design width every scaled child covers twice its design box.
    editor->setSize (1240, 720);
    // Design box 100, 122, 60, 70 doubled.
    EXPECT_EQ (editor->knobs[0].getBoundsInParent(), juce::Rectangle<int> (200, 244, 120, 140));
    EXPECT_EQ (editor->valueLabels[2].getBoundsInParent(), juce::Rectangle<int> (590, 404, 220, 52));
    EXPECT_EQ (editor->phaseButton.getBoundsInParent(), juce::Rectangle<int> (860, 288, 160, 56));

    // The picture's target is never shorter than the window.
    editor->setSize (1000, 580);
    // The target height is width x 360 / 620 in float: 1000 gives 580.645 against a window of 580,
    // and 400 gives 232.258 against 232.
    EXPECT_FLOAT_EQ (editor->getBackgroundTarget().getHeight(), 580.64514f);
    editor->setSize (400, 232);
    EXPECT_FLOAT_EQ (editor->getBackgroundTarget().getHeight(), 232.25807f);
}

TEST_F (EditorFixture, PaintsTheArtworkOpaqueWithTheVersionTextTopRight)
{
    editor->setSize (620, 360);
    const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
    ASSERT_EQ (image.getWidth(), 620);

    // Corners, centre and lower left are all fully opaque, as isOpaque promises.
    for (auto [x, y] : { std::pair { 0, 0 }, { 619, 359 }, { 310, 180 }, { 5, 355 } })
        EXPECT_EQ (image.getPixelAt (x, y).getAlpha(), 255) << x << "," << y;

    // The version text lightens pixels near the right edge of its box, and none beyond it.
    auto background = juce::ImageFileFormat::loadFrom (BinaryData::bg100_png, static_cast<size_t> (BinaryData::bg100_pngSize))
                          .rescaled (620, 360, juce::Graphics::highResamplingQuality);
    int changedInBox = 0, changedRightOfBox = 0;
    // At 620 wide the version box spans x 420 to 610 and y 0 to 24; columns from 612 on lie
    // outside it.
    for (int y = 2; y < 22; ++y)
    {
        for (int x = 560; x < 610; ++x)
            changedInBox += image.getPixelAt (x, y).getBrightness() > background.getPixelAt (x, y).getBrightness() + 0.15f;
        for (int x = 612; x < 620; ++x)
            changedRightOfBox += image.getPixelAt (x, y).getBrightness() > background.getPixelAt (x, y).getBrightness() + 0.15f;
    }
    EXPECT_GT (changedInBox, 10);
    EXPECT_EQ (changedRightOfBox, 0);
}
