// Bad input never loses the user's data: a damaged project state leaves the
// parameters as they were, and a damaged Settings.json neither stops the
// plug-in from loading nor survives the next save.
#include "PluginSettings.h"
#include "ProcessorTestUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace
{
juce::MemoryBlock stateOf (VantrelerAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

// A block framed as JUCE frames it, around any text (zero bytes included).
juce::MemoryBlock blockOfText (const std::string& text)
{
    juce::MemoryBlock block ("VC2!", 4);
    const auto length = juce::ByteOrder::swapIfBigEndian (static_cast<juce::uint32> (text.size()));
    block.append (&length, 4);
    block.append (text.c_str(), text.size() + 1);
    return block;
}

bool processesFinite (VantrelerAudioProcessor& p)
{
    std::vector<float> samples (2048);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = std::sin (0.01f * static_cast<float> (i));
    processInBlocks (p, samples, 512);
    return std::all_of (samples.begin(), samples.end(), [] (float s) { return std::isfinite (s); })
        && std::any_of (samples.begin(), samples.end(), [] (float s) { return s != 0.0f; });
}

class BadInputTest : public testing::Test
{
protected:
    void SetUp() override { pluginSettings = PluginSettings(); }
    void TearDown() override { pluginSettings = PluginSettings(); }

    SandboxedHome home;
};
} // namespace

TEST_F (BadInputTest, EveryTruncationOfASavedStateKeepsTheParameters)
{
    VantrelerAudioProcessor source, target;
    const float saved[] = { 0.9f, 0.05f, 0.77f, 0.0f };
    for (int i = 0; i < numParameters; ++i)
        setParameter (source, i, saved[i]);
    const auto block = stateOf (source);

    const float kept[] = { 0.3f, 0.6f, 0.2f, 1.0f };
    for (int i = 0; i < numParameters; ++i)
        setParameter (target, i, kept[i]);
    const auto before = stateOf (target);

    // Every length short of the whole block: no value may come through alone,
    // and none may fall back to its default (a lenient parse of some cut-off
    // texts yields a root with parameters missing). Only the closing zero
    // byte is expendable; the XML is whole without it.
    for (size_t length = 0; length < block.getSize(); ++length)
    {
        target.setStateInformation (block.getData(), static_cast<int> (length));
        const auto after = stateOf (target);

        if (length == block.getSize() - 1)
            EXPECT_EQ (after, block) << "length " << length;
        else
            ASSERT_EQ (after, before) << "length " << length;

        target.setStateInformation (before.getData(), static_cast<int> (before.getSize()));
    }
    EXPECT_TRUE (processesFinite (target));
}

TEST_F (BadInputTest, GarbageStatesKeepTheParametersAndTheProcessorWorking)
{
    VantrelerAudioProcessor p;
    setParameter (p, pitchIndex, 0.65f);
    const auto before = stateOf (p);

    auto shortLength = before; // the length field cuts the XML text short
    const auto twenty = juce::ByteOrder::swapIfBigEndian (static_cast<juce::uint32> (20));
    shortLength.copyFrom (&twenty, 4, 4);

    auto hugeLength = before; // above what a block may declare
    const auto tooBig = juce::ByteOrder::swapIfBigEndian (static_cast<juce::uint32> (0x80000000u));
    hugeLength.copyFrom (&tooBig, 4, 4);

    auto brokenEnd = before; // "</Vantrel>" damaged into "</Vantrelx"
    static_cast<char*> (brokenEnd.getData())[brokenEnd.getSize() - 2] = 'x';

    juce::MemoryBlock random (4096);
    juce::Random rng (11);
    rng.fillBitsRandomly (random.getData(), random.getSize());

    const juce::MemoryBlock zeros (512, true);
    const juce::String xmlAlone = "<Vantrel><PARAM id=\"Pitch\" value=\"0.1\"/></Vantrel>";

    // The text of another project's state, whole and with its end replaced.
    VantrelerAudioProcessor other;
    setParameter (other, pitchIndex, 0.2f);
    setParameter (other, modeIndex, 0.9f);
    const auto otherBlock = stateOf (other);
    const std::string otherText (static_cast<const char*> (otherBlock.getData()) + 8, otherBlock.getSize() - 9);
    const std::string closing = "</Vantrel>";
    ASSERT_EQ (otherText.substr (otherText.size() - closing.size()), closing);
    const auto endingIn = [&] (const std::string& tail) { return blockOfText (otherText.substr (0, otherText.size() - closing.size()) + tail); };

    const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> ";
    // JUCE's reader recurses once per level; a deep enough nest overflows its stack.
    const auto repeated = [] (const std::string& s, int times)
    {
        std::string result;
        for (int i = 0; i < times; ++i)
            result += s;
        return result;
    };
    const auto deeplyNested = endingIn (repeated ("<a>", 200000) + repeated ("</a>", 200000) + closing);

    struct Case { const char* name; juce::MemoryBlock data; };
    const Case cases[] = {
        { "length field shorter than the text", shortLength },
        { "length field above 2^31 - 1", hugeLength },
        { "damaged closing tag", brokenEnd },
        { "random bytes", random },
        { "zeros", zeros },
        { "XML without the binary header", juce::MemoryBlock (xmlAlone.toRawUTF8(), xmlAlone.getNumBytesAsUTF8()) },
        { "text ending in &#x", blockOfText ("<A>&#x") },
        { "text ending in &#", blockOfText ("<A>&#") },
        { "text ending in &am", blockOfText ("<A>&am") },
        { "whole state ending in &#x", endingIn ("&#x") },
        { "whole state ending in &#", endingIn ("&#") },
        { "whole state ending in &am", endingIn ("&am") },
        { "internal entity declared in a doctype", blockOfText (declaration + "<!DOCTYPE Vantrel [<!ENTITY v \"0.2\">]> "
                                                                   "<Vantrel><PARAM id=\"Pitch\" value=\"&v;\"/></Vantrel>") },
        { "zero byte inside the declared length", blockOfText (otherText + std::string (1, '\0') + "<x/>") },
        { "elements nested 200000 deep", deeplyNested },
    };

    for (const auto& c : cases)
    {
        p.setStateInformation (c.data.getData(), static_cast<int> (c.data.getSize()));
        EXPECT_EQ (stateOf (p), before) << c.name;
        EXPECT_TRUE (processesFinite (p)) << c.name;
    }
}

TEST_F (BadInputTest, DamagedSettingsFileNeitherStopsLoadingNorSurvivesTheNextSave)
{
    const auto file = home.settingsFile();
    const juce::String whole = "{\r\n  \"PluginWidth\": 777,\r\n  \"IrSavePath\": \"/a\",\r\n  \"SpectrumSavePath\": \"/b\"\r\n}";

    juce::MemoryBlock random (300);
    juce::Random rng (5);
    rng.fillBitsRandomly (random.getData(), random.getSize());

    const auto bytesOf = [] (const char* t) { return juce::MemoryBlock (t, std::strlen (t)); };
    // Not MemoryBlock's own comparison: it hands memcmp a null pointer when empty.
    const auto bytesIn = [] (const juce::MemoryBlock& m)
    {
        return m.isEmpty() ? std::string() : std::string (static_cast<const char*> (m.getData()), m.getSize());
    };

    struct Case { const char* name; juce::MemoryBlock content; };
    const Case cases[] = {
        { "empty", {} },
        { "cut off after a value", bytesOf ("{ \"PluginWidth\": 5") },
        { "cut off after the width", juce::MemoryBlock (whole.toRawUTF8(), 30) },
        { "cut off inside a path", juce::MemoryBlock (whole.toRawUTF8(), 50) },
        { "random bytes", random },
        { "zero bytes", juce::MemoryBlock (64, true) },
        { "an array", bytesOf ("[1, 2, 3]") },
        { "the record inside an array", bytesOf ("[{\"PluginWidth\": 5}]") },
        { "names in another case", bytesOf ("{\"pluginwidth\": 5, \"PLUGINWIDTH\": 6}") },
    };

    for (const auto& c : cases)
    {
        pluginSettings = PluginSettings();
        pluginSettings.PluginWidth = 640;
        pluginSettings.IrSavePath = "/kept";
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        // replaceWithData would delete the file instead of leaving it empty.
        ASSERT_TRUE (c.content.isEmpty() ? file.replaceWithText ({})
                                         : file.replaceWithData (c.content.getData(), c.content.getSize()));

        {
            VantrelerAudioProcessor p;
            EXPECT_TRUE (processesFinite (p)) << c.name;
        }
        // Loading it changes neither the record nor the file.
        EXPECT_EQ (pluginSettings.PluginWidth, 640) << c.name;
        EXPECT_EQ (pluginSettings.IrSavePath, "/kept") << c.name;
        juce::MemoryBlock onDisk;
        ASSERT_TRUE (file.loadFileAsData (onDisk));
        EXPECT_EQ (bytesIn (onDisk), bytesIn (c.content)) << c.name;

        // The next save writes the whole record, and it reads back as saved.
        saveSettings (pluginSettings);
        const auto text = file.loadFileAsString();
        EXPECT_TRUE (text.startsWith ("{\r\n  \"PluginWidth\": 640,\r\n  \"IrSavePath\": ")) << c.name;
        EXPECT_TRUE (text.endsWith ("\"\r\n}")) << c.name;
        PluginSettings reread;
        reread.PluginWidth = 1;
        loadSettings (reread);
        EXPECT_EQ (reread.PluginWidth, 640) << c.name;
        EXPECT_EQ (reread.IrSavePath, pluginSettings.IrSavePath) << c.name;
        EXPECT_EQ (reread.SpectrumSavePath, pluginSettings.SpectrumSavePath) << c.name;
    }

    // A folder where the file belongs cannot be replaced; the plug-in still loads.
    ASSERT_TRUE (file.deleteFile());
    ASSERT_TRUE (file.createDirectory());
    VantrelerAudioProcessor p;
    EXPECT_TRUE (processesFinite (p));
    EXPECT_EQ (pluginSettings.PluginWidth, 640);
}

TEST_F (BadInputTest, HostValuesOutsideTheRangeReachTheEngineClampedLikeTheParameter)
{
    // JUCE's client hands a host's value to the listeners as it came.
    VantrelerAudioProcessor p;
    struct Case { int index; float value; };
    const Case cases[] = { { pitchIndex, 2.0f }, { timingIndex, -0.5f }, { modeIndex, -1.0e20f }, { modeIndex, 3.0e9f } };

    for (const auto& c : cases)
    {
        setParameter (p, c.index, c.value);
        applyPending (p);
        EXPECT_EQ (parameterValue (p, c.index), juce::jlimit (0.0f, 1.0f, c.value)) << c.index;
    }

    EXPECT_EQ (p.engine.drift.driftDepth, 1.0f);
    EXPECT_EQ (p.engine.timingOffsetMs, 0.0f);
    EXPECT_EQ (p.engine.mode, 4);
    EXPECT_TRUE (processesFinite (p));
}

TEST_F (BadInputTest, StateTextThatIsNotUtf8IsRefused)
{
    // A stray UTF-8 lead byte once made JUCE's XML reader read past the text.
    VantrelerAudioProcessor p;
    setParameter (p, modeIndex, 0.8f);
    const auto before = stateOf (p);

    juce::MemoryBlock damaged (before);
    auto* text = static_cast<char*> (damaged.getData()) + 8;
    const auto at = juce::String (text).indexOf ("<PARAM") + 1;
    ASSERT_GT (at, 0);
    text[at] = '\xff';

    p.setStateInformation (damaged.getData(), static_cast<int> (damaged.getSize()));
    EXPECT_EQ (stateOf (p), before);
}

TEST_F (BadInputTest, TextOfAValueAHostMayAskForIsAlwaysDefined)
{
    VantrelerAudioProcessor p;
    for (int i = 0; i < numParameters; ++i)
    {
        auto* parameter = p.getParameters()[i];
        EXPECT_EQ (parameter->getText (std::numeric_limits<float>::quiet_NaN(), 128), parameter->getText (0.0f, 128)) << i;
        EXPECT_EQ (parameter->getText (-1.0e30f, 128), parameter->getText (0.0f, 128)) << i;
        EXPECT_EQ (parameter->getText (1.0e30f, 128), parameter->getText (1.0f, 128)) << i;
    }
}

TEST_F (BadInputTest, NonFiniteValuesAreRefusedWhateverTheElementIsCalled)
{
    // JUCE matches any child with an "id" to a parameter, not only "PARAM".
    VantrelerAudioProcessor p;
    setParameter (p, pitchIndex, 0.3f);

    for (const char* xml : { R"(<Vantrel><PARAM id="Pitch" value="nan"/></Vantrel>)",
                             R"(<Vantrel><P7RAM id="Pitch" value="nan"/></Vantrel>)",
                             R"(<Vantrel><X id="Pitch" value="-nan"/><PARAM id="Mode" value="0.5"/></Vantrel>)" })
    {
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (juce::String (xml)), block);
        p.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
        EXPECT_FLOAT_EQ (parameterValue (p, pitchIndex), 0.3f) << xml;
    }
    EXPECT_TRUE (processesFinite (p));
}

TEST_F (BadInputTest, ProcessingInstructionInsideTheStateIsRefusedNotLoopedOn)
{
    // JUCE's XML reader loops for ever on this; a host reopening such a
    // project would hang.
    VantrelerAudioProcessor p;
    setParameter (p, timingIndex, 0.7f);
    const auto before = stateOf (p);

    const juce::String text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <Vantrel><?pi?>x<PARAM id=\"Timing\" value=\"0.1\"/></Vantrel>";
    juce::MemoryBlock block;
    block.append ("VC2!", 4);
    const auto length = juce::ByteOrder::swapIfBigEndian (static_cast<juce::uint32> (text.getNumBytesAsUTF8()));
    block.append (&length, 4);
    block.append (text.toRawUTF8(), text.getNumBytesAsUTF8() + 1);

    p.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
    EXPECT_EQ (stateOf (p), before);
}
