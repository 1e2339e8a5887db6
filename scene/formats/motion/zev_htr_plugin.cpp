/*
 * Turns HTR files into limb nodes with keyed curves, and a scene's skeleton back into an HTR file,
 * with ZevHtrFile doing the text work on both sides. Import goes through structure, nodes, frames
 * and rest pose in that order, because each step uses what the one before it left in the document.
 * Export first settles a base position per segment, then samples every frame relative to that
 * base, and writes text only when all samples are there. The segment list is shared by the export
 * steps, and its bases must be set before the first frame is sampled.
 */
#include "scene/formats/motion/zev_htr_plugin.h"

#include "scene/animation/zev_anim_curve.h"
#include "scene/animation/zev_anim_layer.h"
#include "scene/animation/zev_anim_stack.h"
#include "scene/core/zev_affine_matrix.h"
#include "scene/core/zev_matrix.h"
#include "scene/core/zev_object_name.h"
#include "scene/core/zev_path.h"
#include "scene/formats/export/held_transform_values.h"
#include "scene/formats/export/scene_document.h"
#include "scene/formats/motion/zev_end_site.h"
#include "scene/formats/motion/zev_htr_file.h"
#include "scene/formats/motion/zev_motion_export_range.h"
#include "scene/formats/motion/zev_motion_options.h"
#include "scene/io/zev_io_format_creators.h"
#include "scene/io/zev_io_settings.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_pose.h"
#include "scene/model/zev_scene.h"

#include <cmath>

namespace {

constexpr const char kHtrImportReference[] =
    "Import|AdvOptGrp|FileFormat|MotionAnalysis_HTR|MotionCreateReferenceNode";
constexpr const char kHtrImportBaseT[] = "Import|AdvOptGrp|FileFormat|MotionAnalysis_HTR|MotionBaseTInOffset";
constexpr const char kHtrImportBaseR[] = "Import|AdvOptGrp|FileFormat|MotionAnalysis_HTR|MotionBaseRInPrerotation";

} // namespace

HtrFileReader::HtrFileReader(ZevManager& manager, int id, ZevStatus& status)
    : ZevSkeletonFileReader(manager, id, status)
{
}

ZevFileReader* HtrFileReader::Create(const ZevReaderCreation& creation)
{
    return new HtrFileReader(creation.manager, creation.id, creation.status);
}

ZevMotionTextFile* HtrFileReader::NewDocument()
{
    ZevHtrFile* file = new ZevHtrFile();
    file->SetIOSettings(GetIOSettings());
    return file;
}

// The cast holds because NewDocument creates a ZevHtrFile and nothing else. mDocument must be set
// by then; GetReadOptions tests it first.
ZevHtrFile& HtrFileReader::Document()
{
    return *static_cast<ZevHtrFile*>(mDocument);
}

bool HtrFileReader::GetReadOptions(bool)
{
    if (!mDocument)
        return Fail("File not opened");
    if (mIOSettings) {
        mIOSettings->GetImportInfo().Reset(0);
        // Both base options go back to true whenever the options are read, so a choice made for an
        // earlier file does not carry over.
        mIOSettings->SetBoolProp(kHtrImportBaseT, true);
        mIOSettings->SetBoolProp(kHtrImportBaseR, true);
    }
    if (!Document().ReadOptions())
        return FailCorrupted();
    return true;
}

bool HtrFileReader::Read(ZevDocument* document)
{
    ZevScene* scene = BeginRead(document);
    if (!scene)
        return false;
    ZevHtrFile& file = Document();
    // ReadStructure leaves the cursor where the frame blocks begin, and ReadFrames continues from
    // there. BuildScene has to come between them, since it creates the curves that the frames are
    // keyed into.
    if (!file.ReadStructure())
        return FailCorrupted();
    const ZevString takeName = ZevPathUtils::GetFileName(mFileName.Buffer(), false);
    const bool referenceNode = zev_motion_options::GetBool(mIOSettings, kHtrImportReference, true);
    ZevNode* parent = ReferenceParent(*scene, referenceNode, "HTR:reference");
    if (!parent || !file.BuildScene(*mManager, *scene, *parent, takeName.Buffer()))
        return FailCorrupted();
    // Names are checked before any frame is read, because a frame block finds its segment by name
    // and takes the first match.
    if (!HasUniqueNames(parent) || !file.ReadFrames(*parent))
        return FailCorrupted();
    for (int i = 0; i < file.GetSegments().GetCount(); ++i) {
        ZevNode* node = file.GetSegments()[i]->node;
        if (node && node->GetParent() == parent)
            MarkExportRoot(node);
    }
    StoreTake(*scene, takeName.Buffer());
    // The pose is named after the parent node, not the take, since Write looks it up by the name
    // of the node above the skeleton. The result is not used: an import without a rest pose still
    // succeeds.
    file.CreateRestPose(*mManager, *scene, parent->GetName());
    return true;
}

HtrFileWriter::HtrFileWriter(ZevManager& manager, int id, ZevStatus& status)
    : ZevSkeletonFileWriter(manager, id, status)
{
}

HtrFileWriter::~HtrFileWriter()
{
    FreeSegments();
}

ZevFileWriter* HtrFileWriter::Create(const ZevWriterCreation& creation)
{
    return new HtrFileWriter(creation.manager, creation.id, creation.status);
}

ZevMotionTextFile* HtrFileWriter::NewDocument()
{
    ZevHtrFile* file = new ZevHtrFile();
    file->SetIOSettings(GetIOSettings());
    return file;
}

ZevHtrFile& HtrFileWriter::Document()
{
    return *static_cast<ZevHtrFile*>(mDocument);
}

bool HtrFileWriter::GetWriteOptions()
{
    if (mIOSettings) {
        // The option is set to false here, while Write passes true as its fallback, so the two
        // defaults differ.
        mIOSettings->GetExportInfo().Reset(1);
        mIOSettings->SetBoolProp(zev_motion_options::kExportFromGlobalPosition, false);
    }
    return true;
}

// End sites get no line or frame block of their own; SetUpBase turns them into a bone length.
// Counting, gathering and the hierarchy lines share this test, which keeps the announced segment
// count equal to the segments written.
bool HtrFileWriter::IsSegment(ZevNode* node)
{
    return !ZevIsEndSiteNode(*node);
}

int HtrFileWriter::CountSegments(ZevNode* node)
{
    // A node that is no segment cuts off everything below it, just as in GatherSegments and
    // WriteSegmentHierarchy.
    if (!IsSegment(node))
        return 0;
    int count = 1;
    for (int i = 0; i < node->GetChildCount(); ++i)
        count += CountSegments(node->GetChild(i));
    return count;
}

// Overwrites the rotation offset and pre-rotation on the scene's own nodes, so it must run before
// GatherSegments, which derives the bases from them. Nodes that the pose lacks, or holds with a
// matrix that is not local, stay as they are.
void HtrFileWriter::ApplyRestPose(ZevNode* node, ZevPose* pose)
{
    if (!pose || !pose->IsRestPose())
        return;
    node->VisitSubtree([pose](ZevNode* each) {
        const int index = pose->Find(ZevObjectName(each->GetName()), 3);
        if (index < 0 || !pose->IsLocalMatrix(index))
            return;
        const ZevMatrix& matrix = pose->GetMatrix(index);
        each->SetRotationOffset(0, matrix.GetRow(3));
        each->SetPreRotation(0, matrix.ToAffine().GetRotation());
    });
}

// Adds a parent before its children, depth first, which is the order WriteSegmentHierarchy follows
// too.
void HtrFileWriter::GatherSegments(ZevNode* node)
{
    if (!IsSegment(node))
        return;
    SegmentSamples* samples = new SegmentSamples();
    samples->node = node;
    SetUpBase(*samples);
    mSegments.Add(samples);
    for (int i = 0; i < node->GetChildCount(); ++i)
        GatherSegments(node->GetChild(i));
}

// The list owns its samples. Write calls this before gathering and after writing, and the
// destructor once more; on an empty list it does nothing.
void HtrFileWriter::FreeSegments()
{
    for (SegmentSamples* samples : mSegments)
        delete samples;
    mSegments.Clear();
}

namespace {

// The rotation rows of a transform made unit length, translation dropped.
ZevAffineMatrix HtrUnscaled(const ZevAffineMatrix& transform)
{
    ZevAffineMatrix unscaled;
    for (int row = 0; row < 3; ++row) {
        ZevVector4 axis = transform.GetRow(row);
        const double length = axis.Length();
        // A row of zero length stays zero instead of being divided by its length; a row (0, 2, 0)
        // becomes (0, 1, 0).
        if (length > 0.0)
            axis *= 1.0 / length;
        unscaled.SetRow(row, axis);
    }
    return unscaled;
}

} // namespace

namespace {

// The rotation that takes the Y axis (the written bone length axis) onto
// the unit direction, the shortest one; a half turn about X for -Y.
ZevAffineMatrix HtrTurnFromY(const ZevVector4& direction)
{
    // The direction must have unit length, since its Y component is taken directly as the cosine
    // of the turn. For (1, 0, 0), w is (0, 0, -1) and c is 0; the Y row of the result comes out as
    // (1, 0, 0) and the X row as (0, -1, 0).
    const double d[3] = {direction[0], direction[1], direction[2]};
    const double w[3] = {d[2], 0.0, -d[0]}; // Y x d
    const double c = d[1];
    double column[3][3] = {{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}};
    // Near -Y the divisor 1 + c goes to zero and the cross product no longer gives an axis, so the
    // half turn is written out directly.
    if (c < -1.0 + 1e-12) {
        column[1][1] = column[2][2] = -1.0;
    } else {
        // R = I + [w]x + [w]x^2 / (1 + c), R[row][col] acting on columns.
        const double k[3][3] = {{0.0, -w[2], w[1]}, {w[2], 0.0, -w[0]}, {-w[1], w[0], 0.0}};
        double r[3][3];
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) {
                double square = 0.0;
                for (int m = 0; m < 3; ++m)
                    square += k[i][m] * k[m][j];
                r[i][j] = (i == j ? 1.0 : 0.0) + k[i][j] + square / (1.0 + c);
            }
        }
        // A matrix row is the image of one axis: column j of R.
        for (int axis = 0; axis < 3; ++axis) {
            for (int component = 0; component < 3; ++component)
                column[axis][component] = r[component][axis];
        }
    }
    ZevAffineMatrix turn;
    for (int axis = 0; axis < 3; ++axis)
        turn.SetRow(axis, ZevVector4(column[axis][0], column[axis][1], column[axis][2], 0.0));
    return turn;
}

} // namespace

ZevVector4 HtrFileWriter::BaseTranslation(ZevNode* node)
{
    // Offset and local translation are summed, so the base comes out the same whichever of the two
    // the import placed it in. The fourth component is cleared to keep it out of the lengths and
    // differences taken from the result.
    ZevVector4 base = node->GetRotationOffset(0);
    base += ZevToVector4(node->LclTranslation.Get());
    base[3] = 0.0;
    return base;
}

void HtrFileWriter::SetUpBase(SegmentSamples& samples)
{
    ZevNode* node = samples.node;
    samples.baseTranslation = BaseTranslation(node);
    samples.baseRotation = BaseRotation(node);
    // The bone: to the end site of a segment that ends in one, else to its
    // first child segment.
    ZevNode* end = nullptr;
    ZevNode* next = nullptr;
    for (int i = 0; i < node->GetChildCount(); ++i) {
        ZevNode* child = node->GetChild(i);
        if (IsSegment(child))
            next = next ? next : child;
        else
            end = end ? end : child;
    }
    // A child segment takes precedence over an end site, and then the base is not turned. Only a
    // segment without child segments is turned, so no child's placement depends on the altered
    // axes.
    if (next) {
        samples.boneLength = BaseTranslation(next).Length();
    } else if (end) {
        ZevVector4 tip = end->EvaluateLocalTransform(ZevTime(0)).GetTranslation();
        tip[3] = 0.0;
        samples.boneLength = tip.Length();
        if (samples.boneLength > 0.0 && std::isfinite(samples.boneLength)) {
            // The file states a bone as a length along one axis, so the direction of the tip has
            // to go into the base rotation. A tip at (3, 4, 0) gives length 5 and a turn of Y onto
            // (0.6, 0.8, 0).
            samples.boneTurn = HtrTurnFromY(tip / samples.boneLength);
            samples.baseRotation = samples.baseRotation * samples.boneTurn;
        } else {
            // A tip on the joint, or one that is not finite, has no direction; the length becomes
            // 0 and the base stays unturned.
            samples.boneLength = 0.0;
        }
    }
}

void HtrFileWriter::SampleFrame(const ZevTime& time, double scale)
{
    // The base carries the offset and pre-rotation, the frame the rest of
    // the evaluated transform, so base times frame gives it back whatever
    // the node's rotation order and pivots.
    for (SegmentSamples* samples : mSegments) {
        ZevNode* node = samples->node;
        // Only the root is taken in global space, which carries the motion of the nodes above it
        // into its frames; the other segments stay relative to their parents.
        const bool global = node == mRoot && mGlobalPosition;
        const ZevAffineMatrix transform = global ? node->EvaluateGlobalTransform(time) : node->EvaluateLocalTransform(time);
        ZevVector4 translation = transform.GetTranslation() - samples->baseTranslation;
        translation *= scale;
        samples->translations.Add(translation);
        // The base already includes boneTurn, so the transform needs the same turn on its right. A
        // segment standing at its pre-rotation then gives the identity, and its frame angles are
        // zero.
        samples->rotations.Add(Document().EulerAngles(samples->baseRotation.Inverse() * HtrUnscaled(transform) *
                                                      samples->boneTurn));
    }
}

// Takes the pre-rotation alone. A local rotation remains in the frames, unlike the local
// translation, which BaseTranslation counts into the base.
ZevAffineMatrix HtrFileWriter::BaseRotation(ZevNode* node)
{
    ZevAffineMatrix preRotation;
    preRotation.SetRotation(node->GetPreRotation(0));
    return preRotation;
}

// A null parent marks the root; below it, each line passes its own file name down as the parent of
// its children.
void HtrFileWriter::WriteSegmentHierarchy(ZevNode* node, const char* parentSegment)
{
    if (!IsSegment(node))
        return;
    Document().WriteHierarchyLine(NameInFile(*node), parentSegment);
    for (int i = 0; i < node->GetChildCount(); ++i)
        WriteSegmentHierarchy(node->GetChild(i), NameInFile(*node));
}

bool HtrFileWriter::Write(ZevDocument* document)
{
    ZevScene* scene = ZevSceneOfDocument(document, *mStatus);
    if (!scene)
        return false;
    if (!mDocument)
        return Fail("File not opened");
    // mRoot stays set while frames are sampled, since SampleFrame compares nodes with it to find
    // the one that may be global.
    mRoot = FindRootNode(*scene);
    if (!mRoot)
        return FailWithoutRoot(*scene);
    ZevString spaces = "Spaces are not allowed in HTR node names:";
    // The frame reader takes a bracketed segment name as a single word, so a name with a space
    // could not be matched again.
    if (!CheckSpaceInNodeNames(mRoot, spaces))
        return FailBlankNames(*mRoot, "HTR");

    ZevString takeRefusal;
    if (!ZevChooseMotionTake(*scene, takeRefusal))
        return Fail(takeRefusal.Buffer());
    // Rest poses read from the properties stand where the take holds
    // each still channel.
    const ZevHeldTransformValues held(*scene);
    // Frames are sampled from the evaluated transforms: rotation orders and
    // pivots need no baking first.

    mGlobalPosition = zev_motion_options::GetBool(mIOSettings, zev_motion_options::kExportFromGlobalPosition, true);
    // Import names the rest pose after the node it hangs the skeleton under. With global positions
    // that is the root's parent; otherwise the pose is sought under the name of the scene's root
    // node.
    ZevNode* base = mGlobalPosition ? mRoot->GetParent() : scene->GetRootNode();
    if (base) {
        if (ZevPose* pose = ZevHtrFile::FindRestPose(*scene, base->GetName()))
            ApplyRestPose(mRoot, pose);
    }

    const FrameTiming timing = ExportFrameTiming(*scene);

    const double scale = 1.0 / mUnit;
    FreeSegments();
    GatherSegments(mRoot);
    std::vector<ZevNode*> joints;
    for (const SegmentSamples* samples : mSegments)
        joints.push_back(samples->node);
    // File names are settled for all joints before anything is written, so that the hierarchy,
    // base positions and frame blocks spell a segment alike.
    NameJointsForFile(joints, &ZevHtrFile::NameAsWritten);
    // The scene is evaluated frame by frame, but the file lists all frames of one segment
    // together, so everything is sampled before the frame blocks are written.
    for (int frame = 0; frame < timing.count; ++frame)
        SampleFrame(timing.start + timing.step * frame, scale);

    ZevHtrFile& file = Document();
    const double stepSeconds = timing.step.GetSeconds();
    // The rate is the inverse of the step: 0.04 seconds gives 25. A step of zero writes 0 instead
    // of dividing by it, and a negative count is written as 0.
    file.WriteHeader(CountSegments(mRoot), timing.count > 0 ? timing.count : 0,
                     stepSeconds > 0.0 ? 1.0 / stepSeconds : 0.0);
    file.WriteHierarchyHeader();
    WriteSegmentHierarchy(mRoot, nullptr);
    file.WriteBasePositionHeader();
    for (SegmentSamples* samples : mSegments) {
        ZevVector4 offset = samples->baseTranslation;
        offset *= scale;
        file.WriteBasePosition(NameInFile(*samples->node), offset, file.EulerAngles(samples->baseRotation),
                               samples->boneLength * scale);
    }
    for (SegmentSamples* samples : mSegments) {
        file.WriteFrameBlockHeader(NameInFile(*samples->node));
        // Frame numbers in the file begin at 1, while the samples are indexed from 0.
        for (int frame = 0; frame < samples->translations.GetCount(); ++frame)
            file.WriteFrameLine(frame + 1, samples->translations[frame], samples->rotations[frame]);
    }
    file.WriteEndOfFile();
    FreeSegments();
    // The reference keeps the root at hand for the closing notes, while mRoot is cleared before
    // FinishWrite can fail and return early.
    ZevNode& root = *mRoot;
    mRoot = nullptr;
    if (!FinishWrite())
        return false;
    NoteLeftOut(*scene, root, "one skeleton and its motion", true);
    NoteRenamedJoints();
    return true;
}
