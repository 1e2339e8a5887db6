/*
 * Builds the corner order of a converted mesh and applies it to per-corner values. Build checks
 * all counts and indices before it reads a point, then records for each kept corner its point and
 * archive position. PlaceOnCorners uses those positions to rearrange value arrays, so it needs a
 * successful Build first.
 */
#include "scene/formats/alembic/import/alembic_corner_order.h"

#include "scene/core/zev_vector.h"

#include <cstring>

namespace {

ZevVector4 AlembicPointAt(const float* points, int index)
{
    // Widened before multiplying, as index * 3 could overflow an int on large meshes.
    const float* p = points + size_t(index) * 3;
    return ZevVector4(p[0], p[1], p[2], 1.0);
}

} // namespace

void AlembicCornerOrder::Clear()
{
    mBuilt = false;
    mReversed = false;
    mArchiveCorners = 0;
    mPolygonSizes.clear();
    mCornerPoints.clear();
    mCornerSources.clear();
}

bool AlembicCornerOrder::Build(const float* points, int pointCount, const int32_t* indices, size_t indexCount,
                               const int32_t* counts, size_t faceCount)
{
    Clear();
    if ((!points && pointCount > 0) || (!indices && indexCount > 0) || (!counts && faceCount > 0))
        return false;
    size_t corners = 0;
    for (size_t f = 0; f < faceCount; ++f) {
        const int32_t c = counts[f];
        // corners never exceeds indexCount, so the subtraction cannot wrap, whereas adding first
        // could overflow.
        if (c < 0 || size_t(c) > indexCount - corners)
            return false;
        corners += size_t(c);
    }
    for (size_t i = 0; i < corners; ++i) {
        if (indices[i] < 0 || indices[i] >= pointCount)
            return false;
    }

    size_t first = 0;
    for (size_t f = 0; f < faceCount; first += size_t(counts[f]), ++f) {
        const size_t c = size_t(counts[f]);
        // A face needs two corners for the winding test and a polygon.
        if (c < 2)
            continue;
        const int32_t* corner = indices + first;
        const ZevVector4 p0 = AlembicPointAt(points, corner[0]);
        const ZevVector4 e1 = AlembicPointAt(points, corner[1]) - p0;
        const ZevVector4 e2 = p0 - AlembicPointAt(points, corner[c - 1]);
        const ZevVector4 c1 = e1.CrossProduct(e2);
        const ZevVector4 c2 = e1.CrossProduct(c1);
        // In exact arithmetic this is (e1·e2)² - |e1|²|e2|², which is never positive: faces whose
        // two edges at the first corner are not parallel get reversed, while a two-corner face
        // gives 0 and keeps its order.
        const bool keep = e2.DotProduct(c2) >= 0.0;
        for (size_t k = 0; k < c; ++k) {
            // A reversed four-corner face starting at archive corner 5 records the sources 8, 7,
            // 6, 5.
            const size_t from = keep ? k : c - 1 - k;
            mCornerPoints.push_back(corner[from]);
            mCornerSources.push_back(int(first + from));
        }
        mPolygonSizes.push_back(int(c));
        mReversed = mReversed || !keep;
    }
    mArchiveCorners = corners;
    mBuilt = true;
    return true;
}

bool AlembicCornerOrder::PlaceOnCorners(float* values, size_t count, size_t extent) const
{
    if (!values || !IsPerArchiveCorner(count) || extent == 0)
        return false;
    // Gathered in a copy, since writing in place would overwrite values still to be moved. With
    // face sizes 1 and 3, the second reversed, the archive corners end up in the order 3, 2, 1, 0.
    std::vector<float> placed;
    placed.reserve(count * extent);
    std::vector<bool> used(count, false);
    for (const int source : mCornerSources) {
        placed.insert(placed.end(), values + size_t(source) * extent, values + (size_t(source) + 1) * extent);
        used[size_t(source)] = true;
    }
    for (size_t i = 0; i < count; ++i) {
        if (!used[i])
            placed.insert(placed.end(), values + i * extent, values + (i + 1) * extent);
    }
    std::memcpy(values, placed.data(), placed.size() * sizeof(float));
    return true;
}
