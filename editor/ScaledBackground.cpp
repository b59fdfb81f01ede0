#include "ScaledBackground.h"

#include <cmath>

namespace
{
// For each output sample, the source samples under [i * ratio, (i + 1) * ratio),
// each weighted by how much of it lies under that span and normalised, the
// span clipped to the source. Every output gets `stride` weights, the unused
// ones zero, so the inner loops have a fixed length.
struct Taps
{
    Taps (int outputs, int sources, double ratio)
        : stride (juce::jmax (1, (int) std::ceil (ratio) + 1)),
          first ((size_t) outputs),
          weights ((size_t) outputs * (size_t) stride, 0.0f)
    {
        for (int i = 0; i < outputs; ++i)
        {
            const double x0 = juce::jmin (i * ratio, sources - 1.0);
            const double x1 = juce::jlimit (x0 + 1.0e-9, (double) sources, (i + 1) * ratio);
            const int lo = (int) std::floor (x0);
            const int hi = juce::jmin (sources, juce::jmin (lo + stride, (int) std::ceil (x1)));

            first[(size_t) i] = lo;
            for (int k = lo; k < hi; ++k)
            {
                const double overlap = juce::jmin (x1, k + 1.0) - juce::jmax (x0, (double) k);
                weights[(size_t) (i * stride + k - lo)] = (float) (overlap / (x1 - x0));
            }
        }
    }

    const float* weightsOf (int i) const { return weights.data() + (size_t) i * (size_t) stride; }

    int stride;
    std::vector<int> first;
    std::vector<float> weights;
};

// Every byte of a row as a float: one simple loop the compiler vectorises.
void readRow (const juce::Image::BitmapData& data, int y, float* out)
{
    const auto* line = data.getLinePointer (y);
    for (int i = 0; i < data.width * data.pixelStride; ++i)
        out[i] = (float) line[i];
}

// Where red, green and blue sit in a pixel of the image's format.
struct ChannelOffsets
{
    explicit ChannelOffsets (const juce::Image::BitmapData& data)
    {
        if (data.pixelFormat == juce::Image::RGB)
            r = juce::PixelRGB::indexR, g = juce::PixelRGB::indexG, b = juce::PixelRGB::indexB;
        else
            r = juce::PixelARGB::indexR, g = juce::PixelARGB::indexG, b = juce::PixelARGB::indexB;
    }

    int r, g, b;
};

juce::uint8 toByte (float v)
{
    return (juce::uint8) juce::jlimit (0, 255, (int) (v + 0.5f));
}

void writeRow (const juce::Image::BitmapData& data, int y, const float* rgb)
{
    auto* line = data.getLinePointer (y);
    for (int x = 0; x < data.width; ++x, rgb += 3)
        reinterpret_cast<juce::PixelRGB*> (line + x * data.pixelStride)->setARGB (255, toByte (rgb[0]), toByte (rgb[1]), toByte (rgb[2]));
}
} // namespace

// The picture is opaque, so its red, green and blue are all that is kept:
// premultiplied or not, they are the same values.
juce::Image ScaledBackground::reduce (const juce::Image& source, double ratio, int width, int height)
{
    juce::Image result (juce::Image::RGB, width, height, false);
    const juce::Image::BitmapData src (source, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData dst (result, juce::Image::BitmapData::writeOnly);

    const Taps columns (width, src.width, ratio), rows (height, src.height, ratio);
    const auto rowLength = (size_t) width * 3;

    const int pixelStride = src.pixelStride;
    const ChannelOffsets channel (src);

    // Zero weights may reach past the last source pixel: padding keeps them inside.
    std::vector<float> sourceRow (((size_t) src.width + (size_t) columns.stride) * (size_t) pixelStride, 0.0f);
    // Rows reduced across, one slot per row of a tap window; a source row
    // shared by two output rows is reduced once.
    std::vector<float> reducedRows ((size_t) rows.stride * rowLength);
    std::vector<int> slotRow ((size_t) rows.stride, -1);
    std::vector<float> sum (rowLength);

    auto reducedRow = [&] (int y) -> const float*
    {
        const auto slot = (size_t) (y % rows.stride);
        float* out = reducedRows.data() + slot * rowLength;
        if (slotRow[slot] != y)
        {
            slotRow[slot] = y;
            readRow (src, y, sourceRow.data());
            for (int x = 0; x < width; ++x)
            {
                const float* in = sourceRow.data() + columns.first[(size_t) x] * pixelStride;
                const float* w = columns.weightsOf (x);
                float r = 0.0f, g = 0.0f, b = 0.0f;
                for (int k = 0; k < columns.stride; ++k, in += pixelStride)
                    r += w[k] * in[channel.r], g += w[k] * in[channel.g], b += w[k] * in[channel.b];
                out[x * 3] = r, out[x * 3 + 1] = g, out[x * 3 + 2] = b;
            }
        }
        return out;
    };

    for (int y = 0; y < height; ++y)
    {
        std::fill (sum.begin(), sum.end(), 0.0f);
        const float* w = rows.weightsOf (y);
        for (int k = 0; k < rows.stride; ++k)
        {
            if (w[k] == 0.0f)
                continue;
            const float* in = reducedRow (rows.first[(size_t) y] + k);
            for (size_t i = 0; i < rowLength; ++i)
                sum[i] += w[k] * in[i];
        }
        writeRow (dst, y, sum.data());
    }

    return result;
}

juce::Image ScaledBackground::halve (const juce::Image& source)
{
    return reduce (source, 2.0, juce::jmax (1, source.getWidth() / 2), juce::jmax (1, source.getHeight() / 2));
}

void ScaledBackground::setPicture (const juce::Image& newPicture)
{
    picture = newPicture;
    halvings.clear();
    reduction = {};
    reducedWidth = reducedHeight = 0;
}

const juce::Image& ScaledBackground::halving (size_t index)
{
    while (halvings.size() <= index)
        halvings.push_back (halve (halvings.empty() ? picture : halvings.back()));
    return halvings[index];
}

// Averaging a halving's cells instead of the picture's pixels blurs a little
// wherever a cell straddles two output pixels; with cells of at most half an
// output pixel that stays well below what the eye sees. Up to the first
// halving's width, reading that halving (a quarter of the picture) is good
// enough even at larger cells; the picture itself only above it.
const juce::Image& ScaledBackground::sourceFor (int width)
{
    if (width > picture.getWidth() / 2 || picture.getWidth() < 4 || picture.getHeight() < 4)
        return picture;

    size_t level = 0;
    while (halving (level).getWidth() / 2 >= width * 2 && halving (level).getHeight() >= 4)
        ++level;
    return halving (level);
}

const juce::Image& ScaledBackground::imageFor (juce::Rectangle<float> target, float pixelScale)
{
    const double deviceWidth = (double) target.getWidth() * pixelScale;
    if (picture.isNull() || ! (deviceWidth >= 1.0) || target.getHeight() <= 0.0f)
        return picture;

    // Whole device pixels, rounded up so the right edge is always covered.
    // The height is what keeps the fit by width, so the reduction spans the
    // target's full width and reaches at least as low as the window.
    const int width = (int) std::ceil (deviceWidth - 1.0e-3);
    if (width >= picture.getWidth())
        return picture;
    const int height = juce::jmax (1, (int) std::floor ((double) width * target.getHeight() / target.getWidth() + 1.0e-4));

    if (width != reducedWidth || height != reducedHeight)
    {
        const auto& level = sourceFor (width);
        const double ratio = level.getWidth() / deviceWidth;
        reduction = (level.getWidth() == width && level.getHeight() == height) ? level : reduce (level, ratio, width, height);
        reducedWidth = width;
        reducedHeight = height;
    }

    return reduction;
}
