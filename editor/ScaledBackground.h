#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

// The background picture reduced by area averaging to the size it is drawn at.
// JUCE's renderer samples at most four source pixels per output pixel, which
// drops the artwork's thin strokes when it shrinks a picture by more than 2:1,
// and resamples the whole picture on every paint. This keeps one reduction,
// made on the message thread when the drawn size changes, that paint draws
// at (or within a pixel of) 1:1.
class ScaledBackground
{
public:
    void setPicture (const juce::Image& picture);

    // The image to hand to drawImage for `target` (in the caller's units) when
    // one unit is `pixelScale` device pixels. Drawn into `target` with a
    // top-left placement it fills the target as the whole picture would. The
    // picture itself comes back when it is not larger than the target.
    const juce::Image& imageFor (juce::Rectangle<float> target, float pixelScale);

private:
    // Area-average `source` into a width x height image, one output pixel
    // covering `ratio` source pixels each way from the top-left corner.
    static juce::Image reduce (const juce::Image& source, double ratio, int width, int height);

    // Each pixel the mean of a 2 x 2 block.
    static juce::Image halve (const juce::Image& source);

    const juce::Image& halving (size_t index);
    const juce::Image& sourceFor (int width);

    juce::Image picture;
    std::vector<juce::Image> halvings; // made as they are first needed
    juce::Image reduction;
    int reducedWidth = 0, reducedHeight = 0;
};
