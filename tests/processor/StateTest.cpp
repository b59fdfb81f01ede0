/*
 * Tests how the processor saves and restores its parameters: the layout of the saved block, a
 * byte-identical round trip into a second processor, lenient reading of well-formed XML, refusal
 * of bad data, silence toward listeners when nothing changes, and the handling of non-finite
 * values. Any restore, accepted or refused, must leave the engine's delay lines cleared; excite
 * fills them and nextBlockIsSilent then checks that silence in gives silence out. The fixture
 * builds two processors, a and b, inside a sandboxed home.
 */
#include "ProcessorTestUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
// Counts value-change notifications from every parameter it listens to; gesture notifications are
// ignored.
struct CallCounter : juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged (int, float) override { ++calls; }
    void parameterGestureChanged (int, bool) override {}
    int calls = 0;
};

juce::MemoryBlock stateOf (VantrelerAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

// Wraps XML text in JUCE's binary state format; the text must parse, since the result is
// dereferenced without a check.
juce::MemoryBlock blockWithXml (const juce::String& xmlText)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (xmlText), block);
    return block;
}

// After a restore the engine must start from cleared delay lines: silence in gives silence out.
bool nextBlockIsSilent (VantrelerAudioProcessor& p)
{
    std::vector<float> silence (3000, 0.0f);
    processInBlocks (p, silence, 512);
    return std::all_of (silence.begin(), silence.end(), [] (float s) { return s == 0.0f; });
}

void excite (VantrelerAudioProcessor& p)
{
    // A constant 0.5 burst fills the delay lines, so a restore that skipped the reset would show
    // as nonzero output afterwards.
    std::vector<float> burst (2000, 0.5f);
    processInBlocks (p, burst, 512);
}

class StateTest : public testing::Test
{
protected:
    SandboxedHome home;
    std::unique_ptr<VantrelerAudioProcessor> a = std::make_unique<VantrelerAudioProcessor>();
    std::unique_ptr<VantrelerAudioProcessor> b = std::make_unique<VantrelerAudioProcessor>();
};
} // namespace

TEST_F (StateTest, BlockLayoutAndContent)
{
    setParameter (*a, timingIndex, 0.5f);
    const auto block = stateOf (*a);
    const auto* bytes = static_cast<const char*> (block.getData());

    // Layout: a four-byte tag, a four-byte little-endian length at offset 4, the XML text, then a
    // trailing zero byte. The total is therefore 8 + length + 1, which is why the length must
    // equal the size minus 9.
    ASSERT_GT (block.getSize(), 9u);
    EXPECT_EQ (juce::String (bytes, 4), "VC2!");
    const auto length = juce::ByteOrder::littleEndianInt (bytes + 4);
    EXPECT_EQ (length, block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), static_cast<int> (block.getSize()));
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "Vantrel");
    // Exactly one PARAM child per parameter, each with two attributes and no attributes on the
    // root.
    EXPECT_EQ (xml->getNumChildElements(), 4);
    EXPECT_EQ (xml->getNumAttributes(), 0);
    for (auto* child : xml->getChildIterator())
    {
        EXPECT_EQ (child->getTagName(), "PARAM");
        EXPECT_EQ (child->getNumAttributes(), 2);
    }
    EXPECT_EQ (xml->getChildByAttribute ("id", "Timing")->getDoubleAttribute ("value"), 0.5);
    // The XML is written on a single line, with no line breaks anywhere in it.
    EXPECT_FALSE (juce::String (bytes + 8, static_cast<size_t> (length)).containsChar ('\n'));
}

TEST_F (StateTest, RoundTripIntoAnotherProcessorIsByteIdentical)
{
    const float values[] = { 0.3f, 0.73f, 0.1f, 0.0f };
    for (int i = 0; i < 4; ++i)
        setParameter (*a, i, values[i]);
    const auto saved = stateOf (*a);

    // b is excited first, so the silence check below shows that the restore itself cleared the
    // engine.
    excite (*b);
    b->setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (parameterValue (*b, i), parameterValue (*a, i)) << i;
    // Saving the restored processor gives back exactly the bytes it was restored from.
    EXPECT_EQ (stateOf (*b), saved);
    EXPECT_TRUE (nextBlockIsSilent (*b));
    // 0.3 for mode gives engine mode 2, as in the processor's own parameter test.
    EXPECT_EQ (b->engine.mode, 2);
    EXPECT_FALSE (b->engine.phaseInverted);
}

TEST_F (StateTest, RootNameIsMatchedWithoutRegardToCase)
{
    const auto block = blockWithXml (R"(<VANTREL><PARAM id="Pitch" value="0.25"/></VANTREL>)");
    b->setStateInformation (block.getData(), static_cast<int> (block.getSize()));
    EXPECT_EQ (parameterValue (*b, pitchIndex), 0.25f);
    EXPECT_EQ (parameterValue (*b, modeIndex), 1.0f); // absent: default
}

TEST_F (StateTest, StatesJuceWritesWithUnusualButLegalTextRestore)
{
    // Whatever a value holds, JUCE's writer escapes the markup and writes
    // characters outside ASCII, tabs and line breaks as references: the text
    // stays well-formed and must restore.
    struct Case { const char* name; juce::String value; float pitch; juce::String note; };
    const Case cases[] = {
        { "markup characters", "0.25", 0.25f, "a & b < c > \"d\" 'e' ]]> <!-- <?x?>" },
        { "characters outside ASCII", "0.5", 0.5f, juce::String::fromUTF8 ("Gr\xc3\xb6\xc3\x9f" "e \xe2\x88\x9e \xf0\x9d\x84\x9e") },
        { "tabs and line breaks", "0.75", 0.75f, "tab\there\r\nnext line\r" },
        { "exponent", "2.5e-1", 0.25f, "e" },
        { "white space around the number", " 0.5 ", 0.5f, " " },
        { "many digits", "0.2500000000000000000001", 0.25f, "0" },
    };

    for (const auto& c : cases)
    {
        juce::XmlElement root ("Vantrel");
        root.setAttribute ("note", c.note);
        auto* pitch = root.createNewChildElement ("PARAM");
        pitch->setAttribute ("id", parameterIds[pitchIndex]);
        pitch->setAttribute ("value", c.value);
        // The extra attribute and child element are not parameters; a restore must step over them.
        root.createNewChildElement ("Extra")->addTextElement (c.note);
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (root, block);

        // Moves pitch away first, so a restore that ignored the block would leave 0.9 and fail the
        // check.
        setParameter (*b, pitchIndex, 0.9f);
        b->setStateInformation (block.getData(), static_cast<int> (block.getSize()));
        EXPECT_EQ (parameterValue (*b, pitchIndex), c.pitch) << c.name;
    }
}

TEST_F (StateTest, RejectedDataKeepsParametersButResetsTheEngine)
{
    setParameter (*b, modeIndex, 0.4f);
    const auto before = stateOf (*b);

    const char garbage[] = "VC2!\xff\xff\xff\x7f not xml at all";
    const auto otherRoot = blockWithXml (R"(<Other><PARAM id="Mode" value="0.9"/></Other>)");
    const auto truncated = juce::MemoryBlock (before.getData(), before.getSize() / 2);
    struct Case { const char* name; const void* data; int size; };
    // Each case must be refused as a whole: the tag followed by garbage, no data, a null pointer,
    // a header's worth of bytes with no text, a root of another name, and a block cut in half.
    const Case cases[] = {
        { "garbage", garbage, static_cast<int> (sizeof (garbage)) },
        { "empty", "", 0 },
        { "null", nullptr, 0 },
        { "eight bytes", "VC2!\0\0\0\0", 8 },
        { "other root", otherRoot.getData(), static_cast<int> (otherRoot.getSize()) },
        { "truncated", truncated.getData(), static_cast<int> (truncated.getSize()) },
    };

    for (const auto& c : cases)
    {
        excite (*b);
        b->setStateInformation (c.data, c.size);
        // Comparing the saved bytes shows that no parameter moved.
        EXPECT_EQ (stateOf (*b), before) << c.name;
        // Though the data was refused, the engine is still cleared.
        EXPECT_TRUE (nextBlockIsSilent (*b)) << c.name;
    }
}

TEST_F (StateTest, RestoringEqualValuesNotifiesNothingButStillResets)
{
    const auto saved = stateOf (*b);
    CallCounter counter;
    for (auto* p : b->getParameters())
        p->addListener (&counter);

    excite (*b);
    b->setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
    // Values equal to the current ones raise no notification, yet the engine is cleared all the
    // same.
    EXPECT_EQ (counter.calls, 0);
    EXPECT_TRUE (nextBlockIsSilent (*b));

    for (auto* p : b->getParameters())
        p->removeListener (&counter);
}

TEST_F (StateTest, NonFiniteValuesKeepTheParameterAndTheOutputFinite)
{
    setParameter (*b, pitchIndex, 0.25f);
    const auto block = blockWithXml (R"(<Vantrel><PARAM id="Mode" value="-3"/><PARAM id="Timing" value="1e300"/>)"
                                     R"(<PARAM id="Pitch" value="nan"/><PARAM id="Phase" value="inf"/></Vantrel>)");
    b->setStateInformation (block.getData(), static_cast<int> (block.getSize()));

    // Out-of-range values clamp: -3 gives 0 and 1e300 gives 1, while NaN for pitch keeps its
    // previous 0.25 and infinity for phase gives 1.
    EXPECT_EQ (parameterValue (*b, modeIndex), 0.0f);
    EXPECT_EQ (parameterValue (*b, timingIndex), 1.0f);
    EXPECT_EQ (parameterValue (*b, pitchIndex), 0.25f);
    EXPECT_EQ (parameterValue (*b, phaseIndex), 1.0f);

    // NaN sent straight to a parameter (a faulty host) leaves the engine's setting.
    setParameter (*b, pitchIndex, std::numeric_limits<float>::quiet_NaN());

    std::vector<float> samples (4096);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = (i % 300 == 0) ? 1.0f : 0.0f;
    processInBlocks (*b, samples, 512);
    EXPECT_TRUE (std::all_of (samples.begin(), samples.end(), [] (float s) { return std::isfinite (s); }));
    // driftDepth is still what 0.25 gives, computed the same way as the engine model in
    // ProcessorTest: the display value times 0.1.
    EXPECT_EQ (b->engine.drift.driftDepth, static_cast<float> (parameterDisplayValue (0.25f, pitchIndex) * 0.1));
}
