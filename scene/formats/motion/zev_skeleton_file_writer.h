#pragma once

// What the skeleton-file writers (ASF, AMC, BVH, HTR) share: one format
// document created per file, the checks every write starts with and the
// frame timing from the export options.

#include "scene/core/zev_time.h"
#include "scene/formats/export/renamed_texts.h"
#include "scene/formats/export/written_names.h"
#include "scene/io/zev_file_writer.h"

#include <map>
#include <string>
#include <vector>

class ZevAnimStack;
class ZevMotionTextFile;
class ZevNode;
class ZevScene;

class ZevSkeletonFileWriter : public ZevFileWriter {
public:
    ZevSkeletonFileWriter(ZevManager& manager, int id, ZevStatus& status);
    // Destroys an open document; the status is left alone when none is open.
    ~ZevSkeletonFileWriter() override;

    using ZevFileWriter::FileCreate;
    // The path is kept: the take's name a reader gives the file is its
    // name, and an AMC file without a skeleton written before has its ASF
    // file written beside it.
    bool FileCreate(const char* fileName) override;
    bool FileClose() override;
    bool IsFileOpen() override;
    bool PreprocessScene(ZevScene& scene) override;
    bool PostprocessScene(ZevScene& scene) override;
    // The marked root; where nothing is marked (marks are not kept by every
    // file), the single top node of a skeleton in the scene.
    ZevNode* FindRootNode(ZevScene& scene) override;

    // Pivots of the hierarchy baked into its animation in three passes:
    // source rotation offset and pre-rotation (and with withOrder the
    // rotation order) copied to the destination set, the animation converted
    // to that set on the stack, and the set copied back as the source.
    static void CopySourcePivotToDestination(ZevNode* node, bool withOrder);
    static void CopyDestinationPivotToSource(ZevNode* node, bool withOrder);
    static void BakePivots(ZevNode* root, ZevAnimStack* stack, bool withOrder);

protected:
    virtual ZevMotionTextFile* NewDocument() = 0;

    // The frames to sample: count (0 or less: none), first time, step and
    // rate; the whole current take when the options give no count.
    struct FrameTiming {
        int count = 0;
        ZevTime start;
        ZevTime step;
        double rate = 0.0;
    };
    FrameTiming ExportFrameTiming(ZevScene& scene);
    bool Fail(const char* message);
    // Where FindRootNode found none: the scene holds no skeleton, or several
    // and none marked, said as the refusal.
    bool FailWithoutRoot(ZevScene& scene);
    // A hierarchy whose names CheckSpaceInNodeNames finds a blank, a tab or
    // a line end in, refused on one line naming each as the notes quote
    // texts: "Spaces are not allowed in BVH node names: "a b", "c\x09d"".
    bool FailBlankNames(ZevNode& root, const char* format);
    // Puts the written file in place of the path; false (with a message)
    // when that fails. A file never finished is dropped when closed.
    bool FinishWrite();
    // Once the file is in place: says what it leaves out of the scene, every
    // object but the joints from root down, and the motion too unless the
    // format holds that of the current take, whose name it does not hold
    // (holds closes the line: "one skeleton and its motion").
    void NoteLeftOut(ZevScene& scene, ZevNode& root, const char* holds, bool holdsMotion);
    // The names the file holds for the joints, in the order given: each as
    // the format holds it, none twice nor empty (ZevUniqueWrittenNames).
    void NameJointsForFile(const std::vector<ZevNode*>& joints, const ZevNameAsWritten& fit);
    // The name the file holds for the joint; its own when it was not named.
    const char* NameInFile(const ZevNode& joint) const;
    // Once the file is in place: the joints written under another name.
    void NoteRenamedJoints() const;

    ZevMotionTextFile* mDocument = nullptr;
    ZevString mFileName;

private:
    std::map<const ZevNode*, std::string> mNamesInFile;
    ZevRenamedTexts mRenamedJoints{"joint", "joints"};
    // The top nodes of the scene's skeletons (joints without a joint
    // above): their count, and the last one found.
    static int FindSkeletonTops(ZevScene& scene, ZevNode*& top);
};
