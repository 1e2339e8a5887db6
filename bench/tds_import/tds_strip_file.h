#pragma once

// A 3DS file of equal meshes, each a strip of triangles over a wavy sheet
// with texture coordinates and 32 smoothing groups in turn, written once per
// size through the 3DS toolkit into the temporary folder.

#include "scene/formats/3ds/tds_database.h"
#include "scene/formats/3ds/tds_records.h"
#include "scene/formats/3ds/tds_toolkit.h"

#include <cmath>
#include <cstdio>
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
    ThreeDsClearErrors();
    ThreeDsDatabase* database = nullptr;
    ThreeDsInitDatabase(&database);
    ThreeDsCreateDatabase(database, 1);
    const int side = 256;
    for (int o = 0; o < objects; ++o) {
        ThreeDsMeshObject* mesh = nullptr;
        ThreeDsInitMeshObject(&mesh, uint16_t(vertices), uint16_t(vertices),
                              kThreeDsMeshTexVerts | kThreeDsMeshSmoothGroups);
        std::snprintf(mesh->name, sizeof(mesh->name), "Strip%d", o % 10000);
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
