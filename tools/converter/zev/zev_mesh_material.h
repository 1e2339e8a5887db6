#pragma once

#include <cstddef>

class ZevMesh;
class ZevNode;
class ZevSurfaceMaterial;

// The material of the mesh's first polygon on `node`, one of the nodes that
// hold the mesh: entry 0 of the index array of the mesh's first material
// element, among the node's materials (nodes sharing a mesh may each have
// their own). Null without a node, a material element or a material at
// that index. The copy of the mesh on that node (its parts, or its
// collision volume) takes this one material.
ZevSurfaceMaterial* MaterialOfFirstPolygon(ZevMesh* mesh, ZevNode* node);
// The same on the mesh's first node.
ZevSurfaceMaterial* MaterialOfFirstPolygon(ZevMesh* mesh);

// How many distinct materials of the mesh's first node its polygons use
// through the first material element.
std::size_t MaterialsOfPolygons(ZevMesh* mesh);
