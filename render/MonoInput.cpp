#include "MonoInput.h"
#include "Quoted.h"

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

    input->rate = info.samplerate;
    input->channels = info.channels;
    input->format = container;
    // A FLAC stream written without its length in the header gives SF_COUNT_MAX.
    input->frames = info.frames == SF_COUNT_MAX ? -1 : info.frames;
    input->promised = input->frames;
    if (container == "WAV" || container == "RF64" || container == "AIFF")
    {
        const auto header = promisedByHeader (file, container, info.channels * bytesPerSample (info.format & SF_FORMAT_SUBMASK));
        input->promised = std::max<std::int64_t> (input->promised, header);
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

MonoInput::~MonoInput()
{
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
    if (stream == OggStreamCheck::Ending::damaged)
        return Ending::damagedPartway;
    if (promised >= 0 ? delivered >= promised : ! damaged)
        return Ending::complete;
    return damaged ? Ending::stoppedAtDamage : Ending::shortOfHeader;
}

// Whether the reader met damage in its last call.
bool MonoInput::metDamage()
{
    if (sf_error (handle (file)) == SF_ERR_NO_ERROR)
        return false;
    failure = readerWords (sf_strerror (handle (file)));
    return true;
}

int MonoInput::decode (int count)
{
    return static_cast<int> (sf_readf_float (handle (file), interleaved.data(), std::clamp (count, 0, blockFrames)));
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
        // Where in this block the damage lies, the reader does not tell. Its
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
        // Nothing at all could be read from a file that promised sound.
        return (damaged || stream != OggStreamCheck::Ending::whole) && delivered == 0 ? -1 : 0;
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
