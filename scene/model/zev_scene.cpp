/*
 * Builds, copies, empties and tears down a scene, and chooses the animation stack it works with.
 * Construct makes the root node, light and camera records, global settings and evaluator;
 * DisconnectAllMembers empties the scene for reuse but keeps the root node and evaluator, while
 * Destruct gives up its parts for good. The cached current stack ties several methods together:
 * changing it through SetCurrentAnimationStack resets the evaluator, and ConnectNotify drops it
 * when that stack is disconnected. Time-warp sets are counted and shared between a scene and its
 * copies.
 */
#include "scene/model/zev_scene.h"

#include "scene/animation/zev_anim_evaluator.h"
#include "scene/animation/zev_anim_stack.h"
#include "scene/core/zev_alloc.h"
#include "scene/core/zev_connect_event.h"
#include "scene/core/zev_manager.h"
#include "scene/model/zev_document_info.h"
#include "scene/model/zev_global_camera_settings.h"
#include "scene/model/zev_global_light_settings.h"
#include "scene/model/zev_global_settings.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_take_info.h"

#include <cstring>
#include <new>

namespace {

const char kRootNodeName[] = "RootNode";
const char kSettingsName[] = "GlobalSettings";
const char kEvaluatorName[] = "ZidAdeSceneEvaluator";

// Gives null when the allocation fails, so users of the records test them first. The storage comes
// from ZevMalloc, so a record must be released with DeleteRecord, not with delete.
template <typename T, typename... Args>
T* NewRecord(Args... args)
{
    void* storage = ZevMalloc(sizeof(T));
    return storage ? new (storage) T(args...) : nullptr;
}

// Takes the pointer by reference and nulls it, so a second call on the same pointer does nothing.
template <typename T>
void DeleteRecord(T*& record)
{
    if (!record)
        return;
    record->~T();
    ZevFree(record);
    record = nullptr;
}

ZevAnimEvaluator* MakeEvaluator(ZevScene& scene)
{
    return ZevAnimEvalClassic::Create(&scene, kEvaluatorName);
}

// Does nothing when there is no manager or when it has no default evaluator.
void ResetManagerEvaluator(ZevScene& scene)
{
    ZevManager* manager = scene.GetZevManager();
    ZevObject* fallback = manager ? manager->PeekDefaultAnimationEvaluator() : nullptr;
    if (fallback)
        static_cast<ZevAnimEvaluator*>(fallback)->ResetState();
}

} // namespace

ZevScene::ZevScene(ZevManagerInterface* manager, const char* name) : ZevRegisteredClass(manager, name) {}

ZevScene::~ZevScene() = default;

// ---- construction and teardown

void ZevScene::Construct(const ZevObject* cloneSource)
{
    ZevDocument::Construct(cloneSource);
    mRootNode = ZevNode::Create(this, kRootNodeName);
    mLightSettings = NewRecord<ZevGlobalLightSettings>();
    mCameraSettings = NewRecord<ZevGlobalCameraSettings>(GetZevManager(), this);
    ZevGlobalSettings::Create(this, kSettingsName);
    mEvaluator = MakeEvaluator(*this);
    mCurrentStack = nullptr;
    // Comes last because the source's values are copied into the records and settings object
    // created above.
    if (cloneSource && cloneSource->GetClassId().Is(ZevScene::ClassId))
        CopySharedParts(static_cast<const ZevScene&>(*cloneSource));
}

// Light, camera and global settings of the source.
void ZevScene::CopySharedParts(const ZevScene& source)
{
    // Copied by value, so the two scenes do not share the record; skipped when either side has
    // none.
    if (mLightSettings && source.mLightSettings)
        *mLightSettings = *source.mLightSettings;
    if (mCameraSettings && source.mCameraSettings)
        *mCameraSettings = *source.mCameraSettings;
    // Either side may have lost its settings object to a caller.
    ZevGlobalSettings* settings = GetGlobalSettings();
    const ZevGlobalSettings* sourceSettings = source.GetGlobalSettings();
    if (settings && sourceSettings)
        settings->Copy(*sourceSettings);
}

bool ZevScene::DisconnectAllMembers()
{
    // Cleared before anything is disconnected, so ConnectNotify finds no cached stack and does not
    // react to each one that leaves.
    mCurrentStack = nullptr;
    ZevProperty& root = GetRootProperty();
    // The root node and evaluator are taken off the root property before the loop below, which
    // destroys whatever is still connected there, and are connected again afterwards.
    if (mRootNode)
        root.DisconnectSrcObject(mRootNode);
    if (mEvaluator)
        root.DisconnectSrcObject(mEvaluator);
    if (mCameraSettings)
        mCameraSettings->RestoreDefaultSettings();
    // Always takes the first source, so the loop ends only if each call removes one from the
    // property.
    while (root.GetSrcObjectCount() > 0)
        DestroyFirstSource(root, true);
    if (mLightSettings)
        mLightSettings->RestoreDefaultSettings();
    ActiveAnimStackName.Set(ZevString());
    DestroyTakeInfos();
    const bool result = ZevDocument::DisconnectAllMembers();
    if (mRootNode)
        root.ConnectSrcObject(mRootNode);
    if (mEvaluator) {
        mEvaluator->Reset();
        root.ConnectSrcObject(mEvaluator);
    } else {
        mEvaluator = MakeEvaluator(*this);
    }
    // The former settings object was destroyed with the other members. This one is created on the
    // manager and not on the scene, so it has to be connected by hand.
    if (ZevGlobalSettings* settings = ZevGlobalSettings::Create(GetManagerInterface(), kSettingsName))
        root.ConnectSrcObject(settings);
    ResetManagerEvaluator(*this);
    return result;
}

void ZevScene::Destruct(bool recursive)
{
    // Both pointers are cleared before members are destroyed: a disconnection arriving in
    // ConnectNotify must not compare with a dead stack or reset a dead evaluator.
    mEvaluator = nullptr;
    mCurrentStack = nullptr;
    ReleaseOwnedParts();
    if (recursive) {
        while (GetRootProperty().GetSrcObjectCount() > 0)
            DestroyFirstSource(GetRootProperty(), false);
    }
    ZevDocument::Destruct(recursive);
}

void ZevScene::ReleaseOwnedParts()
{
    DeleteRecord(mLightSettings);
    DeleteRecord(mCameraSettings);
    ReleaseTimeWarpSets();
    DestroyTakeInfos();
    ZevDocumentInfo* info = GetDocumentInfo();
    ZevThumbnail* thumbnail = info ? info->GetSceneThumbnail() : nullptr;
    if (thumbnail) {
        const ZevProperty& root = thumbnail->GetRootProperty();
        // Counts the thumbnail's connections in both directions. With at most one it is destroyed
        // here; with two or more something else is still connected to it, and it is left alone.
        const int links = root.GetSrcObjectCount() + root.GetDstObjectCount() + root.GetSrcPropertyCount() +
                          root.GetDstPropertyCount();
        if (links <= 1)
            thumbnail->Destroy(false);
    }
}

// ---- copy

ZevObject& ZevScene::Copy(const ZevObject& other)
{
    if (!CanCopyFrom(other))
        return *this;
    ZevDocument::Copy(other);
    const ZevScene& source = static_cast<const ZevScene&>(other);
    CopySharedParts(source);
    ReleaseTimeWarpSets();
    // The sets are not duplicated: both scenes point to the same record, so a change made through
    // one is seen through the other.
    ZevSortedNameMap& sets = const_cast<ZevSortedNameMap&>(source.mTimeWarpSets);
    for (int i = 0; i < sets.GetCount(); ++i) {
        const char* name = nullptr;
        TimeWarpSet* set = static_cast<TimeWarpSet*>(sets.GetAt(i, &name));
        if (!set)
            continue;
        ++set->referenceCount;
        mTimeWarpSets.Add(name, set);
    }
    return *this;
}

// ---- settings, stack

void ZevScene::SetAnimationEvaluator(ZevAnimEvaluator* evaluator) { mEvaluator = evaluator; }

bool ZevScene::ConnectNotify(const ZevConnectEvent& event)
{
    const bool result = ZevDocument::ConnectNotify(event);
    // The cache is computed from the members: one leaving may have been it.
    ZevAnimStack* current = mCurrentStack;
    // Passing null also resets the evaluator, and the next GetCurrentAnimationStack call chooses
    // again.
    if (current && event.type == eZevDisconnected && event.source && event.destination &&
        *event.destination == GetRootProperty() && *event.source == current->GetRootProperty())
        SetCurrentAnimationStack(nullptr);
    return result;
}

ZevGlobalSettings* ZevScene::GetGlobalSettings() { return GetSrcObject<ZevGlobalSettings>(0); }

const ZevGlobalSettings* ZevScene::GetGlobalSettings() const { return GetSrcObject<ZevGlobalSettings>(0); }

// Chooses on first use and then answers from the cache. A later change of ActiveAnimStackName has
// no effect until the cache is cleared.
ZevAnimStack* ZevScene::GetCurrentAnimationStack()
{
    if (mCurrentStack)
        return mCurrentStack;
    const int count = GetSrcObjectCount<ZevAnimStack>();
    // The name matters only when there is a choice; a single stack is taken whatever it is called,
    // as is the first one when no name matches.
    if (count > 1) {
        const ZevString active = ActiveAnimStackName.Get();
        for (int i = 0; i < count && !mCurrentStack; ++i) {
            ZevAnimStack* stack = GetSrcObject<ZevAnimStack>(i);
            if (std::strcmp(stack->GetName(), active.Buffer()) == 0)
                mCurrentStack = stack;
        }
    }
    if (!mCurrentStack)
        mCurrentStack = GetSrcObject<ZevAnimStack>(0);
    return mCurrentStack;
}

void ZevScene::SetCurrentAnimationStack(ZevAnimStack* stack)
{
    // Setting the same stack again keeps the evaluator's state.
    if (stack == mCurrentStack)
        return;
    mCurrentStack = stack;
    if (mEvaluator)
        mEvaluator->Reset();
}

// ---- time-warp sets

ZevScene::TimeWarpSet* ZevScene::AddTakeTimeWarpSet(const char* takeName)
{
    TimeWarpSet* set = NewRecord<TimeWarpSet>();
    if (!set)
        return nullptr;
    // When the map refuses the entry, nothing else holds the new record, so it is deleted here and
    // the caller gets null.
    if (!mTimeWarpSets.Add(takeName, set)) {
        DeleteRecord(set);
        return nullptr;
    }
    return set;
}

ZevScene::TimeWarpSet* ZevScene::GetTakeTimeWarpSet(const char* takeName)
{
    return static_cast<TimeWarpSet*>(mTimeWarpSets.Find(takeName));
}

void ZevScene::ReleaseTimeWarpSets()
{
    int index = 0;
    while (index < mTimeWarpSets.GetCount()) {
        TimeWarpSet* set = static_cast<TimeWarpSet*>(mTimeWarpSets.GetAt(index));
        if (set && --set->referenceCount > 0) {
            ++index;
            continue;
        }
        DeleteRecord(set);
        // The index stays put after a removal, since the next entry moves into this place. A null
        // entry is removed the same way.
        mTimeWarpSets.RemoveAt(index);
    }
}
