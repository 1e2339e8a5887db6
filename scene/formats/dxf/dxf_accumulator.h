#pragma once

// The points and faces gathered for one mesh, and the welding of equal
// corners (x, y and z each within 1e-6) through a hash of small cells, so
// the first equal point is found without a search over all of them.

#include "scene/core/zev_array.h"
#include "scene/core/zev_vector.h"

#include <cstdint>

class DxfPointWelder {
public:
    // The first point equal to p among those added, or -1.
    int Find(const ZevVector4& p, const ZevArray<ZevVector4>& points) const;
    void Add(const ZevVector4& p, int index);

private:
    struct Cell {
        int64_t x, y, z;
    };
    static Cell CellOf(const ZevVector4& p);
    static uint64_t HashOf(const Cell& cell);
    void Grow();

    ZevArray<int> mHeads;
    ZevArray<int> mNext;
    ZevArray<Cell> mCells;
};

struct DxfAccumulator {
    DxfAccumulator();

    // Appends the point, or with weld gives the first equal one. Only an
    // indexed accumulator (the weld option on) can weld.
    int AddPoint(const ZevVector4& p, bool weld);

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
