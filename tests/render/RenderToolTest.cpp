// vantrel_render as a user runs it: every case runs the built program in a
// folder of its own, then checks its exit status, what it said, and every
// file of the folder, byte for byte where a file must survive.
#include "TestSignals.h"
#include "VantrelHost.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <FLAC/stream_decoder.h>
#include <gtest/gtest.h>
#include <sndfile.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace
{
namespace fs = std::filesystem;

const std::string tool = VANTREL_RENDER_TOOL;
const std::string bundle = VANTREL_VST3_BUNDLE;

std::string readBytes (const fs::path& path)
{
    std::ifstream in (path, std::ios::binary);
    return { std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>() };
}

void writeBytes (const fs::path& path, const std::string& bytes)
{
    std::ofstream (path, std::ios::binary) << bytes;
}

// A folder of its own for each test, removed afterwards.
class TempFolder
{
public:
    TempFolder()
    {
        char pattern[] = "/tmp/vantrel-render-test-XXXXXX";
        path = mkdtemp (pattern);
    }
    ~TempFolder() { fs::remove_all (path); }

    fs::path path;
};

// One run of a program, started in `folder` with HOME at `home`, its output in `log`.
class Process
{
public:
    Process (const std::string& program, const std::vector<std::string>& args, const fs::path& folder,
             const fs::path& home, const fs::path& logPath, rlim_t fileSizeLimit = RLIM_INFINITY)
        : log (logPath)
    {
        std::vector<std::string> argStrings { program };
        argStrings.insert (argStrings.end(), args.begin(), args.end());
        // A home of its own, Settings.json included: never another test's.
        std::vector<std::string> envStrings { "HOME=" + home.string(), "XDG_CONFIG_HOME=" + (home / ".config").string() };
        for (char** e = environ; *e != nullptr; ++e)
            if (std::strncmp (*e, "HOME=", 5) != 0 && std::strncmp (*e, "XDG_CONFIG_HOME=", 16) != 0)
                envStrings.emplace_back (*e);

        std::vector<char*> argv, envp;
        for (auto& s : argStrings)
            argv.push_back (s.data());
        argv.push_back (nullptr);
        for (auto& s : envStrings)
            envp.push_back (s.data());
        envp.push_back (nullptr);
        const auto folderText = folder.string(), logText = log.string();

        pid = fork();
        if (pid == 0)
        {
            // Only async-signal-safe calls between fork and exec.
            const int out = open (logText.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const rlimit limit { fileSizeLimit, fileSizeLimit };
            if (out < 0 || dup2 (out, 1) < 0 || dup2 (out, 2) < 0 || chdir (folderText.c_str()) != 0
                || setrlimit (RLIMIT_FSIZE, &limit) != 0)
                _exit (127);
            execve (argv[0], argv.data(), envp.data());
            _exit (127);
        }
    }

    pid_t id() const { return pid; }

    bool running() const
    {
        siginfo_t info {};
        return waitid (P_PID, static_cast<id_t> (pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
    }

    // Waits for the end; the status as the shell gives it (128 + signal).
    int finish()
    {
        int status = 0;
        rusage usage {};
        wait4 (pid, &status, 0, &usage);
        peakKilobytes = usage.ru_maxrss;
        output = readBytes (log);
        return WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
    }

    std::string output;
    long peakKilobytes = 0;

private:
    fs::path log;
    pid_t pid = -1;
};

using Snapshot = std::map<std::string, std::string>;

// Everything in a folder: files with their bytes, links with their targets.
Snapshot snapshot (const fs::path& folder)
{
    std::map<std::string, std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator (folder))
    {
        const auto name = fs::relative (entry.path(), folder).string();
        const auto status = entry.symlink_status();
        if (fs::is_symlink (status))
            entries[name] = "link to " + fs::read_symlink (entry.path()).string();
        else if (fs::is_directory (status))
            entries[name] = "folder";
        else if (fs::is_regular_file (status))
            entries[name] = "file: " + readBytes (entry.path());
        else
            entries[name] = "other";
    }
    return entries;
}

// What changed between two snapshots, by name; empty when nothing did.
std::string differences (const Snapshot& before, const Snapshot& after)
{
    std::string out;
    for (const auto& [name, what] : before)
    {
        const auto now = after.find (name);
        if (now == after.end())
            out += name + " is gone\n";
        else if (now->second != what)
            out += name + " changed\n";
    }
    for (const auto& entry : after)
        if (before.count (entry.first) == 0)
            out += entry.first + " appeared\n";
    return out;
}

// How a fixture is damaged after it is written, the way real files arrive.
enum class Damage
{
    none,
    cutToAThird,       // a copy cut short, a recorder that crashed
    middleScrambled,   // 200 bytes in the middle turned to noise
    promisesGigabytes, // the data chunk's size says 4 GB
    channelCount32768, // the header's channel count, beyond what a 16-bit signed reader takes
    // Ogg only:
    cutInFirstAudioPage,       // cut 100 bytes into the first page after the headers
    firstAudioPageScrambled,   // 200 bytes of that page turned to noise
    followedByASecondStream,   // a chained file: a second stream of 3 s after it, as cat makes
    // WAV, RF64 and AIFF whose header gives no length, as writers that cannot
    // seek back leave it (every sample is there):
    pipedByFfmpeg,    // WAV: RIFF and data sizes 0xFFFFFFFF; RF64: ds64 sizes 0, data 0xFFFFFFFF; AIFF: all sizes 0
    pipedByGStreamer, // WAV: data 0x7FFF0000, and an empty LIST INFO chunk appended after the samples
    pipedByArecord,   // WAV: data 0x80000000
    pipedBySox,       // WAV: data 0x7FFFF000 rounded down to whole frames; AIFF: 0x7F000000 likewise
    // ... as a writer that stopped before it went back to fill in the sizes leaves it:
    stoppedRiff36,    // WAV: data size 0, RIFF size 36
    stoppedRiff0,     // WAV: data size 0, RIFF size 0
    stoppedAiff,      // AIFF: COMM's frame count 0, SSND's size 8
    // Nothing to render:
    emptyDataThenList, // WAV: data size 0, a LIST chunk after it that ends the file
    cutAt42, cutAt44, cutAt45, // WAV with a 44-byte header: cut inside or just after the data chunk's header
    cutAfterMetadata,          // FLAC: nothing after its metadata
    // FLAC frames removed whole:
    frameLostMidway,        // frame 17 of 36
    framesLostNearTheStart, // frames 1 to 3
};

// Whether a damaged fixture still holds every sample its writer wrote.
bool holdsEverySample (Damage how)
{
    return how == Damage::none || how == Damage::followedByASecondStream || how == Damage::pipedByFfmpeg || how == Damage::pipedByGStreamer
           || how == Damage::pipedByArecord || how == Damage::pipedBySox || how == Damage::stoppedRiff36 || how == Damage::stoppedRiff0
           || how == Damage::stoppedAiff;
}

// Whether a fixture that holds every sample still gets a warning: a chained
// Ogg (only its first stream is rendered), and a file whose writer stopped
// (it was read to its end on a guess).
bool warnedOf (Damage how)
{
    return how == Damage::followedByASecondStream || how == Damage::stoppedRiff36 || how == Damage::stoppedRiff0 || how == Damage::stoppedAiff;
}

// The block size of JUCE's FLAC writer, and the first frame each FLAC fixture loses.
constexpr int flacBlock = 4096;
int firstLostFrame (Damage how) { return how == Damage::frameLostMidway ? 17 : 1; }

struct AudioFixture
{
    const char* name;
    double rate;
    int channels, bits, length;
    Damage damage = Damage::none;
};

const AudioFixture audioFixtures[] = {
    { "voice.wav", 48000.0, 1, 24, 12000 },
    { "stereo.wav", 44100.0, 2, 16, 10000 },
    { "voice.aiff", 22050.0, 1, 16, 5000 },
    { "voice.flac", 32000.0, 1, 16, 8000 },
    { "low.wav", 4000.0, 1, 16, 4000 },
    { "cut.wav", 48000.0, 1, 16, 144000, Damage::cutToAThird },
    { "cut.aiff", 44100.0, 1, 16, 132300, Damage::cutToAThird },
    { "cut.flac", 48000.0, 1, 16, 144000, Damage::cutToAThird },
    { "mid.flac", 48000.0, 1, 16, 144000, Damage::middleScrambled },
    { "voice.ogg", 44100.0, 1, 16, 44100 },
    { "stereo.ogg", 48000.0, 2, 16, 48000 },
    { "mid.ogg", 44100.0, 1, 16, 132300, Damage::middleScrambled },
    { "cut.ogg", 44100.0, 1, 16, 441000, Damage::cutToAThird },
    { "headless.ogg", 44100.0, 1, 16, 132300, Damage::cutInFirstAudioPage },
    { "first.ogg", 44100.0, 1, 16, 220500, Damage::firstAudioPageScrambled },
    { "chain.ogg", 44100.0, 1, 16, 88200, Damage::followedByASecondStream },
    { "voice.rf64", 48000.0, 1, 16, 24000 },
    { "cut.rf64", 48000.0, 1, 16, 144000, Damage::cutToAThird },
    { "broadcast.wav", 48000.0, 1, 24, 12000 }, // bext and iXML chunks before the data
    { "voice.mp3", 44100.0, 1, 16, 44100 },
    { "promise.wav", 48000.0, 1, 16, 48000, Damage::promisesGigabytes },
    { "channels.aiff", 44100.0, 1, 16, 1000, Damage::channelCount32768 },
    { "fast.wav", 2400001.0, 1, 16, 2400 },
    { "ffmpeg.wav", 44100.0, 1, 16, 22050, Damage::pipedByFfmpeg },
    { "ffmpeg.rf64", 48000.0, 2, 16, 24000, Damage::pipedByFfmpeg },
    { "ffmpeg.aiff", 44100.0, 1, 16, 22050, Damage::pipedByFfmpeg },
    { "gstreamer.wav", 44100.0, 1, 16, 22050, Damage::pipedByGStreamer },
    { "arecord.wav", 48000.0, 2, 16, 24000, Damage::pipedByArecord },
    { "sox.wav", 48000.0, 3, 24, 16001, Damage::pipedBySox },
    { "sox.aiff", 44100.0, 3, 24, 16001, Damage::pipedBySox },
    { "stopped.wav", 44100.0, 1, 16, 44100, Damage::stoppedRiff36 },
    { "stopped0.wav", 48000.0, 2, 24, 24000, Damage::stoppedRiff0 },
    { "stopped.aiff", 44100.0, 2, 16, 44100, Damage::stoppedAiff },
    { "emptylist.wav", 44100.0, 1, 16, 1000, Damage::emptyDataThenList },
    { "cut42.wav", 44100.0, 1, 16, 1000, Damage::cutAt42 },
    { "cut44.wav", 44100.0, 1, 16, 1000, Damage::cutAt44 },
    { "cut45.wav", 44100.0, 1, 16, 1000, Damage::cutAt45 },
    { "meta.flac", 44100.0, 1, 16, 44100, Damage::cutAfterMetadata },
    { "lost.flac", 48000.0, 1, 16, 144000, Damage::frameLostMidway },
    { "lost3.flac", 48000.0, 2, 16, 48000, Damage::framesLostNearTheStart },
};

// The first byte after `tag` in `bytes`.
size_t after (const std::string& bytes, const char* tag)
{
    const auto at = bytes.find (tag);
    EXPECT_NE (at, std::string::npos) << tag;
    return at + 4;
}

// Where each Ogg page begins (its capture pattern), with the granule position
// (the stream's sample count) at its end: fixture arithmetic for the tests.
std::vector<std::pair<size_t, std::int64_t>> oggPages (const std::string& bytes)
{
    std::vector<std::pair<size_t, std::int64_t>> pages;
    for (auto at = bytes.find ("OggS"); at != std::string::npos && at + 14 <= bytes.size(); at = bytes.find ("OggS", at + 1))
    {
        std::int64_t granule = 0;
        std::memcpy (&granule, bytes.data() + at + 6, 8); // little-endian, as is this machine
        pages.emplace_back (at, granule);
    }
    return pages;
}

// The first Ogg page after the headers: the first whose granule position is not 0.
size_t firstAudioPage (const std::string& bytes)
{
    for (const auto& [at, granule] : oggPages (bytes))
        if (granule != 0)
            return at;
    ADD_FAILURE() << "no audio page";
    return 0;
}

void writeAudio (const fs::path& path, double rate, int channels, int bits, int length);

// A 32-bit size in a chunk header: little-endian in RIFF and RF64, big-endian in AIFF.
void putSize (std::string& bytes, size_t at, std::uint32_t size, bool bigEndian)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + static_cast<size_t> (i)] = static_cast<char> (size >> (bigEndian ? 24 - 8 * i : 8 * i));
}

// Where each frame of a FLAC file begins, in bytes, with its first sample number, as libFLAC reads them.
std::vector<std::pair<size_t, std::uint64_t>> flacFrames (const fs::path& path)
{
    struct Frames
    {
        std::vector<std::pair<size_t, std::uint64_t>> list;
        FLAC__uint64 position = 0;
    } frames;
    auto* decoder = FLAC__stream_decoder_new();
    const auto write = [] (const FLAC__StreamDecoder* d, const FLAC__Frame* frame, const FLAC__int32* const*, void* client)
    {
        auto& f = *static_cast<Frames*> (client);
        f.list.emplace_back (static_cast<size_t> (f.position), frame->header.number.sample_number);
        FLAC__stream_decoder_get_decode_position (d, &f.position);
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    };
    const auto metadata = [] (const FLAC__StreamDecoder* d, const FLAC__StreamMetadata*, void* client)
    { FLAC__stream_decoder_get_decode_position (d, &static_cast<Frames*> (client)->position); };
    const auto error = [] (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*) { ADD_FAILURE() << "a damaged FLAC fixture"; };
    FLAC__stream_decoder_set_metadata_respond_all (decoder);
    FLAC__stream_decoder_init_file (decoder, path.c_str(), write, metadata, error, &frames);
    FLAC__stream_decoder_process_until_end_of_stream (decoder);
    FLAC__stream_decoder_delete (decoder);
    return frames.list;
}

void damage (const fs::path& path, Damage how, int channels, int bits)
{
    auto bytes = readBytes (path);
    const bool aiff = bytes.rfind ("FORM", 0) == 0, rf64 = bytes.rfind ("RF64", 0) == 0;
    const auto frameBytes = static_cast<std::uint32_t> (channels * bits / 8);
    // The size fields of the RIFF (or FORM) chunk, of the data (or SSND) chunk, and AIFF's frame count.
    constexpr size_t formSize = 4;
    const auto dataSize = [&] { return after (bytes, aiff ? "SSND" : "data"); };
    const auto commFrames = [&] { return after (bytes, "COMM") + 6; };
    switch (how)
    {
        case Damage::none: return;
        case Damage::pipedByFfmpeg:
            if (rf64)
            {
                std::fill_n (bytes.begin() + static_cast<std::ptrdiff_t> (after (bytes, "ds64") + 4), 24, '\0');
                putSize (bytes, dataSize(), 0xffffffffu, false);
            }
            else
            {
                putSize (bytes, formSize, aiff ? 0u : 0xffffffffu, aiff);
                putSize (bytes, dataSize(), aiff ? 0u : 0xffffffffu, aiff);
                if (aiff)
                    putSize (bytes, commFrames(), 0, true);
            }
            break;
        case Damage::pipedByGStreamer:
            putSize (bytes, formSize, 0x7fff0024u, false);
            putSize (bytes, dataSize(), 0x7fff0000u, false);
            bytes += std::string ("LIST\x04\0\0\0INFO", 12);
            break;
        case Damage::pipedByArecord: putSize (bytes, dataSize(), 0x80000000u, false); break;
        case Damage::pipedBySox:
            if (aiff)
            {
                putSize (bytes, commFrames(), 0x7f000000u / frameBytes, true);
                putSize (bytes, dataSize(), 0x7f000000u / frameBytes * frameBytes + 8, true);
            }
            else
                putSize (bytes, dataSize(), 0x7ffff000u / frameBytes * frameBytes, false);
            break;
        case Damage::stoppedRiff36:
            putSize (bytes, formSize, 36, false);
            putSize (bytes, dataSize(), 0, false);
            break;
        case Damage::stoppedRiff0:
            putSize (bytes, formSize, 0, false);
            putSize (bytes, dataSize(), 0, false);
            break;
        case Damage::stoppedAiff:
            putSize (bytes, commFrames(), 0, true);
            putSize (bytes, dataSize(), 8, true);
            break;
        case Damage::emptyDataThenList:
        {
            const std::string list ("LIST\x1a\0\0\0INFOISFT\x0e\0\0\0Lavf59.27.100\0", 34);
            bytes.resize (dataSize() + 4);
            putSize (bytes, dataSize(), 0, false);
            bytes += list;
            putSize (bytes, formSize, static_cast<std::uint32_t> (bytes.size() - 8), false);
            break;
        }
        case Damage::cutAt42: bytes.resize (dataSize() + 2); break;
        case Damage::cutAt44: bytes.resize (dataSize() + 4); break;
        case Damage::cutAt45: bytes.resize (dataSize() + 5); break;
        case Damage::cutAfterMetadata: bytes.resize (flacFrames (path).front().first); break;
        case Damage::frameLostMidway:
        case Damage::framesLostNearTheStart:
        {
            const auto frames = flacFrames (path);
            const auto first = static_cast<size_t> (firstLostFrame (how));
            const size_t count = how == Damage::frameLostMidway ? 1 : 3;
            ASSERT_GT (frames.size(), first + count);
            ASSERT_EQ (frames[first].second, first * flacBlock) << "the fixture's frames are not of " << flacBlock << " samples";
            bytes.erase (frames[first].first, frames[first + count].first - frames[first].first);
            break;
        }
        case Damage::cutInFirstAudioPage: bytes.resize (firstAudioPage (bytes) + 100); break;
        case Damage::firstAudioPageScrambled:
        {
            const auto page = firstAudioPage (bytes);
            for (size_t i = page + 100; i < page + 300; ++i)
                bytes[i] = static_cast<char> (bytes[i] ^ 0x5a);
            break;
        }
        case Damage::followedByASecondStream:
        {
            const auto second = path.parent_path() / "second-stream.ogg";
            writeAudio (second, 44100.0, 1, 16, 132300);
            bytes += readBytes (second);
            fs::remove (second);
            break;
        }
        case Damage::cutToAThird: bytes.resize (bytes.size() / 3); break;
        case Damage::middleScrambled:
            for (size_t i = bytes.size() / 2; i < bytes.size() / 2 + 200; ++i)
                bytes[i] = static_cast<char> (bytes[i] ^ 0x5a);
            break;
        case Damage::promisesGigabytes:
            for (int i = 0; i < 4; ++i)
                bytes[after (bytes, "data") + static_cast<size_t> (i)] = static_cast<char> (i == 0 ? 0x00 : 0xff);
            break;
        case Damage::channelCount32768: // AIFF: the count is big-endian, right after the COMM chunk's size
            bytes[after (bytes, "COMM") + 4] = static_cast<char> (0x80);
            bytes[after (bytes, "COMM") + 5] = 0;
            break;
    }
    writeBytes (path, bytes);
}

// What JUCE does not write: RF64 (below 4 GiB) and MP3, through libsndfile.
void writeWithLibsndfile (const fs::path& path, int format, double rate, const juce::AudioBuffer<float>& buffer)
{
    SF_INFO info {};
    info.samplerate = static_cast<int> (rate);
    info.channels = buffer.getNumChannels();
    info.format = format;
    SNDFILE* file = sf_open (path.c_str(), SFM_WRITE, &info);
    ASSERT_NE (file, nullptr) << sf_strerror (nullptr);
    std::vector<float> interleaved (static_cast<size_t> (buffer.getNumSamples() * buffer.getNumChannels()));
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            interleaved[static_cast<size_t> (i * buffer.getNumChannels() + c)] = buffer.getSample (c, i);
    EXPECT_EQ (sf_writef_float (file, interleaved.data(), buffer.getNumSamples()), buffer.getNumSamples());
    sf_close (file);
}

// Noise at half scale, a different signal in each channel.
void writeAudio (const fs::path& path, double rate, int channels, int bits, int length)
{
    const auto extension = path.extension().string();
    std::unique_ptr<juce::AudioFormat> format;
    if (extension == ".aiff")
        format = std::make_unique<juce::AiffAudioFormat>();
    else if (extension == ".flac")
        format = std::make_unique<juce::FlacAudioFormat>();
    else if (extension == ".ogg")
        format = std::make_unique<juce::OggVorbisAudioFormat>();
    else
        format = std::make_unique<juce::WavAudioFormat>();

    juce::AudioBuffer<float> buffer (channels, length);
    for (int c = 0; c < channels; ++c)
    {
        const auto noise = testSignals::noise (static_cast<size_t> (length), 100u + static_cast<unsigned> (c));
        for (int i = 0; i < length; ++i)
            buffer.setSample (c, i, 0.5f * noise[static_cast<size_t> (i)]);
    }

    if (extension == ".rf64" || extension == ".mp3")
        return writeWithLibsndfile (path, extension == ".mp3" ? SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III : SF_FORMAT_RF64 | SF_FORMAT_PCM_16,
                                    rate, buffer);

    // A broadcast WAV, as recorders write it: bext and iXML chunks before the data.
    juce::StringPairArray metadata;
    if (path.filename() == "broadcast.wav")
    {
        metadata.set (juce::WavAudioFormat::bwavDescription, "take 3");
        metadata.set (juce::WavAudioFormat::bwavOriginator, "a field recorder");
        metadata.set (juce::WavAudioFormat::aswgProject, "Vantrel");
    }

    auto stream = std::make_unique<juce::FileOutputStream> (juce::File (path.string()));
    ASSERT_TRUE (stream->openedOk());
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format->createWriterFor (stream.get(), rate, static_cast<unsigned> (channels), bits, metadata, 0));
    ASSERT_NE (writer, nullptr);
    stream.release();
    ASSERT_TRUE (writer->writeFromAudioSampleBuffer (buffer, 0, length));
}

void makeFixture (const fs::path& folder, const std::string& name)
{
    const auto path = folder / name;
    for (const auto& audio : audioFixtures)
        if (name == audio.name)
        {
            writeAudio (path, audio.rate, audio.channels, audio.bits, audio.length);
            return damage (path, audio.damage, audio.channels, audio.bits);
        }

    if (name == "old.wav")
        writeBytes (path, "an earlier render, which must survive\n");
    else if (name == "text.wav")
        writeBytes (path, "these are words, not audio\n");
    else if (name == "empty.wav")
        writeBytes (path, "");
    else if (name == "channels.wav") // its header gives 61746 channels, which JUCE read as -3790
        writeBytes (path, std::string ("RIFF\xf2\x03\0\0WAVEfmt \x12\0\0\0\x03\0\x32\xf1\0\x40\x1f\0\0\0\x7d\0\0\x04\0"
                                       "\x20\x01\0\0\x03\0\0\0fact\x04\xda\x1d\x3f\x1a", 52));
    else if (name == "protected.wav")
    {
        writeBytes (path, "an earlier render, write-protected\n");
        fs::permissions (path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    }
    else if (name == "link.wav")
        fs::create_symlink ("voice.wav", path);
    else if (name == "hard.wav")
        fs::create_hard_link (folder / "voice.wav", path);
    else if (name == "dangling.wav")
        fs::create_symlink ("missing.wav", path);
    else if (name == "fifo.wav")
    {
        ASSERT_EQ (mkfifo (path.c_str(), 0644), 0);
    }
    else
        fs::create_directories (path); // any other name is a folder
}

struct Case
{
    const char* name;
    std::vector<std::string> args; // "{dir}" stands for the case's folder
    std::vector<std::string> before;
    int status;
    std::string message;
    std::string rendered {};    // the one file that must hold a new render afterwards
    std::string runIn {};       // a folder inside the case's folder to run in
    bool withPlugin = true;     // --plugin names the built module; else the tool looks in HOME
    rlim_t fileSizeLimit = RLIM_INFINITY;
};

void PrintTo (const Case& c, std::ostream* os) { *os << c.name; }

const Case cases[] = {
    // What a first run does.
    { "MonoWav", { "--in", "voice.wav", "--out", "out.wav" }, { "voice.wav" }, 0, "Rendered 0.3 s (12000 samples)", "out.wav" },
    { "NoInputRendersTheTestSignal", { "--out", "out.wav" }, {}, 0, "the built-in test signal", "out.wav" },
    { "OptionsWithEquals", { "--in=voice.wav", "--out=out.wav", "--mode=.6" }, { "voice.wav" }, 0, "Mode 3", "out.wav" },
    { "StereoIsMixedToMono", { "--in", "stereo.wav", "--out", "out.wav" }, { "stereo.wav" }, 0,
      "rendering the mono mix of its 2 channels (their average)", "out.wav" },
    { "Aiff", { "--in", "voice.aiff", "--out", "out.wav" }, { "voice.aiff" }, 0, "AIFF, 1 channel, 22050 Hz", "out.wav" },
    { "Flac", { "--in", "voice.flac", "--out", "out.wav" }, { "voice.flac" }, 0, "FLAC, 1 channel, 32000 Hz", "out.wav" },
    { "OggVorbis", { "--in", "voice.ogg", "--out", "out.wav" }, { "voice.ogg" }, 0, "Ogg Vorbis, 1 channel, 44100 Hz", "out.wav" },
    { "OggVorbisStereo", { "--in", "stereo.ogg", "--out", "out.wav" }, { "stereo.ogg" }, 0, "Ogg Vorbis, 2 channels, 48000 Hz", "out.wav" },
    { "Rf64", { "--in", "voice.rf64", "--out", "out.wav" }, { "voice.rf64" }, 0, "RF64, 1 channel, 48000 Hz, 0.5 s", "out.wav" },
    { "BroadcastWav", { "--in", "broadcast.wav", "--out", "out.wav" }, { "broadcast.wav" }, 0, "WAV, 1 channel, 48000 Hz, 0.3 s",
      "out.wav" },
    { "RelativePathsFromTheWorkingFolder", { "--in", "../voice.wav", "--out", "out.wav" }, { "voice.wav", "sub" }, 0,
      "Rendered", "sub/out.wav", "sub" },
    { "ReplacesAnOldOutput", { "--in", "voice.wav", "--out", "old.wav" }, { "voice.wav", "old.wav" }, 0, "Rendered", "old.wav" },
    { "OutputThroughALinkReplacesItsTarget", { "--in", "stereo.wav", "--out", "link.wav" }, { "stereo.wav", "voice.wav", "link.wav" },
      0, "Rendered", "voice.wav" },

    // Ordinary number forms.
    { "ValueQuarter", { "--in", "voice.wav", "--out", "out.wav", "--mode", "0.25" }, { "voice.wav" }, 0, "Mode 1,", "out.wav" },
    { "ValueLeadingPoint", { "--in", "voice.wav", "--out", "out.wav", "--timing", ".5" }, { "voice.wav" }, 0, "Timing 25 ms", "out.wav" },
    { "ValueOne", { "--in", "voice.wav", "--out", "out.wav", "--pitch", "1" }, { "voice.wav" }, 0, "Pitch 10 cent", "out.wav" },
    { "ValueExponent", { "--in", "voice.wav", "--out", "out.wav", "--mode", "2.5e-1" }, { "voice.wav" }, 0, "Mode 1,", "out.wav" },
    { "ValueZeroAndPlus", { "--in", "voice.wav", "--out", "out.wav", "--phase", "0", "--pitch", "+0.5" }, { "voice.wav" }, 0,
      "Pitch 5 cent, Phase Normal", "out.wav" },

    // Mistakes in the arguments: nothing is read or written.
    { "Typo", { "--mdoe", "0.9", "--in", "voice.wav", "--out", "old.wav" }, { "voice.wav", "old.wav" }, 2,
      "unknown option --mdoe (did you mean --mode?)" },
    { "OptionWithoutValueAtTheEnd", { "--in", "voice.wav", "--out", "old.wav", "--phase" }, { "voice.wav", "old.wav" }, 2,
      "--phase needs a number from 0 to 1" },
    { "OptionWithoutValueBeforeAnother", { "--in", "--out", "old.wav" }, { "old.wav" }, 2, "--in needs a file name" },
    { "TwoPoints", { "--in", "voice.wav", "--out", "old.wav", "--mode", "0.5.5" }, { "voice.wav", "old.wav" }, 2,
      "--mode takes a number from 0 to 1, not \"0.5.5\"" },
    { "Letters", { "--in", "voice.wav", "--out", "old.wav", "--timing", "abc" }, { "voice.wav", "old.wav" }, 2, "not \"abc\"" },
    { "TrailingLetter", { "--in", "voice.wav", "--out", "old.wav", "--pitch", "0.5x" }, { "voice.wav", "old.wav" }, 2, "not \"0.5x\"" },
    { "AboveOne", { "--out", "old.wav", "--mode", "1.5" }, { "old.wav" }, 2, "--mode takes a number from 0 to 1, not \"1.5\"" },
    { "BelowZero", { "--out", "old.wav", "--mode", "-0.1" }, { "old.wav" }, 2, "not \"-0.1\"" },
    { "NotANumber", { "--out", "old.wav", "--mode", "nan" }, { "old.wav" }, 2, "not \"nan\"" },
    { "Hexadecimal", { "--out", "old.wav", "--mode", "0x1p-1" }, { "old.wav" }, 2, "not \"0x1p-1\"" },
    { "LeadingSpace", { "--out", "old.wav", "--mode", " 0.5" }, { "old.wav" }, 2, "not \" 0.5\"" },
    { "EmptyValue", { "--out", "old.wav", "--mode=" }, { "old.wav" }, 2, "not \"\"" },
    { "GivenTwice", { "--out", "old.wav", "--mode", "0.1", "--mode", "0.2" }, { "old.wav" }, 2, "--mode is given more than once" },
    { "Positional", { "voice.wav", "--out", "old.wav" }, { "voice.wav", "old.wav" }, 2, "unexpected argument \"voice.wav\"" },
    { "NoOutput", { "--in", "voice.wav" }, { "voice.wav" }, 2, "--out is missing" },
    { "OutputNotWav", { "--in", "voice.wav", "--out", "voice.flac" }, { "voice.wav", "voice.flac" }, 2, "--out must name a .wav file" },
    { "Help", { "--help" }, {}, 0, "usage: vantrel_render --out FILE.wav" },
    { "HelpWinsOverMistakes", { "--mdoe", "-h" }, {}, 0, "usage: vantrel_render" },
    { "HelpGivesEachDefaultWithItsMeaning", { "--help" }, {}, 0, "Mode 1 (mode 4), Timing 0.2 (15 ms), Pitch 0.4 (3 cent),\n" },
    { "PhaseLineSaysWhatTheRenderDoes", { "--in", "voice.wav", "--out", "out.wav", "--phase", "0.7" }, { "voice.wav" }, 0,
      "Phase Inverted", "out.wav" },

    // The output: never a folder, never the input, never half a file.
    { "OutputIsAFolder", { "--in", "voice.wav", "--out", "folder.wav" }, { "voice.wav", "folder.wav" }, 1, "\"folder.wav\" is a folder" },
    { "OutputIsTheInput", { "--in", "voice.wav", "--out", "voice.wav" }, { "voice.wav" }, 1, "is the input file itself" },
    { "OutputIsTheInputByAbsolutePath", { "--in", "voice.wav", "--out", "{dir}/sub/../voice.wav" }, { "voice.wav", "sub" }, 1,
      "is the input file itself" },
    { "OutputIsTheInputThroughALink", { "--in", "voice.wav", "--out", "link.wav" }, { "voice.wav", "link.wav" }, 1,
      "is the input file itself" },
    { "InputIsALinkToTheOutput", { "--in", "link.wav", "--out", "voice.wav" }, { "voice.wav", "link.wav" }, 1,
      "is the input file itself" },
    { "OutputIsTheInputThroughAHardLink", { "--in", "hard.wav", "--out", "voice.wav" }, { "voice.wav", "hard.wav" }, 1,
      "is the input file itself" },
    { "OutputInAMissingFolder", { "--in", "voice.wav", "--out", "gone/out.wav" }, { "voice.wav" }, 1,
      "the folder \"gone\" does not exist" },
    { "OutputIsALinkToNothing", { "--in", "voice.wav", "--out", "dangling.wav" }, { "voice.wav", "dangling.wav" }, 1,
      "\"dangling.wav\" is a symbolic link to a file that does not exist" },
    { "OutputIsNotARegularFile", { "--in", "voice.wav", "--out", "fifo.wav" }, { "voice.wav", "fifo.wav" }, 1, "is not a regular file" },
    { "OutputIsWriteProtected", { "--in", "voice.wav", "--out", "protected.wav" }, { "voice.wav", "protected.wav" }, 1,
      "\"protected.wav\" is write-protected" },
    { "FailedWriteKeepsTheOldOutput", { "--in", "stereo.wav", "--out", "old.wav" }, { "stereo.wav", "old.wav" }, 1,
      "cannot write", {}, {}, true, 20000 },

    // Inputs that cannot be rendered.
    { "MissingInput", { "--in", "missing.wav", "--out", "old.wav" }, { "old.wav" }, 1, "\"missing.wav\" does not exist" },
    { "TextNamedWav", { "--in", "text.wav", "--out", "old.wav" }, { "text.wav", "old.wav" }, 1,
      "\"text.wav\" is not an audio file that vantrel_render reads (it reads WAV, AIFF, FLAC and Ogg Vorbis)" },
    { "Mp3", { "--in", "voice.mp3", "--out", "old.wav" }, { "voice.mp3", "old.wav" }, 1,
      "\"voice.mp3\" is MPEG audio (MPEG Layer III), which vantrel_render does not read" },
    { "EmptyInput", { "--in", "empty.wav", "--out", "old.wav" }, { "empty.wav", "old.wav" }, 1, "\"empty.wav\" is empty" },
    { "InputIsAFolder", { "--in", "folder", "--out", "old.wav" }, { "folder", "old.wav" }, 1, "\"folder\" is a folder, not an audio file" },
    { "DamagedChannelCountWav", { "--in", "channels.wav", "--out", "old.wav" }, { "channels.wav", "old.wav" }, 1,
      "\"channels.wav\" is damaged or not readable audio" },
    { "DamagedChannelCountAiff", { "--in", "channels.aiff", "--out", "old.wav" }, { "channels.aiff", "old.wav" }, 1,
      "\"channels.aiff\" is damaged or not readable audio" },

    // Inputs that end before their header says, or are damaged partway: what
    // comes before, and a word on it.
    { "CutWav", { "--in", "cut.wav", "--out", "out.wav" }, { "cut.wav" }, 0,
      "\"cut.wav\" ends before its header says: it holds 1.0 s (", "out.wav" },
    { "CutAiff", { "--in", "cut.aiff", "--out", "out.wav" }, { "cut.aiff" }, 0,
      "\"cut.aiff\" ends before its header says: it holds 1.0 s (", "out.wav" },
    { "CutFlac", { "--in", "cut.flac", "--out", "out.wav" }, { "cut.flac" }, 0,
      "\"cut.flac\" ends before its header says, or is damaged there (flac decoder lost sync): it holds ", "out.wav" },
    { "DamagedInTheMiddle", { "--in", "mid.flac", "--out", "out.wav" }, { "mid.flac" }, 0,
      "\"mid.flac\" ends before its header says, or is damaged there (", "out.wav" },
    { "CutRf64", { "--in", "cut.rf64", "--out", "out.wav" }, { "cut.rf64" }, 0,
      "\"cut.rf64\" ends before its header says: it holds 1.0 s (", "out.wav" },
    { "CutOgg", { "--in", "cut.ogg", "--out", "out.wav" }, { "cut.ogg" }, 0,
      "\"cut.ogg\" ends before its Ogg stream does (it is cut short or damaged): it holds ", "out.wav" },
    { "OggDamagedPartway", { "--in", "mid.ogg", "--out", "out.wav" }, { "mid.ogg" }, 0,
      "\"mid.ogg\" is damaged partway (a page of its Ogg stream is damaged or missing): it holds ", "out.wav" },
    { "OggCutBeforeAnyAudio", { "--in", "headless.ogg", "--out", "old.wav" }, { "headless.ogg", "old.wav" }, 1,
      "\"headless.ogg\" holds no audio that can be read (the file ends before its Ogg stream does); nothing was written" },
    { "OggDamagedInItsFirstAudioPage", { "--in", "first.ogg", "--out", "old.wav" }, { "first.ogg", "old.wav" }, 1,
      "\"first.ogg\" holds no audio that can be read (a page of its Ogg stream is damaged or missing)" },
    { "ChainedOggRendersTheFirstStreamAndSaysSo", { "--in", "chain.ogg", "--out", "out.wav" }, { "chain.ogg" }, 0,
      "\"chain.ogg\" holds 2 Ogg streams, and vantrel_render reads only the first: the rest of the file is not in the render.",
      "out.wav" },
    { "HeaderPromisesGigabytes", { "--in", "promise.wav", "--out", "out.wav" }, { "promise.wav" }, 0,
      "it holds 1.0 s (48000 samples), its header promises 12:25:39 (2147483520 samples)", "out.wav" },
    { "RateTooLowForTheFilters", { "--in", "low.wav", "--out", "old.wav" }, { "low.wav", "old.wav" }, 1,
      "\"low.wav\" has a sample rate of 4000 Hz; Vantrel renders at rates from 8000 Hz to 2.4 MHz" },
    { "RateTooHighInWholeHertz", { "--in", "fast.wav", "--out", "old.wav" }, { "fast.wav", "old.wav" }, 1,
      "\"fast.wav\" has a sample rate of 2400001 Hz; Vantrel renders at rates from 8000 Hz to 2.4 MHz" },

    // Files whose header gives no length: every whole frame to the end of the
    // file (or to the chunks appended after the samples), with a warning only
    // where the writer stopped before it filled in the sizes.
    { "PipedWavFromFfmpeg", { "--in", "ffmpeg.wav", "--out", "out.wav" }, { "ffmpeg.wav" }, 0,
      "WAV, 1 channel, 44100 Hz, 0.5 s (its header gives no length: read to the end of the file)", "out.wav" },
    { "PipedRf64FromFfmpeg", { "--in", "ffmpeg.rf64", "--out", "out.wav" }, { "ffmpeg.rf64" }, 0,
      "RF64, 2 channels, 48000 Hz, 0.5 s (its header gives no length: read to the end of the file)", "out.wav" },
    { "PipedAiffFromFfmpeg", { "--in", "ffmpeg.aiff", "--out", "out.wav" }, { "ffmpeg.aiff" }, 0,
      "AIFF, 1 channel, 44100 Hz, 0.5 s (its header gives no length: read to the end of the file)", "out.wav" },
    { "PipedWavFromGStreamerEndsBeforeTheChunkAfterItsSamples", { "--in", "gstreamer.wav", "--out", "out.wav" }, { "gstreamer.wav" }, 0,
      "Rendered 0.5 s (22050 samples)", "out.wav" },
    { "PipedWavFromArecord", { "--in", "arecord.wav", "--out", "out.wav" }, { "arecord.wav" }, 0, "Rendered 0.5 s (24000 samples)",
      "out.wav" },
    { "PipedWavFromSox", { "--in", "sox.wav", "--out", "out.wav" }, { "sox.wav" }, 0, "Rendered 0.3 s (16001 samples)", "out.wav" },
    { "PipedAiffFromSox", { "--in", "sox.aiff", "--out", "out.wav" }, { "sox.aiff" }, 0, "Rendered 0.4 s (16001 samples)", "out.wav" },
    { "StoppedWav", { "--in", "stopped.wav", "--out", "out.wav" }, { "stopped.wav" }, 0,
      "Warning: \"stopped.wav\" gives no length in its header (its writer stopped before it filled in the sizes), so it was read "
      "to the end of the file: it holds 1.0 s (44100 samples).",
      "out.wav" },
    { "StoppedWavWithRiffSizeZero", { "--in", "stopped0.wav", "--out", "out.wav" }, { "stopped0.wav" }, 0,
      "Warning: \"stopped0.wav\" gives no length in its header", "out.wav" },
    { "StoppedAiff", { "--in", "stopped.aiff", "--out", "out.wav" }, { "stopped.aiff" }, 0,
      "Warning: \"stopped.aiff\" gives no length in its header", "out.wav" },

    // Nothing to render: refused, and the old output stays.
    { "EmptyDataChunkThenAListChunk", { "--in", "emptylist.wav", "--out", "old.wav" }, { "emptylist.wav", "old.wav" }, 1,
      "\"emptylist.wav\" holds no audio that can be read (its audio data is empty); nothing was written" },
    { "WavCutInsideItsDataChunkHeader", { "--in", "cut42.wav", "--out", "old.wav" }, { "cut42.wav", "old.wav" }, 1,
      "\"cut42.wav\" holds no audio that can be read (the file ends before its audio begins); nothing was written" },
    { "WavCutRightAfterItsDataChunkHeader", { "--in", "cut44.wav", "--out", "old.wav" }, { "cut44.wav", "old.wav" }, 1,
      "\"cut44.wav\" holds no audio that can be read (the file ends before its audio begins)" },
    { "WavCutInsideItsFirstFrame", { "--in", "cut45.wav", "--out", "old.wav" }, { "cut45.wav", "old.wav" }, 1,
      "\"cut45.wav\" holds no audio that can be read (the file ends before its audio begins)" },
    { "FlacCutRightAfterItsMetadata", { "--in", "meta.flac", "--out", "old.wav" }, { "meta.flac", "old.wav" }, 1,
      "\"meta.flac\" holds no audio that can be read (the file ends before its audio begins)" },

    // FLAC frames removed whole: libFLAC's silence in their place is not rendered.
    { "FlacWithAFrameLostMidway", { "--in", "lost.flac", "--out", "out.wav" }, { "lost.flac" }, 0,
      "Warning: \"lost.flac\" is damaged partway (FLAC frames are missing): it holds 1.5 s (69632 samples) before the damage",
      "out.wav" },
    { "FlacWithFramesLostNearTheStart", { "--in", "lost3.flac", "--out", "out.wav" }, { "lost3.flac" }, 0,
      "is damaged partway (FLAC frames are missing): it holds 0.1 s (4096 samples) before the damage", "out.wav" },

    // The plug-in.
    { "PluginNotInstalled", { "--in", "voice.wav", "--out", "old.wav" }, { "voice.wav", "old.wav" }, 1,
      "Vantrel is not installed in", {}, {}, false },
    { "PluginMissing", { "--plugin", "nowhere.vst3", "--in", "voice.wav", "--out", "old.wav" }, { "voice.wav", "old.wav" }, 1,
      "there is no VST3 module at \"nowhere.vst3\"", {}, {}, false },
};

class RenderToolCase : public testing::TestWithParam<Case>
{
};

// How many samples sox decodes from `input`: what the file holds, by a reader of its own.
juce::int64 soxSamples (const fs::path& input, const fs::path& scratch)
{
    const auto raw = scratch / "decoded.f32";
    Process sox ("/usr/bin/sox", { input.string(), "-t", "f32", raw.string() }, scratch, scratch, scratch / "sox-decode-log");
    sox.finish();
    std::error_code error;
    const auto bytes = fs::file_size (raw, error);
    EXPECT_FALSE (error) << "sox decoded nothing from " << input << ":\n" << sox.output;
    return error ? -1 : static_cast<juce::int64> (bytes / 4);
}

struct Expected
{
    double rate;
    juce::int64 minLength, maxLength;
};

// The case's --in, or empty.
std::string inputOf (const Case& c)
{
    std::string input;
    for (size_t i = 0; i < c.args.size(); ++i)
    {
        if (c.args[i] == "--in" && i + 1 < c.args.size())
            input = c.args[i + 1];
        else if (c.args[i].rfind ("--in=", 0) == 0)
            input = c.args[i].substr (5);
    }
    return input;
}

const AudioFixture* fixtureOf (const Case& c)
{
    const auto name = fs::path (inputOf (c)).filename().string();
    for (const auto& audio : audioFixtures)
        if (name == audio.name)
            return &audio;
    return nullptr;
}

// The rate and length a render of the case's input must have: the fixture's;
// for a cut fixture what sox reads of it; for a chained Ogg its first stream;
// for an Ogg damaged in the middle, up to the end of its last page before the
// damage; for a FLAC, something, but nothing from the damage on (about half
// the file's bytes).
Expected expectedFormat (const Case& c, const fs::path& folder, const fs::path& scratch)
{
    const auto input = inputOf (c);
    if (input.empty())
        return { 48000.0, 192000, 192000 }; // the built-in test signal
    const auto* audio = fixtureOf (c);
    if (audio == nullptr)
        return { 0.0, 0, 0 };
    if (holdsEverySample (audio->damage))
        return { audio->rate, audio->length, audio->length };
    if (audio->damage == Damage::frameLostMidway || audio->damage == Damage::framesLostNearTheStart)
        return { audio->rate, firstLostFrame (audio->damage) * flacBlock, firstLostFrame (audio->damage) * flacBlock };
    if (audio->damage == Damage::middleScrambled && fs::path (input).extension() == ".ogg")
    {
        // The damage begins in the middle, in the last page that starts before it.
        const auto bytes = readBytes (folder / c.runIn / input);
        std::int64_t intact = 0, damagedPage = 0;
        for (const auto& [at, granule] : oggPages (bytes))
            if (at <= bytes.size() / 2)
            {
                intact = damagedPage;
                damagedPage = granule;
            }
        return { audio->rate, intact, intact };
    }
    if (audio->damage == Damage::middleScrambled)
        return { audio->rate, 1, audio->length / 2 };
    const auto held = soxSamples (folder / c.runIn / input, scratch);
    return { audio->rate, held, held };
}

TEST_P (RenderToolCase, ExitStatusMessageAndFiles)
{
    const auto& c = GetParam();
    TempFolder root;
    const auto folder = root.path / "case";
    fs::create_directories (folder);
    fs::create_directories (root.path / "home");
    for (const auto& name : c.before)
        makeFixture (folder, name);
    const auto before = snapshot (folder);

    std::vector<std::string> args;
    if (c.withPlugin)
        args = { "--plugin", bundle };
    for (auto arg : c.args)
    {
        if (const auto at = arg.find ("{dir}"); at != std::string::npos)
            arg.replace (at, 5, folder.string());
        args.push_back (arg);
    }

    Process run (tool, args, folder / c.runIn, root.path / "home", root.path / "log", c.fileSizeLimit);
    const int status = run.finish();
    EXPECT_EQ (status, c.status) << run.output;
    EXPECT_NE (run.output.find (c.message), std::string::npos) << "expected \"" << c.message << "\" in:\n" << run.output;
    if (c.status == 2)
    {
        EXPECT_NE (run.output.find ("usage: vantrel_render"), std::string::npos) << run.output;
    }

    // Every file as it was, but the one render; no temporary file left.
    auto after = snapshot (folder);
    auto expected = before;
    if (! c.rendered.empty())
    {
        ASSERT_EQ (after.count (c.rendered), 1u) << c.rendered << " was not written";
        EXPECT_EQ (after[c.rendered].rfind ("file: ", 0), 0u) << c.rendered << " is not a file";
        after.erase (c.rendered);
        expected.erase (c.rendered);
    }
    EXPECT_EQ (differences (expected, after), "");

    if (c.rendered.empty())
        return;
    // Every input here holds sound, and so does every render of it.
    EXPECT_EQ (run.output.find (", silent"), std::string::npos) << run.output;
    // A whole file gets no warning, also one written to a pipe.
    if (const auto* audio = fixtureOf (c); audio != nullptr && holdsEverySample (audio->damage) && ! warnedOf (audio->damage))
    {
        EXPECT_EQ (run.output.find ("Warning"), std::string::npos) << run.output;
    }

    // A 32-bit float mono WAV at the input's rate and length, which sox reads without a word.
    const auto renderPath = folder / c.rendered;
    const auto format = expectedFormat (c, folder, root.path);
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (
        wav.createReaderFor (new juce::FileInputStream (juce::File (renderPath.string())), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->numChannels, 1u);
    EXPECT_EQ (reader->bitsPerSample, 32u);
    EXPECT_TRUE (reader->usesFloatingPointData);
    EXPECT_EQ (reader->sampleRate, format.rate);
    EXPECT_GE (reader->lengthInSamples, format.minLength);
    EXPECT_LE (reader->lengthInSamples, format.maxLength);

    Process sox ("/usr/bin/sox", { "--i", renderPath.string() }, folder, root.path / "home", root.path / "sox-log");
    EXPECT_EQ (sox.finish(), 0) << "sox is needed for this test (apt-get install sox)\n" << sox.output;
    EXPECT_EQ (sox.output.find ("WARN"), std::string::npos) << sox.output;
    EXPECT_NE (sox.output.find ("32-bit Floating Point PCM"), std::string::npos) << sox.output;
}

INSTANTIATE_TEST_SUITE_P (CommandLines, RenderToolCase, testing::ValuesIn (cases),
                          [] (const testing::TestParamInfo<Case>& param) { return std::string (param.param.name); });

std::vector<float> readMono (const fs::path& path)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (juce::File (path.string())));
    if (reader == nullptr)
        return {};
    juce::AudioBuffer<float> buffer (static_cast<int> (reader->numChannels), static_cast<int> (reader->lengthInSamples));
    reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true);
    return { buffer.getReadPointer (0), buffer.getReadPointer (0) + buffer.getNumSamples() };
}

// The render is the plug-in's own output for the channels' average, at the
// settings given, sample for sample, across the tool's read blocks.
TEST (RenderTool, RendersTheChannelAverageThroughThePluginAtTheGivenSettings)
{
    TempFolder root;
    constexpr int length = 20011;
    constexpr double rate = 44100.0;
    writeAudio (root.path / "in.wav", rate, 3, 32, length);

    Process run (tool, { "--plugin", bundle, "--in", "in.wav", "--out", "out.wav", "--mode", "0.3", "--timing", "0.8", "--pitch", "1", "--phase", "0" },
                 root.path, root.path, root.path / "log");
    ASSERT_EQ (run.finish(), 0) << run.output;
    const auto rendered = readMono (root.path / "out.wav");

    std::vector<float> expected (static_cast<size_t> (length));
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (juce::File ((root.path / "in.wav").string())));
        juce::AudioBuffer<float> channels (3, length);
        reader->read (channels.getArrayOfWritePointers(), 3, 0, length);
        for (int i = 0; i < length; ++i)
            expected[static_cast<size_t> (i)] = (channels.getSample (0, i) + channels.getSample (1, i) + channels.getSample (2, i)) / 3.0f;
    }

    auto loaded = vantrelHost::load (juce::File (bundle), rate, 512);
    ASSERT_NE (loaded.instance, nullptr) << loaded.error;
    const std::pair<const char*, float> settings[] = { { "Mode", 0.3f }, { "Timing", 0.8f }, { "Pitch", 1.0f }, { "Phase", 0.0f } };
    for (const auto& [name, value] : settings)
        vantrelHost::findParameter (*loaded.instance, name)->setValueNotifyingHost (value);
    // On a thread of its own: the plug-in's random drift starts afresh per thread, as in the tool.
    std::thread ([&] { vantrelHost::process (*loaded.instance, expected, 512); }).join();

    ASSERT_EQ (rendered.size(), expected.size());
    EXPECT_EQ (std::memcmp (rendered.data(), expected.data(), expected.size() * sizeof (float)), 0);
}

// A file whose header gives no length renders as the same file finished by its
// writer would, sample for sample; a FLAC that lost frames, as the whole file
// does up to them.
TEST (RenderTool, RendersWhatTheFileHoldsSampleForSample)
{
    TempFolder root;
    const auto render = [&] (const std::string& input)
    {
        const auto out = "render-of-" + input + ".wav";
        Process run (tool, { "--plugin", bundle, "--in", input, "--out", out }, root.path, root.path, root.path / "log");
        EXPECT_EQ (run.finish(), 0) << input << ":\n" << run.output;
        return readMono (root.path / out);
    };
    const auto expectSame = [] (const std::vector<float>& rendered, const std::vector<float>& whole, size_t length)
    {
        ASSERT_EQ (rendered.size(), length);
        ASSERT_LE (length, whole.size());
        EXPECT_EQ (std::memcmp (rendered.data(), whole.data(), length * sizeof (float)), 0);
    };

    for (const auto& audio : audioFixtures)
    {
        const bool lostFrames = audio.damage == Damage::frameLostMidway || audio.damage == Damage::framesLostNearTheStart;
        const bool noLength = holdsEverySample (audio.damage) && audio.damage != Damage::none && audio.damage != Damage::followedByASecondStream;
        if (! lostFrames && ! noLength)
            continue;
        SCOPED_TRACE (audio.name);
        const auto whole = "whole-" + std::string (audio.name);
        writeAudio (root.path / whole, audio.rate, audio.channels, audio.bits, audio.length);
        makeFixture (root.path, audio.name);
        const auto expected = render (whole);
        expectSame (render (audio.name), expected, lostFrames ? static_cast<size_t> (firstLostFrame (audio.damage) * flacBlock) : expected.size());
    }

    // SoX itself, through a pipe and into a file.
    for (const std::string type : { "wav", "aiff" })
    {
        SCOPED_TRACE (type);
        const auto sox = [&] (const std::string& out) { return "sox -n -r 44100 -c 3 -b 24 -t " + type + " " + out + " synth 0.3 sine 440 sine 660 sine 880"; };
        Process make ("/bin/sh", { "-c", sox ("-") + " | cat >piped." + type + " && " + sox ("file." + type) }, root.path, root.path, root.path / "sox-log");
        ASSERT_EQ (make.finish(), 0) << make.output;
        ASSERT_NE (readBytes (root.path / ("piped." + type)), readBytes (root.path / ("file." + type))) << "SoX wrote the sizes into the pipe";
        const auto expected = render ("file." + type);
        expectSame (render ("piped." + type), expected, expected.size());
    }
}

// Warnings go beside the errors, on stderr; stdout keeps what was read and rendered.
TEST (RenderTool, WarningsGoToStandardError)
{
    TempFolder root;
    makeFixture (root.path, "cut.wav");
    Process run ("/bin/sh", { "-c", "\"$0\" --plugin \"$1\" --in cut.wav --out out.wav 2>errors.txt", tool, bundle }, root.path, root.path,
                 root.path / "log");
    ASSERT_EQ (run.finish(), 0) << run.output;
    const auto errors = readBytes (root.path / "errors.txt");
    EXPECT_NE (errors.find ("Warning: \"cut.wav\" ends before its header says"), std::string::npos) << errors;
    EXPECT_EQ (run.output.find ("Warning"), std::string::npos) << run.output;
    EXPECT_NE (run.output.find ("Rendered 1.0 s"), std::string::npos) << run.output;
}

// Two minutes of stereo at 48 kHz (23 MB as 16-bit), which held whole in
// memory as float would take 69 MB more than one second of it.
void writeLongInput (const fs::path& path) { writeAudio (path, 48000.0, 2, 16, 48000 * 120); }

TEST (RenderTool, MemoryStaysFlatWithTheLengthOfTheFile)
{
    TempFolder root;
    writeLongInput (root.path / "long.wav");
    writeAudio (root.path / "short.wav", 48000.0, 2, 16, 48000);

    long peak[2] {};
    const char* inputs[] = { "short.wav", "long.wav" };
    for (int i = 0; i < 2; ++i)
    {
        Process run (tool, { "--plugin", bundle, "--in", inputs[i], "--out", "out.wav" }, root.path, root.path, root.path / "log");
        ASSERT_EQ (run.finish(), 0) << run.output;
        peak[i] = run.peakKilobytes;
    }
    EXPECT_LT (peak[1] - peak[0], 16 * 1024) << "peak memory: " << peak[0] << " kB for 1 s, " << peak[1] << " kB for 120 s";
}

TEST (RenderTool, AnInterruptedRenderLeavesTheOldOutputAndNoTemporaryFile)
{
    TempFolder root, elsewhere;
    writeLongInput (root.path / "long.wav");
    makeFixture (root.path, "old.wav");
    const auto before = snapshot (root.path);

    Process run (tool, { "--plugin", bundle, "--in", "long.wav", "--out", "old.wav" }, root.path, elsewhere.path, elsewhere.path / "log");
    const auto seesTemporaryFile = [&]
    {
        for (const auto& entry : fs::directory_iterator (root.path))
            if (entry.path().filename().string().rfind (".old.wav.", 0) == 0)
                return true;
        return false;
    };
    bool seen = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (60);
    while (! seen && std::chrono::steady_clock::now() < deadline && run.running())
    {
        seen = seesTemporaryFile();
        if (! seen)
            std::this_thread::sleep_for (std::chrono::microseconds (200));
    }
    if (seen)
        kill (run.id(), SIGINT);
    const int status = run.finish();
    ASSERT_TRUE (seen) << "the render ended before it could be interrupted:\n" << run.output;

    EXPECT_EQ (status, 128 + SIGINT) << run.output;
    EXPECT_EQ (differences (before, snapshot (root.path)), "");
}
} // namespace
