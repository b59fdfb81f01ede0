// The editor's paint at three widths, beside the straightforward draw that
// hands the whole picture to JUCE at every paint, and one step of a corner
// drag: a new width, so a new reduction of the picture, then a paint.
#include "BenchSupport.h"

#include "BinaryData.h"
#include "VantrelerAudioProcessor.h"
#include "VantrelerAudioProcessorEditor.h"

namespace
{
struct Window
{
    Window()
    {
        editor.reset (dynamic_cast<VantrelerAudioProcessorEditor*> (processor.createEditorIfNeeded()));
    }

    void setWidth (int width)
    {
        const auto size = EditorSizeRules::unclamped (width);
        editor->setSize (size.width, size.height);
    }

    VantrelerAudioProcessor processor;
    std::unique_ptr<VantrelerAudioProcessorEditor> editor;
};

// JUCE's Linux windows paint into ARGB images.
juce::Image canvasFor (const juce::Component& c)
{
    return juce::Image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
}

// A fresh context each time, as JUCE gives every paint: the colour and font
// one paint leaves behind must not reach the next.
void paintOnce (juce::Component& c, juce::Image& canvas)
{
    juce::Graphics g (canvas);
    c.paint (g);
}

void setMilliseconds (benchmark::State& state)
{
    state.counters["ms"] = benchmark::Counter (static_cast<double> (state.iterations()) * 1.0e-3,
                                               benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Paint (benchmark::State& state)
{
    Window window;
    window.setWidth (static_cast<int> (state.range (0)));
    auto canvas = canvasFor (*window.editor);
    paintOnce (*window.editor, canvas); // the first paint makes the reduction

    for (auto _ : state)
        paintOnce (*window.editor, canvas);

    setMilliseconds (state);
}

// The whole picture to JUCE at every paint, then the same version text.
void BM_Straightforward (benchmark::State& state)
{
    Window window;
    window.setWidth (static_cast<int> (state.range (0)));
    auto& editor = *window.editor;
    auto canvas = canvasFor (editor);

    for (auto _ : state)
    {
        juce::Graphics g (canvas);
        g.drawImage (editor.backgroundImage, editor.getBackgroundTarget(),
                     juce::RectanglePlacement::xLeft | juce::RectanglePlacement::yTop, false);
        g.setColour (juce::Colours::white.withAlpha (0.5f));
        juce::Font font (juce::Typeface::createSystemTypefaceFor (BinaryData::OpenSansRegular_ttf,
                                                                  static_cast<size_t> (BinaryData::OpenSansRegular_ttfSize)));
        font.setHeight (editor.getVersionFontHeight());
        g.setFont (font);
        g.drawText (juce::String ("v") + JucePlugin_VersionString, editor.getVersionTextBounds(),
                    juce::Justification::centredRight, false);
    }

    setMilliseconds (state);
}

// A corner drag changes the width by a pixel or more at every step: here one
// pixel either side of the width, so neither step hits a ready-made halving.
void BM_ResizeStep (benchmark::State& state)
{
    Window window;
    const int width = static_cast<int> (state.range (0));
    window.setWidth (width + 1);
    auto canvas = juce::Image (juce::Image::ARGB, width + 1, window.editor->getHeight(), true);
    int step = 0;

    for (auto _ : state)
    {
        window.setWidth ((++step & 1) != 0 ? width - 1 : width + 1);
        paintOnce (*window.editor, canvas);
    }

    setMilliseconds (state);
}
} // namespace

BENCHMARK (BM_Paint)->Arg (400)->Arg (620)->Arg (1240)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_Straightforward)->Arg (400)->Arg (620)->Arg (1240)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ResizeStep)->Arg (400)->Arg (620)->Arg (1240)->Unit (benchmark::kMillisecond);

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;

    bench::SummaryReporter reporter ("ms");
    if (! bench::runBenchmarks (argc, argv, reporter))
        return 1;

    std::printf ("\nms per call, fastest of the repetitions\n%-6s %10s %16s %16s %14s\n", "width", "paint",
                 "straightforward", "paint/straight", "resize step");
    for (int width : { 400, 620, 1240 })
    {
        const double paint = reporter.get ("Paint", width);
        const double straight = reporter.get ("Straightforward", width);
        const double step = reporter.get ("ResizeStep", width);
        if (paint > 0.0 && straight > 0.0)
            std::printf ("%-6d %10.3f %16.3f %15.1f%% %14.3f\n", width, paint, straight, 100.0 * paint / straight, step);
    }
    return 0;
}
