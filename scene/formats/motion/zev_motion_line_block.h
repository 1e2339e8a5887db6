#pragma once

// Content lines copied out of a text file, each NUL-terminated with its
// line number, so a block of frame lines can be read on several threads.
// Storage is kept between fills.

#include "scene/core/zev_array.h"

class ZevMotionLineBlock {
public:
    void Clear()
    {
        mText.SetCountForOverwrite(0);
        mStarts.SetCountForOverwrite(0);
        mLineNumbers.SetCountForOverwrite(0);
    }
    // False when memory runs out (the line is not added).
    bool Add(const char* line, int lineNumber);

    int GetCount() const { return mStarts.GetCount(); }
    const char* GetLine(int index) const { return mText.GetArray() + mStarts[index]; }
    int GetLineNumber(int index) const { return mLineNumbers[index]; }

private:
    ZevArray<char> mText;
    ZevArray<int> mStarts;
    ZevArray<int> mLineNumbers;
};

// A run of frame lines copied to be read elsewhere, and how far that got.
struct ZevMotionFrameRun {
    ZevMotionLineBlock lines;
    // The frame of the first line; lines asked for, copied, read whole.
    int first = 0;
    int wanted = 0;
    int copied = 0;
    int complete = 0;
};
