#pragma once

#include <cstdint>

// One pass over the pages of an Ogg file, as libogg finds them (each page's
// checksum checked), telling what the decoder does not: whether the first
// logical stream (the one that is decoded) ends with its end-of-stream page,
// where its first damaged or missing page lies, how far its audio is intact
// before that, and how many streams the file holds.
class OggStreamCheck
{
public:
    enum class Ending
    {
        whole,   // its last page carries the end-of-stream flag, and no page is lost on the way
        cut,     // the file ends before the stream does
        damaged, // a page fails its checksum, or is missing from the sequence
    };

    // Reads the file behind `descriptor` from its start with pread, leaving
    // the descriptor's offset as it was.
    static OggStreamCheck scan (int descriptor);

    Ending ending = Ending::whole;
    // The granule position (the stream's sample count) at the end of its last
    // intact page before a cut or damage, or at its end-of-stream page; -1
    // where no page of the stream carries one.
    std::int64_t intactGranule = -1;
    // Streams that begin in the file (beginning-of-stream pages): more than
    // one in a chained file (streams one after another) or a multiplexed one.
    int streams = 0;
    // errno of a failed read, or 0.
    int readError = 0;
};
