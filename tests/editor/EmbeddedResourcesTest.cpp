/*
 * Checks the resources compiled into BinaryData. The background PNG is decoded by JUCE, and its
 * header fields and chunk order are also parsed by hand. Each TrueType font is loaded as a
 * typeface, and its OS/2 weight is read straight from the file bytes. The generated name tables
 * and lookup functions are matched against the source file names. Both formats store integers
 * big-endian, which is why the helper below is shared.
 */
#include <BinaryData.h>

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace
{
std::uint32_t bigEndian32 (const unsigned char* p)
{
    // The most significant byte comes first. For example, bytes 00 00 09 B0 give 0x9B0 = 2480.
    return ((std::uint32_t) p[0] << 24) | ((std::uint32_t) p[1] << 16) | ((std::uint32_t) p[2] << 8) | p[3];
}

// The weight class a font declares in its OS/2 table.
int weightClass (const char* data, int size)
{
    const auto* font = (const unsigned char*) data;
    // The TrueType offset table holds the table count in bytes 4 and 5. Table records start at
    // byte 12, each 16 bytes long: tag, checksum, offset, length.
    const int numTables = (font[4] << 8) | font[5];

    // The second condition stops the walk before reading a record that would run past the end of
    // the data.
    for (int i = 0; i < numTables && 12 + 16 * (i + 1) <= size; ++i)
    {
        const auto* record = font + 12 + 16 * i;
        if (std::memcmp (record, "OS/2", 4) == 0)
        {
            // Bytes 8 to 11 of the record hold the table's offset from the start of the file.
            // usWeightClass sits 4 bytes into the OS/2 table, after its version and average-width
            // fields.
            const auto* os2 = font + bigEndian32 (record + 8);
            return (os2[4] << 8) | os2[5];
        }
    }

    // -1 means no OS/2 record was found. It never matches a real weight, so the test fails instead
    // of passing by accident.
    return -1;
}
} // namespace

TEST (EmbeddedResources, BackgroundDecodesToAFullSizeOpaqueImage)
{
    const auto image = juce::ImageFileFormat::loadFrom (BinaryData::bg100_png, (size_t) BinaryData::bg100_pngSize);

    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getWidth(), 2480);
    EXPECT_EQ (image.getHeight(), 1440);

    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    int translucent = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            translucent += pixels.getPixelColour (x, y).getAlpha() != 255 ? 1 : 0;

    // Any pixel with alpha below 255 counts, so the image must be fully opaque, not just mostly.
    EXPECT_EQ (translucent, 0);
}

// 8-bit RGBA, not interlaced, and tagged for colour management before the
// pixel data, so hosts on any platform show the same colours.
TEST (EmbeddedResources, BackgroundIsAnRgbaPngTaggedAsSrgb)
{
    const auto* png = (const unsigned char*) BinaryData::bg100_png;
    const auto size = (size_t) BinaryData::bg100_pngSize;

    // 33 bytes is the smallest size that holds the 8-byte signature plus a whole IHDR chunk (12
    // bytes of framing and 13 of data), so the fixed reads below stay in bounds.
    ASSERT_GT (size, 33u);
    ASSERT_EQ (std::memcmp (png, "\x89PNG\r\n\x1a\n", 8), 0);

    std::vector<std::string> chunks;
    // Each chunk is a 4-byte length, a 4-byte type, the data and a 4-byte CRC, so the next chunk
    // begins 12 + length bytes later.
    for (size_t pos = 8; pos + 12 <= size; pos += 12 + bigEndian32 (png + pos))
        chunks.emplace_back ((const char*) png + pos + 4, 4);

    ASSERT_FALSE (chunks.empty());
    EXPECT_EQ (chunks.front(), "IHDR");
    EXPECT_EQ (chunks.back(), "IEND");
    // IHDR data starts at byte 16, after the signature, length and type. Width and height take 4
    // bytes each, followed by bit depth, colour type, compression, filter and interlace at bytes
    // 24 to 28.
    EXPECT_EQ (bigEndian32 (png + 16), 2480u);
    EXPECT_EQ (bigEndian32 (png + 20), 1440u);
    EXPECT_EQ (png[24], 8) << "bit depth";
    EXPECT_EQ (png[25], 6) << "colour type: RGB with alpha";
    EXPECT_EQ (png[28], 0) << "interlace";

    const auto firstData = std::find (chunks.begin(), chunks.end(), "IDAT");
    // A missing tag makes find return end(), which never compares less than firstData, so an
    // absent chunk fails just as a late one does.
    for (const char* tag : { "sRGB", "gAMA", "pHYs" })
        EXPECT_LT (std::find (chunks.begin(), chunks.end(), tag), firstData) << tag;
}

TEST (EmbeddedResources, FontsLoadAsOpenSansWithTheirWeights)
{
    struct Case
    {
        const char* data;
        int size;
        const char* style;
        int weight;
    };

    const Case cases[] {
        { BinaryData::OpenSansLight_ttf, BinaryData::OpenSansLight_ttfSize, "Light", 300 },
        { BinaryData::OpenSansRegular_ttf, BinaryData::OpenSansRegular_ttfSize, "Regular", 400 },
        { BinaryData::OpenSansMedium_ttf, BinaryData::OpenSansMedium_ttfSize, "Medium", 500 },
        { BinaryData::OpenSansSemiBold_ttf, BinaryData::OpenSansSemiBold_ttfSize, "SemiBold", 600 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.style);
        // Loading goes through JUCE's own typeface creation, so these checks cover the name and
        // style that JUCE reads, not only the raw bytes.
        const auto typeface = juce::Typeface::createSystemTypefaceFor (c.data, (size_t) c.size);

        ASSERT_NE (typeface, nullptr);
        EXPECT_EQ (typeface->getName(), "Open Sans");
        EXPECT_EQ (typeface->getStyle(), c.style);
        // The weight is read from the file itself, independently of the style name JUCE reports.
        EXPECT_EQ (weightClass (c.data, c.size), c.weight);

        // A real outline, not an empty fallback face.
        juce::Array<int> glyphs;
        juce::Array<float> offsets;
        typeface->getGlyphPositions ("A", glyphs, offsets);
        ASSERT_EQ (glyphs.size(), 1);
        juce::Path outline;
        typeface->getOutlineForGlyph (glyphs[0], outline);
        EXPECT_FALSE (outline.isEmpty());
    }
}

TEST (EmbeddedResources, NamesAndLookupsFollowTheFileNames)
{
    struct Entry
    {
        const char* variable;
        const char* file;
        const char* data;
        int size;
    };

    const Entry entries[] {
        { "bg100_png", "bg-100.png", BinaryData::bg100_png, BinaryData::bg100_pngSize },
        { "OpenSansLight_ttf", "OpenSans-Light.ttf", BinaryData::OpenSansLight_ttf, BinaryData::OpenSansLight_ttfSize },
        { "OpenSansMedium_ttf", "OpenSans-Medium.ttf", BinaryData::OpenSansMedium_ttf, BinaryData::OpenSansMedium_ttfSize },
        { "OpenSansRegular_ttf", "OpenSans-Regular.ttf", BinaryData::OpenSansRegular_ttf, BinaryData::OpenSansRegular_ttfSize },
        { "OpenSansSemiBold_ttf", "OpenSans-SemiBold.ttf", BinaryData::OpenSansSemiBold_ttf, BinaryData::OpenSansSemiBold_ttfSize },
    };

    // The list size is asserted first, because the loop below indexes both generated arrays
    // directly.
    ASSERT_EQ (BinaryData::namedResourceListSize, 5);

    for (int i = 0; i < 5; ++i)
    {
        const auto& e = entries[i];
        SCOPED_TRACE (e.variable);

        EXPECT_STREQ (BinaryData::namedResourceList[i], e.variable);
        EXPECT_STREQ (BinaryData::originalFilenames[i], e.file);
        EXPECT_STREQ (BinaryData::getNamedResourceOriginalFilename (e.variable), e.file);

        int size = -1;
        // Each lookup must return the very same data pointer and size as the named variables, not
        // a copy.
        EXPECT_EQ (BinaryData::getNamedResource (e.variable, size), e.data);
        EXPECT_EQ (size, e.size);
        EXPECT_GT (size, 100000);
    }

    // A file name, an empty name and a null pointer all fail the lookup: the result is null and
    // the size is reset to 0 from its starting value of -1.
    for (const char* unknown : { "bg-100.png", "", static_cast<const char*> (nullptr) })
    {
        int size = -1;
        EXPECT_EQ (BinaryData::getNamedResource (unknown, size), nullptr);
        EXPECT_EQ (size, 0);
    }

    // The reverse lookup accepts only variable names; passing a file name returns null.
    EXPECT_EQ (BinaryData::getNamedResourceOriginalFilename ("OpenSans-Regular.ttf"), nullptr);
}
