#include "PluginSettings.h"
#include "ProcessorTestUtils.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
class PluginSettingsTest : public testing::Test
{
protected:
    void SetUp() override { pluginSettings = PluginSettings(); }
    void TearDown() override { pluginSettings = PluginSettings(); }

    juce::String documents() const { return home.root.getChildFile ("Documents").getFullPathName(); }

    void writeSettings (const juce::String& text)
    {
        ensureDataFolders();
        ASSERT_TRUE (home.settingsFile().replaceWithText (text));
    }

    juce::String fileText() const { return home.settingsFile().loadFileAsString(); }

    SandboxedHome home;
};
} // namespace

TEST_F (PluginSettingsTest, FreshProfileGetsFoldersAndTheDefaultFile)
{
    PluginSettings settings;
    loadSettings (settings);

    EXPECT_EQ (getDataFolderPath(), home.dataFolder().getFullPathName());
    EXPECT_TRUE (home.root.getChildFile (".config/Quorlane Audio").isDirectory());
    EXPECT_TRUE (home.dataFolder().getChildFile ("Presets").isDirectory());
    EXPECT_EQ (settings.PluginWidth, -1);
    EXPECT_EQ (settings.IrSavePath, documents());

    const juce::String expected = "{\r\n  \"PluginWidth\": -1,\r\n  \"IrSavePath\": \"" + documents()
                                  + "\",\r\n  \"SpectrumSavePath\": \"" + documents() + "\"\r\n}";
    juce::MemoryBlock bytes;
    home.settingsFile().loadFileAsData (bytes);
    EXPECT_EQ (bytes.toString(), expected);
}

TEST_F (PluginSettingsTest, EscapesAndNonAsciiRoundTrip)
{
    PluginSettings settings;
    settings.PluginWidth = 812;
    settings.IrSavePath = juce::String (juce::CharPointer_UTF8 ("C:\\Users\\J\xc3\xb6rg\\\"q\"\t\xe2\x82\xac"));
    settings.SpectrumSavePath = juce::String (juce::CharPointer_UTF8 ("/tmp/\xf0\x9f\x8e\xb5"));
    saveSettings (settings);

    juce::MemoryBlock bytes;
    home.settingsFile().loadFileAsData (bytes);
    EXPECT_EQ (bytes.toString(),
               "{\r\n  \"PluginWidth\": 812,\r\n"
               "  \"IrSavePath\": \"C:\\\\Users\\\\J\\u00f6rg\\\\\\\"q\\\"\\t\\u20ac\",\r\n"
               "  \"SpectrumSavePath\": \"/tmp/\\ud83c\\udfb5\"\r\n}");
    for (size_t i = 0; i < bytes.getSize(); ++i)
        ASSERT_LT (static_cast<unsigned char> (bytes[i]), 128u);

    PluginSettings loaded;
    loadSettings (loaded);
    EXPECT_EQ (loaded.PluginWidth, 812);
    EXPECT_EQ (loaded.IrSavePath, settings.IrSavePath);
    // JUCE's reader alone gives two lone surrogates for the pair of escapes.
    EXPECT_EQ (loaded.SpectrumSavePath, settings.SpectrumSavePath);

    // And the next save writes the same file again.
    saveSettings (loaded);
    juce::MemoryBlock again;
    home.settingsFile().loadFileAsData (again);
    EXPECT_EQ (again, bytes);
}

TEST_F (PluginSettingsTest, OnlyWholeSurrogatePairsBecomeOneCharacter)
{
    // Escapes as a file may hold them, with what each path must load as.
    struct Case { const char* escaped; std::vector<juce::juce_wchar> expected; };
    const Case cases[] = {
        { "\\ud83c\\udfb5", { 0x1F3B5 } },
        { "a\\ud95f\\udc22b\\udbff\\udffd", { 'a', 0x67C22, 'b', 0x10FFFD } },
        { "\\ud83c", { 0xD83C } },                 // a high half alone
        { "\\udfb5\\ud83c", { 0xDFB5, 0xD83C } },   // the halves the wrong way round
        { "\\ud83cx\\udfb5", { 0xD83C, 'x', 0xDFB5 } },
        { "\\\\ud83c\\udfb5", { '\\', 'u', 'd', '8', '3', 'c', 0xDFB5 } }, // an escaped backslash, then text
    };

    for (const auto& c : cases)
    {
        writeSettings (juce::String ("{\"IrSavePath\": \"") + c.escaped + "\"}");
        PluginSettings settings;
        loadSettings (settings);

        std::vector<juce::juce_wchar> loaded;
        for (auto p = settings.IrSavePath.getCharPointer(); ! p.isEmpty();)
            loaded.push_back (p.getAndAdvance());
        EXPECT_EQ (loaded, c.expected) << c.escaped;
    }
}

// Damaged UTF-8 that JUCE decodes beyond U+10FFFF (a lead byte 0xF8 to 0xFF)
// used to save as escapes that are no surrogate pair, so the path changed at
// every load (found by the settings fuzzer). JUCE reads a file as UTF-8 only
// when it checks out as such, and its check stops at a zero byte: hence the
// zero, which the JSON reader steps over.
TEST_F (PluginSettingsTest, BytesDecodedBeyondUnicodeLoadAsTheReplacementCharacterAndStay)
{
    ensureDataFolders();
    const char damaged[] = "{\"Other\": -\0, \"IrSavePath\": \"a\xff\x97\x90\x96" "b\xf8\x80\x80\x80\"}";
    std::ofstream (home.settingsFile().getFullPathName().toStdString(), std::ios::binary).write (damaged, sizeof (damaged) - 1);

    PluginSettings settings;
    loadSettings (settings);
    std::vector<juce::juce_wchar> loaded;
    for (auto p = settings.IrSavePath.getCharPointer(); ! p.isEmpty();)
        loaded.push_back (p.getAndAdvance());
    EXPECT_EQ (loaded, (std::vector<juce::juce_wchar> { 'a', 0xFFFD, 'b', 0xFFFD }));

    saveSettings (settings);
    const auto saved = fileText();
    PluginSettings reloaded;
    loadSettings (reloaded);
    EXPECT_EQ (reloaded.IrSavePath, settings.IrSavePath);
    saveSettings (reloaded);
    EXPECT_EQ (fileText(), saved);
}

TEST_F (PluginSettingsTest, PartialFileChangesOnlyWhatItHoldsAndIsNotRewritten)
{
    writeSettings ("{\"PluginWidth\": 900}");
    PluginSettings settings;
    settings.IrSavePath = "/keep";
    loadSettings (settings);
    EXPECT_EQ (settings.PluginWidth, 900);
    EXPECT_EQ (settings.IrSavePath, "/keep");
    EXPECT_EQ (fileText(), "{\"PluginWidth\": 900}");

    saveSettings (settings);
    EXPECT_TRUE (fileText().contains ("\"SpectrumSavePath\""));
}

TEST_F (PluginSettingsTest, ConversionsOfOtherTypes)
{
    // saturates: beyond the int range, where our reading differs from var's.
    struct Case { const char* json; int width; const char* path; bool saturates = false; };
    const Case cases[] = {
        { "812.9", 812, "812.9" },
        { "\"700abc\"", 700, "700abc" },
        { "\"abc\"", 0, "abc" },
        { "true", 1, "1" },
        { "false", 0, "0" },
        { "null", 0, "" },
        { "-2", -2, "-2" },
        { "[1, 2]", 0, "[Array]" },
        { "1e3", 1000, "1000.0" },
        { "-7.5", -7, "-7.5" },
        // White space before the number (the reader once walked a freed copy of the trimmed text).
        { "\"  700\"", 700, "  700" },
        { "\"\\t700\"", 700, "\t700" },
        { "\"\\n700\"", 700, "\n700" },
        { "\" 700px\"", 700, " 700px" },
        { "\"   -700\"", -700, "   -700" },
        { "\"   +700\"", 700, "   +700" },
        { "\"\\u00a0700\"", 0, "\xc2\xa0" "700" },
        { "\"                                700\"", 700, "                                700" },
        // Beyond the int range: 64-bit integers wrap as var's conversion does;
        // other numbers and digit strings saturate (var's own conversions of
        // those are undefined behaviour).
        { "4294967297", 1, "4294967297" },
        { "1e30", 2147483647, "1.0e30", true },
        { "-1e30", -2147483647 - 1, "-1.0e30", true },
        { "\"99999999999\"", 2147483647, "99999999999", true },
        { "\"-99999999999 px\"", -2147483647 - 1, "-99999999999 px", true },
        { "\"   99999999999\"", 2147483647, "   99999999999", true },
        { "\"-2147483648\"", -2147483647 - 1, "-2147483648" },
    };

    for (const auto& c : cases)
    {
        writeSettings (juce::String ("{\"PluginWidth\": ") + c.json + ", \"IrSavePath\": " + c.json + "}");
        PluginSettings settings;
        loadSettings (settings);
        EXPECT_EQ (settings.PluginWidth, c.width) << c.json;
        EXPECT_EQ (settings.IrSavePath, c.path) << c.json;

        // Within the range the width is exactly var's own conversion of the member.
        if (! c.saturates)
        {
            EXPECT_EQ (settings.PluginWidth, static_cast<int> (juce::JSON::parse (home.settingsFile())["PluginWidth"])) << c.json;
        }
    }
}

TEST_F (PluginSettingsTest, AnObjectMemberGivesWidthZero)
{
    writeSettings ("{\"PluginWidth\": {\"a\": 1}}");
    PluginSettings settings;
    loadSettings (settings);
    EXPECT_EQ (settings.PluginWidth, 0);
}

TEST_F (PluginSettingsTest, DeletedFolderIsRecreatedOnTheNextSave)
{
    PluginSettings settings;
    loadSettings (settings);
    home.root.getChildFile (".config/Quorlane Audio").deleteRecursively();

    settings.PluginWidth = 700;
    saveSettings (settings);
    EXPECT_TRUE (home.dataFolder().getChildFile ("Presets").isDirectory());
    EXPECT_TRUE (fileText().contains ("\"PluginWidth\": 700,"));
}

TEST_F (PluginSettingsTest, FileDeletedBetweenTwoProcessorsGetsTheCurrentRecord)
{
    auto first = std::make_unique<VantrelerAudioProcessor>();
    pluginSettings.PluginWidth = 1000; // as an editor would after a resize
    home.settingsFile().deleteFile();

    auto second = std::make_unique<VantrelerAudioProcessor>();
    EXPECT_TRUE (fileText().contains ("\"PluginWidth\": 1000,"));
    EXPECT_EQ (pluginSettings.PluginWidth, 1000);
}

TEST_F (PluginSettingsTest, NonAsciiHomeFolder)
{
    const auto unusual = home.root.getChildFile (juce::String (juce::CharPointer_UTF8 ("h\xc3\xa9 \xe6\x97\xa5")));
    unusual.createDirectory();
    setenv ("HOME", unusual.getFullPathName().toRawUTF8(), 1);

    PluginSettings settings;
    settings.PluginWidth = 777;
    loadSettings (settings);
    const auto file = unusual.getChildFile (".config/Quorlane Audio/Vantrel/Settings.json");
    ASSERT_TRUE (file.existsAsFile());

    PluginSettings loaded;
    loadSettings (loaded);
    EXPECT_EQ (loaded.PluginWidth, 777);
}

TEST_F (PluginSettingsTest, ConcurrentSavesAlwaysLeaveAWholeFile)
{
    PluginSettings small, large;
    small.PluginWidth = 1;
    large.PluginWidth = 2;
    large.IrSavePath = juce::String::repeatedString ("x", 200000);
    saveSettings (small);

    std::atomic<bool> stop { false };
    std::thread writer ([&]
    {
        for (int i = 0; i < 30; ++i)
            saveSettings (i % 2 == 0 ? large : small);
        stop = true;
    });

    // Read through one open descriptor: JUCE's file reader takes the length
    // from the path, so a rename between its open and its read would cut a
    // whole file short on the reading side.
    const auto readWhole = [&] {
        std::ifstream in (home.settingsFile().getFullPathName().toStdString(), std::ios::binary);
        return std::string (std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>());
    };

    int reads = 0;
    while (! stop)
    {
        const auto parsed = juce::JSON::parse (juce::String (readWhole()));
        ASSERT_TRUE (parsed.isObject()) << "read " << reads;
        ++reads;
    }
    writer.join();
    EXPECT_GT (reads, 0);
    // No temporary file is left behind.
    EXPECT_EQ (home.dataFolder().findChildFiles (juce::File::findFiles, false, "*").size(), 1);
}
