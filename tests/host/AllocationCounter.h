#pragma once

// Counts heap allocations made by the calling thread while armed. Linking
// AllocationCounter.cpp replaces malloc and friends and the global operator
// new for the whole program, including modules loaded later.
namespace allocationCounter
{
void arm() noexcept;
// Disarms and returns the number of allocations since arm().
long disarm() noexcept;

struct Scope
{
    Scope() noexcept { arm(); }
    ~Scope() { disarm(); }
    long count() noexcept { return disarm(); }
};
} // namespace allocationCounter
