#pragma once

#include <cstddef>

class ZevMesh;
class ZevSurfaceMaterial;

// The material of the mesh's first polygon on the mesh's first node: entry
// 0 of the index array of the mesh's first material element. Null without
// a node, a material element or a material at that index. The whole mesh
// (its parts, or its collision volume) takes this one material.
ZevSurfaceMaterial* MaterialOfFirstPolygon(ZevMesh* mesh);

// How many distinct materials of the mesh's first node its polygons use
// through the first material element.
std::size_t MaterialsOfPolygons(ZevMesh* mesh);
