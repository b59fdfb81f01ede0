#pragma once

#include <cstdint>

// Where the samples of a WAV (RIFF, RIFX, RF64) or AIFF (AIFC) file lie, from
// one walk over its chunk headers, and whether its header gives their length.
//
// libsndfile reads these files, but takes the header's size as it stands. A
// writer that cannot seek back (a pipe) leaves a placeholder there, and one
// that stopped before it went back (a crash) leaves 0: then the samples run
// to the end of the file, or to a chunk appended after them.
class ChunkLayout
{
public:
    enum class Length
    {
        given,      // the header's size holds (a file cut short included)
        notGiven,   // a placeholder of a writer that could not seek back
        leftAtZero, // 0, with bytes after the data chunk that are not chunks: its writer stopped
    };

    // Walks the file behind `descriptor` (`fileSize` bytes) with pread,
    // leaving its offset alone. `frameBytes` (channels times bytes per
    // sample) tells the placeholders that depend on it.
    static ChunkLayout scan (int descriptor, std::int64_t fileSize, int frameBytes);

    // Whether a data (or SSND) chunk's header was found; nothing below holds otherwise.
    bool found = false;
    // The first byte of the samples; beyond the file's end when the file is cut inside the chunk's header.
    std::int64_t dataStart = 0;
    // The size of the samples in bytes that the header gives (for RF64 its
    // ds64 chunk), or -1 where its size field is cut off.
    std::int64_t declaredBytes = -1;
    Length length = Length::given;
    // Where the samples end when read to the end: the file's end, or the start
    // of the well-formed chunks that end the file. Set only where the length is not given.
    std::int64_t audioEnd = 0;
    // errno of a failed read, or 0.
    int readError = 0;
};
