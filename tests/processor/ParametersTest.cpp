/*
 * Checks the parameter layout that createParameterLayout builds, hosted by a bare JUCE processor.
 * It expects four float parameters in parameterIds order, each with a 0 to 1 range on a 0.0001
 * grid, the listed defaults, and the given listener hearing each change. It also tests
 * parameterDisplayValue and parameterValueToText directly, and the text and value conversions a
 * host sees, including grid snapping and length limits.
 */
#include "Parameters.h"

#include <gtest/gtest.h>

namespace
{
// Records each (index, value) pair so a test can count calls and check the last one.
struct CountingListener : juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged (int index, float value) override { calls.push_back ({ index, value }); }
    void parameterGestureChanged (int, bool) override {}
    std::vector<std::pair<int, float>> calls;
};

// A parameter tree needs a processor; a bare one is enough here.
struct BareProcessor : juce::AudioProcessor
{
    const juce::String getName() const override { return {}; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override { return 0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}
};
} // namespace

TEST (Parameters, LayoutOrderRangesDefaultsAndListener)
{
    CountingListener listener;
    BareProcessor processor;
    juce::AudioProcessorValueTreeState apvts (processor, nullptr, "Vantrel", createParameterLayout (&listener));

    const auto& params = processor.getParameters();
    ASSERT_EQ (params.size(), 4);
    // Defaults are normalised values, in parameterIds order.
    const float defaults[] = { 1.0f, 0.2f, 0.4f, 1.0f };

    for (int i = 0; i < 4; ++i)
    {
        auto* p = dynamic_cast<juce::AudioParameterFloat*> (params[i]);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->getParameterID(), parameterIds[i]);
        EXPECT_EQ (p->getName (100), parameterIds[i]);
        EXPECT_EQ (p->getLabel(), "");
        EXPECT_EQ (p->range.start, 0.0f);
        EXPECT_EQ (p->range.end, 1.0f);
        // A 0.0001 interval puts 10001 steps on the range.
        EXPECT_EQ (p->range.interval, 0.0001f);
        EXPECT_FLOAT_EQ (static_cast<juce::AudioProcessorParameter*> (p)->getDefaultValue(), defaults[i]);
        EXPECT_TRUE (p->isAutomatable());
        EXPECT_FALSE (p->isMetaParameter());

        p->setValueNotifyingHost (0.5f);
        // Each parameter set so far should have produced exactly one listener call, with its own
        // index.
        ASSERT_EQ (listener.calls.size(), static_cast<size_t> (i + 1));
        EXPECT_EQ (listener.calls.back().first, i);
        EXPECT_EQ (listener.calls.back().second, 0.5f);
    }
}

TEST (Parameters, DisplayValuesAndTexts)
{
    struct Case { float value; int index; double display; const char* text; };
    // Index 0 yields steps 1 to 4, with 0.2501 already reading 2 and 0.5002 reading 3. Index 1
    // spans 10 to 40 ms and index 2 spans 0 to 10 cent. For index 3 the display value is 1 from
    // 0.5 up, yet the text reads Inverted only at 1.0.
    const Case cases[] = {
        { 0.0f, 0, 1, "1" }, { 0.2500f, 0, 1, "1" }, { 0.2501f, 0, 2, "2" }, { 0.5001f, 0, 2, "2" },
        { 0.5002f, 0, 3, "3" }, { 0.7502f, 0, 4, "4" }, { 1.0f, 0, 4, "4" },
        { 0.0f, 1, 10.0, "10 ms" }, { 1.0f, 1, 40.0, "40 ms" },
        { 0.0f, 2, 0.0, "0 cent" }, { 1.0f, 2, 10.0, "10 cent" },
        { 1.0f, 3, 1.0, "Inverted" }, { 0.75f, 3, 1.0, "Normal" }, { 0.5f, 3, 1.0, "Normal" }, { 0.4999f, 3, 0.0, "Normal" },
    };

    for (const auto& c : cases)
    {
        // The display value is compared as an exact double, not approximately.
        EXPECT_EQ (parameterDisplayValue (c.value, c.index), c.display) << c.index << " at " << c.value;
        EXPECT_EQ (parameterValueToText (c.value, c.index), c.text) << c.index << " at " << c.value;
    }
}

TEST (Parameters, HostTextsTruncateOnTheSnappedGrid)
{
    CountingListener listener;
    BareProcessor processor;
    juce::AudioProcessorValueTreeState apvts (processor, nullptr, "Vantrel", createParameterLayout (&listener));
    auto* timing = apvts.getParameter ("Timing");
    auto* pitch = apvts.getParameter ("Pitch");

    // The texts a host shows for the defaults: 0.2 and 0.4 snap to just below themselves.
    const char* defaultTexts[] = { "4", "15 ms", "3 cent", "Inverted" };
    for (int i = 0; i < 4; ++i)
    {
        auto* p = apvts.getParameter (parameterIds[i]);
        EXPECT_EQ (p->getText (p->getDefaultValue(), 128), defaultTexts[i]);
    }

    // Unsnapped, the defaults are 16 ms and 4 cents.
    EXPECT_EQ (parameterValueToText (0.2f, 1), "16 ms");
    EXPECT_EQ (parameterValueToText (0.4f, 2), "4 cent");

    // 0.1 reads 12 ms and 0.5 (exact in binary) 25 ms.
    EXPECT_EQ (timing->getText (0.1f, 128), "12 ms");
    EXPECT_EQ (timing->getText (0.5f, 128), "25 ms");
    // Unsnapped, 0.3 would give 3 cent; the grid puts it just below, and truncation gives 2, while
    // 1.0 stays 10.
    EXPECT_EQ (pitch->getText (0.3f, 128), "2 cent");
    EXPECT_EQ (pitch->getText (1.0f, 128), "10 cent");
}

TEST (Parameters, TextFunctionCutsToTheMaximumLength)
{
    CountingListener listener;
    BareProcessor processor;
    juce::AudioProcessorValueTreeState apvts (processor, nullptr, "Vantrel", createParameterLayout (&listener));
    auto* phase = apvts.getParameter ("Phase");

    EXPECT_EQ (phase->getText (1.0f, 128), "Inverted");
    // A maximum length of 3 cuts "Inverted" to its first three characters, and 0 leaves nothing.
    EXPECT_EQ (phase->getText (1.0f, 3), "Inv");
    EXPECT_EQ (phase->getText (1.0f, 0), "");
    // "10 cent" is seven characters, so a limit of 8 leaves it whole.
    EXPECT_EQ (apvts.getParameter ("Pitch")->getText (1.0f, 8), "10 cent");
}

TEST (Parameters, TypedTextIsAPlainNormalisedNumber)
{
    CountingListener listener;
    BareProcessor processor;
    juce::AudioProcessorValueTreeState apvts (processor, nullptr, "Vantrel", createParameterLayout (&listener));
    auto* timing = apvts.getParameter ("Timing");

    // Typed text is read as a normalised value, so "0.2" gives 0.2.
    EXPECT_FLOAT_EQ (timing->getValueForText ("0.2"), 0.2f);
    // "16 ms" is not read as milliseconds; it comes back as 1.0, the top of the range, not the 16
    // ms point at 0.2.
    EXPECT_EQ (timing->getValueForText ("16 ms"), 1.0f);
}
