#pragma once

// Tests that open a window, a desktop peer or a popup menu, or need keyboard
// focus, need an X display: without one JUCE has no display to put them on
// and crashes or does nothing. Such a test starts with SKIP_WITHOUT_DISPLAY()
// (or SKIP_WITHOUT_TEST_DISPLAY() when its expected values are those of the
// 1920 x 1080 display scripts/test.sh sets up), so that a plain `ctest`
// without a display skips it with a message instead of crashing.
//
// scripts/test.sh and scripts/sanitize.sh set VANTREL_REQUIRE_DISPLAY=1: there
// the display is part of the set-up, and a missing one fails the test.

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace testDisplay
{
inline bool required()
{
    const char* value = std::getenv ("VANTREL_REQUIRE_DISPLAY");
    return value != nullptr && *value != '\0' && std::string (value) != "0";
}

// JUCE lists no display when it could not open one.
inline const juce::Displays::Display* primary()
{
    return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
}

// Why the test cannot run here; empty when it can.
inline std::string missingDisplay()
{
    return primary() == nullptr ? "needs an X display; scripts/test.sh runs this under Xvfb" : "";
}

inline std::string missingTestDisplay()
{
    const auto* d = primary();
    if (d == nullptr)
        return "needs the 1920 x 1080 test display; scripts/test.sh runs this under Xvfb";

    if (d->totalArea.getWidth() == 1920 && d->userArea.getWidth() == 1920 && d->userArea.getHeight() == 1080)
        return "";

    return "needs the 1920 x 1080 test display of scripts/test.sh, not this "
           + std::to_string (d->userArea.getWidth()) + " x " + std::to_string (d->userArea.getHeight()) + " one";
}
} // namespace testDisplay

// Returns from the test: skipped, or failed where a display is required.
#define VANTREL_SKIP_IF(reason)                                                        \
    do                                                                                 \
    {                                                                                  \
        if (const auto vantrelSkipReason = (reason); ! vantrelSkipReason.empty())      \
        {                                                                              \
            if (testDisplay::required())                                               \
                FAIL() << vantrelSkipReason << " (VANTREL_REQUIRE_DISPLAY is set)";    \
            GTEST_SKIP() << vantrelSkipReason;                                         \
        }                                                                              \
    } while (false)

#define SKIP_WITHOUT_DISPLAY() VANTREL_SKIP_IF (testDisplay::missingDisplay())
#define SKIP_WITHOUT_TEST_DISPLAY() VANTREL_SKIP_IF (testDisplay::missingTestDisplay())
