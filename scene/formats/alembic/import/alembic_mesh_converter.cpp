/*
 * Turns a polygon mesh from an archive into a toolkit mesh, and reads its positions, normals and
 * UVs into float buffers. The static readers fetch the sample for the requested time and refuse it
 * unless its size equals the caller's count. ConvertPolyMesh works in a fixed order: positions go
 * into mBuffer, mCornerOrder is built from them, control points and polygons are made, then
 * normals and UVs are attached. The stages share mBuffer, so its values must be used up before the
 * next stage reads into it. The normal and UV builders depend on mCornerOrder as that same
 * conversion left it.
 */
#include "scene/formats/alembic/import/alembic_mesh_converter.h"

#include "scene/core/zev_alloc.h"
#include "scene/core/zev_vector.h"
#include "scene/formats/alembic/import/alembic_transforms.h"
#include "scene/geometry/zev_layer_element.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/model/zev_scene.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace Abc = zev_alembic::Abc;
namespace AbcGeom = zev_alembic::AbcGeom;

namespace {

bool AlembicIsPolyMesh(const Abc::IObject& object)
{
    return object.valid() && AbcGeom::IPolyMesh::matches(object.getMetaData());
}

// Constant and uniform scopes are turned down. A mesh with such normals counts as having none, so
// the conversion generates them instead.
bool AlembicNormalScopeReadable(AbcGeom::GeometryScope scope)
{
    return scope == AbcGeom::kVaryingScope || scope == AbcGeom::kVertexScope || scope == AbcGeom::kFacevaryingScope;
}

// The object as a polygon mesh; invalid for any other object.
AbcGeom::IPolyMesh AlembicPolyMeshOf(const Abc::IObject& object)
{
    return AlembicIsPolyMesh(object) ? AbcGeom::IPolyMesh(object) : AbcGeom::IPolyMesh();
}

// The positions, the expanded normals (readable scopes only) or the
// indexed UV values nearest to a time; null when the mesh is invalid or the
// data cannot be read.
AbcGeom::P3fArraySamplePtr AlembicPositionsAt(const AbcGeom::IPolyMesh& mesh, double seconds)
{
    AbcGeom::P3fArraySamplePtr positions;
    if (!mesh.valid() || !mesh.getSchema().getPositionsProperty().get(positions, Abc::ISampleSelector(seconds)))
        return nullptr;
    return positions;
}

// Expanded means that any index list has been resolved, so the size is the number of elements that
// have a normal and not the number of distinct normals stored.
AbcGeom::IN3fGeomParam::samp_ptr_type AlembicNormalsAt(const AbcGeom::IPolyMesh& mesh, double seconds)
{
    const AbcGeom::IN3fGeomParam& normals = mesh.getSchema().getNormalsParam();
    if (!mesh.valid() || !normals.valid() || !AlembicNormalScopeReadable(normals.getScope()))
        return nullptr;
    const auto sample = normals.getExpandedValue(Abc::ISampleSelector(seconds));
    return sample.valid() ? sample.getVals() : nullptr;
}

// Unlike the normals, these are the stored values before indexing. Their number can be smaller
// than the number of corners, and BuildUVElement fetches the indices that go with them separately.
AbcGeom::IV2fGeomParam::samp_ptr_type AlembicUVsAt(const AbcGeom::IPolyMesh& mesh, double seconds)
{
    const AbcGeom::IV2fGeomParam& uvs = mesh.getSchema().getUVsParam();
    if (!mesh.valid() || !uvs.valid())
        return nullptr;
    const auto sample = uvs.getIndexedValue(Abc::ISampleSelector(seconds));
    return sample.valid() ? sample.getVals() : nullptr;
}

// A null sample fails, while an empty one succeeds with n = 0, so callers must be ready for a zero
// count. Sizes above INT32_MAX fail because the toolkit side counts in int.
template <class SamplePtr>
bool AlembicCountOf(const SamplePtr& values, int& n)
{
    n = 0;
    if (!values || values->size() > size_t(INT32_MAX))
        return false;
    n = int(values->size());
    return true;
}

// Stores three floats per value, through the world matrix when baking.
template <class Value>
void AlembicStoreTriples(const std::vector<Value>& values, float* buffer, const AlembicWorldMatrix* world)
{
    // data() of an empty vector may be null, which memcpy must not be given even for zero bytes.
    if (values.empty())
        return;
    if (!world) {
        // Copies the values as raw memory, so Value has to be exactly three packed floats: 8
        // values are 96 bytes.
        std::memcpy(buffer, values.data(), values.size() * 3 * sizeof(float));
        return;
    }
    world->TransformPoints(reinterpret_cast<const float*>(values.data()), values.size(), buffer);
}

// The result is either null, which the readers take as no bake, or a pointer to the caller's
// storage. That storage must therefore outlive every use of the pointer.
const AlembicWorldMatrix* AlembicBakeMatrix(bool bake, const Abc::IObject& object, double seconds,
                                            AlembicWorldMatrix& storage)
{
    if (!bake)
        return nullptr;
    storage = AlembicWorldMatrix::Compute(object, seconds);
    return &storage;
}

} // namespace

AlembicMeshConverter::~AlembicMeshConverter()
{
    ZevFree(mBuffer);
}

// Growth is to the exact size asked for, and the buffer never shrinks. Pointer and capacity change
// only after the allocation succeeded, so a failed call leaves both members as they were.
bool AlembicMeshConverter::Reserve(size_t n)
{
    // Keeps the multiplication below from wrapping round to a small byte count.
    if (n > SIZE_MAX / sizeof(float))
        return false;
    const size_t bytes = n * sizeof(float);
    // The null test matters for n = 0: zero bytes never exceed the capacity, yet the first call
    // still has to allocate. One float is then reserved, so that a mesh without points gets a
    // non-null buffer, which the readers insist on.
    if (bytes > mCapacityBytes || !mBuffer) {
        const size_t wanted = bytes > 0 ? bytes : sizeof(float);
        void* grown = ZevRealloc(mBuffer, wanted);
        if (!grown)
            return false;
        mBuffer = static_cast<float*>(grown);
        mCapacityBytes = wanted;
    }
    return mBuffer != nullptr;
}

bool AlembicMeshConverter::GetPositionCount(const Abc::IObject& object, int& n)
{
    return AlembicCountOf(AlembicPositionsAt(AlembicPolyMeshOf(object), 0.0), n);
}

bool AlembicMeshConverter::GetNormalCount(const Abc::IObject& object, int& n)
{
    return AlembicCountOf(AlembicNormalsAt(AlembicPolyMeshOf(object), 0.0), n);
}

bool AlembicMeshConverter::GetUVCount(const Abc::IObject& object, int& n)
{
    return AlembicCountOf(AlembicUVsAt(AlembicPolyMeshOf(object), 0.0), n);
}

// The matrix lives in this frame and is computed for the same time as the positions, so an
// animated transform matches the sample it is applied to.
bool AlembicMeshConverter::ReadPositions(const Abc::IObject& object, float* buffer, int count, bool bake,
                                         double seconds)
{
    AlembicWorldMatrix world;
    return ReadPositionsInto(AlembicPolyMeshOf(object), buffer, count, AlembicBakeMatrix(bake, object, seconds, world),
                             seconds);
}

bool AlembicMeshConverter::ReadPositionsInto(const AbcGeom::IPolyMesh& mesh, float* buffer, int count,
                                             const AlembicWorldMatrix* world, double seconds)
{
    if (!mesh.valid() || !buffer || count < 0)
        return false;
    // The sample goes straight into the caller's buffer, and only when it
    // holds exactly count points; the bake then runs in place.
    const size_t expected = size_t(count) * 3 * sizeof(float);
    // Decides from the sample's byte size whether the read may use the caller's buffer. For count
    // = 8 only 96 bytes are accepted; another size gets null, so a longer sample cannot run past
    // the buffer's end.
    const auto storage = [buffer, expected](size_t bytes) -> void* {
        if (bytes != expected)
            return nullptr;
        std::memset(buffer, 0, bytes);
        return buffer;
    };
    Abc::Dimensions dimensions;
    // Equal byte sizes alone do not prove an equal number of points, so the dimensions are
    // compared as well.
    if (!mesh.getSchema().getPositionsProperty().readNumeric(Abc::ISampleSelector(seconds), dimensions, storage) ||
        dimensions.numPoints() != uint64_t(count))
        return false;
    if (world)
        world->TransformPoints(buffer, size_t(count), buffer);
    return true;
}

bool AlembicMeshConverter::ReadNormals(const Abc::IObject& object, float* buffer, int count, bool bake,
                                       double seconds)
{
    AlembicWorldMatrix world;
    return ReadNormalsInto(AlembicPolyMeshOf(object), buffer, count, AlembicBakeMatrix(bake, object, seconds, world),
                           seconds);
}

// A count of zero fails here, unlike in ReadUVsInto. BuildNormalElement relies on that: an empty
// normal array ends in generated normals and not in an empty element.
bool AlembicMeshConverter::ReadNormalsInto(const AbcGeom::IPolyMesh& mesh, float* buffer, int count,
                                           const AlembicWorldMatrix* world, double seconds,
                                           const AlembicCornerOrder* corners)
{
    const auto normals = buffer ? AlembicNormalsAt(mesh, seconds) : nullptr;
    if (!normals || count <= 0 || normals->size() != size_t(count))
        return false;
    AlembicStoreTriples(normals->getValues(), buffer, world);
    // The order was built for whole corners, so the buffer is rearranged in groups of three
    // floats. The result is not checked: the call succeeds whether or not the normals were moved.
    if (corners)
        corners->PlaceOnCorners(buffer, size_t(count), 3);
    return true;
}

// Faces and their sizes are read with one selector, so both belong to the same time. The order is
// cleared first, which leaves no corners of an earlier mesh behind when a read fails.
bool AlembicMeshConverter::OrderCorners(const AbcGeom::IPolyMesh& mesh, const float* points, int pointCount,
                                        double seconds, AlembicCornerOrder& order)
{
    order.Clear();
    if (!mesh.valid())
        return false;
    const Abc::ISampleSelector selector(seconds);
    AbcGeom::Int32ArraySamplePtr indices;
    AbcGeom::Int32ArraySamplePtr counts;
    if (!mesh.getSchema().getFaceIndicesProperty().get(indices, selector) || !indices ||
        !mesh.getSchema().getFaceCountsProperty().get(counts, selector) || !counts)
        return false;
    return order.Build(points, pointCount, indices->get(), indices->size(), counts->get(), counts->size());
}

// Rebuilds the order without a conversion. The point count comes from the sample at time 0 but the
// positions from the requested time, so a mesh whose point count differs between the two gives
// false.
bool AlembicMeshConverter::OrderCornersAt(const AbcGeom::IPolyMesh& mesh, const AlembicWorldMatrix* world,
                                          double seconds, AlembicCornerOrder& order)
{
    order.Clear();
    int n = 0;
    if (!AlembicCountOf(AlembicPositionsAt(mesh, 0.0), n))
        return false;
    std::vector<float> points(size_t(n) * 3);
    return ReadPositionsInto(mesh, points.data(), n, world, seconds) &&
           OrderCorners(mesh, points.data(), n, seconds, order);
}

// The unnamed bake flag keeps the signature in line with the other readers; UVs are not affected
// by the world matrix.
bool AlembicMeshConverter::ReadUVs(const Abc::IObject& object, float* buffer, int count, bool, double seconds)
{
    return ReadUVsInto(AlembicPolyMeshOf(object), buffer, count, seconds);
}

bool AlembicMeshConverter::ReadUVsInto(const AbcGeom::IPolyMesh& mesh, float* buffer, int count, double seconds)
{
    const auto uvs = buffer ? AlembicUVsAt(mesh, seconds) : nullptr;
    if (!uvs || count < 0 || uvs->size() != size_t(count))
        return false;
    if (count > 0)
        std::memcpy(buffer, uvs->get(), size_t(count) * 2 * sizeof(float));
    return true;
}

ZevMesh* AlembicMeshConverter::ConvertObject(const Abc::IObject& object, ZevScene* scene, bool bake, double seconds)
{
    return AlembicIsPolyMesh(object) ? ConvertPolyMesh(object, scene, bake, seconds) : nullptr;
}

// Returns null unless positions and faces could both be read and fit together. Missing normals or
// UVs do not fail the conversion.
ZevMesh* AlembicMeshConverter::ConvertPolyMesh(const Abc::IObject& object, ZevScene* scene, bool bake,
                                               double seconds)
{
    if (!AlembicIsPolyMesh(object))
        return nullptr;
    ZevMesh* mesh = ZevMesh::Create(scene, "");
    if (!mesh)
        return nullptr;
    // The mesh was created in the scene before anything was read, so every failure has to destroy
    // it again or a half-built mesh would stay there.
    const auto fail = [mesh]() -> ZevMesh* {
        mesh->Destroy();
        return nullptr;
    };

    int n = 0;
    // The count is that of the sample at time 0. If the sample at the requested time has another
    // count, ReadPositions refuses it and no mesh results.
    if (!GetPositionCount(object, n) || !Reserve(size_t(n) * 3))
        return fail();
    if (!ReadPositions(object, mBuffer, n, bake, seconds))
        return fail();

    // The corner order must be built while mBuffer still holds the positions, since the normals
    // overwrite them later. With bake these are already world space points.
    const AbcGeom::IPolyMesh polyMesh(object);
    // Faces running past the indices, or corners outside the points, give
    // no mesh at all rather than a partial one.
    if (!OrderCorners(polyMesh, mBuffer, n, seconds, mCornerOrder))
        return fail();

    mesh->InitControlPoints(n);
    for (int i = 0; i < n; ++i)
        mesh->SetControlPointAt(ZevVector4(mBuffer[3 * i], mBuffer[3 * i + 1], mBuffer[3 * i + 2], 1.0), i);
    // The corner points form one flat list over all polygons, so the position in it runs on from
    // polygon to polygon. With sizes 4 and 3, the first polygon takes entries 0 to 3 and the
    // second 4 to 6.
    const std::vector<int>& points = mCornerOrder.GetCornerPoints();
    size_t at = 0;
    for (const int size : mCornerOrder.GetPolygonSizes()) {
        mesh->BeginPolygon(-1, -1, -1, true);
        for (int k = 0; k < size; ++k)
            mesh->AddPolygon(points[at++], -1);
        mesh->EndPolygon();
    }
    const bool reversed = mCornerOrder.IsReversed();

    // The buffer may be overwritten from here on, because the control points hold their own copy
    // of the positions.
    int k = 0;
    if (GetNormalCount(object, k))
        BuildNormalElement(seconds, mesh, polyMesh, k, bake, reversed);
    else
        mesh->GenerateNormals(false, false, reversed);
    int u = 0;
    if (GetUVCount(object, u))
        BuildUVElement(seconds, mesh, polyMesh, u, bake);
    return mesh;
}

// Works out from the number of normals what they belong to: corners first, then control points,
// then polygons. The order of the tests decides when a mesh has equal counts, for example as many
// corners as points.
void AlembicMeshConverter::BuildNormalElement(double seconds, ZevMesh* mesh, const AbcGeom::IPolyMesh& object, int k,
                                              bool bake, bool reversed)
{
    if (!Reserve(size_t(k) * 3))
        return;
    if (!ReadNormals(object, mBuffer, k, bake, seconds)) {
        mesh->GenerateNormals(false, false, reversed);
        return;
    }
    ZevLayerElementNormal* element = mesh->CreateElementNormal();
    if (!element)
        return;
    auto& direct = element->GetDirectArray();
    // These modes suit one normal per corner. The branches below change them only where the count
    // points to another layout.
    element->SetMappingMode(ZevLayerElement::ByPolygonVertex);
    element->SetReferenceMode(ZevLayerElement::Direct);
    const int pv = mesh->GetPolygonVertexCount();
    // Both conditions are needed: the sources must cover the mesh's corners, and the normals must
    // be rearrangeable in that order. Otherwise the values are added as they lie in the buffer.
    if (mCornerOrder.GetCornerSources().size() == size_t(pv) && mCornerOrder.PlaceOnCorners(mBuffer, size_t(k), 3)) {
        // One normal per archive corner: each goes with its corner.
        for (int i = 0; i < pv; ++i)
            direct.Add(ZevVector4(mBuffer[3 * i], mBuffer[3 * i + 1], mBuffer[3 * i + 2], 1.0));
        return;
    }
    for (int i = 0; i < k; ++i)
        direct.Add(ZevVector4(mBuffer[3 * i], mBuffer[3 * i + 1], mBuffer[3 * i + 2], 1.0));

    const AbcGeom::GeometryScope scope = object.getSchema().getNormalsParam().getScope();
    // One normal per corner already agrees with the modes set above.
    if (k == mesh->GetPolygonVertexCount())
        return;
    if (k == mesh->GetControlPointsCount()) {
        if (scope == AbcGeom::kVaryingScope || scope == AbcGeom::kVertexScope)
            element->SetMappingMode(ZevLayerElement::ByControlPoint);
        return;
    }
    if (k == mesh->GetPolygonCount()) {
        // One normal per polygon is spread over its corners by index. Polygons of 4 and 3 corners
        // give the indices 0, 0, 0, 0, 1, 1, 1.
        if (scope == AbcGeom::kVaryingScope) {
            element->SetReferenceMode(ZevLayerElement::IndexToDirect);
            auto& index = element->GetIndexArray();
            for (int p = 0; p < mesh->GetPolygonCount(); ++p) {
                for (int c = mesh->GetPolygonSize(p); c > 0; --c)
                    index.Add(p);
            }
        }
        return;
    }
    // The count fits neither corners, points nor polygons, so normals are generated instead.
    mesh->GenerateNormals(true, false, reversed);
}

// Here the number of indices, not the number of values u, tells what the UVs belong to. If it
// matches neither corners nor control points, the mesh gets no UV element.
void AlembicMeshConverter::BuildUVElement(double seconds, ZevMesh* mesh, const AbcGeom::IPolyMesh& object, int u,
                                          bool bake)
{
    const AbcGeom::IV2fGeomParam& uvs = object.getSchema().getUVsParam();
    const int pv = mesh->GetPolygonVertexCount();
    const int cp = mesh->GetControlPointsCount();
    const auto sample = uvs.getIndexedValue(Abc::ISampleSelector(seconds));
    if (!sample.valid())
        return;
    const auto& indices = *sample.getIndices();
    const size_t m = indices.size();
    // Face-varying: one index per archive corner, put on the mesh's corners
    // in their order.
    const std::vector<int>& sources = mCornerOrder.GetCornerSources();
    // The sources must also cover the mesh's corners, since one index is added for each of them
    // below.
    const bool faceVarying = mCornerOrder.IsPerArchiveCorner(m) && sources.size() == size_t(pv);
    if (!faceVarying && m != size_t(pv) && m != size_t(cp))
        return;
    if (!Reserve(size_t(u) * 2) || !ReadUVs(object, mBuffer, u, bake, seconds))
        return;
    ZevLayerElementUV* element = mesh->CreateElementUV(uvs.getName().c_str(), ZevLayerElement::TextureDiffuse);
    if (!element)
        return;
    // When there are as many corners as control points, the per-corner reading wins.
    const bool byCorner = faceVarying || m == size_t(pv);
    element->SetMappingMode(byCorner ? ZevLayerElement::ByPolygonVertex : ZevLayerElement::ByControlPoint);
    element->SetReferenceMode(byCorner ? ZevLayerElement::IndexToDirect : ZevLayerElement::Direct);
    auto& direct = element->GetDirectArray();
    for (int i = 0; i < u; ++i)
        direct.Add(ZevVector2(mBuffer[2 * i], mBuffer[2 * i + 1]));
    if (faceVarying) {
        auto& index = element->GetIndexArray();
        // Each mesh corner looks up the index of the archive corner it came from. Sources 2, 1, 0
        // with indices 5, 6, 7 give 7, 6, 5.
        for (const int source : sources)
            index.Add(int(indices[size_t(source)]));
    } else if (byCorner) {
        auto& index = element->GetIndexArray();
        for (size_t i = 0; i < m; ++i)
            index.Add(int(indices[i]));
    }
}
