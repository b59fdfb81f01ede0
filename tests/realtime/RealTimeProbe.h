#pragma once

#include <string>
#include <vector>

// Watches the calling thread for what an audio thread must never do: heap
// allocations (malloc and friends, operator new), lock acquisitions and waits
// (pthread mutexes, read-write locks, spin locks, condition variables,
// semaphores) and writes to file descriptors, which is how JUCE's message
// queue wakes the message thread when something is posted. Linking
// RealTimeProbe.cpp replaces these functions for the whole program, modules
// loaded later included (the executable exports them).
namespace realTimeProbe
{
struct Counts
{
    long allocations = 0;
    long locks = 0;
    long writes = 0;
};

// One lock acquisition or write, with the call stack it came from.
struct Event
{
    enum Kind { allocation, lock, write } kind;
    std::vector<std::string> frames; // innermost first, "module: function"
};

// Starts counting on the calling thread.
void arm() noexcept;
// Stops counting and returns what the calling thread did since arm().
Counts disarm() noexcept;

// The events of every armed period since forgetEvents(), with their stacks
// symbolised (the first 16384 are kept). Not for the audio thread: it runs tools.
std::vector<Event> recordedEvents();
void forgetEvents() noexcept;
} // namespace realTimeProbe
