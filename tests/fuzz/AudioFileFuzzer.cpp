// The render tool's reader of audio files, which takes files from anywhere.
// Whatever the bytes, it must not crash, must refuse with a reason, and must
// read to the end (or to a cap, so that a header promising hours cannot stall
// a run) keeping its own counts: never more frames than asked for, and an end
// that says whether the file held less than its header promised. Ogg files
// also go through the check of their pages before decoding, FLAC files through
// libFLAC's own decoder, and WAV, RF64 and AIFF files through the walk over
// their chunks that finds a header without a length.
#include "FuzzEntryPoints.h"
#include "MonoInput.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace
{
[[noreturn]] void fail (const char* what)
{
    std::fprintf (stderr, "fuzz check failed: %s\n", what);
    std::fflush (stderr);
    std::abort();
}

// Samples (frames times channels) read at most per input.
constexpr std::int64_t sampleCap = std::int64_t { 1 } << 22;
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    // The tool reads files by descriptor; an in-memory file is the same to it.
    const int fd = memfd_create ("vantrel-fuzz-input", MFD_CLOEXEC);
    if (fd < 0)
        fail ("memfd_create");
    for (size_t done = 0; done < size;)
    {
        const auto n = ::write (fd, data + done, size - done);
        if (n <= 0)
            fail ("writing the input");
        done += static_cast<size_t> (n);
    }
    if (::lseek (fd, 0, SEEK_SET) != 0)
        fail ("rewinding the input");

    std::string error;
    auto input = MonoInput::open (fd, "input", error);
    if (input == nullptr)
    {
        if (error.empty())
            fail ("refused without a reason");
        return 0;
    }
    if (! (input->sampleRate() > 0.0) || input->numChannels() < 1 || input->maxBlock() < 1 || input->length() < -1
        || input->formatName().empty() || input->streams() < 1)
        fail ("opened with an impossible format");

    std::vector<float> mono (static_cast<size_t> (input->maxBlock()));
    std::int64_t total = 0;
    int n = 0;
    while (total * input->numChannels() < sampleCap)
    {
        n = input->read (mono.data(), input->maxBlock());
        if (n < 0)
        {
            if (input->error().empty())
                fail ("failed without a reason");
            break;
        }
        if (n == 0)
            break;
        if (n > input->maxBlock())
            fail ("read more frames than asked for");
        total += n;
    }

    if (input->position() != total)
        fail ("the position is not the frames delivered");
    if (n < 0 && total != 0)
        fail ("refused as holding nothing after delivering frames");
    // Raw samples to the end of the file: every whole frame there, counted before.
    if (input->readToEndOfFile() && n <= 0 && (total != input->length() || input->promisedLength() != -1))
        fail ("read to the end of the file, but not the frames counted there");
    if (n == 0)
    {
        if (input->read (mono.data(), input->maxBlock()) != 0)
            fail ("read on after the end");
        if (input->promisedLength() >= 0 && input->endedEarly() != (input->promisedLength() > total))
            fail ("the end says otherwise than the counts");
        if (input->promisedLength() >= 0 && input->promisedLength() < input->length())
            fail ("the header promises less than the reader expects");
        const auto ending = input->ending();
        const auto& format = input->formatName();
        if (ending == MonoInput::Ending::streamCut && (format != "Ogg Vorbis" || input->promisedLength() >= 0 || input->error().empty()))
            fail ("an Ogg stream's cut told of another format, or with a promise or without a reason");
        if (ending == MonoInput::Ending::damagedPartway && ((format != "Ogg Vorbis" && format != "FLAC") || input->error().empty()))
            fail ("damage partway told of a format that cannot tell it, or without a reason");
        const bool noLength = ending == MonoInput::Ending::lengthLeftAtZero || ending == MonoInput::Ending::endsMidFrame;
        if (noLength != (input->readToEndOfFile() && ending != MonoInput::Ending::complete))
            fail ("a header without a length told of a file read otherwise");
    }
    return 0;
}
