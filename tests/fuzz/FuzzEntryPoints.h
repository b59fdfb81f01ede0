#pragma once

#include <cstddef>
#include <cstdint>

// What every fuzz target defines, and what libFuzzer or the replay program calls.
extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);
