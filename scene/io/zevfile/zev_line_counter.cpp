/*
 * Finds the line of a byte by counting line ends in chunks up to it, resuming from the saved
 * position when it can and starting over when asked for an earlier one.
 */
#include "scene/io/zevfile/zev_line_counter.h"

#include "scene/io/zevfile/zev_field_stream.h"

#include <algorithm>

int64_t ZevLineCounter::LineAt(ZevFieldStream* stream, int64_t position)
{
    if (!stream || position < 0)
        return 0;
    if (position < mCountedTo) {
        mCountedTo = 0;
        mLine = 1;
        mAfterReturn = false;
    }
    if (position == mCountedTo)
        return mLine;
    const int64_t resume = stream->Tell();
    stream->Seek(mCountedTo, 0);
    if (stream->Tell() != mCountedTo)
        return 0;
    char chunk[16384];
    // Counted in locals and stored only once position is reached, so a short read leaves the three
    // saved members agreeing with each other.
    int64_t line = mLine;
    bool afterReturn = mAfterReturn;
    int64_t at = mCountedTo;
    while (at < position) {
        const int64_t wanted = std::min<int64_t>(position - at, static_cast<int64_t>(sizeof(chunk)));
        const uint64_t got = stream->Read(chunk, static_cast<uint64_t>(wanted));
        if (got == 0)
            break;
        for (uint64_t i = 0; i < got; ++i) {
            const char c = chunk[i];
            if (c == '\r' || (c == '\n' && !afterReturn))
                ++line;
            afterReturn = c == '\r';
        }
        at += static_cast<int64_t>(got);
    }
    stream->Seek(resume, 0);
    if (at < position)
        return 0;
    mCountedTo = at;
    mLine = line;
    mAfterReturn = afterReturn;
    return line;
}
