#pragma once

#include <cerrno>
#include <cstdint>
#include <sys/types.h>
#include <unistd.h>

// Reads up to `size` bytes at `offset` of the file behind `descriptor`, with
// pread (the descriptor's offset stays), through interruptions and short
// reads: fewer bytes only at the file's end. -1 on an error, which errno names.
inline long long readAt (int descriptor, void* into, size_t size, std::int64_t offset)
{
    auto* bytes = static_cast<char*> (into);
    size_t done = 0;
    while (done < size)
    {
        const auto n = ::pread (descriptor, bytes + done, size - done, static_cast<off_t> (offset + static_cast<std::int64_t> (done)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        done += static_cast<size_t> (n);
    }
    return static_cast<long long> (done);
}
