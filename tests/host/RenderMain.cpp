// Renders a WAV file through the Vantrel VST3 module, as a host would.
//
//   vantrel_render [--plugin <Vantrel.vst3>] [--in <input.wav>] --out <output.wav>
//                  [--mode v] [--timing v] [--pitch v] [--phase v]
//   vantrel_render --write-test-signal <file.wav>
//
// Parameter values are what a host sends: normalised, 0 to 1. The module
// defaults to the installed ~/.vst3/Vantrel.vst3; the input to a built-in
// test signal at 48 kHz.
#include "VantrelHost.h"

#include <iostream>

namespace
{
// Prints the message after the tool's name and returns 1, so each caller can return the result
// directly as the exit status.
int fail (const juce::String& message)
{
    std::cerr << "vantrel_render: " << message << std::endl;
    return 1;
}
} // namespace

int main (int argc, char** argv)
{
    // VST3 hosting runs on a message thread, which is this thread for the whole of main.
    juce::ScopedJuceInitialiser_GUI juce;
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    // Returns the word after the first occurrence of the flag. It returns empty when the flag is
    // missing or is the last word, so "--out" at the very end counts as absent and produces the
    // usage text.
    const auto option = [&] (const char* name) -> juce::String
    {
        const auto i = args.indexOf (name);
        return i >= 0 && i + 1 < args.size() ? args[i + 1] : juce::String();
    };
    // Relative paths are resolved against the current working directory.
    const auto file = [] (const juce::String& path) { return juce::File::getCurrentWorkingDirectory().getChildFile (path); };

    // This form writes the test signal and exits before any other option is read.
    if (const auto signalPath = option ("--write-test-signal"); signalPath.isNotEmpty())
        return vantrelHost::writeMonoWav (file (signalPath), vantrelHost::makeTestSignal (48000.0), 48000.0)
                   ? 0 : fail ("cannot write " + signalPath);

    const auto outPath = option ("--out");
    if (outPath.isEmpty())
        return fail ("usage: vantrel_render [--plugin <Vantrel.vst3>] [--in <input.wav>] --out <output.wav> "
                     "[--mode v] [--timing v] [--pitch v] [--phase v]   (values 0..1)");

    std::vector<float> samples;
    double sampleRate = 48000.0;
    // An input file's own sample rate replaces the 48 kHz default and becomes the rate the module
    // is loaded at.
    if (const auto inPath = option ("--in"); inPath.isNotEmpty())
    {
        juce::String error;
        if (! vantrelHost::readMonoWav (file (inPath), samples, sampleRate, error))
            return fail (error);
    }
    else
    {
        samples = vantrelHost::makeTestSignal (sampleRate);
    }

    const auto bundle = option ("--plugin").isNotEmpty() ? file (option ("--plugin")) : vantrelHost::installedBundle();
    constexpr int blockSize = 512;
    auto loaded = vantrelHost::load (bundle, sampleRate, blockSize);
    if (loaded.instance == nullptr)
        return fail (loaded.error);

    auto& plugin = *loaded.instance;
    std::cout << "Loaded " << loaded.description.name << " " << loaded.description.version << " by "
              << loaded.description.manufacturerName << " from " << bundle.getFullPathName() << "\n";

    // A missing parameter ends the run before any audio is processed.
    for (const char* name : { "Mode", "Timing", "Pitch", "Phase" })
    {
        auto* parameter = vantrelHost::findParameter (plugin, name);
        if (parameter == nullptr)
            return fail (juce::String ("the module has no parameter ") + name);

        // Each flag is the parameter name in lower case, for example "--timing" for Timing.
        if (const auto text = option ((juce::String ("--") + juce::String (name).toLowerCase()).toRawUTF8()); text.isNotEmpty())
        {
            const auto value = text.getFloatValue();
            // Only digits and dots are accepted, so "-0.1" or "5e-1" fail even when the number
            // would be in range. "1.2" passes the character check but fails the range check.
            if (! text.containsOnly ("0123456789.") || value < 0.0f || value > 1.0f)
                return fail (juce::String ("--") + juce::String (name).toLowerCase() + " takes a value from 0 to 1");
            parameter->setValueNotifyingHost (value);
        }
        // Printed whether or not a value was given, so default values are shown too.
        std::cout << "  " << name << " = " << parameter->getCurrentValueAsText() << "\n";
    }

    // Processes in place in 512-sample blocks, so samples holds the output afterwards.
    vantrelHost::process (plugin, samples, blockSize);
    plugin.releaseResources();

    // The peak is taken from the output and reported in decibels once the file is written.
    float peak = 0.0f;
    for (auto s : samples)
        peak = std::max (peak, std::abs (s));

    if (! vantrelHost::writeMonoWav (file (outPath), samples, sampleRate))
        return fail ("cannot write " + outPath);

    std::cout << "Rendered " << samples.size() << " samples at " << sampleRate << " Hz, peak "
              << juce::Decibels::toString (juce::Decibels::gainToDecibels (peak)) << ", to "
              << file (outPath).getFullPathName() << std::endl;
    return 0;
}
