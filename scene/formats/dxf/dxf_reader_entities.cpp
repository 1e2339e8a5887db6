// The three ways of grouping DXF entities into nodes, and block insertion.
#include "scene/core/zev_status.h"
#include "scene/formats/dxf/dxf_accumulator.h"
#include "scene/formats/dxf/dxf_file_reader.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"

#include <cstdio>
#include <cstring>

namespace {

bool IsDxfSectionEnd(const char* value)
{
    return std::strcmp(value, "ENDSEC") == 0 || std::strcmp(value, "ENDBLK") == 0;
}

// Scale, rotation and translation of an inserted block, DXF's Z-up mapped
// to the scene's Y-up.
void ApplyDxfInsert(ZevNode& node, const DxfInsert& insert)
{
    const ZevVector4& s = insert.scale;
    if (s[0] != 1.0 || s[1] != 1.0 || s[2] != 1.0)
        node.LclScaling.Set(ZevDouble3(s[0], s[2], s[1]));
    if (insert.rotation != 0.0)
        node.LclRotation.Set(ZevDouble3(0.0, insert.rotation, 0.0));
    const ZevVector4& t = insert.point;
    if (t[0] != 0.0 || t[1] != 0.0 || t[2] != 0.0)
        node.LclTranslation.Set(ZevDouble3(t[0], t[2], -t[1]));
}

} // namespace

bool DxfFileReader::ReadEntitiesByEntity(ZevNode* parent)
{
    int code = 0;
    char value[DxfGroupReader::kLineSize];
    while (ReadGroup(code, value)) {
        if (code != 0)
            continue;
        const bool polyline = std::strcmp(value, "POLYLINE") == 0;
        const bool face = std::strcmp(value, "3DFACE") == 0;
        if (polyline || face) {
            ZevNode* node = CreateNode(polyline ? "POLYLINE" : "3DFACE", true);
            if (!node)
                return false;
            ZevMesh* mesh = polyline ? ReadPolylineMesh(node) : ReadFaceMesh(node);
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
        } else if (IsDxfSectionEnd(value)) {
            return true;
        } else {
            Skip(value);
        }
    }
    return false;
}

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

void DxfFileReader::FreeLayerAccumulators(ZevSortedNameMap& layers)
{
    for (int i = 0; i < layers.GetCount(); ++i)
        delete static_cast<DxfAccumulator*>(layers.GetAt(i));
    layers.Clear();
}

bool DxfFileReader::ReadEntitiesByLayer(ZevNode* parent)
{
    ZevSortedNameMap layers(20);
    int code = 0;
    char value[DxfGroupReader::kLineSize];
    bool ended = false;
    while (!ended && ReadGroup(code, value)) {
        if (code != 0)
            continue;
        if (std::strcmp(value, "POLYLINE") == 0) {
            ReadPolylineIntoLayer(layers);
        } else if (std::strcmp(value, "3DFACE") == 0) {
            ReadFaceIntoLayer(layers);
        } else if (std::strcmp(value, "INSERT") == 0) {
            if (!ReadInsert(parent))
                break;
        } else if (IsDxfSectionEnd(value)) {
            ended = true;
        } else {
            Skip(value);
        }
    }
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
        layers.GetValueRef(i) = nullptr;
        if (!mesh) {
            node->Destroy();
            continue;
        }
        node->SetNodeAttribute(mesh);
        int index = -1;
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

bool DxfFileReader::ReadEntitiesByBlock(ZevNode* parent, const char* name, const DxfInsert& insert, bool topLevel)
{
    ZevNode* node = CreateNode(name, false);
    if (!node)
        return false;
    DxfAccumulator accumulator;
    accumulator.indexed = mWeld;
    bool hasGeometry = false;
    bool hasChildren = false;
    int code = 0;
    char value[DxfGroupReader::kLineSize];
    bool ended = false;
    while (!ended && ReadGroup(code, value)) {
        if (code != 0)
            continue;
        if (std::strcmp(value, "POLYLINE") == 0) {
            ReadPolylineIntoBlock(accumulator);
            hasGeometry = accumulator.faces.GetCount() > 2;
        } else if (std::strcmp(value, "3DFACE") == 0) {
            ReadFaceIntoBlock(accumulator);
            hasGeometry = true;
        } else if (std::strcmp(value, "INSERT") == 0) {
            if (!ReadInsert(topLevel ? parent : node))
                break;
            if (!topLevel)
                hasChildren = true;
        } else if (IsDxfSectionEnd(value)) {
            ended = true;
        } else {
            Skip(value);
        }
    }
    if (!ended || mStopped) {
        node->Destroy(true);
        return false;
    }
    if (hasGeometry) {
        if (ZevMesh* mesh = BuildMesh(accumulator, node))
            node->SetNodeAttribute(mesh);
    } else if (!hasChildren) {
        node->Destroy();
        return true;
    }
    ApplyDxfInsert(*node, insert);
    parent->AddChild(node);
    return true;
}

bool DxfFileReader::ReadInsert(ZevNode* parent)
{
    DxfInsert insert;
    char block[DxfGroupReader::kLineSize] = "";
    const bool read = ReadEntityGroups([&](int code, const char* value) {
        switch (code) {
        case 2: std::strcpy(block, value); break;
        case 10: DxfParseDouble(value, insert.point[0]); break;
        case 20: DxfParseDouble(value, insert.point[1]); break;
        case 30: DxfParseDouble(value, insert.point[2]); break;
        case 41: DxfParseDouble(value, insert.scale[0]); break;
        case 42: DxfParseDouble(value, insert.scale[1]); break;
        case 43: DxfParseDouble(value, insert.scale[2]); break;
        case 50: DxfParseDouble(value, insert.rotation); break;
        default: break;
        }
    });
    if (!read)
        return false;
    // Where the group after the INSERT's last attribute starts.
    const int64_t before = mGroups.Tell();
    if (block[0]) {
        for (ZevString* open : mBlockStack) {
            if (*open == block)
                return Stop((ZevString("Block \"") + block + "\" inserts itself").Buffer());
        }
        if (mBlockStack.GetCount() >= kMaxBlockDepth)
            return Stop("Blocks nest too deep");
        if (FindBlock(block)) {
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
            const bool built = ReadEntitiesByBlock(parent, name.GetCurrentName(), insert, false);
            delete mBlockStack[mBlockStack.GetCount() - 1];
            mBlockStack.RemoveLast();
            if (!built && mStopped)
                return false;
        } else if (mStopped) {
            return false;
        } else {
            ++mMissingBlocks[block];
        }
    }
    return mGroups.Seek(before);
}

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
        if (code == 2 && inInsert && open) {
            open->inserts.emplace_back(value);
            inInsert = false;
        }
        if (code != 0)
            continue;
        inInsert = open && std::strcmp(value, "INSERT") == 0;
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
            int64_t before = mGroups.Tell();
            while (mGroups.ReadGroup(code, value) && code != 2 && code != 0)
                before = mGroups.Tell();
            if (code == 2) {
                // The first block of a name is the one inserted.
                const auto added = mBlocks.emplace(value, BlockEntry{mGroups.Tell(), 0, {}, -1});
                if (added.second)
                    open = &added.first->second;
            } else if (code == 0 && !mGroups.Seek(before)) {
                return false;
            }
        } else if (open && std::strcmp(value, "VERTEX") != 0 && std::strcmp(value, "SEQEND") != 0) {
            ++open->entities;
        }
    }
    mBlocksIndexed = true;
    return mGroups.Seek(resume);
}

long long DxfFileReader::ExpandedEntities(BlockEntry& block, int depth)
{
    const long long limit = kInsertedPerEntity * mFileEntities + kInsertedAllowance;
    if (block.expanded >= 0)
        return block.expanded;
    // Deeper nesting and blocks inserting themselves stop the read anyway.
    if (block.expanded == -2 || depth > kMaxBlockDepth)
        return 0;
    block.expanded = -2;
    long long total = block.entities > 0 ? block.entities : 1;
    for (const std::string& name : block.inserts) {
        const auto found = mBlocks.find(name);
        if (found != mBlocks.end())
            total += ExpandedEntities(found->second, depth + 1);
        // Past the limit the exact count no longer matters.
        if (total > limit) {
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
    mInsertedEntities += block.entities > 0 ? block.entities : 1;
    if (placed <= limit && mInsertedEntities <= limit)
        return true;
    char message[256];
    std::snprintf(message, sizeof(message),
                  "Block insertions place more than %lld entities, too many for the %lld of the drawing", limit,
                  mFileEntities);
    return Stop(message);
}

bool DxfFileReader::FindBlock(const char* name)
{
    if (!name || !IndexBlocks())
        return false;
    const auto found = mBlocks.find(name);
    return found != mBlocks.end() && mGroups.Seek(found->second.position);
}

bool DxfFileReader::ReadBlockBasePoint(ZevVector4& basePoint)
{
    basePoint = ZevVector4(0, 0, 0, 0);
    return ReadEntityGroups([&](int code, const char* value) {
        if (code >= 10 && code <= 30 && code % 10 == 0)
            DxfParseDouble(value, basePoint[code / 10 - 1]);
    });
}

bool DxfFileReader::ReadBlockNode(ZevNode* parent, const char* blockName)
{
    if (!parent || !blockName || !FindBlock(blockName))
        return false;
    ZevVector4 base;
    if (!ReadBlockBasePoint(base))
        return false;
    return ReadEntitiesByBlock(parent, blockName, DxfInsert(), false);
}
