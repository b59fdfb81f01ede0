/*
 * Computes editor sizes from a width and the fixed 620:360 aspect, clamping them to limits derived
 * from a display and host scale; every conversion to int goes through a saturating truncation.
 */
#include "EditorSizeRules.h"

#include <cmath>
#include <limits>

namespace
{
// Truncation toward zero that saturates instead of overflowing: extreme
// displays or scales must not turn into undefined conversions.
int truncate (double v)
{
    constexpr double lo = static_cast<double> (std::numeric_limits<int>::min());
    constexpr double hi = static_cast<double> (std::numeric_limits<int>::max());
    // The negated comparisons also catch NaN, which maps to the int minimum.
    if (! (v > lo))
        return std::numeric_limits<int>::min();
    if (! (v < hi))
        return std::numeric_limits<int>::max();
    return static_cast<int> (v);
}
} // namespace

EditorSizeRules::Size EditorSizeRules::constrain (int requestedWidth, const Limits& limits)
{
    int w = requestedWidth;
    int h = truncate (static_cast<float> (w) / aspect);

    // The order matters: the width cap, then the height cap (which recomputes the width), then the
    // minimum width last, so the minimum overrides both caps. With the default limits, 2000
    // requested gives 1500 wide and 870 high.
    if (w > limits.maxWidth)
    {
        w = limits.maxWidth;
        h = truncate (static_cast<float> (limits.maxWidth) / aspect);
    }

    if (h > limits.maxHeight)
    {
        w = truncate (static_cast<float> (limits.maxHeight) * aspect);
        h = limits.maxHeight;
    }

    if (w < limits.minWidth)
    {
        w = limits.minWidth;
        h = truncate (static_cast<float> (limits.minWidth) / aspect);
    }

    return { w, h };
}

EditorSizeRules::Size EditorSizeRules::unclamped (int width)
{
    return { width, truncate (width / aspectDouble) };
}

int EditorSizeRules::defaultWidth (const std::optional<Display>& display)
{
    if (! display.has_value())
        return designWidth;

    // A 3000-wide display gives 600, so 620 wins; a 4000-wide one gives 800.
    const int fifth = truncate (display->totalWidth * 0.2);
    return fifth > designWidth ? fifth : designWidth;
}

EditorSizeRules::Limits EditorSizeRules::sizeLimits (const std::optional<Display>& display, float scale,
                                                     const Limits& current)
{
    if (! display.has_value() || ! (scale > 0.0f) || ! std::isfinite (scale))
        return current;

    // Displays at least 2800 wide get a 600 minimum, others 400, divided by the scale; at scale 2
    // a narrow display gives 200.
    const float base = display->totalWidth >= 2800.0 ? 600.0f : 400.0f;
    const int minWidth = truncate (base / scale);
    const double s = static_cast<double> (scale);
    const int w0 = truncate (display->userWidth * 0.4 / s);
    const int h0 = truncate (display->userHeight * 0.6 / s);

    // 99999 wide would be 58063 high: effectively no width cap before the height.
    const auto size = constrain (w0, { minWidth, 99999, h0 });
    return { minWidth, size.width, size.height };
}
