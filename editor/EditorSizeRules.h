#pragma once

#include <optional>

// The editor's size arithmetic, kept apart from JUCE's display list so that
// every display case can be checked without that display attached.
class EditorSizeRules
{
public:
    // Design space of the editor.
    static constexpr int designWidth = 620;
    static constexpr int designHeight = 360;
    // 620:360 in single precision; the size rules truncate with this value.
    static constexpr float aspect = 620.0f / 360.0f;
    // The same ratio in double precision, used by painting and "Reset UI Size".
    static constexpr double aspectDouble = 620.0 / 360.0;

    struct Display
    {
        double totalWidth = 0.0;
        double userWidth = 0.0;
        double userHeight = 0.0;
    };

    struct Limits
    {
        int minWidth = 400;
        int maxWidth = 1500;
        int maxHeight = 1000;
    };

    struct Size
    {
        int width = 0;
        int height = 0;
    };

    // Clamps a requested width to the limits keeping the aspect; the minimum wins.
    static Size constrain (int requestedWidth, const Limits& limits);

    // Width by height with the double-precision aspect and no limits ("Reset UI Size").
    static Size unclamped (int width);

    // Default width for a display: 20 % of its total width, at least the design width.
    static int defaultWidth (const std::optional<Display>& display);

    // Limits for a display at a host scale. No display, or a scale that is not
    // positive and finite, keeps the current limits.
    static Limits sizeLimits (const std::optional<Display>& display, float scale, const Limits& current);
};
