/*
 * Reads the render tool's command line into a RenderOptions. A fixed table gives each option's
 * name, whether its value is a file name or a number, and which slot of `values` a number fills.
 * `parse` takes the arguments in order and looks each name up in the table. It refuses repeated
 * names and takes the value from after '=' or from the next argument. File names go into a string
 * field through `pathField`, and numbers are checked by `parseUnitValue` before they fill a slot.
 * Once every argument is read, the output rules are checked: those for test-signal mode, or those
 * for `--out`.
 */
#include "RenderOptions.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>

namespace
{
// Decides whether an option's value is stored as a string or must pass as a number from 0 to 1.
enum class Kind { path, value };

struct Option
{
    // Matched exactly, dashes included, against the part of an argument before any '='.
    const char* name;
    Kind kind;
    int parameter; // index into RenderOptions::values, for values
};

// Entries 0 to 3 of `parameter` follow the order of RenderOptions::parameterNames. The order of
// the table also decides which name `unknownOption` suggests, since the first close entry wins.
constexpr Option options[] = {
    { "--in", Kind::path, -1 },     { "--out", Kind::path, -1 },       { "--plugin", Kind::path, -1 },
    { "--mode", Kind::value, 0 },   { "--timing", Kind::value, 1 },    { "--pitch", Kind::value, 2 },
    { "--phase", Kind::value, 3 },  { "--write-test-signal", Kind::path, -1 },
};

// Levenshtein distance kept in one row of b.size() + 1 entries. After pass i, row[j] is the
// distance between the first i characters of `a` and the first j of `b`. For example, "--outt"
// against "--out" gives 1.
size_t editDistance (const std::string& a, const std::string& b)
{
    std::vector<size_t> row (b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i)
    {
        // Holds the previous pass's row[j - 1], which is the substitution cell, before the row is
        // overwritten.
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j)
        {
            const auto above = row[j];
            // Deletion, insertion, or substitution (free on equal characters), whichever is
            // cheapest.
            row[j] = std::min ({ row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1) });
            diagonal = above;
        }
    }
    return row[b.size()];
}

// Suggests the first table entry within two edits. For example, "--outt" is 4 edits from "--in"
// but 1 from "--out", so "--out" is suggested.
std::string unknownOption (const std::string& name)
{
    std::string message = "unknown option " + name;
    for (const auto& option : options)
        if (editDistance (name, option.name) <= 2)
            return message + " (did you mean " + option.name + "?)";
    return message;
}

// Only path-kind names reach this, so anything past the first three is --write-test-signal.
std::string* pathField (RenderOptions& o, const std::string& name)
{
    if (name == "--in") return &o.input;
    if (name == "--out") return &o.output;
    if (name == "--plugin") return &o.plugin;
    return &o.testSignalOutput;
}

// Compares the last four characters in lower case, so "OUT.WAV" passes, as does a bare ".wav".
bool endsWithWav (const std::string& path)
{
    if (path.size() < 4)
        return false;
    std::string tail = path.substr (path.size() - 4);
    std::transform (tail.begin(), tail.end(), tail.begin(), [] (unsigned char c) { return static_cast<char> (std::tolower (c)); });
    return tail == ".wav";
}
} // namespace

bool RenderOptions::parseUnitValue (const std::string& text, float& value)
{
    // Plain decimal forms only: an optional sign, digits with at most one
    // point, an optional exponent. No white space, hex, inf or nan.
    const auto isDigit = [&] (size_t i) { return i < text.size() && std::isdigit (static_cast<unsigned char> (text[i])) != 0; };
    size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    // Points past any sign; it is used only to skip a leading '+' for from_chars.
    const size_t numberStart = i;
    size_t digits = 0;
    for (; isDigit (i); ++i)
        ++digits;
    if (i < text.size() && text[i] == '.')
        for (++i; isDigit (i); ++i)
            ++digits;
    // Digits on either side of the point count, so ".5" and "1." pass while "", "-" and "." fail.
    if (digits == 0)
        return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E'))
    {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            ++i;
        // An exponent needs at least one digit, so "1e" and "1e+" are refused.
        if (! isDigit (i))
            return false;
        while (isDigit (i))
            ++i;
    }
    // Trailing text such as "0.5x" or "0.5 " is refused.
    if (i != text.size())
        return false;

    // from_chars reads without the locale, but takes no plus sign.
    double number = 0.0;
    // text[0] exists because at least one digit was seen. A minus sign is left in place, so "-0.5"
    // parses and then fails the range check.
    const auto* first = text.data() + (text[0] == '+' ? numberStart : 0);
    const auto result = std::from_chars (first, text.data() + text.size(), number);
    // The range is inclusive: "2.5e-1" gives 0.25 and passes, "1.0001" fails, and "1e999" fails
    // through from_chars' out-of-range error.
    if (result.ec != std::errc() || ! std::isfinite (number) || number < 0.0 || number > 1.0)
        return false;

    // "-0" and "-0.0" compare equal to 0.0, so they are stored as +0.
    value = number == 0.0 ? 0.0f : static_cast<float> (number); // no negative zero
    return true;
}

std::string RenderOptions::parse (const std::vector<std::string>& args, RenderOptions& o)
{
    // This scan runs before any other check, so "-h" anywhere, even in a value's place, sets
    // `help` and leaves every other field untouched.
    for (const auto& arg : args)
        if (arg == "--help" || arg == "-h")
        {
            o.help = true;
            return {};
        }

    std::vector<std::string> given;
    for (size_t i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        // A lone "-" or anything not starting with '-' is a stray argument.
        if (arg.size() < 2 || arg[0] != '-')
            return "unexpected argument \"" + arg + "\" (name the files with --in and --out)";

        // With no '=' the find gives npos, and the whole argument becomes the name.
        const auto equals = arg.find ('=');
        const auto name = arg.substr (0, equals);
        const auto* option = std::find_if (std::begin (options), std::end (options), [&] (const Option& x) { return name == x.name; });
        if (option == std::end (options))
            return unknownOption (name);

        // `given` rejects "--mode=0.1 --mode 0.2" and also counts the options for the test-signal
        // rule below.
        if (std::find (given.begin(), given.end(), name) != given.end())
            return name + " is given more than once";
        given.push_back (name);

        const auto what = option->kind == Kind::path ? std::string ("a file name") : std::string ("a number from 0 to 1");
        std::string value;
        // A following argument is taken as the value unless it starts with "--". So "--in --out"
        // fails with "needs", while "--mode -0.5" takes "-0.5" and is refused by the range.
        if (equals != std::string::npos)
            value = arg.substr (equals + 1);
        else if (i + 1 < args.size() && args[i + 1].compare (0, 2, "--") != 0)
            value = args[++i];
        else
            return name + " needs " + what;

        if (option->kind == Kind::path)
        {
            // "--in=" gives an empty value and is refused here. An empty number value fails in
            // parseUnitValue with the "takes" message instead.
            if (value.empty())
                return name + " needs " + what;
            *pathField (o, name) = value;
            continue;
        }

        float number = 0.0f;
        if (! parseUnitValue (value, number))
            return name + " takes " + what + ", not \"" + value + "\"";
        // The index comes from the table and is always 0 to 3; a parameter not given keeps its
        // empty optional.
        o.values[static_cast<size_t> (option->parameter)] = number;
    }

    // Test-signal mode skips the --out checks entirely.
    if (! o.testSignalOutput.empty())
    {
        // `given` includes --write-test-signal itself, so any second option at all is refused.
        if (given.size() > 1)
            return "--write-test-signal takes no other option";
        if (! endsWithWav (o.testSignalOutput))
            return "--write-test-signal must name a .wav file";
        return {};
    }

    // `input` may stay empty here; the help text says a built-in test signal is then rendered.
    if (o.output.empty())
        return "--out is missing: name the file to write, for example --out doubled.wav";
    if (! endsWithWav (o.output))
        return "--out must name a .wav file (the render is a WAV file), not \"" + o.output + "\"";
    return {};
}

const char* RenderOptions::usageLine()
{
    return "usage: vantrel_render --out FILE.wav [--in FILE] [--mode V] [--timing V] [--pitch V] [--phase V] [--plugin Vantrel.vst3]";
}

const char* RenderOptions::helpText()
{
    return R"(usage: vantrel_render --out FILE.wav [--in FILE] [--mode V] [--timing V] [--pitch V] [--phase V] [--plugin Vantrel.vst3]

Renders an audio file through the Vantrel VST3 plug-in, as a host would, and
writes the doubled copy as a 32-bit float mono WAV file at the input's sample
rate.

  --in FILE        the audio to double: WAV (RF64 too) or AIFF (AIFC too)
                   with PCM or floating-point samples, FLAC or Ogg Vorbis, at
                   8 kHz to 2.4 MHz. A file with several channels is rendered
                   as their mono mix (their average). A file cut short or
                   damaged partway is rendered up to the cut or the damage,
                   with a warning; one with a damaged header or no intact
                   audio is refused. A WAV, RF64 or AIFF file whose header
                   gives no length (written to a pipe, or left unfinished)
                   is read to its end, with a warning where its writer
                   stopped. Of a chained Ogg file only the first stream is
                   rendered, with a warning. Warnings go to stderr. Without
                   --in: a built-in 4-second test signal.
  --out FILE.wav   where the render goes. An existing file is replaced only
                   once the render is complete; the input itself and a
                   write-protected file are refused.
  --mode V         the plug-in's parameters, as a host sends them: a number
  --timing V       from 0 to 1 (0.25, .5, 1, 2.5e-1). Mode steps from 1 to
  --pitch V        4 at 0.2501, 0.5002 and 0.7502; Timing runs from 10 to
  --phase V        40 ms, Pitch from 0 to 10 cent; Phase inverts from 0.5.
                   A parameter not given keeps the plug-in's default:
                   Mode 1 (mode 4), Timing 0.2 (15 ms), Pitch 0.4 (3 cent),
                   Phase 1 (inverted).
  --plugin PATH    the VST3 module (default: ~/.vst3/Vantrel.vst3).
  --help           this text.

Exit status: 0 when the render is written, 1 when it fails, 2 for a mistake
in the arguments. Nothing is read or written after a mistake in the arguments.
)";
}
