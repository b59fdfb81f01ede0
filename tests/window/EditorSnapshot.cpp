// Renders the editor to PNG files at a few widths, so anyone can look at it:
//   editor_snapshot <output folder> [width ...]
#include "VantrelerAudioProcessor.h"
#include "VantrelerAudioProcessorEditor.h"

#include "MessagePump.h"

#include <iostream>
#include <memory>

int main (int argc, char** argv)
{
    // A missing output folder exits with status 2; a failed write exits with status 1.
    if (argc < 2)
    {
        std::cerr << "usage: editor_snapshot <output folder> [width ...]\n";
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    folder.createDirectory();

    juce::Array<int> widths;
    // Each extra argument is read with getIntValue; with no widths given, 400, 620 and 1240 are
    // rendered.
    for (int i = 2; i < argc; ++i)
        widths.add (juce::String (argv[i]).getIntValue());
    if (widths.isEmpty())
        widths = { 400, 620, 1240 };

    auto processor = std::make_unique<VantrelerAudioProcessor>();
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditorIfNeeded());
    auto* window = dynamic_cast<VantrelerAudioProcessorEditor*> (editor.get());
    // Parameters are refreshed and queued messages run before the first snapshot, so the readouts
    // show current values.
    processor->refreshAllParameters();
    pumpMessages (100);

    for (int width : widths)
    {
        // Widths are applied unclamped, so sizes beyond any display's limits are rendered exactly
        // as asked.
        const auto size = EditorSizeRules::unclamped (width);
        window->setSize (size.width, size.height);
        const auto image = window->createComponentSnapshot (window->getLocalBounds(), true, 1.0f);
        const auto file = folder.getChildFile ("editor-" + juce::String (width) + ".png");
        // The old file is removed first because a FileOutputStream opened on an existing file
        // writes at its end.
        file.deleteFile();
        juce::FileOutputStream out (file);
        if (! out.openedOk() || ! juce::PNGImageFormat().writeImageToStream (image, out))
        {
            std::cerr << "could not write " << file.getFullPathName() << "\n";
            return 1;
        }
        std::cout << file.getFullPathName() << "\n";
    }

    // The editor is destroyed while the processor and the JUCE initialiser still exist.
    editor.reset();
    return 0;
}
