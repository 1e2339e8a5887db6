#pragma once

// Acclaim skeleton (ASF) files: colon-keyword sections (version, name,
// units, documentation, root, bone data, hierarchy, skin) read into an
// ZevAsfDocument, and a document printed back.

#include "scene/formats/motion/zev_motion_text_file.h"

#include <string>

class ZevAsfDocument;
class ZevAsfSegment;

class ZevAsfFile : public ZevMotionTextFile {
public:
    // Bone names are read whole, whatever their length.
    // Deepest bone chain read; deeper hierarchies are refused.
    static constexpr int kMaxDepth = 256;

    explicit ZevAsfFile(bool messagesEnabled = true);
    ~ZevAsfFile() override;

    // The whole file into the document, then its base transforms; false
    // for an error or a file that does not end in its hierarchy or skin.
    bool Read(ZevAsfDocument& document, bool removeDummies, bool baseTInOffset, bool baseRInPreRotation);
    void Write(ZevAsfDocument& document);
    // A segment's name and its children's names on one line.
    void WriteHierarchyLine(const ZevAsfSegment& segment);
    // A bone name as the ASF and AMC files hold it and their readers give
    // it back: a word without the files' separators ("," "(" ")" become
    // "_"), and not taken for a section, a comment or a frame number (a
    // leading ":", "#", digit, sign or point gets a "_" before it).
    static std::string NameAsWritten(const std::string& name);

private:
    bool AtSection() const;
    // Answers true on the next section's line, false at the end of file.
    bool SkipToSection();
    void SkipToColonLine();
    bool ReadVersion();
    bool ReadSkeletonName();
    bool ReadUnits();
    bool ReadRoot();
    bool ReadRootLine(ZevAsfSegment& root);
    enum BlockResult { kBlockRead, kBlockFailed, kBlockAtEnd };
    // "begin" blocks up to the next section, each read by readBlock; the
    // end of the file answers answerAtEnd once a block was closed, false
    // inside a block or before any was closed (the file was cut there).
    bool ReadBlocks(BlockResult (ZevAsfFile::*readBlock)(), bool answerAtEnd);
    BlockResult ReadBone();
    bool ReadBoneLine(ZevAsfSegment& bone, ZevMotionKeyword* table);
    bool ReadDofList(ZevAsfSegment& bone);
    bool ReadDofLimits(ZevAsfSegment& bone);
    BlockResult ReadHierarchyBlock();
    bool ReadHierarchyBlockLine();
    bool ReadSkin();
    ZevAsfSegment& RootForBones();
    bool FailBone(ZevAsfSegment* bone, const char* message);
    void WriteSegmentBlocks(const ZevAsfSegment& segment, int& number);
    void WriteHierarchyLines(const ZevAsfSegment& segment);

    ZevAsfDocument* mDocument = nullptr;
};
