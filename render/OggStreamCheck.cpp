#include "OggStreamCheck.h"
#include "ReadAt.h"

#include <ogg/ogg.h>

#include <cerrno>

OggStreamCheck OggStreamCheck::scan (int descriptor)
{
    OggStreamCheck check;
    ogg_sync_state sync;
    ogg_sync_init (&sync);

    constexpr long chunk = 1 << 16;
    off_t offset = 0;
    bool atEnd = false;
    bool haveFirst = false, ended = false;
    int serial = 0;
    long expectedPage = 0;

    for (;;)
    {
        ogg_page page;
        const long found = ogg_sync_pageseek (&sync, &page);
        if (found == 0)
        {
            if (atEnd)
                break;
            char* buffer = ogg_sync_buffer (&sync, chunk);
            if (buffer == nullptr)
            {
                check.readError = ENOMEM;
                break;
            }
            const auto n = readAt (descriptor, buffer, chunk, offset);
            if (n < 0)
            {
                check.readError = errno;
                break;
            }
            atEnd = n == 0;
            ogg_sync_wrote (&sync, n);
            offset += n;
            continue;
        }

        // Bytes that are no page, or a page that fails its checksum: libogg
        // steps over them to the next capture pattern.
        if (found < 0)
        {
            if (haveFirst && ! ended && check.ending == Ending::whole)
                check.ending = Ending::damaged;
            continue;
        }

        if (ogg_page_bos (&page) != 0)
        {
            ++check.streams;
            if (! haveFirst)
            {
                haveFirst = true;
                serial = ogg_page_serialno (&page);
                expectedPage = ogg_page_pageno (&page);
            }
        }
        // Only the first stream is decoded; a later one of the same serial
        // number (two copies of one file, chained) begins after its end.
        if (! haveFirst || ended || check.ending != Ending::whole || ogg_page_serialno (&page) != serial)
            continue;
        if (ogg_page_pageno (&page) != expectedPage)
        {
            check.ending = Ending::damaged;
            continue;
        }
        ++expectedPage;
        if (const auto granule = ogg_page_granulepos (&page); granule >= 0)
            check.intactGranule = granule;
        ended = ogg_page_eos (&page) != 0;
    }

    // No end-of-stream page, and nothing lost before the file ends: it ends before its stream does.
    if (check.readError == 0 && ! ended && check.ending == Ending::whole)
        check.ending = Ending::cut;
    ogg_sync_clear (&sync);
    return check;
}
