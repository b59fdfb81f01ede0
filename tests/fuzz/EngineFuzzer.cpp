// The engine driven through the processor the way a host can drive it, and
// past that: arbitrary audio (NaN, infinities, huge values, denormals),
// arbitrary normalised parameter values straight into parameterValueChanged
// and through the parameters themselves, arbitrary sample rates through
// prepareToPlay and block lengths from 0 to beyond the engine's work buffer.
//
// Always checked: no crash, no sanitizer report, and finite output for finite
// input within -1..1 while every parameter value sent was within 0..1, the
// rate keeps the cascade stable and nothing out of range has reached the
// engine since its last reset.
#include "FuzzSupport.h"
#include "VantrelerAudioProcessor.h"

#include <cfloat>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

// After a non-finite or out-of-range input sample, enough finite input must
// bring the output back to finite samples without a reset: the engine clears
// its state after such a block. The build turns this on
// (VANTREL_FUZZ_EXPECT_RECOVERY_FROM_NONFINITE_INPUT, a CMake option).
#ifndef VANTREL_FUZZ_EXPECT_RECOVERY_FROM_NONFINITE_INPUT
 #define VANTREL_FUZZ_EXPECT_RECOVERY_FROM_NONFINITE_INPUT 0
#endif

namespace
{
VantrelerAudioProcessor* processor = nullptr;

// Two rings of 48000 samples, the drift delay's 20 ms and a whole work buffer:
// past this much clean input nothing of earlier input can remain.
constexpr long recoverySamples = 48000 + 48000 + 96000;
// The longest block a fuzz input may ask for: beyond the work buffer, within a sane memory bound.
constexpr int maxBlockLength = 2 * DoublingEngine::workBufferSize + 1000;
// Below twice the highest all-pass frequency (3200 Hz) the cascade is unstable by design.
constexpr int lowestStableRate = 8000;

const float specialSamples[] = {
    0.0f, -0.0f, 1.0f, -1.0f, 0.5f, FLT_MIN, FLT_MIN / 4.0f, -FLT_MIN / 1024.0f, FLT_MAX, -FLT_MAX, 1.0e20f,
    std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN(),
};

const float specialValues[] = {
    0.0f, 1.0f, 0.5f, 0.25f, 0.75f, 0.9999f, 0.0001f, -0.0f, -1.0f, 2.0f, 1.0e30f, -1.0e30f, FLT_MAX, FLT_MIN / 8.0f,
    std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN(),
};

const double specialRates[] = {
    44100.0, 48000.0, 96000.0, 192000.0, 8000.0, 22050.0, 44100.5, 1.0, 0.0, -48000.0, 6399.0, 2400000.0, 2400001.0,
    1.0e12, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN(), 2147483648.0,
};

template <typename T, size_t n>
T pick (fuzzSupport::ByteReader& in, const T (&table)[n])
{
    return table[in.byte() % n];
}

float readValue (fuzzSupport::ByteReader& in)
{
    return (in.byte() & 1) != 0 ? in.raw<float>() : pick (in, specialValues);
}

float readSample (fuzzSupport::ByteReader& in)
{
    switch (in.byte() % 4)
    {
        case 0:  return in.raw<float>();
        case 1:  return pick (in, specialSamples);
        default: return static_cast<float> (static_cast<std::int8_t> (in.byte())) / 128.0f;
    }
}

int readBlockLength (fuzzSupport::ByteReader& in)
{
    const auto size = in.byte();
    switch (size % 8)
    {
        case 0: case 1: case 2: return size / 8;                          // 0..31
        case 3: case 4: return in.raw<std::uint16_t>() % 4097;            // up to a large host block
        case 5: return DoublingEngine::workBufferSize - 2 + size % 5;     // around the work buffer's length
        default: return static_cast<int> (in.raw<std::uint32_t>() % static_cast<std::uint32_t> (maxBlockLength + 1));
    }
}

struct Tracker
{
    bool parametersInRange = true;
    bool stateClean = true;   // nothing out of range has reached the engine since its last reset
    long cleanSamples = 0;    // finite input within -1..1 since the last sample that was not
    long sampleBudget = 2 * recoverySamples + maxBlockLength;
};

void processBlock (fuzzSupport::ByteReader& in, Tracker& t)
{
    // Long blocks are costly under the sanitizers: a budget per input keeps
    // the fuzzer fast, and the recovery check still sees enough clean input.
    const int length = std::min (readBlockLength (in), static_cast<int> (std::max (0L, t.sampleBudget)));
    t.sampleBudget -= length;

    // A fill pattern from the input, repeated over the block; the buffer is
    // exactly the block's length, so the sanitizers see any overrun.
    std::vector<float> pattern (1 + in.byte() % 16);
    for (auto& s : pattern)
        s = readSample (in);
    const float scale = (in.byte() & 3) == 0 ? 1.0f : 0.5f;

    std::vector<float> samples (static_cast<size_t> (length));
    bool blockClean = true;
    for (int i = 0; i < length; ++i)
    {
        samples[static_cast<size_t> (i)] = pattern[static_cast<size_t> (i) % pattern.size()] * scale;
        const float x = samples[static_cast<size_t> (i)];
        if (! (std::abs (x) <= 1.0f))
            blockClean = false;
    }

    float* channels[] = { samples.data() };
    juce::AudioBuffer<float> buffer (channels, 1, length);
    juce::MidiBuffer midi;
    processor->processBlock (buffer, midi);

    const bool recovered = VANTREL_FUZZ_EXPECT_RECOVERY_FROM_NONFINITE_INPUT != 0 && t.cleanSamples >= recoverySamples;
    const bool mustBeFinite = blockClean && t.parametersInRange && (t.stateClean || recovered)
                           && processor->engine.sampleRate >= lowestStableRate;

    if (mustBeFinite)
        for (const float y : samples)
            if (! std::isfinite (y))
                fuzzSupport::fail ("non-finite output for finite input");

    if (blockClean)
    {
        t.cleanSamples += length;
    }
    else
    {
        t.stateClean = false;
        t.cleanSamples = 0;
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzzSupport::setUpProcess();
    processor = new VantrelerAudioProcessor();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    // Every input starts from the defaults at 48 kHz with cleared delay lines.
    for (int i = 0; i < numParameters; ++i)
        processor->apvts.getParameter (parameterIds[i])->setValueNotifyingHost (processor->apvts.getParameter (parameterIds[i])->getDefaultValue());
    processor->refreshAllParameters();
    processor->prepareToPlay (48000.0, 512);
    processor->reset();

    fuzzSupport::ByteReader in (data, size);
    Tracker t;

    for (int step = 0; step < 64 && ! in.empty(); ++step)
    {
        switch (in.byte() % 6)
        {
            case 0:
            {
                // Straight into the listener callback, as JUCE's client would deliver it.
                const int index = static_cast<std::int8_t> (in.byte()) % 6;
                const float value = readValue (in);
                processor->parameterValueChanged (index, value);
                if (index >= 0 && index < numParameters && ! (value >= 0.0f && value <= 1.0f))
                    t.parametersInRange = false;
                break;
            }
            case 1:
            {
                // Through the parameter, as host automation or the editor sets it.
                auto* parameter = processor->apvts.getParameter (parameterIds[in.byte() % numParameters]);
                const float value = readValue (in);
                // The text a host asks for (getParamStringByValue) with the same value.
                (void) parameter->getText (value, 128);
                parameter->setValue (value);
                if (! (parameter->getValue() >= 0.0f && parameter->getValue() <= 1.0f))
                    t.parametersInRange = false;
                break;
            }
            case 2:
            {
                const double rate = (in.byte() & 1) != 0 ? in.raw<double>() : pick (in, specialRates);
                const int before = processor->engine.sampleRate;
                processor->prepareToPlay (rate, static_cast<int> (in.raw<std::uint16_t>()));
                // A rate change sets the engine up again, which ends with a reset.
                if (rate != static_cast<double> (before))
                    t.stateClean = true;
                break;
            }
            case 3:
                processor->reset();
                t.stateClean = true;
                break;
            default:
                processBlock (in, t);
                break;
        }
    }

    // The requests of the last steps reach the engine too.
    juce::AudioBuffer<float> empty (1, 0);
    juce::MidiBuffer midi;
    processor->processBlock (empty, midi);
    return 0;
}
