// Runs a fuzz target over files and folders of inputs without libFuzzer, so
// every build replays the committed corpus and the inputs that once failed.
#include "FuzzEntryPoints.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

int main (int argc, char** argv)
{
    // Called once before any input, as libFuzzer does.
    LLVMFuzzerInitialize (&argc, &argv);

    std::vector<std::filesystem::path> inputs;
    for (int i = 1; i < argc; ++i)
    {
        const std::filesystem::path path (argv[i]);
        // Folders are read one level deep: only regular files inside are taken, and subfolders are
        // skipped.
        if (std::filesystem::is_directory (path))
        {
            for (const auto& entry : std::filesystem::directory_iterator (path))
                if (entry.is_regular_file())
                    inputs.push_back (entry.path());
        }
        else if (std::filesystem::exists (path))
        {
            // A path that exists neither as a folder nor as a file is skipped without a message.
            inputs.push_back (path);
        }
    }
    // Sorting gives a fixed order, since directory_iterator's order is unspecified.
    std::sort (inputs.begin(), inputs.end());

    for (const auto& path : inputs)
    {
        std::ifstream in (path, std::ios::binary);
        const std::vector<char> bytes ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
        std::printf ("%s (%zu bytes)\n", path.filename().c_str(), bytes.size());
        // Flushed before running the input, so if the target aborts, the last line shows which
        // input it was.
        std::fflush (stdout);
        LLVMFuzzerTestOneInput (reinterpret_cast<const std::uint8_t*> (bytes.data()), bytes.size());
    }

    std::printf ("%zu inputs replayed\n", inputs.size());
    // Finding no input counts as failure, so a wrong path cannot pass as an empty run.
    return inputs.empty() ? 1 : 0;
}
