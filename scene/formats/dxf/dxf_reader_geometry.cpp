// DXF 3DFACE and polyface POLYLINE entities into points, faces and meshes;
// colour numbers into Lambert materials.
#include "scene/core/zev_status.h"
#include "scene/formats/dxf/dxf_accumulator.h"
#include "scene/formats/dxf/dxf_file_reader.h"
#include "scene/formats/dxf/dxf_polyline_counts.h"
#include "scene/formats/dxf/dxf_record_codes.h"
#include "scene/formats/dxf/dxf_held_codes.h"
#include "scene/geometry/zev_layer_element.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/geometry/zev_surface_material.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

// One 3DFACE as ReadFaceEntity leaves it: corners already in scene axes with repeats removed, so
// only the first count entries mean anything, and the colour already resolved through the layer.
struct DxfFileReader::FaceEntity {
    char layer[DxfGroupReader::kLineSize] = "";
    ZevVector4 corners[4];
    int color = 0;
    // The distinct corners, 3 or 4; 0 when fewer than three are distinct.
    int count = 0;
};

namespace {

// VERTEX flags (group 70): a polyface's face record, a mesh vertex (with
// the face flag, a polyface's point).
constexpr int kDxfFaceRecord = 128;
// The flags combine: 128 + 64 = 192 marks a point of a polyface, 128 alone a face record.
constexpr int kDxfMeshVertex = 64;

// Maps (1, 2, 3) to (1, 3, -2). This is a quarter turn about X, not a mirroring, so the corner
// order of a face keeps its sense and needs no reversal.
ZevVector4 DxfToScene(double x, double y, double z)
{
    return ZevVector4(x, z, -y, 1.0);
}

// Room for the polygons of a face list ([0] and [1] flags, then records of
// vertex count, colour and indices) as BuildMesh adds them: a closing index
// equal to the first is dropped. Records that do not fit end the count;
// the building loop refuses them.
void ReserveDxfPolygons(ZevMesh& mesh, const ZevArray<int>& faces, bool dropClosing)
{
    int polygons = 0;
    int64_t vertices = 0;
    // With the list 1, 0, 4, 5, 0, 1, 2, 0 the record at 2 has four indices and colour 5. Its last
    // index equals its first, so with dropClosing it adds three vertices, and the next record
    // would start at 2 + 2 + 4 = 8.
    for (int at = 2; at + 1 < faces.GetCount();) {
        const int count = faces[at];
        if (count < 1 || count > faces.GetCount() - at - 2)
            break;
        const int* indices = faces.GetArray() + at + 2;
        ++polygons;
        vertices += dropClosing && indices[0] == indices[count - 1] ? count - 1 : count;
        at += 2 + count;
    }
    if (vertices <= INT_MAX / 2)
        mesh.ReservePolygons(polygons, static_cast<int>(vertices));
}

// The polygon arrays were reserved exactly; the material indices grew a
// polygon at a time.
void TrimDxfMesh(ZevMesh& mesh)
{
    mesh.Compact();
    mesh.TrimLayerArrays();
}

} // namespace

// Colour 0 on an entity means that the layer decides; any other number is returned unchanged. An
// unknown layer leaves the colour at 0.
int DxfFileReader::ResolveColor(int color, const char* layer)
{
    if (color != 0)
        return color;
    int index = -1;
    const intptr_t value = reinterpret_cast<intptr_t>(mLayerColors.Find(layer ? layer : "", &index));
    if (index < 0)
        return 0;
    // A switched-off layer has a negative number but still colours its faces: -5 gives 5. INT_MIN
    // has no positive counterpart in an int, so it is caught before the negation.
    const int layerColor = static_cast<int>(value);
    if (layerColor == INT_MIN)
        return INT_MAX;
    return layerColor < 0 ? -layerColor : layerColor;
}

// Turns a colour number into red, green and blue from 0 to 1. Numbers outside 1 to 255 leave the
// three outputs untouched, so the caller must set them beforehand.
void DxfFileReader::GetAciColor(int color, double& red, double& green, double& blue)
{
    static const double kBasic[10][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 1, 1},
                                         {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0.502, 0.502, 0.502}, {0.753, 0.753, 0.753}};
    if (color >= 1 && color <= 9) {
        red = kBasic[color][0];
        green = kBasic[color][1];
        blue = kBasic[color][2];
        return;
    }
    // The greys climb evenly: 250 gives 0.33 and 255 gives 5 * 0.134 + 0.33 = 1.0.
    if (color >= 250 && color <= 255) {
        red = green = blue = (color % 10) * 0.134 + 0.33;
        return;
    }
    if (color < 10 || color > 249)
        return;
    // The numbers from 10 to 249 are 24 hues of ten shades. Each third of the circle runs through
    // these two ramps in eight steps, in quarters of full strength: from red at 10, from green at
    // 90 and from blue at 170.
    static const int kHigh[8] = {4, 4, 4, 4, 4, 3, 2, 1};
    static const int kLow[8] = {0, 1, 2, 3, 4, 4, 4, 4};
    static const double kShade[5] = {1.0, 0.65, 0.5, 0.3, 0.15};
    int levels[3];
    if (color < 90) {
        const int i = (color - 10) / 10;
        levels[0] = kHigh[i], levels[1] = kLow[i], levels[2] = 0;
    } else if (color < 170) {
        const int i = (color - 90) / 10;
        levels[0] = 0, levels[1] = kHigh[i], levels[2] = kLow[i];
    } else {
        const int i = (color - 170) / 10;
        levels[0] = kLow[i], levels[1] = 0, levels[2] = kHigh[i];
    }
    double components[3];
    for (int c = 0; c < 3; ++c) {
        // Odd numbers are the paler variant, halfway between the hue and white. For 43 the levels
        // are 4, 3, 0, giving 1, 0.875 and 0.5; its last digit picks the shade 0.65, so the result
        // is 0.65, 0.56875 and 0.325.
        components[c] = levels[c] * 0.25;
        if (color % 2 == 1)
            components[c] = (4 - levels[c]) * 0.125 + levels[c] * 0.25;
        components[c] *= kShade[(color % 10) / 2];
    }
    red = components[0];
    green = components[1];
    blue = components[2];
}

// Makes the material of a colour number at its first use and hands the same one to later meshes.
// Callers must expect null, both for numbers outside 0 to 255 and when the material cannot be
// created; a failed creation is tried again at the next call.
ZevSurfaceLambert* DxfFileReader::MaterialForColor(int color)
{
    if (color < 0 || color > 255)
        return nullptr;
    if (!mMaterials[color]) {
        char name[32];
        std::snprintf(name, sizeof(name), "Material%d", mMaterialCounter++);
        ZevSurfaceLambert* material = ZevSurfaceLambert::Create(mScene, name);
        if (!material)
            return nullptr;
        // Black to begin with, which colour 0 keeps, since GetAciColor sets nothing for it.
        double rgb[3] = {0.0, 0.0, 0.0};
        GetAciColor(color, rgb[0], rgb[1], rgb[2]);
        material->Diffuse.Set(ZevDouble3(rgb[0], rgb[1], rgb[2]));
        mMaterials[color] = material;
    }
    return mMaterials[color];
}

// Reads one 3DFACE whose code-0 group has just been read. False means the record could not be
// read; a flat face returns true with count 0, so callers have to test both.
bool DxfFileReader::ReadFaceEntity(FaceEntity& face)
{
    // First index the axis, second the corner: code 21 is the Y of the second corner,
    // coordinates[1][1].
    double coordinates[3][4] = {};
    DxfRecordCodes record("3DFACE", mGroups.GroupStart(),
                          {8, 10, 11, 12, 13, 20, 21, 22, 23, 30, 31, 32, 33, 62, 70});
    const bool read = ReadEntityGroups([&](int code, const char* value) {
        if (!TakeRecordGroup(record, code))
            return;
        if (code == 8) {
            std::strcpy(face.layer, value);
        } else if (code >= 10 && code <= 13) {
            RecordReal(code, value, coordinates[0][code - 10]);
        } else if (code >= 20 && code <= 23) {
            RecordReal(code, value, coordinates[1][code - 20]);
        } else if (code >= 30 && code <= 33) {
            RecordReal(code, value, coordinates[2][code - 30]);
        } else if (code == 62) {
            RecordInt(code, value, face.color);
        }
    });
    if (!read)
        return false;
    // A corner given in part lost a group: which corner it is no one can
    // tell from the rest.
    for (int k = 0; k < 4; ++k) {
        if (!PointWholeOrAbsent(record, 10 + k))
            return false;
    }
    // Other programs write triangles with any one corner repeated, (A, A,
    // B, C) as well as (A, B, C, C): a repeat is skipped, in record order.
    face.count = 0;
    // Corners A, A, B, C are kept as A, B, C with count 3, and so are A, B, C, C. The order of
    // those kept does not change, since it decides which way the face looks.
    for (int k = 0; k < 4; ++k) {
        const ZevVector4 corner = DxfToScene(coordinates[0][k], coordinates[1][k], coordinates[2][k]);
        bool repeated = false;
        for (int kept = 0; kept < face.count; ++kept)
            repeated = repeated || face.corners[kept] == corner;
        if (!repeated)
            face.corners[face.count++] = corner;
    }
    // One or two distinct corners make no polygon. The count is set to 0 as the single sign of
    // this for the callers, and the record's offset is remembered.
    if (face.count < 3) {
        face.count = 0;
        mFlatFaces.insert(record.Start());
    }
    face.color = ResolveColor(face.color, face.layer);
    return true;
}

// Builds the mesh of a single 3DFACE, one polygon over its own points. Null covers a failed read,
// a flat face and a failed creation alike; the caller destroys the node and looks at mStopped to
// tell whether to go on.
ZevMesh* DxfFileReader::ReadFaceMesh(ZevNode* node)
{
    FaceEntity face;
    if (!ReadFaceEntity(face) || face.count == 0)
        return nullptr;
    ZevMesh* mesh = ZevMesh::Create(mScene, "");
    if (!mesh)
        return nullptr;
    mesh->InitControlPoints(face.count);
    for (int k = 0; k < face.count; ++k)
        mesh->GetControlPoints()[k] = face.corners[k];
    // Index 0 is also the fallback when the material cannot be made or added. The index array is
    // set up only for a face with a material of its own.
    int materialIndex = 0;
    if (face.color >= 1 && face.color <= 255) {
        if (ZevSurfaceLambert* material = MaterialForColor(face.color)) {
            materialIndex = mesh->AddMaterial(material, 0, node, false);
            if (materialIndex < 0)
                materialIndex = 0;
            mesh->InitMaterialIndices(ZevLayerElement::ByPolygon);
        }
    }
    mesh->BeginPolygon(materialIndex);
    for (int k = 0; k < face.count; ++k)
        mesh->AddPolygon(k);
    mesh->EndPolygon();
    return mesh;
}

// Appends a face as its corner count, its colour and then its point indices, the record layout
// that ReserveDxfPolygons and BuildMesh walk through.
void DxfFileReader::AddFaceToAccumulator(const FaceEntity& face, DxfAccumulator& target)
{
    if (face.count == 0)
        return;
    // The first flag says that some face has a colour; BuildMesh sets up material indices only
    // when it is set.
    if (face.color > 0)
        target.faces[0] = 1;
    target.faces.Add(face.count);
    target.faces.Add(face.color);
    for (int k = 0; k < face.count; ++k)
        target.faces.Add(target.AddPoint(face.corners[k], mWeld));
}

// A flat face asks for no accumulator, so it cannot bring a layer into being by itself, and it
// still counts as read.
bool DxfFileReader::ReadFaceIntoLayer(ZevSortedNameMap& layers)
{
    FaceEntity face;
    if (!ReadFaceEntity(face))
        return false;
    DxfAccumulator* accumulator = face.count ? LayerAccumulator(layers, face.layer) : nullptr;
    if (accumulator)
        AddFaceToAccumulator(face, *accumulator);
    return true;
}

bool DxfFileReader::ReadFaceIntoBlock(DxfAccumulator& block)
{
    FaceEntity face;
    if (!ReadFaceEntity(face))
        return false;
    AddFaceToAccumulator(face, block);
    return true;
}

// Reads the POLYLINE record itself and must run before GatherPolyline: it leaves the layer and the
// record's offset in mPolylineLayer and mPolylineStart, and tells counts what the header announces
// so that the vertices can be compared with it.
bool DxfFileReader::ReadPolylineHeader(int& color, DxfPolylineCounts& counts)
{
    char layer[DxfGroupReader::kLineSize] = "";
    color = 0;
    int flags = 0;
    int first = 0;
    int second = 0;
    DxfRecordCodes record("POLYLINE", mGroups.GroupStart(), {8, 10, 20, 30, 62, 70, 71, 72});
    const bool read = ReadEntityGroups([&](int code, const char* value) {
        if (!TakeRecordGroup(record, code))
            return;
        if (code == 8)
            std::strcpy(layer, value);
        else if (code == 62)
            RecordInt(code, value, color);
        else if (code == 70)
            RecordInt(code, value, flags);
        else if (code == 71)
            RecordInt(code, value, first);
        else if (code == 72)
            RecordInt(code, value, second);
    });
    if (!read)
        return false;
    counts.Announce(flags, first, second);
    color = ResolveColor(color, layer);
    mPolylineLayer = layer;
    mPolylineStart = record.Start();
    return true;
}

// Adds the points and faces of one polyline to target, which may already hold those of others.
// Damage found on the way is gathered in notes and judged only after the whole sequence, because
// only then is it known whether a point was lost. That stops the read; lesser damage is reported
// and the polyline kept.
bool DxfFileReader::GatherPolyline(DxfAccumulator& target, int color, DxfPolylineCounts& counts)
{
    // Point numbers in face records count from the polyline's own first point, so they are shifted
    // by the points already present. The face list's length is kept to see later whether this
    // polyline added anything.
    const int base = target.points.GetCount();
    const int faces = target.faces.GetCount();
    // Where each face record's VERTEX starts, by the record's offset.
    std::vector<std::pair<int, int64_t>> faceVertices;
    DamageNote misplaced;
    misplaced.ownerStart = mPolylineStart;
    DamageNote stray;
    stray.kind = DamageNote::Kind::kStrayGroup;
    stray.ownerStart = mPolylineStart;
    // Codes a VERTEX holds that a face record has no use for.
    DamageNote faceStray = stray;
    faceStray.member = "face VERTEX";
    DamageNote fewPoints = faceStray;
    fewPoints.kind = DamageNote::Kind::kFewPoints;
    const bool read = ReadSequence(misplaced, [&](int64_t start) {
        const int before = target.faces.GetCount();
        if (!ReadVertexRecord(target, base, color, &counts, &stray, &faceStray, &fewPoints))
            return false;
        // A vertex that made a face has lengthened the list, and its old length is the offset of
        // the new record. The check below uses it to name the VERTEX at fault.
        if (target.faces.GetCount() > before)
            faceVertices.emplace_back(before, start);
        return true;
    });
    if (!read)
        return false;
    // A point lost puts every face naming a later one on the wrong point.
    if (counts.PointsLost()) {
        const long long polyline = mGroups.LineAt(mPolylineStart);
        const std::string lost = "the POLYLINE " + counts.Disagreements().front() +
                                 ": which point each face names no one can tell";
        // What lost the point, where it shows.
        const DamageNote& cause = misplaced.entity >= 0 ? misplaced : stray;
        if (cause.entity < 0)
            return Damaged(mPolylineStart, lost);
        return Stop((PlacedText(cause, mGroups.LineAt(cause.entity), polyline) + "; " + lost).c_str());
    }
    for (const DamageNote* placed : {&misplaced, &stray, &faceStray, &fewPoints}) {
        if (placed->entity >= 0)
            SayDamage(*placed);
    }
    for (const std::string& disagreement : counts.Disagreements()) {
        DamageNote note;
        note.kind = DamageNote::Kind::kCount;
        note.ownerStart = mPolylineStart;
        note.count = disagreement;
        SayDamage(note);
    }
    // 2D and 3D polylines and polygon meshes give no faces.
    if (target.faces.GetCount() == faces)
        Skip("POLYLINE");
    // A face naming a point its polyline lacks keeps the mesh from being
    // built; where it stands is said (the first such face).
    const int points = target.points.GetCount();
    // With 8 points present before and 4 of its own, a polyline may name 8 to 11. Its number 5
    // became 12, which is out of range, and 12 - 8 + 1 turns it back into the 5 the drawing shows.
    for (const auto& [record, vertex] : faceVertices) {
        const int count = target.faces[record];
        for (int k = 0; k < count; ++k) {
            const int index = target.faces[record + 2 + k];
            if (index >= base && index < points)
                continue;
            if (mStatus->GetCode() != ZevStatus::kIndexOutOfRange) {
                // A negative index stands for a number too large for an int, whose value is gone,
                // so it is described in words.
                const std::string number =
                    index < 0 ? "a point past its count" : "point " + std::to_string(index - base + 1);
                mStatus->SetCode(ZevStatus::kIndexOutOfRange,
                                 "Index out of range: the VERTEX of line %lld names %s; its POLYLINE of line %lld "
                                 "has %d point%s",
                                 mGroups.LineAt(vertex), number.c_str(), mGroups.LineAt(mPolylineStart), points - base,
                                 points - base == 1 ? "" : "s");
            }
            // The status is set but the read is not stopped: the result is still true, and the
            // pass goes on with the next entity.
            return true;
        }
    }
    return true;
}

// Reads one vertex without keeping counts or damage notes. True means that another VERTEX follows;
// its code-0 group has been consumed, so the next call can start on its record.
bool DxfFileReader::ReadVertex(DxfAccumulator& target, int base, int polylineColor)
{
    int code = 0;
    char value[DxfGroupReader::kLineSize];
    return ReadVertexRecord(target, base, polylineColor, nullptr) && ReadGroup(code, value) &&
           std::strcmp(value, "VERTEX") == 0;
}

// Reads one VERTEX and adds a point, a face or nothing to target, depending on its flags. The
// flags may come after the groups they give meaning to, so everything is collected first and
// decided afterwards. Counts and notes may be null, and are then not kept.
bool DxfFileReader::ReadVertexRecord(DxfAccumulator& target, int base, int polylineColor, DxfPolylineCounts* counts,
                                     DamageNote* stray, DamageNote* faceStray, DamageNote* fewPoints)
{
    double location[3] = {0.0, 0.0, 0.0};
    int color = polylineColor;
    int flags = 0;
    int numbers[4] = {0, 0, 0, 0};
    DxfRecordCodes record("VERTEX", mGroups.GroupStart(), {8, 10, 20, 30, 62, 70, 71, 72, 73, 74});
    DxfHeldCodes held(DxfHeldCodes::Record::kVertex);
    // Widths and bulge, which only the flags read last tell of no use.
    std::vector<std::pair<int64_t, int>> shapeGroups;
    const bool read = ReadEntityGroups([&](int code, const char* value) {
        if (!TakeRecordGroup(record, code))
            return;
        // A code damaged into one no VERTEX holds: what it gave is lost (a
        // face's corner), the rest is read.
        if (stray && !held.Holds(code, value))
            NoteStrayGroup(*stray, mGroups.GroupStart(), code);
        // Held back until the flags are known: on a face record these groups are reported as
        // stray, on other vertices they are dropped without a word.
        if (faceStray && code >= 40 && code <= 42)
            shapeGroups.emplace_back(mGroups.GroupStart(), code);
        if (code >= 10 && code <= 30 && code % 10 == 0)
            RecordReal(code, value, location[code / 10 - 1]);
        else if (code == 62)
            RecordInt(code, value, color);
        else if (code == 70)
            RecordInt(code, value, flags);
        else if (code >= 71 && code <= 74)
            RecordInt(code, value, numbers[code - 71]);
    });
    if (!read)
        return false;
    // A face record's 74 damaged into one of them reads a quad as a triangle.
    if ((flags & kDxfFaceRecord) && !(flags & kDxfMeshVertex)) {
        for (const auto& [at, code] : shapeGroups)
            NoteStrayGroup(*faceStray, at, code);
    }
    // Told of every vertex that was read, whatever its flags, so that the totals can be set
    // against the header. The second argument says whether the first three point numbers are all
    // given.
    if (counts)
        counts->Hold(flags, numbers[0] != 0 && numbers[1] != 0 && numbers[2] != 0);
    if (flags == 192) {
        // A point given in part lost a group (its polyface point only: the
        // vertices of other polylines give nothing).
        if (!PointWholeOrAbsent(record, 10))
            return false;
        // False is passed here where a 3DFACE passes mWeld. Face records name points by their
        // place in the polyline, so each vertex needs an entry of its own; merging equal points
        // would shift the numbers after them.
        target.AddPoint(DxfToScene(location[0], location[1], location[2]), false);
    } else if (flags == 128) {
        color = ResolveColor(color, "");
        if (numbers[0] != 0 && numbers[1] != 0 && numbers[2] != 0) {
            // Negative numbers mark hidden edges; numbers count from 1. A
            // repeated point is skipped as a 3DFACE's repeated corner is.
            long long distinct[4];
            int count = 0;
            for (int k = 0; k < 4 && numbers[k] != 0; ++k) {
                // Widened before the sign is dropped, since INT_MIN cannot be negated as an int.
                // The numbers 5, -6, 7, 5 give 5, 6, 7: the sign goes and the second 5 is a
                // repeat, leaving a triangle.
                const long long magnitude = numbers[k] < 0 ? -static_cast<long long>(numbers[k]) : numbers[k];
                bool repeated = false;
                for (int kept = 0; kept < count; ++kept)
                    repeated = repeated || distinct[kept] == magnitude;
                if (!repeated)
                    distinct[count++] = magnitude;
            }
            // A face with fewer than three distinct points is left out. The note keeps the offset
            // and numbers of the first such record and only counts the later ones.
            if (count < 3 && fewPoints) {
                if (fewPoints->entity >= 0) {
                    ++fewPoints->more;
                } else {
                    fewPoints->entity = record.Start();
                    for (int k = 0; k < 4 && numbers[k] != 0; ++k)
                        fewPoints->word += (k ? ", " : "") + std::to_string(numbers[k]);
                }
            }
            if (count >= 3) {
                if (color > 0)
                    target.faces[0] = 1;
                target.faces.Add(count);
                target.faces.Add(color);
                for (int k = 0; k < count; ++k) {
                    // Number 5 with base 10 becomes index 14. The sum is made in long long, and
                    // one too large for an int is stored as -1, which the range checks then
                    // refuse.
                    const long long index = distinct[k] + base - 1;
                    target.faces.Add(index > INT_MAX ? -1 : static_cast<int>(index));
                }
            }
        }
    }
    return true;
}

// The header has to be read first, because it tells the layer whose accumulator takes the points.
// False comes from either stage.
bool DxfFileReader::ReadPolylineIntoLayer(ZevSortedNameMap& layers)
{
    int color = 0;
    DxfPolylineCounts counts;
    if (!ReadPolylineHeader(color, counts))
        return false;
    DxfAccumulator* accumulator = LayerAccumulator(layers, mPolylineLayer.Buffer());
    return accumulator && GatherPolyline(*accumulator, color, counts);
}

bool DxfFileReader::ReadPolylineIntoBlock(DxfAccumulator& block)
{
    int color = 0;
    DxfPolylineCounts counts;
    return ReadPolylineHeader(color, counts) && GatherPolyline(block, color, counts);
}

// Builds a mesh from one polyline alone, with an accumulator of its own, so its point numbers need
// no shift. A polyline without faces yields a mesh with no polygons, which ReadEntitiesByEntity
// throws away.
ZevMesh* DxfFileReader::ReadPolylineMesh(ZevNode* node)
{
    int color = 0;
    DxfPolylineCounts counts;
    DxfAccumulator accumulator;
    if (!ReadPolylineHeader(color, counts) || !GatherPolyline(accumulator, color, counts))
        return nullptr;
    const int pointCount = accumulator.points.GetCount();
    ZevMesh* mesh = ZevMesh::Create(mScene, "");
    if (!mesh)
        return nullptr;
    mesh->InitControlPoints(pointCount);
    for (int k = 0; k < pointCount; ++k)
        mesh->GetControlPoints()[k] = accumulator.points[k];
    // The points are copied by now, so their memory is given back before the polygons are
    // reserved. The range checks below therefore use pointCount, not the emptied array.
    accumulator.ReleasePoints();
    ReserveDxfPolygons(*mesh, accumulator.faces, false);
    if (accumulator.faces[0])
        mesh->InitMaterialIndices(ZevLayerElement::ByPolygon);
    // Caches the node's material index for each colour, -1 meaning none yet, so that a colour used
    // by many faces is added to the node once.
    int remembered[256];
    for (int& index : remembered)
        index = -1;
    const ZevArray<int>& faces = accumulator.faces;
    for (int at = 2; at + 1 < faces.GetCount();) {
        const int count = faces[at];
        const int faceColor = faces[at + 1];
        if (at + 2 + count > faces.GetCount())
            break;
        int materialIndex = 0;
        if (faceColor >= 1 && faceColor <= 255) {
            if (remembered[faceColor] < 0) {
                ZevSurfaceLambert* material = MaterialForColor(faceColor);
                remembered[faceColor] = material ? mesh->AddMaterial(material, 0, node, false) : -1;
            }
            // A material that could not be made or added falls back to index 0, as do colours
            // outside 1 to 255.
            materialIndex = remembered[faceColor] < 0 ? 0 : remembered[faceColor];
        }
        // Faces naming points the polyline lacks cannot be built.
        for (int k = 0; k < count; ++k) {
            const int index = faces[at + 2 + k];
            if (index < 0 || index >= pointCount) {
                // The polyline's gathering said which face it is.
                if (mStatus->GetCode() != ZevStatus::kIndexOutOfRange)
                    mStatus->SetCode(ZevStatus::kIndexOutOfRange);
                // One face out of range gives up the whole mesh. It is checked before
                // BeginPolygon, so no polygon is left open.
                mesh->Destroy();
                return nullptr;
            }
        }
        mesh->BeginPolygon(materialIndex);
        for (int k = 0; k < count; ++k)
            mesh->AddPolygon(faces[at + 2 + k]);
        mesh->EndPolygon();
        at += 2 + count;
    }
    TrimDxfMesh(*mesh);
    return mesh;
}

// Stores a line as a face of three indices that goes to the end point and back: first, second,
// first. When BuildMesh drops the closing index, a polygon of two vertices remains.
bool DxfFileReader::ReadLine(DxfAccumulator& target)
{
    double start[3] = {0.0, 0.0, 0.0};
    double end[3] = {0.0, 0.0, 0.0};
    int color = 0;
    const bool read = ReadEntityGroups([&](int code, const char* value) {
        if (code == 10 || code == 20 || code == 30)
            DxfParseDouble(value, start[code / 10 - 1]);
        else if (code == 11 || code == 21 || code == 31)
            DxfParseDouble(value, end[code / 10 - 1]);
        else if (code == 62)
            DxfParseInt(value, color);
    });
    if (!read)
        return false;
    const int first = target.AddPoint(DxfToScene(start[0], start[1], start[2]), false);
    const int second = target.AddPoint(DxfToScene(end[0], end[1], end[2]), false);
    // The second flag is set for lines, where coloured faces set the first.
    target.faces[1] = 1;
    target.faces.Add(3);
    target.faces.Add(color);
    target.faces.Add(first);
    target.faces.Add(second);
    target.faces.Add(first);
    return true;
}

// Turns what a layer or block pass has gathered into one mesh and adds the materials to node. The
// accumulator's points are released on the way, so it can be used only once. On a malformed record
// or an index out of range the mesh is destroyed and null returned; node stays with the caller.
ZevMesh* DxfFileReader::BuildMesh(DxfAccumulator& accumulator, ZevNode* node)
{
    const ZevArray<int>& faces = accumulator.faces;
    const int pointCount = accumulator.points.GetCount();
    ZevMesh* mesh = ZevMesh::Create(mScene, "");
    if (!mesh)
        return nullptr;
    mesh->InitControlPoints(pointCount);
    for (int k = 0; k < pointCount; ++k)
        mesh->GetControlPoints()[k] = accumulator.points[k];
    // Copied: their room goes back before the polygons take theirs.
    accumulator.ReleasePoints();
    // The closing index is counted out here because the loop below drops it; the two must agree
    // for the reserved room to fit.
    ReserveDxfPolygons(*mesh, faces, true);
    if (faces[0])
        mesh->InitMaterialIndices(ZevLayerElement::ByPolygon);
    int materialOnNode[256];
    for (int& index : materialOnNode)
        index = -1;
    for (int at = 2; at < faces.GetCount();) {
        const int count = at + 1 < faces.GetCount() ? faces[at] : 0;
        const int color = faces[at + 1];
        // Two indices are the least accepted. The second test keeps a record from reaching past
        // the end of the list.
        if (count < 2 || at + 2 + count > faces.GetCount()) {
            mesh->Destroy();
            return nullptr;
        }
        // Colour 0 has a material here, unlike in the one-entity meshes, which start at 1. A
        // colour outside 0 to 255, or a material that could not be made, leaves the index at -1.
        int materialIndex = -1;
        if (color >= 0 && color <= 255) {
            if (materialOnNode[color] < 0) {
                ZevSurfaceLambert* material = MaterialForColor(color);
                materialOnNode[color] = material ? mesh->AddMaterial(material, 0, node, false) : -1;
            }
            materialIndex = materialOnNode[color];
        }
        const int* indices = faces.GetArray() + at + 2;
        // Only the first and last index are compared. The indices 5, 6, 7, 5 add three vertices,
        // and a line's 5, 6, 5 adds two; the step to the next record still uses the full count.
        int used = count;
        for (int k = 0; k < count; ++k) {
            if (indices[k] < 0 || indices[k] >= pointCount) {
                if (mStatus->GetCode() != ZevStatus::kIndexOutOfRange)
                    mStatus->SetCode(ZevStatus::kIndexOutOfRange);
                mesh->Destroy();
                return nullptr;
            }
        }
        if (indices[0] == indices[count - 1])
            --used;
        // Corners keep the drawing's order in every grouping: what other
        // programs write faces the way its corners turn counter-clockwise.
        mesh->BeginPolygon(materialIndex);
        for (int k = 0; k < used; ++k)
            mesh->AddPolygon(indices[k]);
        mesh->EndPolygon();
        at += 2 + count;
    }
    TrimDxfMesh(*mesh);
    return mesh;
}
