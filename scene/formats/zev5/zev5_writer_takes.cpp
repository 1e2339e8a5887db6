// The "Takes" section: per animation stack, the curve-node channels of
// every model, texture and material in the older curve-node form.

#include "scene/formats/zev5/zev5_writer.h"
#include "scene/formats/zev5/zev5_writer_support.h"

#include "scene/animation/curvenode/kfcurve_node.h"
#include "scene/animation/kfcurve.h"
#include "scene/animation/zev_anim_curve_node.h"
#include "scene/animation/zev_anim_layer.h"
#include "scene/animation/zev_anim_stack.h"
#include "scene/core/zev_array.h"
#include "scene/core/zev_time_span.h"
#include "scene/geometry/zev_geometry.h"
#include "scene/geometry/zev_surface_material.h"
#include "scene/geometry/zev_texture.h"
#include "scene/io/zevfile/zev_stream_field_file.h"
#include "scene/model/zev_camera_switcher.h"
#include "scene/model/zev_document_info.h"
#include "scene/model/zev_global_camera_settings.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"
#include "scene/model/zev_take_info.h"

#include <strings.h>

#include <utility>
#include <vector>

namespace {

bool Zev5WriteSpanIsZero(const ZevTimeSpan& span)
{
    // Both ends have to be 0. A span from 5 to 5 is empty but not zero, so Zev5FillZeroTakeSpans
    // leaves it as it is.
    return span.GetStart().Get() == 0 && span.GetStop().Get() == 0;
}

void Zev5WriteSectionComment(ZevStreamFieldFile& file, const char* title)
{
    file.WriteComment(title);
    file.WriteComment("----------------------------------------------------");
    file.WriteComment("");
}

// The property's value per channel of its curve node: one double or
// three; empty for any other kind.
std::vector<double> Zev5WritePropertyChannelValues(const ZevProperty& property, unsigned int channels)
{
    // Type and channel count must agree. A double property whose curve node has 3 channels gives
    // an empty list, and HoldPropertyValue then replaces nothing.
    const int type = property.GetPropertyDataType().GetType();
    if (channels == 1 && (type == eZevTypeDouble || type == eZevTypeFloat))
        return {property.Get<double>()};
    if (channels == 3 && type == eZevTypeDouble3) {
        const ZevDouble3 value = property.Get<ZevDouble3>();
        return {value[0], value[1], value[2]};
    }
    return {};
}

// The curve nodes of an object's properties on a layer, converted to the
// older form; released when the list goes.
class Zev5WriteChannelList {
public:
    ~Zev5WriteChannelList()
    {
        // The values go back first, because the curves are reached through the converted nodes
        // that the second loop releases.
        for (const auto& [curve, value] : mReplacedValues)
            curve->SetValue(value);
        for (ZevAnimCurveNode* node : mSources)
            node->ReleaseKFCurveNode();
    }
    void Gather(ZevObject& object, ZevAnimLayer* layer)
    {
        if (!layer)
            return;
        for (ZevProperty property = object.GetFirstProperty(); property.IsValid();
             property = object.GetNextProperty(property)) {
            // Properties without a curve node on this layer are passed over. HoldPropertyValue may
            // use the last converted node only because Add has just returned true and put it
            // there.
            ZevAnimCurveNode* node = property.GetCurveNode(layer, false);
            if (node && Add(*node))
                HoldPropertyValue(property, *node, *mConverted.back());
        }
    }
    bool Add(ZevAnimCurveNode& node)
    {
        // A source is recorded only when its conversion succeeded, so the destructor calls release
        // once for each node obtained here. The two lists stay parallel.
        KFCurveNode* converted = node.GetKFCurveNode();
        if (!converted)
            return false;
        mSources.push_back(&node);
        mConverted.push_back(converted);
        return true;
    }
    const std::vector<KFCurveNode*>& Converted() const { return mConverted; }

private:
    // A take's channel value is what a reader gives the property. Where a
    // curve with keys drives the channel its own value plays no part in
    // the scene, and readers of other formats leave it 0: the property's
    // value is written there instead, and put back after the write.
    void HoldPropertyValue(const ZevProperty& property, ZevAnimCurveNode& node, KFCurveNode& converted)
    {
        const unsigned int channels = node.GetChannelsCount();
        const std::vector<double> values = Zev5WritePropertyChannelValues(property, channels);
        for (unsigned int c = 0; c < values.size(); ++c) {
            // A single-channel node carries its curve itself, while a three-channel node has one
            // child per channel, so value c belongs to child c.
            KFCurveNode* holder = channels == 1 ? &converted : converted.GetChild(static_cast<int>(c));
            KFCurve* curve = holder ? holder->GetCurve() : nullptr;
            // A curve without keys keeps its own value, since that value is then what the channel
            // stands for.
            if (!curve || curve->KeyGetCount() == 0)
                continue;
            // The old value has to be saved before it is overwritten; the destructor reads it from
            // this list.
            mReplacedValues.emplace_back(curve, curve->GetValue());
            curve->SetValue(static_cast<float>(values[c]));
        }
    }

    // The nodes are not owned as objects: the list only owes each one a ReleaseKFCurveNode call. A
    // copy of the list would make that call a second time.
    std::vector<ZevAnimCurveNode*> mSources;
    std::vector<KFCurveNode*> mConverted;
    std::vector<std::pair<KFCurve*, float>> mReplacedValues;
};

} // namespace

ZevAnimStack* Zev5FindTakeStack(const ZevScene& scene, const ZevString& name)
{
    const int count = scene.GetSrcObjectCount<ZevAnimStack>();
    // With duplicate names the first stack wins. Callers must be ready for null.
    for (int i = 0; i < count; ++i) {
        ZevAnimStack* stack = scene.GetSrcObject<ZevAnimStack>(i);
        if (name == stack->GetName())
            return stack;
    }
    return nullptr;
}

ZevTimeSpan Zev5TakeAnimationSpan(ZevScene& scene, ZevAnimStack* stack)
{
    // The span starts inverted, so the first one united replaces both ends. Spans of 10 to 50 and
    // 30 to 90 give 10 to 90. If it is still inverted at the end, nothing was united and the
    // one-second default applies.
    ZevTimeSpan total{ZevTime{ZevTime::kInfinite}, ZevTime{ZevTime::kMinusInfinite}};
    auto unite = [&total](const ZevTimeSpan& span) {
        // An inverted span holds no time, and letting it in could move an end of the total to a
        // time where nothing is animated.
        if (span.GetStart().Get() > span.GetStop().Get())
            return;
        if (span.GetStart().Get() < total.GetStart().Get())
            total.SetStart(span.GetStart());
        if (span.GetStop().Get() > total.GetStop().Get())
            total.SetStop(span.GetStop());
    };
    ZevCameraSwitcher* switcher = scene.GlobalCameraSettings().GetCameraSwitcher();
    ZevNode* switcherNode = switcher ? switcher->GetNode() : nullptr;
    // Shared by both calls below, and read only after the call that filled it has returned true.
    ZevTimeSpan span;
    if (switcherNode && switcherNode->GetAnimationInterval(span, stack))
        unite(span);
    if (scene.GetRootNode() && scene.GetRootNode()->GetAnimationInterval(span, stack))
        unite(span);
    if (total.GetStart().Get() > total.GetStop().Get())
        total.Set(ZevTime(0), ZevTime(ZevTime::kTicksPerSecond));
    return total;
}

ZevTakeInfo* Zev5SelectedTakeInfo(ZevScene& scene, const ZevString& stackName)
{
    ZevTakeInfo* take = scene.GetTakeInfo(stackName);
    if (take)
        return take->mSelect ? take : nullptr;
    // Only a missing take info is created; one that exists but is not selected has already
    // returned null above.
    ZevTakeInfo created;
    created.mName = stackName;
    created.mSelect = true;
    created.mLocalTimeSpan.Set(ZevTime(0), ZevTime(0));
    created.mReferenceTimeSpan.Set(ZevTime(0), ZevTime(0));
    scene.SetTakeInfo(created);
    // The scene's own entry is looked up again instead of returning the local, which ends with
    // this function. Changes made through the returned pointer therefore reach the scene.
    return scene.GetTakeInfo(stackName);
}

void Zev5FillZeroTakeSpans(ZevScene& scene, ZevAnimStack* stack, ZevTakeInfo& take)
{
    const bool localZero = Zev5WriteSpanIsZero(take.mLocalTimeSpan);
    const bool referenceZero = Zev5WriteSpanIsZero(take.mReferenceTimeSpan);
    if (!localZero && !referenceZero)
        return;
    // The node tree is searched only when a span needs it, and once for both. With a local span of
    // zero and a reference span of 10 to 20, only the local one is replaced.
    const ZevTimeSpan computed = Zev5TakeAnimationSpan(scene, stack);
    if (localZero)
        take.mLocalTimeSpan = computed;
    if (referenceZero)
        take.mReferenceTimeSpan = computed;
}

ZevString Zev5TakeFileName(const ZevString& stackName)
{
    ZevString fileName = stackName;
    fileName += ".tak";
    // A stack called "Walk Cycle" gives "Walk_Cycle.tak". Other characters pass through, and two
    // names that differ only in blank against underscore give the same file name.
    fileName.ReplaceAll(" ", "_");
    fileName.ReplaceAll("\t", "_");
    return fileName;
}

// WriteAnimationChannels hands this number to each channel it stores, so the layout of the file
// decides the curve form throughout the section.
int Zev5SceneWriter::CurveVersion() const { return mFieldFile->IsLegacyLayout() ? 4004 : 4005; }

bool Zev5SceneWriter::WriteTakes(ZevScene& scene)
{
    ZevStreamFieldFile& file = *mFieldFile;
    ZevArray<ZevString*> names;
    // The strings are deleted at the end of the method, so the loop may skip a name with continue
    // but must not return.
    scene.FillAnimStackNameArray(names);
    Zev5WriteSectionComment(file, "Takes and animation section");
    file.FieldWriteBegin("Takes");
    file.FieldWriteBlockBegin();
    file.FieldWriteNamedString("Current", scene.ActiveAnimStackName.Get().Buffer());

    ZevDocumentInfo* info = scene.GetDocumentInfo();
    ZevCameraSwitcher* switcher = scene.GlobalCameraSettings().GetCameraSwitcher();
    ZevNode* switcherNode = switcher ? switcher->GetNode() : nullptr;
    for (int i = 0; i < names.GetCount(); ++i) {
        const ZevString& name = *names[i];
        if (name == "Default")
            continue;
        // A stack that cannot be found or has no layer is skipped whole, so
        // no block is left open.
        ZevAnimStack* stack = Zev5FindTakeStack(scene, name);
        // Only the first layer is taken, so curves on further layers do not reach the file.
        ZevAnimLayer* layer = stack ? stack->GetSrcObject<ZevAnimLayer>(0) : nullptr;
        if (!layer)
            continue;
        // This may add a take info to the scene. It stands before the Take field is begun, so an
        // unselected take leaves nothing half written.
        ZevTakeInfo* take = Zev5SelectedTakeInfo(scene, name);
        if (!take)
            continue;

        // WriteObjectAnimation reads this name to find the shape channels of the take, so it must
        // be set before any object is written. It is cleared after the loop.
        mWritingTake = name;
        file.FieldWriteBegin("Take");
        file.FieldWriteString(name.Buffer());
        file.FieldWriteBlockBegin();
        file.FieldWriteNamedString("FileName", Zev5TakeFileName(name).Buffer());
        // The spans must be filled before they are written below. The take belongs to the scene,
        // so the computed spans remain there after the write.
        Zev5FillZeroTakeSpans(scene, stack, *take);
        file.FieldWriteNamedTimeSpan("LocalTime", take->mLocalTimeSpan.GetStart(), take->mLocalTimeSpan.GetStop());
        file.FieldWriteNamedTimeSpan("ReferenceTime", take->mReferenceTimeSpan.GetStart(),
                                     take->mReferenceTimeSpan.GetStop());
        if (!take->mDescription.IsEmpty())
            file.FieldWriteNamedString("Comments", take->mDescription.Buffer());
        if (info)
            WriteThumbnail(info->GetSceneThumbnail());

        Zev5WriteSectionComment(file, "Models animation");
        if (switcherNode)
            WriteObjectAnimation(*switcherNode, layer, "Model", false);
        // The walk starts with the children of the root, so the root itself gets no Model field.
        if (scene.GetRootNode())
            WriteModelsAnimation(*scene.GetRootNode(), layer);
        Zev5WriteSectionComment(file, "Textures animation");
        for (int t = 0; t < scene.GetTextureCount(); ++t)
            WriteObjectAnimation(*scene.GetTexture(t), layer, "Texture", false);
        Zev5WriteSectionComment(file, "Materials animation");
        // Materials are the only objects written with shininess scaling on.
        for (int m = 0; m < scene.GetMaterialCount(); ++m)
            WriteObjectAnimation(*scene.GetMaterial(m), layer, "Material", true);
        file.FieldWriteBlockEnd();
        file.FieldWriteEnd();
    }
    mWritingTake = ZevString();
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
    ZevArrayDeleteAll(names);
    return true;
}

void Zev5SceneWriter::WriteModelsAnimation(ZevNode& node, ZevAnimLayer* layer)
{
    // Each parent is written before its children, and the recursion goes as deep as the node tree.
    for (int i = 0; i < node.GetChildCount(); ++i) {
        ZevNode* child = node.GetChild(i);
        WriteObjectAnimation(*child, layer, "Model", false);
        WriteModelsAnimation(*child, layer);
    }
}

void Zev5SceneWriter::WriteObjectAnimation(ZevObject& object, ZevAnimLayer* layer, const char* kind,
                                           bool scaleShininess)
{
    ZevStreamFieldFile& file = *mFieldFile;
    // The field is written even when the object has no channels; its block then holds just the
    // version.
    file.FieldWriteBegin(kind);
    file.FieldWriteString(object.GetNameWithPrefix().Buffer());
    // Held values stay in the curves for as long as this list lives. It goes at the end of the
    // method, after the channels are stored and the temporary node is destroyed.
    Zev5WriteChannelList channels;
    channels.Gather(object, layer);
    KFCurveNode* temporary = KFCurveNode::Create("temp", nullptr);
    if (temporary) {
        // The temporary node only refers to its children. They belong to the channel list and the
        // geometry, so destroying it must not take them along.
        temporary->SetChildrenByReference(true);
        for (KFCurveNode* converted : channels.Converted())
            temporary->AddChild(converted);
        // A model carries its geometry's shape animation of the take.
        ZevGeometry* geometry =
            object.GetClassId().Is(ZevNode::ClassId) ? static_cast<ZevNode&>(object).GetGeometry() : nullptr;
        // Objects that are not nodes, such as textures and materials, have no geometry here and
        // get no shape channels.
        const int shapeChannels = geometry ? geometry->GetLegacyShapeChannelCount(mWritingTake.Buffer()) : 0;
        for (int i = 0; i < shapeChannels; ++i)
            temporary->AddChild(geometry->GetLegacyShapeChannel(mWritingTake.Buffer(), i));
        WriteAnimationChannels(*temporary, scaleShininess);
        KFCurveNode::Destroy(temporary);
    }
    file.FieldWriteEnd();
}

void Zev5SceneWriter::WriteAnimationChannels(KFCurveNode& temporary, bool scaleShininess)
{
    ZevStreamFieldFile& file = *mFieldFile;
    file.FieldWriteBlockBegin();
    file.FieldWriteNamedDouble("Version", 1.1);

    // Shininess is stored in percent; the scene's own values are put back
    // exactly afterwards.
    KFCurve* shininess = nullptr;
    std::vector<float> savedValues;
    float savedDefault = 0.0f;
    if (scaleShininess) {
        // The search ends at the first matching child that has a curve; a match without one lets
        // it go on.
        for (int i = 0; i < temporary.GetChildCount() && !shininess; ++i) {
            KFCurveNode* child = temporary.GetChild(i);
            // The scene names the property "ShininessExponent".
            if (child && (strcasecmp(child->GetName(), "Shininess") == 0 ||
                          strcasecmp(child->GetName(), "ShininessExponent") == 0))
                shininess = child->GetCurve();
        }
        if (shininess) {
            // Everything is saved before the scaling. The value saved here may be the one
            // HoldPropertyValue put in, so the restore below returns to that, and the channel list
            // later puts back the curve's original value.
            savedDefault = shininess->GetValue();
            for (int k = 0; k < shininess->KeyGetCount(); ++k)
                savedValues.push_back(shininess->KeyGetValue(k));
            // A key of 0.2 is written as 20. The saved copies are put back afterwards because
            // dividing by 100 could leave a float slightly off.
            shininess->KeyScaleValue(false, 100.0f);
        }
    }
    const int version = CurveVersion();
    // The children must be stored between the scaling above and the restore below, or the file
    // would get the unscaled values.
    for (int i = 0; i < temporary.GetChildCount(); ++i)
        temporary.GetChild(i)->ZevStore(&file, false, true, true, "Channel", true, version);
    if (shininess) {
        shininess->SetValue(savedDefault);
        for (int k = 0; k < shininess->KeyGetCount() && k < static_cast<int>(savedValues.size()); ++k)
            shininess->KeySetValueRaw(k, savedValues[static_cast<size_t>(k)]);
    }
    file.FieldWriteBlockEnd();
}
