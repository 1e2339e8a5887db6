#pragma once

// The points and faces gathered for one mesh, and the welding of equal
// corners (x, y and z each within 1e-6) through a hash of small cells, so
// the first equal point is found without a search over all of them. The
// hash is made only once a corner is welded, and then takes in the points
// added since at each search: polyface points, never welded themselves,
// cost no hash entries in drawings without 3DFACEs.

#include "scene/core/zev_array.h"
#include "scene/core/zev_vector.h"

#include <cstdint>

class DxfPointWelder {
public:
    // The first point of points equal to p, or -1.
    int Find(const ZevVector4& p, const ZevArray<ZevVector4>& points);
    // Frees the hash; a later Find makes it again.
    void Release();

private:
    struct Cell {
        int64_t x, y, z;
    };
    static Cell CellOf(const ZevVector4& p);
    static uint64_t HashOf(const Cell& cell);
    void Grow();
    // Hash entries for the points not in it yet.
    void CatchUp(const ZevArray<ZevVector4>& points);

    ZevArray<int> mHeads;
    ZevArray<int> mNext;
    ZevArray<Cell> mCells;
};

struct DxfAccumulator {
    DxfAccumulator();

    // Appends the point, or with weld gives the first equal one. Only an
    // indexed accumulator (the weld option on) can weld.
    int AddPoint(const ZevVector4& p, bool weld);
    // The points and the weld hash freed once the mesh holds copies of the
    // points: the accumulator takes no more points after that.
    void ReleasePoints();

    bool indexed = false;
    ZevArray<ZevVector4> points;
    // [0] material flag, [1] line flag, then per face: vertex count, colour
    // number and that many point indices.
    ZevArray<int> faces;
    DxfPointWelder welder;
};

// What an INSERT places: its point plus the block's base point, its scale
// and its rotation in degrees.
struct DxfInsert {
    ZevVector4 point{0, 0, 0, 0};
    ZevVector4 scale{1, 1, 1, 0};
    double rotation = 0.0;
};
