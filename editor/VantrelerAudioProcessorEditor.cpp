/*
 * Builds the plug-in window from a fixed design layout of a phase button, three knobs with value
 * labels and a corner resize handle, then scales those children as a whole by a transform whenever
 * the width changes. Width is the only size input: constrainAndSetSize runs it through
 * EditorSizeRules with limits that updateSizeLimits derives from the display under the window and
 * the host scale. The editor listens to its children's mouse events to drive the corner drag, the
 * context menu and the top-right link area. A saved width is read at construction and again,
 * deferred to the message thread, after each scale change or show/hide; it is written back after a
 * corner drag or a size reset.
 */
#include "VantrelerAudioProcessorEditor.h"

#include "BinaryData.h"
#include "Parameters.h"
#include "PluginSettings.h"
#include "VantrelerAudioProcessor.h"

namespace
{
const juce::Colour readoutColour (134, 134, 134);

// Each call makes a typeface from the embedded font data and sets only its height.
juce::Font regularFont (float height)
{
    juce::Font font (juce::Typeface::createSystemTypefaceFor (BinaryData::OpenSansRegular_ttf,
                                                              static_cast<size_t> (BinaryData::OpenSansRegular_ttfSize)));
    font.setHeight (height);
    return font;
}

// A right-button press, or any press with Ctrl held, opens the context menu.
bool isMenuPress (const juce::MouseEvent& e)
{
    return e.mods.isRightButtonDown() || e.mods.isCtrlDown();
}
} // namespace

VantrelerAudioProcessorEditor::VantrelerAudioProcessorEditor (VantrelerAudioProcessor& p)
    : juce::AudioProcessorEditor (p),
      audioProcessor (p),
      readoutRefresher (p, valueLabels)
{
    backgroundImage = juce::ImageFileFormat::loadFrom (BinaryData::bg100_png, static_cast<size_t> (BinaryData::bg100_pngSize));
    scaledBackground.setPicture (backgroundImage);

    // The children's bounds set below are design coordinates; resized() scales them through a
    // transform of width / 620.
    setSize (EditorSizeRules::designWidth, EditorSizeRules::designHeight);
    setLookAndFeel (&customLookAndFeel);
    setOpaque (true);
    setPaintingIsUnclipped (true);
    setResizable (false, false);
    // Limits start from the display at the current position with a scale of 1; setScaleFactor
    // recomputes them with the host's scale.
    updateSizeLimits (1.0f);

    phaseButton.offText = "Off";
    phaseButton.onText = "On";
    phaseButton.fontHeight = 20;
    phaseButton.cornerRadius = 10;
    addAndMakeVisible (phaseButton);

    for (auto& knob : knobs)
    {
        knob.lineThickness = 2.0;
        addAndMakeVisible (knob);
    }

    // Knob i is bound to parameter i and the button to phaseIndex; each attach also makes the
    // editor a mouse listener of that control, so its presses reach mouseDown.
    attachButton (phaseButton, phaseIndex);
    for (int i = 0; i < numReadouts; ++i)
        attachSlider (knobs[i], i);

    for (auto& label : valueLabels)
    {
        label.setText ("----", juce::sendNotificationAsync);
        label.setFont (regularFont (22.0f));
        label.setColour (juce::Label::textColourId, readoutColour);
        label.setJustificationType (juce::Justification::centred);
        addAndMakeVisible (label);
    }

    // With the editor listening, presses and drags on the handle arrive with eventComponent ==
    // &cornerHandle.
    cornerHandle.addMouseListener (this, false);
    cornerHandle.setMouseCursor (juce::MouseCursor::BottomRightCornerResizeCursor);
    addAndMakeVisible (cornerHandle);

    phaseButton.setBounds (430, 144, 80, 28);
    for (int i = 0; i < numReadouts; ++i)
    {
        // Knobs sit 110 apart (x 100, 210, 320); each label is 25 wider on each side, so label 0
        // spans 75 to 185 and shares knob 0's centre at 130.
        knobs[i].setBounds (100 + 110 * i, 122, 60, 70);
        valueLabels[i].setBounds (75 + 110 * i, 202, 110, 26);
    }

    // -1 means no width has been saved, so the display-based default is used.
    const int savedWidth = readSavedWidth();
    constrainAndSetSize (savedWidth == -1 ? getDefaultWidth() : savedWidth);
    repaint();
}

VantrelerAudioProcessorEditor::~VantrelerAudioProcessorEditor()
{
    // The look and feel is a member destroyed after this body, so it is detached first.
    setLookAndFeel (nullptr);
}

//==============================================================================
std::optional<EditorSizeRules::Display> VantrelerAudioProcessorEditor::findDisplay() const
{
    // The display under the editor's top-left corner; with none found, EditorSizeRules gets no
    // display.
    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForPoint (getPosition());
    if (display == nullptr)
        return std::nullopt;

    return EditorSizeRules::Display { static_cast<double> (display->totalArea.getWidth()),
                                      static_cast<double> (display->userArea.getWidth()),
                                      static_cast<double> (display->userArea.getHeight()) };
}

void VantrelerAudioProcessorEditor::constrainAndSetSize (int requestedWidth)
{
    const auto size = EditorSizeRules::constrain (requestedWidth, currentLimits());
    setSize (size.width, size.height);
}

int VantrelerAudioProcessorEditor::getDefaultWidth() const
{
    return EditorSizeRules::defaultWidth (findDisplay());
}

void VantrelerAudioProcessorEditor::updateSizeLimits (float scale)
{
    // Takes the current limits in as well and stores the result in the three members that
    // currentLimits() reads back.
    const auto limits = EditorSizeRules::sizeLimits (findDisplay(), scale, currentLimits());
    minWidth = limits.minWidth;
    maxWidth = limits.maxWidth;
    maxHeight = limits.maxHeight;
}

float VantrelerAudioProcessorEditor::getUiScale() const
{
    // 620 is the design width: a window 930 px wide gives 1.5.
    return static_cast<float> (getWidth()) / 620.0f;
}

void VantrelerAudioProcessorEditor::applyUiScale (juce::Component& child)
{
    child.setTransform (juce::AffineTransform::scale (getUiScale()));
}

void VantrelerAudioProcessorEditor::attachSlider (juce::Slider& slider, int parameterIndex)
{
    sliderAttachments[parameterIndex] = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (
        audioProcessor.apvts, parameterIds[parameterIndex], slider);
    slider.addMouseListener (this, false);
}

void VantrelerAudioProcessorEditor::attachButton (juce::Button& button, int parameterIndex)
{
    buttonAttachments[parameterIndex] = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (
        audioProcessor.apvts, parameterIds[parameterIndex], button);
    button.addMouseListener (this, false);
}

//==============================================================================
juce::Rectangle<float> VantrelerAudioProcessorEditor::getBackgroundTarget() const
{
    // Not truncated: the picture always reaches the window's bottom edge.
    const int w = getWidth();
    return { 0.0f, 0.0f, static_cast<float> (w), static_cast<float> (w / EditorSizeRules::aspectDouble) };
}

juce::Rectangle<int> VantrelerAudioProcessorEditor::getVersionTextBounds() const
{
    // Only the height follows the scale; the right edge stays 10 px inside the window.
    return { getWidth() - 200, 0, 190, static_cast<int> (getUiScale() * 24.0f) };
}

float VantrelerAudioProcessorEditor::getVersionFontHeight() const
{
    return getUiScale() * 16.0f;
}

void VantrelerAudioProcessorEditor::paint (juce::Graphics& g)
{
    // The same picture and target as ever, reduced beforehand by averaging:
    // JUCE's own reduction drops the artwork's thin strokes below half size.
    const auto target = getBackgroundTarget();
    // Device pixels per unit, so the reduction matches the physical size: 930 units at 2.0 ask for
    // 1860 pixels.
    const auto pixelScale = g.getInternalContext().getPhysicalPixelScaleFactor();
    g.drawImage (scaledBackground.imageFor (target, pixelScale), target,
                 juce::RectanglePlacement::xLeft | juce::RectanglePlacement::yTop, false);

    // Set after the picture: images are drawn with the current colour's opacity.
    g.setColour (juce::Colours::white.withAlpha (0.5f));
    g.setFont (regularFont (getVersionFontHeight()));
    g.drawText (juce::String ("v") + JucePlugin_VersionString, getVersionTextBounds(),
                juce::Justification::centredRight, false);
}

void VantrelerAudioProcessorEditor::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    const float s = getUiScale();

    applyUiScale (phaseButton);
    for (auto& knob : knobs)
        applyUiScale (knob);
    for (auto& label : valueLabels)
        applyUiScale (label);

    // The handle grows with the scale above 1 but never shrinks below 34 px; at 1.5 it is 51.
    const int handleSize = s > 1.0f ? static_cast<int> (s * 34.0f) : 34;
    cornerHandle.setSize (handleSize, handleSize);
    cornerHandle.setBounds (w - handleSize, h - handleSize, handleSize, handleSize);
}

//==============================================================================
void VantrelerAudioProcessorEditor::setScaleFactor (float newScale)
{
    // Zero comes from visibilityChanged: it skips the limits and the base class and only queues
    // the width re-application.
    if (newScale != 0.0f)
    {
        updateSizeLimits (newScale);
        juce::AudioProcessorEditor::setScaleFactor (newScale);
    }

    // The editor may be gone by the time the message thread gets to this.
    juce::MessageManager::callAsync ([safeThis = juce::Component::SafePointer<VantrelerAudioProcessorEditor> (this), newScale] {
        if (auto* editor = safeThis.getComponent())
            editor->reapplySavedWidth (newScale);
    });
}

void VantrelerAudioProcessorEditor::reapplySavedWidth (float scale)
{
    int width = readSavedWidth();

    // No saved width: the default is applied, and when a real scale arrived, the current width,
    // taken before that default is applied, is stored.
    if (width == -1)
    {
        width = getDefaultWidth();

        if (scale != 0.0f)
        {
            storeAndSaveWidth (getWidth());
        }
    }

    constrainAndSetSize (width);
    repaint();
}

void VantrelerAudioProcessorEditor::visibilityChanged()
{
    // A zero scale re-applies the saved width after a show or hide without changing the scale.
    setScaleFactor (0.0f);
    audioProcessor.refreshAllParameters();
}

//==============================================================================
bool VantrelerAudioProcessorEditor::isInLinkArea (int x, int y) const
{
    const float s = getUiScale();
    // A top-right strip in design units times the scale: at 1.0, y up to 20 and x beyond 580.
    return static_cast<float> (y) <= s * 20.0f && static_cast<float> (x) > s * 580.0f;
}

void VantrelerAudioProcessorEditor::mouseMove (const juce::MouseEvent& e)
{
    // Children share this listener; only moves over the editor itself change its cursor.
    if (e.eventComponent != this)
        return;

    setMouseCursor (isInLinkArea (e.x, e.y) ? juce::MouseCursor::PointingHandCursor
                                            : juce::MouseCursor::NormalCursor);
}

void VantrelerAudioProcessorEditor::mouseDown (const juce::MouseEvent& e)
{
    // A menu press on a child is consumed here and reaches neither the resize nor the link.
    if (isMenuPress (e))
    {
        if (e.eventComponent == this)
        {
            juce::PopupMenu menu;
            menu.addItem (resetUiSizeItemId, "Reset UI Size", true, false);
            menu.showMenuAsync (juce::PopupMenu::Options(),
                                [safeThis = juce::Component::SafePointer<VantrelerAudioProcessorEditor> (this)] (int result) {
                                    if (auto* editor = safeThis.getComponent())
                                        editor->handleMenuResult (result);
                                });
        }
        return;
    }

    if (e.eventComponent == &cornerHandle)
    {
        // The drag adds its distance to this width rather than tracking the window's live size.
        isResizing = true;
        dragStartWidth = getWidth();
        return;
    }

    // Tested in the receiving component's own coordinates, whichever it is.
    if (isInLinkArea (e.x, e.y))
        juce::URL (VANTREL_WEBSITE).launchInDefaultBrowser();
}

void VantrelerAudioProcessorEditor::mouseDrag (const juce::MouseEvent& e)
{
    if (! isResizing)
        return;

    // The larger of the two distances drives both axes: a drag of +40 across and +10 down from 800
    // asks for 840, then constrained.
    const int d = juce::jmax (e.getDistanceFromDragStartX(), e.getDistanceFromDragStartY());
    constrainAndSetSize (dragStartWidth + d);
}

void VantrelerAudioProcessorEditor::mouseUp (const juce::MouseEvent&)
{
    // mouseUp arrives from every listened component; only the end of a corner drag saves the
    // width.
    const bool wasResizing = isResizing;
    isResizing = false;
    dragStartWidth = 0;

    if (wasResizing)
    {
        storeAndSaveWidth (getWidth());
    }
}

void VantrelerAudioProcessorEditor::handleMenuResult (int itemId)
{
    if (itemId != resetUiSizeItemId)
        return;

    // Deliberately unclamped, with the double-precision aspect.
    const auto size = EditorSizeRules::unclamped (getDefaultWidth());
    setSize (size.width, size.height);
    storeAndSaveWidth (size.width);
}
