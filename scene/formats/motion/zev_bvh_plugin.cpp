#include "scene/formats/motion/zev_bvh_plugin.h"

#include "scene/animation/zev_limits_utilities.h"
#include "scene/core/zev_affine_matrix.h"
#include "scene/core/zev_path.h"
#include "scene/core/zev_status.h"
#include "scene/formats/export/held_transform_values.h"
#include "scene/formats/export/scene_document.h"
#include "scene/formats/motion/zev_bvh_file.h"
#include "scene/formats/motion/zev_end_site.h"
#include "scene/formats/motion/zev_motion_export_range.h"
#include "scene/formats/motion/zev_motion_options.h"
#include "scene/io/zev_io_format_creators.h"
#include "scene/io/zev_io_settings.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"

namespace {

constexpr const char kBvhImportReference[] = "Import|AdvOptGrp|FileFormat|Biovision_BVH|MotionCreateReferenceNode";
constexpr const char kBvhExportTranslation[] = "Export|AdvOptGrp|FileFormat|Biovision_BVH|MotionTranslation";

// The offset of a joint whose position channels are written: the default
// translation its translation limits keep (a read BVH file's offset, whose
// position channels replace it), else its rest pose's. A joint written
// without them stands at its rest pose's translation.
ZevVector4 BvhJointOffset(ZevNode* node, const ZevVector4& rest, bool positionChannels)
{
    ZevLimitsUtilities limits(node);
    if (!positionChannels || limits.GetAuto(ZevLimitsUtilities::eTranslation))
        return rest;
    ZevVector4 offset = limits.GetDefault(ZevLimitsUtilities::eTranslation);
    offset[3] = rest[3];
    return offset;
}

// The rest values of a node, or one sample of its motion.
ZevAffineMatrix BvhNodeTransform(ZevNode* node, bool global, const ZevTime& time)
{
    return global ? node->EvaluateGlobalTransform(time) : node->EvaluateLocalTransform(time);
}

} // namespace

BvhFileReader::BvhFileReader(ZevManager& manager, int id, ZevStatus& status)
    : ZevSkeletonFileReader(manager, id, status)
{
}

ZevFileReader* BvhFileReader::Create(const ZevReaderCreation& creation)
{
    return new BvhFileReader(creation.manager, creation.id, creation.status);
}

ZevMotionTextFile* BvhFileReader::NewDocument()
{
    ZevBvhFile* file = new ZevBvhFile();
    file->SetIOSettings(GetIOSettings());
    return file;
}

ZevBvhFile& BvhFileReader::Document()
{
    return *static_cast<ZevBvhFile*>(mDocument);
}

bool BvhFileReader::GetReadOptions(bool)
{
    if (!mDocument)
        return Fail("File not opened");
    if (mIOSettings)
        mIOSettings->GetImportInfo().Reset(0);
    if (!Document().ReadFrameInfo())
        return FailCorrupted();
    return true;
}

bool BvhFileReader::Read(ZevDocument* document)
{
    ZevScene* scene = BeginRead(document);
    if (!scene)
        return false;
    ZevBvhFile& file = Document();
    if (!file.ReadHierarchy())
        return FailCorrupted();
    const ZevString takeName = ZevPathUtils::GetFileName(mFileName.Buffer(), false);
    const bool referenceNode = zev_motion_options::GetBool(mIOSettings, kBvhImportReference, true);
    ZevNode* parent = ReferenceParent(*scene, referenceNode, "BVH:reference");
    if (!parent || !file.BuildScene(*mManager, *scene, *parent, takeName.Buffer()))
        return FailCorrupted();
    if (!HasUniqueNames(parent) || !file.ReadMotion())
        return FailCorrupted();
    MarkExportRoot(file.GetJoints().GetCount() > 0 ? file.GetJoints()[0]->node : nullptr);
    StoreTake(*scene, takeName.Buffer());
    // What was read otherwise than the header said goes with the success.
    if (!file.GetReport().IsEmpty())
        mStatus->SetCode(ZevStatus::kSuccess, "%s", file.GetReport().Buffer());
    return true;
}

BvhFileWriter::BvhFileWriter(ZevManager& manager, int id, ZevStatus& status)
    : ZevSkeletonFileWriter(manager, id, status)
{
}

ZevFileWriter* BvhFileWriter::Create(const ZevWriterCreation& creation)
{
    return new BvhFileWriter(creation.manager, creation.id, creation.status);
}

ZevMotionTextFile* BvhFileWriter::NewDocument()
{
    ZevBvhFile* file = new ZevBvhFile();
    file->SetIOSettings(GetIOSettings());
    return file;
}

ZevBvhFile& BvhFileWriter::Document()
{
    return *static_cast<ZevBvhFile*>(mDocument);
}

bool BvhFileWriter::GetWriteOptions()
{
    if (!mIOSettings)
        return true;
    mIOSettings->GetExportInfo().Reset(1);
    mIOSettings->SetBoolProp(kBvhExportTranslation, false);
    mIOSettings->SetBoolProp(zev_motion_options::kExportFromGlobalPosition, false);
    return true;
}

bool BvhFileWriter::Write(ZevDocument* document)
{
    ZevScene* scene = ZevSceneOfDocument(document, *mStatus);
    if (!scene)
        return false;
    PreprocessScene(*scene);
    if (!mDocument)
        return Fail("File not opened");
    mRoot = FindRootNode(*scene);
    if (!mRoot)
        return FailWithoutRoot(*scene);
    ZevString spaces = "Spaces are not allowed in BVH node names:";
    if (!CheckSpaceInNodeNames(mRoot, spaces))
        return FailBlankNames(*mRoot, "BVH");

    ZevString takeRefusal;
    if (!ZevChooseMotionTake(*scene, takeRefusal))
        return Fail(takeRefusal.Buffer());
    // Rest poses read from the properties stand where the take holds
    // each still channel.
    const ZevHeldTransformValues held(*scene);
    mGlobalPosition = false;
    const bool noTranslation = !zev_motion_options::GetBool(mIOSettings, kBvhExportTranslation, true);
    if (zev_motion_options::GetBool(mIOSettings, zev_motion_options::kExportFromGlobalPosition, true))
        mGlobalPosition = true;
    // Offsets and frames come from the evaluated transforms, pivots,
    // offsets and pre- and post-rotations included: baking them into the
    // animation first counted a rotation offset twice (a skeleton read from
    // ASF, AMC or HTR came back with every offset doubled).

    // Each joint its own name in the file (the end sites are named by the
    // reader after their joint).
    std::vector<ZevNode*> joints;
    mRoot->VisitSubtree([this, &joints](ZevNode* node) {
        if (!IsEndSite(node))
            joints.push_back(node);
    });
    NameJointsForFile(joints, &ZevBvhFile::NameAsWritten);
    const ZevVector4 unit(1.0, 1.0, 1.0, 1.0);
    WriteHierarchy(mRoot, 0, noTranslation, true, unit);
    const FrameTiming timing = ExportFrameTiming(*scene);
    ZevBvhFile& file = Document();
    file.WriteMotionHeader(timing.count, timing.step.GetSeconds());
    ZevTime time = timing.start;
    for (int frame = 0; frame < timing.count; ++frame) {
        file.BeginFrame();
        WriteFrame(mRoot, time, noTranslation, true, unit);
        time += timing.step;
        file.EndFrame();
    }
    ZevNode& root = *mRoot;
    mRoot = nullptr;
    PostprocessScene(*scene);
    if (!FinishWrite())
        return false;
    NoteLeftOut(*scene, root, "one skeleton and its motion", true);
    NoteRenamedJoints();
    return true;
}

bool BvhFileWriter::HasPositionChannels(ZevNode* node, bool noTranslation) const
{
    // The root always has them; another joint where the translation option
    // asks and the scene moves its translation (a curve node holds it).
    return node == mRoot || (!noTranslation && node->LclTranslation.GetCurveNode(false) != nullptr);
}

bool BvhFileWriter::IsEndSite(ZevNode* node)
{
    if (node->GetChildCount() != 0)
        return false;
    ZevNode* parent = node->GetParent();
    if (parent && parent->GetChildCount() != 1)
        return false;
    // A joint is written as one, with an end site beyond it when it is a
    // leaf, unless a reader made it of a file's end site.
    return !node->GetSkeleton() || ZevIsEndSiteNode(*node);
}

void BvhFileWriter::WriteHierarchy(ZevNode* node, int depth, bool noTranslation, bool convert,
                                   const ZevVector4& parentScaling)
{
    ZevVector4 offset(0.0, 0.0, 0.0, 0.0);
    ZevVector4 scaling(0.0, 0.0, 0.0, 0.0);
    if (node->GetScene()) {
        const ZevAffineMatrix rest =
            BvhNodeTransform(node, node == mRoot && mGlobalPosition, ZevTime(ZevTime::kInfinite));
        offset = BvhJointOffset(node, rest.GetTranslation(), HasPositionChannels(node, noTranslation));
        scaling = rest.GetScaling();
    }
    offset *= parentScaling;
    scaling *= parentScaling;
    ZevBvhFile& file = Document();
    if (IsEndSite(node)) {
        file.WriteEndSite(offset, depth);
        return;
    }
    file.WriteJointHeader(NameInFile(*node), node == mRoot, offset, depth, !HasPositionChannels(node, noTranslation),
                          convert);
    if (node->GetChildCount() > 0) {
        for (int i = 0; i < node->GetChildCount(); ++i)
            WriteHierarchy(node->GetChild(i), depth + 1, noTranslation, convert, scaling);
    } else {
        // A leaf joint ends in a site along its end rotation.
        ZevLimitsUtilities limits(node);
        limits.UpdateAutomatic(node);
        ZevAffineMatrix endRotation;
        endRotation.SetRotation(limits.GetRotationAxis());
        ZevVector4 endOffset = endRotation.GetRow(0);
        endOffset *= limits.GetAxisLength();
        endOffset *= scaling;
        file.WriteEndSite(endOffset, depth + 1);
    }
    file.WriteJointEnd(depth);
}

void BvhFileWriter::WriteFrame(ZevNode* node, const ZevTime& time, bool noTranslation, bool convert,
                               const ZevVector4& parentScaling)
{
    if (IsEndSite(node))
        return;
    const ZevAffineMatrix sample = BvhNodeTransform(node, node == mRoot && mGlobalPosition, time);
    ZevVector4 translation = sample.GetTranslation();
    ZevVector4 scaling = sample.GetScaling();
    ZevVector4 rotation = sample.GetRotation();
    translation *= parentScaling;
    scaling *= parentScaling;
    if (convert) {
        ZevAffineMatrix turn;
        turn.SetRotation(rotation);
        rotation = turn.GetEulerRotation(eZevEulerYXZ);
    }
    Document().WriteFrameValues(node == mRoot, translation, rotation, !HasPositionChannels(node, noTranslation), convert);
    for (int i = 0; i < node->GetChildCount(); ++i)
        WriteFrame(node->GetChild(i), time, noTranslation, convert, scaling);
}
