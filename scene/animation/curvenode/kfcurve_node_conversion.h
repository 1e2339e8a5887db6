#pragma once

// What the ZEV 5 and 6 readers and writers use to move animation between
// the older curve-node trees of their files and the scene's stacks,
// layers, curve nodes and curves: a null-safe handle on a KFCurveNode, a
// reference to either curve model, animation tests and copies, time-warp
// binding, the layer merge after reading and takes made into stacks.

#include "scene/core/zev_array.h"
#include "scene/core/zev_string.h"
#include "scene/core/zev_time.h"

#include <cstdint>

class KFCurve;
class KFCurveNode;
class ZevAnimCurve;
class ZevAnimCurveNode;
class ZevAnimLayer;
class ZevAnimStack;
class ZevFieldFile;
class ZevObject;
class ZevScene;
class ZevSortedPointerMap;

// One pointer to a node; owns it only through Destroy. Every operation of
// an empty handle gives null, 0 or does nothing.
class KFCurveNodeHandle {
public:
    KFCurveNodeHandle() = default;
    explicit KFCurveNodeHandle(KFCurveNode* node) : mNode(node) {}

    void Set(KFCurveNode* node) { mNode = node; }
    void Clear() { mNode = nullptr; }
    KFCurveNode* Get() const { return mNode; }

    const char* GetUserName() const;
    KFCurveNodeHandle GetTimeWarp() const;
    KFCurveNodeHandle FindLayer(int layerId) const;
    int GetChildCount() const;
    // Empty when the index, taken as unsigned, is not below the count.
    KFCurveNodeHandle GetChild(int index) const;
    KFCurveNodeHandle FindChild(const char* name) const;
    // Channel -1 is the node itself, else a child below the count.
    KFCurve* GetCurve(int channel) const;
    // The old curve is not destroyed.
    void SetCurve(KFCurve* curve, int channel);

    static KFCurveNodeHandle CreateNode(const char* name);
    static KFCurveNodeHandle RetrieveRoot(ZevFieldFile* file);
    static KFCurveNodeHandle RetrieveChild(ZevFieldFile* file, KFCurveNodeHandle parent, bool onlyDefaults);
    bool Retrieve(ZevFieldFile* file);
    bool Store(ZevFieldFile* file);

    // A "TimeWarp" node over the keyframe curve of an animation curve
    // object (borrowed, not copied); empty for anything else.
    static KFCurveNodeHandle MakeTimeWarp(ZevObject* animCurve, const char* defaultName);
    static KFCurveNodeHandle FromAnimCurveNode(ZevAnimCurveNode* curveNode);

    // A leaf gives up its curve first (another object owns it).
    void Destroy();

private:
    KFCurveNode* mNode = nullptr;
};

void ReleaseAnimCurveNodeKFCurveNode(ZevAnimCurveNode* curveNode);

// Either a bare KFCurve or an animation curve wrapping one.
struct AnimCurveRef {
    void* curve = nullptr;
    bool isAnimCurve = false;

    static AnimCurveRef FromKFCurve(KFCurve* curve);
    // Only keyframe animation curves are taken.
    static AnimCurveRef FromObject(ZevObject* object);

    void Clear() { curve = nullptr; }
    KFCurve* GetKFCurve() const;
    // Animation curves only: the wrapped curve is replaced.
    void SetKFCurve(KFCurve* keys);
    float GetDefaultValue() const;
    void SetDefaultValue(float value);
    int GetKeyCount() const;
    // An empty reference answers 1, 0, 1, 0.
    int GetPreExtrapolation() const;
    int GetPreExtrapolationCount() const;
    int GetPostExtrapolation() const;
    int GetPostExtrapolationCount() const;
    void Destroy();

private:
    ZevAnimCurve* AnimCurve() const;
};

// The animation curve's keyframe curve becomes a full copy of the reference's.
void CopyCurveInto(ZevAnimCurve* curve, const AnimCurveRef& reference);

bool IsObjectAnimated(ZevObject* object);
// An empty or null channel name is channel 0.
bool IsPropertyAnimated(ZevObject* object, const char* propertyName, const char* channelName);

ZevAnimLayer* GetAnimLayerOf(ZevAnimCurveNode* curveNode, int index);
ZevAnimStack* GetAnimStackOf(ZevAnimLayer* layer, int index);

// The handle's node takes the time warp that the map holds for the id the
// curve node's time-warp curve has in its stack's time-warp set.
void LinkTimeWarp(ZevAnimCurveNode* curveNode, KFCurveNodeHandle handle, ZevSortedPointerMap* registry);
// The map curve-node store and retrieve look time-warp ids up in.
void SetTimeWarpRegistry(ZevSortedPointerMap* map);

// Merges the layer chains of the older-model nodes of the object's
// properties in the layer, then runs the post-merge filters.
void MergeObjectLayers(ZevObject* object, ZevAnimLayer* layer);

struct KFCurveTakeSpan {
    ZevString name;
    ZevTime start;
    ZevTime stop;
};
// One new stack per take with the source stack's curves cut to the take's
// span. 1 for no scene, no takes or no source; 2 when an object could not
// be created; 3 when a composite curve node was skipped; else 0.
int TakesToAnimStacks(ZevScene* scene, const ZevArray<KFCurveTakeSpan>& takes, ZevAnimStack* source,
                      ZevArray<ZevAnimStack*>& stacks);

// The curve forms of the readers and writers, over KFCurve's key-range
// operations.
bool AnimCurvesEqual(const KFCurve& a, const KFCurve& b);
void ResampleCurve(KFCurve& source, KFCurve& destination, ZevTime start, ZevTime stop, ZevTime period,
                          uint32_t interpolation, uint32_t tangentMode, bool includeStop);
void ResampleCurveKeepingTangents(KFCurve& source, KFCurve& destination, ZevTime start, ZevTime stop,
                                         ZevTime period, bool includeStop);
void ResampleCurveInPlace(KFCurve& curve, ZevTime period, ZevTime start, ZevTime stop, bool align);
