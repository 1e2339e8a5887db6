// A 3DS scene of n named objects and n keyframer object nodes (each node's
// parent the node at half its number), every chunk inserted by rank; the
// parent numbers turned into names and back, then every object and node
// found by name. Run at 1,000 and at 10,000: the 10,000 run should take at
// most 12 times the 1,000 run (the baseline), which no walk of the
// children list or of the node list per chunk would allow.
#include "scene/formats/3ds/tds_chunk_data.h"
#include "scene/formats/3ds/tds_chunk_tree.h"
#include "scene/formats/3ds/tds_database.h"
#include "scene/formats/3ds/tds_encoding.h"
#include "scene/formats/3ds/tds_keyframer.h"
#include "scene/formats/3ds/tds_toolkit.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

ThreeDsChunk* AddNamedObject(ThreeDsChunk* mdata, const std::string& name)
{
    ThreeDsChunk* object = nullptr;
    static_cast<ThreeDsTextData*>(ThreeDsNewChunkWithData(&object, NAMED_OBJECT))->text = ThreeDsStrDup(name.c_str());
    ThreeDsInsertChild(mdata, object);
    ThreeDsAddChild(N_TRI_OBJECT, object);
    return object;
}

void AddObjectNode(ThreeDsChunk* kfdata, const std::string& name, int16_t number, int16_t parent)
{
    ThreeDsChunk* node = ThreeDsAddChild(OBJECT_NODE_TAG, kfdata);
    ThreeDsChunk* id = nullptr;
    static_cast<ThreeDsInt16Data*>(ThreeDsNewChunkWithData(&id, NODE_ID))->value = number;
    ThreeDsInsertChild(node, id);
    ThreeDsAddNodeHeader(name.c_str(), 0, 0, nullptr, node);
    ThreeDsChunk* header = nullptr;
    ThreeDsFindSibling(node->child, NODE_HDR, &header);
    static_cast<ThreeDsNodeHdrData*>(header->data)->parentIndex = parent;
}

void BuildResolveAndFind(benchmark::State& state)
{
    const int count = int(state.range(0));
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i)
        names.push_back("object" + std::to_string(i));
    int found = 0;
    for (auto _ : state) {
        ThreeDsDatabase* database = nullptr;
        ThreeDsInitDatabase(&database);
        ThreeDsNewChunkWithId(&database->topChunk, M3DMAGIC);
        ThreeDsSetDatabaseVersion(database, 2);
        ThreeDsChunk* mdata = nullptr;
        ThreeDsFindChunk(database->topChunk, MDATA, &mdata);
        ThreeDsChunk* kfdata = nullptr;
        ThreeDsGetKfData(database->topChunk, &kfdata);
        for (int i = 0; i < count; ++i) {
            AddNamedObject(mdata, names[i]);
            AddObjectNode(kfdata, names[i], int16_t(i), int16_t(i == 0 ? -1 : (i - 1) / 2));
        }
        ThreeDsResolveParentNames(database->topChunk);
        ThreeDsResolveParentIds(database);

        ThreeDsNameIndex* objects = nullptr;
        ThreeDsNameIndexCreate(&objects, uint32_t(count));
        uint32_t position = 0;
        for (ThreeDsChunk* child = mdata->child; child; child = child->next)
            if (child->id == NAMED_OBJECT)
                objects->entries[position++] = {ThreeDsStrDup(static_cast<ThreeDsTextData*>(child->data)->text), child};
        for (int i = 0; i < count; ++i) {
            found += ThreeDsNameIndexFind(objects, names[i].c_str()) != nullptr;
            found += ThreeDsFindNodeEntry(database, names[i].c_str(), OBJECT_NODE_TAG) != nullptr;
        }
        ThreeDsNameIndexFree(&objects);
        ThreeDsReleaseDatabase(&database);
    }
    if (ThreeDsErrorsPending() || found != 2 * count * int(state.iterations()))
        state.SkipWithError("a chunk was not found or the toolkit reported an error");
    state.counters["chunks"] = double(count);
}

}  // namespace

BENCHMARK(BuildResolveAndFind)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
