// Animation records on writing (stacks, layers, curve nodes, curves with
// their keys, audio layers), scene references and the scene information.

#include "scene/animation/zev_anim_curve.h"
#include "scene/animation/zev_anim_curve_node.h"
#include "scene/animation/zev_anim_layer.h"
#include "scene/animation/zev_anim_stack.h"
#include "scene/core/zev_string.h"
#include "scene/formats/zev7/zev7_file_writer.h"
#include "scene/formats/zev7/zev7_record_contents.h"
#include "scene/formats/zev7/zev7_write_state.h"
#include "scene/io/zevfile/zev_stream_field_file.h"
#include "scene/model/zev_document_info.h"
#include "scene/model/zev_media_clip.h"
#include "scene/model/zev_scene.h"
#include "scene/model/zev_scene_reference.h"

namespace {

// Both of these tangent bits at once cannot be stored in key version 4007.
constexpr uint32_t kZev7NewTangentBits = 0x6000;
// The whole tangent mode given to a key that had both new bits, set along with explicit left and
// right slopes.
constexpr uint32_t kZev7UserTangent = 0x400;
// WriteAnimationCurve compares this for equality, so 201100 alone takes the legacy key form. The
// thumbnail limit below is an upper bound that includes its own value.
constexpr int kZev7LastLegacyKeyExport = 201100;
constexpr int kZev7LastStackThumbnailExport = 201400;

// Tells WriteAnimationCurve whether the legacy form needs a converted copy. Both bits must be set
// in one key: 0x6400 counts, while 0x2400 or 0x4400 does not. A curve without keys gives false.
bool Zev7HasNewTangentKey(const ZevAnimCurve& curve)
{
    for (int i = 0; i < curve.KeyGetCount(); ++i)
        if ((curve.KeyGetTangentMode(i, true) & kZev7NewTangentBits) == kZev7NewTangentBits)
            return true;
    return false;
}

} // namespace

bool Zev7FileWriter::WriteAnimationStack(ZevAnimStack* stack)
{
    // When the header is refused nothing has been opened, so returning here needs no closing
    // calls. After a successful header the record's field is open, and the FieldWriteEnd at the
    // bottom closes it.
    if (!stack || !WriteObjectHeader(stack, "AnimationStack"))
        return false;
    ZevStreamFieldFile& file = *mState->fieldFile;
    file.FieldWriteBlockBegin();
    WriteObjectPropertiesReportingProgress(stack);
    // Older files carried the scene's thumbnail in every stack.
    const ZevDocumentInfo* info = mState->scene ? mState->scene->GetDocumentInfo() : nullptr;
    ZevThumbnail* thumbnail = info ? info->GetSceneThumbnail() : nullptr;
    // An export to 201400 still gets the thumbnail; any later one does not. Its properties and
    // block go inside the stack's own block, after the stack's properties.
    if (thumbnail && GetExportVersionNumber() <= kZev7LastStackThumbnailExport) {
        WriteObjectPropertiesReportingProgress(thumbnail);
        WriteThumbnailBlock(thumbnail);
    }
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
    return true;
}

bool Zev7FileWriter::WriteAnimationLayer(ZevAnimLayer* layer)
{
    return WritePropertiesOnlyRecord(layer);
}

bool Zev7FileWriter::WriteAnimationCurveNode(ZevAnimCurveNode* curveNode)
{
    return WritePropertiesOnlyRecord(curveNode);
}

bool Zev7FileWriter::WriteAudioLayer(ZevAudioLayer* layer)
{
    return WritePropertiesOnlyRecord(layer);
}

bool Zev7FileWriter::WriteSceneReference(ZevSceneReference* reference)
{
    return WriteVersionedPropertiesRecord(reference, "SceneReference", "Version");
}

bool Zev7FileWriter::WriteAnimationCurve(ZevAnimCurve* curve)
{
    // A null curve is a failure, whereas a curve without keys, tested next, counts as success so
    // that the caller does not take it for an error.
    if (!curve)
        return false;
    // A curve without keys has no record.
    if (curve->KeyGetCount() == 0)
        return true;
    if (!WriteObjectHeader(curve, "AnimationCurve"))
        return false;
    ZevStreamFieldFile& file = *mState->fieldFile;
    file.FieldWriteBlockBegin();
    WriteObjectPropertiesReportingProgress(curve);
    // The second argument of Store selects the legacy key form. It is true on both 201100 paths,
    // with the curve itself or with its converted copy, and false for other versions.
    if (GetExportVersionNumber() != kZev7LastLegacyKeyExport) {
        curve->Store(&file, false);
    } else if (!Zev7HasNewTangentKey(*curve)) {
        curve->Store(&file, true);
    } else {
        // The keys that version cannot hold go out as user tangents with
        // the slopes the curve has there; the scene's curve stays as it is.
        ZevObject* scene = curve->GetScene();
        // The copy is made in the curve's scene when there is one, else directly in the manager.
        // It exists only until its keys are stored.
        ZevAnimCurve* copy =
            scene ? ZevAnimCurve::Create(scene, curve->GetName()) : ZevAnimCurve::Create(mManager, curve->GetName());
        if (copy) {
            copy->CopyFrom(*curve, true);
            for (int i = 0; i < copy->KeyGetCount(); ++i) {
                if ((copy->KeyGetTangentMode(i, true) & kZev7NewTangentBits) != kZev7NewTangentBits)
                    continue;
                const ZevTime time = copy->KeyGetTime(i);
                // The slopes come from the untouched curve and not from the copy, whose earlier
                // keys may already have been converted. Reading them from the copy would let one
                // conversion influence the next.
                const float left = curve->EvaluateLeftDerivative(time);
                const float right = curve->EvaluateRightDerivative(time);
                // The mode is replaced and not combined: a key with 0x6008 ends as 0x400, so
                // neither of the two new bits reaches the legacy form.
                copy->KeySetTangentMode(i, kZev7UserTangent);
                copy->KeySetLeftDerivative(i, left);
                copy->KeySetRightDerivative(i, right);
            }
            copy->Store(&file, true);
            // The copy is destroyed as soon as its keys are stored, otherwise each such export
            // would leave an extra curve in the scene or manager.
            copy->Destroy();
        }
    }
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
    return true;
}

// The thumbnail block and the properties come in as callbacks, so this function needs no
// Zev7FileWriter. It writes the complete record, opening and closing every field and block itself.
void Zev7WriteSceneInfoRecord(ZevStreamFieldFile& file, ZevDocumentInfo& info,
                              const std::function<void(ZevThumbnail*)>& thumbnailBlock,
                              const Zev7RecordPropertiesWriter& properties)
{
    file.FieldWriteBegin("SceneInfo");
    file.FieldWriteString("SceneInfo::GlobalInfo");
    file.FieldWriteString("UserData");
    file.FieldWriteBlockBegin();
    file.FieldWriteNamedString("Type", "UserData");
    file.FieldWriteNamedInt("Version", 100);
    // The callback receives whatever the info holds, null included, so it must cope with an info
    // that has no thumbnail.
    thumbnailBlock(info.GetSceneThumbnail());
    file.FieldWriteBegin("MetaData");
    file.FieldWriteBlockBegin();
    file.FieldWriteNamedInt("Version", 100);
    file.FieldWriteNamedString("Title", info.mTitle.Buffer());
    file.FieldWriteNamedString("Subject", info.mSubject.Buffer());
    file.FieldWriteNamedString("Author", info.mAuthor.Buffer());
    file.FieldWriteNamedString("Keywords", info.mKeywords.Buffer());
    file.FieldWriteNamedString("Revision", info.mRevision.Buffer());
    file.FieldWriteNamedString("Comment", info.mComment.Buffer());
    // MetaData is closed before the properties are written, so they land in the SceneInfo block
    // beside it and not inside it.
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
    properties(&info);
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
}

bool Zev7FileWriter::WriteSceneInfo(ZevDocumentInfo* info)
{
    if (!info)
        return false;
    // Both lambdas capture this writer and are called only while the record is being written, so
    // the capture cannot outlive it.
    Zev7WriteSceneInfoRecord(
        *mState->fieldFile, *info, [this](ZevThumbnail* thumbnail) { WriteThumbnailBlock(thumbnail); },
        [this](ZevObject* object) { WriteObjectPropertiesReportingProgress(object); });
    return true;
}
