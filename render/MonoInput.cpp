#include "MonoInput.h"
#include "Quoted.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
juce::AudioFormatManager& formats()
{
    static juce::AudioFormatManager manager;
    if (manager.getNumKnownFormats() == 0)
        manager.registerBasicFormats();
    return manager;
}
} // namespace

std::string MonoInput::readableFormats()
{
    juce::StringArray names;
    for (auto* format : formats())
        names.add (format->getFormatName().upToFirstOccurrenceOf (" file", false, true));
    if (names.size() < 2)
        return names.joinIntoString ("").toStdString();
    return names.joinIntoString (", ", 0, names.size() - 1).toStdString() + " and " + names[names.size() - 1].toStdString();
}

std::unique_ptr<MonoInput> MonoInput::open (const std::string& path, std::string& error)
{
    struct stat info {};
    if (::stat (path.c_str(), &info) != 0)
    {
        error = errno == ENOENT || errno == ENOTDIR ? quoted (path) + " does not exist"
                                                    : "cannot open " + quoted (path) + ": " + std::strerror (errno);
        return nullptr;
    }
    if (S_ISDIR (info.st_mode))
    {
        error = quoted (path) + " is a folder, not an audio file";
        return nullptr;
    }
    if (! S_ISREG (info.st_mode))
    {
        error = quoted (path) + " is not a regular file";
        return nullptr;
    }
    if (const int fd = ::open (path.c_str(), O_RDONLY | O_CLOEXEC); fd < 0)
    {
        error = "cannot open " + quoted (path) + ": " + std::strerror (errno);
        return nullptr;
    }
    else
    {
        ::close (fd);
    }

    if (info.st_size == 0)
    {
        error = quoted (path) + " is empty";
        return nullptr;
    }

    // JUCE wants an absolute path; the kernel's own resolution keeps what
    // "..", symbolic links and the working folder mean.
    char* resolved = ::realpath (path.c_str(), nullptr);
    const juce::File file (juce::String::fromUTF8 (resolved != nullptr ? resolved : path.c_str()));
    std::free (resolved);

    std::unique_ptr<juce::AudioFormatReader> reader (formats().createReaderFor (file));
    if (reader == nullptr || reader->numChannels == 0 || reader->lengthInSamples < 0)
    {
        error = quoted (path) + " is not an audio file that vantrel_render reads (it reads " + readableFormats() + ")";
        return nullptr;
    }
    return std::unique_ptr<MonoInput> (new MonoInput (std::move (reader)));
}

MonoInput::MonoInput (std::unique_ptr<juce::AudioFormatReader> r) : reader (std::move (r))
{
    // About 4 MB of samples whatever the channel count.
    const int frames = std::clamp ((1 << 20) / numChannels(), 16, 8192);
    channels.setSize (numChannels(), frames);
}

int MonoInput::read (float* mono, int count)
{
    const auto n = static_cast<int> (std::min<std::int64_t> (std::min (count, maxBlock()), length() - position));
    if (n <= 0)
        return 0;
    if (! reader->read (channels.getArrayOfWritePointers(), numChannels(), position, n))
        return -1;
    position += n;

    const int k = numChannels();
    std::copy (channels.getReadPointer (0), channels.getReadPointer (0) + n, mono);
    if (k > 1)
    {
        for (int c = 1; c < k; ++c)
        {
            const float* source = channels.getReadPointer (c);
            for (int i = 0; i < n; ++i)
                mono[i] += source[i];
        }
        const auto scale = static_cast<float> (k);
        for (int i = 0; i < n; ++i)
            mono[i] /= scale;
    }
    return n;
}
