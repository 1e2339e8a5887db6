// Geometry records on writing: meshes, NURBS, NURBS surfaces, patches,
// NURBS curves, trimmed surfaces, boundaries and lines, each followed by
// its layer block.

#include "scene/core/zev_sorted_map.h"
#include "scene/formats/zev7/zev7_file_writer.h"
#include "scene/formats/zev7/zev7_write_state.h"
#include "scene/geometry/zev_boundary.h"
#include "scene/geometry/zev_line.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/geometry/zev_nurbs_curve.h"
#include "scene/geometry/zev_nurbs_surface.h"
#include "scene/geometry/zev_patch.h"
#include "scene/geometry/zev_shape.h"
#include "scene/geometry/zev_trim_nurbs_surface.h"
#include "scene/io/zevfile/zev_stream_field_file.h"
#include "scene/processing/converter/zev_geometry_converter.h"

#include <cmath>
#include <vector>

namespace {

const char* const kZev7SurfaceFormNames[] = {"Periodic", "Closed", "Open"};
const char* const kZev7PatchTypeNames[] = {"Bezier", "BezierQuadric", "Cardinal", "BSpline", "Linear"};

bool Zev7IsIdentity(const ZevAffineMatrix& matrix)
{
    const ZevAffineMatrix identity;
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            if (std::fabs(matrix.Get(row, column) - identity.Get(row, column)) > 1e-6)
                return false;
    return true;
}

const char* Zev7SurfaceFormName(int form)
{
    return form >= 0 && form <= 2 ? kZev7SurfaceFormNames[form] : kZev7SurfaceFormNames[0];
}

void Zev7WriteTwoInts(ZevFieldFile& file, const char* name, int first, int second)
{
    file.FieldWriteBegin(name);
    file.FieldWriteInt(first);
    file.FieldWriteInt(second);
    file.FieldWriteEnd();
}

void Zev7WriteTwoNames(ZevFieldFile& file, const char* name, const char* first, const char* second)
{
    file.FieldWriteBegin(name);
    file.FieldWriteString(first);
    file.FieldWriteString(second);
    file.FieldWriteEnd();
}

} // namespace

void Zev7FileWriter::WriteControlPoints(ZevGeometryBase* geometry, const char* field, int components)
{
    const int count = geometry->GetControlPointsCount();
    const ZevVector4* points = geometry->GetControlPoints();
    if (count <= 0 || !points)
        return;
    ZevStreamFieldFile& file = *mState->fieldFile;
    ZevAffineMatrix pivot;
    if (ZevGeometry* withPivot = ZevGeometry::Cast(geometry))
        withPivot->GetPivot(pivot);
    file.FieldWriteBegin(field);
    if (Zev7IsIdentity(pivot)) {
        // Straight from the points: the stride skips w for three components.
        file.FieldWriteArrayDouble(count, reinterpret_cast<const double*>(points), components, sizeof(ZevVector4));
    } else {
        std::vector<ZevVector4> moved(count);
        for (int i = 0; i < count; ++i)
            moved[i] = pivot.TransformPoint(points[i]);
        file.FieldWriteArrayDouble(count, reinterpret_cast<const double*>(moved.data()), components, sizeof(ZevVector4));
    }
    file.FieldWriteEnd();
}

bool Zev7FileWriter::WriteGeometryContent(ZevNodeAttribute* attribute)
{
    switch (attribute->GetAttributeType()) {
    case ZevNodeAttribute::eMesh: return WriteMesh(static_cast<ZevMesh*>(attribute));
    case ZevNodeAttribute::eNurbs: return WriteNurbs(static_cast<ZevNurbs*>(attribute));
    case ZevNodeAttribute::eNurbsSurface: return WriteNurbsSurface(static_cast<ZevNurbsSurface*>(attribute));
    case ZevNodeAttribute::ePatch: return WritePatch(static_cast<ZevPatch*>(attribute));
    case ZevNodeAttribute::eNurbsCurve: return WriteNurbsCurve(static_cast<ZevNurbsCurve*>(attribute));
    case ZevNodeAttribute::eTrimNurbsSurface: return WriteTrimNurbsSurface(static_cast<ZevTrimNurbsSurface*>(attribute));
    case ZevNodeAttribute::eBoundary: return WriteBoundary(static_cast<ZevBoundary*>(attribute));
    case ZevNodeAttribute::eLine: return WriteLine(static_cast<ZevLine*>(attribute));
    case ZevNodeAttribute::eShape: return WriteShape(static_cast<ZevShape*>(attribute));
    default: return true;
    }
}

bool Zev7FileWriter::WriteGeometryLayers(ZevGeometryBase* geometry)
{
    ZevStreamFieldFile& file = *mState->fieldFile;
    file.FieldWriteNamedInt("GeometryVersion", 124);
    ZevLayerContainer* layers = ZevLayerContainer::Cast(geometry);
    if (!layers)
        return true;
    ZevSortedPointerMap typedIndices(20);
    if (geometry->GetAttributeType() == ZevNodeAttribute::eMesh) {
        WriteLayerElementNormal(layers, typedIndices);
        WriteLayerElementBinormal(layers, typedIndices);
        WriteLayerElementTangent(layers, typedIndices);
        WriteLayerElementPolygonGroup(layers, typedIndices);
        WriteLayerElementColor(layers, typedIndices);
        WriteLayerElementUV(layers, typedIndices);
        WriteLayerElementSmoothing(layers, typedIndices);
        WriteLayerElementUserData(layers, typedIndices);
        WriteLayerElementVisibility(layers, typedIndices);
        WriteLayerElementEdgeCrease(layers, typedIndices);
        WriteLayerElementVertexCrease(layers, typedIndices);
        WriteLayerElementHole(layers, typedIndices);
    }
    WriteLayerElementMaterial(layers, typedIndices);
    WriteLayers(layers, typedIndices);
    WriteGeometryShapes(geometry);
    return true;
}

bool Zev7FileWriter::WriteMesh(ZevMesh* mesh)
{
    if (mesh->GetControlPointsCount() <= 0)
        return true;
    WriteMeshSubdivision(mesh);
    WriteMeshVertices(mesh);
    WriteMeshPolygons(mesh);
    WriteMeshEdges(mesh);
    WriteGeometryLayers(mesh);
    return true;
}

bool Zev7FileWriter::WriteMeshSubdivision(ZevMesh* mesh)
{
    if (mesh->GetMeshSmoothness() <= 1)
        return true;
    ZevStreamFieldFile& file = *mState->fieldFile;
    file.FieldWriteNamedInt("Smoothness", mesh->GetMeshSmoothness());
    file.FieldWriteNamedInt("PreviewDivisionLevels", mesh->GetMeshPreviewDivisionLevels());
    file.FieldWriteNamedInt("RenderDivisionLevels", mesh->GetMeshRenderDivisionLevels());
    file.FieldWriteNamedBool("DisplaySubdivisions", mesh->GetDisplaySubdivisions());
    file.FieldWriteNamedInt("BoundaryRule", mesh->GetBoundaryRule());
    file.FieldWriteNamedBool("PreserveBorders", mesh->GetPreserveBorders());
    file.FieldWriteNamedBool("PreserveHardEdges", mesh->GetPreserveHardEdges());
    file.FieldWriteNamedBool("PropagateEdgeHardness", mesh->GetPropagateEdgeHardness());
    return true;
}

bool Zev7FileWriter::WriteMeshVertices(ZevMesh* mesh)
{
    WriteControlPoints(mesh, "Vertices", 3);
    return true;
}

bool Zev7FileWriter::WriteMeshPolygons(ZevMesh* mesh)
{
    const int polygons = mesh->GetPolygonCount();
    const int vertices = mesh->GetPolygonVertexCount();
    if (polygons <= 0 || vertices <= 0)
        return true;
    // The last vertex of every polygon complemented marks its end.
    std::vector<int32_t> encoded(mesh->GetPolygonVertices(), mesh->GetPolygonVertices() + vertices);
    for (int polygon = 1; polygon < polygons; ++polygon) {
        const int start = mesh->GetPolygonVertexIndex(polygon);
        if (start > 0 && start <= vertices)
            encoded[start - 1] = ~encoded[start - 1];
    }
    encoded[vertices - 1] = ~encoded[vertices - 1];
    ZevStreamFieldFile& file = *mState->fieldFile;
    file.FieldWriteBegin("PolygonVertexIndex");
    file.FieldWriteArrayInt(vertices, encoded.data());
    file.FieldWriteEnd();
    return true;
}

bool Zev7FileWriter::WriteMeshEdges(ZevMesh* mesh)
{
    const int count = mesh->GetMeshEdgeCount();
    if (count <= 0)
        return true;
    ZevStreamFieldFile& file = *mState->fieldFile;
    file.FieldWriteBegin("Edges");
    file.FieldWriteArrayInt(count, mesh->GetMeshEdgeArray());
    file.FieldWriteEnd();
    return true;
}

// The grid fields both surface kinds share, in the order they are written.
template <typename Surface>
void Zev7FileWriter::WriteSurfaceGrid(Surface* surface, const char* orderField)
{
    ZevStreamFieldFile& file = *mState->fieldFile;
    file.FieldWriteBegin("SurfaceDisplay");
    file.FieldWriteInt(surface->GetSurfaceMode());
    file.FieldWriteInt(surface->GetUStep());
    file.FieldWriteInt(surface->GetVStep());
    file.FieldWriteEnd();
    Zev7WriteTwoInts(file, orderField, surface->GetUOrder(), surface->GetVOrder());
    Zev7WriteTwoInts(file, "Dimensions", surface->GetUCount(), surface->GetVCount());
    Zev7WriteTwoInts(file, "Step", surface->GetUStep(), surface->GetVStep());
    Zev7WriteTwoNames(file, "Form", Zev7SurfaceFormName(surface->GetNurbsUType()),
                      Zev7SurfaceFormName(surface->GetNurbsVType()));
    WriteControlPoints(surface, "Points", 4);
}

template <typename Surface>
void Zev7FileWriter::WriteKnotVectors(Surface* surface)
{
    ZevStreamFieldFile& file = *mState->fieldFile;
    const int uKnots = surface->GetUKnotCount();
    const int vKnots = surface->GetVKnotCount();
    if (uKnots > 0 && surface->GetUKnotStoredCount() >= uKnots) {
        file.FieldWriteBegin("KnotVectorU");
        file.FieldWriteArrayDouble(uKnots, surface->GetUKnotVector());
        file.FieldWriteEnd();
    }
    if (vKnots > 0 && surface->GetVKnotStoredCount() >= vKnots) {
        file.FieldWriteBegin("KnotVectorV");
        file.FieldWriteArrayDouble(vKnots, surface->GetVKnotVector());
        file.FieldWriteEnd();
    }
}

bool Zev7FileWriter::WriteNurbs(ZevNurbs* nurbs)
{
    ZevNurbs* copy = nullptr;
    if (nurbs->GetApplyFlipUV() || nurbs->GetApplyFlipLinks()) {
        ZevGeometryConverter converter(mState->manager);
        copy = converter.FlipNurbs(nurbs, nurbs->GetApplyFlipUV(), nurbs->GetApplyFlipLinks());
    }
    ZevNurbs* written = copy ? copy : nurbs;
    if (written->GetControlPointsCount() > 0) {
        ZevStreamFieldFile& file = *mState->fieldFile;
        file.FieldWriteNamedInt("NurbVersion", 200);
        WriteSurfaceGrid(written, "NurbOrder");
        if (written->GetUCount() > 0) {
            file.FieldWriteBegin("MultiplicityU");
            file.FieldWriteArrayInt(written->GetUCount(), written->GetUMultiplicityVector());
            file.FieldWriteEnd();
        }
        if (written->GetVCount() > 0) {
            file.FieldWriteBegin("MultiplicityV");
            file.FieldWriteArrayInt(written->GetVCount(), written->GetVMultiplicityVector());
            file.FieldWriteEnd();
        }
        WriteKnotVectors(written);
        WriteGeometryLayers(written);
    }
    if (copy)
        copy->Destroy();
    return true;
}

bool Zev7FileWriter::WriteNurbsSurface(ZevNurbsSurface* surface)
{
    ZevNurbsSurface* copy = nullptr;
    if (surface->GetApplyFlipUV() || surface->GetApplyFlipLinks()) {
        ZevGeometryConverter converter(mState->manager);
        copy = converter.FlipNurbsSurface(surface, surface->GetApplyFlipUV(), surface->GetApplyFlipLinks());
    }
    ZevNurbsSurface* written = copy ? copy : surface;
    if (written->GetControlPointsCount() > 0) {
        ZevStreamFieldFile& file = *mState->fieldFile;
        file.FieldWriteNamedString("Type", "NurbsSurface");
        file.FieldWriteNamedInt("NurbsSurfaceVersion", 100);
        WriteSurfaceGrid(written, "NurbsSurfaceOrder");
        WriteKnotVectors(written);
        WriteGeometryLayers(written);
        file.FieldWriteNamedInt("FlipNormals", written->GetFlipNormals() ? 1 : 0);
    }
    if (copy)
        copy->Destroy();
    return true;
}

bool Zev7FileWriter::WritePatchType(int type)
{
    if (type >= 0 && type <= 4)
        mState->fieldFile->FieldWriteString(kZev7PatchTypeNames[type]);
    return true;
}

bool Zev7FileWriter::WritePatch(ZevPatch* patch)
{
    if (patch->GetControlPointsCount() <= 0)
        return true;
    ZevStreamFieldFile& file = *mState->fieldFile;
    file.FieldWriteNamedInt("PatchVersion", 100);
    file.FieldWriteBegin("SurfaceDisplay");
    file.FieldWriteInt(patch->GetSurfaceMode());
    file.FieldWriteInt(patch->GetUStep());
    file.FieldWriteInt(patch->GetVStep());
    file.FieldWriteEnd();
    file.FieldWriteBegin("PatchType");
    WritePatchType(patch->GetPatchUType());
    WritePatchType(patch->GetPatchVType());
    file.FieldWriteEnd();
    Zev7WriteTwoInts(file, "Dimensions", patch->GetUCount(), patch->GetVCount());
    Zev7WriteTwoInts(file, "Step", patch->GetUStep(), patch->GetVStep());
    Zev7WriteTwoInts(file, "Closed", patch->GetUClosed(), patch->GetVClosed());
    Zev7WriteTwoInts(file, "UCapped", patch->GetUCappedBottom(), patch->GetUCappedTop());
    Zev7WriteTwoInts(file, "VCapped", patch->GetVCappedBottom(), patch->GetVCappedTop());
    WriteControlPoints(patch, "Points", 3);
    WriteGeometryLayers(patch);
    return true;
}

bool Zev7FileWriter::WriteNurbsCurve(ZevNurbsCurve* curve)
{
    if (curve->GetControlPointsCount() <= 0)
        return true;
    ZevStreamFieldFile& file = *mState->fieldFile;
    WriteGeometryLayers(curve);
    file.FieldWriteNamedString("Type", "NurbsCurve");
    file.FieldWriteNamedInt("NurbsCurveVersion", 100);
    file.FieldWriteNamedInt("Order", curve->GetOrder());
    file.FieldWriteNamedInt("Dimension", curve->GetDimension());
    const int form = curve->GetForm();
    file.FieldWriteNamedString("Form", form == ZevNurbsCurve::ePeriodic ? "Periodic"
                                       : form == ZevNurbsCurve::eClosed ? "Closed"
                                                                        : "Open");
    file.FieldWriteNamedBool("Rational", curve->GetRationalFlag());
    WriteControlPoints(curve, "Points", 4);
    if (curve->GetKnotCount() > 0) {
        file.FieldWriteBegin("KnotVector");
        file.FieldWriteArrayDouble(curve->GetKnotCount(), curve->GetKnotVector());
        file.FieldWriteEnd();
    }
    return true;
}

bool Zev7FileWriter::WriteTrimNurbsSurface(ZevTrimNurbsSurface* surface)
{
    ZevBoundary* first = surface->GetBoundaryCount(0) > 0 ? surface->GetBoundary(0, 0) : nullptr;
    if (!surface->GetNurbsSurface() || !first || first->GetCurveCount() == 0)
        return false;
    ZevStreamFieldFile& file = *mState->fieldFile;
    file.FieldWriteNamedInt("TrimmedNurbVersion", 100);
    file.FieldWriteNamedString("Type", "TrimNurbsSurface");
    file.FieldWriteNamedBool("FlipNormals", surface->GetFlipNormals());
    WriteGeometryLayers(surface);
    return true;
}

bool Zev7FileWriter::WriteBoundary(ZevBoundary* boundary)
{
    if (boundary->GetCurveCount() == 0)
        return false;
    ZevStreamFieldFile& file = *mState->fieldFile;
    WriteGeometryLayers(boundary);
    file.FieldWriteNamedString("Type", "Boundary");
    file.FieldWriteNamedInt("BoundaryVersion", 100);
    WriteObjectPropertiesReportingProgress(boundary);
    return true;
}

bool Zev7FileWriter::WriteLine(ZevLine* line)
{
    if (line->GetControlPointsCount() <= 0)
        return true;
    ZevStreamFieldFile& file = *mState->fieldFile;
    WriteGeometryLayers(line);
    file.FieldWriteNamedString("Type", "Line");
    file.FieldWriteNamedInt("LineVersion", 100);
    WriteControlPoints(line, "Points", 3);
    const int count = line->GetIndexArraySize();
    if (count > 0) {
        std::vector<int32_t> encoded(count);
        for (int i = 0; i < count; ++i)
            encoded[i] = line->GetPointIndexAt(i);
        for (int end = 0; end < line->GetEndPointCount(); ++end) {
            const int position = line->GetEndPointAt(end);
            if (position >= 0 && position < count && encoded[position] >= 0)
                encoded[position] = ~encoded[position];
        }
        file.FieldWriteBegin("PointsIndex");
        file.FieldWriteArrayInt(count, encoded.data());
        file.FieldWriteEnd();
    }
    WriteObjectPropertiesReportingProgress(line);
    return true;
}
