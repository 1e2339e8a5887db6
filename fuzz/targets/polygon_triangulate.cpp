// Writers triangulate polygons of file geometry: bytes become 2D points
// (raw doubles, so non-finite ones too, small grid values that repeat and
// line up, and copies of earlier points), an index list that may point past
// the points, and contour sizes that may run past the list. The
// triangulator runs in both orientations from a byte-chosen start index and
// must end with false and no triangles, or with whole triangles over valid
// indices. At most 64 points keep one run fast.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz/support/byte_reader.h"
#include "fuzz/support/fuzz_input.h"
#include "scene/processing/triangulation/zev_array_descriptors.h"
#include "scene/processing/triangulation/zev_polygon_triangulator.h"

namespace {

constexpr int kMaxPoints = 64;

using ByteReader = fuzz::ByteReader;

ZevGeomPoint2 ReadPoint(ByteReader& reader, const ZevGenericArray& points) {
  const uint8_t kind = reader.Byte();
  switch (kind % 4) {
    case 0:
      return {reader.Double(), reader.Double()};
    case 1:
      if (points.GetCount() > 0) return points.Get<ZevGeomPoint2>(reader.Byte() % points.GetCount());
      [[fallthrough]];
    default:
      // A small grid: repeats, collinear runs and co-circular quads.
      return {static_cast<double>(static_cast<int8_t>(reader.Byte()) % 8),
              static_cast<double>(static_cast<int8_t>(reader.Byte()) % 8)};
  }
}

void CheckRun(const ZevGenericArray& points, int start, const ZevGenericArray& indices,
              const ZevGenericArray& sizes, bool counterClockwise) {
  ZevGenericArray triangles(&ZevIntArrayDescriptor);
  ZevPolygonTriangulator triangulator;
  const bool result = triangulator.Triangulate(points, start, indices, sizes, counterClockwise, triangles);
  if (!result) fuzz::Check(triangles.GetCount() == 0, "a failed run left triangles");
  fuzz::Check(triangles.GetCount() % 3 == 0, "a partial triangle");
  for (int i = 0; i < triangles.GetCount(); ++i) {
    const int32_t index = triangles.Get<int32_t>(i);
    fuzz::Check(index >= 0 && index < points.GetCount(), "a triangle corner outside the points");
  }
  triangles.Destroy();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ByteReader reader(data, size);
  const int pointCount = reader.Byte() % (kMaxPoints + 1);
  const uint8_t options = reader.Byte();
  ZevGenericArray points(&ZevPoint2ArrayDescriptor);
  ZevGenericArray indices(&ZevIntArrayDescriptor);
  ZevGenericArray sizes(&ZevIntArrayDescriptor);
  for (int i = 0; i < pointCount; ++i) {
    const ZevGeomPoint2 point = ReadPoint(reader, points);
    points.PushBack(&point);
  }
  // Contours: a size byte, then that many index bytes; indices reach two
  // past the points and a size may claim more than follows.
  while (!reader.Empty()) {
    const int32_t contourSize = reader.Byte() % 48;
    int written = 0;
    for (; written < contourSize && !reader.Empty(); ++written) {
      const int32_t index = reader.Byte() % (pointCount + 2);
      indices.PushBack(&index);
    }
    const int32_t recorded = (options & 4) ? contourSize : written;
    sizes.PushBack(&recorded);
  }
  const int start = (options & 2) ? 0 : pointCount;
  CheckRun(points, start, indices, sizes, true);
  CheckRun(points, start, indices, sizes, false);
  points.Destroy();
  indices.Destroy();
  sizes.Destroy();
  return 0;
}
