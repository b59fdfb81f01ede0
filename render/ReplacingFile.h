#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <sys/types.h>

// A file written under a temporary name in its destination's folder and
// renamed over the destination only once it is complete and on disk. Until
// then the destination keeps what it held: a failed write, an exception or
// an interrupting signal (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE) removes
// the temporary file and touches nothing else.
class ReplacingFile
{
public:
    // Where writing `path` must land: the path itself, or the file that a
    // symbolic link at it names, as an absolute path. Refuses folders, other
    // files that are not regular files, write-protected files and folders
    // that do not exist; the message names `path` as given.
    static bool resolve (const std::string& path, std::string& destination, std::string& error);

    // Opens a new temporary file beside `destination` (a path from resolve).
    static std::unique_ptr<ReplacingFile> create (const std::string& destination, std::string& error);

    ~ReplacingFile();

    std::FILE* stream() const noexcept { return file; }

    // Flushes and syncs the temporary file, gives it the destination's
    // permissions (or the usual ones for a new file) and renames it over the
    // destination.
    bool commit (std::string& error);

    ReplacingFile (const ReplacingFile&) = delete;
    ReplacingFile& operator= (const ReplacingFile&) = delete;

private:
    ReplacingFile (std::string destination, std::string temporary, std::FILE* file);

    std::string destination, temporary;
    std::FILE* file;
    bool committed = false;
};
