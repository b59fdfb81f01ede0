#include "MonoInput.h"
#include "ChunkLayout.h"
#include "Quoted.h"
#include "ReadAt.h"

#include <sndfile.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
SNDFILE* handle (void* file) { return static_cast<SNDFILE*> (file); }

// libsndfile's message as part of a sentence: "Error : flac decoder lost
// sync." reads "flac decoder lost sync".
std::string readerWords (const char* text)
{
    std::string words = text != nullptr ? text : "";
    for (const char* prefix : { "Internal error : ", "Error : " })
        if (words.rfind (prefix, 0) == 0)
            words.erase (0, std::strlen (prefix));
    while (! words.empty() && (words.back() == '.' || words.back() == ' ' || words.back() == '\n'))
        words.pop_back();
    if (words.size() > 1 && std::isupper (static_cast<unsigned char> (words[0])) && std::islower (static_cast<unsigned char> (words[1])))
        words[0] = static_cast<char> (std::tolower (static_cast<unsigned char> (words[0])));
    return words.empty() ? "the reader gives no reason" : words;
}

std::string formatInfoName (SNDFILE* file, int format)
{
    SF_FORMAT_INFO info {};
    info.format = format;
    if (sf_command (file, SFC_GET_FORMAT_INFO, &info, sizeof (info)) != 0 || info.name == nullptr)
        return "an unknown format";
    return info.name;
}

// Bytes per sample of the PCM and floating-point encodings taken in WAV and AIFF; 0 for others.
int bytesPerSample (int subtype)
{
    switch (subtype)
    {
        case SF_FORMAT_PCM_S8:
        case SF_FORMAT_PCM_U8: return 1;
        case SF_FORMAT_PCM_16: return 2;
        case SF_FORMAT_PCM_24: return 3;
        case SF_FORMAT_PCM_32:
        case SF_FORMAT_FLOAT: return 4;
        case SF_FORMAT_DOUBLE: return 8;
        default: return 0;
    }
}

// Our name for a format we read, or empty for one we do not.
std::string acceptedFormat (int format)
{
    const int container = format & SF_FORMAT_TYPEMASK;
    const int subtype = format & SF_FORMAT_SUBMASK;
    switch (container)
    {
        case SF_FORMAT_WAV:
        case SF_FORMAT_WAVEX: return bytesPerSample (subtype) > 0 ? "WAV" : "";
        case SF_FORMAT_RF64: return bytesPerSample (subtype) > 0 ? "RF64" : "";
        case SF_FORMAT_AIFF: return bytesPerSample (subtype) > 0 ? "AIFF" : "";
        case SF_FORMAT_FLAC: return "FLAC";
        case SF_FORMAT_OGG: return subtype == SF_FORMAT_VORBIS ? "Ogg Vorbis" : "";
        default: return "";
    }
}

std::string logText (SNDFILE* file)
{
    char text[4096] {};
    sf_command (file, SFC_GET_LOG_INFO, text, sizeof (text) - 1);
    return text;
}

// The number after `key` in libsndfile's log of the header, or -1.
long long numberAfter (const std::string& log, const std::string& key)
{
    const auto at = log.find (key);
    if (at == std::string::npos)
        return -1;
    const char* digits = log.c_str() + at + key.size();
    if (! std::isdigit (static_cast<unsigned char> (*digits)))
        return -1;
    errno = 0;
    const long long value = std::strtoll (digits, nullptr, 10);
    return errno == 0 ? value : -1;
}

// What a WAV, RF64 or AIFF header promised, in frames, where libsndfile had
// to shorten the data to what the file holds (it notes that in its log); else -1.
long long promisedByHeader (SNDFILE* file, const std::string& container, int frameBytes)
{
    const auto log = logText (file);

    if (container == "AIFF")
        return numberAfter (log, "Frame count read from 'COMM' chunk (");

    // RF64 gives the data's size in bytes in its ds64 chunk.
    if (container == "RF64")
    {
        const auto bytes = numberAfter (log, "  Data size : ");
        return bytes < 0 || frameBytes <= 0 ? -1 : bytes / frameBytes;
    }

    // "data : 288000 (should be 95970)": the chunk's size in bytes, then what the file holds.
    for (auto at = log.find ("data : "); at != std::string::npos; at = log.find ("data : ", at + 1))
    {
        if (at > 0 && log[at - 1] != '\n')
            continue;
        const auto line = log.substr (at, log.find ('\n', at) - at);
        if (line.find ("(should be ") == std::string::npos)
            return -1;
        const auto bytes = numberAfter (line, "data : ");
        return bytes < 0 || frameBytes <= 0 ? -1 : bytes / frameBytes;
    }
    return -1;
}
} // namespace

struct MonoInput::Span
{
    int descriptor = -1;
    std::int64_t start = 0, end = 0, position = 0;

    static Span& of (void* span) { return *static_cast<Span*> (span); }

    static sf_count_t length (void* span) { return of (span).end - of (span).start; }

    static sf_count_t seek (sf_count_t offset, int whence, void* span)
    {
        auto& s = of (span);
        const auto base = whence == SEEK_CUR ? s.position : whence == SEEK_END ? s.end - s.start : 0;
        if (offset < -base || offset > s.end - s.start - base)
            return -1;
        s.position = base + offset;
        return s.position;
    }

    static sf_count_t read (void* into, sf_count_t count, void* span)
    {
        auto& s = of (span);
        count = std::clamp<sf_count_t> (count, 0, s.end - s.start - s.position);
        const auto done = std::max<sf_count_t> (0, readAt (s.descriptor, into, static_cast<size_t> (count), s.start + s.position));
        s.position += done;
        return done;
    }

    static sf_count_t write (const void*, sf_count_t, void*) { return 0; }

    static sf_count_t tell (void* span) { return of (span).position; }
};

std::string MonoInput::readableFormats() { return "WAV, AIFF, FLAC and Ogg Vorbis"; }

std::unique_ptr<MonoInput> MonoInput::open (const std::string& path, std::string& error)
{
    // Non-blocking, so that a FIFO cannot stall the open; refused just below.
    const int fd = ::open (path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
    {
        error = errno == ENOENT || errno == ENOTDIR ? quoted (path) + " does not exist"
                                                    : "cannot open " + quoted (path) + ": " + std::strerror (errno);
        return nullptr;
    }

    struct stat info {};
    const char* refusal = nullptr;
    if (::fstat (fd, &info) != 0)
        refusal = std::strerror (errno);
    else if (S_ISDIR (info.st_mode))
        refusal = " is a folder, not an audio file";
    else if (! S_ISREG (info.st_mode))
        refusal = " is not a regular file";
    else if (info.st_size == 0)
        refusal = " is empty";
    if (refusal != nullptr)
    {
        error = refusal[0] == ' ' ? quoted (path) + refusal : "cannot open " + quoted (path) + ": " + refusal;
        ::close (fd);
        return nullptr;
    }
    ::fcntl (fd, F_SETFL, ::fcntl (fd, F_GETFL) & ~O_NONBLOCK);
    return open (fd, path, error);
}

std::unique_ptr<MonoInput> MonoInput::open (int fd, const std::string& name, std::string& error)
{
    std::unique_ptr<MonoInput> input (new MonoInput());
    input->descriptor = fd;

    // By descriptor, so libsndfile tells the format by the bytes alone, never by the name.
    SF_INFO info {};
    auto* file = sf_open_fd (fd, SFM_READ, &info, SF_FALSE);
    if (file == nullptr)
    {
        const int code = sf_error (nullptr);
        if (code == SF_ERR_UNRECOGNISED_FORMAT)
            error = quoted (name) + " is not an audio file that vantrel_render reads (it reads " + readableFormats() + ")";
        else if (code == SF_ERR_SYSTEM)
            error = "cannot read " + quoted (name) + ": " + readerWords (sf_strerror (nullptr));
        else
            error = quoted (name) + " is damaged or not readable audio: " + readerWords (sf_strerror (nullptr));
        return nullptr;
    }
    input->file = file;

    const auto container = acceptedFormat (info.format);
    if (container.empty())
    {
        // libsndfile names MPEG's container "MPEG-1/2 Audio".
        const auto encoding = formatInfoName (file, info.format & SF_FORMAT_SUBMASK);
        error = quoted (name)
                + ((info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG
                       ? " is MPEG audio (" + encoding + ")"
                       : " is " + formatInfoName (file, info.format & SF_FORMAT_TYPEMASK) + " audio in " + encoding)
                + ", which vantrel_render does not read (it reads " + readableFormats()
                + ", with PCM or floating-point samples in WAV and AIFF)";
        return nullptr;
    }
    if (info.channels < 1 || info.samplerate < 1 || info.frames < 0)
    {
        error = quoted (name) + " is damaged or not readable audio: its header gives " + std::to_string (info.channels)
                + " channels at " + std::to_string (info.samplerate) + " Hz";
        return nullptr;
    }

    struct stat status {};
    if (::fstat (fd, &status) != 0)
    {
        error = "cannot read " + quoted (name) + ": " + std::strerror (errno);
        return nullptr;
    }
    const std::int64_t fileSize = status.st_size;

    input->rate = info.samplerate;
    input->channels = info.channels;
    input->format = container;
    // A FLAC stream written without its length in the header gives SF_COUNT_MAX.
    input->frames = info.frames == SF_COUNT_MAX ? -1 : info.frames;
    input->promised = input->frames;
    if (container == "WAV" || container == "RF64" || container == "AIFF")
    {
        const int frameBytes = info.channels * bytesPerSample (info.format & SF_FORMAT_SUBMASK);
        const auto layout = ChunkLayout::scan (fd, fileSize, frameBytes);
        if (layout.readError != 0)
        {
            error = "cannot read " + quoted (name) + ": " + std::strerror (layout.readError);
            return nullptr;
        }
        if (layout.found && layout.length != ChunkLayout::Length::given)
        {
            input->leftAtZero = layout.length == ChunkLayout::Length::leftAtZero;
            if (! input->openToEndOfFile (frameBytes, layout.dataStart, layout.audioEnd, error))
            {
                error = quoted (name) + " is damaged or not readable audio: " + error;
                return nullptr;
            }
        }
        else
        {
            input->emptyByHeader = layout.found ? layout.declaredBytes == 0 : input->promised == 0;
            const auto header = promisedByHeader (file, container, frameBytes);
            input->promised = std::max<std::int64_t> (input->promised, header);
        }
    }

    // libFLAC itself, not libsndfile, so that damage and lost frames are seen where they lie.
    if (container == "FLAC")
    {
        sf_close (file);
        input->file = nullptr;
        std::string why;
        input->flac = FlacStream::open (fd, fileSize, why);
        if (input->flac == nullptr)
        {
            error = quoted (name) + " is damaged or not readable audio: " + why;
            return nullptr;
        }
        input->rate = input->flac->sampleRate();
        input->channels = input->flac->channels();
        input->frames = input->flac->length();
        input->promised = input->frames;
        input->emptyByHeader = input->frames == 0;
    }

    // libsndfile's Ogg reader closes over lost pages, and takes a file that
    // ends early for a whole one: the pages tell where its intact audio ends.
    if (container == "Ogg Vorbis")
    {
        const auto check = OggStreamCheck::scan (fd);
        if (check.readError != 0)
        {
            error = "cannot read " + quoted (name) + ": " + std::strerror (check.readError);
            return nullptr;
        }
        input->stream = check.ending;
        input->streamCount = std::max (1, check.streams);
        if (check.ending != OggStreamCheck::Ending::whole || check.streams > 1)
        {
            // libsndfile counts frames from the stream's first sample, whose granule position it logs.
            const auto origin = std::max (0LL, numberAfter (logText (file), "PCM offset  : "));
            input->intactFrames = std::max<std::int64_t> (0, check.intactGranule - origin);
        }
        if (check.ending != OggStreamCheck::Ending::whole)
        {
            input->promised = -1;
            input->failure = check.ending == OggStreamCheck::Ending::cut ? "the file ends before its Ogg stream does"
                                                                         : "a page of its Ogg stream is damaged or missing";
        }
    }

    // About 4 MB of samples whatever the channel count.
    input->blockFrames = std::clamp ((1 << 20) / input->channels, 16, 8192);
    input->interleaved.resize (static_cast<size_t> (input->blockFrames) * static_cast<size_t> (input->channels));
    return input;
}

// The samples from byte `start` to `end` of the file, as raw samples in the
// encoding, channels and byte order that libsndfile found in its header (the
// handle open now, which this replaces), in whole frames.
bool MonoInput::openToEndOfFile (int frameBytes, std::int64_t start, std::int64_t end, std::string& error)
{
    auto* header = handle (file);
    SF_INFO info {};
    sf_command (header, SFC_GET_CURRENT_SF_INFO, &info, sizeof (info));
    // libsndfile swaps the bytes of samples not in this machine's order.
    const bool swapped = sf_command (header, SFC_RAW_DATA_NEEDS_ENDSWAP, nullptr, 0) == SF_TRUE;
    constexpr bool littleEndianMachine = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;
    const int byteOrder = ! swapped ? SF_ENDIAN_CPU : littleEndianMachine ? SF_ENDIAN_BIG : SF_ENDIAN_LITTLE;
    sf_close (header);
    file = nullptr;

    toEndOfFile = true;
    promised = -1;
    const auto bytes = std::max<std::int64_t> (0, end - start);
    frames = frameBytes > 0 ? bytes / frameBytes : 0;
    // One byte over an odd length of samples is the pad byte that ends a chunk.
    const auto over = frameBytes > 0 ? bytes % frameBytes : 0;
    partFrame = over != 0 && ! (over == 1 && (bytes - 1) % 2 == 1);
    if (frames == 0)
        return true;

    span = std::make_unique<Span>();
    span->descriptor = descriptor;
    span->start = start;
    span->end = start + frames * frameBytes;
    SF_VIRTUAL_IO io { Span::length, Span::seek, Span::read, Span::write, Span::tell };
    SF_INFO raw {};
    raw.samplerate = info.samplerate;
    raw.channels = info.channels;
    raw.format = SF_FORMAT_RAW | (info.format & SF_FORMAT_SUBMASK) | byteOrder;
    file = sf_open_virtual (&io, SFM_READ, &raw, span.get());
    if (file == nullptr)
    {
        error = readerWords (sf_strerror (nullptr));
        return false;
    }
    return true;
}

MonoInput::~MonoInput()
{
    flac.reset();
    if (file != nullptr)
        sf_close (handle (file));
    if (descriptor >= 0)
        ::close (descriptor);
}

MonoInput::Ending MonoInput::ending() const noexcept
{
    if (! finished)
        return Ending::complete;
    if (stream == OggStreamCheck::Ending::cut)
        return Ending::streamCut;
    if (stream == OggStreamCheck::Ending::damaged || framesLost)
        return Ending::damagedPartway;
    if (promised >= 0 ? delivered >= promised : ! damaged)
        return leftAtZero ? Ending::lengthLeftAtZero : partFrame ? Ending::endsMidFrame : Ending::complete;
    return damaged ? Ending::stoppedAtDamage : Ending::shortOfHeader;
}

// Whether libsndfile met damage in its last call.
bool MonoInput::metDamage()
{
    if (file == nullptr || sf_error (handle (file)) == SF_ERR_NO_ERROR)
        return false;
    failure = readerWords (sf_strerror (handle (file)));
    return true;
}

int MonoInput::decode (int count)
{
    count = std::clamp (count, 0, blockFrames);
    if (flac != nullptr)
        return flac->read (interleaved.data(), count);
    return file != nullptr ? static_cast<int> (sf_readf_float (handle (file), interleaved.data(), count)) : 0;
}

int MonoInput::read (float* mono, int count)
{
    if (finished)
        return 0;

    if (intactFrames >= 0)
        count = static_cast<int> (std::min<std::int64_t> (count, intactFrames - delivered));
    int n = count > 0 ? decode (count) : 0;
    bool mixed = false;
    if (metDamage())
    {
        damaged = true;
        finished = true;
        // Where in this block the damage lies, libsndfile does not tell. Its
        // frames stand only if the reader stopped there, short of the length
        // its header promises: then they came before the damage. Had it gone
        // on, or covered the damage up to the promised end, they may hold the
        // decoder's stand-in for what was lost, which is not in the file.
        if (n > 0)
        {
            mix (n, mono);
            mixed = true;
            const bool stopped = decode (count) <= 0 && (promised < 0 || delivered + n < promised);
            if (! stopped)
                n = 0;
        }
    }
    if (n <= 0)
    {
        finished = true;
        // libFLAC's frames stop exactly before damage or lost frames.
        if (flac != nullptr && flac->ending() != FlacStream::Ending::whole)
        {
            failure = flac->reason();
            damaged = flac->ending() == FlacStream::Ending::damaged;
            framesLost = flac->ending() == FlacStream::Ending::framesMissing;
        }
        if (delivered > 0)
            return 0;
        // Not one frame: there is nothing to render.
        if (failure.empty())
            failure = emptyByHeader ? "its audio data is empty" : "the file ends before its audio begins";
        return -1;
    }

    if (! mixed)
        mix (n, mono);
    delivered += n;
    return n;
}

void MonoInput::mix (int n, float* mono) const
{
    const int k = channels;
    const float* source = interleaved.data();
    if (k == 1)
    {
        std::copy (source, source + n, mono);
        return;
    }
    for (int i = 0; i < n; ++i)
    {
        const float* frame = source + static_cast<size_t> (i) * static_cast<size_t> (k);
        float sum = frame[0];
        for (int c = 1; c < k; ++c)
            sum += frame[c];
        mono[i] = sum / static_cast<float> (k);
    }
}
