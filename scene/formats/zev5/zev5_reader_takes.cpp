// ZEV 5 takes: the take list the read options publish, and the selected
// takes read into one animation stack each, from the file or from a take
// file beside it.

#include "scene/formats/zev5/zev5_reader_content.h"

#include "scene/animation/curvenode/kfcurve_node.h"
#include "scene/animation/curvenode/kfcurve_node_conversion.h"
#include "scene/animation/curvenode/kfcurve_node_time_warp_registry.h"
#include "scene/animation/filters/zev_anim_curve_filter_time_shift_and_scale.h"
#include "scene/animation/kfcurve.h"
#include "scene/animation/zev_anim_curve_node.h"
#include "scene/animation/zev_anim_layer.h"
#include "scene/animation/zev_anim_stack.h"
#include "scene/core/zev_property.h"
#include "scene/core/zev_property_types.h"
#include "scene/core/zev_sorted_map.h"
#include "scene/core/zev_status.h"
#include "scene/geometry/zev_blend_shape.h"
#include "scene/geometry/zev_blend_shape_channel.h"
#include "scene/geometry/zev_geometry.h"
#include "scene/geometry/zev_shape.h"
#include "scene/geometry/zev_surface_material.h"
#include "scene/geometry/zev_texture.h"
#include "scene/io/zev_io_settings.h"
#include "scene/io/zevfile/zev_stream_field_file.h"
#include "scene/model/zev_camera_switcher.h"
#include "scene/model/zev_constraint.h"
#include "scene/model/zev_document_info.h"
#include "scene/model/zev_global_camera_settings.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"
#include "scene/model/zev_take_info.h"

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// ReadTakeList writes the current take's name under this path, and ReadTakes reads it back to pick
// the active stack. A caller that changes the option between the two calls therefore changes which
// stack becomes active.
constexpr const char kZev5CurrentTakeOption[] = "Import|AdvOptGrp|FileFormat|Zev|Current_Take_Name";

// Reads from whichever file holds the take's fields, either the main file with the take block open
// or a take file beside it. ReadTakeList chooses which one.
void Zev5ReadTakeDescription(ZevStreamFieldFile& file, ZevTakeInfo& take)
{
    take.mDescription = file.FieldReadNamedString("Comments", "");
    ZevTime start, stop;
    file.FieldReadNamedTimeSpan("LocalTime", start, stop);
    take.mLocalTimeSpan.Set(start, stop);
    // Both times are cleared again so that the local span cannot carry over into the reference
    // span when "ReferenceTime" is absent.
    start = ZevTime();
    stop = ZevTime();
    file.FieldReadNamedTimeSpan("ReferenceTime", start, stop);
    take.mReferenceTimeSpan.Set(start, stop);
}

// Linear search by exact, case-sensitive name. When several objects share a name, the first in the
// scene's order wins, and null means none matched.
template <typename T>
T* Zev5FindSceneObjectByName(const ZevScene& scene, const char* name)
{
    const int count = scene.GetSrcObjectCount<T>();
    for (int i = 0; i < count; ++i) {
        T* object = scene.GetSrcObject<T>(i);
        if (std::strcmp(object->GetName(), name) == 0)
            return object;
    }
    return nullptr;
}

// Keys of the channel's curve into the curve, replacing what it held.
void Zev5CopyChannelKeys(ZevAnimCurveNode& curveNode, unsigned int channel, KFCurve& keys)
{
    // A curve already on the channel is reused, and a new one is made under the curve node's own
    // name only when there is none. The keys must be transferred here, because ReadChannelTrees
    // destroys the tree that owns them once the object is done.
    ZevAnimCurve* curve = curveNode.GetCurve(channel);
    if (!curve)
        curve = curveNode.CreateCurve(curveNode.GetName(), channel);
    if (curve)
        CopyCurveInto(curve, AnimCurveRef::FromKFCurve(&keys));
}

// The property set from one value per child channel: 1 to 4 doubles or a
// matrix; any other count sets nothing.
void Zev5SetPropertyFromValues(ZevProperty& property, const std::vector<double>& values)
{
    // The number of child channels alone decides the type written. The property's own type is not
    // consulted.
    switch (values.size()) {
    case 1:
        property.Set(&values[0], eZevTypeDouble);
        break;
    case 2: {
        ZevDouble2 value(values[0], values[1]);
        property.Set(&value, eZevTypeDouble2);
        break;
    }
    case 3: {
        ZevDouble3 value(values[0], values[1], values[2]);
        property.Set(&value, eZevTypeDouble3);
        break;
    }
    case 4: {
        ZevDouble4 value(values[0], values[1], values[2], values[3]);
        property.Set(&value, eZevTypeDouble4);
        break;
    }
    case 16: {
        ZevDouble4x4 value;
        // The sixteen values are stored row by row, so value 6 lands in row 1, column 2.
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column)
                value[row][column] = values[static_cast<size_t>(row * 4 + column)];
        property.Set(&value, eZevTypeDouble4x4);
        break;
    }
    default:
        break;
    }
}

} // namespace

// The list owns its takes. It is cleared after the deletes so that no dangling pointer stays in it
// for the next ReadTakeList.
void Zev5ContentReader::DestroyTakeList(ZevArray<ZevTakeInfo*>& list)
{
    for (ZevTakeInfo* take : list)
        delete take;
    list.Clear();
}

// Rebuilds the list from the "Takes" section without touching animation. Each take gets its name
// and description here, and ReadTakes later matches the file's takes against these entries by
// name.
void Zev5ContentReader::ReadTakeList()
{
    if (!mTakeList)
        return;
    // The old list and the option are reset before the section is looked for, so a file without
    // "Takes" leaves an empty list and an empty current name, not those of the file read before.
    DestroyTakeList(*mTakeList);
    if (mSettings)
        mSettings->SetStringProp(kZev5CurrentTakeOption, "");
    if (!mFile.FieldReadBegin("Takes"))
        return;
    ZevString current;
    if (mFile.FieldReadBlockBegin()) {
        current = mFile.FieldReadNamedString("Current", "");
        while (mFile.FieldReadBegin("Take")) {
            auto* take = new ZevTakeInfo;
            take->mName = mFile.FieldReadString();
            if (mFile.FieldReadBlockBegin()) {
                const bool hasFileName = mFile.FieldGetInstanceCount("FileName") > 0;
                bool fromTakeFile = false;
                if (hasFileName) {
                    const std::string path = mFile.GetFilePathInsideFolder(mFile.FieldReadNamedString("FileName", ""));
                    ZevStreamFieldFile takeFile(false, nullptr);
                    if (!path.empty() && takeFile.OpenAuxiliaryFile(path.c_str())) {
                        Zev5ReadTakeDescription(takeFile, *take);
                        takeFile.Close();
                        fromTakeFile = true;
                    }
                }
                // The take block describes the take when it names no take file, or when the named
                // file did not open and the main file is version 2000 or later. In an older file
                // with an unopened take file the take is still listed, but without a description.
                if (!fromTakeFile && (!hasFileName || mFile.IsVersion2000OrLater()))
                    Zev5ReadTakeDescription(mFile, *take);
                mFile.FieldReadBlockEnd();
            }
            // ReadTakeContent and ApplyTakeImportOffset look the animation stack up by the import
            // name, so it has to start out equal to the name ReadTake creates the stack with.
            take->mImportName = take->mName;
            // From here the list owns the take, and DestroyTakeList frees it. A take without a
            // block is added too, with only its names filled in.
            mTakeList->Add(take);
            mFile.FieldReadEnd();
        }
        mFile.FieldReadBlockEnd();
    }
    mFile.FieldReadEnd();
    // The published name must be that of a listed take. With "Current" set to "Walk" and a list of
    // "Run" and "Jump", the option becomes "Run"; with an empty list it becomes an empty string.
    bool found = false;
    for (const ZevTakeInfo* take : *mTakeList)
        found = found || take->mName == current;
    if (!found)
        current = mTakeList->GetCount() > 0 ? (*mTakeList)[0]->mName : ZevString("");
    if (mSettings)
        mSettings->SetStringProp(kZev5CurrentTakeOption, current.Buffer());
}

// Reads the takes that are both listed and selected. One failing take makes the result false but
// does not stop the ones after it. Having no list or no "Takes" section counts as success.
bool Zev5ContentReader::ReadTakes(ZevScene& scene)
{
    if (!mTakeList || !mFile.FieldReadBegin("Takes"))
        return true;
    bool ok = true;
    if (mFile.FieldReadBlockBegin()) {
        while (mFile.FieldReadBegin("Take")) {
            const ZevString name(mFile.FieldReadString());
            ZevTakeInfo* take = nullptr;
            for (ZevTakeInfo* candidate : *mTakeList) {
                // An unnamed take in the file never matches, so it is skipped. Among list entries
                // with the same name the first is used.
                if (!name.IsEmpty() && candidate->mName == name) {
                    take = candidate;
                    break;
                }
            }
            // The block is opened last in this condition, so it is open exactly when the branch is
            // taken and the block end inside stays paired with it.
            if (take && take->mSelect && mFile.FieldReadBlockBegin()) {
                // The take info is handed to the scene only after the read, because
                // ApplyTakeImportOffset may have moved the take's local time span by then.
                if (ReadTake(scene, *take))
                    scene.SetTakeInfo(*take);
                else
                    ok = false;
                mFile.FieldReadBlockEnd();
            }
            mFile.FieldReadEnd();
        }
        mFile.FieldReadBlockEnd();
    }
    mFile.FieldReadEnd();
    // The active stack changes only if the scene holds take info under the chosen name. If that
    // take was deselected or failed, and nothing else supplied the info, the active name stays as
    // it was.
    const ZevString current = mSettings ? mSettings->GetStringProp(kZev5CurrentTakeOption, "") : ZevString("");
    if (scene.GetTakeInfo(current))
        scene.ActiveAnimStackName.Set(current);
    return ok;
}

// Creates the stack with one layer, chooses where the content comes from, reads it and finally
// shifts it in time. The caller must have the take block open.
bool Zev5ContentReader::ReadTake(ZevScene& scene, ZevTakeInfo& take)
{
    ZevAnimStack* stack = ZevAnimStack::Create(&scene, take.mName.Buffer());
    if (!stack)
        return false;
    stack->Reset(&take);
    ZevAnimLayer* layer = ZevAnimLayer::Create(&scene, "Layer0");
    if (!layer)
        return false;
    // ApplyCurveNodeToProperty puts keys on this layer. Without a current layer it would set only
    // static values.
    mCurrentAnimLayer = layer;
    stack->ConnectMember(layer);

    const ZevStatus before = mStatus;
    bool read = false;
    bool ok = true;
    // There are three outcomes when a take file is named. If it opens, the content comes from it
    // alone; if not, a file older than version 2000 fails the take, and a later one falls back to
    // the content in the take block.
    if (mFile.FieldGetInstanceCount("FileName") > 0) {
        const std::string path = mFile.GetFilePathInsideFolder(mFile.FieldReadNamedString("FileName", ""));
        ZevStreamFieldFile takeFile(false, nullptr);
        if (!path.empty() && takeFile.OpenAuxiliaryFile(path.c_str())) {
            ok = ReadTakeContent(takeFile, scene, take);
            takeFile.Close();
            read = true;
        } else if (!mFile.IsVersion2000OrLater()) {
            ok = false;
        }
    }
    if (!read && ok) {
        // The "FileName" lookups above used the same block, so the scan for content starts again
        // from its first field.
        mFile.FieldReadRewind();
        ok = ReadTakeContent(mFile, scene, take);
    }
    // The shift needs the finished curves, since it may measure where the animation starts.
    if (ok)
        ApplyTakeImportOffset(scene, take);
    // A take never hides an earlier "Invalid file".
    if (before.GetCode() == ZevStatus::kInvalidFile)
        mStatus = before;
    return ok;
}

// Fills the take's first layer from the main file's take block or from a take file, whichever is
// passed in. Time warps come first, because they must be registered before the channels are read.
// Objects follow in one pass per kind, and those the scene does not know are skipped.
bool Zev5ContentReader::ReadTakeContent(ZevStreamFieldFile& file, ZevScene& scene, ZevTakeInfo& take)
{
    const char* takeName = take.mImportName.Buffer();
    ZevScene::TimeWarpSet* timeWarps = scene.GetTakeTimeWarpSet(takeName);
    if (!timeWarps)
        timeWarps = scene.AddTakeTimeWarpSet(takeName);
    if (timeWarps) {
        // The set belongs to the scene, while KFCurveNode is only given a pointer to it for the
        // length of this read. Every return below this point therefore has to reset that pointer,
        // or the next take would be read against the wrong warps.
        ReadTimeWarps(file, timeWarps->map);
        KFCurveNode::SetTimeWarpSet(&timeWarps->map);
    }
    // A take file's own thumbnail counts as well as the take block's.
    ZevDocumentInfo* info = scene.GetDocumentInfo();
    // The first thumbnail found is kept, so a later take cannot replace it.
    if (info && !info->GetSceneThumbnail() && scene.GetManagerInterface()) {
        if (ZevThumbnail* thumbnail = ReadThumbnail(file, *scene.GetManagerInterface()))
            info->SetSceneThumbnail(thumbnail);
    }

    ZevAnimStack* stack = Zev5FindSceneObjectByName<ZevAnimStack>(scene, take.mImportName.Buffer());
    ZevAnimLayer* layer = stack ? stack->GetSrcObject<ZevAnimLayer>(0) : nullptr;
    if (!layer) {
        KFCurveNode::SetTimeWarpSet(nullptr);
        return false;
    }
    mCurrentAnimLayer = layer;
    const bool merge = Option("Import|AdvOptGrp|FileFormat|Zev|Merge_Layer_and_Timewarp", false);

    // An object's channels (a legacy model's shape animation handed to its
    // blend-shape channels), then the layer merge where asked.
    auto readChannels = [&](ZevObject& object, bool mergeable, ZevGeometry* shapes = nullptr) {
        if (!file.FieldReadBlockBegin())
            return;
        // Keys are wanted here as well as values, so valuesOnly is false.
        ReadChannelTrees(file, object, false, shapes);
        file.FieldReadBlockEnd();
        // Shape curves can be connected only once ReadChannelTrees has put their keys on the shape
        // properties. The merge comes after that.
        if (shapes)
            shapes->ConnectShapeCurves(layer);
        if (mergeable && merge)
            MergeObjectLayers(&object, layer);
    };

    // Each pass rewinds first, since the pass before has already searched through the fields and
    // the kinds need not come in any fixed order.
    file.FieldReadRewind();
    ZevCameraSwitcher* switcher = scene.GlobalCameraSettings().GetCameraSwitcher();
    ZevNode* switcherNode = switcher ? switcher->GetNode() : nullptr;
    while (file.FieldReadBegin("Model")) {
        const std::string fullName = file.FieldReadString();
        const char* name = StripPrefix(fullName.c_str());
        ZevNode* node = nullptr;
        // The switcher is taken from the global camera settings instead of the object lookup, and
        // its name is accepted with or without the "Model::" prefix.
        if (std::strcmp(name, "Camera Switcher") == 0 || std::strcmp(name, "Model::Camera Switcher") == 0) {
            node = switcherNode;
        } else {
            // The object layout keys full names, the legacy layout bare ones.
            ZevObject* object = FindObject(fullName.c_str());
            if (!object)
                object = FindObject(name);
            // The lookup can return an object of another class under this name, so the class is
            // checked before the cast.
            node = object && object->GetClassId().Is(ZevNode::ClassId) ? static_cast<ZevNode*>(object) : nullptr;
        }
        if (node)
            readChannels(*node, true, IsLegacy() ? node->GetGeometry() : nullptr);
        file.FieldReadEnd();
    }
    file.FieldReadRewind();
    while (file.FieldReadBegin("GenericNode")) {
        const std::string fullName = file.FieldReadString();
        if (ZevGenericNode* node = scene.GetGenericNode(StripPrefix(fullName.c_str())))
            readChannels(*node, false);
        file.FieldReadEnd();
    }
    file.FieldReadRewind();
    while (file.FieldReadBegin("Texture")) {
        const std::string fullName = file.FieldReadString();
        ZevTexture* texture = scene.GetTexture(StripPrefix(fullName.c_str()));
        if (texture && texture->GetClassId().Is(ZevFileTexture::ClassId))
            readChannels(*texture, true);
        file.FieldReadEnd();
    }
    file.FieldReadRewind();
    while (file.FieldReadBegin("Material")) {
        const std::string fullName = file.FieldReadString();
        if (ZevSurfaceMaterial* material = scene.GetMaterial(StripPrefix(fullName.c_str())))
            readChannels(*material, true);
        file.FieldReadEnd();
    }
    file.FieldReadRewind();
    while (file.FieldReadBegin("Constraint")) {
        const std::string fullName = file.FieldReadString();
        if (ZevConstraint* constraint = Zev5FindSceneObjectByName<ZevConstraint>(scene, StripPrefix(fullName.c_str())))
            readChannels(*constraint, false);
        file.FieldReadEnd();
    }
    KFCurveNode::SetTimeWarpSet(nullptr);
    return true;
}

// Import offset type 1 uses the offset as the shift itself. For other types the offset is the time
// at which the animation should start: with the first key at 30 and an offset of 100, the shift is
// 70, where type 1 would shift by 100.
bool Zev5ContentReader::ApplyTakeImportOffset(ZevScene& scene, ZevTakeInfo& take)
{
    ZevAnimStack* stack = Zev5FindSceneObjectByName<ZevAnimStack>(scene, take.mImportName.Buffer());
    if (!stack)
        return true;
    int64_t offset = take.mImportOffset.Get();
    if (take.mImportOffsetType != 1) {
        // The interval starts out inverted, from plus to minus infinity, so that the first
        // animated curve node sets both ends. If it is still inverted after the loop, nothing was
        // animated.
        ZevTimeSpan interval{ZevTime{ZevTime::kInfinite}, ZevTime{ZevTime::kMinusInfinite}};
        const int layers = stack->GetSrcObjectCount<ZevAnimLayer>();
        for (int l = 0; l < layers; ++l) {
            ZevAnimLayer* layer = stack->GetSrcObject<ZevAnimLayer>(l);
            const int nodes = layer->GetSrcObjectCount<ZevAnimCurveNode>();
            for (int n = 0; n < nodes; ++n)
                layer->GetSrcObject<ZevAnimCurveNode>(n)->GetAnimationInterval(interval);
        }
        // Nothing animated: no start to move.
        if (interval.GetStart().Get() > interval.GetStop().Get())
            return true;
        offset -= interval.GetStart().Get();
    }
    if (offset == 0)
        return true;
    ZevAnimCurveFilterTimeShiftAndScale filter;
    filter.SetShift(ZevTime(offset));
    for (int i = 0; i < scene.GetNodeCount(); ++i)
        filter.Apply(scene.GetNode(i), stack);
    // The take's local span moves by the same amount as the keys, so it still frames the same part
    // of the animation.
    take.mLocalTimeSpan.Set(ZevTime(take.mLocalTimeSpan.GetStart().Get() + offset),
                            ZevTime(take.mLocalTimeSpan.GetStop().Get() + offset));
    return true;
}

void Zev5ContentReader::ReadTimeWarps(ZevStreamFieldFile& file, ZevSortedPointerMap& timeWarps)
{
    if (!file.FieldReadBegin("TimeWarps"))
        return;
    if (file.FieldReadBlockBegin()) {
        // The version is read and not used.
        file.FieldReadNamedInt("Version", 0);
        while (file.FieldReadBegin("TW")) {
            const int id = file.FieldReadInt();
            if (file.FieldReadBlockBegin()) {
                if (KFCurveNode* node = KFCurveNode::ZevRetrieveRoot(&file, false, false)) {
                    // Once added, the node is held by the map. If the map refuses it, nothing else
                    // refers to it, so it is destroyed here.
                    if (!timeWarps.Add(KFCurveNodeTimeWarpRegistry::KeyOf(id), node))
                        KFCurveNode::Destroy(node);
                }
                file.FieldReadBlockEnd();
            }
            file.FieldReadEnd();
        }
        file.FieldReadBlockEnd();
    }
    file.FieldReadEnd();
}

void Zev5ContentReader::ReadAnimationChannels(ZevStreamFieldFile& file, ZevObject& object)
{
    ReadChannelTrees(file, object, false);
}

// Gathers the object's channels under a temporary root, then lets each property look for its
// channel by name. A channel that no property or target shape asks for is dropped with the root.
// With valuesOnly set, no keys are copied.
void Zev5ContentReader::ReadChannelTrees(ZevStreamFieldFile& file, ZevObject& object, bool valuesOnly,
                                         ZevGeometry* shapes)
{
    KFCurveNode* channels = KFCurveNode::Create("temp", nullptr);
    if (!channels)
        return;
    // The empty body is intended: each call adds one channel to the root, until there are none
    // left.
    while (KFCurveNode::ZevRetrieveChild(&file, channels, false, true, false)) {
    }
    for (ZevProperty property = object.GetFirstProperty(); property.IsValid();
         property = object.GetNextProperty(property))
        ApplyCurveNodeToProperty(*channels, property, valuesOnly);
    // Shape properties are created only after the loop over the properties has ended, so that loop
    // never walks a list that is changing.
    if (shapes)
        ApplyShapeChannels(*channels, *shapes);
    KFCurveNode::Destroy(channels);
}

// Gives the geometry a property for each target shape that has a channel of the same name, then
// applies that channel as for an ordinary property.
void Zev5ContentReader::ApplyShapeChannels(KFCurveNode& channels, ZevGeometry& geometry)
{
    const int blendShapes = geometry.GetDeformerCount(ZevDeformer::eBlendShape);
    for (int b = 0; b < blendShapes; ++b) {
        auto* blendShape = static_cast<ZevBlendShape*>(geometry.GetDeformer(b, ZevDeformer::eBlendShape));
        for (int c = 0; blendShape && c < blendShape->GetBlendShapeChannelCount(); ++c) {
            ZevBlendShapeChannel* channel = blendShape->GetBlendShapeChannel(c);
            for (int t = 0; channel && t < channel->GetTargetShapeCount(); ++t) {
                const ZevShape* shape = channel->GetTargetShape(t);
                // The channel is checked before the property is created, so shapes without
                // animation leave no extra property on the geometry.
                if (!shape || !channels.FindChild(shape->GetName()) || !geometry.CreateShapeProperty(shape->GetName()))
                    continue;
                ZevProperty property = geometry.FindProperty(shape->GetName(), true);
                ApplyCurveNodeToProperty(channels, property, false);
            }
        }
    }
}

// Sets the property's static value and, when there is a curve node, copies the keys as well. A
// property without a channel, or whose channel has neither children nor a curve, is left as it
// was.
void Zev5ContentReader::ApplyCurveNodeToProperty(KFCurveNode& channels, ZevProperty& property, bool valuesOnly)
{
    KFCurveNode* channel = channels.FindChild(property.GetNameAsCStr());
    // Local transforms sit below "Transform" under their short names.
    if (!channel && std::strcmp(ZevAnimCurveNode::MapTransformName(property.GetNameAsCStr()), property.GetNameAsCStr()))
        channel = channels.FindChild(ZevAnimCurveNode::MapTransformName(property.GetNameAsCStr()));
    if (!channel)
        return;
    // A null curve node limits the rest of the method to static values.
    ZevAnimCurveNode* curveNode =
        !valuesOnly && mCurrentAnimLayer ? property.GetCurveNode(mCurrentAnimLayer, true) : nullptr;
    const int children = channel->GetChildCount();
    if (children > 0) {
        std::vector<double> values;
        for (int i = 0; i < children; ++i) {
            KFCurve* curve = channel->GetChild(i) ? channel->GetChild(i)->GetCurve() : nullptr;
            // A child without a curve contributes 0 and keeps its place, so curves of 1 and 3
            // around an empty second child give (1, 0, 3). Skipping it would shift the later
            // values and change the type chosen from their count.
            values.push_back(curve ? static_cast<double>(curve->GetValue()) : 0.0);
            if (curveNode && curve && curve->KeyGetCount() > 0)
                Zev5CopyChannelKeys(*curveNode, static_cast<unsigned int>(i), *curve);
        }
        Zev5SetPropertyFromValues(property, values);
        return;
    }
    KFCurve* curve = channel->GetCurve();
    if (!curve)
        return;
    const double value = curve->GetValue();
    property.Set(&value, eZevTypeDouble);
    if (curveNode && curve->KeyGetCount() > 0)
        Zev5CopyChannelKeys(*curveNode, 0, *curve);
}
