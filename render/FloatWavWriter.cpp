/*
 * Writes a header holding a count of 0 at construction, then appends the samples with fwrite and
 * counts them. finish rewrites the header at offset 0 with the final sizes. The first failure is
 * kept, and every later call returns false.
 */
#include "FloatWavWriter.h"

#include <cerrno>
#include <cstring>
#include <limits>

#if __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
 #error "FloatWavWriter writes the samples as they lie in memory: little-endian only"
#endif

namespace
{
// Appends fields least significant byte first into a fixed buffer. The header's fields add up to
// exactly headerSize: 12 + 36 + 26 + 12 + 8 = 94.
class HeaderBytes
{
public:
    void tag (const char (&name)[5]) { std::memcpy (bytes + size, name, 4); size += 4; }
    void u16 (std::uint16_t v) { put (v, 2); }
    void u32 (std::uint32_t v) { put (v, 4); }
    void u64 (std::uint64_t v) { put (v, 8); }
    void zeros (int n) { std::memset (bytes + size, 0, static_cast<size_t> (n)); size += n; }

    unsigned char bytes[FloatWavWriter::headerSize] {};
    int size = 0;

private:
    void put (std::uint64_t v, int n)
    {
        for (int i = 0; i < n; ++i)
            bytes[size++] = static_cast<unsigned char> (v >> (8 * i));
    }
};

// The value RF64 puts in 32-bit size fields whose real size is in ds64.
constexpr std::uint32_t beyond32Bits = 0xffffffffu;
} // namespace

FloatWavWriter::FloatWavWriter (std::FILE* s, std::uint32_t sampleRate) : stream (s), rate (sampleRate)
{
    writeHeader();
}

// Keeps the first error's text, or EIO's where errno was not set. It returns false so that callers
// can return its result.
bool FloatWavWriter::fail()
{
    if (failure.empty())
        failure = std::strerror (errno != 0 ? errno : EIO);
    return false;
}

bool FloatWavWriter::write (const float* data, size_t count)
{
    if (! failure.empty())
        return false;
    errno = 0;
    if (count > 0 && std::fwrite (data, sizeof (float), count, stream) != count)
        return fail();
    samples += static_cast<std::int64_t> (count);
    return true;
}

bool FloatWavWriter::finish()
{
    if (! failure.empty())
        return false;
    errno = 0;
    if (! writeHeader() || std::fflush (stream) != 0)
        return fail();
    return true;
}

bool FloatWavWriter::writeHeader()
{
    // Example: 1000 samples give 4000 data bytes and a riffBytes of 4086. RF64 starts only once
    // riffBytes no longer fits in 32 bits.
    const auto dataBytes = static_cast<std::uint64_t> (samples) * 4;
    const std::uint64_t riffBytes = headerSize - 8 + dataBytes;
    const bool rf64 = riffBytes > beyond32Bits;
    const auto small = [rf64] (std::uint64_t v) { return rf64 ? beyond32Bits : static_cast<std::uint32_t> (v); };

    HeaderBytes h;
    h.tag (rf64 ? "RF64" : "RIFF");
    h.u32 (small (riffBytes));
    h.tag ("WAVE");

    // ds64 in an RF64 file; a JUNK chunk of the same size otherwise.
    h.tag (rf64 ? "ds64" : "JUNK");
    // 28 bytes: three 64-bit sizes and a 32-bit table count.
    h.u32 (28);
    if (rf64)
    {
        h.u64 (riffBytes);
        h.u64 (dataBytes);
        h.u64 (static_cast<std::uint64_t> (samples));
        h.u32 (0); // no table
    }
    else
    {
        h.zeros (28);
    }

    h.tag ("fmt ");
    h.u32 (18);
    h.u16 (3); // WAVE_FORMAT_IEEE_FLOAT
    h.u16 (1); // mono
    h.u32 (rate);
    h.u32 (rate * 4); // bytes per second
    h.u16 (4);        // bytes per frame
    h.u16 (32);       // bits per sample
    h.u16 (0);        // no extension

    h.tag ("fact");
    h.u32 (4);
    h.u32 (small (static_cast<std::uint64_t> (samples)));

    h.tag ("data");
    h.u32 (small (dataBytes));

    if (std::fseek (stream, 0, SEEK_SET) != 0 || std::fwrite (h.bytes, 1, sizeof (h.bytes), stream) != sizeof (h.bytes))
        return fail();
    // Back at the end, so that later writes append after the samples instead of over them.
    return std::fseek (stream, 0, SEEK_END) == 0 || fail();
}
