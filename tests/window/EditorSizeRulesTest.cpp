/*
 * Checks the editor's sizing rules as plain functions, with no window involved. sizeLimits turns a
 * display (or none) and a host scale into a minimum width, a maximum width and a maximum height.
 * defaultWidth picks an opening width from the display alone, and constrain clamps a requested
 * width to the limits while keeping the aspect. The opening size is the default width passed
 * through constrain with the display's limits. The last two tests cover scales sizeLimits refuses,
 * and the width where constrain's single-precision aspect and unclamped's double-precision aspect
 * give different heights.
 */
#include "EditorSizeRules.h"

#include <gtest/gtest.h>

using Rules = EditorSizeRules;

namespace
{
// One display setup and what every rule should give for it; an empty display stands for having no
// screen information at all.
struct DisplayCase
{
    const char* name;
    std::optional<Rules::Display> display;
    float scale;
    Rules::Limits expectedLimits;
    int expectedDefaultWidth;
    Rules::Size expectedOpenSize; // with no saved width
};

// Worked numbers: 1920 gives a maximum width of 40 % of 1920 = 768 and a height of 445 from the
// aspect. 1280 caps at 512, so the 620 default opens at 512 x 297. With 5120 the height limit of
// 840 fixes the width limit at 1446. At 900, 40 % is 360, under the minimum of 400, so the maximum
// is lifted to 400. Scale 2 halves 600 to 300 and 1536 to 768, while defaultWidth, which takes no
// scale, stays 768.
const DisplayCase displayCases[] = {
    { "1920", Rules::Display { 1920, 1920, 1040 }, 1.0f, { 400, 768, 445 }, 620, { 620, 360 } },
    { "3840", Rules::Display { 3840, 3840, 2100 }, 1.0f, { 600, 1536, 891 }, 768, { 768, 445 } },
    { "1280", Rules::Display { 1280, 1280, 680 }, 1.0f, { 400, 512, 297 }, 620, { 512, 297 } },
    { "5120 height binds", Rules::Display { 5120, 5120, 1400 }, 1.0f, { 600, 1446, 840 }, 1024, { 1024, 594 } },
    { "900 below minimum", Rules::Display { 900, 900, 560 }, 1.0f, { 400, 400, 232 }, 620, { 400, 232 } },
    { "3840 at scale 2", Rules::Display { 3840, 3840, 2100 }, 2.0f, { 300, 768, 445 }, 768, { 768, 445 } },
    { "no display", std::nullopt, 1.0f, { 400, 1500, 1000 }, 620, { 620, 360 } },
};
} // namespace

TEST (EditorSizeRules, LimitsDefaultWidthAndOpeningSizePerDisplay)
{
    for (const auto& c : displayCases)
    {
        SCOPED_TRACE (c.name);
        // The empty Limits passed last are what sizeLimits would hand back for an unusable scale;
        // every scale here is valid.
        const auto limits = Rules::sizeLimits (c.display, c.scale, Rules::Limits {});
        EXPECT_EQ (limits.minWidth, c.expectedLimits.minWidth);
        EXPECT_EQ (limits.maxWidth, c.expectedLimits.maxWidth);
        EXPECT_EQ (limits.maxHeight, c.expectedLimits.maxHeight);

        const int width = Rules::defaultWidth (c.display);
        EXPECT_EQ (width, c.expectedDefaultWidth);
        const auto size = Rules::constrain (width, limits);
        EXPECT_EQ (size.width, c.expectedOpenSize.width);
        EXPECT_EQ (size.height, c.expectedOpenSize.height);
    }
}

TEST (EditorSizeRules, SavedWidthsAreClampedKeepingTheAspect)
{
    struct Case { Rules::Limits limits; int requested; Rules::Size expected; };
    // Heights truncate: 600 x 360 / 620 = 348.4 gives 348. A request of 0 or below falls to the
    // minimum. With a 500 height limit the width becomes 861, and when the minimum exceeds the
    // maximum the minimum of 700 still applies.
    const Case cases[] = {
        { { 600, 1536, 891 }, 5000, { 1536, 891 } },
        { { 600, 1536, 891 }, 100, { 600, 348 } },
        { { 400, 1500, 1000 }, 2000, { 1500, 870 } },
        { { 400, 1500, 1000 }, 0, { 400, 232 } },
        { { 400, 1500, 1000 }, -5, { 400, 232 } },
        { { 400, 1500, 1000 }, 868, { 868, 504 } }, // single precision: 504, where double gives 503
        { { 400, 1500, 1000 }, 400, { 400, 232 } },
        { { 400, 1500, 1000 }, 1500, { 1500, 870 } },
        { { 400, 1500, 500 }, 1000, { 861, 500 } },  // height binds
        { { 700, 600, 300 }, 650, { 700, 406 } },    // the minimum is tested last and wins
    };
    for (const auto& c : cases)
    {
        const auto s = Rules::constrain (c.requested, c.limits);
        EXPECT_EQ (s.width, c.expected.width) << c.requested;
        EXPECT_EQ (s.height, c.expected.height) << c.requested;
    }
}

TEST (EditorSizeRules, DefaultWidthIsAFifthOfTheDisplayAtLeastTheDesignWidth)
{
    for (auto [total, expected] : { std::pair { 3000.0, 620 }, { 3105.0, 621 }, { 3840.0, 768 }, { 100.0, 620 } })
        EXPECT_EQ (Rules::defaultWidth (Rules::Display { total, total, 1000 }), expected) << total;
}

// Zero, negative, infinite and NaN scales all leave the limits passed in untouched, field by
// field.
TEST (EditorSizeRules, UnusableScalesKeepTheLimits)
{
    const Rules::Limits current { 123, 456, 789 };
    const Rules::Display display { 1920, 1920, 1040 };
    for (float bad : { 0.0f, -1.0f, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN() })
    {
        const auto l = Rules::sizeLimits (display, bad, current);
        EXPECT_EQ (l.minWidth, 123);
        EXPECT_EQ (l.maxWidth, 456);
        EXPECT_EQ (l.maxHeight, 789);
    }

    // A tiny but valid scale saturates instead of overflowing.
    const auto l = Rules::sizeLimits (display, 1.0e-30f, current);
    EXPECT_GE (l.maxWidth, l.minWidth);
}

TEST (EditorSizeRules, ResetSizeUsesTheDoubleAspectUnclamped)
{
    // The two precisions part ways at 868.
    EXPECT_EQ (Rules::unclamped (868).height, 503);
    // 868 x 360 / 620 is just under 504 in double, which truncates to 503, while single precision
    // rounds up to 504 exactly.
    EXPECT_EQ (Rules::constrain (868, { 400, 1500, 1000 }).height, 504);
    EXPECT_EQ (Rules::unclamped (620).height, 360);
    // unclamped applies no maximum at all, so 2000 stays 2000.
    EXPECT_EQ (Rules::unclamped (2000).width, 2000);
}
