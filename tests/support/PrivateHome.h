#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

// A HOME and XDG_CONFIG_HOME of this test process's own, removed at its end.
// CTest runs test processes side by side, and JUCE keeps Settings.json under
// XDG_CONFIG_HOME: with a shared one, one test reads what another just wrote.
class PrivateHome
{
public:
    PrivateHome()
    {
        char pattern[] = "/tmp/vantrel-test-home-XXXXXX";
        if (mkdtemp (pattern) == nullptr)
            std::abort();
        path = pattern;
        std::filesystem::create_directories (path / "Documents");
        std::filesystem::create_directories (path / ".config");
        setenv ("HOME", path.c_str(), 1);
        setenv ("XDG_CONFIG_HOME", (path / ".config").c_str(), 1);
    }

    ~PrivateHome()
    {
        std::error_code ignored;
        std::filesystem::remove_all (path, ignored);
    }

    PrivateHome (const PrivateHome&) = delete;
    PrivateHome& operator= (const PrivateHome&) = delete;

    std::filesystem::path path;
};
