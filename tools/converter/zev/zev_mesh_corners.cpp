#include "tools/converter/zev/zev_mesh_corners.h"

#include <cmath>
#include <limits>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "scene/geometry/zev_layer.h"
#include "scene/geometry/zev_layer_element.h"
#include "scene/geometry/zev_mesh.h"

namespace {

using LE = ZevLayerElement;
using platform::math::float3;

float3 PlacedPoint(const ZevAffineMatrix& m, const ZevVector4& point) {
  const ZevVector4 placed = m.TransformPoint(point);
  return {static_cast<float>(placed[0]), static_cast<float>(placed[1]), static_cast<float>(placed[2])};
}

// The normal through the block of `m` only (`origin` is where `m` takes the
// zero point), as a unit vector (NaN for an infinite length, zero for a
// zero one).
float3 TransformedUnitNormal(const ZevAffineMatrix& m, const ZevVector4& origin, const ZevVector4& normal) {
  const ZevVector4 tip = m.TransformPoint(normal);
  const float x = static_cast<float>(tip[0] - origin[0]);
  const float y = static_cast<float>(tip[1] - origin[1]);
  const float z = static_cast<float>(tip[2] - origin[2]);
  const float length = std::sqrt(x * x + y * y + z * z);
  if (std::isinf(length)) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    return {nan, nan, nan};
  }
  if (length == 0.0f) return {0.0f, 0.0f, 0.0f};
  return {x / length, y / length, z / length};
}

// TransformedUnitNormal of each of `count` normals, appended to `out`, four
// at a step where SSE is there: every lane takes the same operations in the
// same order as the single one (sqrt and division are exact to the last
// bit either way), so the bits are the same.
void AppendTransformedUnitNormals(const ZevAffineMatrix& m, const ZevVector4& origin, const ZevVector4* normals,
                                  int count, std::vector<float3>& out) {
  out.reserve(out.size() + static_cast<std::size_t>(count));
  int k = 0;
#if defined(__SSE2__)
  const __m128 infinity = _mm_set1_ps(std::numeric_limits<float>::infinity());
  const __m128 nan = _mm_set1_ps(std::numeric_limits<float>::quiet_NaN());
  const __m128 one = _mm_set1_ps(1.0f);
  for (; k + 4 <= count; k += 4) {
    alignas(16) float x[4], y[4], z[4];
    for (int lane = 0; lane < 4; ++lane) {
      const ZevVector4 tip = m.TransformPoint(normals[k + lane]);
      x[lane] = static_cast<float>(tip[0] - origin[0]);
      y[lane] = static_cast<float>(tip[1] - origin[1]);
      z[lane] = static_cast<float>(tip[2] - origin[2]);
    }
    const __m128 vx = _mm_load_ps(x), vy = _mm_load_ps(y), vz = _mm_load_ps(z);
    const __m128 length =
        _mm_sqrt_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(vx, vx), _mm_mul_ps(vy, vy)), _mm_mul_ps(vz, vz)));
    const __m128 infinite = _mm_cmpeq_ps(length, infinity);
    const __m128 zero = _mm_cmpeq_ps(length, _mm_setzero_ps());
    // Lanes that take no division divide by one (raising no flags the
    // single path does not raise), then get NaN or zero.
    const __m128 special = _mm_or_ps(infinite, zero);
    const __m128 divisor = _mm_or_ps(_mm_andnot_ps(special, length), _mm_and_ps(special, one));
    const auto finish = [&](__m128 value) {
      const __m128 divided = _mm_andnot_ps(zero, _mm_div_ps(value, divisor));
      return _mm_or_ps(_mm_andnot_ps(infinite, divided), _mm_and_ps(infinite, nan));
    };
    _mm_store_ps(x, finish(vx));
    _mm_store_ps(y, finish(vy));
    _mm_store_ps(z, finish(vz));
    for (int lane = 0; lane < 4; ++lane) out.push_back({x[lane], y[lane], z[lane]});
  }
#endif
  for (; k < count; ++k) out.push_back(TransformedUnitNormal(m, origin, normals[k]));
}

ZevVector4 PlacedOrigin(const ZevAffineMatrix& m) { return m.TransformPoint(ZevVector4(0.0, 0.0, 0.0, 0.0)); }

// The UV elements a corner's texture coordinate can come from, in element order.
std::vector<ZevLayerElementUV*> PolygonVertexUVElements(ZevMesh* mesh) {
  std::vector<ZevLayerElementUV*> elements;
  const int count = mesh->GetElementUVCount();
  for (int k = 0; k < count; ++k) {
    ZevLayerElementUV* element = mesh->GetElementUV(k);
    if (!element || element->GetMappingMode() != LE::ByPolygonVertex) continue;
    const auto reference = element->GetReferenceMode();
    if (reference == LE::Direct || reference == LE::IndexToDirect) elements.push_back(element);
  }
  return elements;
}

// Layer 0's diffuse UVs when their index array gives each corner's UV index
// (as ZevMesh::GetTextureUVIndex reads it), else null.
ZevLayerElementUV* IndexedDiffuseUVs(ZevMesh* mesh) {
  ZevLayer* layer = mesh->GetLayer(0);
  ZevLayerElementUV* uv = layer ? layer->GetUVs(LE::TextureDiffuse) : nullptr;
  if (!uv || uv->GetMappingMode() != LE::ByPolygonVertex || uv->GetReferenceMode() != LE::IndexToDirect) return nullptr;
  return uv;
}

// The values of a layer element array under a read lock, so what the
// per-value accessors would read is read straight from memory. An empty
// array needs no lock; `ok` is false when a lock is refused.
template <typename T>
class ReadLockedArray {
 public:
  ReadLockedArray() = default;
  explicit ReadLockedArray(ZevLayerElementArrayTemplate<T>& source) : array(&source) {
    const int n = source.GetCount();
    if (n < 0) return;  // write-locked or being written
    if (n > 0) {
      values = source.GetLocked(ZevLayerElementArray::LockRead);
      if (!values) return;
      count = source.GetStorage()->GetCount();
    }
    ok = true;
  }
  ~ReadLockedArray() {
    if (values) array->Release(&values);
  }
  ReadLockedArray(const ReadLockedArray&) = delete;
  ReadLockedArray& operator=(const ReadLockedArray&) = delete;

  bool Ok() const { return ok; }
  bool Has(int index) const { return index >= 0 && index < count; }
  int Count() const { return count; }
  const T& operator[](int index) const { return values[index]; }

 private:
  ZevLayerElementArrayTemplate<T>* array = nullptr;
  T* values = nullptr;
  int count = 0;
  bool ok = false;
};

}  // namespace

struct ZevMeshCornerReader::Arrays {
  const int* polygonVertices = nullptr;
  int polygonVertexCount = 0;
  // Every control point placed, when there are no more of them than corners.
  std::vector<float3> placedPoints;

  ZevLayerElementNormal* normalElement = nullptr;
  int normalMapping = LE::None;
  bool normalsIndexed = false;
  std::unique_ptr<ReadLockedArray<ZevVector4>> normals;
  std::unique_ptr<ReadLockedArray<int>> normalIndices;
  // Every normal turned, when there are no more of them than corners.
  std::vector<float3> placedNormals;

  bool hasUVs = false;
  std::unique_ptr<ReadLockedArray<ZevVector2>> uvs;           // of the last by-corner element
  std::unique_ptr<ReadLockedArray<int>> uvIndices;            // layer 0's diffuse, or none
};

ZevMeshCornerReader::ZevMeshCornerReader(ZevMesh* mesh, const ZevAffineMatrix& placement, Access access)
    : mesh(mesh), placement(placement) {
  if (access != Access::kBulk) return;
  auto bulk = std::make_unique<Arrays>();
  bulk->polygonVertices = mesh->GetPolygonVertices();
  bulk->polygonVertexCount = mesh->GetPolygonVertexCount();

  if (ZevLayerElementNormal* element = mesh->GetElementNormal(0)) {
    bulk->normalElement = element;
    bulk->normalMapping = element->GetMappingMode();
    bulk->normalsIndexed = element->GetReferenceMode() != LE::Direct;
    bulk->normals = std::make_unique<ReadLockedArray<ZevVector4>>(element->GetDirectArray());
    if (!bulk->normals->Ok()) return;
    if (bulk->normalsIndexed) {
      bulk->normalIndices = std::make_unique<ReadLockedArray<int>>(element->GetIndexArray());
      if (!bulk->normalIndices->Ok()) return;
    }
  }

  const std::vector<ZevLayerElementUV*> uvElements = PolygonVertexUVElements(mesh);
  if (!uvElements.empty()) {
    bulk->hasUVs = true;
    // Each element in turn sets the coordinate: the last one's value stays.
    bulk->uvs = std::make_unique<ReadLockedArray<ZevVector2>>(uvElements.back()->GetDirectArray());
    if (!bulk->uvs->Ok()) return;
    if (ZevLayerElementUV* indexed = IndexedDiffuseUVs(mesh)) {
      bulk->uvIndices = std::make_unique<ReadLockedArray<int>>(indexed->GetIndexArray());
      if (!bulk->uvIndices->Ok()) return;
    }
  }

  // Turned all at once, four at a step, when there are no more of them
  // than corners.
  const int normalCount = bulk->normals ? bulk->normals->Count() : 0;
  if (normalCount > 0 && normalCount <= bulk->polygonVertexCount) {
    AppendTransformedUnitNormals(placement, PlacedOrigin(placement), &(*bulk->normals)[0], normalCount,
                                 bulk->placedNormals);
  }

  const int points = mesh->GetControlPointsCount();
  if (points > 0 && points <= bulk->polygonVertexCount) {
    bulk->placedPoints.reserve(static_cast<std::size_t>(points));
    for (int k = 0; k < points; ++k) bulk->placedPoints.push_back(PlacedPoint(placement, mesh->GetControlPointAt(k)));
  }
  arrays = std::move(bulk);
}

ZevMeshCornerReader::~ZevMeshCornerReader() = default;

bool ZevMeshCornerReader::IsBulk() const { return arrays != nullptr; }

void ZevMeshCornerReader::Read(int first, int end, std::vector<MeshVertex>& out, MeshVertex& working) {
  if (arrays) {
    ReadBulk(first, end, out, working);
  } else {
    ReadPerCorner(first, end, out, working);
  }
}

void ZevMeshCornerReader::ReadPerCorner(int first, int end, std::vector<MeshVertex>& out, MeshVertex& working) const {
  const ZevVector4 origin = PlacedOrigin(placement);
  const std::vector<ZevLayerElementUV*> uvElements = PolygonVertexUVElements(mesh);
  for (int i = first; i < end; ++i) {
    const int n = mesh->GetPolygonSize(i);
    for (int j = 0; j < n; ++j) {
      working.position = PlacedPoint(placement, mesh->GetControlPointAt(mesh->GetPolygonVertex(i, j)));

      ZevVector4 normal;
      if (mesh->GetPolygonVertexNormal(i, j, normal)) working.normal = TransformedUnitNormal(placement, origin, normal);

      if (!uvElements.empty()) {
        const int index = mesh->GetTextureUVIndex(i, j);
        for (ZevLayerElementUV* element : uvElements) {
          const ZevVector2 uv = element->GetDirectArray().GetAt(index);
          working.textureCoordinate = {static_cast<float>(uv[0]), -static_cast<float>(uv[1])};
        }
      }
      out.push_back(working);
    }
  }
}

void ZevMeshCornerReader::ReadBulk(int first, int end, std::vector<MeshVertex>& out, MeshVertex& working) const {
  const Arrays& a = *arrays;
  const ZevVector4 origin = PlacedOrigin(placement);
  const int placedCount = static_cast<int>(a.placedPoints.size());
  for (int i = first; i < end; ++i) {
    const int n = mesh->GetPolygonSize(i);
    const int start = n > 0 ? mesh->GetPolygonVertexIndex(i) : 0;
    for (int j = 0; j < n; ++j) {
      const int polygonVertex = start + j;
      const bool inVertices = polygonVertex >= 0 && polygonVertex < a.polygonVertexCount;
      const int point = inVertices ? a.polygonVertices[polygonVertex] : -1;
      working.position = point >= 0 && point < placedCount ? a.placedPoints[static_cast<std::size_t>(point)]
                                                            : PlacedPoint(placement, mesh->GetControlPointAt(point));

      if (a.normalElement) {
        int index = -1;
        bool resolved = true;
        switch (a.normalMapping) {
          case LE::ByControlPoint:
            resolved = inVertices;
            index = point;
            break;
          case LE::ByPolygonVertex:
            index = polygonVertex;
            break;
          case LE::ByPolygon:
            index = i;
            break;
          default:
            resolved = false;
        }
        if (resolved && a.normalsIndexed) {
          resolved = a.normalIndices->Has(index);
          if (resolved) index = (*a.normalIndices)[index];
        }
        if (resolved && a.normals->Has(index)) {
          working.normal = a.placedNormals.empty() ? TransformedUnitNormal(placement, origin, (*a.normals)[index])
                                                   : a.placedNormals[static_cast<std::size_t>(index)];
        }
      }

      if (a.hasUVs) {
        const int index = a.uvIndices && a.uvIndices->Has(polygonVertex) ? (*a.uvIndices)[polygonVertex] : -1;
        const ZevVector2 uv = a.uvs->Has(index) ? (*a.uvs)[index] : ZevVector2(0.0, 0.0);
        working.textureCoordinate = {static_cast<float>(uv[0]), -static_cast<float>(uv[1])};
      }
      out.push_back(working);
    }
  }
}
