#pragma once

// KFCurve: the float-valued function of time behind every animation curve.
// Keys live 42 to a pooled 1024-byte block; key attributes are pooled
// records shared by reference count and copied before they are written.
// Changes are gathered in one pending event and handed to the registered
// callbacks, at once or when the outermost modification bracket closes.
// The curve knows no node, scene or property; it builds on scene/core alone.

#include "scene/animation/kfcurve_key.h"
#include "scene/core/zev_array.h"
#include "scene/core/zev_time.h"

#include <atomic>
#include <cstdint>

class KFCurve;
class ZevFieldFile;
class ZevStatus;
struct KFCurveFileKey;
struct KFCurveKeyStage;

// Keys per kind, as KFCurve::CountKeyKinds counts them.
struct KFCurveKeyKindCounts {
    int32_t constant = 0;
    int32_t linear = 0;
    int32_t cubicAuto = 0;
    int32_t cubicAutoBroken = 0;
    int32_t cubicUser = 0;
    int32_t cubicUserBroken = 0;
    int32_t cubicTCB = 0;
};

// Whether the keys the last union scan on this thread looked at differ.
// Held per thread, so scans on two threads never race.
struct KFCurveKeyMixedFlag {
    static int32_t Get();
    static void Set(int32_t value);
};

// The pending change record callbacks receive.
struct KFCurveEvent {
    uint32_t changeFlags = 0;
    int32_t firstIndex = -1;
    int32_t lastIndex = -1;
    int32_t changeCount = 0;

    void Clear() { *this = KFCurveEvent(); }
};

// Change bits of KFCurveEvent.
struct KFCurveChange {
    static constexpr uint32_t DefaultValue = 0x1;
    static constexpr uint32_t Keys = 0x10;
    static constexpr uint32_t Selection = 0x100;
    static constexpr uint32_t Destroyed = 0x200;
    static constexpr uint32_t KeyAdded = 0x810;
    static constexpr uint32_t KeyRemoved = 0x1010;
    static constexpr uint32_t KeyValue = 0x2010;
    static constexpr uint32_t KeyTime = 0x4010;
    static constexpr uint32_t KeyAttribute = 0x8010;
    static constexpr uint32_t KeyAll = 0xE010;
};

using KFCurveCallback = void (*)(KFCurve* curve, KFCurveEvent* event, void* userData);

// Extrapolation modes.
struct KFCurveExtrapolation {
    static constexpr int Constant = 1;
    static constexpr int Repetition = 2;
    static constexpr int MirrorRepetition = 3;
    static constexpr int KeepSlope = 4;
    static constexpr int RelativeRepetition = 5;
};

// Continuity modes of CandidateKey.
struct KFCurveContinuity {
    static constexpr int Smooth = 0;
    static constexpr int Flat = 0x100000;
    static constexpr int Break = 0x200000;
    static constexpr int Insert = 0x400000;
};

// The process-wide flag: the left derivative of a TCB key equals its right
// one. Read on every evaluation, so the read is inline.
namespace KFCurveProcessFlags {
extern std::atomic<bool> tcbLeftFromRight;
}
inline bool KFCurveTCBLeftFromRight() { return KFCurveProcessFlags::tcbLeftFromRight.load(std::memory_order_relaxed); }
void KFCurveSetTCBLeftFromRight(bool on);

void KFCurveFlagSet(uint32_t& flags, uint32_t mask, bool set);
bool KFCurveFlagTest(uint32_t flags, uint32_t mask);

class KFCurve {
public:
    static constexpr int kKeysPerBlock = 42;
    static constexpr int kPointersPerChunk = 32;
    static constexpr int kKeysPerChunk = kKeysPerBlock * kPointersPerChunk;
    static constexpr int64_t kNoTime = ZevTime::kInfinite;
    static constexpr int64_t kMinusInfinity = -ZevTime::kInfinite;

    KFCurve();
    virtual ~KFCurve();
    KFCurve(const KFCurve&) = delete;
    KFCurve& operator=(const KFCurve&) = delete;

    // ---- creation and process-wide pools
    // Null when allocation fails; Destroy is its counterpart.
    static KFCurve* Create();
    void Destroy();
    static void InitPools();
    static void ReleasePools();
    static void SetSpareBlockCount(int count);
    static int GetBlockSize();
    static void FreeSpareBlocks();
    static int GetAllocatedBlockBytes();
    // Attributes handed out by the pool (the default one not counted).
    static int GetLiveAttributeCount();
    static const KFCurveKeyAttr* GetDefaultAttribute();
    // 1e-5 second.
    static ZevTime GetMoveTolerance();

    // ---- storage and notification
    void GetColor(float* color) const;
    void SetColor(const float* color);
    float GetValue() const { return mDefaultValue; }
    void SetValue(float value);
    void ResizeKeyBuffer(int count, bool clearKeys);
    bool ReserveKeyBlocks(int count, bool clearKeys);
    void KeyModifyBegin();
    void KeyModifyEnd();
    int KeyGetCount() const { return mKeyCount; }
    int KeyGetCapacity() const { return mKeyCapacity; }
    void KeyClear();
    void KeyShrink();
    void AddCallback(KFCurveCallback callback, void* userData);
    void RemoveCallback(KFCurveCallback callback, void* userData);
    void SetNotificationsImmediate(bool on);
    void DropPendingEvent();
    const KFCurveEvent& GetPendingEvent() const { return mPending; }
    void SetMergeAttributes(bool on);
    void SetHoldFlag1(bool on);
    void SetHoldFlag2(bool on);
    bool GetHoldFlag1() const;
    bool GetHoldFlag2() const;
    bool IsHeld() const;
    int GetTag() const { return mTag; }
    void SetTag(int tag) { mTag = tag; }
    void SetCandidate(ZevTime time, float value);
    void ClearCandidate();
    bool HasCandidate() const { return mCandidateTime.Get() != kNoTime; }
    float GetCandidateValue() const { return mCandidateValue; }
    ZevTime GetCandidateTime() const { return mCandidateTime; }

    // Attribute write primitives. Indices are checked: out of range changes nothing.
    void KeySetAttribute(int index, uint32_t flags, const uint32_t* data);
    void KeyUnshareAttribute(int index);
    void KeySetDataWord(int index, int column, float value);
    void KeySetDataFloat(int index, int word, float value);
    void KeySetWeightedBits(int index, uint32_t bits, uint32_t mask);
    void KeySetVelocityBits(int index, uint32_t bits, uint32_t mask);
    void KeySetTangentVisibility(int index, uint32_t visibility);
    void KeySetTimeRaw(int index, ZevTime time);
    void KeySetValueRaw(int index, float value);
    void RecordChange(uint32_t bits, int index);
    // Null out of range.
    const KFCurveKeyAttr* KeyGetAttribute(int index) const;

    // ---- utilities
    static KFCurve* CreateCurve() { return Create(); }
    void KeySetAll(KFCurveKey* const* blocks, int count);
    int GetChangeCounter() const { return mChangeCounter; }
    uint16_t GetKeyChangeCounter() const { return static_cast<uint16_t>(mChangeCounter & 0xFFFF); }
    void AddToChangeCounter(int amount) { mChangeCounter += amount; }
    void SetMergeThreshold(int threshold);
    int GetMergeThreshold() const { return mMergeThreshold; }
    void KeyUnshareIfShared(int index);
    bool HasZeroAutoKey() const;
    int GetSamplingInfo(ZevTime* firstTime, ZevTime* interval) const;
    void KeyGetClampedSides(int index, bool& leftFlat, bool& rightFlat) const;
    int GetExtrapolatedKeyIndex(int extendedIndex, int& region) const;
    bool IsValid() const;

    // Whether a key may stand at the time: strictly between the infinities
    // (the largest time also stands for no time at all).
    static constexpr bool IsKeyTime(int64_t ticks)
    {
        return ticks > ZevTime::kMinusInfinite && ticks < ZevTime::kInfinite;
    }
    // to - from exactly, however far apart: keys at the two ends of the
    // tick range lie 2^64 - 1 ticks apart, which no 64-bit time holds.
    static double TickSpan(int64_t from, int64_t to)
    {
        return static_cast<double>(static_cast<__int128>(to) - static_cast<__int128>(from));
    }
    // to - from for from <= to, exact in 64 unsigned bits.
    static uint64_t TickDistance(int64_t from, int64_t to)
    {
        return static_cast<uint64_t>(to) - static_cast<uint64_t>(from);
    }
    // Whether `to` lies before `from`, or less than `distance` (0 or more)
    // ticks after it: to - from < distance, exactly.
    static bool TickCloser(int64_t from, int64_t to, int64_t distance)
    {
        return to < from || TickDistance(from, to) < static_cast<uint64_t>(distance);
    }
    // origin + (to - from) exactly, held within the tick range: a key
    // carried by a distance that would take it past an end stands there.
    static int64_t TickCarried(int64_t origin, int64_t from, int64_t to)
    {
        const __int128 t = static_cast<__int128>(origin) + (static_cast<__int128>(to) - static_cast<__int128>(from));
        if (t > static_cast<__int128>(INT64_MAX))
            return INT64_MAX;
        if (t < static_cast<__int128>(INT64_MIN))
            return INT64_MIN;
        return static_cast<int64_t>(t);
    }

    // ---- extrapolation settings
    int GetPreExtrapolation() const { return mPreExtrapolation; }
    int GetPostExtrapolation() const { return mPostExtrapolation; }
    int GetPreRepetition() const { return mPreRepetition; }
    int GetPostRepetition() const { return mPostRepetition; }
    void SetPreExtrapolation(int mode);
    void SetPostExtrapolation(int mode);
    void SetPreRepetition(int count);
    void SetPostRepetition(int count);

    // ---- key access
    // Inline: the filters and evaluation read every key through these.
    ZevTime KeyGetTime(int index) const { return IsKeyIndex(index) ? Key(index).time : ZevTime(kNoTime); }
    float KeyGetValue(int index) const { return IsKeyIndex(index) ? Key(index).value : 0.0f; }
    uint32_t KeyGetFlags(int index) const;
    uint32_t KeyGetInterpolation(int index) const;
    uint32_t KeyGetTangentMode(int index, bool includeOverrides = false) const;
    bool KeyGetBreak(int index) const;
    uint32_t KeyGetConstantMode(int index) const;
    float KeyGetDataFloat(int index, int word) const;

    // ---- key operations
    double KeyFind(ZevTime time, int* cache = nullptr);
    KFCurveKeyData KeyGet(int index) const;
    bool KeySet(int index, const KFCurveKeyData& data);
    bool KeySetFrom(int index, const KFCurve& source, int sourceIndex);
    bool KeySetFull(int index, ZevTime time, float value, uint32_t interpolation, uint32_t tangentMode, float data0,
                    float data1, uint32_t weightedMode, float rightWeight, float nextLeftWeight, float rightVelocity,
                    float nextLeftVelocity);
    bool KeySetTCB(int index, ZevTime time, float value, float tension, float continuity, float bias);

    // ---- keys of one kind in bulk (kfcurve_key_runs.cpp)
    // The same as KeySetFull(KeyGetCount() + k, times[k], values[k],
    // settings...) for k = 0 .. count - 1, one key after another: when the
    // open bracket's close will merge equal neighbours, the keys are written
    // in one pass holding one attribute record, already merged. False when
    // a key could not be stored (the keys before it are kept).
    bool KeyAppendRun(int count, const ZevTime* times, const float* values, const KFCurveKeySettings& settings);
    // Keys set one at a time into many curves (a file read frame by frame)
    // gathered per curve and written by KeyAppendRun. KeyStageBegin starts
    // gathering up to count keys of these settings after the last key, and
    // takes over ResizeKeyBuffer(count, false): the room is made when the
    // keys are set, so each curve's blocks are fresh when written. False
    // (nothing started, nothing reserved) outside a modification bracket or
    // when memory is short. KeyStage(index, time, value) takes the next key when index is
    // the next one after the keys gathered; otherwise it sets what it holds
    // and gives false, and the caller sets the key itself. KeyStageEnd sets
    // the gathered keys, as does the outermost KeyModifyEnd; destroying the
    // curve drops them. The result is the KeySetFull calls in their order;
    // until the keys are set the curve does not show them, so it must not
    // be otherwise read or edited in between.
    bool KeyStageBegin(int count, const KFCurveKeySettings& settings);
    bool KeyStage(int index, ZevTime time, float value);
    void KeyStageEnd();
    bool IsStaging() const { return mStage != nullptr; }
    // Keys of many kinds appended in one pass, as adding them one by one
    // inside the open bracket and the merge closing it leave them: key k
    // (times[k], values[k]) holds record groupOf[k] of groups (the keys of
    // a group share one record of their own; -1: the default record), and
    // the records are then merged as that close merges neighbours. The
    // change record takes `changes` changes of changeBits at the keys'
    // indices (at least one per key; no selection change), as the calls
    // one by one would record them. False, nothing changed, unless the
    // bracket's close will merge, the times rise from after the last key,
    // every group index is valid and memory suffices.
    bool KeyAppendGroups(int count, const ZevTime* times, const float* values, const int32_t* groupOf,
                         const KFCurveKeyWords* groups, int groupCount, uint32_t changeBits, int changes);
    // Values of keys first .. first + count - 1 into out; false, nothing
    // written, when the range is not within the keys.
    bool KeyGetValues(int first, int count, float* out) const;
    // The one attribute record every key holds; null when they differ or
    // the curve has no key.
    const KFCurveKeyAttr* KeyGetSharedAttribute() const;

    int KeyAdd(ZevTime time, const KFCurveKeyData& data, int* cache = nullptr);
    int KeyAddFrom(ZevTime time, const KFCurve& source, int sourceIndex, int* cache = nullptr);
    int KeyAppendFrom(ZevTime time, const KFCurve& source, int sourceIndex);
    int KeyAppendFast(ZevTime time, float value);
    int KeyMoveTo(int index, ZevTime time);
    bool KeyRemove(int index);
    bool KeyRemoveRange(int first, int last);
    bool KeyRemoveTimeSpan(ZevTime start, ZevTime stop, bool inclusive);
    int KeyGetSelectionCount() const;
    void KeySelectAll();
    void KeyUnselectAll();
    void KeyHideAllTangents();
    void KeyFindByValue(ZevArray<int>& indices, int first, int last, double minimum, double maximum) const;

    // ---- tangents
    float KeyGetLeftDerivative(int index) const;
    float KeyGetRightDerivative(int index) const;
    void KeySetLeftDerivative(int index, float derivative);
    void KeySetRightDerivative(int index, float derivative);
    float KeyGetLeftAuto(int index, bool applyClamp) const;
    float KeyGetRightAuto(int index, bool applyClamp) const;
    void KeySetLeftAuto(int index, float autoValue);
    void KeySetRightAuto(int index, float autoValue);
    void KeyIncLeftDerivative(int index, float delta);
    void KeyIncRightDerivative(int index, float delta);
    KFCurveTangentInfo KeyGetLeftDerivativeInfo(int index) const;
    KFCurveTangentInfo KeyGetRightDerivativeInfo(int index) const;
    void KeySetLeftDerivativeInfo(int index, const KFCurveTangentInfo& info, bool forceDerivative);
    void KeySetRightDerivativeInfo(int index, const KFCurveTangentInfo& info, bool forceDerivative);
    float KeyGetLeftBezierTangent(int index) const;
    float KeyGetRightBezierTangent(int index) const;
    void KeySetLeftBezierTangent(int index, float handle);
    void KeySetRightBezierTangent(int index, float handle);
    void KeyMultDerivative(int index, float factor);
    void KeyMultTangent(int index, float factor);
    bool KeyIsLeftTangentWeighted(int index) const;
    bool KeyIsRightTangentWeighted(int index) const;
    void KeySetLeftTangentWeightedMode(int index, bool weighted);
    void KeySetRightTangentWeightedMode(int index, bool weighted);
    float KeyGetLeftTangentWeight(int index) const;
    float KeyGetRightTangentWeight(int index) const;
    void KeySetLeftTangentWeight(int index, float weight, bool adjustTangent);
    void KeySetRightTangentWeight(int index, float weight, bool adjustTangent);
    void KeySetLeftTangentVelocityMode(int index, bool on);
    void KeySetRightTangentVelocityMode(int index, bool on);
    float KeyGetLeftTangentVelocity(int index) const;
    float KeyGetRightTangentVelocity(int index) const;
    void KeySetLeftTangentVelocity(int index, float velocity);
    void KeySetRightTangentVelocity(int index, float velocity);
    void KeySetInterpolation(int index, uint32_t type);
    void KeySetTangentMode(int index, uint32_t mode, bool keepAsGiven = false);
    void KeySetConstantMode(int index, uint32_t mode);
    void KeySetBreak(int index, bool isBreak);
    bool KeyIsAutoCentered(int index) const;

    // ---- tangent conversions (a curve without keys gives 0)
    static void GetNeighbourSlopes(double& left, double& right, const KFCurve& curve, int index);
    static void LeftAutoToDerivative(double& derivative, double autoValue, const KFCurve& curve, int index);
    static void RightAutoToDerivative(double& derivative, double autoValue, const KFCurve& curve, int index);
    static void LeftDerivativeToAuto(double& autoValue, double derivative, const KFCurve& curve, int index);
    static void RightDerivativeToAuto(double& autoValue, double derivative, const KFCurve& curve, int index);
    static void GetProgressiveClampSlope(double& slope, double& slopeCopy, const KFCurve& curve, int index);
    static void AutosFromDerivatives(double& leftAuto, double& rightAuto, const KFCurve& curve, int index,
                                     double leftDerivative, double rightDerivative);
    static void DerivativesFromAutos(double& leftDerivative, double& rightDerivative, const KFCurve& curve, int index,
                                     double leftAuto, double rightAuto);
    // The same from the two secant slopes of a key.
    static double LeftAutoToDerivative(double autoValue, double leftSlope, double rightSlope);
    static double RightAutoToDerivative(double autoValue, double leftSlope, double rightSlope);
    static double LeftDerivativeToAuto(double derivative, double leftSlope, double rightSlope);
    static double RightDerivativeToAuto(double derivative, double leftSlope, double rightSlope);
    static void TCBFromDerivatives(double& tension, double& continuity, double& bias, double leftDerivative,
                                   double rightDerivative, const KFCurve& curve, int index);

    // ---- evaluation
    float Evaluate(ZevTime time, int* cache = nullptr);
    float EvaluateIndex(double index) const;
    double KeyFindExtrapolated(ZevTime time, int* cache = nullptr);
    float EvaluateLeftDerivative(ZevTime time, int* cache = nullptr);
    float EvaluateRightDerivative(ZevTime time, int* cache = nullptr);
    int KeyGetExtremeTimes(int index, ZevTime& time1, ZevTime& time2) const;
    int KeyGetExtremeValues(int index, float& value1, float& value2);
    int KeyGetExtremes(int index, ZevTime& time1, float& value1, ZevTime& time2, float& value2);
    void KeyGetIntervalStatistics(ZevTime& average, ZevTime& minimum, ZevTime& maximum) const;
    int KeyGetCountWithRepetitions() const;

    // ---- candidate keys
    float CandidateEvaluate(ZevTime time, int* cache = nullptr);
    bool CandidateKey(int* lastIndex, uint32_t interpolation, uint32_t tangentMode, int continuity,
                      bool tangentOverride, ZevTime time = ZevTime(kNoTime), double tolerance = 0.0);
    static void FillKeyData(KFCurveKeyData& data, ZevTime time, float value, uint32_t interpolation,
                            uint32_t tangentMode, float data0, float data1, uint32_t weightedMode, float rightWeight,
                            float nextLeftWeight, float rightVelocity, float nextLeftVelocity);
    int KeyAddAtTime(ZevTime time, int* cache = nullptr);
    int KeyInsert(ZevTime time, int* cache = nullptr);

    // ---- editing
    bool KeyOffset(bool selectedOnly, ZevTime timeOffset, float valueOffset);
    bool KeyAssignValue(bool selectedOnly, float value);
    bool KeyScaleValue(bool selectedOnly, float factor);
    bool KeyScaleTangent(bool selectedOnly, float factor);
    bool KeyScaleValueAndTangent(bool selectedOnly, float factor);
    bool KeySetInterpolationAll(bool selectedOnly, uint32_t interpolation);
    bool KeySetTangentModeAll(bool selectedOnly, uint32_t tangentMode);
    // A new curve (Destroy it); null when allocation fails.
    KFCurve* Copy(ZevTime start = ZevTime(kMinusInfinity), ZevTime stop = ZevTime(kNoTime));
    void CopyFrom(const KFCurve& source, bool withKeys = true);
    void Replace(KFCurve& source, ZevTime start, ZevTime stop, bool useExactGivenSpan, bool keyStartEndOnNoKey,
                 ZevTime timeOffset);
    void ReplaceScaled(KFCurve& source, ZevTime start, ZevTime stop, float scaleStart, float scaleStop,
                       bool useExactGivenSpan, bool keyStartEndOnNoKey, ZevTime timeOffset);
    void ReplaceOffset(KFCurve& source, ZevTime start, ZevTime stop, float valueOffset, float valueOffsetAfter,
                       bool mirror, bool mirrorAfter, bool useExactGivenSpan, bool keyStartEndOnNoKey,
                       ZevTime timeOffset);
    // ---- key ranges (kfcurve_resample.cpp, kfcurve_key_span.cpp,
    // kfcurve_key_scans.cpp)
    // Clears destination and fills it with samples of this curve at start,
    // start + period ... up to stop (plus one at stop with keepEnd when the
    // span is not a whole number of periods), each of the given kind;
    // nothing when start >= stop or period <= 0.
    void ResampleInto(KFCurve& destination, ZevTime start, ZevTime stop, ZevTime period, uint32_t interpolation,
                      uint32_t tangentMode, bool keepEnd);
    // The same, each sample taking the kind of the key at or before it
    // (cubic auto outside the keys; TCB becomes auto; user tangents follow
    // this curve's slopes).
    void ResampleKeepingKeyKinds(KFCurve& destination, ZevTime start, ZevTime stop, ZevTime period, bool keepEnd);
    void Resample(KFCurve& destination, ZevTime start, ZevTime stop, ZevTime period, bool addStop)
    {
        ResampleKeepingKeyKinds(destination, start, stop, period, addStop);
    }
    // output = this curve with the span of inserted's keys replaced by
    // them; user tangents at the seams keep this curve's slopes. output may
    // be this curve or inserted.
    void ReplaceKeySpan(KFCurve& inserted, KFCurve& output);
    // The keys of [start, stop] (infinite ends: the key span) replaced by
    // samples every step, from the next multiple of step with align.
    static void ResampleInPlace(KFCurve& curve, ZevTime step, ZevTime start, ZevTime stop, bool align);
    // destination = source with every key the target kind cannot express
    // sampled every step (at least once per key); returns destination.
    static KFCurve* ConvertInterpolation(KFCurve& source, KFCurve& destination, uint32_t interpolation,
                                         uint32_t tangentMode, ZevTime step);
    // OR of the keys' interpolations (tangent modes); the calling thread's
    // KFCurveKeyMixedFlag tells whether the keys differ. Without keys the
    // status gets code 1 "No keys" (with the argument after it when given).
    static bool GetInterpolationUnion(uint32_t& bits, KFCurve& curve, ZevStatus* status,
                                      const char* statusArgument = nullptr);
    static bool GetTangentModeUnion(uint32_t& bits, KFCurve& curve, ZevStatus* status,
                                    const char* statusArgument = nullptr);
    static bool CountKeyKinds(const KFCurve& curve, KFCurveKeyKindCounts& counts);
    // Equal defaults, key times, values and kinds, within 2^-52.
    static bool IsEqual(const KFCurve& a, const KFCurve& b);
    // How far time lies before the first key (after the last one); 0
    // otherwise and without keys.
    static ZevTime& TimeBeforeFirstKey(ZevTime& out, const KFCurve& curve, ZevTime time);
    static ZevTime& TimeAfterLastKey(ZevTime& out, const KFCurve& curve, ZevTime time);
    // The number of keys Resample makes for the span, in 64 bits: 0 for an
    // empty span or a period below one tick, -1 for more than a curve can
    // be given at once (Resample then makes none).
    static int64_t ResampleKeyCount(ZevTime start, ZevTime stop, ZevTime period, bool addStop);
    // Moves the keys from index keep on out of the curve until UnparkKeys
    // puts them back in order, so that removals just before them shift
    // only a few keys. In between the curve must only be edited near its
    // end and not read as a whole.
    void ParkKeysFrom(int keep);
    void UnparkKeys();
    int GetParkedKeyCount() const { return mParked.GetCount(); }
    void InsertCurve(KFCurve& source, ZevTime time, const KFCurveTangentInfo& firstLeft);
    void InsertCurve(KFCurve& source, ZevTime time, float derivative, float weight, float velocity, float autoValue,
                     bool weighted, bool hasVelocity);

    // ---- file form: the curve as fields of the current block. Key
    // versions below 4007 store one "Key" field, later ones arrays.
    static constexpr int kKeyVersion = 4009;
    bool Store(ZevFieldFile* file, bool onlyDefault = false, bool withColor = true, int keyVersion = kKeyVersion);
    // False when the block has no "Default" field.
    bool Retrieve(ZevFieldFile* file, bool onlyDefault = false, bool withColor = true);
    // "Default" already begun. Damage is reported in the file's status.
    bool RetrieveFields(ZevFieldFile* file, bool onlyDefault = false, bool withColor = true);
    // A new curve, or null when the block has no "Default" field.
    static KFCurve* RetrieveNew(ZevFieldFile* file, bool onlyDefault = false, bool withColor = true);
    // Reads into curve (a new one when null); null, curve untouched, when
    // the block has no "Default" field.
    static KFCurve* RetrieveInto(ZevFieldFile* file, KFCurve* curve, bool onlyDefault = false, bool withColor = true);
    void StoreKeyArrays(ZevFieldFile* file, int keyVersion);
    void RetrieveKeyArrays(ZevFieldFile* file, int keyVersion);
    void RetrieveExtrapolation(ZevFieldFile* file);

private:
    friend struct KFCurveAccess;
    void StoreKeys(ZevFieldFile* file, int keyVersion);
    void StoreKeyTangent(ZevFieldFile* file, int index, int keyVersion);
    void StoreExtrapolation(ZevFieldFile* file, int keyVersion) const;
    bool RetrievePerKey(ZevFieldFile* file, int keyVersion);
    // Appends a key read from a file (valid, later than the last key),
    // sharing the last key's attribute when the words are equal.
    bool AppendFileKey(const KFCurveFileKey& key);
    // The array form's keys: each takes its run's attribute (runOf -1:
    // none). Keys without one or out of time order are dropped: false.
    bool CommitArrayKeys(const ZevArray<int64_t>& times, const ZevArray<float>& values,
                         const ZevArray<int32_t>& runOf, const ZevArray<uint32_t>& runFlags,
                         const ZevArray<uint32_t>& words);
    void FixOldTangents();

    KFCurveKey& Key(int index) { return reinterpret_cast<KFCurveKey*>(mBlocks[index / kKeysPerBlock])[index % kKeysPerBlock]; }
    const KFCurveKey& Key(int index) const
    {
        return reinterpret_cast<const KFCurveKey*>(mBlocks[index / kKeysPerBlock])[index % kKeysPerBlock];
    }
    bool IsKeyIndex(int index) const { return index >= 0 && index < mKeyCount; }
    uint32_t Flags(int index) const { return Key(index).attr->flags; }
    float Word(int index, int word) const { return KFCurveWordFloat(Key(index).attr->data[word]); }
    static double TicksToSeconds(int64_t ticks)
    {
        return static_cast<double>(ticks) / static_cast<double>(ZevTime::kTicksPerSecond);
    }
    // a - b, saturated: times reach the infinite ends of the tick range.
    static int64_t TickDifference(int64_t a, int64_t b)
    {
        int64_t difference;
        if (__builtin_sub_overflow(a, b, &difference))
            return a > b ? ZevTime::kInfinite : -ZevTime::kInfinite;
        return difference;
    }
    double SecondsBetween(int from, int to) const
    {
        return TickSpan(Key(from).time.Get(), Key(to).time.Get()) / static_cast<double>(ZevTime::kTicksPerSecond);
    }
    // First index in [low, high) whose time is above t (or at least t when
    // !upper); keys far from any cache are found by interpolation.
    int FindBound(int64_t t, bool upper, int low, int high) const;
    // ReserveKeyBlocks(index + 1, false) without its work when the key's
    // block is there.
    bool ReserveKeyAt(int index);
    // Room for one more key, the pointer array growing geometrically.
    bool ReserveForOneMore();
    // Slope words of the neighbouring keys (sL at the first key is sR and so on).
    double LeftSlope(int index) const;
    double RightSlope(int index) const;
    double ChordSlope(int index) const;

    // Storage
    static void AttrAddRef(KFCurveKeyAttr* attr);
    static void AttrRelease(KFCurveKeyAttr* attr);
    static bool AttrIsDefault(const KFCurveKeyAttr* attr);
    KFCurveKeyAttr* Writable(int index);
    // Whether closing the open bracket will merge equal neighbouring
    // attributes of a curve of keyCount keys.
    bool BracketWillMerge(int keyCount) const;
    // For a new key at index: the previous key's attribute (referenced) or
    // the default one when the merge closing the bracket would give it that
    // record anyway; null otherwise.
    KFCurveKeyAttr* SharedNeighbourAttr(int index, uint32_t flags, const uint32_t* data);
    // The change record of KeySetAttribute once the key holds its attribute.
    void FinishKeySetAttribute(int index);
    // KeySetFull's work once index is checked and its block reserved.
    void SetKeyFull(int index, ZevTime time, float value, const KFCurveKeySettings& settings);
    // KeyAppendRun's keys written at once; false when its conditions fail
    // (nothing changed then). times null: start + step x k.
    bool AppendSharedRun(int count, const ZevTime* times, int64_t start, int64_t step, const float* values,
                         const KFCurveKeySettings& settings);
    // Keys appended one by one where the bracket's close will not merge:
    // each holds a record of its own, written here in one pass. The count
    // of keys written from the front (0: nothing changed); the caller sets
    // the rest one by one.
    int AppendOwnRecords(int count, const ZevTime* times, int64_t start, int64_t step, const float* values,
                         const KFCurveKeySettings& settings);
    // Whether each change calls the callbacks at once.
    bool NotifiesAtOnce() const;
    // The gathered keys set and the stage freed.
    void CommitStage();
    // The stage freed, its keys dropped.
    void DropStage();
    // The change records of count keys appended from index first, as
    // setting them one by one leaves them. merged: the keys hold the
    // records the closing merge would give them, so when every pending
    // change came from such runs the close skips the merge.
    void RecordAppendedRun(int first, int count, bool merged);
    bool PendingRunsMerged() const;
    // The change record of keys first .. last appended with `changes`
    // changes of bits (no selection change); merged as RecordAppendedRun,
    // and also when the keys are all the curve has (first 0).
    void RecordAppendedChanges(int first, int last, uint32_t bits, int changes, bool merged);
    // Replaces a key's flags word, copy on write; records the change when
    // the word changes. False when nothing changed.
    bool WriteFlags(int index, uint32_t flags, uint32_t change);
    void SetExtrapolationField(int32_t& field, int value);
    // A flag of a tangent side: the left side of key index lives on cubic
    // key index - 1, the right side on cubic key index (not the last).
    void SetLeftSideFlag(int index, uint32_t bit, bool on);
    void SetRightSideFlag(int index, uint32_t bit, bool on);
    void WriteSideWeight(int owner, uint32_t weightedBit, int column, float weight, bool adjustTangent);
    // Finds where a key at time goes: an existing key's index (existing
    // set), or a free slot made for it with the time written.
    // Where a key at the time stands or would be added, and whether one
    // stands there already (by the keys' own times).
    int KeySlotAt(ZevTime time, int* cache, bool& existing);
    int MakeRoomForKey(ZevTime time, int* cache, bool& existing);
    float EvaluateDerivative(ZevTime time, int* cache, bool left);
    bool SetModeAll(bool selectedOnly, uint32_t mode, bool tangentMode);
    bool ScaleKeys(bool selectedOnly, float factor, bool values, bool tangents);
    void FireCallbacks();
    void MergeAttributes(int first, int last);
    void FreeBlocksAndArray();
    // Frees the blocks past the last key and a pointer array much longer
    // than needed.
    void ShrinkStorage();
    bool SizeArray(int count);
    void ShiftUpFrom(int index);
    void ShiftDownFrom(int index);
    bool BeginAppend(ZevTime time);
    // Tangents
    float AutoToDerivative(int index, double autoValue, uint32_t ownFlags, bool left) const;
    float TCBLeft(int index, int tcbKey) const;
    // Evaluation. A cubic segment's control values, kept for the last
    // segment evaluated: sequential evaluation meets each segment several
    // times. Any change to the keys moves mShapeVersion on.
    struct SegmentShape {
        int index = -1;
        uint32_t version = 0;
        bool tcbLeftFromRight = false;
        bool weighted = false;
        float p0 = 0, p1 = 0, p2 = 0, p3 = 0;
        float c1 = 0, c2 = 0;
        int64_t start = 0;
        int64_t stop = 0;
        double inverseSpan = 0.0;
    };
    bool ShapeIsCurrent(int d) const;
    void CubicShape(int d, SegmentShape& shape) const;
    static float EvaluateShape(const SegmentShape& shape, float u);
    float EvaluateSegment(int d, int e, double u) const;
    float EvaluateIndexCached(double index);
    float SegmentDerivative(int d, int e, double u) const;
    // Candidate
    bool CandidateKeyBody(int* lastIndex, uint32_t interpolation, uint32_t tangentMode, int continuity,
                          bool tangentOverride, double tolerance);
    // Resampling: samples of [start, stop] into destination, of the given
    // kind or (keepKinds) of the kind of the key at or before each sample.
    void SampleSpan(KFCurve& destination, ZevTime start, ZevTime stop, ZevTime period, bool keepEnd, bool keepKinds,
                    uint32_t interpolation, uint32_t tangentMode);
    // Editing
    void OffsetSelected(ZevTime timeOffset, float valueOffset);
    struct ReplaceResult {
        bool done = false;
        int firstAdded = -1;
        int lastAdded = -1;
    };
    enum class ReplaceKind { Plain, Scaled, Offset };
    struct ReplaceArgs {
        ReplaceKind kind = ReplaceKind::Plain;
        float scaleStart = 1.0f;
        float scaleStop = 1.0f;
        float valueOffset = 0.0f;
        float valueOffsetAfter = 0.0f;
        bool mirror = false;
        bool mirrorAfter = false;
    };
    void ReplaceSpan(KFCurve& source, ZevTime start, ZevTime stop, bool useExactGivenSpan, bool keyStartEndOnNoKey,
                     ZevTime timeOffset, const ReplaceArgs& args);
    void AddNoKeyPlateau(const KFCurve& source, ZevTime destStart, ZevTime destStop, bool startGiven,
                         bool stopGiven);
    void NegateUserSlopes(int index, bool right, bool nextLeft);

    float mColor[3] = {1.0f, 1.0f, 1.0f};
    float mDefaultValue = 0.0f;
    int32_t mChangeCounter = 0;
    uint32_t mStateFlags = 3;
    int32_t mMergeThreshold = 16;
    int32_t mModifyNesting = 0;
    void** mBlocks = nullptr;
    int32_t mKeyCount = 0;
    int32_t mKeyCapacity = 0;
    int32_t mLastBlock = -1;
    int32_t mPreExtrapolation = KFCurveExtrapolation::Constant;
    int32_t mPreRepetition = 0;
    int32_t mPostExtrapolation = KFCurveExtrapolation::Constant;
    int32_t mPostRepetition = 0;
    int32_t mTag = 0;
    int32_t mLastIndex = 0;
    ZevTime mCandidateTime{kNoTime};
    float mCandidateValue = 0.0f;
    KFCurveEvent mPending;
    uint32_t mShapeVersion = 0;
    SegmentShape mShape;
    // Keys moved out by ParkKeysFrom, the last key first.
    ZevArray<KFCurveKey> mParked;
    ZevArray<KFCurveCallback> mCallbacks;
    ZevArray<void*> mCallbackData;
    // Keys gathered by KeyStage, null when none are.
    KFCurveKeyStage* mStage = nullptr;
};
