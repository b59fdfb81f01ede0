// The artwork's own lettering, as the editor draws it, against an area-averaged
// reduction of the picture file made here, independently of the editor's code.
// Thin strokes vanish when a picture is sampled rather than averaged, so these
// regions are where a poor reduction shows first.
#include "WindowTestSupport.h"

#include <cmath>
#include <cstdlib>
#include <iostream>

namespace
{
juce::Image loadPictureFile()
{
    const juce::File file (VANTREL_BACKGROUND_PNG);
    return juce::ImageFileFormat::loadFrom (file).convertedToFormat (juce::Image::ARGB);
}

struct Rgb
{
    double r = 0, g = 0, b = 0;
};

// The mean of the picture over the footprint of output pixel (x, y) when the
// picture is drawn `scale` times its size: every source pixel weighted by the
// area it shares with that footprint.
Rgb areaAverage (const juce::Image::BitmapData& src, int width, int height, double scale, int x, int y)
{
    const double x0 = x / scale, x1 = (x + 1) / scale, y0 = y / scale, y1 = (y + 1) / scale;
    Rgb sum;
    double total = 0.0;

    for (int sy = (int) std::floor (y0); sy < juce::jmin (height, (int) std::ceil (y1)); ++sy)
    {
        const double wy = juce::jmin (y1, sy + 1.0) - juce::jmax (y0, (double) sy);
        for (int sx = (int) std::floor (x0); sx < juce::jmin (width, (int) std::ceil (x1)); ++sx)
        {
            const double w = wy * (juce::jmin (x1, sx + 1.0) - juce::jmax (x0, (double) sx));
            const auto c = src.getPixelColour (sx, sy);
            sum.r += w * c.getRed();
            sum.g += w * c.getGreen();
            sum.b += w * c.getBlue();
            total += w;
        }
    }

    return { sum.r / total, sum.g / total, sum.b / total };
}

// Where only the picture's lettering is drawn, in design units.
const juce::Rectangle<float> letteringRegions[] = {
    { 34.0f, 68.0f, 202.0f, 14.0f },   // tagline
    { 104.0f, 188.0f, 52.0f, 14.0f },  // MODE
    { 210.0f, 188.0f, 60.0f, 14.0f },  // TIMING
    { 324.0f, 188.0f, 52.0f, 14.0f },  // PITCH
    { 414.0f, 188.0f, 112.0f, 14.0f }, // PHASE INVERT
    { 34.0f, 308.0f, 166.0f, 30.0f },  // logo
};

struct Fidelity
{
    int pixels = 0;
    double offFraction = 0.0; // share of pixels off by more than 48 in some channel
    double meanDifference = 0.0;
};

Fidelity compareLettering (VantrelerAudioProcessorEditor& editor, const juce::Image& picture)
{
    const auto shot = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
    const juce::Image::BitmapData drawn (shot, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData src (picture, juce::Image::BitmapData::readOnly);
    const double scale = editor.getWidth() / (double) picture.getWidth();
    const float unitsToPixels = (float) editor.getWidth() / 620.0f;

    int pixels = 0, off = 0;
    double difference = 0.0;

    for (const auto& region : letteringRegions)
    {
        const auto area = (region * unitsToPixels).getSmallestIntegerContainer();
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                // Skip anything a child might paint over.
                bool covered = false;
                for (auto* child : editor.getChildren())
                    covered = covered || child->getBoundsInParent().contains (x, y);
                if (covered)
                    continue;

                const auto want = areaAverage (src, picture.getWidth(), picture.getHeight(), scale, x, y);
                const auto got = drawn.getPixelColour (x, y);
                const double dr = std::abs (got.getRed() - want.r), dg = std::abs (got.getGreen() - want.g),
                             db = std::abs (got.getBlue() - want.b);
                ++pixels;
                off += juce::jmax (dr, dg, db) > 48.0 ? 1 : 0;
                difference += (dr + dg + db) / 3.0;
            }
    }

    return { pixels, pixels > 0 ? off / (double) pixels : 1.0, pixels > 0 ? difference / pixels : 255.0 };
}
} // namespace

TEST_F (EditorFixture, PictureLetteringMatchesAnAreaAverageAtEveryWidth)
{
    const auto picture = loadPictureFile();
    ASSERT_EQ (picture.getWidth(), 2480);

    for (int width : { 400, 450, 500, 560, 620, 700, 760, 850, 930, 1100, 1240 })
    {
        const auto size = EditorSizeRules::unclamped (width);
        editor->setSize (size.width, size.height);
        const auto f = compareLettering (*editor, picture);

        SCOPED_TRACE (testing::Message() << width << " px: " << f.pixels << " pixels, "
                                         << f.offFraction * 100.0 << " % off by more than 48, mean difference "
                                         << f.meanDifference);
        EXPECT_GT (f.pixels, 1000);
        EXPECT_LE (f.offFraction, 0.01);
        EXPECT_LE (f.meanDifference, 4.0);
        if (std::getenv ("VANTREL_PRINT_FIDELITY") != nullptr)
            std::cout << width << " px: " << f.pixels << " pixels, " << f.offFraction * 100.0
                      << " % off by more than 48, mean difference " << f.meanDifference << "\n";
    }
}

// Whatever the width and the display's pixel scale, the picture still covers
// every pixel of the window, as the whole picture drawn into the target did:
// odd widths, widths whose target is taller than the window, widths beyond
// the picture's own and fractional host scales.
TEST_F (EditorFixture, PictureCoversTheWholeWindowAtAnySizeAndPixelScale)
{
    const juce::Colour unpainted (0xffff00ff);
    struct Case { int width; float pixelScale; };

    for (const auto& c : { Case { 400, 1.0f }, Case { 401, 1.0f }, Case { 999, 1.0f }, Case { 1000, 1.0f },
                           Case { 1241, 1.0f }, Case { 2479, 1.0f }, Case { 2600, 1.0f }, Case { 400, 2.0f },
                           Case { 401, 1.25f }, Case { 777, 1.5f }, Case { 1240, 2.0f }, Case { 533, 1.75f } })
    {
        SCOPED_TRACE (testing::Message() << c.width << " px at scale " << c.pixelScale);
        const auto size = EditorSizeRules::unclamped (c.width);
        editor->setSize (size.width, size.height);

        // Only whole device pixels inside the window count.
        const int w = (int) std::floor (static_cast<float> (size.width) * c.pixelScale),
                  h = (int) std::floor (static_cast<float> (size.height) * c.pixelScale);
        juce::Image canvas (juce::Image::ARGB, w, h, false);
        canvas.clear (canvas.getBounds(), unpainted);
        {
            juce::Graphics g (canvas);
            g.addTransform (juce::AffineTransform::scale (c.pixelScale));
            editor->paint (g);
        }

        int missed = 0;
        const juce::Image::BitmapData data (canvas, juce::Image::BitmapData::readOnly);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                missed += data.getPixelColour (x, y).getAlpha() != 255 || data.getPixelColour (x, y) == unpainted ? 1 : 0;
        EXPECT_EQ (missed, 0);
    }
}
