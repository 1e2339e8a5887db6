/*
 * Carries the parts of a skeleton export that do not depend on the format: the output document,
 * the choice of the skeleton to write, the joint names in the file, and the pivot conversion.
 * FileCreate opens the document and FinishWrite puts the file in place; FileClose or the
 * destructor without it drops the output. FindRootNode picks the skeleton, and FailWithoutRoot
 * explains a null from it. NameJointsForFile has to run before NameInFile can return adjusted
 * names.
 */
#include "scene/formats/motion/zev_skeleton_file_writer.h"

#include "scene/core/zev_status.h"
#include "scene/formats/export/write_left_out.h"
#include "scene/formats/motion/zev_motion_export_range.h"
#include "scene/formats/motion/zev_motion_text_file.h"
#include "scene/io/zev_creation_failure.h"
#include "scene/io/zev_read_connections.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_node_attribute.h"
#include "scene/model/zev_scene.h"
#include "scene/model/zev_skeleton.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>

namespace {

// One pivot set made active with the other set's offset and pre-rotation.
void CopySkeletonPivotSet(ZevNode* node, int from, int to, bool withOrder)
{
    node->VisitSubtree([from, to, withOrder](ZevNode* each) {
        // The target set is reset first, as a later reset would wipe the values copied below. The
        // source set is only read.
        each->ResetPivotSet(to);
        if (withOrder) {
            int order = 0;
            each->GetRotationOrder(from, order);
            each->SetRotationOrder(to, order);
        }
        each->SetRotationActive(true);
        each->SetPivotState(to, 0);
        each->SetRotationOffset(to, each->GetRotationOffset(from));
        each->SetPreRotation(to, each->GetPreRotation(from));
    });
}

bool IsSkeletonNode(ZevNode* node)
{
    const ZevNodeAttribute* attribute = node->GetNodeAttribute();
    return attribute && attribute->GetClassId().Is(ZevSkeleton::ClassId);
}

} // namespace

ZevSkeletonFileWriter::ZevSkeletonFileWriter(ZevManager& manager, int id, ZevStatus& status)
    : ZevFileWriter(manager, id, status)
{
}

// A writer closed before (the exporter's usual path) leaves the status of
// its write as it was.
ZevSkeletonFileWriter::~ZevSkeletonFileWriter()
{
    if (mDocument)
        mDocument->Discard();
    delete mDocument;
}

// An earlier unfinished document is discarded before the new one is opened. When opening fails the
// pointer is cleared, so IsFileOpen answers false and FinishWrite refuses.
bool ZevSkeletonFileWriter::FileCreate(const char* fileName)
{
    mFileName = fileName ? fileName : "";
    if (mDocument)
        mDocument->Discard();
    delete mDocument;
    mDocument = NewDocument();
    if (mDocument && fileName && mDocument->Open(fileName, "w"))
        return true;
    delete mDocument;
    mDocument = nullptr;
    mStatus->SetCode(ZevStatus::kUnknownError, "Cannot open file \"%s\" for writing", fileName ? fileName : "");
    return false;
}

bool ZevSkeletonFileWriter::FileClose()
{
    if (!mDocument)
        return Fail("File not opened");
    // Closing does not commit: without a FinishWrite before it, the output is dropped and a file
    // already at the path stays as it was.
    mDocument->Discard();
    delete mDocument;
    mDocument = nullptr;
    return true;
}

bool ZevSkeletonFileWriter::FinishWrite()
{
    if (!mDocument)
        return Fail("File not opened");
    // errno is taken straight after Close, before other calls can change it. The document itself
    // stays allocated, finished or not, until FileClose or the destructor.
    if (!mDocument->Close())
        return Fail(ZevCannotWriteText(mFileName.Buffer(), errno).c_str());
    return true;
}

void ZevSkeletonFileWriter::NoteLeftOut(ZevScene& scene, ZevNode& root, const char* holds, bool holdsMotion)
{
    std::set<const ZevNode*> joints;
    root.VisitSubtree([&joints](ZevNode* node) {
        if (IsSkeletonNode(node))
            joints.insert(node);
    });
    ZevWrittenContent content;
    content.holds = holds;
    // The callback refers to the local set of joints, so the content may be used only during this
    // call. Only skeleton nodes at or below root count as written; everything else in the scene is
    // open to being noted.
    content.writesNode = [&joints](const ZevNode& node) { return joints.count(&node) > 0; };
    content.holdsMotion = holdsMotion;
    content.take = scene.GetCurrentAnimationStack();
    content.takeNameRead = ZevTakeNameOfFile(mFileName.Buffer());
    content.dropsSceneInformation = true;
    ZevNoteLeftOut(*this, scene, content);
}

// Fails even when no name holds a blank, so it is to be called once one is known to. Tabs and line
// feeds count as blanks too, and all offending names are listed, parted by commas, so they can be
// mended in one go.
bool ZevSkeletonFileWriter::FailBlankNames(ZevNode& root, const char* format)
{
    std::string refusal = std::string("Spaces are not allowed in ") + format + " node names:";
    const char* separator = " ";
    root.VisitSubtree([&refusal, &separator](ZevNode* node) {
        if (std::strpbrk(node->GetName(), " \t\n")) {
            refusal += separator;
            refusal += ZevQuotedInNote(node->GetName()).Buffer();
            separator = ", ";
        }
    });
    return Fail(refusal.c_str());
}

void ZevSkeletonFileWriter::NameJointsForFile(const std::vector<ZevNode*>& joints, const ZevNameAsWritten& fit)
{
    mNamesInFile.clear();
    mRenamedJoints.Clear();
    std::vector<std::string> given;
    for (const ZevNode* joint : joints)
        given.push_back(joint->GetName());
    // The written names are matched to the joints by index, so both lists must keep the same order
    // and length. Renamings are gathered in mRenamedJoints for NoteRenamedJoints to report later.
    const std::vector<std::string> written = ZevUniqueWrittenNames(given, fit, &mRenamedJoints);
    for (size_t i = 0; i < joints.size(); ++i)
        mNamesInFile[joints[i]] = written[i];
}

// A joint that was not given to NameJointsForFile keeps its own name. The returned pointer may
// lead into the map, so it must not be kept across the next NameJointsForFile, which clears it.
const char* ZevSkeletonFileWriter::NameInFile(const ZevNode& joint) const
{
    const auto found = mNamesInFile.find(&joint);
    return found == mNamesInFile.end() ? joint.GetName() : found->second.c_str();
}

void ZevSkeletonFileWriter::NoteRenamedJoints() const { mRenamedJoints.Note(*mManager); }

// A top is a skeleton node whose direct parent is not one. A plain node in between therefore
// splits a skeleton: a hip joint, a plain node and a hand joint in one chain count as 2 tops. The
// last top visited is handed back, so it identifies the skeleton only when the count is 1.
int ZevSkeletonFileWriter::FindSkeletonTops(ZevScene& scene, ZevNode*& top)
{
    int tops = 0;
    top = nullptr;
    if (ZevNode* root = scene.GetRootNode()) {
        root->VisitSubtree([&top, &tops](ZevNode* node) {
            ZevNode* parent = node->GetParent();
            if (IsSkeletonNode(node) && !(parent && IsSkeletonNode(parent))) {
                top = node;
                ++tops;
            }
        });
    }
    return tops;
}

ZevNode* ZevSkeletonFileWriter::FindRootNode(ZevScene& scene)
{
    if (ZevNode* marked = ZevFileWriter::FindRootNode(scene))
        return marked;
    // Without a marked node a single skeleton is unambiguous and is taken; with none or several
    // the answer is null rather than a guess.
    ZevNode* top = nullptr;
    return FindSkeletonTops(scene, top) == 1 ? top : nullptr;
}

// Meant for a null from FindRootNode. A lone skeleton would have been found there, so the count
// reported here is either zero or at least two.
bool ZevSkeletonFileWriter::FailWithoutRoot(ZevScene& scene)
{
    ZevNode* top = nullptr;
    const int tops = FindSkeletonTops(scene, top);
    if (tops == 0)
        return Fail("the scene holds no skeleton to write");
    char text[96];
    std::snprintf(text, sizeof(text), "the scene holds %d skeletons and none is marked as the one to write", tops);
    return Fail(text);
}

bool ZevSkeletonFileWriter::IsFileOpen()
{
    return mDocument != nullptr;
}

bool ZevSkeletonFileWriter::PreprocessScene(ZevScene&)
{
    return false;
}

bool ZevSkeletonFileWriter::PostprocessScene(ZevScene&)
{
    return false;
}

ZevSkeletonFileWriter::FrameTiming ZevSkeletonFileWriter::ExportFrameTiming(ZevScene& scene)
{
    const ZevMotionExportRange range = ZevGetMotionExportRange(mIOSettings, scene, 30.0);
    FrameTiming timing;
    timing.count = range.count;
    timing.start = range.start;
    timing.step = range.step;
    timing.rate = range.rate;
    return timing;
}

bool ZevSkeletonFileWriter::Fail(const char* message)
{
    mStatus->SetCode(ZevStatus::kUnknownError, "%s", message);
    return false;
}

void ZevSkeletonFileWriter::CopySourcePivotToDestination(ZevNode* node, bool withOrder)
{
    CopySkeletonPivotSet(node, 0, 1, withOrder);
}

void ZevSkeletonFileWriter::CopyDestinationPivotToSource(ZevNode* node, bool withOrder)
{
    CopySkeletonPivotSet(node, 1, 0, withOrder);
}

// The nodes of the scene itself are changed. Set 0 is copied to set 1, the animation is converted
// with set 1 as the target, and the result is copied back, which resets set 0 first. The
// conversion must stay between the two copies, and both need the same withOrder, or the rotation
// order would travel one way only.
void ZevSkeletonFileWriter::BakePivots(ZevNode* root, ZevAnimStack* stack, bool withOrder)
{
    CopySourcePivotToDestination(root, withOrder);
    root->ConvertPivotAnimationRecursive(stack, 1, 30.0, false);
    CopyDestinationPivotToSource(root, withOrder);
}
