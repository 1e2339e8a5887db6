/*
 * Writes an OBJ grid row by row, vertices first and then grouped faces, and remembers the path per
 * process, so later calls with the same two counts skip the writing.
 */
#pragma once

// A grid of triangles with texture coordinates and normals written once per
// size and group count into the temporary folder (or the folder given).

#include <cstdio>
#include <map>
#include <string>
#include <utility>

inline std::string ObjGridFile(int triangles, int groups, const std::string& folder = "/tmp")
{
    static std::map<std::pair<int, int>, std::string> made;
    auto found = made.find({triangles, groups});
    if (found != made.end())
        return found->second;
    // Smallest square grid with enough cells: 100000 triangles give side 225, as 2 * 224 * 224 =
    // 100352.
    int side = 2;
    while (2 * (side - 1) * (side - 1) < triangles)
        ++side;
    const std::string path =
        folder + "/bench_obj_grid_" + std::to_string(triangles) + "_" + std::to_string(groups) + ".obj";
    std::FILE* file = std::fopen(path.c_str(), "w");
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            std::fprintf(file, "v %f %f %f\n", x * 0.01, y * 0.01, (x * y % 7) * 0.001);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            std::fprintf(file, "vt %f %f\n", x / double(side), y / double(side));
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            std::fprintf(file, "vn 0 0 1\n");
    // Rounded up so no extra group appears: 10 triangles in 4 groups give 3 each, starting at 0,
    // 3, 6 and 9.
    const int perGroup = (triangles + groups - 1) / groups;
    int written = 0;
    for (int y = 0; y + 1 < side && written < triangles; ++y) {
        for (int x = 0; x + 1 < side && written < triangles; ++x) {
            // OBJ indices start at 1; one index serves position, UV and normal because all three
            // lists share the grid order.
            const int a = y * side + x + 1;
            const int b = a + 1;
            const int c = a + side;
            const int d = c + 1;
            const int corners[2][3] = {{a, b, d}, {a, d, c}};
            for (const auto& t : corners) {
                // The loop conditions are tested once per cell, so an odd count must stop between
                // its two triangles.
                if (written >= triangles)
                    break;
                if (written % perGroup == 0)
                    std::fprintf(file, "g part%d\n", written / perGroup);
                std::fprintf(file, "f %d/%d/%d %d/%d/%d %d/%d/%d\n", t[0], t[0], t[0], t[1], t[1], t[1], t[2], t[2],
                             t[2]);
                ++written;
            }
        }
    }
    // Closing flushes the buffered text before a reader opens the path.
    std::fclose(file);
    made[{triangles, groups}] = path;
    return path;
}
