#pragma once

// Scratch room for the values of one node: inline for the usual sizes, from
// ZevMalloc beyond, so nodes of any width (matrix nodes have sixteen
// channels) are evaluated without writing past a fixed buffer.

#include "scene/core/zev_alloc.h"

#include <algorithm>

class KFCurveNodeValues {
public:
    explicit KFCurveNodeValues(int count, double fill = 0.0)
        : mSize(std::max(count, 0)),
          mValues(mSize <= kInline ? mInline : static_cast<double*>(ZevMalloc(sizeof(double) * mSize)))
    {
        std::fill(mValues, mValues + mSize, fill);
    }
    ~KFCurveNodeValues()
    {
        if (mValues != mInline)
            ZevFree(mValues);
    }
    KFCurveNodeValues(const KFCurveNodeValues&) = delete;
    KFCurveNodeValues& operator=(const KFCurveNodeValues&) = delete;

    double* Get() { return mValues; }
    int GetSize() const { return mSize; }
    double& operator[](int index) { return mValues[index]; }

private:
    static constexpr int kInline = 16;
    int mSize;
    double mInline[kInline];
    double* mValues;
};
