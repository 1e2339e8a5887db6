#pragma once

// The keys of one sampler written into one curve, in the order the sampler
// gives them; keys at equal times share one. A key whose attribute words
// equal, bit for bit, those of a recent key (not its neighbour) is appended
// taking that key's record: no pooled record and no search per key. Only
// where the merge closing the bracket runs over the keys, so neighbours end
// up sharing exactly as the general path leaves them; the words, values and
// times are the same either way.
//
// Sharing and grouping, the keys are gathered first and, when their times
// rise, the curve is given them in one pass holding the records adding
// them one by one would leave, already merged.

#include "scene/animation/kfcurve_key.h"
#include "scene/animation/zev_anim_curve_key_impl.h"
#include "scene/core/zev_array.h"
#include "scene/core/zev_time.h"

#include <cstdint>

class KFCurve;
class ZevAnimCurve;

class ColladaKeyWriter {
public:
    // Opens the curve's bracket, clears it and makes room for count keys;
    // group: gathered keys go in one pass (when sharing).
    ColladaKeyWriter(ZevAnimCurve* curve, int count, bool share, bool group);
    // Writes what was gathered and closes the bracket.
    ~ColladaKeyWriter();
    ColladaKeyWriter(const ColladaKeyWriter&) = delete;
    ColladaKeyWriter& operator=(const ColladaKeyWriter&) = delete;

    // The key is added whole: adding a default key and then setting it
    // would give every key an attribute block of its own for a moment,
    // where a whole key shares its neighbour's when they are equal.
    void Set(double seconds, double value, uint32_t interpolation, uint32_t tangentMode, float rightSlope,
             float nextLeftSlope, uint32_t weighted, float rightWeight, float nextLeftWeight);
    // Automatic tangents, unweighted.
    void Plain(double seconds, double value, uint32_t interpolation);
    // A constant key whose constant mode is cleared once it is added (its
    // words are not final when added, so it shares no recent record).
    void Step(double seconds, double value);

private:
    static constexpr int kRecent = 4;

    struct ColladaRecentKey {
        int index;
        const KFCurveKeyAttr* attr;
    };
    // What a key's attribute words are made of, compared bit for bit.
    struct ColladaKeyRequest {
        uint32_t interpolation, tangentMode, weighted;
        float rightSlope, nextLeftSlope, rightWeight, nextLeftWeight;
        bool operator==(const ColladaKeyRequest& other) const;
    };
    struct ColladaMemo {
        ColladaKeyRequest request;
        KFCurveKeyWords words;
        // Numbers each memo made: keys of one serial have the same words.
        uint32_t serial;
    };
    // What grouping did with a key of some words after some record, while
    // the recent records stayed the same: repeated for the next such key.
    struct ColladaGroupOutcome {
        uint32_t serial = 0;
        int32_t previous = 0;
        uint32_t recentVersion = 0;
        bool pastThreshold = false;
        bool valid = false;
        int32_t group = 0;
        bool appended = false;
    };

    // The flags and words of the request over a plain added key's
    // defaults, as setting one would; the last two requests are kept
    // (documents alternate between few kinds of keys).
    const ColladaMemo& Words(const ColladaKeyRequest& request);
    void Add(double seconds, double value, const ColladaMemo& memo, bool step);
    // One key into the curve at once; the added key's index or -1.
    int AddNow(ZevTime time, float value, const KFCurveKeyWords& words, bool shareable);
    // The appended key's index, or -1 (known: a recent key has these
    // words, so this key is not remembered again).
    int AppendSharing(ZevTime time, float value, const KFCurveKeyWords& words, bool& known);
    // Follows AddNow for the gathered key k without touching the curve:
    // the record it would take (a group) and the changes it records.
    // False when the key cannot be grouped (its time does not rise).
    bool Group(int k, uint32_t serial);
    bool GroupAlone(int k, uint32_t serial, bool step, int32_t previous, bool pastThreshold);
    // The gathered keys into the curve: in one pass when grouped, else
    // one by one.
    void Flush();

    ZevAnimCurve* mCurve;
    KFCurve* mShared = nullptr;
    int mLast = 0;
    ColladaRecentKey mRecent[kRecent] = {};
    int mRecentCount = 0;
    int mRecentNext = 0;
    ColladaMemo mMemo[2] = {};
    int mMemoCount = 0;
    int mMemoNext = 0;
    uint32_t mSerial = 0;
    // The words of plain keys of two interpolations (serial 0: none yet).
    ColladaMemo mPlain[2] = {};
    ZevAnimCurveKeyImpl mKey;
    // Gathering: keys are kept until the bracket closes.
    bool mDefer = false;
    int mCount = 0;
    ZevArray<ZevTime> mTimes;
    ZevArray<float> mValues;
    ZevArray<KFCurveKeyWords> mWords;
    ZevArray<unsigned char> mSteps;
    // Grouping as the keys come (stopped for good by a key out of order).
    struct ColladaRecentGroup {
        int index;
        int32_t group;
    };
    bool mGrouping = false;
    int mThreshold = 0;
    KFCurveKeyWords mDefaultWords{};
    ZevArray<int32_t> mGroupOf;
    ZevArray<KFCurveKeyWords> mGroups;
    ColladaRecentGroup mRecentGroups[kRecent] = {};
    int mRecentGroupCount = 0;
    int mRecentGroupNext = 0;
    uint32_t mChangeBits = 0;
    int mChanges = 0;
    uint32_t mRecentVersion = 0;
    static constexpr int kOutcomes = 4;
    static int OutcomeSlot(uint32_t serial, int32_t previous)
    {
        return static_cast<int>((serial * 3u + static_cast<uint32_t>(previous)) & (kOutcomes - 1));
    }
    ColladaGroupOutcome mOutcomes[kOutcomes];
};
