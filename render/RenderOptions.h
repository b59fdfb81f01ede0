#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

// What the render tool is asked to do, read from its command line.
struct RenderOptions
{
    // The module's parameters in the host's order; the options are these in lower case.
    static constexpr std::array<const char*, 4> parameterNames { "Mode", "Timing", "Pitch", "Phase" };

    std::string plugin, input, output;
    std::string testSignalOutput; // --write-test-signal: write the built-in signal and nothing else
    std::array<std::optional<float>, 4> values; // normalised, 0 to 1, by parameter index
    bool help = false;

    // Reads the arguments that follow the program's name into `options`.
    // Returns what is wrong with them, or an empty string; `help` wins over any fault.
    static std::string parse (const std::vector<std::string>& args, RenderOptions& options);

    // Reads a whole argument as a number from 0 to 1; false for anything else.
    static bool parseUnitValue (const std::string& text, float& value);

    static const char* usageLine();
    static const char* helpText();
};
