// Geometry records on writing: meshes, NURBS, NURBS surfaces, patches,
// NURBS curves, trimmed surfaces, boundaries and lines, each followed by
// its layer block.

#include "scene/core/zev_sorted_map.h"
#include "scene/formats/zev7/zev7_file_writer.h"
#include "scene/formats/zev7/zev7_geometry_fields.h"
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

#include <vector>

namespace {

// Writes the fields of a geometry into whatever record is already open in the field file of the
// shared write state. WriteGeometryContent picks a writer by attribute type; that writer first
// checks that there is something to write, then sends its arrays through a sink over the file and
// calls WriteGeometryLayers at its own point in the field order. WriteGeometryLayers creates a map
// from layer elements to record positions, which the element writers fill and WriteLayers then
// reads, so elements must go out before layers. NURBS kinds may be written from a temporary copy,
// which is destroyed here.
Zev7GeometryFieldSink Zev7ArraySink(ZevStreamFieldFile& file) { return Zev7GeometryFieldSink(file, false); }

} // namespace

// Sends the control points as one array field with the given number of values per point. Mesh
// vertices and line points both pass 3, which leaves the fourth component out.
void Zev7FileWriter::WriteControlPoints(ZevGeometryBase* geometry, const char* field, int components)
{
    Zev7GeometryFieldSink sink = Zev7ArraySink(*mState->fieldFile);
    Zev7WriteControlPointsField(sink, geometry, field, components);
}

// The attribute type decides the static_cast, so each case must name exactly the class its type
// stands for; no check at run time catches a mismatch. Types without a case here have no geometry
// to write and count as success.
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
    // The version goes out before the layer check, so a geometry that is no layer container still
    // carries it.
    file.FieldWriteNamedInt("GeometryVersion", 124);
    ZevLayerContainer* layers = ZevLayerContainer::Cast(geometry);
    if (!layers)
        return true;
    // One map serves the whole block: each element writer enters the position of its records, and
    // WriteLayers uses the entries to refer to them. It is local, so no element pointer outlives
    // this call, which matters when the geometry is a temporary flipped copy.
    ZevSortedPointerMap typedIndices(20);
    // Other geometry kinds get the material elements alone.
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
    // Has to follow every element writer above, because an element entered later would be unknown
    // to the layer records.
    WriteLayers(layers, typedIndices);
    WriteGeometryShapes(geometry);
    return true;
}

bool Zev7FileWriter::WriteMesh(ZevMesh* mesh)
{
    // A mesh without control points writes nothing at all, not even its layers, and is no failure.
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
    Zev7WriteMeshSubdivisionFields(*mState->fieldFile, mesh);
    return true;
}

bool Zev7FileWriter::WriteMeshVertices(ZevMesh* mesh)
{
    WriteControlPoints(mesh, "Vertices", 3);
    return true;
}

bool Zev7FileWriter::WriteMeshPolygons(ZevMesh* mesh)
{
    Zev7GeometryFieldSink sink = Zev7ArraySink(*mState->fieldFile);
    Zev7WriteMeshPolygonFields(sink, mesh);
    return true;
}

// Edges are written after the polygons and before the layer block, and like them go through a sink
// of their own on the same file.
bool Zev7FileWriter::WriteMeshEdges(ZevMesh* mesh)
{
    Zev7GeometryFieldSink sink = Zev7ArraySink(*mState->fieldFile);
    Zev7WriteMeshEdgeFields(sink, mesh);
    return true;
}

// The grid fields both surface kinds share, in the order they are written.
template <typename Surface>
void Zev7FileWriter::WriteSurfaceGrid(Surface* surface, const char* orderField)
{
    Zev7GeometryFieldSink sink = Zev7ArraySink(*mState->fieldFile);
    Zev7WriteSurfaceGridFields(sink, surface, orderField);
}

// Knot fields for either surface class. WriteNurbs and WriteNurbsSurface reach the same field
// function directly with the sink they already hold.
template <typename Surface>
void Zev7FileWriter::WriteKnotVectors(Surface* surface)
{
    Zev7GeometryFieldSink sink = Zev7ArraySink(*mState->fieldFile);
    Zev7WriteKnotVectorFields(sink, surface);
}

bool Zev7FileWriter::WriteNurbs(ZevNurbs* nurbs)
{
    // A null result means the surface goes out as it stands. Otherwise the copy belongs to this
    // function, and everything below, layers included, must be read from written and not from
    // nurbs.
    ZevNurbs* copy = Zev7FlippedCopy(*mState->manager, nurbs);
    ZevNurbs* written = copy ? copy : nurbs;
    if (written->GetControlPointsCount() > 0) {
        Zev7GeometryFieldSink sink = Zev7ArraySink(*mState->fieldFile);
        sink.File().FieldWriteNamedInt("NurbVersion", 200);
        Zev7WriteSurfaceGridFields(sink, written, "NurbOrder");
        Zev7WriteMultiplicityFields(sink, written);
        Zev7WriteKnotVectorFields(sink, written);
        WriteGeometryLayers(written);
    }
    // Outside the count check, so that a copy without control points is released too.
    if (copy)
        copy->Destroy();
    return true;
}

bool Zev7FileWriter::WriteNurbsSurface(ZevNurbsSurface* surface)
{
    // Same ownership as in WriteNurbs: the copy, if there is one, supplies all the fields and is
    // destroyed at the end.
    ZevNurbsSurface* copy = Zev7FlippedCopy(*mState->manager, surface);
    ZevNurbsSurface* written = copy ? copy : surface;
    if (written->GetControlPointsCount() > 0) {
        Zev7GeometryFieldSink sink = Zev7ArraySink(*mState->fieldFile);
        sink.File().FieldWriteNamedString("Type", "NurbsSurface");
        sink.File().FieldWriteNamedInt("NurbsSurfaceVersion", 100);
        Zev7WriteSurfaceGridFields(sink, written, "NurbsSurfaceOrder");
        Zev7WriteKnotVectorFields(sink, written);
        WriteGeometryLayers(written);
        // Read from the surface actually written, so the flag matches the control points and knots
        // that precede it.
        sink.File().FieldWriteNamedInt("FlipNormals", written->GetFlipNormals() ? 1 : 0);
    }
    if (copy)
        copy->Destroy();
    return true;
}

bool Zev7FileWriter::WritePatchType(int type)
{
    Zev7WritePatchTypeName(*mState->fieldFile, type);
    return true;
}

bool Zev7FileWriter::WritePatch(ZevPatch* patch)
{
    // Without control points neither the patch fields nor the layer block are written, and the
    // call still succeeds.
    if (patch->GetControlPointsCount() <= 0)
        return true;
    Zev7GeometryFieldSink sink = Zev7ArraySink(*mState->fieldFile);
    Zev7WritePatchFields(sink, patch);
    WriteGeometryLayers(patch);
    return true;
}

bool Zev7FileWriter::WriteNurbsCurve(ZevNurbsCurve* curve)
{
    if (curve->GetControlPointsCount() <= 0)
        return true;
    // Here the layer block comes before the curve's own fields, the reverse of meshes and patches.
    WriteGeometryLayers(curve);
    Zev7GeometryFieldSink sink = Zev7ArraySink(*mState->fieldFile);
    Zev7WriteNurbsCurveFields(sink, curve);
    return true;
}

bool Zev7FileWriter::WriteTrimNurbsSurface(ZevTrimNurbsSurface* surface)
{
    // The count is asked first, so boundary 0 of region 0 is fetched only when it exists.
    ZevBoundary* first = surface->GetBoundaryCount(0) > 0 ? surface->GetBoundary(0, 0) : nullptr;
    // All three conditions are settled before the first field, so a refusal leaves nothing half
    // written. Unlike an empty mesh or line, an incomplete trimmed surface returns false.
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
    // A boundary without curves is reported as false before anything is written.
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
        // Works on a copy of the indices, because the end marks below change values that belong to
        // the line.
        std::vector<int32_t> encoded(count);
        for (int i = 0; i < count; ++i)
            encoded[i] = line->GetPointIndexAt(i);
        // End points are positions in the index array, not control point numbers. The last index
        // of each segment is stored as its bitwise complement, which is negative even for 0.
        // Indices 0 1 2 3 4 with end points 2 and 4 become 0 1 -3 3 -5.
        for (int end = 0; end < line->GetEndPointCount(); ++end) {
            const int position = line->GetEndPointAt(end);
            // Positions outside the array are passed over. The sign test keeps an end point listed
            // twice from being complemented back to its plain value, and leaves an index that is
            // already negative alone.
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
