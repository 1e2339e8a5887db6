/*
 * Supplies the default line and word reading of a stream on top of its virtual Read.
 */
#include "scene/core/zev_stream.h"

namespace {

bool IsBlank(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

} // namespace

char* ZevStream::ReadString(char* buffer, int size, bool stopAtWhitespace)
{
    // Room for at least one byte, or a caller looping on lines would never
    // advance.
    if (!buffer || size < 2)
        return nullptr;
    int stored = 0;
    bool endedEarly = false;
    while (stored < size - 1) {
        unsigned char c = 0;
        if (Read(&c, 1) != 1) {
            endedEarly = stored == 0;
            break;
        }
        if (stopAtWhitespace) {
            // The blank is consumed but not stored, so a leading blank yields an empty string.
            if (IsBlank(c))
                break;
            buffer[stored++] = static_cast<char>(c);
        } else {
            buffer[stored++] = static_cast<char>(c);
            // A "\r\n" pair ends two reads: "a\r", then "\n".
            if (c == '\r' || c == '\n')
                break;
        }
    }
    if (endedEarly)
        return nullptr;
    buffer[stored] = '\0';
    return buffer;
}
