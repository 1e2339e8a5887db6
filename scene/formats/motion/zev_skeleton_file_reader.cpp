/*
 * Carries the parts of a skeleton import that do not depend on the format: opening the document,
 * starting a read, checking names, storing the take and wording failures. The format supplies its
 * document through NewDocument; mDocument is owned here and is non-null exactly while a file
 * counts as open. A read starts with BeginRead, and the reasons for a failure gather in
 * mNameClashes and in the document until FailCorrupted joins them into the status.
 */
#include "scene/formats/motion/zev_skeleton_file_reader.h"

#include "scene/core/zev_path.h"
#include "scene/core/zev_status.h"
#include "scene/formats/export/scene_document.h"
#include "scene/formats/motion/zev_motion_export_range.h"
#include "scene/formats/motion/zev_motion_options.h"
#include "scene/formats/motion/zev_motion_short_report.h"
#include "scene/formats/motion/zev_motion_text_file.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"
#include "scene/model/zev_take_info.h"

#include <cstdio>

ZevSkeletonFileReader::ZevSkeletonFileReader(ZevManager& manager, int id, ZevStatus& status)
    : ZevFileReader(manager, id, status)
{
}

ZevSkeletonFileReader::~ZevSkeletonFileReader()
{
    delete mDocument;
}

bool ZevSkeletonFileReader::FileOpen(const char* fileName)
{
    if (mDocument)
        FileClose();
    mDocument = NewDocument();
    if (mDocument && fileName && mDocument->Open(fileName, "r")) {
        mFileName = fileName;
        return true;
    }
    // A document that failed to open must go, as IsFileOpen only looks at the pointer. The failure
    // is reported after FileClose, which sets no status here.
    if (mDocument)
        FileClose();
    return Fail("File not opened");
}

bool ZevSkeletonFileReader::FileClose()
{
    if (!mDocument)
        return Fail("File not opened");
    delete mDocument;
    mDocument = nullptr;
    mFileName = "";
    return true;
}

bool ZevSkeletonFileReader::IsFileOpen()
{
    return mDocument != nullptr;
}

ZevScene* ZevSkeletonFileReader::BeginRead(ZevDocument* document)
{
    // Clashes left from an earlier read would otherwise be given as the reason when this one
    // fails.
    mNameClashes.Clear();
    ZevScene* scene = ZevSceneOfDocument(document, *mStatus);
    if (scene && !mDocument) {
        Fail("File not opened");
        return nullptr;
    }
    return scene;
}

void ZevSkeletonFileReader::MarkExportRoot(ZevNode* hierarchyRoot)
{
    if (hierarchyRoot)
        hierarchyRoot->SetFlag0x8(true);
}

ZevNode* ZevSkeletonFileReader::ReferenceParent(ZevScene& scene, bool referenceNode, const char* referenceName)
{
    ZevNode* root = scene.GetRootNode();
    if (!referenceNode)
        return root;
    // Creation can fail, and null is then returned, so the caller has to check before adding
    // children.
    ZevNode* reference = ZevNode::Create(mManager, referenceName);
    if (reference)
        root->AddChild(reference);
    return reference;
}

bool ZevSkeletonFileReader::HasUniqueNames(ZevNode* top)
{
    ZevString clashes = "Duplicate names found in ";
    clashes += ZevPathUtils::GetFileName(mFileName.Buffer(), true);
    clashes += ":";
    // The check appends the clashing names to the string it is given. The length of this copy
    // marks where they begin, so that only they go into the reason.
    const ZevString head = clashes;
    if (CheckDuplicateNodeNames(top, clashes))
        return true;
    mNameClashes = ZevMotionNameClashReason(clashes.Buffer() + head.GetLength());
    return false;
}

void ZevSkeletonFileReader::StoreTake(ZevScene& scene, const char* takeName)
{
    namespace options = zev_motion_options;
    const ZevTime start = options::GetTime(mIOSettings, options::kImportStart, ZevTime(0));
    ZevTime stop = start;
    const int frameCount = options::GetInt(mIOSettings, options::kImportFrameCount, 0);
    // Both ends are frames, so 30 frames span 29 periods; a count of 0 or 1 gives a take that
    // stops where it starts. The count comes from the option, so ZevImportFrameCount has to lower
    // it first or the take outlasts its keys.
    if (frameCount > 0)
        stop = start + options::FramePeriod(mIOSettings, false, 30.0) * (frameCount - 1);
    ZevTakeInfo take;
    take.mName = takeName;
    take.mLocalTimeSpan.Set(start, stop);
    take.mReferenceTimeSpan.Set(start, stop);
    scene.SetTakeInfo(take);
    scene.ActiveAnimStackName.Set(ZevString(takeName));
    ZevKeepImportRate(scene, mIOSettings);
}

bool ZevSkeletonFileReader::FailCorrupted(int code, const char* text)
{
    ZevString reason = mNameClashes;
    if (reason.IsEmpty() && mDocument)
        reason = mDocument->GetRefusal();
    if (reason.IsEmpty() && mDocument) {
        char where[64];
        std::snprintf(where, sizeof(where),
                      mDocument->IsEndOfFile() ? "the file ends at line %d" : "reading stopped at line %d",
                      mDocument->GetLineNumber());
        reason = where;
    }
    ZevString message = text ? ZevString(text) : ZevString(kZevMotionCorrupted);
    if (!reason.IsEmpty()) {
        message += ": ";
        message += reason;
    }
    // The message can hold node names and file text, so it is passed as an argument and never as
    // the format.
    mStatus->SetCode(code, "%s", message.Buffer());
    return false;
}

bool ZevSkeletonFileReader::Fail(const char* message)
{
    mStatus->SetCode(ZevStatus::kUnknownError, "%s", message);
    return false;
}
