#pragma once

// Where each polygon corner of a converted mesh comes from in the archive.
// The conversion leaves out faces of fewer than two corners and reverses the
// corners of faces by their winding, so values given per archive corner
// (face-varying normals and UVs) must be moved to follow. The mesh and every
// later channel read use this one order, so animated values land where the
// static ones did.

#include <cstddef>
#include <cstdint>
#include <vector>

class AlembicCornerOrder {
public:
    // From the points (three floats each) and the face arrays. False, and an
    // empty order, when a face runs past the indices or a corner lies outside
    // the points.
    bool Build(const float* points, int pointCount, const int32_t* indices, size_t indexCount,
               const int32_t* counts, size_t faceCount);
    void Clear();

    // The corners the face counts cover.
    size_t GetArchiveCornerCount() const { return mArchiveCorners; }
    // The mesh's polygons (their sizes) and, per mesh corner in order, its
    // point and the archive corner it came from.
    const std::vector<int>& GetPolygonSizes() const { return mPolygonSizes; }
    const std::vector<int>& GetCornerPoints() const { return mCornerPoints; }
    const std::vector<int>& GetCornerSources() const { return mCornerSources; }
    // Some face had its corners reversed.
    bool IsReversed() const { return mReversed; }
    // count values are one per archive corner of a built order.
    bool IsPerArchiveCorner(size_t count) const { return mBuilt && count == mArchiveCorners; }

    // Rearranges count values of extent floats, given per archive corner:
    // the mesh's corners first, in their order, then the corners of the
    // faces left out, in archive order. Values given any other way are left
    // as they are (false).
    bool PlaceOnCorners(float* values, size_t count, size_t extent) const;

private:
    bool mBuilt = false;
    bool mReversed = false;
    size_t mArchiveCorners = 0;
    std::vector<int> mPolygonSizes;
    std::vector<int> mCornerPoints;
    std::vector<int> mCornerSources;
};
