/*
 * Gives tests a small VST3 host and test audio. load scans a bundle, builds its first plug-in
 * class and prepares it. findParameter looks up a parameter by name, and process runs a mono
 * sample vector through the instance block by block, in place. makeTestSignal builds a four-second
 * mono signal that is the same on every run, and readMonoWav and writeMonoWav move such vectors to
 * and from WAV files. Check that load returned a non-null instance before calling findParameter or
 * process, since both take it by reference.
 */
#include "VantrelHost.h"

#include <cmath>

namespace vantrelHost
{
Loaded load (const juce::File& bundle, double sampleRate, int blockSize)
{
    Loaded result;
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    // Every class found in the bundle goes into types, but only the first one is used below.
    format.findAllTypesForFile (types, bundle.getFullPathName());

    if (types.isEmpty())
    {
        // The description and instance stay default-constructed, so callers should test instance,
        // or read error, before using the result.
        result.error = "no VST3 plug-in found in " + bundle.getFullPathName();
        return result;
    }

    result.description = *types[0];
    // On failure this returns nullptr and leaves JUCE's message in result.error.
    result.instance = format.createInstanceFromDescription (result.description, sampleRate, blockSize, result.error);

    if (result.instance != nullptr)
    {
        // The rate and block size are set before prepareToPlay, so the instance can take
        // processBlock calls of up to blockSize samples.
        result.instance->setRateAndBufferSizeDetails (sampleRate, blockSize);
        result.instance->prepareToPlay (sampleRate, blockSize);
    }

    return result;
}

juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& instance, const juce::String& name)
{
    for (auto* p : instance.getParameters())
        if (p->getName (100) == name)
            return p;
    return nullptr;
}

void process (juce::AudioPluginInstance& instance, std::vector<float>& samples, int blockSize)
{
    juce::AudioBuffer<float> buffer (1, blockSize);
    juce::MidiBuffer midi;

    for (size_t start = 0; start < samples.size(); start += static_cast<size_t> (blockSize))
    {
        // The last block may be short: 1000 samples at a block size of 512 run as 512 and then
        // 488.
        const int n = static_cast<int> (std::min (samples.size() - start, static_cast<size_t> (blockSize)));
        // Passing avoidReallocating keeps the 1-by-blockSize allocation when the buffer shrinks
        // for a short last block.
        buffer.setSize (1, n, false, false, true);
        buffer.copyFrom (0, 0, samples.data() + start, n);
        instance.processBlock (buffer, midi);
        std::copy (buffer.getReadPointer (0), buffer.getReadPointer (0) + n, samples.data() + start);
        // Clearing each block stops MIDI the plug-in wrote from being fed back into the next
        // block.
        midi.clear();
    }
}

juce::File installedBundle()
{
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".vst3/Vantrel.vst3");
}

std::vector<float> makeTestSignal (double sampleRate)
{
    // Four seconds of samples, so 192000 at 48000 Hz.
    const auto length = static_cast<size_t> (sampleRate * 4.0);
    std::vector<float> out (length, 0.0f);
    // A fixed seed makes the noise burst identical on every run.
    juce::Random random (20261212);

    // Four plucked notes, each with a few harmonics and a sharp onset.
    const double notes[] = { 196.0, 246.94, 293.66, 392.0 };
    for (int n = 0; n < 4; ++n)
    {
        // Notes start 0.5 s apart and each rings for at most 0.45 s, so they never overlap.
        const auto start = static_cast<size_t> (sampleRate * 0.5 * n);
        for (size_t i = 0; start + i < length && i < static_cast<size_t> (sampleRate * 0.45); ++i)
        {
            const double t = static_cast<double> (i) / sampleRate;
            double s = 0.0;
            for (int h = 1; h <= 4; ++h)
                s += std::sin (2.0 * juce::MathConstants<double>::pi * notes[n] * h * t) / h;
            // Harmonics 1 to 4 are summed at amplitude 1/h and decay as exp(-6t).
            out[start + i] += static_cast<float> (0.3 * s * std::exp (-6.0 * t));
        }
    }

    // A breathy, voice-like burst: noise shaped by a slow envelope.
    const auto burstStart = static_cast<size_t> (sampleRate * 2.2);
    for (size_t i = 0; burstStart + i < length && i < static_cast<size_t> (sampleRate * 0.8); ++i)
    {
        // t runs from 0 to 1 across the 0.8 s burst, so the sin(pi t) envelope starts and ends at
        // zero.
        const double t = static_cast<double> (i) / (sampleRate * 0.8);
        out[burstStart + i] += 0.2f * (random.nextFloat() * 2.0f - 1.0f) * static_cast<float> (std::sin (juce::MathConstants<double>::pi * t));
    }

    // Three clicks, which show the drift and Timing delays plainly.
    for (double at : { 3.2, 3.5, 3.8 })
        out[static_cast<size_t> (sampleRate * at)] = 0.8f;

    return out;
}

bool readMonoWav (const juce::File& file, std::vector<float>& samples, double& sampleRate, juce::String& error)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

    if (reader == nullptr)
    {
        error = "cannot read audio from " + file.getFullPathName();
        return false;
    }

    const auto length = static_cast<int> (reader->lengthInSamples);
    juce::AudioBuffer<float> buffer (static_cast<int> (reader->numChannels), length);
    // Both channel flags are set, so the first channel of a stereo file is filled too.
    reader->read (&buffer, 0, length, 0, true, true);
    samples.assign (buffer.getReadPointer (0), buffer.getReadPointer (0) + length); // the first channel: the effect is mono
    sampleRate = reader->sampleRate;
    return true;
}

bool writeMonoWav (const juce::File& file, const std::vector<float>& samples, double sampleRate)
{
    // FileOutputStream appends to an existing file, so any old file is removed first.
    file.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::OutputStream> stream = std::make_unique<juce::FileOutputStream> (file);
    if (static_cast<juce::FileOutputStream*> (stream.get())->failedToOpen())
        return false;

    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), sampleRate, 1, 32, {}, 0));
    // If no writer was made, the unique_ptr still owns the stream and frees it on return.
    if (writer == nullptr)
        return false;
    stream.release(); // the writer owns it now

    const float* channels[] = { samples.data() };
    // The writer flushes and closes the file when it is destroyed on return.
    return writer->writeFromFloatArrays (channels, 1, static_cast<int> (samples.size()));
}
} // namespace vantrelHost
