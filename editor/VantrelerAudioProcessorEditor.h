#pragma once

#include "CornerHandleQl.h"
#include "CustomLookAndFeel.h"
#include "EditorSizeRules.h"
#include "FlatToggleButton.h"
#include "ReadoutRefresher.h"
#include "RotaryKnobQl.h"
#include "ScaledBackground.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <optional>

class VantrelerAudioProcessor;

// The plug-in window: a 620 x 360 design laid out once and scaled as a whole,
// resized only from its corner handle with the aspect kept.
class VantrelerAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit VantrelerAudioProcessorEditor (VantrelerAudioProcessor&);
    ~VantrelerAudioProcessorEditor() override;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void visibilityChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void setScaleFactor (float newScale) override;

    void constrainAndSetSize (int requestedWidth);
    int getDefaultWidth() const;
    void updateSizeLimits (float scale);
    float getUiScale() const;
    void applyUiScale (juce::Component& child);
    void attachSlider (juce::Slider& slider, int parameterIndex);
    void attachButton (juce::Button& button, int parameterIndex);

    // The context menu's result: 1 is "Reset UI Size", anything else does nothing.
    void handleMenuResult (int itemId);
    // The deferred width re-application after a scale change or a show/hide.
    void reapplySavedWidth (float scale);
    bool isInLinkArea (int x, int y) const;

    // Where paint puts the artwork and the version text at the current width.
    juce::Rectangle<float> getBackgroundTarget() const;
    juce::Rectangle<int> getVersionTextBounds() const;
    float getVersionFontHeight() const;

    static constexpr int numReadouts = 3;
    static constexpr int resetUiSizeItemId = 1;

    juce::Label valueLabels[numReadouts];
    VantrelerAudioProcessor& audioProcessor;
    CustomLookAndFeel customLookAndFeel;
    RotaryKnobQl knobs[numReadouts];
    FlatToggleButton phaseButton;
    CornerHandleQl cornerHandle;
    bool isResizing = false;
    int dragStartWidth = 0;
    int minWidth = 400;
    int maxWidth = 1500;
    int maxHeight = 1000;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> sliderAttachments[4];
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> buttonAttachments[4];
    juce::Image backgroundImage;
    // The picture at the size paint last drew it, remade when that changes.
    ScaledBackground scaledBackground;

private:
    std::optional<EditorSizeRules::Display> findDisplay() const;
    EditorSizeRules::Limits currentLimits() const { return { minWidth, maxWidth, maxHeight }; }

    ReadoutRefresher readoutRefresher;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VantrelerAudioProcessorEditor)
};
