#pragma once

// Groups the curves that animate one property in one layer: one channel
// property per component, below the compound "d", each with a default
// value and the curves connected to it.

#include "scene/core/zev_array.h"
#include "scene/core/zev_object.h"
#include "scene/core/zev_property.h"
#include "scene/core/zev_registered_class.h"

#include <cstdint>
#include <vector>

class KFCurveNode;
class ZevSortedPointerMap;
class ZevAnimCurve;
class KFCurve;
class ZevAnimStack;
class ZevScene;
class ZevTimeSpan;

class ZevAnimCurveNode : public ZevRegisteredClass<ZevAnimCurveNode, ZevObject> {
public:
    // Transform kinds.
    enum { eOther = 0, eTranslation = 1, eRotation = 2, eScaling = 3, eQuaternionRotation = 4 };

    using ZevRegisteredClass::ZevRegisteredClass;

    ZevObject& Copy(const ZevObject& other) override;
    void Construct(const ZevObject* cloneSource) override;
    void ConstructProperties(bool forceSet) override;
    void Destruct(bool recursive) override;
    // Links to or from another property flush that property's cached
    // evaluation in the scene's evaluator.
    bool ConnectNotify(const ZevConnectEvent& event) override;

    // "Lcl Translation", "Lcl Rotation" and "Lcl Scaling" become "T", "R"
    // and "S"; anything else (null too) is returned as it is.
    static const char* MapTransformName(const char* name);
    // A curve node in the scene named after the property (mapped), with
    // one channel per component holding the property's current value;
    // null for a null scene or an invalid property.
    static ZevAnimCurveNode* CreateTypedCurveNode(ZevProperty& property, ZevScene* scene);
    // The property's curve node in the scene's current layer (the current
    // stack's first layer); created, its channels holding the property's
    // values, when missing. Null without a layer, for an invalid property
    // or one that cannot be animated.
    static ZevAnimCurveNode* CreateForProperty(ZevProperty& property, ZevScene* scene);

    unsigned int GetChannelsCount() const;
    // An invalid property past the end; a negative index gives the first.
    ZevProperty GetChannel(int index) const;
    // Null gives the first channel, an empty name an invalid property.
    ZevProperty GetChannel(const char* name) const;
    // 0 for a null or empty name, -1 when no channel has it.
    int GetChannelIndex(const char* name) const;
    // Empty outside the channels.
    ZevString GetChannelName(int index) const;
    // The channel read as a float, or the default without the channel.
    float GetChannelValue(int index, float defaultValue) const;
    float GetChannelValue(const char* name, float defaultValue) const;
    // False without the channel; else whether the set succeeded.
    bool SetChannelValue(int index, double value);
    // Destroys every channel after the default count.
    void ResetChannels();
    int GetTransformKind() const { return mTransformKind; }
    // From the data type alone.
    void SetTransformKindFromDataType(const ZevProperty& property);
    int GetDefaultChannelCount() const { return mDefaultChannelCount; }
    uint16_t GetQuaternionInterpolation() const { return mQuaternionInterpolation; }
    // False above 4.
    bool SetQuaternionInterpolation(uint16_t mode);

    // ---- curves of the channels
    // In front: the curve becomes the channel's first source.
    bool ConnectToChannel(ZevAnimCurve* curve, unsigned int channel, bool inFront = false);
    bool ConnectToChannel(ZevAnimCurve* curve, const char* channel, bool inFront = false);
    bool DisconnectFromChannel(ZevAnimCurve* curve, unsigned int channel);
    // On the node FindCurveNode(nodeName) gives, this one when none.
    int GetCurveCount(unsigned int channel, const char* nodeName = nullptr) const;
    ZevAnimCurve* GetCurve(unsigned int channel, unsigned int index = 0, const char* nodeName = nullptr) const;
    // A new curve on the channel of the named node, starting from this
    // node's channel value; null without the node, the channel or a scene.
    ZevAnimCurve* CreateCurve(const char* nodeName, unsigned int channel = 0);
    ZevAnimCurve* CreateCurve(const char* nodeName, const char* channel);
    // This node or the first child (depth first) whose mapped name is the
    // mapped name asked; null for a null or empty name.
    ZevAnimCurveNode* FindCurveNode(const char* name);
    // Child curve nodes, no curve of its own and no channel.
    bool IsComposite() const;
    // Only the first curve of each channel counts.
    bool IsAnimated(bool recursive = false) const;
    // Widens span by every curve with two keys or more, here or below.
    bool GetAnimationInterval(ZevTimeSpan& span) const;
    // One value per channel; false when out is null or too short.
    bool EvaluateChannels(double* out, int outCount, ZevTime time);
    // Every curve of every curve node of every layer of the stack.
    static void CollectCurves(ZevAnimStack* stack, ZevArray<ZevAnimCurve*>& curves);
    // Every curve of the object's properties' curve nodes in the stack's
    // layers; nothing (the array untouched) for a null object or stack.
    static void CollectCurves(ZevObject* object, ZevAnimStack* stack, ZevArray<ZevAnimCurve*>& curves);
    // Sets the wrapped keyframe curve's default; other curves are left.
    static void SetCurveDefault(ZevAnimCurve* curve, float value);

    // ---- mirror in the older curve-node model
    // Builds or refreshes the mirror: the keyframe curves of the channels'
    // first curves, borrowed, or new ones owned by the mirror. With
    // noCreate only an existing mirror is refreshed (null without one).
    KFCurveNode* GetKFCurveNode(bool noCreate = false);
    // The mirror as it is, built only when missing: what was put in it
    // since (a layer chain read from a file) stays.
    KFCurveNode* GetKeptKFCurveNode();
    // Detaches the borrowed curves and destroys the mirror.
    void ReleaseKFCurveNode();
    // The node takes the time warp the registry holds for the id of this
    // curve node's time-warp curve in its stack's time-warp set.
    void LinkTimeWarp(KFCurveNode* node, ZevSortedPointerMap* registry);
    void DetachKFCurves();
    // Channel values from the curves' default values.
    void SyncChannelsFromCurves();
    // The mirror's curve of the channel is handed over: not destroyed
    // with the mirror.
    void ClearCurveOwnership(int channel);

private:
    void AddNumberChannels(const char* const* names, int count, const double* values);
    ZevAnimCurveNode* FindCurveNodeRecursive(const char* mappedName);
    // This node and every curve node below it, each once, depth first;
    // child nodes that lead back up are not followed again.
    std::vector<const ZevAnimCurveNode*> CollectTree() const;
    bool HasChildNodes() const;
    bool HasKeyedChannel() const;
    bool WidenByOwnCurves(ZevTimeSpan& span) const;
    const ZevAnimCurveNode* FindCurveNodeOrSelf(const char* name) const;
    void Evaluate(double* out, ZevTime time);
    void FreeKeyCache();
    void AppendCurves(ZevArray<ZevAnimCurve*>& curves) const;
    KFCurve* MirrorCurveOf(int channel, const ZevProperty& property);
    // A new curve of this node's scene on the channel (null when invalid).
    ZevAnimCurve* AddCurveTo(ZevProperty channel, float defaultValue);

    uint8_t mDefaultChannelCount = 0;
    ZevProperty mChannels;
    KFCurveNode* mKFNode = nullptr;
    // One byte per channel: 1 when the mirror created the channel's curve.
    uint8_t* mCurveOwned = nullptr;
    int mCurveOwnedCount = 0;
    int32_t mTransformKind = eOther;
    uint16_t mQuaternionInterpolation = 0;
    // Last-key index per channel, made by the first evaluation.
    int* mKeyCache = nullptr;
    int mKeyCacheSize = 0;
};
