#pragma once

#include <memory>
#include <vector>

#include "geometry/mesh_vertex.h"
#include "scene/core/zev_affine_matrix.h"

class ZevMesh;

// The converter's vertex of each polygon corner of a mesh: the corner's
// control point placed by the matrix, the first normal element's value
// turned by the matrix's block and made unit length, the texture
// coordinate (v negated) of the last by-corner UV element at the index of
// layer 0's diffuse UVs. A corner whose normal does not resolve keeps the
// normal of the corner before it; tangents and colours stay zero.
//
// kBulk reads each element's arrays once under a read lock, places each
// control point once and turns each normal that corners share once;
// kPerCorner asks the mesh for every corner. Both
// give the same bytes; kBulk falls back to kPerCorner for an array it
// cannot lock.
class ZevMeshCornerReader {
 public:
  enum class Access { kBulk, kPerCorner };

  ZevMeshCornerReader(ZevMesh* mesh, const ZevAffineMatrix& placement, Access access = Access::kBulk);
  ~ZevMeshCornerReader();
  ZevMeshCornerReader(const ZevMeshCornerReader&) = delete;
  ZevMeshCornerReader& operator=(const ZevMeshCornerReader&) = delete;

  // Appends the corners of polygons [first, end) in order to `out`
  // (polygons of negative size have none). `working` is the vertex the
  // values are set in, carried from one call to the next.
  void Read(int first, int end, std::vector<MeshVertex>& out, MeshVertex& working);

  // Whether the arrays are read in bulk (false after a fallback).
  bool IsBulk() const;

  struct Arrays;

 private:
  void ReadPerCorner(int first, int end, std::vector<MeshVertex>& out, MeshVertex& working) const;
  void ReadBulk(int first, int end, std::vector<MeshVertex>& out, MeshVertex& working) const;

  ZevMesh* mesh;
  ZevAffineMatrix placement;
  std::unique_ptr<Arrays> arrays;  // null: per corner
};
