#pragma once

// A 3DS file of equal meshes, each a strip of triangles over a wavy sheet
// with texture coordinates and 32 smoothing groups in turn, written once per
// size through the 3DS toolkit into the temporary folder. The real files
// the tests read are listed too.

#include "scene/formats/3ds/tds_database.h"
#include "scene/formats/3ds/tds_records.h"
#include "scene/formats/3ds/tds_toolkit.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>

inline std::string TdsStripFile(int objects, int vertices)
{
    static std::map<std::pair<int, int>, std::string> made;
    auto found = made.find({objects, vertices});
    if (found != made.end())
        return found->second;
    const std::string path =
        "/tmp/bench_tds_strip_" + std::to_string(objects) + "_" + std::to_string(vertices) + ".3ds";
    // Measuring peak memory: a file written by an earlier run is taken as it
    // is, so that writing it does not set the peak.
    if (std::getenv("TDS_BENCH_REUSE_FILES")) {
        if (FILE* existing = std::fopen(path.c_str(), "rb")) {
            std::fclose(existing);
            made[{objects, vertices}] = path;
            return path;
        }
    }
    ThreeDsClearErrors();
    ThreeDsDatabase* database = nullptr;
    ThreeDsInitDatabase(&database);
    ThreeDsCreateDatabase(database, 1);
    const int side = 256;
    for (int o = 0; o < objects; ++o) {
        ThreeDsMeshObject* mesh = nullptr;
        ThreeDsInitMeshObject(&mesh, uint16_t(vertices), uint16_t(vertices),
                              kThreeDsMeshTexVerts | kThreeDsMeshSmoothGroups);
        std::snprintf(mesh->name, sizeof(mesh->name), "Strip%u", static_cast<unsigned>(o) % 100000u);
        for (int v = 0; v < vertices; ++v) {
            const float x = float(v % side);
            const float y = float(v / side);
            mesh->vertices[v] = ThreeDsPoint{x + o * 300.0f, y, std::sin(x * 0.1f) * std::cos(y * 0.1f)};
            mesh->texVerts[v] = ThreeDsTexVert{x / side, y / side};
        }
        for (int f = 0; f < vertices; ++f) {
            mesh->faces[f] = ThreeDsFace{uint16_t(f % vertices), uint16_t((f + 1) % vertices),
                                         uint16_t((f + side) % vertices), 0};
            mesh->smoothGroups[f] = 1u << (f % 32);
        }
        ThreeDsPutMesh(database, mesh);
        ThreeDsFreeMeshObject(&mesh);
    }
    ThreeDsFile* file = ThreeDsOpenFile(path.c_str(), "wb");
    ThreeDsWriteDatabase(file, database);
    ThreeDsCloseFile(file);
    ThreeDsReleaseDatabase(&database);
    if (ThreeDsErrorsPending()) {
        std::fprintf(stderr, "the bench file was not written: %s\n", ThreeDsLastErrorText());
        ThreeDsClearErrors();
    }
    made[{objects, vertices}] = path;
    return path;
}

#ifdef TDS_REAL_FILES_DIR
inline const char* const kTdsRealFiles[] = {"RotatingCube.3DS", "cube_hierarchy.3ds", "cube_with_materials.3ds",
                                            "test1.3ds"};

inline std::string TdsRealFile(int index) { return std::string(TDS_REAL_FILES_DIR "/") + kTdsRealFiles[index]; }
#endif

// Meshes x vertices: 0.1M and 1M vertices as two or sixteen large meshes,
// as 266 or 2,660 meshes of 376, and as 2,660 or 26,600 meshes of 38.
#define TDS_IMPORT_SIZES                                                                                              \
    Args({16, 16384})->Args({16, 65535})->Args({2, 50000})->Args({16, 62500})->Args({266, 376})->Args({2660, 376})->  \
        Args({2660, 38})->Args({26600, 38})
