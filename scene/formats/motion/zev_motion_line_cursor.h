#pragma once

// A read position in one line of text under a text file's delimiter and
// infinity-word rules. The file's own number readers go through it, so a
// line copied out of the file reads the same numbers on any thread.

#include "scene/core/zev_vector.h"

class ZevMotionTextFile;

class ZevMotionLineCursor {
public:
    // The rules are only read; the position is a NUL-terminated line.
    ZevMotionLineCursor(const ZevMotionTextFile& rules, const char* position) : mRules(rules), mPosition(position) {}

    const char* Get() const { return mPosition; }

    // Whether the text at the cursor begins with a number.
    bool StartsWithNumber() const;
    bool ReadInt(int& value);
    // "-inf" or "inf" as the whole rest of the line are infinities (not
    // scaled); otherwise one number times the scale.
    bool ReadDouble(double& value, double scale = 1.0);
    // Two bounds, each "-inf", "inf" (any case) or a number times the scale.
    bool ReadRange(double range[2], double scale = 1.0);
    // Three numbers separated by white space into x, y, z; w untouched.
    bool ReadVector(ZevVector4& vector, double scale = 1.0);

private:
    // Past the consumed text and the delimiters behind it.
    void MovePast(const char* consumed);

    const ZevMotionTextFile& mRules;
    const char* mPosition;
};
