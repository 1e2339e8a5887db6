/*
 * Builds and maintains the node that stands between an animated property and its curves, with its
 * components held as channels. The channels are child properties of one compound property, and
 * lookups by index or name go through it. CreateTypedCurveNode fills them from the property's type
 * and current value and records how many are defaults, so that ResetChannels can drop those added
 * later. Connection events flush the cached evaluations of the properties the node animates, so
 * that old values do not outlive a changed link.
 */
#include "scene/animation/zev_anim_curve_node.h"

#include "scene/animation/curvenode/kfcurve_node.h"
#include "scene/animation/zev_anim_layer.h"
#include "scene/animation/zev_anim_stack.h"
#include "scene/animation/zev_anim_evaluator.h"
#include "scene/core/zev_connect_event.h"
#include "scene/core/zev_alloc.h"
#include "scene/core/zev_data_type.h"
#include "scene/core/zev_property_flags.h"
#include "scene/core/zev_value_type_of.h"
#include "scene/core/zev_vector.h"
#include "scene/model/zev_property_evaluation.h"
#include "scene/model/zev_scene.h"

#include <cstring>

namespace {

bool Named(const char* name, const char* expected) { return name && std::strcmp(name, expected) == 0; }

bool OfType(const ZevDataType& type, ZevBuiltInDataType builtIn) { return type == ZevGetBuiltInDataType(builtIn); }

// mappedName must have gone through MapTransformName. A plain three-component property called Lcl
// Rotation arrives as R and counts as a rotation even though its type does not say so. The
// quaternion has no short name and is known by type alone.
int TransformKindOf(const ZevDataType& type, const char* mappedName)
{
    if (OfType(type, ZevBuiltInDataType::LclTranslation) || Named(mappedName, "T"))
        return ZevAnimCurveNode::eTranslation;
    if (OfType(type, ZevBuiltInDataType::LclRotation) || Named(mappedName, "R"))
        return ZevAnimCurveNode::eRotation;
    if (OfType(type, ZevBuiltInDataType::LclQuaternion))
        return ZevAnimCurveNode::eQuaternionRotation;
    if (OfType(type, ZevBuiltInDataType::LclScaling) || Named(mappedName, "S"))
        return ZevAnimCurveNode::eScaling;
    return ZevAnimCurveNode::eOther;
}

const char* const kVectorNames[] = {"X", "Y", "Z", "W"};
// A matrix channel is named by the hexadecimal digit of row * 4 + column: D is 13, row 3 and
// column 1.
const char* const kMatrixNames[] = {"0", "1", "2", "3", "4", "5", "6", "7",
                                    "8", "9", "A", "B", "C", "D", "E", "F"};

} // namespace

// The channel compound is not made here but in ConstructProperties, and the transform kind stays
// eOther until a property's type is looked at.
void ZevAnimCurveNode::Construct(const ZevObject* cloneSource)
{
    ZevObject::Construct(cloneSource);
    mDefaultChannelCount = 0;
    mTransformKind = eOther;
    mQuaternionInterpolation = 0;
    mKeyCache = nullptr;
    mKeyCacheSize = 0;
    mKFNode = nullptr;
    mCurveOwned = nullptr;
    mCurveOwnedCount = 0;
}

void ZevAnimCurveNode::ConstructProperties(bool forceSet)
{
    ZevObject::ConstructProperties(forceSet);
    mChannels = ZevProperty::Create(this, ZevGetBuiltInDataType(ZevBuiltInDataType::Compound), "d", "");
}

void ZevAnimCurveNode::Destruct(bool recursive)
{
    FreeKeyCache();
    ReleaseKFCurveNode();
    ZevObject::Destruct(recursive);
}

namespace {

// The property's cached values go in every evaluator that may hold them:
// its object's scene's, the manager's default one and the curve node's own
// scene's.
void FlushAnimatedProperty(const ZevProperty& property, ZevAnimEvaluator* ownSceneEvaluator)
{
    ZevFlushPropertyEvaluation(property);
    if (ownSceneEvaluator)
        ownSceneEvaluator->Flush(property);
}

} // namespace

// Acts on a link being made and on one being removed; the base class gets the event in each case
// and decides the result.
bool ZevAnimCurveNode::ConnectNotify(const ZevConnectEvent& event)
{
    const bool linked = event.type == eZevConnected || event.type == eZevDisconnected;
    if (!linked || !event.source || !event.destination)
        return ZevObject::ConnectNotify(event);
    // The scene's evaluator is looked up only when something is flushed:
    // most links (into a layer, a curve onto a channel) flush nothing.
    bool evaluatorKnown = false;
    ZevAnimEvaluator* evaluator = nullptr;
    auto sceneEvaluator = [&]() {
        // The flag is kept apart from the pointer because null is a valid answer; testing the
        // pointer would repeat the lookup for each property when the scene has no evaluator.
        if (!evaluatorKnown) {
            ZevObject* document = GetScene();
            evaluator = document && document->GetClassId().Is(ZevScene::ClassId)
                            ? static_cast<ZevScene*>(document)->GetAnimationEvaluator()
                            : nullptr;
            evaluatorKnown = true;
        }
        return evaluator;
    };
    const ZevProperty& root = GetRootProperty();
    if (*event.source == root && !event.destination->IsRoot()) {
        // Animating a property, or no longer.
        FlushAnimatedProperty(*event.destination, sceneEvaluator());
    } else if (*event.source == root || *event.destination == root) {
        // Joining or leaving a layer, or a curve or child node coming or
        // going: what this node animates changes wherever it is cached.
        for (int i = 0; i < root.GetDstCount(); ++i) {
            const ZevProperty animated = root.GetDst(i);
            // A root destination stands for an object, such as a layer, and has no animated value
            // to flush.
            if (!animated.IsRoot())
                FlushAnimatedProperty(animated, sceneEvaluator());
        }
    }
    return ZevObject::ConnectNotify(event);
}

void ZevAnimCurveNode::FreeKeyCache()
{
    ZevFree(mKeyCache);
    mKeyCache = nullptr;
    mKeyCacheSize = 0;
}

// Curves and child nodes stay where they are.
ZevObject& ZevAnimCurveNode::Copy(const ZevObject& other)
{
    if (!CanCopyFrom(other))
        return *this;
    ZevObject::Copy(other);
    const ZevAnimCurveNode& source = static_cast<const ZevAnimCurveNode&>(other);
    mDefaultChannelCount = source.mDefaultChannelCount;
    mChannels.CopyValue(source.mChannels);
    mQuaternionInterpolation = source.mQuaternionInterpolation;
    return *this;
}

// Returns either a literal or the very pointer passed in, so the caller's string must outlive the
// result.
const char* ZevAnimCurveNode::MapTransformName(const char* name)
{
    if (Named(name, "Lcl Translation"))
        return "T";
    if (Named(name, "Lcl Rotation"))
        return "R";
    if (Named(name, "Lcl Scaling"))
        return "S";
    return name;
}

// Goes by type only, unlike TransformKindOf: a plain property named Lcl Scaling gets eOther here.
void ZevAnimCurveNode::SetTransformKindFromDataType(const ZevProperty& property)
{
    const ZevDataType type = property.GetPropertyDataType();
    if (OfType(type, ZevBuiltInDataType::LclTranslation))
        mTransformKind = eTranslation;
    else if (OfType(type, ZevBuiltInDataType::LclRotation))
        mTransformKind = eRotation;
    else if (OfType(type, ZevBuiltInDataType::LclQuaternion))
        mTransformKind = eQuaternionRotation;
    else if (OfType(type, ZevBuiltInDataType::LclScaling))
        mTransformKind = eScaling;
    else
        mTransformKind = eOther;
}

bool ZevAnimCurveNode::SetQuaternionInterpolation(uint16_t mode)
{
    // Modes 0 to 4 are accepted; 5 gives false and changes neither this node nor mKFNode.
    if (mode > 4)
        return false;
    mQuaternionInterpolation = mode;
    if (mKFNode)
        mKFNode->SetQuaternionInterpolation(mode);
    return true;
}

unsigned int ZevAnimCurveNode::GetChannelsCount() const
{
    unsigned int count = 0;
    for (ZevProperty child = mChannels.GetChild(); child.IsValid(); child = child.GetSibling())
        ++count;
    return count;
}

ZevProperty ZevAnimCurveNode::GetChannel(int index) const
{
    ZevProperty child = mChannels.IsValid() ? mChannels.GetChild() : ZevProperty();
    for (int i = 0; i < index && child.IsValid(); ++i)
        child = child.GetSibling();
    return child;
}

// Null asks for the first channel, an empty name for none.
ZevProperty ZevAnimCurveNode::GetChannel(const char* name) const
{
    if (!name)
        return GetChannel(0);
    if (!*name)
        return ZevProperty();
    return mChannels.Find(name);
}

// A null or empty name gives index 0, even if there are no channels; an unknown name gives -1.
int ZevAnimCurveNode::GetChannelIndex(const char* name) const
{
    if (!name || !*name)
        return 0;
    int index = 0;
    for (ZevProperty child = mChannels.GetChild(); child.IsValid(); child = child.GetSibling(), ++index) {
        const char* childName = child.GetNameAsCStr();
        if (std::strcmp(childName ? childName : "", name) == 0)
            return index;
    }
    return -1;
}

ZevString ZevAnimCurveNode::GetChannelName(int index) const
{
    // The range is checked here because GetChannel would answer a negative index with the first
    // channel: its loop does not run.
    if (index < 0 || static_cast<unsigned int>(index) >= GetChannelsCount())
        return ZevString();
    return GetChannel(index).GetName();
}

float ZevAnimCurveNode::GetChannelValue(int index, float defaultValue) const
{
    const ZevProperty channel = GetChannel(index);
    return channel.IsValid() ? channel.Get<float>() : defaultValue;
}

float ZevAnimCurveNode::GetChannelValue(const char* name, float defaultValue) const
{
    const ZevProperty channel = GetChannel(name);
    return channel.IsValid() ? channel.Get<float>() : defaultValue;
}

bool ZevAnimCurveNode::SetChannelValue(int index, double value)
{
    ZevProperty channel = GetChannel(index);
    return channel.IsValid() && channel.Set(value);
}

// With three default channels and two added ones, the walk starts at index 3 and destroys both
// added ones.
void ZevAnimCurveNode::ResetChannels()
{
    ZevProperty child = GetChannel(mDefaultChannelCount);
    while (child.IsValid()) {
        // The sibling is fetched first, as it cannot be reached from a destroyed channel.
        ZevProperty next = child.GetSibling();
        child.Destroy();
        child = next;
    }
}

// names and values must hold at least count entries.
void ZevAnimCurveNode::AddNumberChannels(const char* const* names, int count, const double* values)
{
    const ZevDataType& number = ZevGetBuiltInDataType(ZevBuiltInDataType::Number);
    for (int i = 0; i < count; ++i) {
        ZevProperty channel = ZevProperty::Create(mChannels, number, names[i]);
        channel.ModifyFlag(ZevPropertyFlags::kAnimatable, true);
        channel.Set(values[i]);
    }
    // Counts only this call's channels, so the node should have none before. The field has 8 bits;
    // the counts used here go up to 16.
    mDefaultChannelCount = static_cast<uint8_t>(count);
}

// Works on the first layer of the current stack only, and leaves it to the property to supply the
// node there. Gives null if there is no stack or layer.
ZevAnimCurveNode* ZevAnimCurveNode::CreateForProperty(ZevProperty& property, ZevScene* scene)
{
    if (!scene || !property.IsValid())
        return nullptr;
    ZevAnimStack* stack = scene->GetCurrentAnimationStack();
    ZevAnimLayer* layer = stack ? stack->GetSrcObject<ZevAnimLayer>(0) : nullptr;
    return layer ? property.GetCurveNode(layer, true) : nullptr;
}

ZevAnimCurveNode* ZevAnimCurveNode::CreateTypedCurveNode(ZevProperty& property, ZevScene* scene)
{
    if (!scene || !property.IsValid())
        return nullptr;
    // Kept in a local because name may point into its buffer.
    ZevString propertyName = property.GetName();
    const char* name = MapTransformName(propertyName.Buffer());
    // The new node is given to the scene; linking it to the property is left to the caller.
    ZevAnimCurveNode* node = Create(static_cast<ZevObject*>(scene), name);
    if (!node)
        return nullptr;
    const ZevDataType type = property.GetPropertyDataType();
    node->mTransformKind = TransformKindOf(type, name);

    // A refused read leaves every component 0.
    double values[16] = {};
    switch (type.GetType()) {
    case eZevTypeDouble2: {
        const ZevDouble2 v = property.Get<ZevDouble2>();
        values[0] = v[0];
        values[1] = v[1];
        node->AddNumberChannels(kVectorNames, 2, values);
        break;
    }
    case eZevTypeDouble3: {
        const ZevDouble3 v = property.Get<ZevDouble3>();
        for (int i = 0; i < 3; ++i)
            values[i] = v[i];
        node->AddNumberChannels(kVectorNames, 3, values);
        break;
    }
    case eZevTypeDouble4: {
        const ZevDouble4 v = property.Get<ZevDouble4>();
        for (int i = 0; i < 4; ++i)
            values[i] = v[i];
        node->AddNumberChannels(kVectorNames, 4, values);
        break;
    }
    case eZevTypeDouble4x4: {
        const ZevDouble4x4 m = property.Get<ZevDouble4x4>();
        // Goes row by row, so element 6 is m[1][2] and lands in the channel named 6.
        for (int i = 0; i < 16; ++i)
            values[i] = m[i / 4][i % 4];
        node->AddNumberChannels(kMatrixNames, 16, values);
        break;
    }
    // Other types get a single channel with the property's own type and unmapped name; the count
    // is set by hand because AddNumberChannels makes only number channels.
    default: {
        ZevProperty channel = ZevProperty::Create(node->mChannels, type, propertyName.Buffer());
        channel.ModifyFlag(ZevPropertyFlags::kAnimatable, true);
        channel.CopyValue(property);
        node->mDefaultChannelCount = 1;
        break;
    }
    }
    return node;
}
