// vantrel_render: renders an audio file through the Vantrel VST3 module, as a
// host would, into a 32-bit float mono WAV file. `vantrel_render --help` tells
// how; the build also runs it with --write-test-signal for its demo input.
#include "FloatWavWriter.h"
#include "MonoInput.h"
#include "Quoted.h"
#include "RenderOptions.h"
#include "ReplacingFile.h"
#include "TestSignal.h"
#include "VantrelHost.h"

#include <cmath>
#include <csignal>
#include <cstdio>
#include <functional>
#include <iostream>
#include <sstream>
#include <sys/stat.h>

namespace
{
constexpr int blockSize = 512;          // what the plug-in is prepared for and processes at a time
constexpr double maxSampleRate = 2.4e6; // the highest rate the plug-in runs at
// The all-pass filters need a rate above twice their highest frequency
// (6400 Hz in mode 4) and run away near it; 8 kHz is the lowest common rate.
constexpr double minSampleRate = 8000.0;

int fail (const std::string& message)
{
    std::cerr << "vantrel_render: " << message << std::endl;
    return 1;
}

std::string duration (std::int64_t samples, double rate)
{
    // Rounded once, to tenths, so 59.96 s reads 1:00.0 and not 0:60.0.
    const auto tenths = std::llround (static_cast<double> (samples) / rate * 10.0);
    char text[64];
    if (tenths < 600)
        std::snprintf (text, sizeof (text), "%lld.%lld s", tenths / 10, tenths % 10);
    else if (tenths < 36000)
        std::snprintf (text, sizeof (text), "%lld:%02lld.%lld", tenths / 600, tenths % 600 / 10, tenths % 10);
    else
        std::snprintf (text, sizeof (text), "%lld:%02lld:%02lld", tenths / 36000, tenths % 36000 / 600, tenths % 600 / 10);
    return text;
}

// In whole hertz, as every file gives it: 2400001 Hz, not 2.4e+06 Hz.
std::string rateText (double rate)
{
    std::ostringstream out;
    if (rate == std::floor (rate) && std::abs (rate) < 1e15)
        out << static_cast<long long> (rate) << " Hz";
    else
        out << rate << " Hz";
    return out.str();
}

bool sameFile (const std::string& a, const std::string& b)
{
    struct stat x {}, y {};
    return ::stat (a.c_str(), &x) == 0 && ::stat (b.c_str(), &y) == 0 && x.st_dev == y.st_dev && x.st_ino == y.st_ino;
}

// What the input held short of what it should, in a sentence naming it as
// `name`; empty when it held all.
std::string shortfallWarning (const MonoInput& input, const std::string& name, double rate)
{
    using Ending = MonoInput::Ending;
    const auto promised = input.promisedLength();
    std::string what, held;
    switch (input.ending())
    {
        case Ending::complete: return {};
        case Ending::shortOfHeader: what = " ends before its header says"; break;
        // A decoder that stops on damage cannot tell a file cut short from one damaged there.
        case Ending::stoppedAtDamage:
            what = (promised < 0 ? " is damaged or cut short (" : " ends before its header says, or is damaged there (") + input.error() + ")";
            held = " that can be read";
            break;
        case Ending::streamCut: what = " ends before its Ogg stream does (it is cut short or damaged)"; break;
        case Ending::damagedPartway:
            what = " is damaged partway (" + input.error() + ")";
            held = " before the damage";
            break;
        case Ending::lengthLeftAtZero:
            what = " gives no length in its header (its writer stopped before it filled in the sizes), so it was read to the end of the file";
            break;
        case Ending::endsMidFrame: what = " ends partway through a sample frame (it is cut short)"; break;
    }
    return quoted (name) + what + ": it holds " + duration (input.position(), rate) + " (" + std::to_string (input.position())
           + " samples)" + held
           + (promised >= 0 ? ", its header promises " + duration (promised, rate) + " (" + std::to_string (promised) + " samples)" : "")
           + ". The render is what it holds.";
}

// Streams `read` through `plugin` (when given) into a new file at
// `destination`, which replaces the old one only once it is complete.
// `read` returns -1 when the input cannot be read on; `readFailure` then says why.
int writeRender (const std::string& destination, std::uint32_t rate, int maxBlock,
                 const std::function<int (float*, int)>& read, const std::function<std::string()>& readFailure,
                 juce::AudioPluginInstance* plugin, std::int64_t& written, float& peak)
{
    std::string error;
    auto out = ReplacingFile::create (destination, error);
    if (out == nullptr)
        return fail (error);

    FloatWavWriter writer (out->stream(), rate);
    std::vector<float> block (static_cast<size_t> (maxBlock));
    peak = 0.0f;
    for (;;)
    {
        const int n = read (block.data(), maxBlock);
        if (n < 0)
            return fail (readFailure());
        if (n == 0)
            break;
        if (plugin != nullptr)
            vantrelHost::process (*plugin, block.data(), static_cast<size_t> (n), blockSize);
        for (int i = 0; i < n; ++i)
            peak = std::max (peak, std::abs (block[static_cast<size_t> (i)]));
        if (! writer.write (block.data(), static_cast<size_t> (n)))
            return fail ("cannot write " + quoted (destination) + ": " + writer.error());
    }
    if (! writer.finish())
        return fail ("cannot write " + quoted (destination) + ": " + writer.error());
    if (! out->commit (error))
        return fail (error);
    written = writer.samplesWritten();
    return 0;
}

// Reads the built-in test signal at `rate` from start to end.
std::function<int (float*, int)> testSignalReader (double rate)
{
    return [signal = testSignal::make (rate), next = size_t { 0 }] (float* out, int count) mutable
    {
        const auto n = std::min (signal.size() - next, static_cast<size_t> (count));
        std::copy_n (signal.begin() + static_cast<std::ptrdiff_t> (next), n, out);
        next += n;
        return static_cast<int> (n);
    };
}

int writeTestSignal (const std::string& path)
{
    std::string destination, error;
    if (! ReplacingFile::resolve (path, destination, error))
        return fail (error);

    std::int64_t written = 0;
    float peak = 0.0f;
    return writeRender (destination, 48000, 8192, testSignalReader (48000.0), [] { return std::string(); }, nullptr, written, peak);
}

int render (const RenderOptions& options)
{
    std::string error;

    // Everything that can be checked before the plug-in loads.
    std::unique_ptr<MonoInput> input;
    if (! options.input.empty())
    {
        input = MonoInput::open (options.input, error);
        if (input == nullptr)
            return fail (error);
    }

    const double rate = input != nullptr ? input->sampleRate() : 48000.0;
    if (! (rate >= minSampleRate && rate <= maxSampleRate))
        return fail (quoted (options.input) + " has a sample rate of " + rateText (rate)
                     + "; Vantrel renders at rates from 8000 Hz to 2.4 MHz");

    std::string destination;
    if (! ReplacingFile::resolve (options.output, destination, error))
        return fail (error);
    if (input != nullptr && sameFile (options.input, destination))
        return fail ("--out " + quoted (options.output) + " is the input file itself: name another file for the render");

    const auto bundle = options.plugin.empty()
                            ? vantrelHost::installedBundle()
                            : juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (options.plugin.c_str()));
    if (! bundle.exists())
        return fail (options.plugin.empty()
                         ? "Vantrel is not installed in " + bundle.getFullPathName().toStdString()
                               + ": scripts/run.sh builds and installs it, or --plugin names a Vantrel.vst3"
                         : "there is no VST3 module at " + quoted (options.plugin));

    auto loaded = vantrelHost::load (bundle, rate, blockSize);
    if (loaded.instance == nullptr)
        return fail ("cannot load " + bundle.getFullPathName().toStdString() + ": " + loaded.error.toStdString());
    auto& plugin = *loaded.instance;
    std::cout << "Plug-in: " << loaded.description.name << " " << loaded.description.version << " by "
              << loaded.description.manufacturerName << " (" << bundle.getFullPathName() << ")\n";

    std::string settings;
    for (size_t i = 0; i < RenderOptions::parameterNames.size(); ++i)
    {
        const auto* name = RenderOptions::parameterNames[i];
        auto* parameter = vantrelHost::findParameter (plugin, name);
        if (parameter == nullptr)
            return fail (bundle.getFullPathName().toStdString() + " has no parameter " + name + ": is it Vantrel?");
        if (options.values[i].has_value())
            parameter->setValueNotifyingHost (*options.values[i]);
        // Phase inverts from 0.5 but its text reads "Inverted" only at 1: the
        // line says what the render does.
        const auto text = std::string (name) == "Phase" ? std::string (parameter->getValue() >= 0.5f ? "Inverted" : "Normal")
                                                        : parameter->getCurrentValueAsText().toStdString();
        settings += (i > 0 ? ", " : "") + std::string (name) + " " + text;
    }
    std::cout << "Settings: " << settings << "\n";

    std::function<int (float*, int)> read;
    std::function<std::string()> readFailure = [] { return std::string(); };
    int maxBlock = 8192;
    if (input != nullptr)
    {
        std::cout << "Input: " << options.input << ": " << input->formatName() << ", " << input->numChannels()
                  << (input->numChannels() == 1 ? " channel, " : " channels, ") << rateText (rate) << ", "
                  << (input->length() >= 0 ? duration (input->length(), rate) : std::string ("length unknown"))
                  << (input->readToEndOfFile() ? " (its header gives no length: read to the end of the file)" : "") << "\n";
        if (input->numChannels() > 1)
            std::cout << "       rendering the mono mix of its " << input->numChannels()
                      << " channels (their average): Vantrel is a mono effect\n";
        read = [&] (float* out, int count) { return input->read (out, count); };
        readFailure = [&] { return quoted (options.input) + " holds no audio that can be read (" + input->error() + "); nothing was written"; };
        maxBlock = input->maxBlock();
    }
    else
    {
        std::cout << "Input: the built-in test signal, 4.0 s at " << rateText (rate) << "\n";
        read = testSignalReader (rate);
    }

    std::int64_t written = 0;
    float peak = 0.0f;
    const auto wavRate = static_cast<std::uint32_t> (std::lround (rate));
    if (const int status = writeRender (destination, wavRate, maxBlock, read, readFailure, &plugin, written, peak); status != 0)
        return status;
    plugin.releaseResources();

    // Warnings go beside the errors, on stderr.
    if (input != nullptr)
    {
        if (const auto warning = shortfallWarning (*input, options.input, rate); ! warning.empty())
            std::cerr << "vantrel_render: Warning: " << warning << std::endl;
        if (input->streams() > 1)
            std::cerr << "vantrel_render: Warning: " << quoted (options.input) << " holds " << input->streams()
                      << " Ogg streams, and vantrel_render reads only the first: the rest of the file is not in the render." << std::endl;
    }

    char level[32];
    if (peak > 0.0f)
        std::snprintf (level, sizeof (level), "peak %.1f dBFS", 20.0 * std::log10 (static_cast<double> (peak)));
    else
        std::snprintf (level, sizeof (level), "silent");
    std::cout << "Rendered " << duration (written, rate) << " (" << written << " samples) to " << destination
              << ": 32-bit float mono WAV at " << wavRate << " Hz, " << level << std::endl;
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    RenderOptions options;
    const auto complaint = RenderOptions::parse (std::vector<std::string> (argv + 1, argv + argc), options);
    if (options.help)
    {
        std::cout << RenderOptions::helpText();
        return 0;
    }
    if (! complaint.empty())
    {
        std::cerr << "vantrel_render: " << complaint << "\n"
                  << RenderOptions::usageLine() << "\n"
                  << "(vantrel_render --help explains every option)" << std::endl;
        return 2;
    }

    // Each line as it is said, also into a pipe or a file that a Ctrl-C cuts short.
    std::cout << std::unitbuf;

    // Past a file-size limit a write fails with EFBIG, which is reported,
    // instead of the signal ending the process with its temporary file.
    std::signal (SIGXFSZ, SIG_IGN);

    try
    {
        juce::ScopedJuceInitialiser_GUI juce;
        return options.testSignalOutput.empty() ? render (options) : writeTestSignal (options.testSignalOutput);
    }
    catch (const std::exception& e)
    {
        return fail (e.what());
    }
}
