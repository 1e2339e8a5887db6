/*
 * Builds a one-triangle model in memory and writes any object with a Write(stream) method to a
 * file, so that tests can lay out asset files of their own.
 */
#pragma once

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "geometry/cmf.h"
#include "geometry/mesh_vertex.h"
#include "tests/support/scratch_folder.h"

namespace asset_test {

// One group, one triangle of the material.
inline std::shared_ptr<geometry::CMF> Model(const std::string& name, const std::string& material = "stone") {
  auto part = std::make_shared<geometry::MeshPart>();
  part->materialName = material;
  for (int i = 0; i < 3; ++i) part->AddVertex(MeshVertex{});
  geometry::Mesh mesh;
  mesh.AddPart(part);
  auto model = std::make_shared<geometry::CMF>(name);
  model->GetLodGroup(model->AddLodGroup(10))->AddMesh(mesh);
  return model;
}

template <class Record>
void WriteRecord(const std::filesystem::path& file, const Record& record) {
  // An older file is truncated, and the stream closes on return, before the caller goes on to
  // read.
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  record.Write(out);
}

}  // namespace asset_test
