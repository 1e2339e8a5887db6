#pragma once

// What the skeleton-file readers (ASF, AMC, BVH, HTR) share: one format
// document opened per file, the checks every read starts with, the
// reference node, the duplicate-name check and the take of the read motion.

#include "scene/core/zev_string.h"
#include "scene/io/zev_file_reader.h"

class ZevMotionTextFile;
class ZevNode;
class ZevScene;

class ZevSkeletonFileReader : public ZevFileReader {
public:
    ZevSkeletonFileReader(ZevManager& manager, int id, ZevStatus& status);
    // Closes an open document without reporting.
    ~ZevSkeletonFileReader() override;

    using ZevFileReader::FileOpen;
    bool FileOpen(const char* fileName) override;
    bool FileClose() override;
    bool IsFileOpen() override;

    const ZevString& GetFileName() const { return mFileName; }

protected:
    // A new, unopened document of the format.
    virtual ZevMotionTextFile* NewDocument() = 0;

    // The scene of a read, or null with the status set: no document, not a
    // scene, no open file.
    ZevScene* BeginRead(ZevDocument* document);
    // The node the hierarchy hangs below: a new child "<name>" of the
    // scene's root when referenceNode, else the root itself.
    ZevNode* ReferenceParent(ZevScene& scene, bool referenceNode, const char* referenceName);
    // False when names below top clash; the clashing names are kept for
    // FailCorrupted to say.
    bool HasUniqueNames(ZevNode* top);
    // Marks the top node of a read hierarchy (object flag 0x8) as the one
    // the skeleton writers export from, so a read skeleton writes again
    // without being marked by hand.
    static void MarkExportRoot(ZevNode* hierarchyRoot);
    // The take [start, start + period x (count - 1)] from the import
    // options, stored on the scene and made active.
    void StoreTake(ZevScene& scene, const char* takeName);
    bool Fail(const char* message);
    // Refuses a damaged file with the status text and why (names that
    // clash, else the document's refusal with its line, else the line the
    // read stopped at): "File is corrupted (or invalid): line 7: ...".
    bool FailCorrupted(int code = 1, const char* text = nullptr);

    ZevMotionTextFile* mDocument = nullptr;
    ZevString mFileName;
    ZevString mNameClashes;
};
