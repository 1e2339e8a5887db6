#pragma once

// KFCurveNode: a node of the older animation model that ZEV 5 and 6 files
// speak and the newer curve nodes build on demand. An inner node groups
// channels, a leaf carries one KFCurve. Every node also has a shared name
// record with its data type, a chain of layer nodes sorted by layer id, an
// optional time-warp node, a candidate value and change callbacks.
//
// Values travel as arrays of doubles in leaf order: the node's own curve
// first (when it has one), then each child's values in child order. Channel
// masks are byte strings: the own curve takes part when byte 0 is not 0,
// child i when byte i is not 0 (and receives the mask from byte i on); no
// mask means every curve takes part.

#include "scene/animation/curvenode/kfcurve_node_type.h"
#include "scene/core/zev_array.h"
#include "scene/core/zev_string.h"
#include "scene/core/zev_time.h"

#include <cstddef>
#include <cstdint>

class KFCurve;
class KFCurveNode;
class ZevAffineMatrix;
class ZevFieldFile;
class ZevObject;
class ZevSortedPointerMap;
class ZevQuaternion;
struct KFCurveNodeCallbackRecord;
struct KFCurveNodeMergeOptions;
struct KFCurveNodeRotationInterval;
struct KFCurveNodeSnapshot;

// Shared by a node and the nodes instanced from it; freed with its last holder.
struct KFCurveNodeNameRecord {
    ZevString name;
    ZevString userName;
    const KFCurveNodeType* type = nullptr;
    int32_t referenceCount = 0;
};

using KFCurveNodeCallback = void (*)(KFCurveNode* node, KFCurveNodeCallbackRecord* record, void* userData);

struct KFCurveNodeCallbackRecord {
    uint32_t pendingFlags = 0;
    int32_t pendingCount = 0;
    uint64_t reserved = 0;
    ZevArray<KFCurveNodeCallback> functions;
    ZevArray<void*> userData;
    bool enabled = true;
};

// Change flags passed to the callbacks.
struct KFCurveNodeChange {
    static constexpr uint32_t Tag = 1;
    static constexpr uint32_t Destroyed = 2;
    static constexpr uint32_t Curve = 4;
    static constexpr uint32_t TimeWarp = 8;
    static constexpr uint32_t Layers = 16;
};

// How the layers of a chain combine.
struct KFCurveNodeLayerType {
    static constexpr int Normal = 0;
    static constexpr int Additive = 1;
    static constexpr int EulerRotation = 2;
    static constexpr int Multiplicative = 3;
    static constexpr int Quaternion = 4;
};

class KFCurveNode {
public:
    static constexpr int kEulerRotationLayer = KFCurveNodeLayerType::EulerRotation;
    static constexpr uint32_t kTaggedFlag = 0x02;
    static constexpr uint32_t kChildrenByReferenceFlag = 0x08;
    static constexpr uint32_t kLayersEnabledFlag = 0x40;
    static constexpr uint32_t kCandidateAtEveryTimeFlag = 0x80;
    // Candidate states.
    static constexpr int kCandidateNone = 1;
    static constexpr int kCandidateSet = 2;
    static constexpr int kCandidatePushed = 3;
    static constexpr int kCandidateValid = 2;

    // ---- construction (Destroy is the counterpart; nodes come from ZevMalloc)
    KFCurveNode(const char* name, const char* userName, const KFCurveNodeType* type, int layerType = 0,
                int layerId = 0);
    // An instance: shares the source's name record, follows its rotation
    // settings and candidate; no curve, children or layers.
    explicit KFCurveNode(KFCurveNode* source);
    KFCurveNode(const KFCurveNode&) = delete;
    KFCurveNode& operator=(const KFCurveNode&) = delete;
    static void* operator new(size_t size);
    static void operator delete(void* block);

    // A missing type name gives a node without type.
    static KFCurveNode* CreateByTypeName(const char* name, const char* userName, const char* typeName,
                                         int layerType = 0, int layerId = 0);
    // User name = name, empty for the "TimeWarp" type.
    static KFCurveNode* Create(const char* name, const KFCurveNodeType* type, int layerType = 0, int layerId = 0);
    static KFCurveNode* CreateInstance(KFCurveNode* source);
    // Layer type by the type (rotations 2, scalings 3, others 1) and one
    // child per channel: "X", "Y", "Z", then " ".
    static KFCurveNode* CreateWithChannels(const KFCurveNodeType* type, const char* name);
    // Null-safe.
    static void Destroy(KFCurveNode* node);

    // ---- the virtual slots
    virtual ~KFCurveNode();
    // Children (removed only when held by reference), curve, layer chain
    // and time warp go.
    virtual void Clear();
    // Parent set unless children are held by reference; the index, or -1
    // for null, the node itself or one of its ancestors.
    virtual int AddChild(KFCurveNode* child);
    virtual void RemoveChild(int index);
    virtual void DeleteChild(int index);
    virtual int GetChildCount() const;
    virtual KFCurveNode* GetChild(int index) const;
    virtual bool IsChild(const KFCurveNode* node, bool recursive = false) const;
    virtual KFCurveNode* FindChildByType(const KFCurveNodeType* type) const;
    virtual int GetChildIndex(const KFCurveNode* node) const;
    // ASCII case-insensitive; -1 when absent.
    virtual int FindChildIndexByName(const char* name) const;
    virtual void SetParent(KFCurveNode* parent);
    virtual KFCurveNode* GetParent() const;
    // Before the first child whose name is not less (case-insensitively);
    // the parent is not set.
    virtual int InsertChildSorted(KFCurveNode* child);

    void DeleteChildNode(KFCurveNode* child);

    // ---- names and type
    void SetNameRecord(KFCurveNodeNameRecord* record);
    KFCurveNodeNameRecord* GetNameRecord() const { return mNameRecord; }
    const char* GetName() const;
    const char* GetUserName() const;
    void SetUserName(const char* userName);
    const KFCurveNodeType* GetType() const;
    const char* GetTypeName() const;

    // ---- lookup
    // Depth first below this node; "T", "R" and "S" (exactly) also match
    // the local translation, rotation and scaling types.
    KFCurveNode* FindChild(const char* name) const;
    KFCurveNode* FindByTypeRecursive(const KFCurveNodeType* type) const;
    KFCurveNode* FindOrAddChild(const char* name, bool withCurve);
    // Translation, rotation, scaling curves X, Y, Z; stops at the first one
    // missing; true when all nine were found.
    bool GetTRSCurves(KFCurve** translation, KFCurve** rotation, KFCurve** scaling) const;

    // ---- curves
    KFCurve* GetCurve() const { return mCurve; }
    // Null when the curve is already this node's or the old one was
    // destroyed; otherwise the old curve, now the caller's.
    KFCurve* SetCurve(KFCurve* curve, bool destroyOld = true);
    void ReplaceCurve(KFCurve* curve);
    void CreateCurves();
    bool HasAllCurves() const;
    // False, color untouched, without a curve.
    bool GetCurveColor(float* color) const;
    void SetCurveColor(const float* color);

    // ---- flags
    uint32_t GetFlags() const { return mFlags; }
    void SetTagged(bool value, bool intoChildren = false, bool intoLayers = false, int childIndex = -1);
    bool IsTagged() const { return (mFlags & kTaggedFlag) != 0; }
    bool IsTaggedWithCurve() const { return IsTagged() && mCurve; }
    void SetChildrenByReference(bool value);
    bool HasChildrenByReference() const { return (mFlags & kChildrenByReferenceFlag) != 0; }
    // This node and every child below it.
    void SetLayersEnabled(bool value);
    bool AreLayersEnabled() const { return (mFlags & kLayersEnabledFlag) != 0; }
    // The plain bits 0x01, 0x10 and 0x20; other bits are ignored.
    void SetPlainFlag(uint32_t bit, bool value);
    bool GetPlainFlag(uint32_t bit) const;

    // ---- callbacks
    void AddCallback(KFCurveNodeCallback function, void* userData);
    void RemoveCallback(KFCurveNodeCallback function, void* userData);
    void Notify(uint32_t flags);
    bool SetCallbacksEnabled(bool value);
    bool AreCallbacksEnabled() const;
    void ClearPendingChanges();
    int GetChangeCount() const { return mChangeCount; }
    KFCurveNodeCallbackRecord* GetCallbackRecord() const { return mCallbacks; }

    // ---- links
    void SetTimeWarp(KFCurveNode* node);
    KFCurveNode* GetTimeWarp() const { return mTimeWarp; }
    int GetLinkCount() const { return mLinkCount; }
    void AddLink() { ++mLinkCount; }
    // One holder less; deleted below 1 (a node nobody counted goes at once).
    static void ReleaseLink(KFCurveNode* node);
    KFCurveNode* GetBaseLayerNode() const { return mBaseLayerNode; }
    void SetBaseLayerNode(KFCurveNode* node) { mBaseLayerNode = node; }
    void SetInstanceSource(KFCurveNode* source);
    KFCurveNode* GetInstanceSource() const { return mInstanceSource; }
    void SetSourceLink(KFCurveNode* node, bool recursive = false);
    KFCurveNode* GetSourceLink() const { return mSourceLink; }
    KFCurveNode* GetLastSourceLink();

    // ---- clones and copies
    // Layer id -1 keeps the source's. The layer chain is not cloned.
    KFCurveNode* Clone(bool instance, bool copyCurves, bool emptyCurves, int layerId = -1);
    KFCurveNode* CloneInstance(bool instance) { return Clone(instance, true, false, -1); }
    // Keys between start and stop; children bring their layer chains.
    KFCurveNode* CloneRange(ZevTime start, ZevTime stop);
    KFCurveNode* CloneRangeWithLayers(ZevTime start, ZevTime stop);
    void CopyFrom(KFCurveNode& other, bool moveCurves);
    void CopyFromWithLayers(KFCurveNode& other, bool moveCurves);

    // ---- layers
    int GetLayerType() const { return mLayerType; }
    // To 4 with three children adds "W"; from 4 to 2 with four removes it.
    void SetLayerType(int type, KFCurveNode* baseNodeForNewChannel = nullptr);
    int GetLayerId() const { return mLayerId; }
    void SetLayerId(int id) { mLayerId = id; }
    int GetEffectiveLayerId(int layerId) const { return AreLayersEnabled() ? layerId : 0; }
    // One neutral value per value of the node, in leaf order.
    double* GetIdentityValue(double* values) const;
    KFCurveNode* GetNextLayer() const { return mNextLayer; }
    void SetNextLayer(KFCurveNode* node, bool deleteOld);
    KFCurveNode* FindLayer(int layerId) const;
    KFCurveNode* FindLayerIfEnabled(int layerId) const;
    KFCurveNode* GetLayerInsertPoint(int layerId);
    KFCurveNode* CreateLayer(int layerId, bool deleteOld);
    void EnsureLayer(int layerId);
    KFCurveNode* FindOrCreateLayer(int layerId, bool create);
    // Unlinked and deleted (null) or handed over.
    KFCurveNode* RemoveLayer(int layerId, bool deleteIt);
    KFCurveNode* CopyIntoLayer(int layerId, KFCurveNode& source);
    void CopyLayers(KFCurveNode& source, bool moveCurves);
    double* EvaluateLayer(double* values, ZevTime time, int layerId, int* hint = nullptr);
    double* EvaluateLayerCached(double* values, ZevTime time, int layerId, int* hint = nullptr);
    void SumOtherLayers(double* values, ZevTime time, int layerId, int* hint = nullptr);
    void MultiplyOtherLayers(double* values, ZevTime time, int layerId, int* hint = nullptr);
    void RotationBelowLayer(ZevAffineMatrix& matrix, ZevTime time, int layerId, int* hint = nullptr);
    void RotationAboveLayer(ZevAffineMatrix& matrix, ZevTime time, int layerId, int* hint = nullptr);
    void QuaternionBelowLayer(ZevQuaternion& quaternion, ZevTime time, int layerId, int* hint = nullptr);
    void QuaternionAboveLayer(ZevQuaternion& quaternion, ZevTime time, int layerId, int* hint = nullptr);
    // The value the layer must have for the combined value to be total.
    double* ComputeLayerValue(double* values, const double* total, ZevTime time, int layerId, int* hint = nullptr);

    // ---- evaluation
    // Number of values Evaluate writes.
    int GetValueCount() const;
    // Number of curves in leaf order: the values of the layer algebra.
    int GetChannelValueCount() const;
    double* Evaluate(double* values, ZevTime time, int* hint = nullptr, bool useCandidates = false);
    double* EvaluateUsingCandidates(double* values, ZevTime time, int* hint = nullptr)
    {
        return Evaluate(values, time, hint, true);
    }
    uint16_t GetQuaternionInterpolation() const { return mQuaternionInterpolation; }
    void SetQuaternionInterpolation(int mode);
    int GetRotationOrder() const { return static_cast<int>(mRotationOrder); }
    void SetRotationOrder(int order);
    double* EvaluateRotation(double* values, ZevTime time, int* hint, bool useCandidates);
    // Absolute control rotations of the key interval holding the time.
    bool GetQuaternionBezierPoints(ZevTime time, ZevQuaternion* points);
    void MakeEulerClosest(double* out, const double* in, ZevTime time);
    bool GetEulerOffsets(double* offsets, const double* from, const double* to) const;
    void ReplaceKeys(KFCurveNode& source, ZevTime start, ZevTime stop, bool useExactGivenSpan,
                     bool keyStartEndOnNoKey, ZevTime timeOffset);

    // ---- key queries and value arrays
    int KeyGetCount(bool withLayers = false) const;
    void KeyGetStatistics(int& curveCount, int& totalKeys, int& minimumKeys, int& maximumKeys) const;
    int ChannelKeyCountWithLayers(int channel) const;
    int GetCurveChangeCount() const;
    int GetCurveChangeCountWithLayers() const;
    // Infinite and minus-infinite without keys; false then.
    bool GetAnimationInterval(ZevTime& start, ZevTime& stop) const;
    bool GetKeyInterval(ZevTime& start, ZevTime& stop) const;
    ZevTime GetFirstKeyTime(const uint8_t* mask = nullptr, bool withLayers = false) const;
    ZevTime GetLastKeyTime(const uint8_t* mask = nullptr, bool withLayers = false) const;
    // The time itself when there is no key after (before) it.
    ZevTime NextKeyTime(ZevTime time, const uint8_t* mask = nullptr, bool withLayers = false) const;
    ZevTime PrevKeyTime(ZevTime time, const uint8_t* mask = nullptr) const;
    double* EvaluateCurves(double* values, ZevTime time, int* hint = nullptr);
    double* GetDefaultValues(double* values) const;
    const double* SetDefaultValues(const double* values);
    const double* KeyAddValues(ZevTime time, const double* values);
    const double* SetKeysAtTime(ZevTime time, const double* values, bool euler = false);
    bool KeyRemoveAt(ZevTime time, const uint8_t* mask = nullptr, double tolerance = 0.0);
    int KeyValuesInRangeAt(ZevTime time, int* hint, const uint8_t* mask, double tolerance, double low, double high);
    void KeyRemoveRange(ZevTime start, ZevTime stop);
    bool SetPreExtrapolation(int mode, bool respectLock = false);
    bool SetPreExtrapolationCount(int count, bool respectLock = false);
    bool SetPostExtrapolation(int mode, bool respectLock = false);
    bool SetPostExtrapolationCount(int count, bool respectLock = false);
    void Lock();
    void Unlock();
    bool IsLocked() const { return mLockCount != 0; }
    bool IsUniformStepWithFlatTangents(ZevTime step) const;
    // The node and its children (with includeLayers, the layer chain too)
    // hold at least one key and every key's interpolation (2 constant, 4
    // linear, 8 cubic) has a bit of mask.
    bool HasOnlyInterpolation(uint32_t mask, bool includeLayers = false) const;
    // This node and its children alone: false at the first key that misses
    // the mask; keyCount grows by the keys seen.
    bool ScanInterpolation(uint32_t mask, int& keyCount) const;
    bool AllKeysMatchInterpolation(uint32_t mask, bool includeChained = false) const
    {
        return HasOnlyInterpolation(mask, includeChained);
    }

    // Every key of the tree below node (children first) gets the
    // interpolation and the tangent mode; returns node.
    static KFCurveNode* SetKeyKindsRecursive(uint32_t interpolation, uint32_t tangentMode, KFCurveNode* node);

    // ---- layer merge (kfcurve_node_merge*.cpp)
    // On the base node: samples the layered total (of the listed layer ids,
    // sorted; all without a list) over [start, stop] every period, the last
    // sample the first past stop, and hands the result curves to the
    // destination and by the flags (KFCurveNodeMergeFlag) to the target
    // layer. With a reference the target layer is solved so the total
    // reproduces the reference's value. False, nothing changed, when the
    // period is not positive or the span holds more samples than a curve
    // can.
    bool MergeLayers(const ZevArray<int>* layerIds, int targetLayer, uint32_t flags, ZevTime start, ZevTime stop,
                     ZevTime period, KFCurveNode* destination = nullptr, KFCurveNode* reference = nullptr,
                     bool useTimeWarp = true, const KFCurveNodeMergeOptions* options = nullptr);
    // The node's layers into layer 0 (flag 16) over the key span of
    // spanNode (of the node without one) at the merge settings' period.
    static bool MergeDefaultNode(KFCurveNode* node, KFCurveNode* spanNode = nullptr);
    // Walks the chain from this node and combines the value of every used
    // layer node into values (leaf order, started by the caller). With a
    // list, only the nodes whose ids are listed from listPosition on.
    double* EvaluateLayered(double* values, ZevTime time, const ZevArray<int>* layerIds = nullptr,
                            int listPosition = 0, int* hint = nullptr);
    // accumulated = accumulated combined with layer, by this node's layer
    // type: sum (0, 1), Euler XYZ rotation product (2), product (3),
    // quaternion product (4); nothing for other types.
    void CombineLayerValue(double* accumulated, const double* layer) const;
    // The inverse under this node's layer type.
    void InvertLayerValue(double* values) const;
    // The layer nodes before the target (below) and after it (above), up to
    // a node of id 0; with a list, over the listed ids in list order.
    void SplitLayers(const ZevArray<int>* layerIds, int targetLayer, ZevArray<KFCurveNode*>& below,
                     ZevArray<KFCurveNode*>& above);
    // The value the target layer needs for the layers below and above it to
    // give the reference value; a rotation is brought next to previous
    // (when given).
    double* SolveLayerValue(double* out, const double* referenceValue, ZevTime time,
                            const ZevArray<KFCurveNode*>& below, const ZevArray<KFCurveNode*>& above, int* hint,
                            const double* previous);
    // On a structural clone of source with empty curves: keys at the key
    // times of source's (constant) layers inside [start, stop], stepped.
    void MergeStepLayers(KFCurveNode& source, ZevTime start, ZevTime stop);
    // Gives the keys of the reduced curves the slopes of the sampled ones
    // where their derivatives differ by more than the tolerance.
    static void FixTangents(KFCurveNode* reduced, KFCurveNode* sampled, ZevTime offset, double tolerance);
    // Inserts keys into the reduced curves where they stray from the sampled
    // ones by more than valueTolerance. With siblings, a key inserted in one
    // curve is inserted in the sibling curves too (for child nodes: the
    // other children's curves).
    static void RefineKeys(KFCurveNode* reduced, KFCurveNode* sampled, double valueTolerance, int subdivisions,
                           bool fixTangentsOnInsert, ZevTime offset, double tolerance, bool siblings = false,
                           const ZevArray<KFCurve*>* siblingReduced = nullptr,
                           const ZevArray<KFCurve*>* siblingSampled = nullptr);

    // ---- file form (kfcurve_node_file_*.cpp): one "Channel" field per node
    // with the curve's fields, the children and the layer chain in its
    // block. Always true.
    bool ZevStore(ZevFieldFile* file, bool onlyDefaults, bool shortNames, bool omitUserNames, const char* fieldName,
                  bool writeColors, int keyVersion);
    bool StoreChannel(ZevFieldFile* file, bool onlyDefaults, bool shortNames, bool omitUserNames,
                      const char* fieldName, bool writeColors, int keyVersion)
    {
        return ZevStore(file, onlyDefaults, shortNames, omitUserNames, fieldName, writeColors, keyVersion);
    }
    // Reads the current field's block into this node; false, the node
    // untouched, when the block cannot be entered (or nests too deep).
    bool ZevRetrieve(ZevFieldFile* file, bool onlyDefaults, bool createMissingChildren, bool readColors);
    // The next unread "Channel" field of the current block into the
    // matching child of parent (a new node when allowed, always without a
    // parent); null when none is left.
    static KFCurveNode* ZevRetrieveChild(ZevFieldFile* file, KFCurveNode* parent, bool onlyDefaults,
                                         bool createMissingChildren, bool readColors);
    static KFCurveNode* ZevRetrieveRoot(ZevFieldFile* file, bool onlyDefaults, bool readColors);
    // A "LayerChannel" field of the current block as node's next layer.
    static KFCurveNode* ZevRetrieveLayer(ZevFieldFile* file, KFCurveNode* node, bool onlyDefaults);
    // The next "Channel" field into this node, which takes its name.
    bool ZevRetrieveSelf(ZevFieldFile* file, bool onlyDefaults, bool createMissingChildren, bool readColors);
    void ZevRetrieveUserName(ZevFieldFile* file);
    // Layer id and type, layer chain, time warp and the transform fix-ups
    // from the current block, without user name, curve and children.
    void ZevRetrieveLayerInfo(ZevFieldFile* file, bool onlyDefaults);
    // A "TimeWarp" node over an animation curve's keyframe curve (borrowed);
    // null for anything but a keyframe animation curve.
    static KFCurveNode* CreateTimeWarpNode(ZevObject* animCurve, const char* name);
    // The map of time-warp ids store and retrieve use; null clears it.
    static void SetTimeWarpSet(ZevSortedPointerMap* map);

    // ---- candidates
    static int GetCandidateCapacity() { return 4; }
    int GetCandidateState() const { return mCandidateState; }
    void SetCandidateState(int state) { mCandidateState = state; }
    int GetCandidateKeyState() const { return mCandidateKeyState; }
    void SetCandidateKeyState(int state) { mCandidateKeyState = state; }
    ZevTime GetCandidateTime() const { return mCandidateTime; }
    void SetCandidateTime(ZevTime time) { mCandidateTime = time; }
    const double* GetCandidateValues() const { return mCandidateValues; }
    void SetCandidateValues(const double* values);
    bool HasValidCandidate() const { return mCandidateKeyState == kCandidateValid; }
    void GetCandidate(ZevTime& time, double* values) const;
    double* CopyCandidateValues(double* values) const;
    bool ResetCandidates(int layerId = 0, bool allLayers = true);
    const double* SetCandidate(ZevTime time, const double* total, int layerId = 0);
    KFCurveNode* GetCandidateForLayer(double* values, ZevTime& time, int layerId);
    void PushCandidateToLayer(int layerId);
    const double* SetLayerCurveCandidates(ZevTime time, const double* values, int layerId);
    double* CopyCurveCandidates(double* values, ZevTime& time) const;
    bool KeyCandidate(int* hint, int layerId, const uint8_t* mask, bool keyAtGivenTime, uint32_t interpolation,
                      uint32_t tangentMode, int continuity, bool tangentOverride, ZevTime time, double span);
    bool KeyCandidateCurves(int* hint, int layerId, const uint8_t* mask, uint32_t interpolation,
                            uint32_t tangentMode, int continuity, bool tangentOverride, ZevTime time, double span);
    void TakeSnapshot(KFCurveNodeSnapshot* snapshot);
    void RestoreSnapshot(const KFCurveNodeSnapshot* snapshot, bool removeExtraLayers);

private:
    void TakeNameRecord(KFCurveNodeNameRecord* record);
    static void ReleaseNameRecord(KFCurveNodeNameRecord* record);
    static void ReleaseChain(KFCurveNode*& link);
    void CopyCandidateFrom(const KFCurveNode& other);
    bool IsQuaternionBase() const { return mLayerType == KFCurveNodeLayerType::Quaternion && mLayerId == 0; }
    // Room enough for any value array of this node.
    int GetValueRoom() const;

    // Layers
    KFCurveNode* NewLayerLike(int layerId);
    void LinkLayerChildrenToBase(KFCurveNode* base);
    void CopyLayerChainRange(KFCurveNode& source, ZevTime start, ZevTime stop);
    // This node alone (no lookup) as a layer: its curves, its children.
    double* EvaluateOwnLayer(double* values, ZevTime time, int* hint, bool cached);
    void CombineOtherLayers(double* values, ZevTime time, int layerId, int* hint, bool multiply);
    bool LayerRotationValues(double* out, int count, ZevTime time, int* hint);
    // The rotation matrices of the layers below (or above) the id, in chain order.
    void ComposeLayerRotations(ZevAffineMatrix& matrix, ZevTime time, int layerId, int* hint, bool below);

    // Evaluation
    ZevTime WarpTime(ZevTime time, bool useCandidates);
    double* EvaluateWithoutCache(double* values, ZevTime time, int* hint, bool useCandidates);
    void CombineWithNextLayer(double* values, double* channels, double* end, ZevTime time, bool useCandidates);
    // Rotation matrix of three Euler angles in this node's order, and back.
    void EulerToMatrix(ZevAffineMatrix& matrix, const double* angles) const;
    void MatrixToEuler(double* angles, const ZevAffineMatrix& matrix) const;
    bool ClosestEuler(double* out, const double* angles, const double* reference) const;
    // Children 0..2 are leaves with curves.
    bool HasRotationChannels() const;
    bool IntervalQuaternions(ZevTime time, int* hint, KFCurveNodeRotationInterval& interval);
    void KeyTangentControls(const KFCurveNodeRotationInterval& interval, double* c1, double* c2);
    bool InterpolateInterval(KFCurveNodeRotationInterval& interval, double* q);

    // File form
    void RetrieveLayerIdAndType(ZevFieldFile* file);
    void RetrieveTimeWarp(ZevFieldFile* file);
    void ApplyTransformFixUps(int sectionVersion);
    // A child of a layer (of layer 1 or later) follows the base layer's
    // child of its name, names and all, with its own layers.
    static void FollowBaseChild(KFCurveNode& child, KFCurveNode& layer);

    // Queries
    void AddKeyStatistics(int& curveCount, int& totalKeys, int& minimumKeys, int& maximumKeys) const;
    void WidenKeySpan(ZevTime& first, ZevTime& last) const;
    bool RemoveKeysAt(ZevTime time, const uint8_t* mask, double tolerance);
    void CountKeysInRange(ZevTime time, int* hint, const uint8_t* mask, double tolerance, double low, double high,
                          int& taking, int& inRange);
    bool SetCurveExtrapolation(void (KFCurve::*setter)(int), int value, bool respectLock);
    void ChangeLock(int step);

    // Candidates
    int GetCandidateValueCount() const;
    void ResetNodeCandidates();
    // Euler angles after the own value become the four quaternion numbers.
    void EulerTotalToChannels(double* total) const;
    // The stored total in channel form (a quaternion for a quaternion
    // node); the count of values.
    int CandidateTotal(double* total) const;
    const double* SetLayerCurveCandidatesAt(ZevTime time, const double* values, int layerId);
    const double* DistributeCurveCandidates(ZevTime time, const double* values);
    void KeyCurveCandidates(int* hint, const uint8_t* mask, uint32_t interpolation, uint32_t tangentMode,
                            int continuity, bool tangentOverride, ZevTime time, double span);
    void MakeLayerValueClosest(double* layerValue, ZevTime time, int layerId);

    uint16_t mQuaternionInterpolation = 0;
    KFCurveNodeNameRecord* mNameRecord = nullptr;
    uint32_t mFlags = kLayersEnabledFlag | 0x20;
    int32_t mLinkCount = 0;
    ZevArray<KFCurveNode*> mChildren;
    KFCurve* mCurve = nullptr;
    KFCurveNode* mTimeWarp = nullptr;
    KFCurveNode* mNextLayer = nullptr;
    KFCurveNode* mBaseLayerNode = this;
    KFCurveNode* mInstanceSource = nullptr;
    KFCurveNode* mSourceLink = nullptr;
    KFCurveNode* mParent = nullptr;
    int32_t mLayerType = 0;
    int32_t mLayerId = 0;
    int32_t mChangeCount = 0;
    uint32_t mRotationOrder = 0;
    int32_t mCandidateState = kCandidateNone;
    int32_t mCandidateKeyState = kCandidateNone;
    double mCandidateValues[4] = {0.0, 0.0, 0.0, 0.0};
    ZevTime mCandidateTime{ZevTime::kInfinite};
    KFCurveNodeCallbackRecord* mCallbacks = nullptr;
    uint32_t mLockCount = 0;
};

// The candidate state of a layered node, taken and restored as a whole.
struct KFCurveNodeSnapshot {
    int32_t candidateState = KFCurveNode::kCandidateNone;
    int32_t candidateKeyState = KFCurveNode::kCandidateNone;
    double candidateValues[4] = {0.0, 0.0, 0.0, 0.0};
    ZevTime candidateTime{ZevTime::kInfinite};
    double curveCandidateValue = 0.0;
    double curveDefaultValue = 0.0;
    ZevTime curveCandidateTime{ZevTime::kInfinite};
    KFCurveNodeSnapshot* children[4] = {nullptr, nullptr, nullptr, nullptr};
    KFCurveNodeSnapshot* nextLayer = nullptr;
    int32_t layerId = 0;

    static KFCurveNodeSnapshot* Create();
    // Also destroys the children and the next-layer snapshot; null-safe.
    static void Destroy(KFCurveNodeSnapshot* snapshot);
    // Children and next layer destroyed and forgotten.
    void ClearLinks();
};
