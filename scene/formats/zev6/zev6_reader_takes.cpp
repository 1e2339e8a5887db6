// The ZEV 6 reader's takes: the take list and current-take option read
// ahead of the scene (as the ZEV 7 reader reads them), the "Takes" block of
// a Summary the reader appends, and the selected takes read into one
// animation stack each, from the file or from the take file beside it: layer
// names, time warps, channels in the older curve-node form moved into the
// stack's layers, and the take's import offset.

#include "scene/animation/curvenode/kfcurve_node.h"
#include "scene/animation/curvenode/kfcurve_node_conversion.h"
#include "scene/animation/curvenode/kfcurve_node_time_warp_registry.h"
#include "scene/animation/filters/zev_anim_curve_filter_time_shift_and_scale.h"
#include "scene/animation/kfcurve.h"
#include "scene/animation/zev_anim_curve.h"
#include "scene/animation/zev_anim_curve_node.h"
#include "scene/animation/zev_anim_layer.h"
#include "scene/animation/zev_anim_stack.h"
#include "scene/core/zev_manager.h"
#include "scene/core/zev_property.h"
#include "scene/core/zev_status.h"
#include "scene/core/zev_time_span.h"
#include "scene/formats/zev6/zev6_file_reader.h"
#include "scene/formats/zev6/zev6_reader_guards.h"
#include "scene/formats/zev7/zev7_file_reader.h"
#include "scene/formats/zev7/zev7_options.h"
#include "scene/formats/zev7/zev7_reader_fixups.h"
#include "scene/io/zevfile/zev_stream_field_file.h"
#include "scene/model/zev_camera_switcher.h"
#include "scene/model/zev_document_info.h"
#include "scene/model/zev_global_camera_settings.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_node_attribute.h"
#include "scene/model/zev_scene.h"
#include "scene/model/zev_take_info.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <system_error>
#include <vector>

namespace {

// The per-object fields of a take, tried before the ZEV types of the
// registered classes.
const char* const kZev6TakeObjectFields[] = {"Model",      "Shader", "Renderer",   "Texture",
                                             "Material",   "Constraint", "Video",  "Device",
                                             "Instrument", "Set",    "Story Take", "GenericObject"};

// A take "FileName" that stays inside the main file's folder: relative,
// without "..", not empty.
bool Zev6TakeFileNameStaysInside(const char* name) { return ZevStreamFieldFile::IsNameInsideFolder(name); }

ZevAnimStack* Zev6FindStack(ZevDocument* document, const char* name)
{
    // The comparison is exact and case-sensitive, and the first match wins. Null tells ReadTake to
    // create the stack.
    const int count = document->GetSrcObjectCount<ZevAnimStack>();
    for (int i = 0; i < count; ++i) {
        ZevAnimStack* stack = document->GetSrcObject<ZevAnimStack>(i);
        if (std::strcmp(stack->GetName(), name) == 0)
            return stack;
    }
    return nullptr;
}

// The ZEV type names of the registered classes that the fixed list does not
// name, each once.
std::vector<std::string> Zev6RegisteredTakeFields()
{
    std::vector<std::string> names;
    // Starting the set with the fixed list keeps its names out of the result, so ReadTakeContent
    // does not try the same field name in both passes.
    std::set<std::string> seen(std::begin(kZev6TakeObjectFields), std::end(kZev6TakeObjectFields));
    // The walk starts from a null class id and ends when NextClass gives a null one. A type name
    // shared by several classes is added once, because insert reports success only the first time.
    for (ZevClassId id = ZevManager::NextClass(ZevClassId()); !id.IsNull(); id = ZevManager::NextClass(id)) {
        const char* type = id.GetZevTypeName();
        if (type && type[0] != '\0' && seen.insert(type).second)
            names.emplace_back(type);
    }
    return names;
}

// The layer at the position in the stack, made as "Layer<position>" when the
// stack has fewer.
ZevAnimLayer* Zev6StackLayer(ZevAnimStack* stack, ZevDocument* document, int position)
{
    // Connecting each new layer raises the count that the loop tests. For position 2 in a stack
    // with one layer, "Layer1" and "Layer2" are made and connected, then the layer at index 2 is
    // returned.
    while (stack->GetSrcObjectCount<ZevAnimLayer>() <= position) {
        const int next = stack->GetSrcObjectCount<ZevAnimLayer>();
        ZevAnimLayer* layer = ZevAnimLayer::Create(document, ("Layer" + std::to_string(next)).c_str());
        if (!layer)
            return nullptr;
        stack->ConnectMember(layer);
    }
    return stack->GetSrcObject<ZevAnimLayer>(position);
}

} // namespace

void Zev6FileReader::PreReadTakes()
{
    // Fills mTakeInfos, which ReadTakes later matches by name. Without this earlier step no take
    // is found there and none is read.
    if (mFieldFile)
        Zev7PreReadTakes(*mFieldFile, mIOSettings, mTakeInfos);
}

// Reads the selected takes and then sets the active stack. One failed take makes the result false,
// but the loop goes on with the takes after it. A document that is not a scene, or a missing field
// file, counts as success.
bool Zev6FileReader::ReadTakes(ZevDocument* document)
{
    if (!ZevScene::Cast(document) || !mFieldFile)
        return true;
    ZevStreamFieldFile& file = *mFieldFile;
    bool result = true;
    if (file.FieldReadBegin("Takes")) {
        if (file.FieldReadBlockBegin()) {
            const int count = file.FieldGetInstanceCount("Take");
            for (int i = 0; i < count; ++i) {
                if (!file.FieldReadBeginInstance("Take", i))
                    break;
                const ZevString name(file.FieldReadString());
                ZevTakeInfo* take = nullptr;
                // The first entry with the same name is used, and an unnamed take matches nothing.
                // A take without an entry, or one not selected, is passed over: its field is
                // closed without reading its block.
                for (ZevTakeInfo* candidate : mTakeInfos) {
                    if (!name.IsEmpty() && candidate->mName == name) {
                        take = candidate;
                        break;
                    }
                }
                if (take && take->mSelect && file.FieldReadBlockBegin()) {
                    // The info is stored on the document only after ReadTake has succeeded,
                    // because that call adds the layer names and the local time span to it.
                    if (ReadTake(document, take))
                        document->SetTakeInfo(*take);
                    else
                        result = false;
                    file.FieldReadBlockEnd();
                }
                file.FieldReadEnd();
            }
            file.FieldReadBlockEnd();
        }
        file.FieldReadEnd();
    }
    const ZevString current =
        Zev7OptionString(mIOSettings, "Import|AdvOptGrp|FileFormat|Zev|Current_Take_Name", "");
    // The active stack changes only if the document has info for the named take, so an unknown or
    // failed take does not become active. This step runs even when there is no "Takes" block.
    if (document->GetTakeInfo(current))
        document->ActiveAnimStackName.Set(current);
    return result;
}

// Finds or makes the stack, makes sure it has a base layer, and reads the content from the take's
// own file or from the block in the main file. The import offset is applied last.
bool Zev6FileReader::ReadTake(ZevDocument* document, ZevTakeInfo* take)
{
    if (!document || !take)
        return false;
    ZevAnimStack* stack = Zev6FindStack(document, take->mName.Buffer());
    if (!stack)
        stack = ZevAnimStack::Create(document, take->mName.Buffer());
    if (!stack)
        return false;
    // The stack may already exist in the document under this name, in which case it is reused.
    // Reset is called on it with the take in either case.
    stack->Reset(take);
    // The base layer must exist before any channel is read: ReadChannelCurves takes the layer at
    // index 0 and skips the channel without it. MergeObjectLayers is also given this layer.
    mCurrentLayer = stack->GetSrcObject<ZevAnimLayer>(0);
    if (!mCurrentLayer) {
        mCurrentLayer = ZevAnimLayer::Create(document, "Layer0");
        if (!mCurrentLayer)
            return false;
        stack->ConnectMember(mCurrentLayer);
    }

    // The status is copied before anything below can overwrite it, for the restore at the end of
    // the method.
    const ZevStatus before = *mStatus;
    ZevStreamFieldFile& file = *mFieldFile;
    bool read = false;
    bool result = true;
    if (file.FieldGetInstanceCount("FileName") > 0) {
        const ZevString fileName(file.FieldReadNamedString("FileName", ""));
        if (!Zev6TakeFileNameStaysInside(fileName.Buffer())) {
            // Refused: the take is read from this file's block instead.
            mStatus->SetCode(ZevStatus::kInvalidParameter, "Take file name %s leaves the file's folder",
                             fileName.Buffer());
        } else {
            const std::string path = file.GetFullFilePath(fileName.Buffer());
            std::error_code error;
            // The error_code overload reports a failed lookup as false and does not throw, so an
            // unreadable path is handled like a missing file.
            if (std::filesystem::is_regular_file(path, error)) {
                ZevStatus takeStatus;
                ZevStreamFieldFile takeFile(false, &takeStatus);
                if (takeFile.OpenAuxiliaryFile(path.c_str())) {
                    result = ReadTakeContent(takeFile, document, stack, take);
                    takeFile.Close();
                    // Set even when the content could not be read. Once the take file has opened,
                    // a failure is final and the main file's block is not tried in its place.
                    read = true;
                } else {
                    *mStatus = takeStatus;
                    result = false;
                }
            } else if (!file.IsVersion2000OrLater()) {
                // Only a main file from before version 2000 treats a missing take file as an
                // error. A later one leaves both flags as they are, so the fallback below runs.
                mStatus->SetCode(ZevStatus::kUnknownError, "Unable to open file %s", path.c_str());
                result = false;
            }
            // A take file that is not there is forgiven: the take block
            // of this file holds the take.
        }
    }
    if (!read && result) {
        // The "FileName" lookup has already searched this block, so reading is set back to its
        // start before the content is looked for.
        file.FieldReadRewind();
        result = ReadTakeContent(file, document, stack, take);
        read = true;
    }
    if (read && result) {
        // The offset must be applied before the span is taken from the stack, so that the stored
        // span already includes the shift.
        ApplyTakeOffset(document, stack, take->mImportOffsetType, take->mImportOffset);
        // The take is stored on the document afterwards: it keeps the span.
        take->mLocalTimeSpan = stack->GetLocalTimeSpan();
    }
    // An invalid-file status set before this take outlasts whatever the take reported, so the
    // earlier and graver error still reaches the caller.
    if (before.GetCode() == ZevStatus::kInvalidFile)
        *mStatus = before;
    return result;
}

void Zev6FileReader::ReadLayerNames(ZevStreamFieldFile& file, ZevTakeInfo* take)
{
    if (!take || !file.FieldReadBegin("LayerNames"))
        return;
    if (file.FieldReadBlockBegin()) {
        file.FieldReadNamedInt("Version", 0);
        while (file.FieldReadBegin("LN")) {
            // The values of an "LN" field come in order: id first, then name. Reading them the
            // other way round would take the wrong value for each.
            const int id = file.FieldReadInt();
            const ZevString name(file.FieldReadString());
            take->AddLayerInfo(name.Buffer(), id);
            file.FieldReadEnd();
        }
        // A block without "CurrentLayer" sets -1, which is no valid layer position.
        take->mCurrentLayer = file.FieldReadNamedInt("CurrentLayer", -1);
        file.FieldReadBlockEnd();
    }
    file.FieldReadEnd();
}

// Reads the warps into two tables: mCurveNodes keeps the older curve nodes, which channels refer
// to, and timeWarpSet is given to RegisterTimeWarp for the take's own warps. TransferCurves later
// goes from one to the other by key, so both must be filled before any channel is read.
void Zev6FileReader::ReadTimeWarps(ZevStreamFieldFile& file, ZevSortedPointerMap* timeWarpSet, ZevDocument* document)
{
    if (!timeWarpSet || !file.FieldReadBegin("TimeWarps"))
        return;
    ZevScene* scene = ZevScene::Cast(document);
    if (scene && file.FieldReadBlockBegin()) {
        file.FieldReadNamedInt("Version", 0);
        while (file.FieldReadBegin("TW")) {
            const int id = file.FieldReadInt();
            if (file.FieldReadBlockBegin()) {
                KFCurveNode* node = KFCurveNode::ZevRetrieveRoot(&file, false, false);
                // One warp per id: a repeated id keeps the first.
                if (node && mCurveNodes.Find(KFCurveNodeTimeWarpRegistry::KeyOf(id))) {
                    // The node from ZevRetrieveRoot is not in any table yet, so a duplicate has to
                    // be destroyed here or nothing would free it.
                    KFCurveNode::Destroy(node);
                } else if (node) {
                    RegisterTimeWarp(id, node, mCurveNodes, *timeWarpSet, scene);
                    // The table holds the node as channels do.
                    node->AddLink();
                }
                file.FieldReadBlockEnd();
            }
            file.FieldReadEnd();
        }
        file.FieldReadBlockEnd();
    }
    file.FieldReadEnd();
}

// The switcher a take's switcher entry animates: the file's own switcher
// (its last, as the scene keeps the last one read) is handed to the scene
// only after the takes are read, so it comes before the scene's current one.
ZevNode* Zev6FileReader::TakeSwitcherNode(ZevScene& scene) const
{
    // The list is walked from the back, so the first hit is the last switcher node that was read.
    for (auto node = mModelList.rbegin(); node != mModelList.rend(); ++node)
        if ((*node)->GetCameraSwitcher())
            return *node;
    ZevCameraSwitcher* switcher = scene.GlobalCameraSettings().GetCameraSwitcher();
    return switcher ? switcher->GetNode() : nullptr;
}

// The order matters: layer names, then time warps, then the objects whose channels refer to those
// warps, and last the release of the warp nodes. The file may be the main one or a separate take
// file, so fields are read through the parameter and not through mFieldFile.
bool Zev6FileReader::ReadTakeContent(ZevStreamFieldFile& file, ZevDocument* document, ZevAnimStack* stack,
                                     ZevTakeInfo* take)
{
    ZevScene* scene = ZevScene::Cast(document);
    if (!scene || !stack || !take)
        return false;
    ReadLayerNames(file, take);

    // The warp set is looked up by the take's import name and reused if the scene already has one;
    // otherwise it is added. When neither works the map is null, ReadTimeWarps returns at once,
    // and the curves are read without warps.
    ZevScene::TimeWarpSet* warps = scene->GetTakeTimeWarpSet(take->mImportName.Buffer());
    if (!warps)
        warps = scene->AddTakeTimeWarpSet(take->mImportName.Buffer());
    mTakeTimeWarps = warps ? &warps->map : nullptr;
    // The table is emptied first because warp ids count within one take: an entry left from
    // another take would make the same id look like a duplicate.
    mCurveNodes.Clear();
    ReadTimeWarps(file, mTakeTimeWarps, document);
    // The table is set on the KFCurveNode class and not on one node, so it applies to all curve
    // nodes read from here on. It has to be in place before the channels are read and withdrawn
    // before its entries are released.
    KFCurveNode::SetTimeWarpSet(&mCurveNodes);

    ZevDocumentInfo* info = document->GetDocumentInfo();
    // Only a document info that has no thumbnail yet takes one, so the first one found is kept
    // across takes.
    if (info && !info->GetSceneThumbnail()) {
        ZevStreamFieldFile* own = mFieldFile;
        // ReadThumbnail reads from mFieldFile, so the member points to the take's file for this
        // call only. It must be put back, since the rest of the reader still works on the main
        // file.
        mFieldFile = &file;
        if (ZevThumbnail* thumbnail = ReadThumbnail())
            info->SetSceneThumbnail(thumbnail);
        mFieldFile = own;
    }

    const bool merge = Zev7OptionBool(mIOSettings, "Import|AdvOptGrp|FileFormat|Zev|Merge_Layer_and_Timewarp", false);
    ZevNode* switcherNode = TakeSwitcherNode(*scene);
    const auto readObjects = [&](const char* field) {
        // Each pass opens the next field of this name until none is left. An entry with no usable
        // object is closed without reading its block, so one unknown name does not stop the rest.
        while (file.FieldReadBegin(field)) {
            const std::string fullName = file.FieldReadString();
            ZevObject* object = nullptr;
            if (fullName == "Camera Switcher" || fullName == "Model::Camera Switcher") {
                object = switcherNode;
            } else {
                object = FindReadObject(fullName.c_str());
                // Names with one of these parts may refer to an object of any class; other names
                // must lead to a node. A "Video::" entry whose object is found but is no node is
                // therefore skipped.
                const bool anyClass = fullName.find("Constraint::") != std::string::npos ||
                                      fullName.find("GenericNode::") != std::string::npos ||
                                      fullName.find("Texture::") != std::string::npos ||
                                      fullName.find("Material::") != std::string::npos;
                if (!anyClass && !ZevNode::Cast(object))
                    object = nullptr;
            }
            if (object && file.FieldReadBlockBegin()) {
                ReadChannels(file, object, stack, false);
                file.FieldReadBlockEnd();
                // Merging comes after all channels of the object are read, because it works on the
                // layers that ReadChannels has just filled.
                if (merge)
                    MergeObjectLayers(object, mCurrentLayer);
            }
            file.FieldReadEnd();
        }
    };
    // The fixed names go first, then the remaining registered types. The two lists share no name.
    for (const char* field : kZev6TakeObjectFields)
        readObjects(field);
    for (const std::string& field : Zev6RegisteredTakeFields())
        readObjects(field.c_str());

    // Withdrawn before the release below, so that KFCurveNode does not go on pointing at a table
    // whose nodes may be gone.
    KFCurveNode::SetTimeWarpSet(nullptr);
    // Gives back the link taken in ReadTimeWarps for each entry. The table is cleared only
    // afterwards, since the loop still needs its pointers.
    for (int i = 0; i < mCurveNodes.GetCount(); ++i)
        KFCurveNode::ReleaseLink(static_cast<KFCurveNode*>(mCurveNodes.GetAt(i)));
    mCurveNodes.Clear();
    mTakeTimeWarps = nullptr;
    return true;
}

// Walks the channels of one object and calls itself once for the "Transform" group. The flag stops
// deeper nesting: a channel called "Transform" inside the group is treated as an ordinary property
// name.
void Zev6FileReader::ReadChannels(ZevStreamFieldFile& file, ZevObject* object, ZevAnimStack* stack, bool inTransform)
{
    if (!object)
        return;
    ZevNode* node = ZevNode::Cast(object);
    while (file.FieldReadBegin("Channel")) {
        const std::string name = file.FieldReadString();
        // "Transform" groups the local transforms, and only at the top.
        if (name == "Transform" && !inTransform) {
            if (file.FieldReadBlockBegin()) {
                ReadChannels(file, object, stack, true);
                file.FieldReadBlockEnd();
            }
        } else {
            std::string propertyName = name;
            // The short names stand for the local transforms only inside the group. A channel "T"
            // at the top level is looked up as a property that is really called "T".
            if (inTransform && name == "T")
                propertyName = "Lcl Translation";
            else if (inTransform && name == "R")
                propertyName = "Lcl Rotation";
            else if (inTransform && name == "S")
                propertyName = "Lcl Scaling";
            // The object is asked first and its node attribute second, so a property present on
            // both is taken from the object. If neither has it, ReadChannelCurves gets an invalid
            // property and returns, and the channel is skipped.
            ZevProperty property = object->FindProperty(propertyName.c_str(), true);
            if (!property.IsValid() && node && node->GetNodeAttribute())
                property = node->GetNodeAttribute()->FindProperty(propertyName.c_str(), true);
            ReadChannelCurves(file, property, stack);
        }
        file.FieldReadEnd();
    }
}

// Reads one channel into the older curve-node form borrowed from the base layer's curve node, then
// moves each of its layers into the matching layer of the stack.
void Zev6FileReader::ReadChannelCurves(ZevStreamFieldFile& file, ZevProperty& property, ZevAnimStack* stack)
{
    if (!property.IsValid() || !stack)
        return;
    ZevAnimLayer* base = stack->GetSrcObject<ZevAnimLayer>(0);
    ZevAnimCurveNode* curveNode = base ? property.GetCurveNode(base, true) : nullptr;
    if (!curveNode || curveNode->GetChannelsCount() == 0)
        return;
    // This is the curve node's own older form, not a copy. From here on each path must reach
    // ReleaseKFCurveNode at the end, including the one where the read fails.
    KFCurveNode* older = curveNode->GetKFCurveNode();
    if (!older)
        return;
    if (older->ZevRetrieve(&file, false, false, true)) {
        TransferCurves(older, static_cast<int>(curveNode->GetChannelsCount()), curveNode, mTakeTimeWarps,
                       mCurveNodes);
        ZevDocument* document = ZevCast<ZevDocument>(stack->GetDocument());
        // Position 0 is the base layer, already handled above. A channel with two further layers
        // fills positions 1 and 2, and Zev6StackLayer makes those the stack lacks.
        int position = 1;
        for (KFCurveNode* layerNode = older->GetNextLayer(); layerNode && document;
             layerNode = layerNode->GetNextLayer(), ++position) {
            ZevAnimLayer* layer = Zev6StackLayer(stack, document, position);
            ZevAnimCurveNode* layerCurveNode = layer ? property.GetCurveNode(layer, true) : nullptr;
            // A layer that could not be made is passed over; the loop still advances both the node
            // and the position, so later layers keep their places.
            if (layerCurveNode)
                TransferCurves(layerNode, static_cast<int>(layerCurveNode->GetChannelsCount()), layerCurveNode,
                               mTakeTimeWarps, mCurveNodes);
        }
    }
    // Released last, because the loop above still follows the chain of layers that starts at this
    // node.
    curveNode->ReleaseKFCurveNode();
}

// Moves values, extrapolation settings and keys from an older node into the animation curves of
// one layer, and connects the time warp that the older node uses.
void Zev6FileReader::TransferCurves(KFCurveNode* older, int channelCount, ZevAnimCurveNode* curveNode,
                                    ZevSortedPointerMap* takeTimeWarps, ZevSortedPointerMap& timeWarpTable)
{
    if (!older || !curveNode || channelCount < 1)
        return;
    // A single channel keeps its curve on the node itself; several channels keep one per child.
    // With three channels and two children only two are moved, and the third channel is left
    // alone.
    const int count = channelCount == 1 ? 1 : std::min(channelCount, older->GetChildCount());
    if (KFCurveNode* warp = older->GetTimeWarp(); warp && takeTimeWarps) {
        // The older node knows its warp only by pointer, so the table is searched by value to get
        // the key. The same key then finds the warp object in the take's set.
        for (int i = 0; i < timeWarpTable.GetCount(); ++i) {
            uint64_t key = 0;
            if (timeWarpTable.GetAt(i, &key) != warp)
                continue;
            auto* warpCurve = static_cast<ZevObject*>(takeTimeWarps->Find(key));
            ZevProperty& root = curveNode->GetRootProperty();
            // The connection test keeps the same warp from being attached twice when the curve
            // node already has it.
            if (warpCurve && !root.IsConnectedSrcObject(warpCurve))
                root.ConnectSrcObject(warpCurve);
            break;
        }
    }
    for (int i = 0; i < count; ++i) {
        KFCurveNode* holder = channelCount == 1 ? older : older->GetChild(i);
        KFCurve* keys = holder ? holder->GetCurve() : nullptr;
        if (!keys)
            continue;
        // Read before the curve is touched: an animation curve pushes its
        // own settings into the keys it wraps.
        const int preMode = keys->GetPreExtrapolation();
        const int preCount = keys->GetPreRepetition();
        const int postMode = keys->GetPostExtrapolation();
        const int postCount = keys->GetPostRepetition();
        const float value = keys->GetValue();
        const unsigned int channel = static_cast<unsigned int>(i);
        // The value is set even for a channel without keys, so a constant channel still gets its
        // value though no curve is made for it.
        curveNode->SetChannelValue(i, value);
        ZevAnimCurve* curve = curveNode->GetCurve(channel);
        // A missing curve is created only when there are keys to hold. One that already exists is
        // updated even if the older curve has none.
        if (!curve && keys->KeyGetCount() > 0)
            curve = curveNode->CreateCurve(curveNode->GetName(), channel);
        if (!curve)
            continue;
        // The settings saved above are applied before the keys are copied, so the curve has the
        // values from the record and not its own.
        curve->SetPreExtrapolationType(preMode);
        curve->SetPreRepetitionCount(preCount);
        curve->SetPostExtrapolationType(postMode);
        curve->SetPostRepetitionCount(postCount);
        // The keys were read into the curve itself when the node lent it.
        CopyCurveInto(curve, AnimCurveRef::FromKFCurve(keys));
    }
}

bool Zev6FileReader::ApplyTakeOffset(ZevDocument* document, ZevAnimStack* stack, int offsetType, ZevTime offset)
{
    return Zev7ApplyTakeImportOffset(document, stack, offsetType, offset);
}
