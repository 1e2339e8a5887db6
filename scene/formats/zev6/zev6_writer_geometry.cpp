// Geometry records on writing, as the ZEV 7 writer's with every list of
// numbers written as plain values of its field; empty lists still write
// their field. There is no line record.

#include "scene/core/zev_sorted_map.h"
#include "scene/formats/zev6/zev6_file_writer.h"
#include "scene/formats/zev7/zev7_geometry_fields.h"
#include "scene/geometry/zev_boundary.h"
#include "scene/geometry/zev_layer_container.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/geometry/zev_nurbs.h"
#include "scene/geometry/zev_nurbs_curve.h"
#include "scene/geometry/zev_nurbs_surface.h"
#include "scene/geometry/zev_patch.h"
#include "scene/geometry/zev_subdiv.h"
#include "scene/geometry/zev_trim_nurbs_surface.h"
#include "scene/io/zevfile/zev_stream_field_file.h"

namespace {

// The true selects plain value lists; going through this helper keeps the geometry writers of this
// file on the same form.
Zev7GeometryFieldSink Zev6ValueListSink(ZevStreamFieldFile& file) { return Zev7GeometryFieldSink(file, true); }

} // namespace

// Shared tail of the geometry writers. The version field is written first, even for geometry that
// is no layer container; such geometry then stops there, without layers or inline shapes.
bool Zev6FileWriter::WriteGeometryLayers(ZevGeometryBase* geometry)
{
    mFieldFile->FieldWriteNamedInt("GeometryVersion", 124);
    ZevLayerContainer* layers = ZevLayerContainer::Cast(geometry);
    if (!layers)
        return true;
    // One map serves one geometry. The element writers enter the index they gave each written
    // element, and WriteLayers receives the same map to refer to those records. A fresh map per
    // call keeps indices of one geometry out of the next.
    ZevSortedPointerMap typedIndices(20);
    // These element types are written for meshes only; materials and textures below are tried for
    // any layer container.
    if (geometry->GetAttributeType() == ZevNodeAttribute::eMesh) {
        WriteLayerElementNormal(layers, typedIndices);
        WriteLayerElementBinormal(layers, typedIndices);
        WriteLayerElementTangent(layers, typedIndices);
        WriteLayerElementPolygonGroup(layers, typedIndices);
        WriteLayerElementVertexColor(layers, typedIndices);
        WriteLayerElementUV(layers, typedIndices);
        WriteLayerElementSmoothing(layers, typedIndices);
        WriteLayerElementUserData(layers, typedIndices);
        WriteLayerElementVisibility(layers, typedIndices);
        WriteLayerElementEdgeCrease(layers, typedIndices);
        WriteLayerElementVertexCrease(layers, typedIndices);
        WriteLayerElementHole(layers, typedIndices);
    }
    // Without a node neither is written; the layers still list them.
    WriteLayerElementMaterial(layers, typedIndices);
    WriteLayerElementTextures(layers, typedIndices);
    // Has to follow the element writers, because the map is complete only after they have run.
    WriteLayers(layers, typedIndices);
    WriteGeometryShapes(geometry);
    return true;
}

bool Zev6FileWriter::WriteMesh(ZevMesh* mesh)
{
    // A mesh without control points writes nothing at all, not even its geometry version, and
    // still reports success.
    if (mesh->GetControlPointsCount() <= 0)
        return true;
    WriteMeshSubdivision(mesh);
    WriteMeshVertices(mesh);
    WriteMeshPolygons(mesh);
    WriteMeshEdges(mesh);
    WriteGeometryLayers(mesh);
    return true;
}

bool Zev6FileWriter::WriteMeshSubdivision(ZevMesh* mesh)
{
    Zev7WriteMeshSubdivisionFields(*mFieldFile, mesh);
    return true;
}

bool Zev6FileWriter::WriteMeshVertices(ZevMesh* mesh)
{
    Zev7GeometryFieldSink sink = Zev6ValueListSink(*mFieldFile);
    Zev7WriteControlPointsField(sink, mesh, "Vertices", 3);
    return true;
}

bool Zev6FileWriter::WriteMeshPolygons(ZevMesh* mesh)
{
    Zev7GeometryFieldSink sink = Zev6ValueListSink(*mFieldFile);
    Zev7WriteMeshPolygonFields(sink, mesh);
    return true;
}

bool Zev6FileWriter::WriteMeshEdges(ZevMesh* mesh)
{
    Zev7GeometryFieldSink sink = Zev6ValueListSink(*mFieldFile);
    Zev7WriteMeshEdgeFields(sink, mesh);
    return true;
}

bool Zev6FileWriter::WriteNurbs(ZevNurbs* nurbs)
{
    // A null result means no flipped copy is needed or available, and the original is written.
    // Otherwise everything below must read from the copy, so that grid, knots and layers describe
    // the same surface.
    ZevNurbs* copy = Zev7FlippedCopy(GetManager(), nurbs);
    ZevNurbs* written = copy ? copy : nurbs;
    // The empty case skips the fields with a block instead of an early return, so that the copy is
    // still destroyed below.
    if (written->GetControlPointsCount() > 0) {
        Zev7GeometryFieldSink sink = Zev6ValueListSink(*mFieldFile);
        mFieldFile->FieldWriteNamedInt("NurbVersion", 200);
        Zev7WriteSurfaceGridFields(sink, written, "NurbOrder");
        Zev7WriteMultiplicityFields(sink, written);
        Zev7WriteKnotVectorFields(sink, written);
        WriteGeometryLayers(written);
    }
    // The copy belongs to this call. It may go only after WriteGeometryLayers, which still reads
    // its layers.
    if (copy)
        copy->Destroy();
    return true;
}

bool Zev6FileWriter::WriteNurbsSurface(ZevNurbsSurface* surface)
{
    // Same handling of the copy as in WriteNurbs: write from it if there is one, and destroy it on
    // the way out.
    ZevNurbsSurface* copy = Zev7FlippedCopy(GetManager(), surface);
    ZevNurbsSurface* written = copy ? copy : surface;
    if (written->GetControlPointsCount() > 0) {
        Zev7GeometryFieldSink sink = Zev6ValueListSink(*mFieldFile);
        mFieldFile->FieldWriteNamedString("Type", "NurbsSurface");
        mFieldFile->FieldWriteNamedInt("NurbsSurfaceVersion", 100);
        Zev7WriteSurfaceGridFields(sink, written, "NurbsSurfaceOrder");
        Zev7WriteKnotVectorFields(sink, written);
        WriteGeometryLayers(written);
        // Taken from the object actually written, so with a flipped copy it is the copy's flag. It
        // goes out as the integer 1 or 0, whereas WriteTrimNurbsSurface uses a bool field.
        mFieldFile->FieldWriteNamedInt("FlipNormals", written->GetFlipNormals() ? 1 : 0);
    }
    if (copy)
        copy->Destroy();
    return true;
}

bool Zev6FileWriter::WritePatchType(int type)
{
    Zev7WritePatchTypeName(*mFieldFile, type);
    return true;
}

bool Zev6FileWriter::WritePatch(ZevPatch* patch)
{
    // Without control points no type, grid or layer field is written.
    if (patch->GetControlPointsCount() <= 0)
        return true;
    Zev7GeometryFieldSink sink = Zev6ValueListSink(*mFieldFile);
    Zev7WritePatchFields(sink, patch);
    WriteGeometryLayers(patch);
    return true;
}

bool Zev6FileWriter::WriteNurbsCurve(ZevNurbsCurve* curve)
{
    if (curve->GetControlPointsCount() <= 0)
        return true;
    // The layers, and with them "GeometryVersion", come before the curve's own fields, the reverse
    // of WritePatch.
    WriteGeometryLayers(curve);
    Zev7GeometryFieldSink sink = Zev6ValueListSink(*mFieldFile);
    Zev7WriteNurbsCurveFields(sink, curve);
    return true;
}

bool Zev6FileWriter::WriteTrimNurbsSurface(ZevTrimNurbsSurface* surface)
{
    // GetBoundary is called only when region 0 has a boundary. Only the first boundary is
    // examined: without it, without curves in it or without an underlying surface, the function
    // returns false before any field is written.
    ZevBoundary* first = surface->GetBoundaryCount(0) > 0 ? surface->GetBoundary(0, 0) : nullptr;
    if (!surface->GetNurbsSurface() || !first || first->GetCurveCount() == 0)
        return false;
    mFieldFile->FieldWriteNamedInt("TrimmedNurbVersion", 100);
    mFieldFile->FieldWriteNamedString("Type", "TrimNurbsSurface");
    mFieldFile->FieldWriteNamedBool("FlipNormals", surface->GetFlipNormals());
    // Adds the version and layers; WriteGeometryShapes, called from there, skips this attribute
    // type.
    WriteGeometryLayers(surface);
    return true;
}

bool Zev6FileWriter::WriteBoundary(ZevBoundary* boundary)
{
    // A boundary without curves is refused before its first field, matching the test in
    // WriteTrimNurbsSurface.
    if (boundary->GetCurveCount() == 0)
        return false;
    WriteGeometryLayers(boundary);
    mFieldFile->FieldWriteNamedString("Type", "Boundary");
    mFieldFile->FieldWriteNamedInt("BoundaryVersion", 100);
    WriteObjectPropertiesReportingProgress(boundary);
    return true;
}

bool Zev6FileWriter::WriteSubdiv(ZevSubDiv* subdiv)
{
    // Writes its own "GeometryVersion" of 100 and does not call WriteGeometryLayers, which would
    // add a second one of 124 along with layer records.
    mFieldFile->FieldWriteNamedInt("GeometryVersion", 100);
    mFieldFile->FieldWriteNamedInt("LevelCount", subdiv->GetLevelCount());
    mFieldFile->FieldWriteNamedInt("CurrentLevel", subdiv->GetCurrentLevel());
    mFieldFile->FieldWriteNamedInt("Smoothness", subdiv->GetDisplaySmoothness());
    return true;
}
