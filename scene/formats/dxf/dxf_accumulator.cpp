/*
 * Gathers a mesh's points and faces and finds, for a corner to be welded, the earliest equal point
 * through a chained hash of cells 1e-6 wide. AddPoint asks Find, which first takes in the points
 * added since the last search and then looks through the 27 cells around the corner. Hash entry i
 * stands for point i, so points may only be appended while the hash is kept, and ReleasePoints
 * empties both together.
 */
#include "scene/formats/dxf/dxf_accumulator.h"

#include <cmath>

namespace {

constexpr double kDxfWeldTolerance = 1e-6;

int64_t DxfCellIndex(double value)
{
    // The floor puts 2.5e-6 in cell 2 and -0.5e-6 in cell -1. End cells at half the integer range
    // let Find step one cell further without overflow.
    const double cell = std::floor(value / kDxfWeldTolerance);
    // Far-out or unusable values share the end cells; equality still decides.
    if (!(cell > -4.0e18))
        return INT64_MIN / 2;
    if (!(cell < 4.0e18))
        return INT64_MAX / 2;
    return static_cast<int64_t>(cell);
}

} // namespace

DxfPointWelder::Cell DxfPointWelder::CellOf(const ZevVector4& p)
{
    return Cell{DxfCellIndex(p[0]), DxfCellIndex(p[1]), DxfCellIndex(p[2])};
}

uint64_t DxfPointWelder::HashOf(const Cell& cell)
{
    uint64_t h = static_cast<uint64_t>(cell.x) * 0x9E3779B97F4A7C15ULL;
    h ^= static_cast<uint64_t>(cell.y) * 0xC2B2AE3D27D4EB4FULL + (h << 6) + (h >> 2);
    h ^= static_cast<uint64_t>(cell.z) * 0x165667B19E3779F9ULL + (h << 6) + (h >> 2);
    return h ^ (h >> 29);
}

void DxfPointWelder::Grow()
{
    // The size stays a power of two (1024, 2048 and so on), which the masks with size - 1 need to
    // pick a bucket.
    const int size = mHeads.GetCount() ? mHeads.GetCount() * 2 : 1024;
    mHeads.SetCount(size);
    for (int i = 0; i < size; ++i)
        mHeads[i] = -1;
    for (int i = 0; i < mCells.GetCount(); ++i) {
        const uint64_t bucket = HashOf(mCells[i]) & static_cast<uint64_t>(size - 1);
        mNext[i] = mHeads[static_cast<int>(bucket)];
        mHeads[static_cast<int>(bucket)] = i;
    }
}

void DxfPointWelder::CatchUp(const ZevArray<ZevVector4>& points)
{
    // Entry i of the hash is point i.
    for (int index = mCells.GetCount(); index < points.GetCount(); ++index) {
        mCells.Add(CellOf(points[index]));
        mNext.Add(-1);
        if (mCells.GetCount() > mHeads.GetCount()) {
            // Grow links every entry, the new one included. Linking it again would make it its own
            // successor and the chain endless.
            Grow();
            continue;
        }
        const uint64_t bucket = HashOf(mCells[index]) & static_cast<uint64_t>(mHeads.GetCount() - 1);
        mNext[index] = mHeads[static_cast<int>(bucket)];
        mHeads[static_cast<int>(bucket)] = index;
    }
}

int DxfPointWelder::Find(const ZevVector4& p, const ZevArray<ZevVector4>& points)
{
    CatchUp(points);
    if (mHeads.GetCount() == 0)
        return -1;
    const Cell centre = CellOf(p);
    const uint64_t mask = static_cast<uint64_t>(mHeads.GetCount() - 1);
    int best = -1;
    for (int dx = -1; dx <= 1; ++dx) {
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dz = -1; dz <= 1; ++dz) {
                const Cell cell{centre.x + dx, centre.y + dy, centre.z + dz};
                for (int i = mHeads[static_cast<int>(HashOf(cell) & mask)]; i >= 0; i = mNext[i]) {
                    const Cell& other = mCells[i];
                    if (other.x != cell.x || other.y != cell.y || other.z != cell.z)
                        continue;
                    // Chains run from newer entries to older ones and several cells are searched,
                    // so the lowest index is kept.
                    if ((best < 0 || i < best) && points[i] == p)
                        best = i;
                }
            }
        }
    }
    return best;
}

void DxfPointWelder::Release()
{
    mHeads.Clear();
    mNext.Clear();
    mCells.Clear();
}

DxfAccumulator::DxfAccumulator()
{
    faces.Add(0);
    faces.Add(0);
}

int DxfAccumulator::AddPoint(const ZevVector4& p, bool weld)
{
    if (weld && indexed) {
        const int found = welder.Find(p, points);
        if (found >= 0)
            return found;
    }
    return points.Add(p);
}

void DxfAccumulator::ReleasePoints()
{
    points.Clear();
    welder.Release();
}
