#pragma once

// The steps of merging several nodes' meshes into one new mesh: points in
// world space, polygons and edges with shifted control-point indices,
// skins cluster by cluster, one material list, and each kind of layer
// element by its own rule. `ZevGeometryConverter::MergeMeshes` runs them in
// order; the source nodes and meshes stay as they are.

#include "scene/core/zev_array.h"
#include "scene/core/zev_affine_matrix.h"

class ZevMesh;
class ZevNode;
class ZevObject;

// Global transform at the infinite time (source pivot set) times the
// geometric transform, so the geometric one applies first.
ZevAffineMatrix GetNodeGeometryMatrix(ZevNode* node);

// offset: the merged index of the mesh's control point 0.
void MergeControlPoints(ZevNode* node, ZevMesh* merged, int offset);
void MergePolygons(ZevMesh* mesh, ZevMesh* merged, int offset);
void MergeSkin(ZevMesh* mesh, ZevMesh* merged, int offset, ZevObject* container);
// One material list for the new node; nothing when a node has none. A
// polygon whose material lies outside its node's list gets -1.
void MergeMaterials(const ZevArray<ZevNode*>& nodes, ZevNode* merged);

// Element merges: the meshes in merge order, each read through its first
// element of the kind. Strict merges need the element on every mesh with
// one accepted mapping; lenient ones fill in a default for meshes without.
void MergeNormals(const ZevArray<ZevMesh*>& meshes, ZevMesh* merged);
void MergeSmoothing(const ZevArray<ZevMesh*>& meshes, ZevMesh* merged);
void MergeUVs(const ZevArray<ZevMesh*>& meshes, ZevMesh* merged);
void MergeVertexColors(const ZevArray<ZevMesh*>& meshes, ZevMesh* merged);
void MergeTangents(const ZevArray<ZevMesh*>& meshes, ZevMesh* merged);
void MergeBinormals(const ZevArray<ZevMesh*>& meshes, ZevMesh* merged);
void MergePolygonGroups(const ZevArray<ZevMesh*>& meshes, ZevMesh* merged);
void MergeEdgeCrease(const ZevArray<ZevMesh*>& meshes, ZevMesh* merged);
void MergeHoles(const ZevArray<ZevMesh*>& meshes, ZevMesh* merged);
void MergeVisibility(const ZevArray<ZevMesh*>& meshes, ZevMesh* merged);
// A user-data element needs its column definitions: nothing is merged.
void MergeUserData(const ZevArray<ZevMesh*>& meshes, ZevMesh* merged);
