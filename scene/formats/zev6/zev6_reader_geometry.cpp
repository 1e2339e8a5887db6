// Geometry records on reading: meshes, subdivisions, NURBS of both kinds,
// patches, NURBS curves, trimmed surfaces and boundaries. ZEV 6 files hold
// every list as plain values; each is checked against what the field holds
// before anything is sized by it.

#include "scene/formats/zev6/zev6_file_reader.h"

#include "scene/core/zev_status.h"
#include "scene/formats/zev7/zev7_geometry_fields.h"
#include "scene/geometry/zev_boundary.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/geometry/zev_nurbs.h"
#include "scene/geometry/zev_patch.h"
#include "scene/geometry/zev_subdiv.h"
#include "scene/geometry/zev_trim_nurbs_surface.h"
#include "scene/io/zevfile/zev_stream_field_file.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <strings.h>
#include <type_traits>
#include <vector>

namespace {

// More levels than this is no subdivision a file means; the count would
// only size the level table without bound.
constexpr int kZev6MaximumSubdivLevels = 64;

// Shared by surfaces, patches and curves for a "Points" field whose size does not fit the record;
// the curve reader also reports it when the order is too great for the data.
const char* const kZev6PointCountError = "Control point definition error (wrong number of data)";

// Data errors reported through here all carry the same code, so the message text is what tells
// them apart. Refused polygon indices and level counts use kInvalidParameter instead.
void Zev6ReportDataError(ZevStatus& status, const char* message) { status.SetCodeText(ZevStatus::kUnknownError, message); }

// Values of the named field of the current block, 0 when it is absent; the
// read position goes back to the start of the block.
int64_t Zev6FieldValueCount(ZevStreamFieldFile& file, const char* name)
{
    // An absent field counts as 0, which callers rely on: a 2 by 3 surface without "Points"
    // compares 24 wanted values with 0 and is refused before anything is sized.
    int64_t count = 0;
    if (file.FieldReadBegin(name)) {
        count = file.FieldReadGetValueCount();
        file.FieldReadEnd();
    }
    // Callers count a field first and read it later, so the position must go back or the later
    // FieldReadBegin would start from beyond it.
    file.FieldReadRewind();
    return count;
}

// Every value of the current field.
std::vector<int32_t> Zev6ReadIntValues(ZevStreamFieldFile& file)
{
    // A negative count is raised to 0, since the vector constructor would turn it into a huge
    // unsigned size.
    std::vector<int32_t> values(std::max(file.FieldReadGetValueCount(), 0));
    file.FieldReadIntList(values.data(), static_cast<int>(values.size()));
    return values;
}

// A knot or multiplicity field: false, with the message, when it holds
// fewer than count values (or more, unless extra values are allowed); else
// exactly count values are read.
template <typename T>
bool Zev6ReadCountedValues(ZevStreamFieldFile& file, ZevStatus& status, const char* name, int count, T* target,
                           bool extraAllowed, const char* message)
{
    // An absent field is no error: target keeps the values it had and the record goes on.
    if (!file.FieldReadBegin(name))
        return true;
    const int present = file.FieldReadGetValueCount();
    // A null target passes only when there is nothing to write. With count 7 and 9 values present,
    // the field fits only if extraAllowed is set, and the last two values are then left unread.
    const bool fit = count >= 0 && (present == count || (extraAllowed && present > count)) && (target || count == 0);
    // Multiplicities are ints read one by one, knots are doubles read as one list. The choice is
    // made at compile time, because an int target could not be handed to the double reader.
    if constexpr (std::is_same_v<T, int>) {
        for (int i = 0; fit && i < count; ++i)
            target[i] = file.FieldReadInt();
    } else if (fit) {
        file.FieldReadDoubleList(target, count);
    }
    // The field is ended whether or not it fitted, so that a refused list does not leave it open
    // for the fields read after it.
    file.FieldReadEnd();
    if (!fit)
        Zev6ReportDataError(status, message);
    return fit;
}

// "Points" of a grid of 4 values per point: false, nothing stored, when
// the field does not hold them all; a weight not above 1e-5 is reported.
bool Zev6ReadWeightedPoints(ZevStreamFieldFile& file, ZevStatus& status, ZevGeometryBase& geometry,
                            const char* weightMessage)
{
    if (!file.FieldReadBegin("Points"))
        return true;
    const int points = geometry.GetControlPointsCount();
    // The product is formed in 64 bits: 600 million points would need 2.4 billion values, more
    // than an int holds. The match is exact, so a field with spare values is refused too.
    const bool fit = int64_t(file.FieldReadGetValueCount()) == 4 * int64_t(points);
    bool ok = fit;
    ZevVector4* target = geometry.GetControlPoints();
    if (fit && target) {
        file.FieldReadDoubleItems(points, 4, [&](int i, const double* point) {
            target[i] = ZevVector4(point[0], point[1], point[2], point[3]);
            // The point is already stored when its weight is tested, and the loop runs on through
            // the remaining points. A low weight therefore makes the result false without leaving
            // the grid half filled.
            if (target[i][3] <= 0.00001) {
                Zev6ReportDataError(status, weightMessage);
                ok = false;
            }
        });
    }
    file.FieldReadEnd();
    if (!fit)
        Zev6ReportDataError(status, kZev6PointCountError);
    return ok;
}

// "SurfaceDisplay" (mode, U step, V step), then "Step" (U, V).
template <typename Surface>
void Zev6ReadSurfaceDisplay(ZevFieldFile& file, Surface& surface)
{
    if (file.FieldReadBegin("SurfaceDisplay")) {
        surface.SetSurfaceMode(file.FieldReadInt());
        // U is read into a local first because the order in which call arguments are evaluated is
        // unspecified; two reads inside one SetStep call could swap U and V.
        const int u = file.FieldReadInt();
        surface.SetStep(u, file.FieldReadInt());
        file.FieldReadEnd();
    }
    // Read after "SurfaceDisplay" so that "Step" has the last word on the steps. The surface's
    // present steps, perhaps just set above, are the starting values.
    int u = surface.GetUStep();
    int v = surface.GetVStep();
    Zev7ReadTwoInts(file, "Step", u, v);
    surface.SetStep(u, v);
}

// Type of a surface direction: "Closed" closed, "Open" open, "Periodic"
// periodic (any case); other texts report the error and give periodic.
int Zev6SurfaceFormType(ZevStatus& status, const char* text, bool& ok)
{
    // The numbers returned are cast straight to the surface's EType by Zev6ReadSurfaceGrid, so 0,
    // 1 and 2 must keep matching periodic, closed and open in the enumerations of both surface
    // kinds.
    if (strcasecmp(text, "Periodic") == 0)
        return 0;
    if (strcasecmp(text, "Closed") == 0)
        return 1;
    if (strcasecmp(text, "Open") == 0)
        return 2;
    // The flag is cleared here and not set again on a good text, so a valid V form cannot hide an
    // unknown U form. Reading carries on as periodic.
    Zev6ReportDataError(status, "Type of nurb unknown (invalid data)");
    ok = false;
    return 0;
}

// Order, form, display, dimensions and points of either surface kind. The
// grid is sized only when the file holds its points and the orders stay
// within what the counts and knot fields hold.
template <typename Surface>
bool Zev6ReadSurfaceGrid(ZevStreamFieldFile& file, ZevStatus& status, Surface& surface, const char* orderField,
                         const char* weightMessage)
{
    // Collects the errors that let reading continue, such as an unknown form. Errors that make the
    // grid impossible to size return false at once instead.
    bool ok = true;
    int uOrder = surface.GetUOrder();
    int vOrder = surface.GetVOrder();
    Zev7ReadTwoInts(file, orderField, uOrder, vOrder);
    surface.SetOrder(uOrder, vOrder);
    // Both directions stay at 0, periodic, when the record has no "Form" field.
    int uType = 0;
    int vType = 0;
    if (file.FieldReadBegin("Form")) {
        const std::string u = file.FieldReadString();
        const std::string v = file.FieldReadString();
        file.FieldReadEnd();
        uType = Zev6SurfaceFormType(status, u.c_str(), ok);
        vType = Zev6SurfaceFormType(status, v.c_str(), ok);
    }
    Zev6ReadSurfaceDisplay(file, surface);
    // A surface without dimensions is accepted with no grid sized here; the result is then false
    // only if the form was unknown.
    if (file.FieldGetInstanceCount("Dimensions") <= 0)
        return ok;
    int uCount = 0;
    int vCount = 0;
    Zev7ReadTwoInts(file, "Dimensions", uCount, vCount);
    // The three counts are taken before anything is allocated, so that the sizes asked for can be
    // held against the data that is really in the file.
    const int64_t points = Zev6FieldValueCount(file, "Points");
    const int64_t uKnots = Zev6FieldValueCount(file, "KnotVectorU");
    const int64_t vKnots = Zev6FieldValueCount(file, "KnotVectorV");
    // Four doubles per point must match exactly: a 4 by 5 grid needs 80 values. Without "Points"
    // the count is 0 and only an empty grid passes.
    if (uCount < 0 || vCount < 0 || 4 * int64_t(uCount) * vCount != points) {
        Zev6ReportDataError(status, kZev6PointCountError);
        return false;
    }
    // The order may reach the larger of the point count and the knot count. With 4 points and 10
    // knots in U, orders up to 10 pass and 11 is refused, which keeps a bare number in the file
    // from demanding storage it has no data for.
    if (uOrder < 0 || uOrder > std::max<int64_t>(uCount, uKnots)) {
        Zev6ReportDataError(status, "U knot vector definition error (wrong number of data)");
        return false;
    }
    if (vOrder < 0 || vOrder > std::max<int64_t>(vCount, vKnots)) {
        Zev6ReportDataError(status, "V knot vector definition error (wrong number of data)");
        return false;
    }
    // Sizing comes after all three checks and before the points are read, because
    // Zev6ReadWeightedPoints takes its expected count from the grid made here.
    surface.InitControlPoints(uCount, static_cast<typename Surface::EType>(uType), vCount,
                              static_cast<typename Surface::EType>(vType));
    // The points stand on the left of the && so that they are read even when the form has already
    // failed.
    return Zev6ReadWeightedPoints(file, status, surface, weightMessage) && ok;
}

// Reads both knot vectors of a surface whose grid is already set up. The smaller of the reported
// and the stored count is used, so the values written stay within the storage even if the two
// differ. extraAllowed decides whether a longer field is accepted and cut, as for ZevNurbs, or
// refused, as for ZevNurbsSurface.
template <typename Surface>
bool Zev6ReadKnotVectors(ZevStreamFieldFile& file, ZevStatus& status, Surface& surface, bool extraAllowed)
{
    const int uCount = std::min(surface.GetUKnotCount(), surface.GetUKnotStoredCount());
    const int vCount = std::min(surface.GetVKnotCount(), surface.GetVKnotStoredCount());
    bool ok = Zev6ReadCountedValues(file, status, "KnotVectorU", uCount, surface.GetUKnotVector(), extraAllowed,
                                    "U knot vector definition error (wrong number of data)");
    // V is read even after U failed, because the call stands before "&& ok"; both directions can
    // so report their own error.
    ok = Zev6ReadCountedValues(file, status, "KnotVectorV", vCount, surface.GetVKnotVector(), extraAllowed,
                               "V knot vector definition error (wrong number of data)") && ok;
    return ok;
}

} // namespace

// Reads the points before the polygons, since the indices are checked against the point count. The
// result is true once there is a mesh and a field file: a refused index list shows in mStatus
// alone, and the edges, layer elements, links and shapes are still read.
bool Zev6FileReader::ReadMesh(ZevMesh* mesh)
{
    if (!mesh || !mFieldFile)
        return false;
    ZevStreamFieldFile& file = *mFieldFile;
    file.FieldReadNamedInt("GeometryVersion", 0);
    Zev7ReadMeshSmoothingFields(file, *mesh);
    if (file.FieldReadBegin("Vertices")) {
        // Whole triples count and a remainder is dropped: 10 values give 3 points.
        const int points = file.FieldReadGetValueCount() / 3;
        mesh->SetControlPointCount(points);
        if (ZevVector4* target = mesh->GetControlPoints()) {
            file.FieldReadDoubleItems(points, 3, [target](int i, const double* point) {
                // The file stores three coordinates per vertex, so the fourth component is carried
                // over from what the mesh already has there.
                target[i] = ZevVector4(point[0], point[1], point[2], target[i][3]);
            });
        }
        file.FieldReadEnd();
    }
    // A negative value ends a polygon and holds its index as the bitwise complement: 0, 1, 2, -4
    // is a quad over points 0, 1, 2 and 3. The complement lets point 0 end a polygon as -1, and
    // unlike negation it cannot overflow on the smallest int.
    if (file.FieldReadBegin("PolygonVertexIndex")) {
        const std::vector<int32_t> values = Zev6ReadIntValues(file);
        file.FieldReadEnd();
        const int points = mesh->GetControlPointsCount();
        // Indices outside the points would reach past them everywhere they
        // are used: such a list is refused whole.
        const bool fit = std::all_of(values.begin(), values.end(),
                                     [points](int32_t value) { return (value < 0 ? ~value : value) < points; });
        if (!fit) {
            mStatus->SetCode(ZevStatus::kInvalidParameter, "Invalid parameter while reading PolygonVertexIndex");
        } else {
            // Each negative value ends one polygon; the extra one passed below covers a last
            // polygon that lacks its negative end.
            const int polygons = static_cast<int>(std::count_if(values.begin(), values.end(),
                                                                [](int32_t value) { return value < 0; }));
            mesh->ClearPolygons(polygons + 1, static_cast<int>(values.size()));
            bool open = false;
            for (int32_t value : values) {
                // A polygon begins when its first index arrives, not when the one before ends, so
                // no empty polygon is left behind. 0, 1, 2, -4, 4, 5, -7 begins two, with four and
                // three corners.
                if (!open)
                    mesh->BeginPolygon(-1, -1, -1, true);
                open = true;
                mesh->AddPolygon(value < 0 ? ~value : value);
                if (value < 0) {
                    mesh->EndPolygon();
                    open = false;
                }
            }
            // A last polygon without its negative end is ended all the same.
            if (open)
                mesh->EndPolygon();
        }
    }
    if (file.FieldReadBegin("Edges")) {
        const std::vector<int32_t> values = Zev6ReadIntValues(file);
        file.FieldReadEnd();
        // An empty "Edges" field leaves the mesh's edge array as it was.
        if (!values.empty()) {
            mesh->SetMeshEdgeCount(static_cast<int>(values.size()));
            int* target = mesh->GetMeshEdgeArray();
            for (size_t i = 0; target && i < values.size(); ++i)
                target[i] = values[i];
        }
    }
    ReadLayerElements(mesh);
    ReadLinks(mesh);
    ReadShapes(mesh);
    return true;
}

// Reads the level table size and the display settings; the base and finest meshes are attached
// later by ConnectSubdivLevels from the node's attributes. A level count below 0 or above 64 is
// reported and no table is made, yet the remaining fields are set and the result is still true.
bool Zev6FileReader::ReadSubdiv(ZevSubDiv* subdiv)
{
    if (!subdiv || !mFieldFile)
        return false;
    ZevStreamFieldFile& file = *mFieldFile;
    file.FieldReadNamedInt("GeometryVersion", 0);
    const int levels = file.FieldReadNamedInt("LevelCount", 0);
    if (levels < 0 || levels > kZev6MaximumSubdivLevels)
        mStatus->SetCode(ZevStatus::kInvalidParameter, "Invalid parameter while reading LevelCount");
    else
        subdiv->InitSubdivLevel(levels, 3);
    subdiv->SetCurrentLevel(file.FieldReadNamedInt("CurrentLevel", 0));
    subdiv->SetDisplaySmoothness(file.FieldReadNamedInt("Smoothness", 0));
    return true;
}

// Errors are gathered in ok while reading goes on, so a false result still comes with layer
// elements, links and shapes. The grid must come first: the multiplicity and knot counts are taken
// from the surface it sets up.
bool Zev6FileReader::ReadNurbs(ZevNurbs* nurbs)
{
    if (!nurbs || !mFieldFile)
        return false;
    ZevStreamFieldFile& file = *mFieldFile;
    file.FieldReadNamedInt("NurbVersion", 0);
    bool ok = Zev6ReadSurfaceGrid(file, *mStatus, *nurbs, "NurbOrder", "Weight must be greater than 0 (invalid data).");
    // Without control points the expected count is 0, so a multiplicity field that does hold
    // values is then reported as a mismatch.
    const int uCount = nurbs->GetControlPointsCount() > 0 ? nurbs->GetUCount() : 0;
    const int vCount = nurbs->GetControlPointsCount() > 0 ? nurbs->GetVCount() : 0;
    ok = Zev6ReadCountedValues(file, *mStatus, "MultiplicityU", uCount, nurbs->GetUMultiplicityVector(), false,
                               "Multiplicity U definition error (wrong number of data)") && ok;
    ok = Zev6ReadCountedValues(file, *mStatus, "MultiplicityV", vCount, nurbs->GetVMultiplicityVector(), false,
                               "Multiplicity V definition error (wrong number of data)") && ok;
    // Spare knots at the end of the field are tolerated here, while the multiplicities above must
    // match their counts exactly.
    ok = Zev6ReadKnotVectors(file, *mStatus, *nurbs, true) && ok;
    ReadLayerElements(nurbs);
    ReadLinks(nurbs);
    ReadShapes(nurbs);
    return ok;
}

// Follows the same grid path as ReadNurbs under other field names, but has no multiplicity fields,
// wants the exact number of knots, and also reads the object's properties.
bool Zev6FileReader::ReadNurbsSurface(ZevNurbsSurface* surface)
{
    if (!surface || !mFieldFile)
        return false;
    ZevStreamFieldFile& file = *mFieldFile;
    file.FieldReadNamedInt("NurbsSurfaceVersion", 0);
    bool ok = Zev6ReadSurfaceGrid(file, *mStatus, *surface, "NurbsSurfaceOrder",
                                  "Weight must be greater than 0 (invalid data)");
    ok = Zev6ReadKnotVectors(file, *mStatus, *surface, false) && ok;
    surface->SetFlipNormals(file.FieldReadNamedInt("FlipNormals", 0) != 0);
    ReadLayerElements(surface);
    ReadLinks(surface);
    ReadShapes(surface);
    ReadObjectProperties(surface, file, true);
    return ok;
}

// The position in the table is the type number itself, so the names must stay in the order of the
// ZevPatch types. Case is ignored, and a name not in the table gives linear without an error.
int Zev6FileReader::ReadPatchType(const char* name)
{
    static const char* const kPatchTypes[] = {"Bezier", "BezierQuadric", "Cardinal", "BSpline"};
    for (int type = 0; type < 4; ++type)
        if (strcasecmp(name, kPatchTypes[type]) == 0)
            return type;
    return ZevPatch::eLinear;
}

// Dimensions that do not fit the data are reported in mStatus and leave the grid unsized, but the
// rest of the record is read and the result stays true.
bool Zev6FileReader::ReadPatch(ZevPatch* patch)
{
    if (!patch || !mFieldFile)
        return false;
    ZevStreamFieldFile& file = *mFieldFile;
    file.FieldReadNamedInt("PatchVersion", 100);
    int uType = ZevPatch::eLinear;
    int vType = ZevPatch::eLinear;
    if (file.FieldReadBegin("PatchType")) {
        const std::string u = file.FieldReadString();
        const std::string v = file.FieldReadString();
        file.FieldReadEnd();
        uType = ReadPatchType(u.c_str());
        vType = ReadPatchType(v.c_str());
    }
    if (file.FieldGetInstanceCount("Dimensions") > 0) {
        int uCount = 0;
        int vCount = 0;
        Zev7ReadTwoInts(file, "Dimensions", uCount, vCount);
        // Every point sized must have its three values in the file.
        const int64_t values = Zev6FieldValueCount(file, "Points");
        // Unlike the surfaces, a patch may have more values than its grid needs: 2 by 3 takes 18,
        // so 20 pass and 17 do not.
        if (uCount >= 0 && vCount >= 0 && 3 * int64_t(uCount) * vCount <= values)
            patch->InitControlPoints(uCount, static_cast<ZevPatch::EType>(uType), vCount,
                                     static_cast<ZevPatch::EType>(vType));
        else
            Zev6ReportDataError(*mStatus, kZev6PointCountError);
    }
    Zev6ReadSurfaceDisplay(file, *patch);
    Zev7ReadPatchFlagFields(file, *patch);
    if (file.FieldReadBegin("Points")) {
        // Bounded by both the grid and the whole triples in the field, so the loop also holds when
        // the dimensions were missing or refused above.
        const int points = std::min<int64_t>(patch->GetControlPointsCount(), file.FieldReadGetValueCount() / 3);
        ZevVector4* target = patch->GetControlPoints();
        for (int i = 0; target && i < points; ++i) {
            double point[3];
            file.FieldReadDouble3(point);
            // Patch points have no weight in the file; 1.0 is set for each.
            target[i] = ZevVector4(point[0], point[1], point[2], 1.0);
        }
        file.FieldReadEnd();
    }
    ReadLayerElements(patch);
    ReadLinks(patch);
    ReadShapes(patch);
    return true;
}

// The point count is not stored but worked out from "Points", four values to a point. An unknown
// form, a bad count or a low weight stops the geometry there, while the object's properties are
// read in every case.
bool Zev6FileReader::ReadNurbsCurve(ZevNurbsCurve* curve)
{
    if (!curve || !mFieldFile)
        return false;
    ZevStreamFieldFile& file = *mFieldFile;
    file.FieldReadNamedInt("NurbsCurveVersion", 0);
    curve->SetOrder(file.FieldReadNamedInt("Order", curve->GetOrder()));
    bool ok = true;
    int form = 255;
    if (file.FieldReadBegin("Form")) {
        const std::string name = file.FieldReadString();
        file.FieldReadEnd();
        if (strcasecmp(name.c_str(), "Open") == 0)
            form = ZevNurbsCurve::eOpen;
        else if (strcasecmp(name.c_str(), "Closed") == 0)
            form = ZevNurbsCurve::eClosed;
        else if (strcasecmp(name.c_str(), "Periodic") == 0)
            form = ZevNurbsCurve::ePeriodic;
        else {
            // Clearing ok skips the points and knots below, where a surface with an unknown form
            // would go on as periodic.
            Zev6ReportDataError(*mStatus, "Type of nurbs curve unknown (invalid data)");
            ok = false;
        }
    }
    curve->SetDimension(file.FieldReadNamedInt("Dimension", curve->GetDimension()));
    curve->SetRationalFlag(file.FieldReadNamedBool("Rational", curve->GetRationalFlag()));
    if (ok && file.FieldGetInstanceCount("Points") > 0) {
        const int64_t values = Zev6FieldValueCount(file, "Points");
        const int64_t knots = Zev6FieldValueCount(file, "KnotVector");
        // The order sizes the knot vector: it may not ask for more knots
        // than the file holds.
        const bool orderFits = curve->GetOrder() >= 0 && curve->GetOrder() <= std::max<int64_t>(values / 4, knots);
        // With 24 values there are 6 points; if the file holds 10 knots, the order may be at most
        // 10. A remainder, such as 25 values, refuses the whole curve.
        if (values % 4 != 0 || !orderFits) {
            Zev6ReportDataError(*mStatus, kZev6PointCountError);
            ok = false;
        } else {
            curve->InitControlPoints(static_cast<int>(values / 4), static_cast<ZevNurbsCurve::EType>(form));
            ok = Zev6ReadWeightedPoints(file, *mStatus, *curve, "Weight must be greater than 0 (invalid data)");
        }
        // The knot count is the curve's own, which follows from the order and the points set
        // above, so this can only run after a successful InitControlPoints.
        if (ok)
            ok = Zev6ReadCountedValues(file, *mStatus, "KnotVector", curve->GetKnotCount(), curve->GetKnotVector(),
                                       false, "Knot vector definition error (wrong number of data)");
    }
    ReadObjectProperties(curve, file, true);
    return ok;
}

// The result tells whether "FlipNormals" was there, not whether reading failed; the layer elements
// are read either way. Without the field the surface keeps its present setting.
bool Zev6FileReader::ReadTrimNurbsSurface(ZevTrimNurbsSurface* surface)
{
    if (!surface || !mFieldFile)
        return false;
    ZevStreamFieldFile& file = *mFieldFile;
    file.FieldReadNamedInt("TrimmedNurbVersion", 0);
    const bool present = file.FieldReadBegin("FlipNormals");
    if (present) {
        surface->SetFlipNormals(file.FieldReadBool());
        file.FieldReadEnd();
    }
    ReadLayerElements(surface);
    return present;
}

// The object's properties are what this record contributes; the version is read but not used.
bool Zev6FileReader::ReadBoundary(ZevBoundary* boundary)
{
    if (!boundary || !mFieldFile)
        return false;
    mFieldFile->FieldReadNamedInt("BoundaryVersion", 0);
    ReadObjectProperties(boundary, *mFieldFile, true);
    return true;
}
