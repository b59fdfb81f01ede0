// Settings.json as loadSettings reads it. Whatever the file holds, loading must
// not crash, and the next save must replace it with a whole file that reads
// back as the very record that was saved.
#include "FuzzSupport.h"
#include "PluginSettings.h"

#include <cstdint>
#include <fstream>

namespace
{
juce::File settingsFile()
{
    return juce::File (getDataFolderPath() + juce::File::getSeparatorChar() + "Settings.json");
}

bool sameRecord (const PluginSettings& a, const PluginSettings& b)
{
    return a.PluginWidth == b.PluginWidth && a.IrSavePath == b.IrSavePath && a.SpectrumSavePath == b.SpectrumSavePath;
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzzSupport::setUpProcess();
    ensureDataFolders();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    // Not File::replaceWithData, which deletes the file for an empty input.
    const auto file = settingsFile();
    {
        std::ofstream out (file.getFullPathName().toStdString(), std::ios::binary | std::ios::trunc);
        out.write (reinterpret_cast<const char*> (data), static_cast<std::streamsize> (size));
        if (! out)
            fuzzSupport::fail ("could not write the settings file");
    }

    PluginSettings loaded;
    loadSettings (loaded);

    // Loading never rewrites a file it has read.
    // Compared by hand: MemoryBlock's own comparison hands memcmp a null pointer for empty blocks.
    juce::MemoryBlock afterLoad;
    if (! file.loadFileAsData (afterLoad) || afterLoad.getSize() != size
        || (size > 0 && std::memcmp (afterLoad.getData(), data, size) != 0))
        fuzzSupport::fail ("loading changed the settings file");

    saveSettings (loaded);

    const auto text = file.loadFileAsString();
    if (! text.startsWith ("{\r\n") || ! text.endsWith ("\r\n}"))
        fuzzSupport::fail ("the saved file is not one whole JSON object");
    for (auto c : text)
        if (c < 1 || c > 126)
            fuzzSupport::fail ("the saved file holds a byte outside ASCII");

    const auto json = juce::JSON::parse (text);
    auto* object = json.getDynamicObject();
    if (object == nullptr || object->getProperties().size() != 3)
        fuzzSupport::fail ("the saved file does not hold exactly the three members");

    PluginSettings reloaded;
    reloaded.PluginWidth = loaded.PluginWidth == 1 ? 2 : 1; // every field must come from the file
    reloaded.IrSavePath = reloaded.SpectrumSavePath = "not from the file";
    loadSettings (reloaded);
    if (! sameRecord (loaded, reloaded))
        fuzzSupport::fail ("the saved file does not read back as the saved record");

    return 0;
}
