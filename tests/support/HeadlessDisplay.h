#pragma once

// Interns the window-manager atoms that a desktop session normally provides.
// JUCE looks several of them up without creating them and passes the result
// straight to X, which a bare Xvfb server (no window manager) answers with a
// fatal BadAtom error as soon as a window such as a popup menu is shown.
// Call before JUCE opens its display connection.
void prepareHeadlessDisplay();
