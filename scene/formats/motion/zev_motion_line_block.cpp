/*
 * Appends a line to three parallel arrays, undoing the earlier appends when a later one fails so
 * that their entries keep matching.
 */
#include "scene/formats/motion/zev_motion_line_block.h"

#include <climits>
#include <cstring>

bool ZevMotionLineBlock::Add(const char* line, int lineNumber)
{
    const size_t length = std::strlen(line);
    const int start = mText.GetCount();
    // Leaves room for the NUL: start + length + 1 reaches INT_MAX at most.
    if (length >= static_cast<size_t>(INT_MAX - start))
        return false;
    if (!mText.SetCountForOverwrite(start + static_cast<int>(length) + 1))
        return false;
    if (mStarts.Add(start) < 0) {
        mText.SetCountForOverwrite(start);
        return false;
    }
    if (mLineNumbers.Add(lineNumber) < 0) {
        mStarts.RemoveLast();
        mText.SetCountForOverwrite(start);
        return false;
    }
    std::memcpy(mText.GetArray() + start, line, length + 1);
    return true;
}
