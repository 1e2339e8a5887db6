#pragma once

// The geometry fields the ZEV 7 and ZEV 6 writers share. Each writer hands
// a sink that puts a list of numbers into a field either as one array value
// (ZEV 7) or as plain values, one per element (ZEV 6, whose field files
// refuse arrays).

#include <cstdint>

class ZevArrayItemSource;
class ZevFieldFile;
class ZevGeometryBase;
class ZevManager;
class ZevMesh;
class ZevNurbs;
class ZevNurbsCurve;
class ZevNurbsSurface;
class ZevPatch;
class ZevStreamFieldFile;

class Zev7GeometryFieldSink {
public:
    Zev7GeometryFieldSink(ZevStreamFieldFile& file, bool valueLists) : mFile(file), mValueLists(valueLists) {}

    ZevStreamFieldFile& File() const { return mFile; }
    bool WritesValueLists() const { return mValueLists; }

    // As an array nothing is written for no values; as a value list the
    // field is written with none.
    void WriteInts(const char* field, int count, const int32_t* values);
    // count ints the source gathers, at least one.
    void WriteGatheredInts(const char* field, int count, ZevArrayItemSource& values);
    // components doubles of every element, elements stride bytes apart (0:
    // packed).
    void WriteDoubles(const char* field, int count, const double* values, int components = 1, int stride = 0);

private:
    ZevStreamFieldFile& mFile;
    bool mValueLists;
};

// The points through the geometry's pivot; nothing without points.
void Zev7WriteControlPointsField(Zev7GeometryFieldSink& sink, ZevGeometryBase* geometry, const char* field,
                                 int components);
void Zev7WriteMeshSubdivisionFields(ZevFieldFile& file, ZevMesh* mesh);
// The polygon vertices, each polygon's last one complemented; nothing
// without polygons, and as an array nothing without polygon vertices.
void Zev7WriteMeshPolygonFields(Zev7GeometryFieldSink& sink, ZevMesh* mesh);
void Zev7WriteMeshEdgeFields(Zev7GeometryFieldSink& sink, ZevMesh* mesh);
// Display, order, dimensions, step, form and points of both surface kinds.
void Zev7WriteSurfaceGridFields(Zev7GeometryFieldSink& sink, ZevNurbs* surface, const char* orderField);
void Zev7WriteSurfaceGridFields(Zev7GeometryFieldSink& sink, ZevNurbsSurface* surface, const char* orderField);
// As value lists an empty vector is written empty; as arrays it is left out.
void Zev7WriteKnotVectorFields(Zev7GeometryFieldSink& sink, ZevNurbs* surface);
void Zev7WriteKnotVectorFields(Zev7GeometryFieldSink& sink, ZevNurbsSurface* surface);
void Zev7WriteMultiplicityFields(Zev7GeometryFieldSink& sink, ZevNurbs* nurbs);
// A copy with the pending flips applied, or null when none is pending.
ZevNurbs* Zev7FlippedCopy(ZevManager& manager, ZevNurbs* nurbs);
ZevNurbsSurface* Zev7FlippedCopy(ZevManager& manager, ZevNurbsSurface* surface);
void Zev7WritePatchTypeName(ZevFieldFile& file, int type);
// From "PatchVersion" to the points.
void Zev7WritePatchFields(Zev7GeometryFieldSink& sink, ZevPatch* patch);
// From "Type" to the knot vector.
void Zev7WriteNurbsCurveFields(Zev7GeometryFieldSink& sink, ZevNurbsCurve* curve);

// ---- reading
// Two ints of a named field; the values untouched without it.
void Zev7ReadTwoInts(ZevFieldFile& file, const char* name, int& first, int& second);
// "Smoothness" and, only with it, the other smoothing settings present.
void Zev7ReadMeshSmoothingFields(ZevFieldFile& file, ZevMesh& mesh);
// "Closed", "UCapped" and "VCapped" (two ints each, 0 when absent).
void Zev7ReadPatchFlagFields(ZevFieldFile& file, ZevPatch& patch);
