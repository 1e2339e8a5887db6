/*
 * Writes a scene's meshes as polyface polylines of an ASCII DXF drawing, with one layer per mesh
 * node and materials reduced to colour indices. FileCreate opens the output, Write fills it, and
 * FileClose finishes it, told by mWriteFailed whether the write succeeded. Write walks the node
 * tree twice: WriteLayers converts geometry and writes the layer table, then WritePolylines writes
 * the points and faces of the nodes that hold meshes. The second walk also collects the nodes and
 * materials that reached the drawing, from which Write reports at the end what was left out or
 * renamed.
 */
#include "scene/formats/dxf/dxf_file_writer.h"

#include "scene/core/zev_manager.h"
#include "scene/core/zev_path.h"
#include "scene/core/zev_status.h"
#include "scene/formats/export/deformed_mesh.h"
#include "scene/formats/export/held_transform_values.h"
#include "scene/formats/export/renamed_texts.h"
#include "scene/formats/export/scene_document.h"
#include "scene/formats/export/scene_name_converter.h"
#include "scene/formats/export/text_block.h"
#include "scene/formats/export/write_left_out.h"
#include "scene/formats/export/written_names.h"
#include "scene/geometry/zev_deformer.h"
#include "scene/geometry/zev_layer.h"
#include "scene/geometry/zev_layer_element.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/geometry/zev_polygon_materials.h"
#include "scene/geometry/zev_surface_material.h"
#include "scene/io/zev_creation_failure.h"
#include "scene/io/zev_io_format_creators.h"
#include "scene/io/zev_io_settings.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"
#include "scene/processing/converter/zev_geometry_converter.h"
#include "scene/processing/zev_user_notification.h"

namespace {

// The head (code and line breaks) and the value on a line of its own.
void AddDxfGroup(ZevTextBlock& out, const char* head, const char* value)
{
    // The head ends with the line break after the code and may hold whole groups before it: "
    // 0\nPOLYLINE\n  8\n" followed by a name writes the entity word and its layer in one call.
    out.Add(head);
    out.Add(value);
    out.Add('\n');
}

void AddDxfGroup(ZevTextBlock& out, const char* head, int value)
{
    out.Add(head);
    out.AddInt(value);
    out.Add('\n');
}

void AddDxfGroup(ZevTextBlock& out, const char* head, double value)
{
    out.Add(head);
    out.AddFixed(value);
    out.Add('\n');
}

// "<code>\n   <value>\n" for a number written as its code.
void AddDxfGroup(ZevTextBlock& out, int code, int value)
{
    out.AddInt(code);
    AddDxfGroup(out, "\n   ", value);
}

void AddDxfTriangle(ZevTextBlock& out, int a, int b, int c)
{
    // The corners arrive already counted from 1; the callers add the 1.
    AddDxfGroup(out, " 71\n   ", a);
    AddDxfGroup(out, " 72\n   ", b);
    AddDxfGroup(out, " 73\n   ", c);
}

// A polygon of fewer than three corners names no face a polyface holds.
bool IsDxfFace(int corners, int first)
{
    // A negative start index also rules the polygon out, since the caller adds it to the vertex
    // array's pointer.
    return corners >= 3 && first >= 0;
}

// The face records a mesh's polyface holds (group 72): one per polygon of up
// to four corners, a fan of triangles for a larger one.
int DxfFaceRecords(ZevMesh& mesh)
{
    // This count goes into the polyline's header before any face is written, so it must follow the
    // same rules as the face loop of WriteMeshPolyline. A quad gives 1 record, a pentagon 5 - 2 =
    // 3, a polygon of two corners none.
    int records = 0;
    for (int f = 0; f < mesh.GetPolygonCount(); ++f) {
        const int n = mesh.GetPolygonSize(f);
        if (IsDxfFace(n, mesh.GetPolygonVertexIndex(f)))
            records += n <= 4 ? 1 : n - 2;
    }
    return records;
}

ZevLayerElementMaterial* MeshMaterialElement(ZevMesh* mesh)
{
    // Materials are looked up on the first layer alone; a null mesh or one without layers gives
    // null.
    ZevLayer* layer = mesh && mesh->GetLayerCount() > 0 ? mesh->GetLayer(0) : nullptr;
    return layer ? layer->GetMaterials() : nullptr;
}

// The material the node's layer and polyline take their colour from: the
// one a mapping of one material names, else the last; -1 without any.
int LayerMaterialIndex(ZevNode& node, const ZevPolygonMaterials& materials)
{
    if (materials.GetMappingMode() == ZevLayerElement::AllSame)
        return materials.OfAllSame();
    // Without materials the count is 0, so this gives the -1 that callers test for.
    return node.GetMaterialCount() - 1;
}

} // namespace

DxfFileWriter::DxfFileWriter(ZevManager& manager, int id, ZevStatus& status) : ZevFileWriter(manager, id, status) {}

DxfFileWriter::~DxfFileWriter()
{
    // The exporter deletes its writer without closing it first.
    FileClose();
}

ZevFileWriter* DxfFileWriter::Create(const ZevWriterCreation& creation)
{
    return new DxfFileWriter(creation.manager, creation.id, creation.status);
}

bool DxfFileWriter::FileCreate(const char* fileName)
{
    // A file still open from an earlier call is given up before the new one is opened.
    mFile.Abandon();
    if (!fileName || !mFile.Open(fileName)) {
        mStatus->SetCode(ZevStatus::kUnknownError, "File not opened");
        return false;
    }
    mFileName = fileName;
    // Cleared for each new file, so that a failure of an earlier write does not decide how this
    // one is finished.
    mWriteFailed = false;
    return true;
}

bool DxfFileWriter::FileClose()
{
    // After a failed or refused write Finish gets false. Its own result is returned, so a caller
    // learns here whether the file reached its place.
    const bool placed = mFile.Finish(!mWriteFailed);
    mFileName = "";
    return placed;
}

bool DxfFileWriter::IsFileOpen()
{
    return mFile.IsOpen();
}

bool DxfFileWriter::GetWriteOptions()
{
    // Nothing is read here; Write fetches its options from the settings itself.
    return false;
}

bool DxfFileWriter::PreprocessScene(ZevScene& scene)
{
    // Conversion comes before fitting because it can change names, and the length limit has to
    // hold for the names that are finally written.
    SceneNameConverter::ConvertNames(&scene, 3);
    FitLayerNames(scene);
    return true;
}

void DxfFileWriter::FitLayerNames(ZevScene& scene)
{
    // A layer is named after its node: names past the length drawings
    // hold are cut, and told apart where two would come out alike.
    std::vector<ZevNode*> nodes;
    scene.GetRootNode()->VisitSubtree([&nodes](ZevNode* node) { nodes.push_back(node); });
    std::vector<std::string> given;
    bool anyLong = false;
    for (const ZevNode* node : nodes) {
        given.push_back(node->GetName());
        // The length is counted in bytes, and the cut below is made in bytes too.
        anyLong = anyLong || given.back().size() > kLongestLayerName;
    }
    if (!anyLong)
        return;
    // All names go in together, not just the long ones, so that a cut name can be told apart from
    // a short one it would otherwise equal.
    const std::vector<std::string> written = ZevUniqueWrittenNames(
        given, [](const std::string& name) { return name.substr(0, kLongestLayerName); }, nullptr);
    for (size_t i = 0; i < nodes.size(); ++i) {
        if (written[i] != given[i])
            nodes[i]->SetName(written[i].c_str());
    }
}

bool DxfFileWriter::PostprocessScene(ZevScene&)
{
    return false;
}

int DxfFileWriter::GetAciIndex(double red, double green, double blue)
{
    struct Exact {
        double r, g, b;
        int index;
    };
    // The components are compared exactly, so a near miss falls through to the ramps below: a grey
    // of 0.502 gives 8, while 0.5 gives 251.
    static const Exact kExact[] = {{1, 0, 0, 1},         {1, 1, 0, 2},         {0, 1, 0, 3},
                                   {0, 1, 1, 4},         {0, 0, 1, 5},         {1, 0, 1, 6},
                                   {1, 1, 1, 7},         {0.502, 0.502, 0.502, 8}, {0.753, 0.753, 0.753, 9},
                                   {0, 0, 0, 250}};
    for (const Exact& e : kExact) {
        if (red == e.r && green == e.g && blue == e.b)
            return e.index;
    }
    // Components by size; equal ones rank red, green, blue.
    const double values[3] = {red, green, blue};
    int order[3] = {0, 1, 2};
    for (int i = 1; i < 3; ++i) {
        const int key = order[i];
        int j = i;
        for (; j > 0 && values[order[j - 1]] < values[key]; --j)
            order[j] = order[j - 1];
        order[j] = key;
    }
    const int maxIndex = order[0];
    const int midIndex = order[1];
    const int minIndex = order[2];
    const double max = values[maxIndex];
    const double mid = values[midIndex];
    const double min = values[minIndex];
    // The smallest component relative to the largest: 0 for a pure hue, 1 for a grey. Above 0.8
    // the colour counts as grey and its mean alone picks one of 250 to 255.
    const double h = max != 0.0 ? min / max : 0.0;
    if (h > 0.8) {
        const double a = (red + green + blue) / 3.0;
        return a < 0.4 ? 250 : a < 0.53 ? 251 : a < 0.66 ? 252 : a < 0.8 ? 253 : a < 0.93 ? 254 : 255;
    }
    // The middle component relative to the largest lies between h and 1 for components that are
    // not negative. The thresholds below split that span at 7/8, 5/8, 3/8 and 1/8, so the hue band
    // depends on where the middle stands between the other two, not on brightness or paleness.
    const double l = max != 0.0 ? mid / max : 0.0;
    const double s = 1.0 - h;
    // Columns by (maximum, middle): (r,g) (r,b) (g,r) (g,b) (b,r) (b,g).
    auto column = [&](int rg, int rb, int gr, int gb, int br, int bg) {
        // Given the largest component, the middle one settles the smallest, so six values cover
        // every order.
        if (maxIndex == 0)
            return midIndex == 1 ? rg : rb;
        if (maxIndex == 1)
            return midIndex == 0 ? gr : gb;
        return midIndex == 0 ? br : bg;
    };
    int index;
    // Middle and largest are nearly equal here, so the smallest component alone tells the hue. For
    // (1, 0.5, 0), h is 0, s is 1 and l is 0.5: it passes 3/8 but not 5/8, and red before green
    // gives 30.
    if (l > s * 7.0 / 8.0 + h)
        index = minIndex == 2 ? 50 : minIndex == 0 ? 130 : 210;
    else if (l > s * 5.0 / 8.0 + h)
        index = column(40, 220, 60, 120, 200, 140);
    else if (l > s * 3.0 / 8.0 + h)
        index = column(30, 230, 70, 110, 190, 150);
    else if (l > s * 1.0 / 8.0 + h)
        index = column(20, 240, 80, 100, 180, 160);
    else
        index = maxIndex == 0 ? 10 : maxIndex == 1 ? 90 : 170;
    // Darker colours move up in steps of two within the band, and paler ones take the odd index
    // beside them. For (0.5, 0.25, 0.25) the band is 10, the maximum of 0.5 adds 4 and h of 0.5
    // adds 1, giving 15. The highest result is 240 + 8 + 1 = 249, below the greys.
    index += max > 0.85 ? 0 : max > 0.6 ? 2 : max > 0.4 ? 4 : max > 0.2 ? 6 : 8;
    if (h > 0.2)
        index += 1;
    return index;
}

int DxfFileWriter::MaterialColor(ZevSurfaceMaterial* material)
{
    // No material counts as black, which is index 250.
    if (!material)
        return GetAciIndex(0, 0, 0);
    const ZevProperty diffuse = material->FindProperty(ZevSurfaceMaterial::sDiffuse);
    const ZevDouble3 color = diffuse.IsValid() ? diffuse.Get<ZevDouble3>() : ZevDouble3();
    const ZevProperty factorProperty = material->FindProperty(ZevSurfaceMaterial::sDiffuseFactor);
    // A material without a factor property keeps its diffuse colour unscaled.
    const double factor = factorProperty.IsValid() ? factorProperty.Get<double>() : 1.0;
    return GetAciIndex(color[0] * factor, color[1] * factor, color[2] * factor);
}

void DxfFileWriter::WriteLayers(ZevNode* node, bool recursive)
{
    if (!node)
        return;
    if (ZevNodeAttribute* attribute = node->GetNodeAttribute()) {
        ZevGeometryConverter converter(mManager);
        // The type is taken before the conversion so that a surface that became a mesh can be told
        // from one that was a mesh already; the count goes into the report at the end of Write.
        const int type = attribute->GetAttributeType();
        ZevNodeAttribute* converted = converter.Triangulate(attribute, true, false);
        if (converted && converted->GetAttributeType() == 4 && type != 4)
            ++mSurfacesAsTriangles;
        if (converted && converted->GetAttributeType() == 4) {
            const ZevPolygonMaterials materials(MeshMaterialElement(node->GetMesh()), *node);
            const int material = LayerMaterialIndex(*node, materials);
            // GetAciIndex gives no index below 1, so the sign is free to carry visibility: a
            // hidden node's layer gets the negative colour, which marks a layer as off in DXF.
            const int c = material >= 0 ? MaterialColor(node->GetMaterial(material)) : GetAciIndex(0, 0, 0);
            mFile.Print("  0\nLAYER\n  2\n%s\n 70\n   0\n 62\n   %d\n  6\nCONTINUOUS\n", node->GetName(),
                        node->GetVisibility() ? c : -c);
        }
    }
    // Children are visited even when the node itself gives no layer, so meshes below a plain group
    // node are still found.
    if (recursive) {
        for (int i = 0; i < node->GetChildCount(); ++i)
            WriteLayers(node->GetChild(i), true);
    }
}

void DxfFileWriter::WriteMeshPolyline(ZevNode& node)
{
    auto* mesh = static_cast<ZevMesh*>(node.GetNodeAttribute());
    const char* name = node.GetName();
    const int pointCount = mesh->GetControlPointsCount();
    const int polygonCount = mesh->GetPolygonCount();
    const ZevPolygonMaterials materials(MeshMaterialElement(mesh), node);
    const int mapping = materials.GetMappingMode();
    const int materialCount = node.GetMaterialCount();
    const ZevAffineMatrix global = node.EvaluateGlobalTransform();

    // Groups go out through a block: a formatted print per number would
    // cost most of the write.
    ZevTextBlock out(mFile);
    AddDxfGroup(out, "  0\nPOLYLINE\n  8\n", name);
    // Stays 0 without materials. As real indices start at 1, the face loop can test for a value
    // above 0 to know whether there is a colour to write.
    int polylineColor = 0;
    ZevSurfaceMaterial* layerMaterial = nullptr;
    if (materialCount > 0) {
        layerMaterial = node.GetMaterial(LayerMaterialIndex(node, materials));
        polylineColor = MaterialColor(layerMaterial);
        AddDxfGroup(out, " 62\n   ", polylineColor);
    }
    // The point and face counts precede the records, and the order after them is fixed: all points
    // first, then the faces, which refer to points by their position in that list.
    AddDxfGroup(out, " 66\n   1\n 10\n0.0\n 20\n0.0\n 30\n0.0\n 70\n   64\n 71\n   ", pointCount);
    AddDxfGroup(out, " 72\n   ", DxfFaceRecords(*mesh));

    // The deformed shape is computed on a copy; the scene keeps its mesh.
    ZevArray<ZevVector4> points;
    points.SetCount(pointCount);
    // Deformation changes the points in place, so it works on this array and not on the mesh's
    // own.
    for (int k = 0; k < pointCount; ++k)
        points[k] = mesh->GetControlPoints()[k];
    if (mDeformation && pointCount > 0) {
        if (mesh->GetShapeCount() != 0)
            ApplyBlendShapeDeformation(mesh, points.GetArray());
        if (mesh->GetDeformerCount(ZevDeformer::eSkin) > 0)
            ApplySkinDeformation(mesh, global, points.GetArray(), &ComputeStaticGlobalMatrix);
    }

    for (int k = 0; k < pointCount; ++k) {
        AddDxfGroup(out, "  0\nVERTEX\n  8\n", name);
        // The -1 means that no colour group is written for the point.
        const int pointMaterial = mapping == ZevLayerElement::ByControlPoint ? materials.OfEntry(k) : -1;
        if (pointMaterial >= 0)
            AddDxfGroup(out, " 62\n   ", MaterialColor(node.GetMaterial(pointMaterial)));
        // The node's global transform is applied last, after any deformation, so the drawing holds
        // world positions and needs no transform of its own.
        const ZevVector4 p = global.TransformPoint(points[k]);
        AddDxfGroup(out, " 10\n", p[0]);
        AddDxfGroup(out, " 20\n", p[1]);
        AddDxfGroup(out, " 30\n", p[2]);
        // Flags 192 mark a point of the polyface; the face records further down carry 128 instead,
        // which is how the two kinds of VERTEX are told apart.
        out.Add(" 70\n   192\n");
    }

    const int* vertices = mesh->GetPolygonVertices();
    for (int f = 0; f < polygonCount; ++f) {
        const int n = mesh->GetPolygonSize(f);
        const int first = mesh->GetPolygonVertexIndex(f);
        // Skipped by the same test that DxfFaceRecords counts with, which keeps group 72 true.
        if (!IsDxfFace(n, first))
            continue;
        const int* v = vertices + first;
        int faceColor = 0;
        // A face without a colour of its own takes its layer's.
        ZevSurfaceMaterial* faceMaterial = layerMaterial;
        AddDxfGroup(out, "  0\nVERTEX\n  8\n", name);
        const int ownMaterial = mapping == ZevLayerElement::ByPolygon ? materials.OfEntry(f) : -1;
        if (ownMaterial >= 0) {
            faceMaterial = node.GetMaterial(ownMaterial);
            faceColor = MaterialColor(faceMaterial);
            AddDxfGroup(out, " 62\n   ", faceColor);
        } else if (polylineColor > 0) {
            faceColor = polylineColor;
            AddDxfGroup(out, " 62\n   ", polylineColor);
        }
        // Recorded per face written, so a material that is assigned to the node but colours no
        // face is later reported as dropped.
        if (faceMaterial)
            mWrittenMaterials.insert(faceMaterial);
        out.Add(" 10\n0.0\n 20\n0.0\n 30\n0.0\n 70\n   128\n");
        // Corners in the mesh's own order, as the reader takes them back.
        if (n <= 4) {
            for (int k = 0; k < n; ++k) {
                out.Add(' ');
                // Corners take groups 71 to 74. Indices are written from 1, so the mesh's point 0
                // becomes 1.
                AddDxfGroup(out, 71 + k, v[k] + 1);
            }
            continue;
        }
        // Larger polygons as a fan of triangles around their first corner.
        AddDxfTriangle(out, v[0] + 1, v[1] + 1, v[2] + 1);
        // The first triangle used corners 0, 1 and 2; each further one joins corner 0 to the next
        // edge. A hexagon goes on with (0, 2, 3), (0, 3, 4) and (0, 4, 5), which makes 6 - 2 = 4
        // records, each repeating the face's colour.
        for (int k = 2; k <= n - 2; ++k) {
            AddDxfGroup(out, "  0\nVERTEX\n  8\n", name);
            if (faceColor > 0)
                AddDxfGroup(out, " 62\n ", faceColor);
            out.Add(" 10\n0.0\n 20\n0.0\n 30\n0.0\n 70\n   128\n");
            AddDxfTriangle(out, v[0] + 1, v[k] + 1, v[k + 1] + 1);
        }
    }
    out.Add("  0\nSEQEND\n");
}

void DxfFileWriter::WritePolylines(ZevNode* node, ZevScene* scene, bool recursive)
{
    if (!node)
        return;
    ZevNodeAttribute* attribute = node->GetNodeAttribute();
    const int type = attribute ? attribute->GetAttributeType() : 0;
    if (type == 4) {
        WriteMeshPolyline(*node);
        // Remembered so that the closing report on changed names covers just the nodes whose names
        // stand in the drawing.
        mWrittenNodes.push_back(node);
    } else if (type == 16) {
        // NURBS still found in this pass are named to the user, one detail per node under a shared
        // entry; without a notification object they are passed over silently.
        if (ZevUserNotification* notification = mManager->GetUserNotification()) {
            notification->AddEntry(kUnsupportedNurbsEntry, "Unsupported NURBS",
                                   "The ZEV plug-in does not support NURBS in DXF format. The following NURBS "
                                   "object(s) will not be exported: ",
                                   2);
            notification->AddDetail(kUnsupportedNurbsEntry, node->GetName());
        }
    }
    if (recursive) {
        for (int i = 0; i < node->GetChildCount(); ++i)
            WritePolylines(node->GetChild(i), scene, true);
    }
}

bool DxfFileWriter::Write(ZevDocument* document)
{
    // A refused write leaves any earlier file in place.
    ZevScene* scene = ZevSceneOfDocument(document, *mStatus);
    // Set before anything else, so that closing after a refusal finishes the file as failed.
    mWriteFailed = scene == nullptr;
    if (!scene)
        return false;
    if (!mFile.IsOpen()) {
        mStatus->SetCode(ZevStatus::kUnknownError, "File not opened");
        return false;
    }
    // Meshes are placed by their nodes' rest pose, read from the
    // properties: there they stand where the take holds each still channel.
    const ZevHeldTransformValues held(*scene);
    // Must be taken before PreprocessScene, which renames nodes: the report at the end compares
    // against these names.
    const ZevNamesBefore nodeNames(*scene);
    PreprocessScene(*scene);
    // The results of an earlier write are cleared, since the same writer may write more than once.
    mWrittenMaterials.clear();
    mWrittenNodes.clear();
    mSurfacesAsTriangles = 0;
    // Without settings, or without a stored value, both options are on.
    mTriangulate = mIOSettings ? mIOSettings->GetBoolProp("Export|AdvOptGrp|Dxf|Triangulate", true) : true;
    mDeformation = mIOSettings ? mIOSettings->GetBoolProp("Export|AdvOptGrp|Dxf|Deformation", true) : true;
    ZevNode* root = scene->GetRootNode();
    const int children = root->GetChildCount();
    const int descendants = root->GetChildCount(true);

    mFile.Print("999\nZEV AutoCAD (*.DXF) exporter\n  0\nSECTION\n  2\nHEADER\n  9\n$ACADVER\n  1\nAC1008\n"
                "  9\n$UCSORG\n 10\n0.0\n 20\n0.0\n 30\n0.0\n  9\n$UCSXDIR\n 10\n1.0\n 20\n0.0\n 30\n0.0\n"
                "  9\n$TILEMODE\n 70\n   1\n  9\n$UCSYDIR\n 10\n0.0\n 20\n1.0\n 30\n0.0\n  0\nENDSEC\n");
    mFile.Print("  0\nSECTION\n  2\nTABLES\n");
    if (children > 0) {
        // The line type has to be defined because each LAYER entry names CONTINUOUS. The layer
        // count takes in all descendants, though only those that convert to meshes get an entry,
        // so it can exceed the entries that follow.
        mFile.Print("  0\nTABLE\n  2\nLTYPE\n 70\n   1\n  0\nLTYPE\n  2\nCONTINUOUS\n 70\n   64\n  3\nSolid line\n"
                    " 72\n   65\n 73\n   0\n 40\n0.0\n  0\nENDTAB\n  0\nTABLE\n  2\nLAYER\n 70\n   %d\n",
                    descendants);
        for (int i = 0; i < children; ++i)
            WriteLayers(root->GetChild(i), true);
        mFile.Print("  0\nENDTAB\n");
    }
    mFile.Print("  0\nENDSEC\n  0\nSECTION\n  2\nBLOCKS\n  0\nENDSEC\n  0\nSECTION\n  2\nENTITIES\n");
    // This has to follow the layer pass, which runs the conversion to triangles; a node is written
    // here only if its attribute is a mesh by now.
    for (int i = 0; i < children; ++i)
        WritePolylines(root->GetChild(i), scene, true);
    mFile.Print("  0\nENDSEC\n  0\nEOF\n");
    PostprocessScene(*scene);
    // The prints above go unchecked one by one; a failure in them is picked up here once and
    // turned into the status text, which names the file.
    if (mFile.HasFailed()) {
        mWriteFailed = true;
        mStatus->SetCode(ZevStatus::kUnknownError, "%s", ZevCannotWriteText(mFileName.Buffer(), mFile.GetError()).c_str());
    }
    if (!mWriteFailed) {
        // A drawing keeps a material as the colour index of its faces only,
        // and a mesh as its points and faces.
        ZevWrittenContent content = ZevMeshesOnlyContent();
        content.dropsMaterialNames = true;
        content.dropsTexture = [](const ZevTexture&) { return true; };
        // Asks the set that the face loop filled, so it must be used after the polylines are
        // written.
        content.dropsMaterial = [this](const ZevSurfaceMaterial& material) {
            return mWrittenMaterials.count(&material) == 0;
        };
        content.dropsNormals = true;
        content.uvSetsHeld = ZevWrittenContent::UVSets::kNone;
        content.surfacesAsTriangles = mSurfacesAsTriangles;
        ZevNoteLeftOut(*this, *scene, content);
        // Layer names hold no blanks nor signs the name pass replaces.
        ZevRenamedTexts renamedNodes("node", "nodes");
        nodeNames.AddRenamed(mWrittenNodes, renamedNodes);
        renamedNodes.Note(*mManager);
    }
    // False leaves mWriteFailed set, and the FileClose that follows acts on it.
    return !mWriteFailed;
}
