#include "ReplacingFile.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// The one temporary file a signal handler removes before the process ends.
char pendingPath[PATH_MAX + 1];
volatile std::sig_atomic_t hasPending = 0;

constexpr int cleanupSignals[] = { SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE };

void removePendingAndDie (int signal)
{
    if (hasPending != 0)
        ::unlink (pendingPath);
    std::signal (signal, SIG_DFL);
    std::raise (signal);
}

void installCleanupHandlers()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    for (int s : cleanupSignals)
    {
        struct sigaction action {};
        action.sa_handler = removePendingAndDie;
        sigemptyset (&action.sa_mask);
        for (int other : cleanupSignals)
            sigaddset (&action.sa_mask, other);
        ::sigaction (s, &action, nullptr);
    }
}

// Blocks the cleanup signals while the pending path changes.
class SignalsHeld
{
public:
    SignalsHeld()
    {
        sigset_t held;
        sigemptyset (&held);
        for (int s : cleanupSignals)
            sigaddset (&held, s);
        ::sigprocmask (SIG_BLOCK, &held, &previous);
    }
    ~SignalsHeld() { ::sigprocmask (SIG_SETMASK, &previous, nullptr); }

private:
    sigset_t previous;
};

std::string quoted (const std::string& path) { return "\"" + path + "\""; }

std::string folderOf (const std::string& path)
{
    const auto slash = path.find_last_of ('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr (0, slash);
}

std::string nameOf (const std::string& path)
{
    const auto slash = path.find_last_of ('/');
    return slash == std::string::npos ? path : path.substr (slash + 1);
}

std::string realPath (const std::string& path)
{
    char* resolved = ::realpath (path.c_str(), nullptr);
    if (resolved == nullptr)
        return {};
    std::string result (resolved);
    std::free (resolved);
    return result;
}
} // namespace

bool ReplacingFile::resolve (const std::string& path, std::string& destination, std::string& error)
{
    struct stat info {};
    if (::lstat (path.c_str(), &info) == 0)
    {
        if (S_ISLNK (info.st_mode) && ::stat (path.c_str(), &info) != 0)
        {
            error = quoted (path) + " is a symbolic link to a file that does not exist";
            return false;
        }
        if (S_ISDIR (info.st_mode))
        {
            error = quoted (path) + " is a folder: name a file in it to write, for example " + quoted (path + "/doubled.wav");
            return false;
        }
        if (! S_ISREG (info.st_mode))
        {
            error = quoted (path) + " is not a regular file: vantrel_render writes only files";
            return false;
        }
        destination = realPath (path);
        if (destination.empty())
        {
            error = "cannot find " + quoted (path) + ": " + std::strerror (errno);
            return false;
        }
        return true;
    }
    if (errno != ENOENT)
    {
        error = "cannot write " + quoted (path) + ": " + std::strerror (errno);
        return false;
    }

    const auto folder = folderOf (path);
    struct stat folderInfo {};
    if (::stat (folder.c_str(), &folderInfo) != 0 || ! S_ISDIR (folderInfo.st_mode))
    {
        error = "cannot write " + quoted (path) + ": the folder " + quoted (folder) + " does not exist";
        return false;
    }
    const auto resolvedFolder = realPath (folder);
    if (resolvedFolder.empty())
    {
        error = "cannot write " + quoted (path) + ": " + std::strerror (errno);
        return false;
    }
    destination = (resolvedFolder == "/" ? "" : resolvedFolder) + "/" + nameOf (path);
    return true;
}

std::unique_ptr<ReplacingFile> ReplacingFile::create (const std::string& destination, std::string& error)
{
    installCleanupHandlers();

    // Hidden, beside the destination: a rename within one folder is atomic.
    auto pattern = folderOf (destination) + "/." + nameOf (destination) + ".vantrel-XXXXXX";
    if (pattern.size() > PATH_MAX)
    {
        error = "cannot write " + quoted (destination) + ": the path is too long";
        return nullptr;
    }

    std::FILE* file = nullptr;
    {
        SignalsHeld held;
        const int fd = ::mkostemp (pattern.data(), O_CLOEXEC);
        if (fd < 0)
        {
            error = "cannot write in " + quoted (folderOf (destination)) + ": " + std::strerror (errno);
            return nullptr;
        }
        file = ::fdopen (fd, "w+b");
        if (file == nullptr)
        {
            ::close (fd);
            ::unlink (pattern.c_str());
            error = "cannot write " + quoted (destination) + ": " + std::strerror (errno);
            return nullptr;
        }
        std::memcpy (pendingPath, pattern.c_str(), pattern.size() + 1);
        hasPending = 1;
    }
    return std::unique_ptr<ReplacingFile> (new ReplacingFile (destination, pattern, file));
}

ReplacingFile::ReplacingFile (std::string d, std::string t, std::FILE* f)
    : destination (std::move (d)), temporary (std::move (t)), file (f)
{
}

ReplacingFile::~ReplacingFile()
{
    if (file != nullptr)
        std::fclose (file);
    if (! committed)
    {
        SignalsHeld held;
        ::unlink (temporary.c_str());
        hasPending = 0;
    }
}

bool ReplacingFile::commit (std::string& error)
{
    const auto failed = [&] (const char* what)
    {
        error = std::string ("cannot ") + what + " " + quoted (destination) + ": " + std::strerror (errno);
        return false;
    };

    const int fd = ::fileno (file);
    if (std::fflush (file) != 0 || ::fsync (fd) != 0)
        return failed ("write");

    // The destination's own permissions and owner, or the usual ones for a new file.
    struct stat existing {};
    if (::stat (destination.c_str(), &existing) == 0)
    {
        ::fchmod (fd, existing.st_mode & 07777);
        if (existing.st_uid != ::geteuid() || existing.st_gid != ::getegid())
        {
            const int ignored = ::fchown (fd, existing.st_uid, existing.st_gid); // only root may, and that is fine
            (void) ignored;
        }
    }
    else
    {
        const mode_t mask = ::umask (0);
        ::umask (mask);
        ::fchmod (fd, 0666 & ~mask);
    }

    const int closed = std::fclose (file);
    file = nullptr;
    if (closed != 0)
        return failed ("write");

    {
        SignalsHeld held;
        if (::rename (temporary.c_str(), destination.c_str()) != 0)
            return failed ("write");
        committed = true;
        hasPending = 0;
    }

    // The new name on disk too, so a power cut cannot bring the old file back.
    if (const int folder = ::open (folderOf (destination).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); folder >= 0)
    {
        ::fsync (folder);
        ::close (folder);
    }
    return true;
}
