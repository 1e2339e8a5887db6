#pragma once

// A drawing of 3DFACE quads over a grid (neighbours share corners, so
// welding has work to do), written once per size into /tmp.

#include <cstdio>
#include <map>
#include <string>

inline std::string DxfFaceFile(int faces)
{
    static std::map<int, std::string> made;
    auto found = made.find(faces);
    if (found != made.end())
        return found->second;
    const std::string path = "/tmp/bench_dxf_faces_" + std::to_string(faces) + ".dxf";
    std::FILE* file = std::fopen(path.c_str(), "w");
    std::fprintf(file, "  0\nSECTION\n  2\nENTITIES\n");
    int side = 1;
    while (side * side < faces)
        ++side;
    for (int i = 0; i < faces; ++i) {
        const double x = (i % side) * 1.0;
        const double y = (i / side) * 1.0;
        const double corners[4][2] = {{x, y}, {x + 1, y}, {x + 1, y + 1}, {x, y + 1}};
        std::fprintf(file, "  0\n3DFACE\n  8\n0\n");
        for (int k = 0; k < 4; ++k)
            std::fprintf(file, " 1%d\n%f\n 2%d\n%f\n 3%d\n%f\n", k, corners[k][0], k, corners[k][1], k, 0.0);
    }
    std::fprintf(file, "  0\nENDSEC\n  0\nEOF\n");
    std::fclose(file);
    made[faces] = path;
    return path;
}
