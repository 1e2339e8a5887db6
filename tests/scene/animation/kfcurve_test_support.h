/*
 * Builds keys from plain seconds and values, logs the events a curve fires, and turns its keys
 * into snapshots that can be compared. The key helpers stack up: AddUserKey calls AddKey, which
 * calls MakeKey for the key data. Snapshots and log entries are copies, so they can be taken
 * before a change and compared after it, or between two curves. An EventLog is registered by its
 * address as the callback's user pointer and must outlive that registration.
 */
#pragma once

// Shared set-up for the curve tests: the process-wide pools around each
// test, and short ways to build keys.

#include "scene/animation/kfcurve.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

// Reaches the curve's storage to damage it on purpose.
struct KFCurveAccess {
    // Returns a reference to the pointer itself, so a test can replace it or set it to null. No
    // reference count is adjusted here.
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
    // Both weights start at a third, the value the weight tests read back from an untouched key.
    KFCurve::FillKeyData(data, Sec(seconds), value, interpolation, mode, data0, data1, 0, kKFCurveOneThird,
                         kKFCurveOneThird, 0.0f, 0.0f);
    return data;
}

inline int AddKey(KFCurve& curve, double seconds, float value, uint32_t interpolation = KFCurveKeyFlag::Linear,
                  uint32_t mode = 0, float data0 = 0.0f, float data1 = 0.0f)
{
    // The time goes in twice, as the insertion time and inside the key data. Both come from the
    // same seconds, so they agree.
    return curve.KeyAdd(Sec(seconds), MakeKey(seconds, value, interpolation, mode, data0, data1));
}

// Cubic user key with one slope on both sides, added after the last key.
inline int AddUserKey(KFCurve& curve, double seconds, float value, float slope)
{
    const int index = AddKey(curve, seconds, value, KFCurveKeyFlag::Cubic, KFCurveKeyFlag::TangeantUser, slope, slope);
    // Word 1, filled above, is the left slope of the next key. This key's own left slope belongs
    // to its predecessor and is written there, which the first key does not have. Adding slopes 2
    // and then 0 leaves key 0 with the words 2 and 0.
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
    // Static, because the curve calls it as a plain function and hands the log back as the user
    // pointer.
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
    // Runs after the test body has ended, so curves that are local to the body are gone before the
    // pools are.
    void TearDown() override { KFCurve::ReleasePools(); }
};

// What a reader sees of each key: time, value bits, attribute words,
// whether it holds its predecessor's record, whether that is the default
// one, and the record's reference count (-1 for the default one).
struct KeySnapshot {
    int64_t time = 0;
    // Comparing bits tells 0 from -0 and lets a NaN equal itself, which a float comparison would
    // not.
    uint32_t valueBits = 0;
    uint32_t flags = 0;
    uint32_t data[4] = {};
    bool sharesWithPrevious = false;
    bool isDefault = false;
    int32_t refCount = 0;
};

inline std::vector<KeySnapshot> SnapshotKeys(const KFCurve& curve)
{
    std::vector<KeySnapshot> keys;
    const KFCurveKeyAttr* defaultAttr = KFCurve::GetDefaultAttribute();
    for (int i = 0; i < curve.KeyGetCount(); ++i) {
        const KFCurveKeyAttr* attr = curve.KeyGetAttribute(i);
        KeySnapshot key;
        key.time = curve.KeyGetTime(i).Get();
        const float value = curve.KeyGetValue(i);
        std::memcpy(&key.valueBits, &value, sizeof(value));
        // A key without a record keeps the zero defaults, so a deliberately damaged curve can
        // still be captured.
        if (attr) {
            key.flags = attr->flags;
            std::memcpy(key.data, attr->data, sizeof(key.data));
            key.isDefault = attr == defaultAttr;
            // Curves share the default record, so its count says nothing about this one and is
            // masked.
            key.refCount = key.isDefault ? -1 : attr->refCount;
        }
        // Two null records in a row do not count as sharing.
        key.sharesWithPrevious = i > 0 && attr && attr == curve.KeyGetAttribute(i - 1);
        keys.push_back(key);
    }
    return keys;
}

inline void ExpectSameKeys(const std::vector<KeySnapshot>& a, const std::vector<KeySnapshot>& b,
                           const std::string& where)
{
    EXPECT_EQ(a.size(), b.size()) << where;
    // A size mismatch does not stop the check; the loop stays inside the shorter list and still
    // shows which keys differ.
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        EXPECT_EQ(a[i].time, b[i].time) << where << " key " << i;
        EXPECT_EQ(a[i].valueBits, b[i].valueBits) << where << " key " << i;
        EXPECT_EQ(a[i].flags, b[i].flags) << where << " key " << i;
        EXPECT_EQ(0, std::memcmp(a[i].data, b[i].data, sizeof(a[i].data))) << where << " key " << i;
        EXPECT_EQ(a[i].sharesWithPrevious, b[i].sharesWithPrevious) << where << " key " << i;
        EXPECT_EQ(a[i].isDefault, b[i].isDefault) << where << " key " << i;
        EXPECT_EQ(a[i].refCount, b[i].refCount) << where << " key " << i;
    }
}

inline void ExpectSameEvents(const std::vector<EventLog::Entry>& a, const std::vector<EventLog::Entry>& b,
                             const std::string& where)
{
    // Entries are compared by position, so the same events in another order fail.
    EXPECT_EQ(a.size(), b.size()) << where;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        EXPECT_EQ(a[i].flags, b[i].flags) << where << " event " << i;
        EXPECT_EQ(a[i].first, b[i].first) << where << " event " << i;
        EXPECT_EQ(a[i].last, b[i].last) << where << " event " << i;
        EXPECT_EQ(a[i].count, b[i].count) << where << " event " << i;
    }
}
