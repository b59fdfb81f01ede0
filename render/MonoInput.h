#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdint>
#include <memory>
#include <string>

// An audio file read from start to end a block at a time, as the mono mix
// (the average) of its channels, so that memory stays the same for any length.
class MonoInput
{
public:
    // The file at `path` (absolute or relative to the working folder). On
    // failure returns nullptr and says why in `error`, naming the file as given.
    static std::unique_ptr<MonoInput> open (const std::string& path, std::string& error);

    // "WAV, AIFF, FLAC and Ogg Vorbis": what open() reads.
    static std::string readableFormats();

    double sampleRate() const noexcept { return reader->sampleRate; }
    int numChannels() const noexcept { return static_cast<int> (reader->numChannels); }
    std::int64_t length() const noexcept { return reader->lengthInSamples; }
    // "WAV", "AIFF", "FLAC", "Ogg-Vorbis".
    std::string formatName() const { return reader->getFormatName().upToFirstOccurrenceOf (" file", false, true).toStdString(); }

    // The largest count that read() takes at once.
    int maxBlock() const noexcept { return channels.getNumSamples(); }

    // Reads up to `count` frames (at most maxBlock()) from where the last
    // read ended into `mono`. Returns how many, 0 at the end, -1 on an error.
    int read (float* mono, int count);

private:
    explicit MonoInput (std::unique_ptr<juce::AudioFormatReader>);

    std::unique_ptr<juce::AudioFormatReader> reader;
    juce::AudioBuffer<float> channels;
    std::int64_t position = 0;
};
