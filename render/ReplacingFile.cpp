/*
 * Replaces a file only with a complete copy. `resolve` first settles the absolute path to land on.
 * `create` opens a hidden, uniquely named temporary beside it and publishes that name in the
 * shared `pendingPath`/`hasPending` pair, so the signal handler can delete it. The caller writes
 * through `stream()` and then calls `commit`, which syncs the data, copies the destination's
 * permissions, renames the temporary over the destination and syncs the folder. Only one temporary
 * name is published at a time. An uncommitted object removes its temporary when destroyed.
 */
#include "ReplacingFile.h"
#include "Quoted.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// The one temporary file that a signal handler removes before the process
// ends. The handler may run on any of the process's threads, so the name is
// published before the file exists, and removing a name that is not there yet
// (or any more) is harmless.
char pendingPath[PATH_MAX + 1];
// Set with release only after `pendingPath` is written, and read with acquire in the handler, so
// the handler never sees a half-written name.
std::atomic<bool> hasPending { false };
static_assert (std::atomic<bool>::is_always_lock_free, "the signal handler reads it");

// Each of these gets the same handler, and each handler call blocks all five, so two signals
// cannot run the cleanup at once.
constexpr int cleanupSignals[] = { SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE };

// Removes the published temporary, restores the default action and raises the signal again.
// Because the signal stays blocked until the handler returns, the default action then ends the
// process with the signal's usual status.
void removePendingAndDie (int signal)
{
    if (hasPending.load (std::memory_order_acquire))
        ::unlink (pendingPath);
    std::signal (signal, SIG_DFL);
    std::raise (signal);
}

void installCleanupHandlers()
{
    // Installs the handlers at most once per process, however many files are created.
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

// For example, "a.wav" gives ".", "/a.wav" gives "/", and "x/y/a.wav" gives "x/y".
std::string folderOf (const std::string& path)
{
    const auto slash = path.find_last_of ('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr (0, slash);
}

// Text after the last slash; a path ending in '/' gives an empty name.
std::string nameOf (const std::string& path)
{
    const auto slash = path.find_last_of ('/');
    return slash == std::string::npos ? path : path.substr (slash + 1);
}

// Returns an empty string on failure, leaving realpath's errno for the caller's message.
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

// lstat is used first so a link can be told apart. For a link, stat then replaces `info` with its
// target's, so every later check applies to the target. The destination is the target's real path,
// so the rename later replaces the target and leaves the link in place.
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
        // Renaming over a file would pass by the protection that writing into
        // it respects (and root passes by even that): no write bit, or none
        // for us, leaves it alone.
        if ((info.st_mode & 0222) == 0 || ::faccessat (AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0)
        {
            error = quoted (path) + " is write-protected: vantrel_render leaves it as it is (name another file, or make it writable)";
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
    // Any lstat failure other than "no such file", such as EACCES or ENOTDIR, is refused here.
    if (errno != ENOENT)
    {
        error = "cannot write " + quoted (path) + ": " + std::strerror (errno);
        return false;
    }

    // For a new file the folder must exist and be a directory. Its real path makes the destination
    // absolute, with links in the folder resolved.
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
    // Avoids "//name" when the folder resolves to the root.
    destination = (resolvedFolder == "/" ? "" : resolvedFolder) + "/" + nameOf (path);
    return true;
}

std::unique_ptr<ReplacingFile> ReplacingFile::create (const std::string& destination, std::string& error)
{
    installCleanupHandlers();

    // Hidden, beside the destination: a rename within one folder is atomic.
    const auto stem = folderOf (destination) + "/." + nameOf (destination) + ".vantrel-";
    // The stem plus six letters, plus the terminator, must fit in pendingPath's PATH_MAX + 1
    // bytes.
    if (stem.size() + 6 > PATH_MAX)
    {
        error = "cannot write " + quoted (destination) + ": the path is too long";
        return nullptr;
    }

    std::random_device entropy;
    std::string temporary;
    int fd = -1;
    // Up to 100 names are tried; only EEXIST leads to another try, and any other error stops at
    // once.
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt)
    {
        static constexpr char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
        temporary = stem;
        for (int i = 0; i < 6; ++i)
            temporary += letters[entropy() % (sizeof (letters) - 1)];

        // The name is published before open, so a signal that arrives between creation and
        // `create` returning still finds it.
        std::memcpy (pendingPath, temporary.c_str(), temporary.size() + 1);
        hasPending.store (true, std::memory_order_release);
        // O_EXCL makes the file new for certain. Mode 0600 holds until `commit` sets the final
        // permissions.
        fd = ::open (temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0)
            hasPending.store (false, std::memory_order_release);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
    {
        // errno is still the one from the last failed open.
        error = "cannot write in " + quoted (folderOf (destination)) + ": " + std::strerror (errno);
        return nullptr;
    }

    // On failure the descriptor is not taken over by a stream, so it is closed and the file
    // unlinked here.
    std::FILE* file = ::fdopen (fd, "w+b");
    if (file == nullptr)
    {
        error = "cannot write " + quoted (destination) + ": " + std::strerror (errno);
        ::close (fd);
        ::unlink (temporary.c_str());
        hasPending.store (false, std::memory_order_release);
        return nullptr;
    }
    return std::unique_ptr<ReplacingFile> (new ReplacingFile (destination, temporary, file));
}

ReplacingFile::ReplacingFile (std::string d, std::string t, std::FILE* f)
    : destination (std::move (d)), temporary (std::move (t)), file (f)
{
}

// Leaving scope without a successful commit, through an error return or an exception, closes and
// deletes the temporary and unpublishes it.
ReplacingFile::~ReplacingFile()
{
    if (file != nullptr)
        std::fclose (file);
    if (! committed)
    {
        ::unlink (temporary.c_str());
        hasPending.store (false, std::memory_order_release);
    }
}

bool ReplacingFile::commit (std::string& error)
{
    const auto failed = [&] (const char* what)
    {
        error = std::string ("cannot ") + what + " " + quoted (destination) + ": " + std::strerror (errno);
        return false;
    };

    // The descriptor is taken while the stream is still open, and it is used for the fsync and the
    // permission calls.
    const int fd = ::fileno (file);
    // The data must be on disk before the rename makes it visible under the destination's name.
    if (std::fflush (file) != 0 || ::fsync (fd) != 0)
        return failed ("write");

    // The destination's own permissions and owner, or the usual ones for a new file.
    struct stat existing {};
    // The destination from resolve is already the real path, so stat describes the file that will
    // be replaced. The mask 07777 keeps setuid, setgid and sticky bits too.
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
        // umask can only be read by setting it, so it is set to 0 and restored at once. With umask
        // 022 the new file gets 0644.
        const mode_t mask = ::umask (0);
        ::umask (mask);
        ::fchmod (fd, 0666 & ~mask);
    }

    const int closed = std::fclose (file);
    // Cleared even when fclose fails, so the destructor never closes the stream twice.
    file = nullptr;
    if (closed != 0)
        return failed ("write");

    // On failure `committed` stays false, so the destructor removes the temporary and the
    // destination is unchanged.
    if (::rename (temporary.c_str(), destination.c_str()) != 0)
        return failed ("write");
    committed = true;
    // The temporary name no longer exists after the rename, so the handler must stop unlinking it.
    // A later failure to open or sync the folder does not fail the commit.
    hasPending.store (false, std::memory_order_release);

    // The new name on disk too, so a power cut cannot bring the old file back.
    if (const int folder = ::open (folderOf (destination).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); folder >= 0)
    {
        ::fsync (folder);
        ::close (folder);
    }
    return true;
}
