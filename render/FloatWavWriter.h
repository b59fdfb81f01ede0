#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// Writes 32-bit float mono samples as a WAV file to an open, seekable stream:
// WAVE_FORMAT_IEEE_FLOAT with the 18-byte format chunk and the fact chunk that
// float WAV files carry. Past 4 GiB the file becomes RF64, in the space that a
// JUNK chunk holds for it, so a render of any length stays one valid file.
class FloatWavWriter
{
public:
    // Writes a provisional header at the stream's start.
    FloatWavWriter (std::FILE* stream, std::uint32_t sampleRate);

    bool write (const float* samples, size_t count);

    // Writes the final header and flushes the stream; the stream stays open.
    bool finish();

    std::int64_t samplesWritten() const noexcept { return samples; }

    // Why the last write failed (the system's text), or empty.
    const std::string& error() const noexcept { return failure; }

    // Bytes before the samples.
    static constexpr long headerSize = 94;

private:
    bool writeHeader();
    bool fail();

    std::FILE* stream;
    std::uint32_t rate;
    std::int64_t samples = 0;
    std::string failure;
};
