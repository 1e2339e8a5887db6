#pragma once

// Reader of ASCII DXF drawings: layer colours from the TABLES section,
// polyface meshes and 3D faces of the ENTITIES section, and the blocks that
// INSERT entities place, as nodes with meshes and Lambert materials. Other
// entities are skipped. Entities group into nodes by layer, by entity or by
// block.

#include "scene/core/zev_array.h"
#include "scene/core/zev_sorted_map.h"
#include "scene/core/zev_string.h"
#include "scene/core/zev_vector.h"
#include "scene/formats/dxf/dxf_group_reader.h"
#include "scene/io/zev_file_reader.h"
#include "scene/io/zev_name_renamer.h"

#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

class ZevMesh;
class ZevSurfaceLambert;
struct ZevReaderCreation;
struct DxfAccumulator;
struct DxfInsert;
class DxfPolylineCounts;
class DxfRecordCodes;

class DxfFileReader : public ZevFileReader {
public:
    // Blocks inserted inside blocks, counted from the ENTITIES section.
    static constexpr int kMaxBlockDepth = 32;
    static constexpr int kMaxNodes = 1000000;
    // Entities that block insertions may place: this many per entity the
    // drawing holds, plus a fixed allowance.
    static constexpr long long kInsertedPerEntity = 256;
    static constexpr long long kInsertedAllowance = 4096;

    DxfFileReader(ZevManager& manager, int id, ZevStatus& status);
    ~DxfFileReader() override;

    static ZevFileReader* Create(const ZevReaderCreation& creation);

    using ZevFileReader::FileOpen;
    bool FileOpen(const char* fileName) override;
    bool FileClose() override;
    bool IsFileOpen() override;
    bool GetReadOptions(bool parseFileAsNeeded = true) override;
    bool Read(ZevDocument* document) override;

    bool ReadGroup(int& code, char* value);
    bool ReadTables();
    // The sections after the options and the parent node are set up, up to
    // the drawing's closing EOF.
    bool ReadSections(ZevNode* parent);
    bool FindBlock(const char* name);
    bool ReadBlockBasePoint(ZevVector4& basePoint);
    bool ReadInsert(ZevNode* parent);
    bool ReadEntitiesByEntity(ZevNode* parent);
    bool ReadEntitiesByLayer(ZevNode* parent);
    bool ReadEntitiesByBlock(ZevNode* parent, const char* name, const DxfInsert& insert, bool topLevel);
    // A block as a node with an identity transform; no import path uses it.
    bool ReadBlockNode(ZevNode* parent, const char* blockName);

    // Entity geometry.
    ZevMesh* ReadFaceMesh(ZevNode* node);
    ZevMesh* ReadPolylineMesh(ZevNode* node);
    bool ReadFaceIntoLayer(ZevSortedNameMap& layers);
    bool ReadPolylineIntoLayer(ZevSortedNameMap& layers);
    bool ReadFaceIntoBlock(DxfAccumulator& block);
    bool ReadPolylineIntoBlock(DxfAccumulator& block);
    bool ReadVertex(DxfAccumulator& target, int base, int polylineColor);
    bool ReadLine(DxfAccumulator& target);
    ZevMesh* BuildMesh(DxfAccumulator& accumulator, ZevNode* node);
    static void GetAciColor(int color, double& red, double& green, double& blue);

private:
    struct FaceEntity;
    // What a group means to a pass over entities (the ENTITIES section, or
    // the block being expanded): passed over, an entity, the pass's end,
    // or damage (the read is stopped).
    // block: the name of the block read, null for the ENTITIES section;
    // beforeEntities: no code-0 group met yet in the pass.
    enum class PassStep { kGroup, kEntity, kEnd, kStopped };
    PassStep EntityPassStep(int code, const char* value, const char* block, bool beforeEntities);
    // Stops the read with a reason that names the line at the position.
    bool Damaged(int64_t position, const std::string& what);
    // A known section the scene takes nothing from, from the group after
    // its name up to its ENDSEC (an EOF or SECTION met first is left to be
    // read); false, and the read stopped, at a record that cannot stand
    // there.
    bool PassSection(const char* name);
    // One TABLE from the group after its code 0 up to its ENDTAB; the
    // colours of a LAYER table's layers are kept.
    bool ReadTable();
    // Groups of an entity record: false, and the read stopped, when the
    // record gave a decoded code before, or a number's group holds none.
    bool TakeRecordGroup(DxfRecordCodes& record, int code);
    bool RecordReal(int code, const char* value, double& target);
    bool RecordInt(int code, const char* value, int& target);
    // False, and the read stopped, when the record gives the point of that
    // X code in part.
    bool PointWholeOrAbsent(const DxfRecordCodes& record, int xCode);
    struct BlockEntry {
        // Where the groups after the block's name start, and its BLOCK.
        int64_t position = 0;
        int64_t start = 0;
        long long entities = 0;
        // The blocks its INSERTs name, and the entities it places with
        // everything below it (-1 until counted).
        std::vector<std::string> inserts;
        long long expanded = -1;
    };
    // One pass over the drawing: every block by name, and the entity count.
    bool IndexBlocks();
    bool CountInsertedEntities(BlockEntry& block);
    long long ExpandedEntities(BlockEntry& block, int depth);
    void Skip(const char* kind);
    // A section whose "2" name group is missing (name null), empty or no
    // section's, from the group after its name on: its code-0 groups
    // counted by kind up to its ENDSEC (an EOF or SECTION met first is left
    // to be read).
    bool SkipSection(const char* name);
    void ReportSkipped();
    // How a walk over groups goes on after a group: with the next, or it
    // ends before the group (left to be read next), after it, or failed.
    enum class GroupStep { kNext, kEndBefore, kEndAfter, kFail };
    // Hands each group to step(code, value) until it ends the walk; false
    // when the drawing ends first or the walk failed.
    template <typename Step>
    bool WalkGroups(Step&& step)
    {
        int code = 0;
        char value[DxfGroupReader::kLineSize];
        for (;;) {
            const int64_t before = mGroups.Tell();
            if (!ReadGroup(code, value))
                return false;
            switch (step(code, static_cast<const char*>(value))) {
            case GroupStep::kNext: break;
            case GroupStep::kEndBefore: return mGroups.Seek(before);
            case GroupStep::kEndAfter: return true;
            case GroupStep::kFail: return false;
            }
        }
    }
    // Hands each group of one entity to onGroup(code, value) up to the next
    // code-0 group, which is left to be read next; false when the drawing
    // ends first.
    template <typename OnGroup>
    bool ReadEntityGroups(OnGroup&& onGroup)
    {
        return WalkGroups([&](int code, const char* value) {
            if (code == 0)
                return GroupStep::kEndBefore;
            onGroup(code, value);
            return GroupStep::kNext;
        });
    }
    // Hands each code-0 word of a section to onRecord(word), from the group
    // after its name up to its ENDSEC; an EOF or SECTION met first (the
    // section lost its ENDSEC) is left to be read. False when the drawing
    // ends first or onRecord gives false.
    template <typename OnRecord>
    bool ReadSectionRecords(OnRecord&& onRecord)
    {
        return WalkGroups([&](int code, const char* value) {
            if (code != 0)
                return GroupStep::kNext;
            if (std::strcmp(value, "EOF") == 0 || std::strcmp(value, "SECTION") == 0)
                return GroupStep::kEndBefore;
            if (std::strcmp(value, "ENDSEC") == 0)
                return GroupStep::kEndAfter;
            return onRecord(value) ? GroupStep::kNext : GroupStep::kFail;
        });
    }
    bool ReadFaceEntity(FaceEntity& face);
    // The POLYLINE's groups, up to the code-0 group after them, which is
    // left to be read: its colour resolved, its layer and start kept, what
    // it announces of its sequence.
    bool ReadPolylineHeader(int& color, DxfPolylineCounts& counts);
    // The sequence after the header, up to its SEQEND, held to the counts
    // the header announced.
    bool GatherPolyline(DxfAccumulator& target, int color, DxfPolylineCounts& counts);
    // Damage read past in a sequence (where its owner, a POLYLINE or an
    // INSERT, starts): the first entity other than the sequence's records
    // and SEQEND there, or the first group no VERTEX holds, with how many
    // more stood there; or a count its records disagree with.
    struct DamageNote {
        enum class Kind { kMisplaced, kStrayGroup, kCount, kLostOwner, kFewPoints };
        Kind kind = Kind::kMisplaced;
        // The owner's kind, and the kind of record its sequence holds.
        std::string owner = "POLYLINE";
        std::string member = "VERTEX";
        int64_t ownerStart = 0;
        int64_t entity = -1;
        // The misplaced entity's word, or the stray group's code (for a lost
        // owner, the code of the group that holds its name, if any; for a
        // face record of fewer than three distinct points, its numbers).
        std::string word;
        // More entities or groups; a lost owner's VERTEX records.
        int more = 0;
        std::string count;
        bool operator==(const DamageNote&) const = default;
    };
    // One VERTEX record from the group after its code 0 up to the next
    // code-0 group, which is left to be read; counted when counts is given,
    // a group no VERTEX holds noted in stray when given, a width or bulge
    // of a face record (a damaged corner number) in faceStray, and a face
    // record naming three points of which fewer than three are distinct (a
    // number damaged into another of the face's), which gives no face, in
    // fewPoints.
    bool ReadVertexRecord(DxfAccumulator& target, int base, int polylineColor, DxfPolylineCounts* counts,
                          DamageNote* stray = nullptr, DamageNote* faceStray = nullptr,
                          DamageNote* fewPoints = nullptr);
    // The group at `at` of that code noted in stray: the first, else counted.
    static void NoteStrayGroup(DamageNote& stray, int64_t at, int code);
    // The records of a sequence, from the code-0 group after its owner's
    // groups up to its SEQEND: each record of misplaced.member is handed to
    // readMember(start) at the group after its code 0. Anything else is
    // noted in misplaced (the first, then a count) and passed over when a
    // record of the sequence follows it; else the sequence ends before it
    // (its SEQEND lost, or this is it) and the pass reads what stands there.
    bool ReadSequence(DamageNote& misplaced, const std::function<bool(int64_t)>& readMember);
    // The SEQEND's groups, from the group after its code 0; a group no
    // SEQEND holds is said.
    bool ReadSequenceEnd(const DamageNote& sequence);
    // An INSERT's ATTRIB records up to their SEQEND, after its groups (its
    // group 66 set): counted as skipped, what else stands there said.
    bool ReadAttributes(int64_t insert);
    // Said once however often a block is read again.
    void SayDamage(const DamageNote& note);
    // "Line 83: "VERTE" in the POLYLINE of line 5, where only VERTEX and
    // SEQEND belong" of an entity, or the like of a stray group, lines
    // given.
    static std::string PlacedText(const DamageNote& note, long long line, long long ownerLine);
    // "Line 33: group 10 holds "POLYLINE" where a POLYLINE's code 0
    // belongs: the POLYLINE and its 5 VERTEX records are left out", or
    // without such a group "Line 40: 5 VERTEX records stand outside any
    // POLYLINE: they are left out".
    static std::string LostOwnerText(const DamageNote& note, long long line);
    // "Line 61879: a face VERTEX of the POLYLINE of line 27 names fewer than
    // three distinct points (1035, 1035, 150), left out", or with the count
    // of more.
    static std::string FewPointsText(const DamageNote& note, long long line, long long ownerLine);
    // The damage said, a sentence each, in the file's order; lines are
    // counted in one pass.
    std::string DamageText();
    // The values the reader's line length cut, after `before`; empty when
    // none.
    std::string CutValuesText(const char* before);
    // An entity the pass has no use for, from the group after its code 0:
    // counted as skipped; VERTEX records outside a POLYLINE (its code 0
    // damaged) are read up to their SEQEND and said with the POLYLINE lost.
    bool PassOverEntity(const char* word);
    void AddFaceToAccumulator(const FaceEntity& face, DxfAccumulator& target);
    int ResolveColor(int color, const char* layer);
    ZevSurfaceLambert* MaterialForColor(int color);
    DxfAccumulator* LayerAccumulator(ZevSortedNameMap& layers, const char* layer);
    static void FreeLayerAccumulators(ZevSortedNameMap& layers);
    ZevNode* CreateNode(const char* name, bool renamed);
    // The layer of the polyline whose header was read last, and where it
    // starts.
    ZevString mPolylineLayer;
    int64_t mPolylineStart = 0;
    // The code-0 groups of the last two entities of the pass, and the last
    // group of another code that held "POLYLINE" (and that code).
    int64_t mEntityStart = -1;
    int64_t mEntityBefore = -1;
    int64_t mNamedPolyline = -1;
    int mNamedPolylineCode = 0;
    bool Stop(const char* message);

    ZevFile* mFile = nullptr;
    ZevString mFileName;
    DxfGroupReader mGroups;
    ZevScene* mScene = nullptr;
    int mMaterialCounter = 0;
    ZevUniqueNameRenamer mRenamer;
    bool mBlocksIndexed = false;
    // The BLOCK record FindBlock found last.
    int64_t mFoundBlockStart = 0;
    std::unordered_map<std::string, BlockEntry> mBlocks;
    long long mFileEntities = 0;
    long long mInsertedEntities = 0;
    // Kinds of entities that gave no geometry, and how many of each.
    std::map<std::string, int> mSkipped;
    // Sections passed over for their name (missing, empty or unknown), by
    // how they are named, with what they held by kind.
    struct SkippedSections {
        int sections = 0;
        std::map<std::string, int> content;
    };
    std::map<std::string, SkippedSections> mSkippedSections;
    // Blocks that INSERTs name and the drawing lacks, and how often.
    std::map<std::string, int> mMissingBlocks;
    // Damage read past, by where it stands.
    std::map<int64_t, std::vector<DamageNote>> mDamageSaid;
    // Where each 3DFACE of fewer than three distinct corners stands: no
    // face, left out and said.
    std::set<int64_t> mFlatFaces;
    // The EOF and the first byte behind it that is no blank, NUL or
    // end-of-file mark, when there is one: what is not read.
    int64_t mEof = -1;
    int64_t mBehindEof = -1;
    int mDerivation = 0;
    bool mWeld = true;
    bool mReferenceNode = true;
    ZevSortedNameMap mLayerColors{20};
    ZevSurfaceLambert* mMaterials[256] = {};
    int mNodeCount = 0;
    bool mStopped = false;
    // Names of the blocks being expanded, outermost first.
    ZevArray<ZevString*> mBlockStack;
};

// Text of the drawing in double quotes for a message, cut after 32 bytes.
std::string DxfQuoted(const char* text);
