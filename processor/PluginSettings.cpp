#include "PluginSettings.h"

#include <cmath>
#include <mutex>
#include <vector>

PluginSettings pluginSettings;

namespace
{
// Function-local, so it exists before any other global's constructor can get
// here. Recursive: loadSettings saves a missing file and the width helper saves.
std::recursive_mutex& settingsLock()
{
    static std::recursive_mutex lock;
    return lock;
}

juce::String join (const juce::String& folder, const char* name)
{
    return folder + juce::File::getSeparatorChar() + name;
}

juce::String makerFolderPath()
{
    return join (juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getFullPathName(), "Quorlane Audio");
}

juce::File settingsFile()
{
    return juce::File (join (getDataFolderPath(), "Settings.json"));
}

void createIfMissing (const juce::String& path)
{
    const juce::File folder (path);
    if (! folder.exists())
        (void) folder.createDirectory();
}

// The width a member gives, as juce::var converts it, except that a number or
// a string of digits beyond the int range saturates: var's own conversions of
// those are undefined (a damaged file may hold 1e30).
std::int32_t widthFrom (const juce::var& value)
{
    constexpr double lowest = -2147483648.0, highest = 2147483647.0;

    if (value.isDouble())
    {
        const double d = value;
        return std::isnan (d) ? 0 : static_cast<std::int32_t> (juce::jlimit (lowest, highest, std::trunc (d)));
    }

    if (value.isString())
    {
        // What atoi, var's own conversion, reads: C white space, a sign,
        // digits. The string must outlive the pointer that walks it.
        const auto string = value.toString();
        const char* text = string.toRawUTF8();
        while (*text == ' ' || (*text >= '\t' && *text <= '\r'))
            ++text;

        const bool negative = *text == '-';
        if (negative || *text == '+')
            ++text;

        double magnitude = 0.0;
        for (; *text >= '0' && *text <= '9' && magnitude <= highest + 1.0; ++text)
            magnitude = magnitude * 10.0 + static_cast<double> (*text - '0');

        return static_cast<std::int32_t> (juce::jlimit (lowest, highest, negative ? -magnitude : magnitude));
    }

    return static_cast<int> (value);
}

// The save writes a character beyond U+FFFF as the two escapes of its
// surrogate pair, but JUCE's JSON reader turns those into two lone
// surrogates, which would change the path at every load. Put each pair back
// into its character. JUCE's UTF-8 decoding makes values beyond U+10FFFF out
// of damaged bytes, which no escape can write back: they become U+FFFD, the
// replacement character. Anything else stays as it is.
juce::String pathFrom (const juce::var& value)
{
    const auto text = value.toString();
    std::vector<juce::juce_wchar> characters;
    characters.reserve (static_cast<size_t> (text.length()) + 1);

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        auto c = p.getAndAdvance();
        if (c >= 0xD800 && c <= 0xDBFF && *p >= 0xDC00 && *p <= 0xDFFF)
            c = 0x10000 + ((c - 0xD800) << 10) + (p.getAndAdvance() - 0xDC00);
        characters.push_back (c > 0x10FFFF ? 0xFFFD : c);
    }

    characters.push_back (0);
    return juce::String (juce::CharPointer_UTF32 (characters.data()));
}
} // namespace

juce::String getDataFolderPath()
{
    return join (makerFolderPath(), "Vantrel");
}

void ensureDataFolders()
{
    createIfMissing (makerFolderPath());
    createIfMissing (getDataFolderPath());
    createIfMissing (join (getDataFolderPath(), "Presets"));
}

void loadSettings (PluginSettings& settings)
{
    const std::lock_guard<std::recursive_mutex> guard (settingsLock());
    ensureDataFolders();

    const auto file = settingsFile();
    if (! file.existsAsFile())
    {
        saveSettings (settings);
        return;
    }

    const auto json = juce::JSON::parse (file);

    if (json.hasProperty ("PluginWidth"))
        settings.PluginWidth = widthFrom (json["PluginWidth"]);
    if (json.hasProperty ("IrSavePath"))
        settings.IrSavePath = pathFrom (json["IrSavePath"]);
    if (json.hasProperty ("SpectrumSavePath"))
        settings.SpectrumSavePath = pathFrom (json["SpectrumSavePath"]);
}

void saveSettings (const PluginSettings& settings)
{
    const std::lock_guard<std::recursive_mutex> guard (settingsLock());
    auto* object = new juce::DynamicObject();
    object->setProperty ("PluginWidth", juce::var (static_cast<int> (settings.PluginWidth)));
    object->setProperty ("IrSavePath", juce::var (settings.IrSavePath));
    object->setProperty ("SpectrumSavePath", juce::var (settings.SpectrumSavePath));
    const auto text = juce::JSON::toString (juce::var (object), false, 15);

    ensureDataFolders();

    // Unlike File::replaceWithText, only a temporary file that was written
    // completely replaces the old one: a full disk keeps the previous file.
    const auto target = settingsFile();
    juce::TemporaryFile temp (target, juce::TemporaryFile::useHiddenFile);
    bool written = false;
    {
        juce::FileOutputStream out (temp.getFile());
        if (out.openedOk())
        {
            written = out.writeText (text, false, false, "\r\n");
            out.flush();
            written = written && out.getStatus().wasOk();
        }
    }

    if (written)
        (void) temp.overwriteTargetFileWithTemporary();
}

std::int32_t readSavedWidth()
{
    const std::lock_guard<std::recursive_mutex> guard (settingsLock());
    return pluginSettings.PluginWidth;
}

void storeAndSaveWidth (std::int32_t width)
{
    const std::lock_guard<std::recursive_mutex> guard (settingsLock());
    pluginSettings.PluginWidth = width;
    saveSettings (pluginSettings);
}
