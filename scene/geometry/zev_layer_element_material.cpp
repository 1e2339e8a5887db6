/*
 * Ties a material element's array to the materials of the node that holds its geometry.
 * BeginAccess copies the node's materials into an empty array, and EndWriteAccess puts the node's
 * materials into the array's order. Both hooks do nothing in teardown mode, without an owner or
 * without a node.
 */
#include "scene/geometry/zev_layer_element_material.h"

#include "scene/core/zev_object.h"
#include "scene/geometry/zev_layer_container.h"
#include "scene/geometry/zev_surface_material.h"
#include "scene/model/zev_node.h"

#include <cstring>

ZevNode* ZevLayerElementMaterialStorage::GetNode() const { return mOwner ? mOwner->GetNode(mInstance) : nullptr; }

void ZevLayerElementMaterialStorage::BeginAccess()
{
    ZevLayerElementReferenceStorage::BeginAccess();
    // An array that already has values is left alone, so its order survives further locks.
    if (ZevObject::GetTeardownMode() || GetCount() > 0 || !mOwner)
        return;
    ZevNode* node = GetNode();
    if (!node)
        return;
    const int count = node->GetMaterialCount();
    if (count <= 0 || !AddZeroed(count))
        return;
    for (int i = 0; i < count; ++i) {
        ZevSurfaceMaterial* material = node->GetMaterial(i);
        std::memcpy(At(i), &material, sizeof(material));
    }
}

void ZevLayerElementMaterialStorage::EndWriteAccess()
{
    ZevLayerElementReferenceStorage::EndWriteAccess();
    if (ZevObject::GetTeardownMode() || !mOwner)
        return;
    ZevNode* node = GetNode();
    if (!node)
        return;
    // A snapshot, because the removals below change the list being read.
    ZevArray<ZevSurfaceMaterial*> before;
    const int count = node->GetMaterialCount();
    for (int i = 0; i < count; ++i) {
        ZevSurfaceMaterial* material = node->GetMaterial(i);
        before.InsertAt(before.GetCount(), &material);
    }
    for (ZevSurfaceMaterial* material : before)
        node->RemoveMaterial(material);
    for (int i = 0; i < GetCount(); ++i) {
        ZevSurfaceMaterial* material = nullptr;
        std::memcpy(&material, At(i), sizeof(material));
        if (material)
            node->AddMaterial(material);
    }
    // Materials missing from the array are reconnected behind the others, not dropped: node A, B,
    // C with array C, A ends as C, A, B.
    for (ZevSurfaceMaterial* material : before) {
        if (!node->GetRootProperty().IsConnectedSrcObject(material))
            node->AddMaterial(material);
    }
}

void ZevLayerElementMaterial::AllocateArrays()
{
    // The base call comes first, as the direct array must exist before its storage can be
    // replaced.
    ZevLayerElementTemplate<void*>::AllocateArrays();
    void* memory = ZevMalloc(sizeof(ZevLayerElementMaterialStorage));
    if (memory && mDirectArray) {
        mMaterialStorage = new (memory) ZevLayerElementMaterialStorage();
        // The array now owns the storage; mMaterialStorage merely points to it.
        mDirectArray->SetStorage(mMaterialStorage);
    } else {
        ZevFree(memory);
    }
}

void ZevLayerElementMaterial::SetOwner(ZevLayerContainer* owner, int instance)
{
    ZevLayerElement::SetOwner(owner, instance);
    // The storage holds its own copy of owner and instance, which must follow each change here.
    if (mMaterialStorage)
        mMaterialStorage->SetOwner(owner, instance);
}
