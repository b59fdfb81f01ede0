/*
 * Decodes FLAC through libFLAC's stream decoder, with Callbacks as the bridge: each callback
 * recovers the FlacStream from the client pointer and reads the file with readAt at readPosition,
 * which seek and tell move and report. open decodes up to the end of the metadata, where
 * STREAMINFO fills in the format. read then drains ready, calling decodeMore, which decodes one
 * frame at a time. write puts each frame into held and moves the previous one into ready only once
 * the byte position has moved; any ending goes through stop.
 */
#include "FlacStream.h"
#include "ReadAt.h"

#include <FLAC/stream_decoder.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
FLAC__StreamDecoder* handle (void* decoder) { return static_cast<FLAC__StreamDecoder*> (decoder); }

std::string damageWords (FLAC__StreamDecoderErrorStatus status)
{
    switch (status)
    {
        case FLAC__STREAM_DECODER_ERROR_STATUS_LOST_SYNC: return "flac decoder lost sync";
        case FLAC__STREAM_DECODER_ERROR_STATUS_BAD_HEADER: return "a FLAC frame's header is damaged";
        case FLAC__STREAM_DECODER_ERROR_STATUS_FRAME_CRC_MISMATCH: return "a FLAC frame fails its checksum";
        case FLAC__STREAM_DECODER_ERROR_STATUS_UNPARSEABLE_STREAM: return "the FLAC stream cannot be parsed";
        case FLAC__STREAM_DECODER_ERROR_STATUS_BAD_METADATA: return "FLAC metadata is damaged";
        default: return "the FLAC decoder met damage";
    }
}
} // namespace

struct FlacStream::Callbacks
{
    static FlacStream& of (void* client) { return *static_cast<FlacStream*> (client); }

    // A request for no bytes, or a failed read, aborts decoding, and a read of 0 bytes reports the
    // end of the stream. readPosition advances by exactly the bytes delivered.
    static FLAC__StreamDecoderReadStatus read (const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes, void* client)
    {
        auto& s = of (client);
        if (*bytes == 0)
            return FLAC__STREAM_DECODER_READ_STATUS_ABORT;
        const auto n = readAt (s.fd, buffer, *bytes, s.readPosition);
        if (n < 0)
        {
            *bytes = 0;
            return FLAC__STREAM_DECODER_READ_STATUS_ABORT;
        }
        *bytes = static_cast<size_t> (n);
        s.readPosition += n;
        return n == 0 ? FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM : FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
    }

    // An offset equal to fileSize is accepted as the end of the file; only one beyond it is
    // refused. Nothing is read here.
    static FLAC__StreamDecoderSeekStatus seek (const FLAC__StreamDecoder*, FLAC__uint64 offset, void* client)
    {
        auto& s = of (client);
        if (offset > static_cast<FLAC__uint64> (s.fileSize))
            return FLAC__STREAM_DECODER_SEEK_STATUS_ERROR;
        s.readPosition = static_cast<std::int64_t> (offset);
        return FLAC__STREAM_DECODER_SEEK_STATUS_OK;
    }

    static FLAC__StreamDecoderTellStatus tell (const FLAC__StreamDecoder*, FLAC__uint64* offset, void* client)
    {
        *offset = static_cast<FLAC__uint64> (of (client).readPosition);
        return FLAC__STREAM_DECODER_TELL_STATUS_OK;
    }

    static FLAC__StreamDecoderLengthStatus length (const FLAC__StreamDecoder*, FLAC__uint64* size, void* client)
    {
        *size = static_cast<FLAC__uint64> (of (client).fileSize);
        return FLAC__STREAM_DECODER_LENGTH_STATUS_OK;
    }

    static FLAC__bool eof (const FLAC__StreamDecoder*, void* client)
    {
        auto& s = of (client);
        return s.readPosition >= s.fileSize;
    }

    static void metadata (const FLAC__StreamDecoder*, const FLAC__StreamMetadata* block, void* client)
    {
        auto& s = of (client);
        if (block->type != FLAC__METADATA_TYPE_STREAMINFO)
            return;
        const auto& info = block->data.stream_info;
        s.channelCount = static_cast<int> (info.channels);
        s.rate = static_cast<int> (info.sample_rate);
        // A total of 0 is FLAC's way of saying the length is unknown, so it becomes -1, like any
        // total too large for int64_t.
        s.totalFrames = info.total_samples == 0 || info.total_samples > static_cast<FLAC__uint64> (std::numeric_limits<std::int64_t>::max())
                            ? -1
                            : static_cast<std::int64_t> (info.total_samples);
        s.haveInfo = true;
    }

    // The first ending stands: reports after stop are ignored. Example: with totalFrames 1000 and
    // nextSample already 1000, damage in trailing bytes ends the stream as whole, with no reason.
    static void error (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus status, void* client)
    {
        auto& s = of (client);
        if (s.finished)
            return;
        // The frame held back was whole: the damage lies after it.
        s.releaseHeld();
        // Bytes after the last promised sample (an ID3v1 tag, say) are no damage to the sound.
        if (s.totalFrames >= 0 && s.nextSample >= s.totalFrames)
            s.stop (Ending::whole, {});
        else
            s.stop (Ending::damaged, damageWords (status));
    }

    // Every frame is checked against the stream's format and its expected first sample before it
    // is converted, and any failed check stops the stream and aborts libFLAC.
    static FLAC__StreamDecoderWriteStatus write (const FLAC__StreamDecoder* decoder, const FLAC__Frame* frame,
                                                 const FLAC__int32* const buffer[], void* client)
    {
        auto& s = of (client);
        if (s.finished)
            return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;

        FLAC__uint64 position = 0;
        const bool positionKnown = FLAC__stream_decoder_get_decode_position (decoder, &position) != 0;
        if (s.holding)
        {
            // No bytes were read for the frame held back: it is libFLAC's silence in place of lost frames.
            if (positionKnown && position == s.heldPosition)
            {
                // The held frame is dropped, not released, so it never reaches ready.
                s.holding = false;
                s.stop (Ending::framesMissing, "FLAC frames are missing");
                return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
            }
            // A later frame moved the position, so the frame held back is confirmed and joins
            // ready ahead of this one.
            s.releaseHeld();
        }

        const auto& header = frame->header;
        if (static_cast<int> (header.channels) != s.channelCount || header.bits_per_sample < 1 || header.bits_per_sample > 32)
        {
            s.stop (Ending::damaged, "a FLAC frame does not match the stream's format");
            return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
        }
        // Only frames numbered by sample are checked. Example: with nextSample 8192, a frame
        // numbered 12288 means frames are missing, while one numbered 4096 goes backwards and
        // counts as damage.
        if (header.number_type == FLAC__FRAME_NUMBER_TYPE_SAMPLE_NUMBER
            && header.number.sample_number != static_cast<FLAC__uint64> (s.nextSample))
        {
            if (header.number.sample_number > static_cast<FLAC__uint64> (s.nextSample))
                s.stop (Ending::framesMissing, "FLAC frames are missing");
            else
                s.stop (Ending::damaged, "a FLAC frame is out of order");
            return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
        }
        // Advanced even while this frame is held, because error compares it with totalFrames.
        s.nextSample += header.blocksize;

        // As libsndfile scales them: a float of the integer, times 2^-(bits - 1).
        const auto scale = static_cast<float> (std::ldexp (1.0, 1 - static_cast<int> (header.bits_per_sample)));
        const auto k = static_cast<size_t> (s.channelCount);
        // Channel c of sample i lands at i*k+c, so two channels at blocksize 4096 give 8192
        // floats.
        s.held.resize (static_cast<size_t> (header.blocksize) * k);
        for (size_t c = 0; c < k; ++c)
            for (size_t i = 0; i < header.blocksize; ++i)
                s.held[i * k + c] = static_cast<float> (buffer[c][i]) * scale;
        s.holding = true;
        s.heldPosition = positionKnown ? position : std::numeric_limits<FLAC__uint64>::max();
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    }
};

std::unique_ptr<FlacStream> FlacStream::open (int descriptor, std::int64_t fileSize, std::string& error)
{
    std::unique_ptr<FlacStream> stream (new FlacStream());
    stream->fd = descriptor;
    stream->fileSize = fileSize;

    auto* decoder = FLAC__stream_decoder_new();
    if (decoder == nullptr)
    {
        error = "the FLAC decoder cannot start";
        return nullptr;
    }
    // Stored before init, so the destructor deletes the decoder on each failing return below.
    stream->decoder = decoder;
    if (FLAC__stream_decoder_init_stream (decoder, Callbacks::read, Callbacks::seek, Callbacks::tell, Callbacks::length,
                                          Callbacks::eof, Callbacks::write, Callbacks::metadata, Callbacks::error, stream.get())
        != FLAC__STREAM_DECODER_INIT_STATUS_OK)
    {
        error = "the FLAC decoder cannot start";
        return nullptr;
    }
    // A damage report during the metadata leaves its text in why, which is used as the message in
    // place of the general one.
    if (! FLAC__stream_decoder_process_until_end_of_metadata (decoder) || ! stream->haveInfo || stream->channelCount < 1
        || stream->rate < 1)
    {
        error = stream->why.empty() ? "its FLAC header cannot be read" : stream->why;
        return nullptr;
    }
    // Damage in the metadata after STREAMINFO: libFLAC goes on to the frames, and so does the reader.
    stream->finished = false;
    stream->end = Ending::whole;
    stream->why.clear();
    return stream;
}

FlacStream::~FlacStream()
{
    if (decoder != nullptr)
        FLAC__stream_decoder_delete (handle (decoder));
}

// Setting finished makes write abort, error ignore later reports and decodeMore's loop end.
// Callers check finished first, so the first reason is the one kept.
void FlacStream::stop (Ending how, std::string reason)
{
    finished = true;
    end = how;
    why = std::move (reason);
}

void FlacStream::releaseHeld()
{
    if (! holding)
        return;
    holding = false;
    ready.insert (ready.end(), held.begin(), held.end());
}

bool FlacStream::decodeMore()
{
    if (readyAt >= ready.size())
    {
        ready.clear();
        readyAt = 0;
    }
    // A single step may decode metadata, or a frame that is only held, and leave nothing ready. So
    // it repeats until samples are ready or the stream has ended.
    while (! finished && readyAt >= ready.size())
    {
        const bool going = FLAC__stream_decoder_process_single (handle (decoder)) != 0;
        const auto state = FLAC__stream_decoder_get_state (handle (decoder));
        if (state == FLAC__STREAM_DECODER_END_OF_STREAM)
        {
            // No frame follows the last one to confirm it, so it is released here.
            releaseHeld();
            finished = true;
        }
        else if (! going && ! finished)
        {
            // A failed step that reported nothing through the callbacks still ends the stream, as
            // damaged.
            stop (Ending::damaged, state == FLAC__STREAM_DECODER_MEMORY_ALLOCATION_ERROR ? "the FLAC decoder ran out of memory"
                                                                                          : "the FLAC decoder stopped");
        }
    }
    return readyAt < ready.size();
}

int FlacStream::read (float* out, int count)
{
    int done = 0;
    const auto k = static_cast<size_t> (channelCount);
    while (done < count && (readyAt < ready.size() || decodeMore()))
    {
        // Only whole frames are copied. Example: two channels, count 100 and 300 floats ready from
        // readyAt 0 give 150 frames; 100 are copied as 200 floats, and readyAt becomes 200.
        const auto frames = std::min (static_cast<size_t> (count - done), (ready.size() - readyAt) / k);
        std::copy_n (ready.begin() + static_cast<std::ptrdiff_t> (readyAt), frames * k, out + static_cast<size_t> (done) * k);
        readyAt += frames * k;
        done += static_cast<int> (frames);
    }
    return done;
}
