#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

// Per-user settings shared by every processor and editor in the host process.
// A host may construct processors (which load the settings) on a thread other
// than the one running the editors, so every access goes through one
// process-wide lock taken by the functions below. Never by the audio thread.
struct PluginSettings
{
    std::int32_t PluginWidth = -1; // -1: no width saved yet
    juce::String IrSavePath = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getFullPathName();
    juce::String SpectrumSavePath = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getFullPathName();
};

extern PluginSettings pluginSettings;

// <user application data>/Quorlane Audio/Vantrel
juce::String getDataFolderPath();

// Creates the maker, data and presets folders where nothing stands yet.
void ensureDataFolders();

// Reads Settings.json into the record; writes the file from the record when it is missing.
void loadSettings (PluginSettings& settings);

// Replaces Settings.json with the record. The new text goes to a temporary
// file in the same folder that is then renamed over the old one, so readers
// and concurrent writers only ever see a whole file.
void saveSettings (const PluginSettings& settings);

// The width in pluginSettings (-1 when none was saved), read under the lock.
std::int32_t readSavedWidth();

// Stores the width in pluginSettings and saves the file as one locked step, so
// a processor loading the old file on another thread can't undo it in between.
void storeAndSaveWidth (std::int32_t width);
