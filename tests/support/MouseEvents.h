/*
 * Builds synthetic mouse events that tests hand straight to a component's mouse handlers, taking
 * the main mouse source as their source.
 */
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A mouse event as JUCE delivers it to a listener of `component`.
inline juce::MouseEvent mouseEvent (juce::Component& component, juce::Point<float> position,
                                    juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier,
                                    juce::Point<float> downPosition = {}, bool dragged = false)
{
    const auto now = juce::Time::getCurrentTime();
    // Both the event and originating component are `component`, and the mouse-down time equals the
    // event time, with one click.
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                             &component, &component, now, downPosition, now, 1, dragged);
}
