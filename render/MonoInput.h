#pragma once

#include "FlacStream.h"
#include "OggStreamCheck.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// An audio file read from start to end a block at a time, as the mono mix
// (the average) of its channels, so that memory stays the same for any length.
// libsndfile parses the file; only WAV (RF64 too), AIFF (AIFC too) with PCM
// or floating-point samples, FLAC and Ogg Vorbis are taken.
//
// A file that ends before its header says gives what it holds, and says how
// much its header promised. Where the decoder meets damage, the input ends
// before it: the decoder's stand-in for what was lost (the silence that
// libFLAC puts for lost frames, the gap that the Ogg reader closes over lost
// pages) is not in the file. FLAC is decoded with libFLAC itself, which shows
// both. An Ogg file's pages are checked before it is decoded, so that a cut is
// known and damage is found where it lies; only its first stream is read.
//
// A WAV, RF64 or AIFF file whose header gives no length (a writer's
// placeholder when it cannot seek back, or the 0 that a writer left when it
// stopped) is read to the end of the file, or to the chunks appended after
// its samples, in whole frames.
class MonoInput
{
public:
    // The file at `path` (absolute or relative to the working folder). On
    // failure returns nullptr and says why in `error`, naming the file as given.
    static std::unique_ptr<MonoInput> open (const std::string& path, std::string& error);

    // The same from a descriptor open for reading, which the input then owns
    // (closed on failure too); `name` is how messages name the file.
    static std::unique_ptr<MonoInput> open (int descriptor, const std::string& name, std::string& error);

    ~MonoInput();

    // "WAV, AIFF, FLAC and Ogg Vorbis": what open() reads.
    static std::string readableFormats();

    double sampleRate() const noexcept { return rate; }
    int numChannels() const noexcept { return channels; }
    // "WAV", "RF64", "AIFF", "FLAC", "Ogg Vorbis".
    const std::string& formatName() const noexcept { return format; }

    // The frames the reader expects to deliver, or -1 where the header does
    // not say (a FLAC stream written without its length).
    std::int64_t length() const noexcept { return frames; }

    // Whether its header gives no length, so that it is read to the end of the
    // file: a WAV, RF64 or AIFF file written to a pipe, or left unfinished.
    bool readToEndOfFile() const noexcept { return toEndOfFile; }

    // The largest count that read() takes at once.
    int maxBlock() const noexcept { return blockFrames; }

    // Reads up to `count` frames (at most maxBlock()) from where the last
    // read ended into `mono`. Returns how many, 0 at the end (also at
    // damage), and -1 when not one frame can be read; error() then says why.
    int read (float* mono, int count);

    // Frames delivered so far.
    std::int64_t position() const noexcept { return delivered; }

    // How the input ended, known once read() has returned 0.
    enum class Ending
    {
        complete,
        shortOfHeader,   // it holds less than its header promises; the reader met nothing wrong
        stoppedAtDamage, // the decoder met damage (or a cut it cannot tell from damage), and the input ends before it
        streamCut,       // an Ogg stream without its end: the file is cut short (or damaged at its end)
        damagedPartway,  // an Ogg page is damaged or missing, or FLAC frames are, and the input ends exactly there
        lengthLeftAtZero, // its header's length is 0, as its writer left it when it stopped: read to the end of the file
        endsMidFrame,    // its header gives no length, and it ends partway through a frame: it is cut short
    };
    Ending ending() const noexcept;
    bool endedEarly() const noexcept { return ending() != Ending::complete; }
    // What the header promised, in frames (-1 where it does not say).
    std::int64_t promisedLength() const noexcept { return promised; }

    // The reader's own words on the damage that ended the input, or empty.
    const std::string& error() const noexcept { return failure; }

    // The streams the file holds: more than one only in a chained (or
    // multiplexed) Ogg file, of which only the first is read.
    int streams() const noexcept { return streamCount; }

    MonoInput (const MonoInput&) = delete;
    MonoInput& operator= (const MonoInput&) = delete;

private:
    MonoInput() = default;

    bool openToEndOfFile (int frameBytes, std::int64_t start, std::int64_t end, std::string& error);
    int decode (int count);
    bool metDamage();
    void mix (int frames, float* mono) const;

    int descriptor = -1;
    void* file = nullptr; // SNDFILE*, for all but FLAC
    std::unique_ptr<FlacStream> flac;
    // The bytes of the samples of a file read to its end, which libsndfile reads as raw samples.
    struct Span;
    std::unique_ptr<Span> span;
    bool toEndOfFile = false, leftAtZero = false, partFrame = false;
    bool emptyByHeader = false; // the header says there are no samples
    bool framesLost = false;    // FLAC frames are missing
    double rate = 0.0;
    int channels = 0;
    std::string format;
    std::int64_t frames = 0, promised = 0, delivered = 0;
    int blockFrames = 0;
    std::vector<float> interleaved;
    bool damaged = false; // the decoder met damage
    bool finished = false;
    std::string failure;
    OggStreamCheck::Ending stream = OggStreamCheck::Ending::whole;
    std::int64_t intactFrames = -1; // where the first Ogg stream's intact audio ends, where it is read no further
    int streamCount = 1;
};
