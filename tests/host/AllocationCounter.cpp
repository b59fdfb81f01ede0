#include "AllocationCounter.h"

#include <cstddef>
#include <cstdlib>
#include <new>

extern "C"
{
void* __libc_malloc (size_t);
void* __libc_calloc (size_t, size_t);
void* __libc_realloc (void*, size_t);
void __libc_free (void*);
void* __libc_memalign (size_t, size_t);
}

namespace
{
thread_local bool armed = false;
thread_local long allocations = 0;

inline void noteAllocation() noexcept
{
    if (armed)
        ++allocations;
}
} // namespace

void allocationCounter::arm() noexcept
{
    allocations = 0;
    armed = true;
}

long allocationCounter::disarm() noexcept
{
    armed = false;
    return allocations;
}

#if defined(__has_feature)
 #if __has_feature(address_sanitizer)
  #define VANTREL_COUNTER_ASAN 1
 #endif
#endif
#if defined(__SANITIZE_ADDRESS__)
 #define VANTREL_COUNTER_ASAN 1
#endif

#if VANTREL_COUNTER_ASAN
// Under AddressSanitizer the heap must stay the sanitizer's (a block it hands
// out cannot go to glibc's free); its allocation hook sees every allocation.
#include <sanitizer/allocator_interface.h>

namespace
{
void onAllocation (const volatile void*, size_t) { noteAllocation(); }
void onFree (const volatile void*) {}
[[maybe_unused]] const int hooksInstalled = __sanitizer_install_malloc_and_free_hooks (onAllocation, onFree);
} // namespace
#else
// glibc lets a program replace malloc, calloc, realloc and free; forwarding to
// its own implementation keeps one heap for every other allocation function.
extern "C"
{
void* malloc (size_t size)
{
    noteAllocation();
    return __libc_malloc (size);
}

void* calloc (size_t count, size_t size)
{
    noteAllocation();
    return __libc_calloc (count, size);
}

void* realloc (void* p, size_t size)
{
    noteAllocation();
    return __libc_realloc (p, size);
}

void free (void* p)
{
    __libc_free (p);
}

int posix_memalign (void** result, size_t alignment, size_t size)
{
    noteAllocation();
    void* p = __libc_memalign (alignment, size);
    if (p == nullptr)
        return 12; // ENOMEM
    *result = p;
    return 0;
}

void* aligned_alloc (size_t alignment, size_t size)
{
    noteAllocation();
    return __libc_memalign (alignment, size);
}
}

// Every form of new and delete goes through the hooked malloc and free.
#include "NewThroughMalloc.inc"
#endif
