/*
 * Reduces a scene to a row of counts and one running hash, so that two reads can be compared
 * without keeping either scene. TakeCensus walks the node tree, then the geometries, then
 * materials and textures, then curves and stacks, handing the same Digest and SceneCensus to each
 * step. The hash depends on the order in which bytes arrive, so the order of the steps and of the
 * calls inside them is part of the result. Raw object bytes go in as they lie in memory, so
 * digests compare only between runs with the same type layout and byte order.
 */
#include "fuzz/survey/scene_census.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "scene/animation/zev_anim_curve.h"
#include "scene/animation/zev_anim_stack.h"
#include "scene/core/zev_path.h"
#include "scene/geometry/zev_cluster.h"
#include "scene/geometry/zev_geometry.h"
#include "scene/geometry/zev_layer.h"
#include "scene/geometry/zev_layer_element.h"
#include "scene/geometry/zev_layer_element_array.h"
#include "scene/geometry/zev_layer_element_array_storage.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/geometry/zev_skin.h"
#include "scene/geometry/zev_surface_material.h"
#include "scene/geometry/zev_texture.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_node_attribute.h"
#include "scene/model/zev_scene.h"
#include "scene/model/zev_take_info.h"

namespace fuzz::survey {
namespace {

// A running hash: each byte is xored in and the result multiplied, so the same bytes in another
// order give another value.
class Digest {
 public:
  void Bytes(const void* bytes, size_t size) {
    const auto* p = static_cast<const unsigned char*>(bytes);
    for (size_t i = 0; i < size; ++i) hash = (hash ^ p[i]) * 1099511628211ull;
  }
  // The closing zero goes in too, so "ab" then "c" differs from "a" then "bc". Null feeds a single
  // zero byte, the same as an empty text.
  void Text(const char* text) { Bytes(text ? text : "", text ? std::strlen(text) + 1 : 1); }
  // Hashes the object's own bytes, so it suits plain values without padding. The width counts as
  // well: an int 1 and a long long 1 hash differently.
  template <class Plain>
  void Value(const Plain& value) {
    Bytes(&value, sizeof(value));
  }
  void Triple(const ZevDouble3& v) {
    for (int i = 0; i < 3; ++i) Value(v[i]);
  }
  uint64_t hash = 1469598103934665603ull;
};

void TakeArray(Digest& digest, const ZevLayerElementArray* array, bool references, long long& values) {
  // An array that is null, has no storage or has no block adds nothing, not even a zero count.
  const ZevLayerElementArrayStorage* storage = array ? array->GetStorage() : nullptr;
  if (!storage || !storage->HasBlock()) return;
  // Counted for reference arrays as well, though only their length reaches the digest.
  values += storage->GetCount();
  digest.Value(storage->GetCount());
  // Reference arrays hold addresses, which differ from read to read.
  if (!references) digest.Bytes(storage->GetData(), static_cast<size_t>(storage->GetCount()) * storage->GetElementSize());
}

void TakeLayers(Digest& digest, ZevGeometry& geometry, SceneCensus& census) {
  for (int l = 0; l < geometry.GetLayerCount(); ++l) {
    ZevLayer* layer = geometry.GetLayer(l);
    if (!layer) continue;
    for (int type = ZevLayerElement::Normal; type <= ZevLayerElement::kLastChannel; ++type) {
      // Channel types are asked for twice, the second time with the flag set; other types get one
      // pass.
      for (int pass = 0; pass < (ZevLayerElement::IsChannel(type) ? 2 : 1); ++pass) {
        ZevLayerElement* element = layer->GetLayerElementOfType(type, pass == 1);
        if (!element) continue;
        const bool references = type == ZevLayerElement::Material || ZevLayerElement::IsChannel(type);
        // Layer, type and pass go in first, so an element that turns up in another slot changes
        // the digest even if its arrays stay the same.
        digest.Value(l);
        digest.Value(type);
        digest.Value(pass);
        digest.Value(static_cast<int>(element->GetMappingMode()));
        digest.Value(static_cast<int>(element->GetReferenceMode()));
        long long& values = census.counts[SceneCensus::kLayerValues];
        // Only the direct array can be a reference array; the index array's contents are hashed
        // for every type.
        TakeArray(digest, element->DirectArrayOrNull(), references, values);
        TakeArray(digest, element->IndexArrayOrNull(), false, values);
      }
    }
  }
}

void TakeSkins(Digest& digest, ZevGeometry& geometry, SceneCensus& census) {
  for (int s = 0; s < geometry.GetDeformerCount(ZevDeformer::eSkin); ++s) {
    // The cast rests on the eSkin filter, which both the count and the index use.
    auto* skin = static_cast<ZevSkin*>(geometry.GetDeformer(s, ZevDeformer::eSkin));
    if (!skin) continue;
    for (int c = 0; c < skin->GetClusterCount(); ++c) {
      ZevCluster* cluster = skin->GetCluster(c);
      if (!cluster) continue;
      ++census.counts[SceneCensus::kClusters];
      const int count = cluster->GetControlPointIndicesCount();
      census.counts[SceneCensus::kWeights] += count;
      // A cluster without a link hashes like one whose link has an empty name.
      digest.Text(cluster->GetLink() ? cluster->GetLink()->GetName() : "");
      // One count bounds both blocks below: indices and weights run in parallel, one of each per
      // control point.
      digest.Value(count);
      digest.Bytes(cluster->GetControlPointIndices(), sizeof(int) * static_cast<size_t>(count));
      digest.Bytes(cluster->GetControlPointWeights(), sizeof(double) * static_cast<size_t>(count));
    }
  }
}

void TakeGeometry(Digest& digest, ZevGeometry& geometry, SceneCensus& census) {
  digest.Text(geometry.GetClassId().GetName());
  const int points = geometry.GetControlPointsCount();
  census.counts[SceneCensus::kPoints] += points;
  digest.Value(points);
  digest.Bytes(geometry.GetControlPoints(), sizeof(ZevVector4) * static_cast<size_t>(points));
  if (geometry.GetClassId().Is(ZevMesh::ClassId)) {
    auto& mesh = static_cast<ZevMesh&>(geometry);
    census.counts[SceneCensus::kPolygons] += mesh.GetPolygonCount();
    census.counts[SceneCensus::kPolygonVertices] += mesh.GetPolygonVertexCount();
    digest.Bytes(mesh.GetPolygonVertices(), sizeof(int) * static_cast<size_t>(mesh.GetPolygonVertexCount()));
    // The flat vertex list does not show where a polygon ends: seven indices may be a quad and a
    // triangle or a triangle and a quad. The sizes, 4 then 3 or 3 then 4, tell them apart.
    for (int p = 0; p < mesh.GetPolygonCount(); ++p) {
      digest.Value(mesh.GetPolygonSize(p));
      digest.Value(mesh.GetPolygonGroup(p));
    }
  }
  TakeLayers(digest, geometry, census);
  TakeSkins(digest, geometry, census);
}

// Walks depth first, a node before its children, and recurses once per level of the tree.
void TakeNode(Digest& digest, ZevNode& node, SceneCensus& census) {
  digest.Text(node.GetName());
  ZevNodeAttribute* attribute = node.GetNodeAttribute();
  // A node without an attribute hashes as -1, so losing the attribute shows in the digest.
  const int type = attribute ? attribute->GetAttributeType() : -1;
  digest.Value(type);
  if (type == ZevNodeAttribute::eMarker || type == ZevNodeAttribute::eOpticalMarker)
    ++census.counts[SceneCensus::kMarkers];
  digest.Value(node.GetVisibility());
  digest.Triple(node.LclTranslation.Get());
  digest.Triple(node.LclRotation.Get());
  digest.Triple(node.LclScaling.Get());
  for (int m = 0; m < node.GetMaterialCount(); ++m)
    digest.Text(node.GetMaterial(m) ? node.GetMaterial(m)->GetName() : "");
  // Fixes the shape of the tree: a root holding a and b, and a root holding a which holds b, list
  // the same names in the same order.
  digest.Value(node.GetChildCount());
  for (int c = 0; c < node.GetChildCount(); ++c) {
    // The parent counts the child, so the node the walk starts from is not counted.
    ++census.counts[SceneCensus::kNodes];
    TakeNode(digest, *node.GetChild(c), census);
  }
}

void TakeMaterials(Digest& digest, ZevScene& scene, SceneCensus& census) {
  const int count = scene.GetSrcObjectCount<ZevSurfaceMaterial>();
  // Set rather than added to, unlike the counts of nodes and geometries, so this step fits one
  // call per census.
  census.counts[SceneCensus::kMaterials] = count;
  for (int i = 0; i < count; ++i) {
    ZevSurfaceMaterial* material = scene.GetSrcObject<ZevSurfaceMaterial>(i);
    digest.Text(material->GetName());
    digest.Text(material->GetClassId().GetName());
    if (material->GetClassId().Is(ZevSurfaceLambert::ClassId)) {
      auto* lambert = static_cast<ZevSurfaceLambert*>(material);
      digest.Triple(lambert->Ambient.Get());
      digest.Triple(lambert->Diffuse.Get());
      digest.Value(lambert->DiffuseFactor.Get());
      digest.Triple(lambert->TransparentColor.Get());
      digest.Value(lambert->TransparencyFactor.Get());
    }
    // A second test rather than an else: a material whose class answers to both gives both groups
    // of values.
    if (material->GetClassId().Is(ZevSurfacePhong::ClassId)) {
      auto* phong = static_cast<ZevSurfacePhong*>(material);
      digest.Triple(phong->Specular.Get());
      digest.Value(phong->Shininess.Get());
    }
  }
  const int textures = scene.GetSrcObjectCount<ZevTexture>();
  census.counts[SceneCensus::kTextures] = textures;
  for (int i = 0; i < textures; ++i) {
    ZevTexture* texture = scene.GetSrcObject<ZevTexture>(i);
    digest.Text(texture->GetName());
    if (texture->GetClassId().Is(ZevFileTexture::ClassId)) {
      auto* file = static_cast<ZevFileTexture*>(texture);
      // The folder is the survey's scratch folder, which changes.
      digest.Text(ZevPathUtils::GetFileName(file->GetFileName(), true).Buffer());
    }
  }
}

void TakeAnimation(Digest& digest, ZevScene& scene, SceneCensus& census) {
  const int curves = scene.GetSrcObjectCount<ZevAnimCurve>();
  census.counts[SceneCensus::kCurves] = curves;
  // Key times of all curves together, each distinct time once. Curves keyed at 0, 1, 2 and at 0, 2
  // give 5 keys but 3 frames.
  std::set<long long> times;
  for (int i = 0; i < curves; ++i) {
    ZevAnimCurve* curve = scene.GetSrcObject<ZevAnimCurve>(i);
    const int keys = curve->KeyGetCount();
    census.counts[SceneCensus::kKeys] += keys;
    digest.Text(curve->GetName());
    digest.Value(keys);
    for (int k = 0; k < keys; ++k) {
      const long long time = curve->KeyGetTime(k).Get();
      times.insert(time);
      digest.Value(time);
      digest.Value(curve->KeyGetValue(k));
    }
  }
  census.counts[SceneCensus::kFrames] = static_cast<long long>(times.size());
  const int stacks = scene.GetSrcObjectCount<ZevAnimStack>();
  census.counts[SceneCensus::kStacks] = stacks;
  for (int i = 0; i < stacks; ++i) {
    const char* name = scene.GetSrcObject<ZevAnimStack>(i)->GetName();
    digest.Text(name);
    // The take is looked up by the stack's name; without one, the stack adds only its name.
    if (const ZevTakeInfo* take = scene.GetTakeInfo(ZevString(name))) {
      digest.Value(take->mLocalTimeSpan.GetStart().Get());
      digest.Value(take->mLocalTimeSpan.GetStop().Get());
    }
  }
}

}  // namespace

const char* SceneCensus::Name(int count) {
  // Must follow the order of the Count enum. A kind added there without a name here would leave a
  // null at the end of the array.
  static const char* const kNames[kCountKinds] = {
      "nodes", "points", "polygons", "polygon vertices", "layer values", "clusters",  "weights",
      "curves", "keys",  "frames",   "markers",          "materials",    "textures", "stacks"};
  return count >= 0 && count < kCountKinds ? kNames[count] : "?";
}

SceneCensus TakeCensus(ZevScene& scene) {
  SceneCensus census;
  Digest digest;
  if (ZevNode* root = scene.GetRootNode()) TakeNode(digest, *root, census);
  // Geometries come from the scene's own list, not from the attributes met during the node walk.
  for (int g = 0; g < scene.GetGeometryCount(); ++g) {
    if (ZevGeometry* geometry = scene.GetGeometry(g)) TakeGeometry(digest, *geometry, census);
  }
  TakeMaterials(digest, scene, census);
  TakeAnimation(digest, scene, census);
  census.digest = digest.hash;
  return census;
}

}  // namespace fuzz::survey
