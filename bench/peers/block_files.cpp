/*
 * Builds grid scenes as 3DS bytes or DXF text. The 3DS form is assembled in memory from the
 * innermost chunk outward, because a chunk's header needs the finished length of its body, and
 * then goes to disk in one write. The DXF form is printed record by record as the loops run. Both
 * take heights from one function and place the meshes by the same step along x, so equal Blocks
 * give the same vertex grid in either file.
 */
#include "block_files.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace peers_bench {

namespace {

// Takes grid indices, not the shifted x, so every mesh repeats the same sheet. Heights stay within
// -1 and 1.
float Height(int row, int col)
{
    return std::sin(col * 0.1f) * std::cos(row * 0.1f);
}

// Little-endian bytes of a 3DS chunk body.
struct Bytes {
    std::vector<uint8_t> data;
    void U16(uint16_t v) { data.insert(data.end(), {uint8_t(v), uint8_t(v >> 8)}); }
    void U32(uint32_t v) { data.insert(data.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}); }
    void F32(float v)
    {
        // The bit pattern is copied unchanged and sent through U32, so floats get the same byte
        // order as integers.
        uint32_t bits;
        static_assert(sizeof(bits) == sizeof(v));
        __builtin_memcpy(&bits, &v, sizeof(bits));
        U32(bits);
    }
    void Text(const std::string& text)
    {
        data.insert(data.end(), text.begin(), text.end());
        // No length is written for the text, so this zero byte is what ends it.
        data.push_back(0);
    }
    // A chunk around body: id, length with the 6-byte header, body.
    void Chunk(uint16_t id, const Bytes& body)
    {
        U16(id);
        // A body of 4 bytes, such as the version, gets length 10.
        U32(static_cast<uint32_t>(body.data.size() + 6));
        data.insert(data.end(), body.data.begin(), body.data.end());
    }
};

// Counts and corner indices are cut to 16 bits here, so the caller must have refused larger grids
// beforehand.
Bytes TdsMesh(const Blocks& blocks, int mesh)
{
    const int rows = blocks.rows;
    const int cols = blocks.cols;
    const int vertices = rows * cols;
    // A mesh spans cols - 1 units, so a step of cols + 1 leaves a gap of 2: with 19 columns mesh 0
    // ends at x 18 and mesh 1 starts at 20.
    const float left = static_cast<float>(mesh * (cols + 1));
    Bytes points;
    points.U16(static_cast<uint16_t>(vertices));
    Bytes uvs;
    uvs.U16(static_cast<uint16_t>(vertices));
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            points.F32(left + c);
            points.F32(static_cast<float>(r));
            points.F32(Height(r, c));
            uvs.F32(static_cast<float>(c) / cols);
            uvs.F32(static_cast<float>(r) / rows);
        }
    }
    const int faces = 2 * (rows - 1) * (cols - 1);
    Bytes faceList;
    faceList.U16(static_cast<uint16_t>(faces));
    Bytes smoothing;
    for (int r = 0; r + 1 < rows; ++r) {
        for (int c = 0; c + 1 < cols; ++c) {
            // With 19 columns the first cell has a 0, b 1, d 19 and e 20, giving triangles 0 1 20
            // and 0 20 19. Both run the same way round, so their normals agree.
            const uint16_t a = static_cast<uint16_t>(r * cols + c);
            const uint16_t b = static_cast<uint16_t>(a + 1);
            const uint16_t d = static_cast<uint16_t>(a + cols);
            const uint16_t e = static_cast<uint16_t>(d + 1);
            const uint16_t corners[2][3] = {{a, b, e}, {a, e, d}};
            for (const auto& t : corners) {
                faceList.U16(t[0]);
                faceList.U16(t[1]);
                faceList.U16(t[2]);
                faceList.U16(7); // all three edges visible
                smoothing.U32(1); // one smooth sheet: no vertex is split
            }
        }
    }
    // The smoothing chunk sits inside the face list, after the faces, with one group mask per
    // triangle in the same order.
    faceList.Chunk(0x4150, smoothing);
    Bytes matrix;
    // Identity axes and a zero origin: the points already carry the mesh's shift.
    const float axes[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    for (float v : axes)
        matrix.F32(v);
    Bytes triangles;
    triangles.Chunk(0x4110, points);
    triangles.Chunk(0x4140, uvs);
    triangles.Chunk(0x4160, matrix);
    triangles.Chunk(0x4120, faceList);
    Bytes object;
    object.Text("m" + std::to_string(mesh));
    object.Chunk(0x4100, triangles);
    return object;
}

} // namespace

bool WriteTdsBlocks(const std::string& path, const Blocks& blocks)
{
    // Tested before the file is opened, so a refused grid leaves no file. 125 x 200 passes with
    // 25,000 vertices and 49,352 faces; 250 x 400 does not.
    if (blocks.rows * blocks.cols > 65535 || 2 * (blocks.rows - 1) * (blocks.cols - 1) > 65535)
        return false;
    Bytes version;
    version.U32(3);
    Bytes scale;
    scale.F32(1.0f);
    Bytes editor;
    editor.Chunk(0x3D3E, version);
    editor.Chunk(0x0100, scale);
    for (int m = 0; m < blocks.meshes; ++m)
        editor.Chunk(0x4000, TdsMesh(blocks, m));
    Bytes main;
    main.Chunk(0x0002, version);
    main.Chunk(0x3D3D, editor);
    Bytes file;
    file.Chunk(0x4D4D, main);
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out)
        return false;
    const bool wrote = std::fwrite(file.data.data(), 1, file.data.size(), out) == file.data.size();
    // The close comes first in the expression, so it also happens after a short write, and a
    // failed final flush counts as failure.
    return std::fclose(out) == 0 && wrote;
}

bool WriteDxfPolyfaceBlocks(const std::string& path, const Blocks& blocks)
{
    std::FILE* out = std::fopen(path.c_str(), "w");
    if (!out)
        return false;
    const int rows = blocks.rows;
    const int cols = blocks.cols;
    const int faces = (rows - 1) * (cols - 1);
    std::fprintf(out, "  0\nSECTION\n  2\nENTITIES\n");
    for (int m = 0; m < blocks.meshes; ++m) {
        const double left = m * (cols + 1.0);
        // The counts precede the records, so they must match what the two loops below emit.
        std::fprintf(out, "  0\nPOLYLINE\n  8\n0\n 66\n1\n 10\n0.0\n 20\n0.0\n 30\n0.0\n 70\n64\n 71\n%d\n 72\n%d\n",
                     rows * cols, faces);
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c)
                std::fprintf(out, "  0\nVERTEX\n  8\n0\n 10\n%f\n 20\n%f\n 30\n%f\n 70\n192\n", left + c,
                             static_cast<double>(r), static_cast<double>(Height(r, c)));
        for (int r = 0; r + 1 < rows; ++r) {
            for (int c = 0; c + 1 < cols; ++c) {
                // Corners count from 1 and start again in each mesh. With 19 columns the first
                // quad is 1 2 21 20, walking round the cell.
                const int a = r * cols + c + 1;
                std::fprintf(out,
                             "  0\nVERTEX\n  8\n0\n 10\n0.0\n 20\n0.0\n 30\n0.0\n 70\n128\n 71\n%d\n 72\n%d\n 73\n%d\n 74\n%d\n",
                             a, a + 1, a + cols + 1, a + cols);
            }
        }
        std::fprintf(out, "  0\nSEQEND\n  8\n0\n");
    }
    std::fprintf(out, "  0\nENDSEC\n  0\nEOF\n");
    return std::fclose(out) == 0;
}

} // namespace peers_bench
