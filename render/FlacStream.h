#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// A FLAC file decoded with libFLAC's own stream decoder, frame by frame, so
// that what libFLAC does not tell through libsndfile is seen:
// - where damage lies: the input ends before the first frame that libFLAC
//   reports as damaged (a lost sync, a bad header, a failed checksum);
// - frames lost from the middle: libFLAC fills a gap in the frames' sample
//   numbers with silent frames of its own and reports nothing. It makes them
//   while it reads the frame after the gap, so no bytes are read for them:
//   a frame that the decoder's byte position does not move past is one of
//   those. Each frame is held back until the next one shows that bytes were
//   read for it.
class FlacStream
{
public:
    // Reads the file behind `descriptor` (`fileSize` bytes) with pread (its
    // offset is left alone) up to the end of its metadata. nullptr and a
    // reason on failure.
    static std::unique_ptr<FlacStream> open (int descriptor, std::int64_t fileSize, std::string& error);
    ~FlacStream();

    int channels() const noexcept { return channelCount; }
    int sampleRate() const noexcept { return rate; }
    // The frames STREAMINFO gives, or -1 where it does not say (a stream written to a pipe).
    std::int64_t length() const noexcept { return totalFrames; }

    // Decodes up to `count` frames, interleaved, into `out`. Returns how
    // many; 0 at the end, and at the first damaged or missing frame.
    int read (float* out, int count);

    enum class Ending
    {
        whole,         // decoded to the end of the file
        damaged,       // libFLAC reported damage (or a cut it cannot tell from damage)
        framesMissing, // the frames' sample numbers skip: frames were lost, and what follows is intact
    };
    // How the stream ended, known once read() has returned 0; `reason` says why where it is not whole.
    Ending ending() const noexcept { return end; }
    const std::string& reason() const noexcept { return why; }

    FlacStream (const FlacStream&) = delete;
    FlacStream& operator= (const FlacStream&) = delete;

private:
    struct Callbacks; // libFLAC's, in FlacStream.cpp

    FlacStream() = default;

    // Decodes until a frame is ready, or the stream ends.
    bool decodeMore();
    void stop (Ending how, std::string reason);
    void releaseHeld();

    void* decoder = nullptr; // FLAC__StreamDecoder*
    int fd = -1;
    std::int64_t fileSize = 0, readPosition = 0;

    int channelCount = 0, rate = 0;
    std::int64_t totalFrames = -1;
    bool haveInfo = false;

    // Decoded frames ready to deliver, interleaved, from `readyAt` on.
    std::vector<float> ready;
    size_t readyAt = 0;
    // The last frame decoded, held back until bytes are seen read past it.
    std::vector<float> held;
    std::uint64_t heldPosition = 0;
    bool holding = false;
    std::int64_t nextSample = 0; // the first sample number of the next frame

    bool finished = false;
    Ending end = Ending::whole;
    std::string why;
};
