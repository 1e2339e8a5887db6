// ZEV 5 NURBS and patch bodies: surface parameters, control points,
// multiplicities and knots, then the layers that go with them.

#include "scene/formats/zev5/zev5_reader_content.h"

#include "scene/core/zev_status.h"
#include "scene/geometry/zev_layer.h"
#include "scene/geometry/zev_layer_element.h"
#include "scene/geometry/zev_layer_element_material.h"
#include "scene/geometry/zev_nurbs_surface.h"
#include "scene/geometry/zev_patch.h"
#include "scene/io/zevfile/zev_stream_field_file.h"

#include <strings.h>

#include <algorithm>
#include <cstdint>
#include <type_traits>

namespace {

// Values of the named field of the current block; 0 when it is absent.
// The read position is put back to the start of the block.
int64_t Zev5NurbsFieldValueCount(ZevStreamFieldFile& file, const char* name)
{
    int64_t count = 0;
    if (file.FieldReadBegin(name)) {
        count = file.FieldReadGetValueCount();
        file.FieldReadEnd();
    }
    // A caller that was partway through the block has to find its place again, which ReadNurbs and
    // ReadPatch do by reopening "Dimensions".
    file.FieldReadRewind();
    return count;
}

// Names match in any letter case. "Closed" means periodic up to version 100 and closed from 101
// on; a surface without "NurbVersion" counts as 0 and so gets periodic. An unknown name clears the
// flag but still returns periodic, so the caller can report it and go on reading.
ZevNurbs::EType Zev5NurbsFormType(const char* text, int version, bool& known)
{
    known = true;
    if (strcasecmp(text, "Periodic") == 0)
        return ZevNurbs::ePeriodic;
    if (strcasecmp(text, "Closed") == 0)
        return version > 100 ? ZevNurbs::eClosed : ZevNurbs::ePeriodic;
    if (strcasecmp(text, "Open") == 0)
        return ZevNurbs::eOpen;
    known = false;
    return ZevNurbs::ePeriodic;
}

// The named field's values into the vector when it has exactly count of
// them (and the vector holds that many); else the message, false.
template <typename T>
bool Zev5ReadNurbsVector(ZevStreamFieldFile& file, ZevStatus& status, const char* field, int count, T* values,
                         int stored, const char* message)
{
    // An absent field is accepted and leaves the vector as it was.
    if (!file.FieldReadBegin(field))
        return true;
    const int64_t present = file.FieldReadGetValueCount();
    bool ok = true;
    // An empty field where none are called for passes without touching the pointer, which may be
    // null. Otherwise the count must match exactly: if 4 are needed, 3 or 5 values give the
    // message and nothing is written.
    if (count == 0 && present == 0) {
    } else if (values && present == count && count <= stored) {
        for (int i = 0; i < count; ++i) {
            // Decided at compile time by the vector's element type: multiplicities are read as
            // integers and knots as doubles.
            if constexpr (std::is_same_v<T, int>)
                values[i] = file.FieldReadInt();
            else
                values[i] = file.FieldReadDouble();
        }
    } else {
        status.SetCodeText(ZevStatus::kUnknownError, message);
        ok = false;
    }
    file.FieldReadEnd();
    return ok;
}

// "SurfaceDisplay" (mode, U step, V step), then "Step" (U, V).
template <typename Surface>
void Zev5ReadSurfaceDisplay(ZevStreamFieldFile& file, Surface& surface)
{
    if (file.FieldReadBegin("SurfaceDisplay")) {
        surface.SetSurfaceMode(file.FieldReadInt());
        // U is read into a local first because C++ leaves the order in which arguments are
        // evaluated open; two reads inside one call could swap U and V.
        const int u = file.FieldReadInt();
        surface.SetStep(u, file.FieldReadInt());
        file.FieldReadEnd();
    }
    // Read second, so when both fields are present these steps replace the ones from
    // "SurfaceDisplay".
    if (file.FieldReadBegin("Step")) {
        const int u = file.FieldReadInt();
        surface.SetStep(u, file.FieldReadInt());
        file.FieldReadEnd();
    }
}

} // namespace

// Shared ending of the NURBS and patch readers. Other files go through ReadLayers alone; a legacy
// file has its materials, textures, links and layers read one by one, after which the material and
// diffuse texture elements of layer 0 are set to one direct entry for the whole surface.
void Zev5ContentReader::ReadSurfaceLayers(ZevGeometry& geometry)
{
    if (!IsLegacy()) {
        ReadLayers(geometry);
        return;
    }
    ReadGeometryMaterials(geometry);
    ReadGeometryTextures(geometry);
    ReadGeometryLinks(geometry);
    ReadGeometryLayers(geometry);
    geometry.CreateLayer();
    ZevLayer* first = geometry.GetLayer(0);
    if (!first)
        return;
    ZevLayerElement* elements[] = {first->GetMaterials(), first->GetTextures(ZevLayerElement::TextureDiffuse)};
    for (ZevLayerElement* element : elements) {
        if (!element)
            continue;
        element->SetMappingMode(ZevLayerElement::AllSame);
        element->SetReferenceMode(ZevLayerElement::Direct);
    }
}

// Failures come in two kinds. Dimensions or orders that the file's data can't cover return false
// at once, before the grid is sized and before any layer is read. An unknown form, a bad weight or
// a wrong number of values sets the status and makes the result false, but reading continues
// through the layers.
bool Zev5ContentReader::ReadNurbs(ZevNurbs& nurbs)
{
    bool ok = true;
    const int version = mFile.FieldReadNamedInt("NurbVersion", 0);
    if (mFile.FieldReadBegin("NurbOrder")) {
        const int u = mFile.FieldReadInt();
        nurbs.SetOrder(u, mFile.FieldReadInt());
        mFile.FieldReadEnd();
    }
    // Both directions stay periodic when the "Form" field is absent.
    ZevNurbs::EType uType = ZevNurbs::ePeriodic;
    ZevNurbs::EType vType = ZevNurbs::ePeriodic;
    if (mFile.FieldReadBegin("Form")) {
        bool uKnown = true, vKnown = true;
        uType = Zev5NurbsFormType(mFile.FieldReadString(), version, uKnown);
        vType = Zev5NurbsFormType(mFile.FieldReadString(), version, vKnown);
        if (!uKnown || !vKnown) {
            mStatus.SetCode(ZevStatus::kInvalidParameter, "Type of nurb unknown");
            ok = false;
        }
        mFile.FieldReadEnd();
    }
    Zev5ReadSurfaceDisplay(mFile, nurbs);
    if (mFile.FieldReadBegin("Dimensions")) {
        const int uCount = mFile.FieldReadInt();
        const int vCount = mFile.FieldReadInt();
        mFile.FieldReadEnd();
        // The grid and its knot vectors are sized only when the file holds
        // the points and knots they call for.
        const int64_t points = Zev5NurbsFieldValueCount(mFile, "Points");
        const int64_t uKnots = Zev5NurbsFieldValueCount(mFile, "KnotVectorU");
        const int64_t vKnots = Zev5NurbsFieldValueCount(mFile, "KnotVectorV");
        // A control point takes four numbers, so a 4 by 3 grid needs at least 48 values and 47 are
        // refused. Surplus values pass this test, but the "Points" step below asks for an exact
        // match.
        const bool countsFit = uCount >= 0 && vCount >= 0 &&
                               4 * static_cast<int64_t>(uCount) * static_cast<int64_t>(vCount) <= points;
        // Orders only bound the knot vectors' size, by what the file holds.
        const bool ordersFit = nurbs.GetUOrder() >= 0 && nurbs.GetVOrder() >= 0 &&
                               nurbs.GetUOrder() <= std::max<int64_t>(uCount, uKnots) &&
                               nurbs.GetVOrder() <= std::max<int64_t>(vCount, vKnots);
        if (!countsFit) {
            mStatus.SetCode(ZevStatus::kUnknownError, "Control point definition error (wrong number of data)");
            return false;
        }
        if (!ordersFit) {
            // V is named only when the U order fits, so if both orders are out of range the
            // message speaks of U.
            mStatus.SetCode(ZevStatus::kUnknownError, "%s knot vector definition error (wrong number of data)",
                            nurbs.GetUOrder() >= 0 && nurbs.GetUOrder() <= std::max<int64_t>(uCount, uKnots) ? "V"
                                                                                                   : "U");
            return false;
        }
        // Point to the field after "Dimensions" again.
        mFile.FieldReadBegin("Dimensions");
        mFile.FieldReadEnd();
        nurbs.InitControlPoints(uCount, uType, vCount, vType);
    }
    // Taken from the surface and not from "Dimensions", so the checks below also hold for a block
    // that had no such field.
    const int uCount = nurbs.GetUCount();
    const int vCount = nurbs.GetVCount();
    if (mFile.FieldReadBegin("Points")) {
        const int64_t count = mFile.FieldReadGetValueCount();
        const int pointCount = nurbs.GetControlPointsCount();
        // The file's values, the surface's point count and its two dimensions must all agree
        // before anything is written: 4 by 3 means 12 points and 48 values.
        if (count == 4 * static_cast<int64_t>(pointCount) && pointCount == uCount * vCount) {
            ZevVector4* points = nurbs.GetControlPoints();
            for (int i = 0; i < pointCount; ++i) {
                for (int c = 0; c < 4; ++c)
                    points[i][c] = mFile.FieldReadDouble();
                // The fourth number is the weight. One at or below the limit is stored all the
                // same and the loop goes on, so the remaining points are still filled while the
                // result becomes false.
                if (points[i][3] <= 0.00001) {
                    mStatus.SetCode(ZevStatus::kUnknownError, "Weight must be greater than 0 (invalid data)");
                    ok = false;
                }
            }
        } else {
            mStatus.SetCode(ZevStatus::kUnknownError, "Control point definition error (wrong number of data)");
            ok = false;
        }
        mFile.FieldReadEnd();
    }
    // Each vector takes exactly the values its counts call for. An absent
    // multiplicity vector of no values is no error.
    ok = Zev5ReadNurbsVector(mFile, mStatus, "MultiplicityU", uCount, nurbs.GetUMultiplicityVector(), uCount,
                             "Multiplicity U definition error (wrong number of data)") && ok;
    // The call stands to the left of the earlier result on purpose of evaluation: with the
    // operands swapped, a previous failure would short-circuit and this vector would never be
    // read.
    ok = Zev5ReadNurbsVector(mFile, mStatus, "MultiplicityV", vCount, nurbs.GetVMultiplicityVector(), vCount,
                             "Multiplicity V definition error (wrong number of data)") && ok;
    // The first count is how many values the field must hold, the second how many the array has
    // room for; the values are taken only if the first doesn't exceed the second.
    ok = Zev5ReadNurbsVector(mFile, mStatus, "KnotVectorU", nurbs.GetUKnotCount(), nurbs.GetUKnotVector(),
                             nurbs.GetUKnotStoredCount(), "U knot vector definition error (wrong number of data)") && ok;
    ok = Zev5ReadNurbsVector(mFile, mStatus, "KnotVectorV", nurbs.GetVKnotCount(), nurbs.GetVKnotVector(),
                             nurbs.GetVKnotStoredCount(), "V knot vector definition error (wrong number of data)") && ok;
    // Runs even after a failed vector, since ReadNodeAttribute attaches the surface whatever this
    // method returns.
    ReadSurfaceLayers(nurbs);
    return ok;
}

// Consumes one string per call, so ReadPatch calls it twice, for U and then V. Case is ignored:
// "bspline" gives 3. An unknown name gives 4, the same number ReadPatch starts from when the field
// is absent.
int Zev5ContentReader::ReadPatchType()
{
    static const char* const kPatchTypes[] = {"Bezier", "BezierQuadric", "Cardinal", "BSpline"};
    const char* text = mFile.FieldReadString();
    for (int type = 0; type < 4; ++type)
        if (strcasecmp(text, kPatchTypes[type]) == 0)
            return type;
    return 4;
}

// Returns true in every case; dimensions that don't fit the data are reported through the status
// alone, and the display settings, flags and layers are still read.
bool Zev5ContentReader::ReadPatch(ZevPatch& patch)
{
    mFile.FieldReadNamedInt("PatchVersion", 100);
    int uType = 4, vType = 4;
    if (mFile.FieldReadBegin("PatchType")) {
        uType = ReadPatchType();
        vType = ReadPatchType();
        mFile.FieldReadEnd();
    }
    if (mFile.FieldReadBegin("Dimensions")) {
        const int uCount = mFile.FieldReadInt();
        const int vCount = mFile.FieldReadInt();
        mFile.FieldReadEnd();
        // Every control point sized must have at least one value behind it.
        const int64_t points = Zev5NurbsFieldValueCount(mFile, "Points");
        mFile.FieldReadBegin("Dimensions");
        mFile.FieldReadEnd();
        // The product is formed in 64 bits: 65536 by 65536 gives 4294967296, where 32 bits would
        // wrap to 0 and pass the test.
        if (uCount >= 0 && vCount >= 0 && static_cast<int64_t>(uCount) * vCount <= points) {
            patch.InitControlPoints(uCount, static_cast<ZevPatch::EType>(uType), vCount,
                                    static_cast<ZevPatch::EType>(vType));
            // Gives every point a defined value in case no "Points" field follows; reading that
            // field replaces the zeros.
            ZevVector4* controlPoints = patch.GetControlPoints();
            for (int i = 0; controlPoints && i < patch.GetControlPointsCount(); ++i)
                controlPoints[i] = ZevVector4(0.0, 0.0, 0.0, 0.0);
        } else {
            mStatus.SetCode(ZevStatus::kUnknownError, "Control point definition error (wrong number of data)");
        }
    }
    Zev5ReadSurfaceDisplay(mFile, patch);
    // Each field holds two flags and is paired with the setter that takes them, so one loop
    // handles all of them. An absent field leaves its setter uncalled.
    const struct {
        const char* field;
        void (ZevPatch::*set)(bool, bool);
    } flags[] = {{"Closed", &ZevPatch::SetClosed}, {"UCapped", &ZevPatch::SetUCapped}, {"VCapped", &ZevPatch::SetVCapped}};
    for (const auto& flag : flags) {
        if (!mFile.FieldReadBegin(flag.field))
            continue;
        // Held in a local for the same reason as the steps above: the first flag must be read
        // before the second.
        const bool first = mFile.FieldReadBool();
        (patch.*flag.set)(first, mFile.FieldReadBool());
        mFile.FieldReadEnd();
    }
    if (mFile.FieldReadBegin("Points")) {
        ZevVector4* controlPoints = patch.GetControlPoints();
        // Each point takes three numbers from the file and gets a fourth component of 1. The loop
        // follows the patch's own point count, and a null array skips it.
        for (int i = 0; controlPoints && i < patch.GetControlPointsCount(); ++i) {
            const double x = mFile.FieldReadDouble();
            const double y = mFile.FieldReadDouble();
            controlPoints[i] = ZevVector4(x, y, mFile.FieldReadDouble(), 1.0);
        }
        mFile.FieldReadEnd();
    }
    ReadSurfaceLayers(patch);
    return true;
}
