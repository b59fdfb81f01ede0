#pragma once

#include <vector>

// Repetitions in random order by default: on a shared machine a single run in
// registration order measures the neighbours and the warm-up as much as the
// code. Flags given on the command line come later and win.
inline std::vector<char*> withDefaultFlags (int argc, char** argv)
{
    static char repetitions[] = "--benchmark_repetitions=3";
    static char interleaving[] = "--benchmark_enable_random_interleaving=true";

    std::vector<char*> args { argv[0], repetitions, interleaving };
    for (int i = 1; i < argc; ++i)
        args.push_back (argv[i]);
    // argv ends with a null pointer; so does this.
    args.push_back (nullptr);
    return args;
}
