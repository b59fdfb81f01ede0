// Draws the editor's background picture, bg-100.png.
//
// Usage: background_artwork <resources folder> <output png>
//
// Everything is drawn in the editor's design units (620 by 360) and rendered
// at four pixels a unit. The control positions below mirror the editor's
// layout; the captions, panel and knob caps must line up with the widgets
// that are drawn over the picture at run time.

#include <juce_graphics/juce_graphics.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>

namespace
{
constexpr int designWidth = 620;
constexpr int designHeight = 360;
constexpr int pixelsPerUnit = 4;

const juce::Colour dark { 0xff171d1f };
const juce::Colour light { 0xfff0f0f0 };
const juce::Colour slate { 0xff2e495c };
const juce::Colour accent { 0xff67a3ce };

struct Fonts
{
    juce::Typeface::Ptr light, regular, semiBold;
};

juce::Typeface::Ptr loadFont (const juce::File& folder, const char* name)
{
    juce::MemoryBlock data;
    if (! folder.getChildFile (name).loadFileAsData (data))
    {
        std::fprintf (stderr, "cannot read %s\n", name);
        std::exit (1);
    }
    return juce::Typeface::createSystemTypefaceFor (data.getData(), data.getSize());
}

// Open Sans: ascent plus descent is 2789 font units, capitals are 1462 high.
// Sizing by cap height keeps the captions' optical size exact.
juce::Font fontWithCapHeight (juce::Typeface::Ptr face, float capHeight, float tracking)
{
    juce::Font f (face);
    f.setHeight (capHeight * 2789.0f / 1462.0f);
    f.setExtraKerningFactor (tracking);
    return f;
}

// Text whose baseline starts at (x, baseline); returns its advance width.
float drawTextAt (juce::Graphics& g, const juce::String& text, const juce::Font& font,
                  float x, float baseline)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, x, baseline);
    glyphs.draw (g);
    return font.getStringWidthFloat (text);
}

// Centred by the ink, not the advance: tracking adds space after the last
// letter that would push the caption off its control's centre.
void drawCentredText (juce::Graphics& g, const juce::String& text, const juce::Font& font,
                      float centreX, float baseline)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, baseline);
    const auto ink = glyphs.getBoundingBox (0, -1, true);
    glyphs.moveRangeOfGlyphs (0, -1, centreX - ink.getCentreX(), 0.0f);
    glyphs.draw (g);
}

void drawBackdrop (juce::Graphics& g)
{
    const juce::Rectangle<float> all (0.0f, 0.0f, (float) designWidth, (float) designHeight);

    g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0xff1f272a), 0.0f,
                                                       juce::Colour (0xff111618), (float) designHeight));
    g.fillRect (all);

    // A soft slate glow behind the controls gives the page some depth.
    juce::ColourGradient glow (slate.withAlpha (0.55f), 310.0f, 170.0f,
                               slate.withAlpha (0.0f), 310.0f + 360.0f, 170.0f, true);
    g.setGradientFill (glow);
    g.fillRect (all);

    // Darker edges.
    juce::ColourGradient vignette (juce::Colours::black.withAlpha (0.0f), 310.0f, 180.0f,
                                   juce::Colours::black.withAlpha (0.35f), 310.0f + 420.0f, 180.0f, true);
    g.setGradientFill (vignette);
    g.fillRect (all);
}

void drawHeader (juce::Graphics& g, const Fonts& fonts)
{
    const float x = 36.0f;

    const auto title = fontWithCapHeight (fonts.light, 23.0f, 0.01f);
    g.setColour (light);
    drawTextAt (g, "Vantrel", title, x - 1.5f, 58.0f);

    const auto tagline = fontWithCapHeight (fonts.semiBold, 6.5f, 0.2f);
    g.setColour (accent);
    drawTextAt (g, "ARTIFICIAL DOUBLE TRACKING", tagline, x, 78.0f);
}

const juce::Rectangle<float> panelArea { 40.0f, 100.0f, 540.0f, 150.0f };

void drawPanel (juce::Graphics& g)
{
    juce::Path panel;
    panel.addRoundedRectangle (panelArea, 12.0f);

    // Shadow: a few widening, fading outlines below the panel.
    for (int i = 8; i >= 1; --i)
    {
        juce::Path ring;
        ring.addRoundedRectangle (panelArea.expanded ((float) i * 0.9f).translated (0.0f, 3.0f), 12.0f + (float) i);
        g.setColour (juce::Colours::black.withAlpha (0.055f));
        g.fillPath (ring);
    }

    g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0xffedf0f1), panelArea.getY(),
                                                       juce::Colour (0xffd9dee0), panelArea.getBottom()));
    g.fillPath (panel);

    // A lit top edge and a faint rim.
    juce::Path top;
    top.addRoundedRectangle (panelArea.reduced (0.6f), 11.4f);
    g.setGradientFill (juce::ColourGradient::vertical (juce::Colours::white.withAlpha (0.9f), panelArea.getY(),
                                                       juce::Colours::white.withAlpha (0.0f), panelArea.getY() + 24.0f));
    g.strokePath (top, juce::PathStrokeType (0.8f));

    g.setColour (juce::Colours::black.withAlpha (0.35f));
    g.strokePath (panel, juce::PathStrokeType (0.5f));

    // Engraved divider between the knobs and the toggle.
    const float dividerX = 405.0f;
    g.setColour (juce::Colours::black.withAlpha (0.10f));
    g.fillRect (dividerX - 0.5f, 124.0f, 0.6f, 104.0f);
    g.setColour (juce::Colours::white.withAlpha (0.8f));
    g.fillRect (dividerX + 0.1f, 124.0f, 0.6f, 104.0f);
}

// The knob draws only rings and a pointer, so the picture supplies the cap
// that the pointer sits on: a softly lit disc inside the body ring.
void drawKnobCap (juce::Graphics& g, juce::Point<float> centre)
{
    const float r = 18.6f;

    for (int i = 6; i >= 1; --i)
    {
        g.setColour (juce::Colours::black.withAlpha (0.05f));
        g.fillEllipse (juce::Rectangle<float> (r * 2.0f, r * 2.0f)
                           .withCentre (centre.translated (0.0f, 2.0f))
                           .expanded ((float) i * 0.6f));
    }

    const auto disc = juce::Rectangle<float> (r * 2.0f, r * 2.0f).withCentre (centre);
    g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0xfffcfdfd), disc.getY(),
                                                       juce::Colour (0xffcfd5d8), disc.getBottom()));
    g.fillEllipse (disc);

    juce::ColourGradient sheen (juce::Colours::white.withAlpha (0.7f), centre.x - 6.0f, centre.y - 9.0f,
                                juce::Colours::white.withAlpha (0.0f), centre.x + 8.0f, centre.y + 10.0f, true);
    g.setGradientFill (sheen);
    g.fillEllipse (disc.reduced (1.0f));

    // Small marks just outside both ends of the knob's 270-degree sweep.
    g.setColour (slate.withAlpha (0.5f));
    for (const float degrees : { -135.0f, 135.0f })
    {
        const auto angle = juce::degreesToRadians (degrees);
        const juce::Point<float> mark (centre.x + 33.0f * std::sin (angle), centre.y - 33.0f * std::cos (angle));
        g.fillEllipse (juce::Rectangle<float> (2.2f, 2.2f).withCentre (mark));
    }
}

// The toggle sits in a shallow recess, so it reads as part of the panel.
void drawToggleWell (juce::Graphics& g)
{
    const juce::Rectangle<float> well (428.0f, 142.0f, 84.0f, 32.0f);
    g.setColour (juce::Colours::black.withAlpha (0.06f));
    g.fillRoundedRectangle (well, 12.0f);
    g.setGradientFill (juce::ColourGradient::vertical (juce::Colours::black.withAlpha (0.14f), well.getY(),
                                                       juce::Colours::white.withAlpha (0.7f), well.getBottom()));
    g.drawRoundedRectangle (well.reduced (0.3f), 11.7f, 0.6f);
}

void drawCaptions (juce::Graphics& g, const Fonts& fonts)
{
    // Between the knobs' lowest ink (about y 176) and the read-outs' digits
    // (from about y 210), one baseline for all four captions; as large as
    // the gap allows, so they still read at the smallest window.
    const float baseline = 199.0f;
    const auto font = fontWithCapHeight (fonts.semiBold, 8.5f, 0.12f);
    g.setColour (juce::Colour (0xff3b4e5b));

    drawCentredText (g, "MODE", font, 130.0f, baseline);
    drawCentredText (g, "TIMING", font, 240.0f, baseline);
    drawCentredText (g, "PITCH", font, 350.0f, baseline);
    drawCentredText (g, "PHASE INVERT", font, 470.0f, baseline);
}

// The maker's mark: a ring with a tail for the Q, then the name.
void drawLogo (juce::Graphics& g, const Fonts& fonts)
{
    const juce::Point<float> centre (47.0f, 322.0f);
    const float r = 9.0f;

    juce::Path ring;
    ring.addCentredArc (centre.x, centre.y, r, r, 0.0f, 0.0f, juce::MathConstants<float>::twoPi * 0.86f, true);
    g.setColour (accent);
    g.strokePath (ring, juce::PathStrokeType (2.2f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    juce::Path tail;
    tail.startNewSubPath (centre.translated (3.0f, 3.0f));
    tail.lineTo (centre.translated (r + 2.5f, r + 2.5f));
    g.strokePath (tail, juce::PathStrokeType (2.2f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    g.setColour (light.withAlpha (0.85f));
    g.fillEllipse (juce::Rectangle<float> (4.0f, 4.0f).withCentre (centre));

    const auto name = fontWithCapHeight (fonts.semiBold, 7.5f, 0.2f);
    const auto kind = fontWithCapHeight (fonts.light, 7.5f, 0.2f);
    const float baseline = centre.y + 3.75f;
    float x = 66.0f;
    g.setColour (juce::Colour (0xffc9d1d5));
    x += drawTextAt (g, "QUORLANE", name, x, baseline) + 3.0f;
    g.setColour (accent);
    drawTextAt (g, "AUDIO", kind, x, baseline);
}

juce::Image render (const Fonts& fonts)
{
    juce::Image image (juce::Image::ARGB, designWidth * pixelsPerUnit, designHeight * pixelsPerUnit, true);
    juce::Graphics g (image);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    g.addTransform (juce::AffineTransform::scale ((float) pixelsPerUnit));

    drawBackdrop (g);
    drawHeader (g, fonts);
    drawPanel (g);

    for (const float x : { 130.0f, 240.0f, 350.0f })
        drawKnobCap (g, { x, 152.0f });

    drawToggleWell (g);
    drawCaptions (g, fonts);
    drawLogo (g, fonts);
    return image;
}

// A faint, fixed grain on the dark page hides gradient banding. The seed is
// fixed so the picture is the same on every run.
void addGrain (juce::Image& image)
{
    std::mt19937 rng (20261212u);
    std::uniform_int_distribution<int> step (-1, 1);
    juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            auto c = pixels.getPixelColour (x, y);
            const int d = step (rng);
            auto nudge = [d] (juce::uint8 v) { return (juce::uint8) juce::jlimit (0, 255, (int) v + d); };
            if (c.getBrightness() < 0.5f)
                c = juce::Colour (nudge (c.getRed()), nudge (c.getGreen()), nudge (c.getBlue()));
            pixels.setPixelColour (x, y, c.withAlpha ((juce::uint8) 255));
        }
}

std::uint32_t crc32 (const std::uint8_t* data, size_t size, std::uint32_t crc = 0)
{
    crc = ~crc;
    for (size_t i = 0; i < size; ++i)
    {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void appendBigEndian (juce::MemoryBlock& out, std::uint32_t v)
{
    const std::uint8_t b[] { (std::uint8_t) (v >> 24), (std::uint8_t) (v >> 16), (std::uint8_t) (v >> 8), (std::uint8_t) v };
    out.append (b, 4);
}

std::uint32_t readBigEndian (const std::uint8_t* p)
{
    return ((std::uint32_t) p[0] << 24) | ((std::uint32_t) p[1] << 16) | ((std::uint32_t) p[2] << 8) | p[3];
}

void appendChunk (juce::MemoryBlock& out, const char* type, const std::uint8_t* data, std::uint32_t size)
{
    juce::MemoryBlock body (type, 4);
    body.append (data, size);
    appendBigEndian (out, size);
    out.append (body.getData(), body.getSize());
    appendBigEndian (out, crc32 ((const std::uint8_t*) body.getData(), body.getSize()));
}

// JUCE writes a plain RGBA PNG; colour management wants sRGB, gAMA and pHYs
// chunks right after the header.
juce::MemoryBlock withColourChunks (const juce::MemoryBlock& png)
{
    const auto* p = (const std::uint8_t*) png.getData();
    juce::MemoryBlock out (p, 8);
    size_t pos = 8;

    while (pos + 12 <= png.getSize())
    {
        const auto length = readBigEndian (p + pos);
        const juce::String type ((const char*) p + pos + 4, 4);
        const size_t whole = 12 + (size_t) length;

        if (type != "sRGB" && type != "gAMA" && type != "pHYs")
            out.append (p + pos, whole);

        if (type == "IHDR")
        {
            const std::uint8_t intent[] { 0 };
            appendChunk (out, "sRGB", intent, 1);

            const std::uint8_t gamma[] { 0, 0, 0xb1, 0x8f }; // 45455: 1 / 2.2
            appendChunk (out, "gAMA", gamma, 4);

            const std::uint8_t density[] { 0, 0, 0x0b, 0x13, 0, 0, 0x0b, 0x13, 1 }; // 2835 per metre: 72 dpi
            appendChunk (out, "pHYs", density, 9);
        }

        pos += whole;
    }

    return out;
}

bool check (const juce::MemoryBlock& png)
{
    const auto* p = (const std::uint8_t*) png.getData();
    const bool header = readBigEndian (p + 16) == (std::uint32_t) (designWidth * pixelsPerUnit)
                     && readBigEndian (p + 20) == (std::uint32_t) (designHeight * pixelsPerUnit)
                     && p[24] == 8 && p[25] == 6 && p[28] == 0;

    const auto decoded = juce::ImageFileFormat::loadFrom (png.getData(), png.getSize());
    bool opaque = decoded.isValid();
    if (opaque)
    {
        const juce::Image::BitmapData pixels (decoded, juce::Image::BitmapData::readOnly);
        for (int y = 0; y < decoded.getHeight() && opaque; ++y)
            for (int x = 0; x < decoded.getWidth() && opaque; ++x)
                opaque = pixels.getPixelColour (x, y).getAlpha() == 255;
    }

    std::printf ("header 2480x1440 8-bit RGBA, not interlaced: %s; every pixel opaque: %s\n",
                 header ? "yes" : "NO", opaque ? "yes" : "NO");
    return header && opaque;
}
} // namespace

int main (int argc, char* argv[])
{
    if (argc != 3)
    {
        std::fprintf (stderr, "usage: %s <resources folder> <output png>\n", argv[0]);
        return 2;
    }

    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    const juce::File output (juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]));

    Fonts fonts;
    fonts.light = loadFont (folder, "OpenSans-Light.ttf");
    fonts.regular = loadFont (folder, "OpenSans-Regular.ttf");
    fonts.semiBold = loadFont (folder, "OpenSans-SemiBold.ttf");

    auto image = render (fonts);
    addGrain (image);

    juce::MemoryOutputStream encoded;
    juce::PNGImageFormat().writeImageToStream (image, encoded);
    const auto png = withColourChunks (encoded.getMemoryBlock());

    if (! check (png) || ! output.replaceWithData (png.getData(), png.getSize()))
        return 1;

    std::printf ("wrote %s, %d bytes\n", output.getFullPathName().toRawUTF8(), (int) png.getSize());
    return 0;
}
