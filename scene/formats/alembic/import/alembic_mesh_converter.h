#pragma once

// Polygon meshes of an archive into toolkit meshes (control points,
// polygons, a normal and a UV element), and their positions, normals and
// UVs at any time into float buffers for the cache channels. With bake,
// points go into world space. Values come from the sample nearest to the
// requested time.

#include "scene/formats/alembic/archive/alembic_archive.h"
#include "scene/formats/alembic/import/alembic_corner_order.h"

#include <cstddef>
#include <vector>

class AlembicWorldMatrix;
class ZevMesh;
class ZevScene;

class AlembicMeshConverter {
public:
    AlembicMeshConverter() = default;
    ~AlembicMeshConverter();
    AlembicMeshConverter(const AlembicMeshConverter&) = delete;
    AlembicMeshConverter& operator=(const AlembicMeshConverter&) = delete;

    // Grows the buffer to at least n floats; true when a buffer exists.
    bool Reserve(size_t n);
    ZevMesh* ConvertObject(const zev_alembic::Abc::IObject& object, ZevScene* scene, bool bake, double seconds);
    ZevMesh* ConvertPolyMesh(const zev_alembic::Abc::IObject& object, ZevScene* scene, bool bake, double seconds);

    // Counts of the sample nearest to time 0; n = 0 on failure.
    static bool GetPositionCount(const zev_alembic::Abc::IObject& object, int& n);
    static bool GetNormalCount(const zev_alembic::Abc::IObject& object, int& n);
    static bool GetUVCount(const zev_alembic::Abc::IObject& object, int& n);

    // Three floats per position or normal, two per UV; false (nothing
    // written) when count differs from the data at that time.
    static bool ReadPositions(const zev_alembic::Abc::IObject& object, float* buffer, int count, bool bake,
                              double seconds);
    static bool ReadNormals(const zev_alembic::Abc::IObject& object, float* buffer, int count, bool bake,
                            double seconds);
    // The same on a mesh already opened (invalid for other objects), with
    // the world matrix given (null: no bake).
    static bool ReadPositionsInto(const zev_alembic::AbcGeom::IPolyMesh& mesh, float* buffer, int count,
                                  const AlembicWorldMatrix* world, double seconds);
    // With corners, normals given per archive corner are moved onto the
    // mesh's corners as the conversion placed them.
    static bool ReadNormalsInto(const zev_alembic::AbcGeom::IPolyMesh& mesh, float* buffer, int count,
                                const AlembicWorldMatrix* world, double seconds,
                                const AlembicCornerOrder* corners = nullptr);
    static bool ReadUVsInto(const zev_alembic::AbcGeom::IPolyMesh& mesh, float* buffer, int count, double seconds);
    static bool ReadUVs(const zev_alembic::Abc::IObject& object, float* buffer, int count, bool bake,
                        double seconds);

    // The order the conversion gives the mesh's corners: from the given
    // points and the faces nearest to a time, or with the positions read
    // there too (through the world matrix when given). False for faces that
    // do not fit their points.
    static bool OrderCorners(const zev_alembic::AbcGeom::IPolyMesh& mesh, const float* points, int pointCount,
                             double seconds, AlembicCornerOrder& order);
    static bool OrderCornersAt(const zev_alembic::AbcGeom::IPolyMesh& mesh, const AlembicWorldMatrix* world,
                               double seconds, AlembicCornerOrder& order);

    void BuildNormalElement(double seconds, ZevMesh* mesh, const zev_alembic::AbcGeom::IPolyMesh& object, int k,
                            bool bake, bool reversed);
    void BuildUVElement(double seconds, ZevMesh* mesh, const zev_alembic::AbcGeom::IPolyMesh& object, int u,
                        bool bake);

private:
    float* mBuffer = nullptr;
    // The corners of the mesh being built: face-varying values follow them.
    AlembicCornerOrder mCornerOrder;
    size_t mCapacityBytes = 0;
};
