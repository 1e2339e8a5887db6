// The "Takes" section of a ZEV 6 file: per animation stack a "Take" block
// with its spans, time warps and the animated channels of models, generic
// nodes, textures, materials and constraints in the older curve-node form;
// and the short "Takes" block of the Summary.

#include "scene/animation/curvenode/kfcurve_node.h"
#include "scene/animation/curvenode/kfcurve_node_time_warp_registry.h"
#include "scene/animation/zev_anim_curve_node.h"
#include "scene/animation/zev_anim_layer.h"
#include "scene/animation/zev_anim_stack.h"
#include "scene/core/zev_array.h"
#include "scene/core/zev_property.h"
#include "scene/core/zev_time_span.h"
#include "scene/formats/zev5/zev5_writer_support.h"
#include "scene/formats/zev6/zev6_file_writer.h"
#include "scene/formats/zev6/zev6_take_fields.h"
#include "scene/formats/zev7/zev7_file_writer.h"
#include "scene/geometry/zev_surface_material.h"
#include "scene/geometry/zev_texture.h"
#include "scene/io/zevfile/zev_stream_field_file.h"
#include "scene/model/zev_camera_switcher.h"
#include "scene/model/zev_constraint.h"
#include "scene/model/zev_document_info.h"
#include "scene/model/zev_global_camera_settings.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"
#include "scene/model/zev_take_info.h"

#include <string>

namespace {

// Shared by the channels of the takes and of the time warps, so both are stored in one key form.
constexpr int kZev6ChannelKeyVersion = 4005;

void Zev6WriteTakeGroupComments(ZevStreamFieldFile& file, const char* title)
{
    file.WriteComment("");
    file.WriteComment(title);
    file.WriteComment("----------------------------------------------------");
}

// Stored against the writer's time warps; the caller releases the
// conversion.
void Zev6StoreChannel(ZevStreamFieldFile& file, ZevAnimCurveNode& curveNode, KFCurveNode& converted,
                      ZevSortedPointerMap& timeWarps)
{
    // The link comes before the store: StoreChannel is given no map, so the conversion must
    // already refer to its warp when it is written. For a take without warps the map passed here
    // is empty.
    curveNode.LinkTimeWarp(&converted, &timeWarps);
    converted.StoreChannel(&file, false, true, true, "Channel", true, kZev6ChannelKeyVersion);
}

// Null when the scene has no switcher or the switcher sits on no node; the caller then writes no
// switcher channels.
ZevNode* Zev6CameraSwitcherNode(ZevScene& scene)
{
    ZevCameraSwitcher* switcher = scene.GlobalCameraSettings().GetCameraSwitcher();
    return switcher ? switcher->GetNode() : nullptr;
}

} // namespace

// ---- time warps

bool Zev6WriterTimeWarps::Add(uint64_t key, KFCurveNode* node)
{
    if (!node)
        return false;
    // The map takes the node over only when the key is new and the insert succeeds. Otherwise the
    // node ends here, so the caller must not touch it after false. With key 7 present, a second
    // node for 7 is released and the first one stays.
    if (mMap.Find(key) || !mMap.Add(key, node)) {
        node->SetCurve(nullptr, false);
        KFCurveNode::ReleaseLink(node);
        return false;
    }
    return true;
}

// Runs at the start of WriteTimeWarps, after a finished take and in the destructor, so it has to
// cope with an empty map and with a map that was not activated.
void Zev6WriterTimeWarps::Clear()
{
    // Storage is unhooked before the nodes are released, or it would be left with a map of dead
    // pointers. The comparison leaves a different active map in place.
    if (KFCurveNodeTimeWarpRegistry::GetMap() == &mMap)
        KFCurveNode::SetTimeWarpSet(nullptr);
    for (int i = 0; i < mMap.GetCount(); ++i) {
        auto* node = static_cast<KFCurveNode*>(mMap.GetAt(i));
        // The curve is the scene's: a channel still linked to the node
        // keeps it without one.
        node->SetCurve(nullptr, false);
        KFCurveNode::ReleaseLink(node);
    }
    // The loop leaves the released pointers in the map. Emptying it keeps a second Clear from
    // releasing them again and frees the keys for the next take.
    mMap.Clear();
}

// Hands over the map's address, not a copy, so the map must stay alive while storage uses it;
// Clear ends that use.
void Zev6WriterTimeWarps::Activate() { KFCurveNode::SetTimeWarpSet(&mMap); }

// Writes the warps of one take and leaves them in mTimeWarps, so it must run before the take's
// channels are written. False means no scene or no take; a take without warps succeeds with
// nothing written.
bool Zev6FileWriter::WriteTimeWarps(ZevDocument* document, ZevTakeInfo* take)
{
    // Done before the early returns, so the warps of an earlier take cannot carry over into one
    // that has none.
    mTimeWarps.Clear();
    ZevScene* scene = ZevScene::Cast(document);
    if (!scene || !take)
        return false;
    ZevScene::TimeWarpSet* set = scene->GetTakeTimeWarpSet(take->mName.Buffer());
    // Leaving here writes no empty TimeWarps block and leaves the map inactive.
    if (!set || set->map.GetCount() == 0)
        return true;
    ZevStreamFieldFile& file = *mFieldFile;
    file.FieldWriteBegin("TimeWarps");
    file.FieldWriteBlockBegin();
    file.FieldWriteNamedInt("Version", 100);
    for (int i = 0; i < set->map.GetCount(); ++i) {
        uint64_t key = 0;
        auto* curve = static_cast<ZevObject*>(set->map.GetAt(i, &key));
        // The index keeps the fallback names apart within a take: the third entry gets TimeWarp2.
        const std::string fallbackName = "TimeWarp" + std::to_string(i);
        KFCurveNode* node = KFCurveNode::CreateTimeWarpNode(curve, fallbackName.c_str());
        // Decided before the field begins, so a warp that gets no node or repeats a key leaves no
        // half-written TW block.
        if (!node || !mTimeWarps.Add(key, node))
            continue;
        file.FieldWriteBegin("TW");
        file.FieldWriteInt(static_cast<int>(key));
        file.FieldWriteBlockBegin();
        // The warp's name is the node's user name: it is kept in the file.
        node->StoreChannel(&file, false, true, false, "Channel", true, kZev6ChannelKeyVersion);
        file.FieldWriteBlockEnd();
        file.FieldWriteEnd();
    }
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
    // Activated after the loop, so the warps' own channels are stored before this map is in use,
    // and the take's channels then find it complete.
    mTimeWarps.Activate();
    return true;
}

// ---- channels

bool Zev6FileWriter::WriteAnimationChannels(ZevObject* object, ZevAnimLayer* layer)
{
    // Nothing to write counts as success.
    if (!object || !layer)
        return true;
    ZevStreamFieldFile& file = *mFieldFile;
    const char* const transformNames[3] = {"Lcl Translation", "Lcl Rotation", "Lcl Scaling"};
    ZevProperty transformProperties[3];
    ZevAnimCurveNode* transformNodes[3] = {};
    KFCurveNode* converted[3] = {};
    bool anyTransform = false;
    // The three transforms are gathered before anything is written, because the Transform block is
    // opened only if at least one conversion exists. With just a rotation curve node, converted is
    // null, node, null and the block holds one channel.
    for (int i = 0; i < 3; ++i) {
        transformProperties[i] = object->FindProperty(transformNames[i]);
        transformNodes[i] =
            transformProperties[i].IsValid() ? transformProperties[i].GetCurveNode(layer, false) : nullptr;
        converted[i] = transformNodes[i] ? transformNodes[i]->GetKFCurveNode() : nullptr;
        anyTransform = anyTransform || converted[i];
    }
    if (anyTransform) {
        file.FieldWriteBegin("Channel");
        file.FieldWriteString("Transform");
        file.FieldWriteBlockBegin();
        for (int i = 0; i < 3; ++i) {
            if (converted[i])
                Zev6StoreChannel(file, *transformNodes[i], *converted[i], mTimeWarps.Map());
        }
        file.FieldWriteBlockEnd();
        file.FieldWriteEnd();
    }
    // The conversions had to live until the block above was written. The release follows the curve
    // node, so it also runs where the conversion came back null.
    for (ZevAnimCurveNode* node : transformNodes) {
        if (node)
            node->ReleaseKFCurveNode();
    }
    for (ZevProperty property = object->GetFirstProperty(); property.IsValid();
         property = object->GetNextProperty(property)) {
        // The transforms come up again in this walk, and skipping them keeps them from being
        // stored twice. A transform the object lacks is invalid and is left out of the comparison.
        bool isTransform = false;
        for (const ZevProperty& transform : transformProperties)
            isTransform = isTransform || (transform.IsValid() && transform == property);
        ZevAnimCurveNode* curveNode = isTransform ? nullptr : property.GetCurveNode(layer, false);
        if (!curveNode)
            continue;
        if (KFCurveNode* node = curveNode->GetKFCurveNode())
            Zev6StoreChannel(file, *curveNode, *node, mTimeWarps.Map());
        curveNode->ReleaseKFCurveNode();
    }
    return true;
}

// Writes a Model block for those nodes under the document's root where the node or its attribute
// is animated in the layer. Both go into the node's block, so an animated attribute appears under
// the node's name, and an attribute shared by two nodes is written under both.
bool Zev6FileWriter::WriteModelsAnimation(ZevDocument* document, ZevAnimLayer* layer)
{
    if (!document)
        return false;
    ZevStreamFieldFile& file = *mFieldFile;
    const ZevProperty& root = document->GetRootProperty();
    const ZevCriteria nodes = ZevCriteria::ObjectType(ZevNode::ClassId);
    for (int i = 0; i < root.GetSrcObjectCount(nodes); ++i) {
        auto* node = static_cast<ZevNode*>(root.GetSrcObject(nodes, i));
        ZevNodeAttribute* attribute = node->GetNodeAttribute();
        if (!Zev7HasAnimationInLayer(node, layer) && !Zev7HasAnimationInLayer(attribute, layer))
            continue;
        file.FieldWriteBegin("Model");
        file.FieldWriteZevString(node->GetNameWithPrefix());
        file.FieldWriteBlockBegin();
        file.FieldWriteNamedDouble("Version", 1.1);
        WriteAnimationChannels(node, layer);
        if (attribute)
            WriteAnimationChannels(attribute, layer);
        file.FieldWriteBlockEnd();
        file.FieldWriteEnd();
    }
    return true;
}

// ---- takes

bool Zev6FileWriter::WriteTakeContent(ZevScene* scene, ZevTakeInfo* take, ZevAnimLayer* layer)
{
    ZevStreamFieldFile& file = *mFieldFile;
    // Comes before the span fields because it works on the take itself, whose spans are read right
    // after.
    Zev5FillZeroTakeSpans(*scene, Zev5FindTakeStack(*scene, take->mName), *take);
    file.FieldWriteNamedTimeSpan("LocalTime", take->mLocalTimeSpan.GetStart(), take->mLocalTimeSpan.GetStop());
    file.FieldWriteNamedTimeSpan("ReferenceTime", take->mReferenceTimeSpan.GetStart(),
                                 take->mReferenceTimeSpan.GetStop());
    if (!take->mDescription.IsEmpty())
        file.FieldWriteNamedString("Comments", take->mDescription.Buffer());
    // Has to come before the channels below, which are linked against the map it fills. Its result
    // is not needed: a take without warps goes on as usual.
    WriteTimeWarps(scene, take);
    if (ZevDocumentInfo* info = scene->GetDocumentInfo())
        WriteThumbnailBlock(info->GetSceneThumbnail());

    Zev6WriteTakeGroupComments(file, "Models animation");
    if (ZevNode* switcherNode = Zev6CameraSwitcherNode(*scene))
        WriteAnimationChannels(switcherNode, layer);
    WriteModelsAnimation(scene, layer);

    // One loop serves four kinds of object; the order of the rows is the order of the groups in
    // the file. A group's title is written even when none of its objects is animated.
    struct Group {
        const char* title;
        ZevClassId classId;
        const char* field;
    };
    const Group groups[] = {
        {"Generic nodes animation", ZevGenericNode::ClassId, "GenericNode"},
        {"Textures animation", ZevTexture::ClassId, "Texture"},
        {"Materials animation", ZevSurfaceMaterial::ClassId, "Material"},
        {"Constraints animation", ZevConstraint::ClassId, "Constraint"},
    };
    const ZevProperty& root = scene->GetRootProperty();
    for (const Group& group : groups) {
        Zev6WriteTakeGroupComments(file, group.title);
        if (group.classId == ZevSurfaceMaterial::ClassId)
            file.WriteComment("");
        const ZevCriteria ofClass = ZevCriteria::ObjectType(group.classId);
        for (int i = 0; i < root.GetSrcObjectCount(ofClass); ++i) {
            ZevObject* object = root.GetSrcObject(ofClass, i);
            // Tested before the field begins, so an object without animation in this layer leaves
            // no empty block.
            if (!Zev7HasAnimationInLayer(object, layer))
                continue;
            file.FieldWriteBegin(group.field);
            file.FieldWriteZevString(object->GetNameWithPrefix());
            file.FieldWriteBlockBegin();
            file.FieldWriteNamedDouble("Version", 1.1);
            WriteAnimationChannels(object, layer);
            file.FieldWriteBlockEnd();
            file.FieldWriteEnd();
        }
    }
    return true;
}

// Writes one block per stack name that passes the filters below. False means the document is no
// scene or a take lacked its stack or layer; in the second case the section is still closed
// properly.
bool Zev6FileWriter::WriteTakes(ZevDocument* document)
{
    ZevScene* scene = ZevScene::Cast(document);
    if (!scene)
        return false;
    ZevStreamFieldFile& file = *mFieldFile;
    // The array holds strings this method has to delete; the loop only borrows them.
    ZevArray<ZevString*> names;
    scene->FillAnimStackNameArray(names);
    file.WriteComment("Takes and animation section");
    file.WriteComment("----------------------------------------------------");
    file.WriteComment("");
    file.FieldWriteBegin("Takes");
    file.FieldWriteBlockBegin();
    file.FieldWriteNamedString("Current", scene->ActiveAnimStackName.Get().Buffer());
    bool result = true;
    for (int i = 0; i < names.GetCount(); ++i) {
        const ZevString& name = *names[i];
        if (name == "Default")
            continue;
        ZevTakeInfo* take = Zev5SelectedTakeInfo(*scene, name);
        if (!take)
            continue;
        // A take without its stack or first layer is left out whole: no
        // block is left open and the others are still written.
        ZevAnimStack* stack = Zev5FindTakeStack(*scene, name);
        // Only the stack's first layer goes into the file.
        ZevAnimLayer* layer = stack ? stack->GetSrcObject<ZevAnimLayer>(0) : nullptr;
        if (!layer) {
            result = false;
            continue;
        }
        file.FieldWriteBegin("Take");
        file.FieldWriteZevString(name);
        file.FieldWriteBlockBegin();
        file.FieldWriteNamedString("FileName", Zev5TakeFileName(name).Buffer());
        WriteTakeContent(scene, take, layer);
        file.FieldWriteBlockEnd();
        file.FieldWriteEnd();
        // Emptied once the take is closed, so storage no longer uses its warps while the rest of
        // the file is written.
        mTimeWarps.Clear();
    }
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
    ZevArrayDeleteAll(names);
    return result;
}

// Walks the stack names as WriteTakes does but asks for neither a stack nor a layer, only for a
// selected take info.
void Zev6FileWriter::WriteSummaryTakes(ZevScene* scene)
{
    if (!scene)
        return;
    ZevStreamFieldFile& file = *mFieldFile;
    ZevArray<ZevString*> names;
    scene->FillAnimStackNameArray(names);
    file.FieldWriteBegin("Takes");
    file.FieldWriteBlockBegin();
    file.FieldWriteNamedInt("Version", 101);
    file.FieldWriteNamedString("Current", scene->ActiveAnimStackName.Get().Buffer());
    ZevDocumentInfo* info = scene->GetDocumentInfo();
    for (int i = 0; i < names.GetCount(); ++i) {
        const ZevString& name = *names[i];
        const ZevTakeInfo* take = name == "Default" ? nullptr : scene->GetTakeInfo(name);
        if (!take || !take->mSelect)
            continue;
        // This leaves a field and a block open, which the two end calls at the bottom of the loop
        // close.
        Zev6BeginSummaryTake(file, *take);
        // The thumbnail is the scene's, so the same one is repeated in each listed take.
        if (info)
            WriteThumbnailBlock(info->GetSceneThumbnail());
        file.FieldWriteBlockEnd();
        file.FieldWriteEnd();
    }
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
    ZevArrayDeleteAll(names);
}
