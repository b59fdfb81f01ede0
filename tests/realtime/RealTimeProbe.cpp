/*
 * Counts and records, for each armed thread, calls to heap allocators, lock and wait primitives
 * and file-descriptor writes. It does this by defining those functions under their own names and
 * forwarding each call to the next definition, found with dlsym(RTLD_NEXT) or glibc's __libc_
 * entry points. Every hook calls note, which does nothing unless the calling thread is armed;
 * otherwise it bumps that thread's counts and appends a backtrace to one fixed array shared by all
 * threads. arm and disarm bracket the code under watch, recordedEvents turns the stored frames
 * into names afterwards, and forgetEvents empties the array. Under AddressSanitizer, allocations
 * are seen through the sanitizer's malloc hook instead of replacing malloc.
 */
#include "RealTimeProbe.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <execinfo.h>
#include <map>
#include <new>
#include <pthread.h>
#include <semaphore.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#if defined(__has_feature)
 #if __has_feature(address_sanitizer)
  #define VANTREL_PROBE_ASAN 1
 #endif
#endif
#if defined(__SANITIZE_ADDRESS__)
 #define VANTREL_PROBE_ASAN 1
#endif

#if VANTREL_PROBE_ASAN
 #include <sanitizer/allocator_interface.h>
#endif

namespace
{
// Stacks deeper than this keep only their innermost frames, because backtrace stops filling the
// array at this count.
constexpr int maxFrames = 24;
// Once the array is full, further events are still counted but their stacks are dropped.
constexpr int maxEvents = 16384;

struct RawEvent
{
    realTimeProbe::Event::Kind kind;
    int depth;
    void* frames[maxFrames];
};

// Shared by every thread; only the counts and flags below are per thread. Entries survive disarm
// until forgetEvents.
RawEvent events[maxEvents];
int numEvents = 0;

// Per-thread flags, so threads that were never armed pass through every hook uncounted.
thread_local bool armed = false;
// backtrace can itself lock or allocate, which re-enters these hooks; this guard stops that
// recursion and keeps the probe's own work out of the counts.
thread_local bool inHook = false;
thread_local realTimeProbe::Counts counts;

void note (realTimeProbe::Event::Kind kind) noexcept
{
    if (! armed || inHook)
        return;

    inHook = true;
    switch (kind)
    {
        case realTimeProbe::Event::allocation: ++counts.allocations; break;
        case realTimeProbe::Event::lock:       ++counts.locks; break;
        case realTimeProbe::Event::write:      ++counts.writes; break;
    }

    if (numEvents < maxEvents)
    {
        auto& e = events[numEvents++];
        e.kind = kind;
        // backtrace returns how many frames it stored, from 0 up to maxFrames; only that many
        // entries of frames are valid.
        e.depth = backtrace (e.frames, maxFrames);
    }
    inHook = false;
}

// The next definition of a function we replace, looked up once.
template <typename Fn>
Fn next (std::atomic<Fn>& cache, const char* name) noexcept
{
    // If two threads race on the first lookup, both resolve the same symbol and store the same
    // pointer, so the lost store does no harm.
    auto fn = cache.load (std::memory_order_acquire);
    if (fn == nullptr)
    {
        // RTLD_NEXT skips this object's own definition and returns the one that follows it in
        // lookup order. Without it the hook would call itself; with no definition at all there is
        // nothing to forward to, hence the abort.
        fn = reinterpret_cast<Fn> (dlsym (RTLD_NEXT, name));
        if (fn == nullptr)
            std::abort();
        cache.store (fn, std::memory_order_release);
    }
    return fn;
}

// Each use defines an extern "C" function under the real name, with its own cached pointer. note
// runs before forwarding, so a call that then blocks is already recorded.
#define VANTREL_FORWARD(result, name, params, args, kind)                          \
    extern "C" result name params                                                  \
    {                                                                              \
        static std::atomic<result (*) params> real { nullptr };                    \
        note (realTimeProbe::Event::kind);                                         \
        return next (real, #name) args;                                            \
    }
} // namespace

// Trylocks, timed locks and waits on condition variables and semaphores all count as lock events,
// even when they succeed at once.
VANTREL_FORWARD (int, pthread_mutex_lock, (pthread_mutex_t* m), (m), lock)
VANTREL_FORWARD (int, pthread_mutex_trylock, (pthread_mutex_t* m), (m), lock)
VANTREL_FORWARD (int, pthread_mutex_timedlock, (pthread_mutex_t* m, const struct timespec* t), (m, t), lock)
VANTREL_FORWARD (int, pthread_rwlock_rdlock, (pthread_rwlock_t* l), (l), lock)
VANTREL_FORWARD (int, pthread_rwlock_wrlock, (pthread_rwlock_t* l), (l), lock)
VANTREL_FORWARD (int, pthread_rwlock_tryrdlock, (pthread_rwlock_t* l), (l), lock)
VANTREL_FORWARD (int, pthread_rwlock_trywrlock, (pthread_rwlock_t* l), (l), lock)
VANTREL_FORWARD (int, pthread_rwlock_timedrdlock, (pthread_rwlock_t* l, const struct timespec* t), (l, t), lock)
VANTREL_FORWARD (int, pthread_rwlock_timedwrlock, (pthread_rwlock_t* l, const struct timespec* t), (l, t), lock)
VANTREL_FORWARD (int, pthread_spin_lock, (pthread_spinlock_t* l), (l), lock)
VANTREL_FORWARD (int, pthread_spin_trylock, (pthread_spinlock_t* l), (l), lock)
VANTREL_FORWARD (int, pthread_cond_wait, (pthread_cond_t* c, pthread_mutex_t* m), (c, m), lock)
VANTREL_FORWARD (int, pthread_cond_timedwait, (pthread_cond_t* c, pthread_mutex_t* m, const struct timespec* t), (c, m, t), lock)
VANTREL_FORWARD (int, sem_wait, (sem_t* s), (s), lock)
VANTREL_FORWARD (int, sem_trywait, (sem_t* s), (s), lock)
VANTREL_FORWARD (int, sem_timedwait, (sem_t* s, const struct timespec* t), (s, t), lock)
VANTREL_FORWARD (ssize_t, write, (int fd, const void* b, size_t n), (fd, b, n), write)
VANTREL_FORWARD (ssize_t, writev, (int fd, const struct iovec* v, int n), (fd, v, n), write)
VANTREL_FORWARD (ssize_t, send, (int fd, const void* b, size_t n, int f), (fd, b, n, f), write)
VANTREL_FORWARD (ssize_t, sendmsg, (int fd, const struct msghdr* m, int f), (fd, m, f), write)

#if VANTREL_PROBE_ASAN
// Under AddressSanitizer the allocator stays the sanitizer's; its hook sees every allocation.
namespace
{
// Only acquisitions are counted, so the free hook does nothing. The namespace-scope initializer
// below installs both hooks during static initialisation, before any test arms the probe.
void onAllocation (const volatile void*, size_t) { note (realTimeProbe::Event::allocation); }
void onFree (const volatile void*) {}
[[maybe_unused]] const int hooksInstalled = __sanitizer_install_malloc_and_free_hooks (onAllocation, onFree);
} // namespace
#else
// glibc lets a program replace malloc and friends; forwarding to its own
// implementation keeps one heap for everything else.
extern "C"
{
void* __libc_malloc (size_t);
void* __libc_calloc (size_t, size_t);
void* __libc_realloc (void*, size_t);
void __libc_free (void*);
void* __libc_memalign (size_t, size_t);
void* memalign (size_t, size_t); // obsolete, so <stdlib.h> leaves it out

void* malloc (size_t size) { note (realTimeProbe::Event::allocation); return __libc_malloc (size); }
void* calloc (size_t count, size_t size) { note (realTimeProbe::Event::allocation); return __libc_calloc (count, size); }
void* realloc (void* p, size_t size) { note (realTimeProbe::Event::allocation); return __libc_realloc (p, size); }
// Frees are forwarded without a note: releasing memory is not counted.
void free (void* p) { __libc_free (p); }
void* memalign (size_t alignment, size_t size) { note (realTimeProbe::Event::allocation); return __libc_memalign (alignment, size); }
// aligned_alloc is served by the same memalign entry point.
void* aligned_alloc (size_t alignment, size_t size) { note (realTimeProbe::Event::allocation); return __libc_memalign (alignment, size); }

// posix_memalign reports failure through its return code rather than errno, and leaves *result
// untouched when it fails.
int posix_memalign (void** result, size_t alignment, size_t size)
{
    note (realTimeProbe::Event::allocation);
    void* p = __libc_memalign (alignment, size);
    if (p == nullptr)
        return 12; // ENOMEM
    *result = p;
    return 0;
}
}

// Every form of new and delete goes through the hooked malloc and free.
#include "NewThroughMalloc.inc"
#endif

// The warm-up runs while still disarmed, so the unwinder's one-time allocations never reach the
// counts.
void realTimeProbe::arm() noexcept
{
    // The first backtrace loads the unwinder, which allocates: not while armed.
    void* warmUp[2];
    (void) backtrace (warmUp, 2);

    // Only the counts restart; events already in the array remain until forgetEvents.
    counts = {};
    armed = true;
}

realTimeProbe::Counts realTimeProbe::disarm() noexcept
{
    armed = false;
    return counts;
}

void realTimeProbe::forgetEvents() noexcept
{
    numEvents = 0;
}

// Runs subprocesses and builds strings, so it must be called after the audio work, never while
// armed. Each distinct address is resolved only once.
std::vector<realTimeProbe::Event> realTimeProbe::recordedEvents()
{
    // Function names from each module's symbol table, through addr2line.
    std::map<void*, std::string> names;
    // Addresses are grouped by module so that each module needs a single addr2line run.
    std::map<std::string, std::vector<std::pair<void*, std::uintptr_t>>> byModule;

    for (int i = 0; i < numEvents; ++i)
        for (int f = 0; f < events[i].depth; ++f)
            names[events[i].frames[f]];

    for (auto& [address, name] : names)
    {
        Dl_info info {};
        if (dladdr (address, &info) == 0 || info.dli_fname == nullptr)
        {
            name = "?";
            continue;
        }
        // Offsets are taken from the module's load base. Subtracting 1 moves a return address back
        // into the call instruction, so the call site is named rather than whatever follows it.
        const auto offset = reinterpret_cast<std::uintptr_t> (address) - reinterpret_cast<std::uintptr_t> (info.dli_fbase) - 1;
        byModule[info.dli_fname].push_back ({ address, offset });
    }

    for (auto& [module, addresses] : byModule)
    {
        // An empty module name stands for the main executable, which addr2line reads through
        // /proc/self/exe.
        const std::string file = module.empty() ? "/proc/self/exe" : module;
        const auto slash = file.find_last_of ('/');
        const std::string shortName = slash == std::string::npos ? file : file.substr (slash + 1);

        // With -f, addr2line prints two lines per address, the function name and then file:line,
        // in the order the addresses were given. -C demangles the names; the loop below depends on
        // this ordering.
        std::string command = "addr2line -f -C -e '" + file + "'";
        for (const auto& a : addresses)
        {
            char hex[32];
            std::snprintf (hex, sizeof (hex), " 0x%zx", static_cast<size_t> (a.second));
            command += hex;
        }

        FILE* pipe = popen (command.c_str(), "r");
        char line[4096];
        for (const auto& a : addresses)
        {
            std::string function = "?";
            // If popen failed or the output ends early, the remaining addresses keep the "?" name.
            if (pipe != nullptr && std::fgets (line, sizeof (line), pipe) != nullptr)
            {
                function = line;
                while (! function.empty() && (function.back() == '\n' || function.back() == '\r'))
                    function.pop_back();
                (void) std::fgets (line, sizeof (line), pipe); // file and line
            }
            names[a.first] = shortName + ": " + function;
        }
        if (pipe != nullptr)
            pclose (pipe);
    }

    std::vector<Event> result;
    for (int i = 0; i < numEvents; ++i)
    {
        // Frames keep backtrace's innermost-first order.
        Event e { events[i].kind, {} };
        for (int f = 0; f < events[i].depth; ++f)
            e.frames.push_back (names[events[i].frames[f]]);
        result.push_back (std::move (e));
    }
    return result;
}
