#include "ChunkLayout.h"
#include "ReadAt.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
// Reads exactly `size` bytes at `offset`: false at the file's end, or on an error (kept in `error`).
bool readExactly (int fd, std::int64_t offset, void* into, size_t size, int& error)
{
    const auto n = ::readAt (fd, into, size, offset);
    if (n < 0)
        error = errno;
    return n == static_cast<long long> (size);
}

std::uint32_t word (const unsigned char* b, bool bigEndian)
{
    return bigEndian ? (std::uint32_t { b[0] } << 24 | std::uint32_t { b[1] } << 16 | std::uint32_t { b[2] } << 8 | b[3])
                     : (std::uint32_t { b[3] } << 24 | std::uint32_t { b[2] } << 16 | std::uint32_t { b[1] } << 8 | b[0]);
}

std::int64_t word64 (const unsigned char* b)
{
    std::uint64_t value = 0;
    for (int i = 7; i >= 0; --i)
        value = value << 8 | b[i];
    return static_cast<std::int64_t> (std::min<std::uint64_t> (value, INT64_MAX));
}

bool is (const unsigned char* id, const char* name) { return std::memcmp (id, name, 4) == 0; }

// A chunk's name: four printable ASCII characters, not starting with a space.
bool isChunkName (const unsigned char* id)
{
    return id[0] != ' ' && std::all_of (id, id + 4, [] (unsigned char c) { return c >= 0x20 && c <= 0x7e; });
}

// Chunks that writers put after the samples: tags, cue points, markers. A
// search for a chunk among samples asks for one of these, so that sound
// cannot pass for one by chance.
bool isTrailingChunkName (const unsigned char* id)
{
    for (const char* name : { "LIST", "id3 ", "ID3 ", "JUNK", "PAD ", "cue ", "smpl", "inst", "bext", "iXML", "axml", "_PMX",
                              "acid", "plst", "NAME", "AUTH", "(c) ", "ANNO", "COMT", "MARK", "INST", "APPL" })
        if (is (id, name))
            return true;
    return false;
}

// The sizes that writers which cannot seek back put in a data chunk's header.
bool isWavPlaceholder (std::uint32_t size, int frameBytes)
{
    return size == 0xffffffffu     // ffmpeg, and most others: "unknown"
           || size == 0x80000000u  // arecord
           || size == 0x7fff0000u  // GStreamer's wavenc
           || (frameBytes > 0 && size == 0x7ffff000u / static_cast<std::uint32_t> (frameBytes) * static_cast<std::uint32_t> (frameBytes)); // SoX
}

// SoX's size of an AIFF's samples when it cannot seek back.
bool isAiffPlaceholder (std::int64_t bytes, int frameBytes)
{
    return frameBytes > 0 && bytes == 0x7f000000 / frameBytes * frameBytes;
}

// Whether the bytes from `from` to the file's end are whole chunks, one after another.
bool chunksToTheEnd (int fd, std::int64_t from, std::int64_t fileSize, bool bigEndian, int& error)
{
    if (from >= fileSize)
        return false;
    for (int count = 0; from < fileSize && count < 4096; ++count)
    {
        unsigned char header[8];
        if (! readExactly (fd, from, header, sizeof (header), error) || ! isChunkName (header))
            return false;
        const std::int64_t size = word (header + 4, bigEndian);
        from += 8 + size;
        // The pad byte after an odd size, which a writer may leave off at the file's end.
        if ((size & 1) != 0 && from < fileSize)
            ++from;
    }
    return from == fileSize;
}

// Where the samples that run from `dataStart` to the file's end stop, when
// known chunks appended after them end the file: the start of the first of
// those chunks, or the file's end. Looks at the last 1 MiB, where tags and
// cue lists go, on whole frames from the start of the samples.
std::int64_t audioEndBeforeTrailingChunks (int fd, std::int64_t dataStart, std::int64_t fileSize, int frameBytes, bool bigEndian, int& error)
{
    constexpr std::int64_t window = 1 << 20;
    const auto from = std::max (dataStart, fileSize - window);
    if (frameBytes <= 0 || fileSize - from < 8)
        return fileSize;
    std::vector<unsigned char> tail (static_cast<size_t> (fileSize - from));
    if (! readExactly (fd, from, tail.data(), tail.size(), error))
        return fileSize;

    // Which offsets from `from` on start chunks that chain to the file's end (the end itself too).
    std::vector<bool> chained (tail.size() + 1, false);
    chained.back() = true;
    const auto chainsOn = [&] (std::int64_t at) { return at >= from && at <= fileSize && chained[static_cast<size_t> (at - from)]; };
    std::int64_t audioEnd = fileSize;
    for (auto frames = (fileSize - 8 - dataStart) / frameBytes; frames >= 0; --frames)
    {
        const auto end = dataStart + frames * frameBytes;
        if (end < from)
            break;
        const auto chunk = end + ((end - dataStart) & 1); // after the pad byte of an odd length of samples
        if (chunk + 8 > fileSize)
            continue;
        const auto* header = tail.data() + (chunk - from);
        if (! isTrailingChunkName (header))
            continue;
        const auto next = chunk + 8 + std::int64_t { word (header + 4, bigEndian) };
        if (chainsOn (next) || chainsOn (next + (next & 1)))
        {
            chained[static_cast<size_t> (chunk - from)] = true;
            audioEnd = end;
        }
    }
    return audioEnd;
}
} // namespace

ChunkLayout ChunkLayout::scan (int fd, std::int64_t fileSize, int frameBytes)
{
    ChunkLayout layout;
    unsigned char header[12];
    if (! readExactly (fd, 0, header, sizeof (header), layout.readError))
        return layout;
    const bool rf64 = is (header, "RF64"), aiff = is (header, "FORM");
    const bool bigEndian = aiff || is (header, "RIFX");
    if (! (rf64 || aiff || is (header, "RIFF") || is (header, "RIFX")))
        return layout;

    std::int64_t ds64DataBytes = -1;
    std::int64_t at = 12;
    for (int count = 0; count < 65536; ++count)
    {
        unsigned char chunk[8] {};
        if (! readExactly (fd, at, chunk, 4, layout.readError))
            return layout;
        const bool sizeWhole = readExactly (fd, at + 4, chunk + 4, 4, layout.readError);
        const std::uint32_t size = word (chunk + 4, bigEndian);

        if (is (chunk, aiff ? "SSND" : "data"))
        {
            layout.found = true;
            layout.dataStart = at + 8;
            if (! sizeWhole)
                return layout;
            if (aiff)
            {
                // The samples follow an offset and a block size (ffmpeg writes both, and a size of 0).
                unsigned char offset[4];
                if (! readExactly (fd, at + 8, offset, sizeof (offset), layout.readError))
                {
                    layout.dataStart = at + 16;
                    return layout;
                }
                const std::int64_t skip = word (offset, true);
                layout.dataStart = at + 16 + skip;
                layout.declaredBytes = std::max<std::int64_t> (0, std::int64_t { size } - 8 - skip);
                if (size < 8)
                    layout.length = Length::notGiven;
                else if (isAiffPlaceholder (layout.declaredBytes, frameBytes) && layout.dataStart + layout.declaredBytes > fileSize)
                    layout.length = Length::notGiven;
            }
            else
            {
                layout.declaredBytes = rf64 && size == 0xffffffffu && ds64DataBytes >= 0 ? ds64DataBytes : std::int64_t { size };
                if (rf64 && size == 0xffffffffu)
                    layout.length = ds64DataBytes == 0 ? Length::notGiven : Length::given;
                else if (isWavPlaceholder (size, frameBytes) && (size == 0xffffffffu || layout.dataStart + size > fileSize))
                    layout.length = Length::notGiven;
            }

            // An empty data chunk with sound after it, not chunks: its writer stopped before it filled in the size.
            if (layout.length == Length::given && layout.declaredBytes == 0 && layout.dataStart < fileSize
                && ! chunksToTheEnd (fd, layout.dataStart, fileSize, bigEndian, layout.readError))
                layout.length = Length::leftAtZero;

            if (layout.length != Length::given)
                layout.audioEnd = audioEndBeforeTrailingChunks (fd, std::min (layout.dataStart, fileSize), fileSize, frameBytes,
                                                                bigEndian, layout.readError);
            return layout;
        }

        if (! sizeWhole)
            return layout;
        if (rf64 && is (chunk, "ds64"))
        {
            unsigned char sizes[16];
            if (readExactly (fd, at + 8, sizes, sizeof (sizes), layout.readError))
                ds64DataBytes = word64 (sizes + 8);
        }
        at += 8 + std::int64_t { size } + (size & 1);
        if (at >= fileSize)
            return layout;
    }
    return layout;
}
