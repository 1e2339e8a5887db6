#pragma once

// Generated inputs of equal meshes, each a grid of rows x cols vertices over
// a wavy sheet, the meshes side by side: written as a 3DS file (triangles,
// texture coordinates, all in smoothing group 1) or as a DXF drawing of polyface
// meshes (quads), by plain emitters so that making thousands of meshes
// costs no more than writing their bytes.

#include <string>

namespace peers_bench {

struct Blocks {
    int meshes;
    int rows;
    int cols;
    long Vertices() const { return static_cast<long>(meshes) * rows * cols; }
};

// False when the file could not be written. A 3DS mesh holds at most
// 65,535 vertices and faces.
bool WriteTdsBlocks(const std::string& path, const Blocks& blocks);
bool WriteDxfPolyfaceBlocks(const std::string& path, const Blocks& blocks);

} // namespace peers_bench
