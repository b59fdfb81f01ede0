#pragma once

#include "FuzzEntryPoints.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

// Common set-up of every fuzz target: a private HOME and XDG_CONFIG_HOME (the
// settings file must never land in the real user's folders) and a message
// manager, which the processor's parameter tree needs for its timer.
namespace fuzzSupport
{
inline std::string& sandboxPath()
{
    static std::string path;
    return path;
}

inline void setUpProcess()
{
    char pattern[] = "/tmp/vantrel-fuzz-XXXXXX";
    if (mkdtemp (pattern) == nullptr)
        std::abort();
    sandboxPath() = pattern;

    const auto home = sandboxPath() + "/home";
    std::filesystem::create_directories (home + "/Documents");
    std::filesystem::create_directories (home + "/.config");
    setenv ("HOME", home.c_str(), 1);
    setenv ("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
    std::atexit ([] { std::error_code ignored; std::filesystem::remove_all (sandboxPath(), ignored); });

    // Kept for the whole run; the process ends without tearing JUCE down.
    static auto* juce = new juce::ScopedJuceInitialiser_GUI();
    (void) juce;
}

// A broken expectation: report it and abort, which libFuzzer records as a crash.
[[noreturn]] inline void fail (const char* what)
{
    std::fprintf (stderr, "fuzz check failed: %s\n", what);
    std::fflush (stderr);
    std::abort();
}

// Reads the fuzzer's bytes as a sequence of small values; past the end every read gives 0.
class ByteReader
{
public:
    ByteReader (const unsigned char* bytes, size_t size) : data (bytes), remaining (size) {}

    bool empty() const noexcept { return remaining == 0; }

    unsigned char byte() noexcept
    {
        if (remaining == 0)
            return 0;
        --remaining;
        return *data++;
    }

    template <typename T>
    T raw() noexcept
    {
        unsigned char b[sizeof (T)] {};
        for (auto& x : b)
            x = byte();
        T value;
        std::memcpy (&value, b, sizeof (T));
        return value;
    }

private:
    const unsigned char* data;
    size_t remaining;
};
} // namespace fuzzSupport
