// What making one scene object costs: creates N objects of one kind (node,
// mesh, material, texture) in a scene and prints the toolkit bytes and
// allocations they hold per object. Run it under callgrind at two counts
// to read instructions per object from the difference.

#include "scene/core/zev_alloc.h"
#include "scene/core/zev_manager.h"
#include "scene/core/zev_property_table.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/geometry/zev_surface_material.h"
#include "scene/geometry/zev_texture.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>

namespace {

size_t gLive = 0;
size_t gCalls = 0;

void* CountedMalloc(size_t size)
{
    void* block = std::malloc(size);
    if (block) {
        gLive += malloc_usable_size(block);
        ++gCalls;
    }
    return block;
}

void* CountedCalloc(size_t count, size_t size)
{
    void* block = std::calloc(count, size);
    if (block) {
        gLive += malloc_usable_size(block);
        ++gCalls;
    }
    return block;
}

void* CountedRealloc(void* block, size_t size)
{
    const size_t before = block ? malloc_usable_size(block) : 0;
    void* grown = std::realloc(block, size);
    if (grown) {
        gLive = gLive - before + malloc_usable_size(grown);
        ++gCalls;
    }
    return grown;
}

void CountedFree(void* block)
{
    if (block)
        gLive -= malloc_usable_size(block);
    std::free(block);
}

// In the scene, or loose in the manager when scene is null.
template <typename T>
ZevObject* MakeOne(ZevManager* manager, ZevScene* scene, const char* name)
{
    return scene ? static_cast<ZevObject*>(T::Create(scene, name)) : T::Create(manager, name);
}

ZevObject* Make(const char* kind, ZevManager* manager, ZevScene* scene, const char* name)
{
    if (std::strcmp(kind, "node") == 0)
        return MakeOne<ZevNode>(manager, scene, name);
    if (std::strcmp(kind, "mesh") == 0)
        return MakeOne<ZevMesh>(manager, scene, name);
    if (std::strcmp(kind, "material") == 0)
        return MakeOne<ZevSurfacePhong>(manager, scene, name);
    if (std::strcmp(kind, "texture") == 0)
        return MakeOne<ZevFileTexture>(manager, scene, name);
    return nullptr;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s node|mesh|material|texture COUNT [loose]\n", argv[0]);
        return 2;
    }
    const char* kind = argv[1];
    const int count = std::atoi(argv[2]);
    ZevSetMallocHandler(CountedMalloc);
    ZevSetCallocHandler(CountedCalloc);
    ZevSetReallocHandler(CountedRealloc);
    ZevSetFreeHandler(CountedFree);
    ZevManager* manager = ZevManager::Create();
    ZevScene* scene = argc > 3 && std::strcmp(argv[3], "loose") == 0 ? nullptr : ZevScene::Create(manager, "scene");
    // The first object makes the class table; it is not what the rest pay.
    if (!Make(kind, manager, scene, "first"))
        return 1;
    const size_t live = gLive;
    const size_t calls = gCalls;
    char name[32];
    long ownEntries = 0;
    for (int i = 0; i < count; ++i) {
        std::snprintf(name, sizeof(name), "o%d", i);
        ZevObject* object = Make(kind, manager, scene, name);
        ownEntries += object->GetRootProperty().GetHandle().GetTable()->GetOwnEntryCount();
    }
    std::printf("%s: %.1f bytes, %.2f allocations, %.2f own property entries per object\n", kind,
                static_cast<double>(gLive - live) / count, static_cast<double>(gCalls - calls) / count,
                static_cast<double>(ownEntries) / count);
    manager->Destroy();
    return 0;
}
