/*
 * Sends synthetic mouse events to the editor and checks what each press leads to. A right press or
 * ctrl+left opens the popup menu, a press on the corner handle starts a resize that is saved on
 * release, and a plain press in the link area opens the product page. BrowserRecorder puts a fake
 * xdg-open first on PATH, so opening the page only appends the opener's arguments to a file that
 * the tests read back. Menu tests need a display because the menu opens in a window of its own.
 * PopupMenu::dismissAllActiveMenus reports whether any menu was open.
 */
#include "WindowTestSupport.h"

#include <cstdlib>

namespace
{
const juce::ModifierKeys left = juce::ModifierKeys::leftButtonModifier;
const juce::ModifierKeys right = juce::ModifierKeys::rightButtonModifier;
const juce::ModifierKeys middle = juce::ModifierKeys::middleButtonModifier;
// Ctrl with the left button counts as a menu press, just like the right button.
const juce::ModifierKeys ctrlLeft = juce::ModifierKeys (juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::leftButtonModifier);

// Stands in for the desktop's opener first on PATH, recording what it was asked to open.
class BrowserRecorder
{
public:
    BrowserRecorder()
    {
        // The temporary file name is used only as a fresh path, and a folder is created there.
        folder = juce::File::createTempFile ("vantrel-opener");
        folder.createDirectory();
        auto script = folder.getChildFile ("xdg-open");
        // Each call appends its arguments as one line to opened.txt, so several opens would show
        // up as several lines.
        script.replaceWithText ("#!/bin/sh\necho \"$@\" >> \"" + record().getFullPathName() + "\"\n", false, false, "\n");
        script.setExecutePermission (true);
        oldPath = juce::SystemStats::getEnvironmentVariable ("PATH", {});
        // Prefixing PATH makes this script found before any xdg-open installed on the system.
        setenv ("PATH", (folder.getFullPathName() + ":" + oldPath).toRawUTF8(), 1);
    }

    ~BrowserRecorder()
    {
        // Restores PATH as it was when the recorder was built, then removes the script and the
        // record.
        setenv ("PATH", oldPath.toRawUTF8(), 1);
        folder.deleteRecursively();
    }

    juce::File record() const { return folder.getChildFile ("opened.txt"); }

    juce::String waitForOpened (int timeoutMs = 3000) const
    {
        // Polls every 20 ms until the record appears or the timeout passes; the extra 50 ms gives
        // the script time to finish writing.
        for (int waited = 0; waited < timeoutMs && ! record().existsAsFile(); waited += 20)
            juce::Thread::sleep (20);
        juce::Thread::sleep (50);
        return record().loadFileAsString().trim();
    }

private:
    juce::File folder;
    juce::String oldPath;
};

bool dismissMenus()
{
    // True only if some menu was open, which is how the tests tell whether a press opened one.
    return juce::PopupMenu::dismissAllActiveMenus();
}
} // namespace

TEST_F (EditorFixture, MenuPressesOnTheEditorOpenTheMenuOnly)
{
    SKIP_WITHOUT_DISPLAY(); // the menu opens in a window of its own

    BrowserRecorder browser;
    editor->setSize (620, 360);

    for (auto mods : { right, ctrlLeft })
    {
        // The press lands inside the link area, yet with a menu modifier it must neither open the
        // page nor start a resize.
        editor->mouseDown (mouseEvent (*editor, { 600.0f, 10.0f }, mods)); // inside the link area
        EXPECT_FALSE (editor->isResizing);
        EXPECT_TRUE (dismissMenus());
        runMessages();
    }
    // Gives an opener that was started by mistake time to write its record.
    juce::Thread::sleep (200);
    EXPECT_FALSE (browser.record().existsAsFile());
    EXPECT_EQ (editor->getWidth(), 620); // dismissing changes nothing
    EXPECT_EQ (pluginSettings.PluginWidth, -1);
}

TEST_F (EditorFixture, MenuPressesOnChildrenDoNothing)
{
    SKIP_WITHOUT_DISPLAY(); // a menu opened by mistake needs one to show

    juce::Component* children[] = { &editor->cornerHandle, &editor->knobs[0], &editor->phaseButton };
    for (auto* child : children)
        for (auto mods : { right, ctrlLeft })
        {
            // The event's source is the child, and the editor must ignore it: no menu and no
            // resize.
            editor->mouseDown (mouseEvent (*child, { 5.0f, 5.0f }, mods));
            EXPECT_FALSE (editor->isResizing);
            EXPECT_FALSE (dismissMenus());
        }
}

TEST_F (EditorFixture, CornerDragResizesFromThePressWidthAndSavesOnRelease)
{
    SKIP_WITHOUT_TEST_DISPLAY();

    struct Case { juce::ModifierKeys button; float dx, dy; int expectedWidth, expectedHeight; };
    // The width changes by the larger of dx and dy, not by their magnitudes: max(-50, 10) = 10
    // gives 630 x 365, and max(-30, -40) = -30 gives 590 x 342. The middle button drags too; 620 +
    // 400 clamps to 768.
    const Case cases[] = {
        { left, -50.0f, 10.0f, 630, 365 },    // the larger distance wins: wider by 10
        { left, -30.0f, -40.0f, 590, 342 },   // both negative: narrower by 30
        { middle, 400.0f, 0.0f, 768, 445 },   // past the maximum: clamped
        { left, -900.0f, -900.0f, 400, 232 }, // past the minimum
        { left, 0.0f, 0.0f, 620, 360 },       // released without moving: saved unchanged
    };

    for (const auto& c : cases)
    {
        editor->setSize (620, 360);
        auto& handle = editor->cornerHandle;
        const juce::Point<float> press { 10.0f, 10.0f };
        editor->mouseDown (mouseEvent (handle, press, c.button, press));
        ASSERT_TRUE (editor->isResizing);
        // dragStartWidth keeps the width at the press, so the half step and the full step are both
        // measured from 620.
        EXPECT_EQ (editor->dragStartWidth, 620);

        // Steps do not add up: each starts again from the width at the press.
        editor->mouseDrag (mouseEvent (handle, press + juce::Point<float> (c.dx / 2, c.dy / 2), c.button, press, true));
        editor->mouseDrag (mouseEvent (handle, press + juce::Point<float> (c.dx, c.dy), c.button, press, true));
        EXPECT_EQ (editor->getWidth(), c.expectedWidth);
        EXPECT_EQ (editor->getHeight(), c.expectedHeight);

        editor->mouseUp (mouseEvent (handle, press + juce::Point<float> (c.dx, c.dy), c.button, press, true));
        EXPECT_FALSE (editor->isResizing);
        // Release clears dragStartWidth and saves the final width to memory and to the settings
        // file, even when nothing moved.
        EXPECT_EQ (editor->dragStartWidth, 0);
        EXPECT_EQ (pluginSettings.PluginWidth, c.expectedWidth);
        EXPECT_EQ (juce::JSON::parse (settingsFile())["PluginWidth"].toString(), juce::String (c.expectedWidth));
    }
}

TEST_F (EditorFixture, DragsWithoutAHandlePressDoNothing)
{
    editor->setSize (620, 360);
    // No handle press came first, so the editor is not resizing and the drag and release neither
    // resize nor save.
    editor->mouseDrag (mouseEvent (*editor, { 300.0f, 300.0f }, left, { 10.0f, 10.0f }, true));
    editor->mouseUp (mouseEvent (*editor, { 300.0f, 300.0f }, left));
    EXPECT_EQ (editor->getWidth(), 620);
    EXPECT_EQ (pluginSettings.PluginWidth, -1);
}

TEST_F (EditorFixture, LinkAreaFollowsTheScale)
{
    struct Case { int width; int x, y; bool inside; };
    // The area is x > 580 x scale and y <= 20 x scale: 581 and 20 are inside at 620, while 1160
    // and 41 are outside at 1240.
    const Case cases[] = {
        { 620, 581, 20, true }, { 620, 581, 0, true }, { 620, 580, 10, false }, { 620, 600, 21, false },
        { 1240, 1161, 40, true }, { 1240, 1160, 10, false }, { 1240, 1200, 41, false },
    };
    for (const auto& c : cases)
    {
        editor->setSize (c.width, EditorSizeRules::unclamped (c.width).height);
        EXPECT_EQ (editor->isInLinkArea (c.x, c.y), c.inside) << c.width << ": " << c.x << "," << c.y;
    }

    editor->setSize (620, 360);
    editor->mouseMove (mouseEvent (*editor, { 600.0f, 5.0f }, {}));
    // The pointing-hand cursor shows only while the mouse is inside the link area.
    EXPECT_EQ (editor->getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
    editor->mouseMove (mouseEvent (*editor, { 300.0f, 5.0f }, {}));
    EXPECT_EQ (editor->getMouseCursor(), juce::MouseCursor (juce::MouseCursor::NormalCursor));
}

TEST_F (EditorFixture, PlainPressInTheLinkAreaOpensTheProductPage)
{
    BrowserRecorder browser;
    editor->setSize (620, 360);
    editor->mouseDown (mouseEvent (*editor, { 600.0f, 10.0f }, left));
    // A plain left press hands VANTREL_WEBSITE to the opener, and the recorder reads it back.
    EXPECT_EQ (browser.waitForOpened(), VANTREL_WEBSITE);
}

TEST_F (EditorFixture, ResetUiSizeAppliesTheDefaultWidthUnclampedAndSavesIt)
{
    SKIP_WITHOUT_TEST_DISPLAY(); // the default width is that display's

    // Reset uses unclamped, so the 620 default is applied even though it exceeds this 450 maximum.
    editor->maxWidth = 450; // a default of 620 is over the limit and still applied
    editor->setSize (450, 261);
    editor->handleMenuResult (VantrelerAudioProcessorEditor::resetUiSizeItemId);
    EXPECT_EQ (editor->getWidth(), 620);
    EXPECT_EQ (editor->getHeight(), 360);
    EXPECT_EQ (pluginSettings.PluginWidth, 620);
    EXPECT_EQ (juce::JSON::parse (settingsFile())["PluginWidth"].toString(), "620");

    // Any other result (a dismissed menu is 0) changes nothing.
    editor->setSize (500, 290);
    // Only resetUiSizeItemId acts; 0 and 2 leave the size and the saved width alone.
    editor->handleMenuResult (0);
    editor->handleMenuResult (2);
    EXPECT_EQ (editor->getWidth(), 500);
    EXPECT_EQ (pluginSettings.PluginWidth, 620);
}

TEST_F (EditorFixture, MenuResultForADestroyedEditorDoesNothing)
{
    SKIP_WITHOUT_DISPLAY();

    // A right press opens a menu, and the editor is destroyed before the menu is dismissed; the
    // late result must not save a width.
    editor->mouseDown (mouseEvent (*editor, { 100.0f, 100.0f }, right));
    closeEditor();
    dismissMenus();
    runMessages();
    EXPECT_EQ (pluginSettings.PluginWidth, -1);
}
