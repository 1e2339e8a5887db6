#pragma once

// Scratch room for the values of one node: inline for the usual sizes, from
// ZevMalloc beyond, so nodes of any width (matrix nodes have sixteen
// channels) are evaluated without writing past a fixed buffer.

#include "scene/core/zev_alloc.h"
#include "scene/core/zev_quaternion.h"

#include <algorithm>
#include <cstdint>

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

// Whether child `index` takes part under a channel mask; every child does
// without one.
inline bool KFCurveNodeTakesPart(const uint8_t* mask, int index) { return !mask || mask[index] != 0; }

// A quaternion's four parts into a value array.
inline void KFCurveNodeStoreQuaternion(double* values, const ZevQuaternion& q)
{
    for (int k = 0; k < 4; ++k)
        values[k] = q[k];
}
