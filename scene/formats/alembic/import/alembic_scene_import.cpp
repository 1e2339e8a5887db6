// Building an opened archive into a scene: nodes, meshes, cache deformers,
// materials and their assignment, the animation stack and transform curves.
#include "scene/formats/alembic/import/alembic_scene_importer.h"

#include "scene/animation/zev_anim_layer.h"
#include "scene/animation/zev_anim_stack.h"
#include "scene/core/zev_path.h"
#include "scene/core/zev_time_span.h"
#include "scene/formats/alembic/import/alembic_material_converter.h"
#include "scene/formats/alembic/import/alembic_mesh_converter.h"
#include "scene/formats/alembic/import/alembic_object_wrappers.h"
#include "scene/formats/alembic/import/alembic_transforms.h"
#include "scene/geometry/zev_cache.h"
#include "scene/geometry/zev_geometry.h"
#include "scene/geometry/zev_layer_element_material.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/geometry/zev_surface_material.h"
#include "scene/geometry/zev_vertex_cache_deformer.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"

#include <string>
#include <vector>

namespace Abc = zev_alembic::Abc;
namespace AbcMaterial = zev_alembic::AbcMaterial;

namespace {

// The bounds change with the points but are never streamed.
bool AlembicGetsDeformer(const Abc::ISimpleProperty& property)
{
    // The bounds still get an entry in the channel table, whose builder tests only
    // AlembicIsChannelProperty.
    return AlembicIsChannelProperty(property) && property.getName() != ".selfBnds";
}

// The deformer is given no points, only the shared cache and the channel name by which the data is
// found. The node must already carry its geometry, or the deformer is made but attached to
// nothing.
void AlembicAddCacheDeformer(ZevScene* scene, ZevNode* node, ZevCache* cache, const Abc::IObject& object,
                             const std::string& propertyName)
{
    ZevVertexCacheDeformer* deformer = ZevVertexCacheDeformer::Create(scene, object.getName().c_str());
    if (!deformer)
        return;
    deformer->SetCache(cache);
    deformer->Active.Set(true);
    // This has to match the importer's channel naming: property P of /body/bodyShape becomes
    // /body/bodyShape[P]. The short object name would not tell apart two objects of the same name
    // under different parents.
    const std::string channel = object.getFullName() + "[" + propertyName + "]";
    deformer->ChannelName.Set(ZevString(channel.c_str()));
    deformer->ChannelType.Set(AlembicChannelKindOfName(propertyName));
    if (ZevGeometry* geometry = node->GetGeometry())
        geometry->AddDeformer(deformer);
}

} // namespace

// The order is fixed: cache, nodes, time range and materials, stack, then transform curves, since
// later steps read what earlier ones left in the holders, mNodeMap and the material converter.
// Only a null scene returns false.
bool AlembicSceneImporter::Import(ZevScene* scene)
{
    if (!scene)
        return false;
    mRootNode = scene->GetRootNode();
    const ZevString label = ZevPathUtils::GetFileName(mFileName.Buffer(), true);

    ZevString cacheName = label;
    cacheName += "Cache";
    // Made before the walk because the deformers need a cache to point at. If this fails, nodes
    // and meshes are still built, without deformers.
    mCache = ZevCache::Create(scene, cacheName.Buffer());
    if (mCache) {
        ZevString folder = ZevPathUtils::GetFolderName(mFileName.Buffer());
        folder += "/";
        const ZevString relative = ZevPathUtils::GetRelativeFilePath(folder.Buffer(), mFileName.Buffer());
        mCache->SetCacheFileName(relative.Buffer(), mFileName.Buffer());
        mCache->SetCacheFileFormat(ZevCache::FormatAlembic);
    }

    if (mArchive.valid()) {
        const Abc::IObject top = mArchive.getTop();
        for (size_t i = 0; i < top.getNumChildren(); ++i)
            ImportObject(top.getChild(i), mRootNode, scene);
    }

    // mDestroyCache starts true and is cleared when CreateNodeForObject meets animated geometry.
    // If it is still set here, no deformer refers to the cache.
    if (mDestroyCache && mCache) {
        mCache->Destroy();
        mCache = nullptr;
    }

    // Seeded inside out so that the first finite range replaces both ends. Holders running 0 to 2
    // s and 1 to 5 s give 0 to 5 s.
    ZevTime start(ZevTime::kInfinite);
    ZevTime end(ZevTime::kMinusInfinite);
    for (int i = 0; i < mHolders.GetCount(); ++i) {
        AlembicObjectHolder* holder = mHolders[i];
        const ZevTime holderStart = holder->GetStartTime();
        const ZevTime holderEnd = holder->GetEndTime();
        if (holderStart.Get() < start.Get())
            start = holderStart;
        if (holderEnd.Get() > end.Get())
            end = holderEnd;
        // Done after the whole walk: a mesh may precede its material in the archive, and a lookup
        // during the walk would miss it.
        AssignMaterial(holder);
    }

    ZevAnimStack* stack = ZevAnimStack::Create(scene, label.Buffer());
    ZevAnimLayer* layer = nullptr;
    if (stack) {
        stack->SetLocalTimeSpan(ZevTimeSpan(start, end));
        stack->SetReferenceTimeSpan(ZevTimeSpan(start, end));
        layer = ZevAnimLayer::Create(stack, "BaseLayer");
    }

    // The keys lie within the span of all holders, so this has to follow the loop above. mNodeMap
    // is filled only in this mode and holds geometry nodes too, hence the test for a transform.
    if (mKeepHierarchy) {
        for (int i = 0; i < mHolders.GetCount(); ++i) {
            const auto* mapped = mNodeMap.Find(mHolders[i]);
            Abc::IObject object;
            if (!mapped || !GetObjectAt(i, object) || !IsXformObject(object.getHeader()))
                continue;
            ImportXformAnimation(start, end, object, mapped->value, layer);
        }
    }
    return true;
}

bool AlembicSceneImporter::ImportObject(const Abc::IObject& object, ZevNode* parentNode, ZevScene* scene)
{
    AlembicObjectHolder* holder = FindHolder(object);
    ZevObject* made = CreateNodeForObject(object, parentNode, scene);
    // AssignMaterial later reaches the node through the holder.
    if (holder && made)
        holder->SetNode(made);
    // With the hierarchy kept, children of an object that made no node go to the nearest ancestor
    // that has one: in /a/b/c with b not imported, c hangs under a. A material is no node, so it
    // cannot be a parent. Without the hierarchy, everything stays under the root.
    ZevNode* childParent = parentNode;
    if (!IsMaterialObject(object.getHeader()) && made && mKeepHierarchy)
        childParent = ZevNode::Cast(made);
    for (size_t i = 0; i < object.getNumChildren(); ++i)
        ImportObject(object.getChild(i), childParent, scene);
    return true;
}

ZevObject* AlembicSceneImporter::CreateNodeForObject(const Abc::IObject& object, ZevNode* parentNode, ZevScene* scene)
{
    if (!object.valid() || !IsImportedObject(object.getHeader()))
        return nullptr;
    if (IsMaterialObject(object.getHeader()))
        return mMaterialConverter ? mMaterialConverter->ConvertMaterial(object, scene, 0.0) : nullptr;
    AlembicObjectHolder* holder = FindHolder(object);
    if (!parentNode || !holder)
        return nullptr;
    ZevNode* node = ZevNode::Create(scene, object.getName().c_str());
    if (!node)
        return nullptr;
    parentNode->GetRootProperty().ConnectSrcObject(node);
    // Geometry passes through here too, but SetLocalTransformFromXform leaves anything but a
    // transform alone. Without the hierarchy the node keeps its default transform, because the
    // mesh is baked into world space and would otherwise be moved twice.
    if (mKeepHierarchy) {
        SetLocalTransformFromXform(node, object, 0.0);
        mNodeMap.Insert(holder, node);
    }
    ZevGeometry* attribute = CreateGeometryAttribute(node, object, scene, 0.0);
    if (attribute && mCache && holder->IsAnimated()) {
        mDestroyCache = false;
        // One deformer per streamed property: animated P and N give two. The holder lists scalars
        // and arrays separately, hence two loops.
        for (int i = 0; i < holder->GetScalarPropertyCount(); ++i) {
            const Abc::IScalarProperty property = holder->GetScalarProperty(i);
            if (AlembicGetsDeformer(property))
                AlembicAddCacheDeformer(scene, node, mCache, object, property.getName());
        }
        for (int i = 0; i < holder->GetArrayPropertyCount(); ++i) {
            const Abc::IArrayProperty property = holder->GetArrayProperty(i);
            if (AlembicGetsDeformer(property))
                AlembicAddCacheDeformer(scene, node, mCache, object, property.getName());
        }
    }
    return node;
}

ZevGeometry* AlembicSceneImporter::CreateGeometryAttribute(ZevNode* node, const Abc::IObject& object,
                                                           ZevScene* scene, double seconds)
{
    if (!mMeshConverter)
        return nullptr;
    // World-space baking is asked for exactly when there are no transform nodes to place the mesh.
    ZevMesh* mesh = mMeshConverter->ConvertObject(object, scene, !mKeepHierarchy, seconds);
    if (mesh && node)
        node->SetNodeAttribute(mesh);
    return mesh;
}

void AlembicSceneImporter::AssignMaterial(AlembicObjectHolder* holder)
{
    if (!holder || !mMaterialConverter)
        return;
    // Writers put the assignment in the schema or in the object's own
    // properties; the schema's wins.
    const Abc::IScalarProperty assignment = holder->FindScalarProperty(".material.assign");
    std::vector<std::string> path;
    // A schema assignment that is no string or has no value ends the search; the object's own
    // properties are not tried then. Only sample 0 is read, so an assignment that changes over
    // time keeps its first value.
    if (assignment.valid()) {
        if (assignment.getDataType().getPod() != zev_alembic::AbcCoreAbstract::kStringPOD ||
            !assignment.getStrings(path, Abc::ISampleSelector(Abc::index_t(0))) || path.empty())
            return;
    } else {
        const Abc::IObject object(holder->GetObjectReader(), Abc::ErrorHandler::kQuietNoopPolicy);
        // The path is written into an existing string, so one empty element is added first. Both
        // branches then leave the result in path[0].
        path.emplace_back();
        if (!AbcMaterial::getMaterialAssignmentPath(object, path[0]))
            return;
    }
    ZevSurfaceMaterial* material = mMaterialConverter->Find(path[0].c_str());
    ZevNode* node = ZevNode::Cast(holder->GetNode());
    if (!material || !node)
        return;
    node->AddMaterial(material);
    ZevGeometry* geometry = ZevGeometry::Cast(node->GetNodeAttribute());
    if (!geometry)
        return;
    ZevLayerElementMaterial* element = geometry->GetElementMaterial(0);
    if (!element)
        element = geometry->CreateElementMaterial();
    if (!element)
        return;
    // One index, 0, covers the whole mesh. It means the node's first material, the one just added,
    // since the node is new from this import.
    element->SetMappingMode(ZevLayerElement::AllSame);
    element->SetReferenceMode(ZevLayerElement::IndexToDirect);
    element->GetIndexArray().Add(0);
}
