#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <cstdlib>
#include <memory>

namespace
{
// JUCE only looks up the window-manager atoms, expecting a window manager to
// have made them; on a bare X server (Xvfb) they are missing and creating a
// window fails with BadAtom. Making them first, on a connection kept open for
// the whole run so the server does not reset, lets windows open there.
class WindowManagerAtoms
{
public:
    WindowManagerAtoms()
    {
        if (const char* name = std::getenv ("DISPLAY"); name == nullptr || *name == 0)
            return;

        display = XOpenDisplay (nullptr);
        if (display == nullptr)
            return;

        for (const char* atom : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING",
                                  "WM_CHANGE_STATE", "WM_STATE" })
            XInternAtom (display, atom, False);

        XSync (display, False);
    }

    ~WindowManagerAtoms()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }

private:
    Display* display = nullptr;
};

// JUCE's GUI needs its message manager. It is made when the tests run, not
// when CTest lists them at build time, where there may be no display.
class JuceGuiEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        atoms = std::make_unique<WindowManagerAtoms>();
        juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    }

    void TearDown() override
    {
        juce.reset();
        atoms.reset();
    }

private:
    std::unique_ptr<WindowManagerAtoms> atoms;
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;
};
} // namespace

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    ::testing::AddGlobalTestEnvironment (new JuceGuiEnvironment());
    return RUN_ALL_TESTS();
}
