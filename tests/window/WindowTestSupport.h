/*
 * Gives each window test a fresh processor and editor. SetUp clears the stored width and the
 * settings file before building the processor, then opens its editor; TearDown closes the editor,
 * destroys the processor, pumps queued messages and clears the width again.
 */
#pragma once

#include "MessagePump.h"
#include "MouseEvents.h"
#include "PluginSettings.h"
#include "TestDisplay.h"
#include "VantrelerAudioProcessor.h"
#include "VantrelerAudioProcessorEditor.h"

#include <gtest/gtest.h>

#include <memory>


// A processor with its editor, made the way a host makes them.
class EditorFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        pluginSettings.PluginWidth = -1;
        // Removing the file stops settings saved by an earlier test from being loaded here.
        settingsFile().deleteFile();
        processor = std::make_unique<VantrelerAudioProcessor>();
        openEditor();
    }

    void TearDown() override
    {
        closeEditor();
        processor.reset();
        runMessages();
        pluginSettings.PluginWidth = -1;
    }

    void openEditor()
    {
        // The editor is taken as owned; a null or differently typed editor fails the assertion.
        editor.reset (dynamic_cast<VantrelerAudioProcessorEditor*> (processor->createEditorIfNeeded()));
        ASSERT_NE (editor, nullptr);
    }

    void closeEditor() { editor.reset(); }

    // Lets queued callbacks (deferred width, menu results, read-out timer) run.
    static void runMessages (int milliseconds = 60)
    {
        pumpMessages (milliseconds);
    }

    static juce::File settingsFile() { return juce::File (getDataFolderPath()).getChildFile ("Settings.json"); }

    std::unique_ptr<VantrelerAudioProcessor> processor;
    std::unique_ptr<VantrelerAudioProcessorEditor> editor;
};
