// The three ways of grouping DXF entities into nodes, and block insertion.
#include "scene/core/zev_status.h"
#include "scene/formats/dxf/dxf_accumulator.h"
#include "scene/formats/dxf/dxf_file_reader.h"
#include "scene/formats/dxf/dxf_record_codes.h"
#include "scene/formats/dxf/dxf_sections.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"

#include <cstdio>
#include <cstring>

namespace {

// Scale, rotation and translation of an inserted block, DXF's Z-up mapped
// to the scene's Y-up.
void ApplyDxfInsert(ZevNode& node, const DxfInsert& insert)
{
    // The mapping takes (x, y, z) to (x, z, -y). A scale only trades its Y and Z and keeps its
    // signs: (2, 3, 4) is set as (2, 4, 3).
    const ZevVector4& s = insert.scale;
    if (s[0] != 1.0 || s[1] != 1.0 || s[2] != 1.0)
        node.LclScaling.Set(ZevDouble3(s[0], s[2], s[1]));
    // A turn about the drawing's Z axis is one about the scene's Y axis. Its sign stays, because
    // the axis mapping is itself a rotation and no mirroring.
    if (insert.rotation != 0.0)
        node.LclRotation.Set(ZevDouble3(0.0, insert.rotation, 0.0));
    // A position does change sign on the turned axis: the point (3, 5, 2) is set as (3, 2, -5).
    const ZevVector4& t = insert.point;
    if (t[0] != 0.0 || t[1] != 0.0 || t[2] != 0.0)
        node.LclTranslation.Set(ZevDouble3(t[0], t[2], -t[1]));
}

} // namespace

// Sorts one group for the three grouping loops: they skip kGroup, act on kEntity and leave on the
// other two, where kEnd is an orderly end and kStopped fails the pass. A null block means the
// ENTITIES section. The caller passes beforeEntities as true until it has met its first code-0
// group.
DxfFileReader::PassStep DxfFileReader::EntityPassStep(int code, const char* value, const char* block,
                                                      bool beforeEntities)
{
    const bool inBlock = block != nullptr;
    const auto where = [&] { return inBlock ? "block " + DxfQuoted(block) : std::string("the ENTITIES section"); };
    if (code == 9) {
        Damaged(mGroups.GroupStart(), "header variable " + DxfQuoted(value) + " in " + where() +
                                          ", where only entities belong");
        return PassStep::kStopped;
    }
    // The section's first entity follows its name at once (a block's
    // record has groups of its own first): groups before it are what is
    // left of an entity whose code-0 line was damaged.
    if (code != 0 && code != 999 && !inBlock && beforeEntities) {
        Damaged(mGroups.GroupStart(), "group " + std::to_string(code) + " " + DxfQuoted(value) +
                                          " in the ENTITIES section before its first entity");
        return PassStep::kStopped;
    }
    if (code != 0)
        return PassStep::kGroup;
    // These offsets are members shared by nested passes, so the pass of an inserted block
    // overwrites them; ReadEntitiesByBlock puts them back when it returns.
    mEntityBefore = mEntityStart;
    mEntityStart = mGroups.GroupStart();
    // A pass that lost its ENDSEC (or ENDBLK) ends where the next section
    // starts, or at the drawing's end, which are read as usual.
    if (std::strcmp(value, "EOF") == 0 || std::strcmp(value, "SECTION") == 0)
        return mGroups.Seek(mGroups.GroupStart()) ? PassStep::kEnd : PassStep::kStopped;
    // Unlike EOF and SECTION above, these markers are consumed and the reader stays past them. An
    // ENDBLK outside a block does not end the pass; it goes on to the check for misplaced records.
    if (std::strcmp(value, "ENDSEC") == 0 || (inBlock && std::strcmp(value, "ENDBLK") == 0))
        return PassStep::kEnd;
    if (const char* why = DxfMisplacedInSection("ENTITIES", value)) {
        Damaged(mGroups.GroupStart(), DxfQuoted(value) + " in " + where() + ", " + why);
        return PassStep::kStopped;
    }
    return PassStep::kEntity;
}

// Gives a node under parent to a polyface POLYLINE or a 3DFACE that yields a mesh, and lets
// ReadInsert place inserted blocks under the same parent. True is returned only when
// EntityPassStep reports the end of the pass; nodes added before a failure stay under parent.
bool DxfFileReader::ReadEntitiesByEntity(ZevNode* parent)
{
    int code = 0;
    char value[DxfGroupReader::kLineSize];
    bool entityMet = false;
    while (ReadGroup(code, value)) {
        const PassStep step = EntityPassStep(code, value, nullptr, !entityMet);
        // Updated after the step, which has to know whether an entity was met before this group,
        // not with it.
        entityMet = entityMet || code == 0;
        if (step == PassStep::kGroup)
            continue;
        if (step != PassStep::kEntity)
            return step == PassStep::kEnd;
        const bool polyline = std::strcmp(value, "POLYLINE") == 0;
        const bool face = std::strcmp(value, "3DFACE") == 0;
        if (polyline || face) {
            // The node has to exist before the mesh, since building the mesh adds its materials to
            // the node. A null mesh alone is no failure: the node is destroyed and the pass goes
            // on unless mStopped is set.
            ZevNode* node = CreateNode(polyline ? "POLYLINE" : "3DFACE", true);
            if (!node)
                return false;
            ZevMesh* mesh = polyline ? ReadPolylineMesh(node) : ReadFaceMesh(node);
            // A POLYLINE without face records still comes back as a mesh, one with no polygons,
            // and gives no node. A 3DFACE needs no such test, as ReadFaceMesh returns null for a
            // flat one.
            if (polyline && mesh && mesh->GetPolygonCount() == 0) {
                mesh->Destroy();
                mesh = nullptr;
            }
            if (mesh) {
                node->SetNodeAttribute(mesh);
                parent->AddChild(node);
            } else {
                node->Destroy();
            }
            if (mStopped)
                return false;
        } else if (std::strcmp(value, "INSERT") == 0) {
            if (!ReadInsert(parent))
                return false;
        } else if (!PassOverEntity(value)) {
            return false;
        }
    }
    // The groups gave out before the pass reached its end, so the read counts as failed.
    return false;
}

// Finds the accumulator of a layer, or makes it at the layer's first entity. The map stores plain
// pointers and frees nothing by itself: whoever owns the map must call FreeLayerAccumulators on
// each way out. Null means the map refused the new entry.
DxfAccumulator* DxfFileReader::LayerAccumulator(ZevSortedNameMap& layers, const char* layer)
{
    auto* accumulator = static_cast<DxfAccumulator*>(layers.Find(layer));
    if (!accumulator) {
        accumulator = new DxfAccumulator();
        accumulator->indexed = mWeld;
        if (!layers.Add(layer, accumulator)) {
            delete accumulator;
            return nullptr;
        }
    }
    return accumulator;
}

// Entries already spent are null by now, and deleting null does nothing, so this also serves a map
// whose meshes are partly built.
void DxfFileReader::FreeLayerAccumulators(ZevSortedNameMap& layers)
{
    for (int i = 0; i < layers.GetCount(); ++i)
        delete static_cast<DxfAccumulator*>(layers.GetAt(i));
    layers.Clear();
}

// Works in two stages: the pass gathers points and faces per layer, then each layer with faces
// becomes one node and mesh. Inserted blocks are not merged into layers; they become nodes under
// parent during the pass, and so stand before the layer nodes.
bool DxfFileReader::ReadEntitiesByLayer(ZevNode* parent)
{
    ZevSortedNameMap layers(20);
    int code = 0;
    char value[DxfGroupReader::kLineSize];
    bool ended = false;
    bool entityMet = false;
    while (!ended && ReadGroup(code, value)) {
        const PassStep step = EntityPassStep(code, value, nullptr, !entityMet);
        entityMet = entityMet || code == 0;
        if (step == PassStep::kGroup)
            continue;
        if (step != PassStep::kEntity) {
            ended = step == PassStep::kEnd;
            break;
        }
        if (std::strcmp(value, "POLYLINE") == 0) {
            ReadPolylineIntoLayer(layers);
        } else if (std::strcmp(value, "3DFACE") == 0) {
            ReadFaceIntoLayer(layers);
        } else if (std::strcmp(value, "INSERT") == 0) {
            if (!ReadInsert(parent))
                break;
        } else if (!PassOverEntity(value)) {
            break;
        }
    }
    // The loop does not look at what the polyline and face readers return, so a stop raised in one
    // of them is caught here through mStopped, before any layer mesh is built.
    if (!ended || mStopped) {
        FreeLayerAccumulators(layers);
        return false;
    }
    // Welding is over: no layer needs its hash while the meshes are built.
    for (int i = 0; i < layers.GetCount(); ++i)
        static_cast<DxfAccumulator*>(layers.GetAt(i))->welder.Release();
    for (int i = 0; i < layers.GetCount(); ++i) {
        const char* layer = nullptr;
        auto* accumulator = static_cast<DxfAccumulator*>(layers.GetAt(i, &layer));
        // A layer of polylines without faces gives no node.
        if (accumulator->faces.GetCount() <= 2)
            continue;
        ZevNode* node = CreateNode(layer, true);
        if (!node) {
            FreeLayerAccumulators(layers);
            return false;
        }
        ZevMesh* mesh = BuildMesh(*accumulator, node);
        // Spent: the next layer's mesh may take its room.
        delete accumulator;
        // The entry is cleared at once, because FreeLayerAccumulators still runs over the whole
        // map and would otherwise delete the accumulator a second time.
        layers.GetValueRef(i) = nullptr;
        if (!mesh) {
            node->Destroy();
            continue;
        }
        node->SetNodeAttribute(mesh);
        int index = -1;
        // The colour number is stored in the map's pointer value, so a null value cannot tell
        // colour 0 from an unknown layer; index can. A negative number marks a layer that is
        // switched off: with -3 the node is built but hidden.
        const intptr_t color = reinterpret_cast<intptr_t>(mLayerColors.Find(layer, &index));
        if (index >= 0 && color < 0) {
            node->SetVisibility(false);
            node->Show.Set(false);
        }
        parent->AddChild(node);
    }
    FreeLayerAccumulators(layers);
    return true;
}

// Gathers the entities of one pass into a single mesh on one node, placed by insert. With topLevel
// the pass is the ENTITIES section itself; otherwise the reader must stand inside a block, past
// its name. ReadInsert calls this again for nested blocks, so the accumulator is local while the
// reader's position and entity offsets are shared.
bool DxfFileReader::ReadEntitiesByBlock(ZevNode* parent, const char* name, const DxfInsert& insert, bool topLevel)
{
    // An inserted block's entities are no neighbours of those of the pass
    // that inserts it.
    struct EntitiesKept {
        // The offsets are saved when kept is built and written back by its destructor, so each
        // return below restores them, failures included.
        DxfFileReader& reader;
        const int64_t start = reader.mEntityStart;
        const int64_t before = reader.mEntityBefore;
        ~EntitiesKept()
        {
            reader.mEntityStart = start;
            reader.mEntityBefore = before;
        }
    } kept{*this};
    ZevNode* node = CreateNode(name, false);
    if (!node)
        return false;
    // The block as the drawing names it, for what the read may say.
    const char* block =
        topLevel ? nullptr : mBlockStack.GetCount() > 0 ? mBlockStack[mBlockStack.GetCount() - 1]->Buffer() : name;
    DxfAccumulator accumulator;
    accumulator.indexed = mWeld;
    bool hasGeometry = false;
    bool hasChildren = false;
    int code = 0;
    char value[DxfGroupReader::kLineSize];
    bool ended = false;
    bool entityMet = false;
    while (!ended && ReadGroup(code, value)) {
        const PassStep step = EntityPassStep(code, value, block, !entityMet);
        entityMet = entityMet || code == 0;
        if (step == PassStep::kGroup)
            continue;
        if (step != PassStep::kEntity) {
            ended = step == PassStep::kEnd;
            break;
        }
        if (std::strcmp(value, "POLYLINE") == 0) {
            ReadPolylineIntoBlock(accumulator);
            // The face list starts with two flags, so a length above 2 means at least one face
            // record. The list only grows: faces of earlier entities keep this true when the
            // present polyline has none.
            hasGeometry = accumulator.faces.GetCount() > 2;
        } else if (std::strcmp(value, "3DFACE") == 0) {
            ReadFaceIntoBlock(accumulator);
            hasGeometry = true;
        } else if (std::strcmp(value, "INSERT") == 0) {
            // At top level inserted blocks become siblings of this node; inside a block they hang
            // below it and so take on its scale, rotation and translation.
            if (!ReadInsert(topLevel ? parent : node))
                break;
            if (!topLevel)
                hasChildren = true;
        } else if (!PassOverEntity(value)) {
            break;
        }
    }
    if (!ended || mStopped) {
        // Nested insertions may already have put children under this node.
        node->Destroy(true);
        return false;
    }
    if (hasGeometry) {
        if (ZevMesh* mesh = BuildMesh(accumulator, node))
            node->SetNodeAttribute(mesh);
    } else if (!hasChildren) {
        // An empty block is no failure: it gives no node, and the pass that inserted it goes on.
        node->Destroy();
        return true;
    }
    ApplyDxfInsert(*node, insert);
    parent->AddChild(node);
    return true;
}

// Reads the INSERT record, jumps to the block's definition, builds it under parent and returns to
// where the INSERT ended. The order matters: FindBlock fills the index and moves the reader, the
// count then uses that index, and the base point is read from the new position.
bool DxfFileReader::ReadInsert(ZevNode* parent)
{
    DxfInsert insert;
    char block[DxfGroupReader::kLineSize] = "";
    DxfRecordCodes record("INSERT", mGroups.GroupStart(), {2, 8, 10, 20, 30, 41, 42, 43, 50, 66});
    int attributes = 0;
    const bool read = ReadEntityGroups([&](int code, const char* value) {
        if (!TakeRecordGroup(record, code))
            return;
        switch (code) {
        case 2: std::strcpy(block, value); break;
        case 10: RecordReal(code, value, insert.point[0]); break;
        case 20: RecordReal(code, value, insert.point[1]); break;
        case 30: RecordReal(code, value, insert.point[2]); break;
        case 41: RecordReal(code, value, insert.scale[0]); break;
        case 42: RecordReal(code, value, insert.scale[1]); break;
        case 43: RecordReal(code, value, insert.scale[2]); break;
        case 50: RecordReal(code, value, insert.rotation); break;
        case 66: RecordInt(code, value, attributes); break;
        default: break;
        }
    });
    if (!read)
        return false;
    if (!block[0])
        return Damaged(record.Start(), "the INSERT names no block (group 2)");
    // Its ATTRIB records follow it up to their SEQEND.
    if (attributes == 1 && !ReadAttributes(record.Start()))
        return false;
    // Where the pass goes on: after the INSERT's last group, or its
    // sequence.
    const int64_t before = mGroups.Tell();
    // The stack holds the blocks now being built, outermost first. With A inserting B and B
    // inserting A, the second A is found here, before recursion starts.
    for (ZevString* open : mBlockStack) {
        if (*open == block)
            return Stop((ZevString("Block \"") + block + "\" inserts itself").Buffer());
    }
    if (mBlockStack.GetCount() >= kMaxBlockDepth)
        return Stop("Blocks nest too deep");
    if (FindBlock(block)) {
        // FindBlock has just found the name, so the lookup with brackets cannot add an empty
        // entry.
        if (!CountInsertedEntities(mBlocks[block]))
            return false;
        ZevVector4 base(0, 0, 0, 0);
        if (!ReadBlockBasePoint(base))
            return false;
        for (int i = 0; i < 3; ++i)
            insert.point[i] += base[i];
        ZevObjectName name(block);
        mRenamer.Rename(name);
        mBlockStack.Add(new ZevString(block));
        // A false result without mStopped only leaves this block out: the stack entry is still
        // freed and the pass resumes after the INSERT.
        const bool built = ReadEntitiesByBlock(parent, name.GetCurrentName(), insert, false);
        delete mBlockStack[mBlockStack.GetCount() - 1];
        mBlockStack.RemoveLast();
        if (!built && mStopped)
            return false;
    } else if (mStopped) {
        return false;
    } else {
        // A name no block has is counted and the read goes on; FindBlock returns false for a
        // stopped read too, which the branch above has taken out.
        ++mMissingBlocks[block];
    }
    return mGroups.Seek(before);
}

// Scans the drawing once from its start and notes for each named block where its body begins, how
// many entities it holds and which blocks it inserts. It may be called in the middle of a pass, so
// the reader's position is put back at the end.
bool DxfFileReader::IndexBlocks()
{
    if (mBlocksIndexed)
        return true;
    const int64_t resume = mGroups.Tell();
    if (!mGroups.Seek(0))
        return false;
    int code = 0;
    char value[DxfGroupReader::kLineSize];
    bool inBlocks = false;
    bool afterSection = false;
    BlockEntry* open = nullptr;
    bool inInsert = false;
    while (mGroups.ReadGroup(code, value)) {
        if (afterSection) {
            afterSection = false;
            if (code == 2) {
                inBlocks = std::strcmp(value, "BLOCKS") == 0;
                continue;
            }
        }
        // Only the first group 2 after an INSERT is its block name. A block inserted twice is
        // listed twice, which ExpandedEntities relies on.
        if (code == 2 && inInsert && open) {
            open->inserts.emplace_back(value);
            inInsert = false;
        }
        if (code != 0)
            continue;
        // What follows the drawing's end is no part of it.
        if (std::strcmp(value, "EOF") == 0)
            break;
        inInsert = open && std::strcmp(value, "INSERT") == 0;
        // Counts code-0 records up to EOF, markers such as SECTION and vertices included. This
        // total sets the limit on inserted entities.
        ++mFileEntities;
        if (std::strcmp(value, "SECTION") == 0) {
            afterSection = true;
        } else if (std::strcmp(value, "ENDSEC") == 0) {
            inBlocks = false;
            open = nullptr;
        } else if (inBlocks && std::strcmp(value, "ENDBLK") == 0) {
            open = nullptr;
        } else if (inBlocks && std::strcmp(value, "BLOCK") == 0) {
            open = nullptr;
            const int64_t start = mGroups.GroupStart();
            int64_t before = mGroups.Tell();
            // Looks for the name within the BLOCK record only. A code-0 group met first belongs to
            // the next record, so the reader goes back before it and the outer loop sees it again.
            while (mGroups.ReadGroup(code, value) && code != 2 && code != 0)
                before = mGroups.Tell();
            if (code == 2) {
                // The first block of a name is the one inserted.
                const auto added = mBlocks.emplace(value, BlockEntry{mGroups.Tell(), start, 0, {}, -1});
                if (added.second)
                    open = &added.first->second;
            } else if (code == 0 && !mGroups.Seek(before)) {
                return false;
            }
        } else if (open && std::strcmp(value, "VERTEX") != 0 && std::strcmp(value, "SEQEND") != 0) {
            // A polyline counts once, without its vertices and SEQEND; an INSERT counts as an
            // entity itself.
            ++open->entities;
        }
    }
    mBlocksIndexed = true;
    return mGroups.Seek(resume);
}

// Sums a block's own entities and those of the blocks it inserts, and keeps the sum in expanded:
// -1 is not yet counted, -2 is being counted, 0 or more is the result. A block with 5 entities,
// two of them INSERTs of a block with 4, gives 5 + 4 + 4 = 13.
long long DxfFileReader::ExpandedEntities(BlockEntry& block, int depth)
{
    const long long limit = kInsertedPerEntity * mFileEntities + kInsertedAllowance;
    if (block.expanded >= 0)
        return block.expanded;
    // Deeper nesting and blocks inserting themselves stop the read anyway.
    if (block.expanded == -2 || depth > kMaxBlockDepth)
        return 0;
    block.expanded = -2;
    // An empty block still costs 1, so chains of empty blocks also run into the limit.
    long long total = block.entities > 0 ? block.entities : 1;
    for (const std::string& name : block.inserts) {
        const auto found = mBlocks.find(name);
        if (found != mBlocks.end())
            total += ExpandedEntities(found->second, depth + 1);
        // Past the limit the exact count no longer matters.
        if (total > limit) {
            // Capping the sum just above the limit keeps it from overflowing as it is passed up
            // through the levels, and still reads as too many.
            total = limit + 1;
            break;
        }
    }
    block.expanded = total;
    return total;
}

bool DxfFileReader::CountInsertedEntities(BlockEntry& block)
{
    // What nested insertions place may grow with every level; the drawing's
    // own size bounds it, so a small file cannot expand without end. The
    // whole expansion of a block is known from the index, so a drawing
    // that would place too much is refused before anything is built.
    const long long limit = kInsertedPerEntity * mFileEntities + kInsertedAllowance;
    const long long placed = mInsertedEntities + ExpandedEntities(block, 0);
    // Only the block's own entities are added for good. Nested blocks add theirs when their own
    // INSERTs are read, so adding the whole expansion here would count them twice.
    mInsertedEntities += block.entities > 0 ? block.entities : 1;
    if (placed <= limit && mInsertedEntities <= limit)
        return true;
    char message[256];
    std::snprintf(message, sizeof(message),
                  "Block insertions place more than %lld entities, too many for the %lld of the drawing", limit,
                  mFileEntities);
    return Stop(message);
}

// On success the reader stands just after the block's name group, where ReadBlockBasePoint must go
// on, and mFoundBlockStart holds the start of the BLOCK record for its messages.
bool DxfFileReader::FindBlock(const char* name)
{
    if (!name || !IndexBlocks())
        return false;
    const auto found = mBlocks.find(name);
    if (found == mBlocks.end())
        return false;
    mFoundBlockStart = found->second.start;
    return mGroups.Seek(found->second.position);
}

// Codes 10, 20 and 30 fall on components 0, 1 and 2 through code / 10 - 1. The point stays in the
// drawing's axes. Reading it also takes the reader past the BLOCK record's groups to the block's
// first entity.
bool DxfFileReader::ReadBlockBasePoint(ZevVector4& basePoint)
{
    basePoint = ZevVector4(0, 0, 0, 0);
    DxfRecordCodes record("BLOCK", mFoundBlockStart, {10, 20, 30, 70});
    return ReadEntityGroups([&](int code, const char* value) {
        if (TakeRecordGroup(record, code) && code >= 10 && code <= 30 && code % 10 == 0)
            RecordReal(code, value, basePoint[code / 10 - 1]);
    });
}

// Builds one block by name, without an INSERT. The base point is read only to move the reader on
// to the entities; its value is not used.
bool DxfFileReader::ReadBlockNode(ZevNode* parent, const char* blockName)
{
    if (!parent || !blockName || !FindBlock(blockName))
        return false;
    ZevVector4 base;
    if (!ReadBlockBasePoint(base))
        return false;
    return ReadEntitiesByBlock(parent, blockName, DxfInsert(), false);
}
