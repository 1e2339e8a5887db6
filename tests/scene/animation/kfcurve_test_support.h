#pragma once

// Shared set-up for the curve tests: the process-wide pools around each
// test, and short ways to build keys.

#include "scene/animation/kfcurve.h"

#include <gtest/gtest.h>

// Reaches the curve's storage to damage it on purpose.
struct KFCurveAccess {
    static KFCurveKeyAttr*& Attribute(KFCurve& curve, int index) { return curve.Key(index).attr; }
};

inline ZevTime Sec(double seconds)
{
    ZevTime time;
    time.SetSeconds(seconds);
    return time;
}

inline KFCurveKeyData MakeKey(double seconds, float value, uint32_t interpolation = KFCurveKeyFlag::Linear,
                              uint32_t mode = 0, float data0 = 0.0f, float data1 = 0.0f)
{
    KFCurveKeyData data;
    KFCurve::FillKeyData(data, Sec(seconds), value, interpolation, mode, data0, data1, 0, kKFCurveOneThird,
                         kKFCurveOneThird, 0.0f, 0.0f);
    return data;
}

inline int AddKey(KFCurve& curve, double seconds, float value, uint32_t interpolation = KFCurveKeyFlag::Linear,
                  uint32_t mode = 0, float data0 = 0.0f, float data1 = 0.0f)
{
    return curve.KeyAdd(Sec(seconds), MakeKey(seconds, value, interpolation, mode, data0, data1));
}

// Cubic user key with one slope on both sides, added after the last key.
inline int AddUserKey(KFCurve& curve, double seconds, float value, float slope)
{
    const int index = AddKey(curve, seconds, value, KFCurveKeyFlag::Cubic, KFCurveKeyFlag::TangeantUser, slope, slope);
    if (index > 0)
        curve.KeySetLeftDerivative(index, slope);
    return index;
}

// Records every callback the curve fires.
struct EventLog {
    struct Entry {
        uint32_t flags;
        int first;
        int last;
        int count;
    };
    static void Record(KFCurve*, KFCurveEvent* event, void* self)
    {
        auto* log = static_cast<EventLog*>(self);
        log->entries.push_back({event->changeFlags, event->firstIndex, event->lastIndex, event->changeCount});
    }
    std::vector<Entry> entries;
};

class KFCurveTest : public ::testing::Test {
protected:
    void SetUp() override { KFCurve::InitPools(); }
    void TearDown() override { KFCurve::ReleasePools(); }
};
