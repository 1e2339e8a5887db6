#pragma once

// The line of a position in a text file, for a message naming where in the
// file a thing stands. Counting goes on from the last position asked for
// when the next lies past it: positions asked in the file's order cost one
// pass over it.

#include <cstdint>

class ZevFieldStream;

class ZevLineCounter {
public:
    // The line, from 1, of the byte at position; 0 when the stream cannot be
    // read up to it. A line ends at "\n", "\r\n" or a "\r" alone. The
    // stream is left where it was.
    int64_t LineAt(ZevFieldStream* stream, int64_t position);

private:
    int64_t mCountedTo = 0;
    int64_t mLine = 1;
    // The byte before mCountedTo is a "\r": a "\n" after it ends no line.
    bool mAfterReturn = false;
};
