#include "CornerHandleQl.h"
#include "EditorTestSupport.h"

#include <gtest/gtest.h>

// The triangle fills exactly the half below the diagonal from the bottom-left
// to the top-right corner, in translucent white, at every size; the other
// half stays transparent.
TEST (CornerHandleQl, TriangleFillsTheLowerRightHalf)
{
    const juce::Colour fill (0x40FFFFFFu);

    for (const int side : { 30, 34, 38, 51, 68, 7 })
    {
        SCOPED_TRACE (side);
        CornerHandleQl handle;
        handle.setSize (side, side);
        const auto image = paintToImage (handle);

        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x)
            {
                const auto c = image.getPixelAt (x, y);
                if (x + y >= side)              // wholly below the diagonal
                    ASSERT_TRUE (colourNear (c, fill)) << x << "," << y;
                else if (x + y + 2 <= side)     // wholly above it
                    ASSERT_EQ (c.getAlpha(), 0) << x << "," << y;
                else                            // cut in half by it
                    ASSERT_NEAR (c.getAlpha(), 32, 3) << x << "," << y;
            }
    }
}

TEST (CornerHandleQl, StartsAt30AndTheWholeSquareTakesClicks)
{
    CornerHandleQl handle;
    EXPECT_EQ (handle.getWidth(), 30);
    EXPECT_EQ (handle.getHeight(), 30);
    EXPECT_FALSE (handle.isOpaque());

    // The transparent upper-left corner still lands on the handle.
    EXPECT_TRUE (handle.hitTest (1, 1));
    EXPECT_TRUE (handle.hitTest (28, 28));
}

// Moving over it or dragging on it never changes how it looks.
TEST (CornerHandleQl, LookIsTheSameWhileHoveredOrDragged)
{
    SKIP_WITHOUT_DISPLAY();

    CornerHandleQl handle;
    handle.setSize (34, 34);
    const auto idle = paintToImage (handle);

    TestWindow window (handle);
    window.moveTo ({ 5.0f, 5.0f });
    window.moveTo ({ 25.0f, 25.0f });
    EXPECT_TRUE (sameImage (paintToImage (handle), idle));

    window.press ({ 25.0f, 25.0f }, leftButton);
    window.dragTo ({ 60.0f, 50.0f }, leftButton);
    EXPECT_TRUE (sameImage (paintToImage (handle), idle));
    window.release ({ 60.0f, 50.0f });
}
