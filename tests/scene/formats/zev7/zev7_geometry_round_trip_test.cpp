// A scene holding every geometry kind, a cube with every layer element,
// and the node attribute kinds, written in every form and version and
// read back equal.

#include "tests/scene/formats/zev7/zev7_round_trip_support.h"

#include "scene/formats/zev7/zev7_options.h"
#include "scene/geometry/zev_layer_element_material.h"
#include "scene/geometry/zev_layer_element_user_data.h"
#include "scene/geometry/zev_light.h"
#include "scene/geometry/zev_lod_group.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/io/zev_builtin_io_options.h"
#include "scene/io/zev_default_io_options.h"
#include "scene/io/zev_io_settings.h"
#include "scene/model/zev_camera.h"
#include "scene/model/zev_camera_stereo.h"
#include "scene/model/zev_marker.h"
#include "scene/model/zev_skeleton.h"

#include <string>
#include <vector>

namespace {

// Builds meshes and other node attributes in the fixture's scene, writes that scene to scratch
// files in several forms and versions, and checks what comes back. The builders fill the scene
// first; a test then asks for export settings, writes, reads into a new scene and compares. Two
// tests share one scene holding the attribute kinds, and the third builds a single large mesh and
// compares it with arrays recorded while building. Settings and read scenes belong to the test
// that asked for them, which destroys them at the end of a case.
class Zev7GeometryRoundTripTest : public Zev7RoundTripTest {
protected:
    // The node goes straight under the root, so the order of calls is the order of the root's
    // children. A null attribute leaves a plain node.
    ZevNode* AddNode(const char* name, ZevNodeAttribute* attribute)
    {
        ZevNode* node = ZevNode::Create(scene, name);
        scene->GetRootNode()->AddChild(node);
        if (attribute)
            node->SetNodeAttribute(attribute);
        return node;
    }

    // Element and T are named by the caller because a braced list, above all an empty one, cannot
    // supply them. The type is passed beside the class since one class can serve two kinds:
    // ZevLayerElementCrease is used for both VertexCrease and EdgeCrease, and only the type given
    // to the layer tells them apart.
    template <typename Element, typename T>
    Element* AddElement(ZevMesh* mesh, ZevLayer* layer, int type, int mapping, int reference,
                        std::initializer_list<T> direct, std::initializer_list<int> indices)
    {
        Element* element = Element::Create(mesh, (std::string("element") + std::to_string(type)).c_str());
        element->SetMappingMode(static_cast<ZevLayerElement::EMappingMode>(mapping));
        element->SetReferenceMode(static_cast<ZevLayerElement::EReferenceMode>(reference));
        // An empty list adds nothing, so a direct element passes no indices and an index-only one
        // passes no direct values.
        for (const T& value : direct)
            element->GetDirectArray().Add(value);
        for (int index : indices)
            element->GetIndexArray().Add(index);
        layer->SetLayerElementOfType(element, type);
        return element;
    }

    // Eight corners, six quads, one layer of every element kind and a
    // second UV channel on a second layer.
    ZevMesh* BuildCube()
    {
        using LE = ZevLayerElement;
        ZevMesh* mesh = ZevMesh::Create(scene, "cube");
        mesh->InitControlPoints(8);
        // The bits of i choose the corner: bit 0 gives x, bit 1 y and bit 2 z. Corner 5, binary
        // 101, lies at (0.5, -0.5, 0.5). The quads below rely on this numbering.
        for (int i = 0; i < 8; ++i)
            mesh->SetControlPointAt(ZevVector4(i & 1 ? 0.5 : -0.5, i & 2 ? 0.5 : -0.5, i & 4 ? 0.5 : -0.5, 0.0), i);
        const int quads[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
        for (const auto& quad : quads) {
            mesh->BeginPolygon();
            for (int corner : quad)
                mesh->AddPolygon(corner);
            mesh->EndPolygon();
        }
        // The second layer must exist before the UV loop asks for GetLayer(1). Counting up to two
        // works however many layers the mesh starts with.
        while (mesh->GetLayerCount() < 2)
            mesh->CreateLayer();
        ZevLayer* layer = mesh->GetLayer(0);
        ZevLayerElementNormal* normals = ZevLayerElementNormal::Create(mesh, "normals");
        normals->SetMappingMode(LE::ByPolygonVertex);
        normals->SetReferenceMode(LE::Direct);
        // Six quads of four corners make 24 polygon vertices, and direct mapping needs one normal
        // for each. W runs through 0, 0.25 and 0.5, so a form that loses it gives a scene that
        // differs from this one.
        for (int i = 0; i < 24; ++i)
            normals->GetDirectArray().Add(ZevVector4(0.0, i % 2 ? 1.0 : -1.0, 0.0, 0.25 * (i % 3)));
        layer->SetNormals(normals);
        // Six indices, one for each quad, pick between two direct values: quads 0, 2 and 4 take
        // the first, the others the second. Control point mapping further down needs eight entries
        // instead, one for each corner.
        AddElement<ZevLayerElementBinormal, ZevVector4>(mesh, layer, LE::Binormal, LE::ByPolygon, LE::IndexToDirect,
                                                        {ZevVector4(1, 0, 0, 1), ZevVector4(0, 1, 0, 1)},
                                                        {0, 1, 0, 1, 0, 1});
        AddElement<ZevLayerElementTangent, ZevVector4>(mesh, layer, LE::Tangent, LE::AllSame, LE::Direct,
                                                       {ZevVector4(0, 0, 1, 0.5)}, {});
        // The direct array stays empty and the indices alone carry the assignment, one for each
        // quad.
        AddElement<ZevLayerElementMaterial, void*>(mesh, layer, LE::Material, LE::ByPolygon, LE::IndexToDirect, {},
                                                   {0, 1, 0, 1, 1, 0});
        AddElement<ZevLayerElementPolygonGroup, int>(mesh, layer, LE::PolygonGroup, LE::ByPolygon, LE::Index, {},
                                                     {0, 0, 1, 1, 2, 2});
        AddElement<ZevLayerElementVertexColor, ZevColor>(mesh, layer, LE::VertexColor, LE::ByControlPoint,
                                                         LE::IndexToDirect,
                                                         {ZevColor(1, 0, 0, 1), ZevColor(0, 0.5, 0, 0.25)},
                                                         {0, 1, 0, 1, 0, 1, 0, 1});
        AddElement<ZevLayerElementSmoothing, int>(mesh, layer, LE::Smoothing, LE::ByPolygon, LE::Direct,
                                                  {1, 0, 1, 0, 1, 0}, {});
        AddElement<ZevLayerElementCrease, double>(mesh, layer, LE::VertexCrease, LE::ByControlPoint, LE::Direct,
                                                  {0, 0.5, 0, 0, 1, 0, 0, 0}, {});
        AddElement<ZevLayerElementCrease, double>(mesh, layer, LE::EdgeCrease, LE::ByEdge, LE::Direct, {0.25}, {});
        AddElement<ZevLayerElementHole, bool>(mesh, layer, LE::Hole, LE::ByPolygon, LE::Direct,
                                              {false, true, false, false, false, false}, {});
        AddElement<ZevLayerElementVisibility, bool>(mesh, layer, LE::Visibility, LE::ByEdge, LE::Direct,
                                                    {true, false}, {});
        // The diffuse channel goes on layer 0 and the emissive one on layer 1, so the channel and
        // the layer both have to survive. Their names differ too, which would show a swap.
        for (int channel : {int(LE::TextureDiffuse), int(LE::TextureEmissive)}) {
            ZevLayer* target = channel == LE::TextureDiffuse ? layer : mesh->GetLayer(1);
            ZevLayerElementUV* uvs = ZevLayerElementUV::Create(mesh, channel == LE::TextureDiffuse ? "map1" : "glow");
            uvs->SetMappingMode(LE::ByPolygonVertex);
            uvs->SetReferenceMode(LE::IndexToDirect);
            for (int i = 0; i < 4; ++i)
                uvs->GetDirectArray().Add(ZevVector2(i & 1 ? 1.0 : 0.0, i & 2 ? 1.0 : 0.0));
            // Four direct UVs are shared by 24 polygon vertices. Index i % 4 restarts at each
            // quad, so every quad spans the full unit square.
            for (int i = 0; i < 24; ++i)
                uvs->GetIndexArray().Add(i % 4);
            target->SetUVs(uvs, channel);
        }
        return mesh;
    }

    // Big enough for its arrays to be compressed.
    ZevMesh* BuildStrip()
    {
        ZevMesh* mesh = ZevMesh::Create(scene, "strip");
        const int columns = 1000;
        mesh->InitControlPoints(2 * columns);
        // Points run in pairs, one pair to a column: the integer division i / 2 gives x and i % 2
        // gives y. Point 7 is at (3, 1).
        for (int i = 0; i < 2 * columns; ++i)
            mesh->SetControlPointAt(ZevVector4(i / 2, i % 2, 0.0, 0.0), i);
        // A quad joins column i to the next, so 1000 columns give 999 quads, and stopping at i + 1
        // < columns keeps the last corner inside the 2000 points. Column 0 uses points 0, 2, 3, 1,
        // which goes round the outline without crossing it.
        for (int i = 0; i + 1 < columns; ++i) {
            mesh->BeginPolygon();
            for (int corner : {2 * i, 2 * i + 2, 2 * i + 3, 2 * i + 1})
                mesh->AddPolygon(corner);
            mesh->EndPolygon();
        }
        if (mesh->GetLayerCount() == 0)
            mesh->CreateLayer();
        ZevLayerElementNormal* normals = ZevLayerElementNormal::Create(mesh, "");
        normals->SetMappingMode(ZevLayerElement::ByControlPoint);
        // Mapping by control point needs one normal for each of the 2000 points.
        for (int i = 0; i < 2 * columns; ++i)
            normals->GetDirectArray().Add(ZevVector4(0.0, 0.0, 1.0, 0.0));
        mesh->GetLayer(0)->SetNormals(normals);
        return mesh;
    }

    // Adds one named node for each attribute. Sizes, flags and knots are mostly chosen unequal
    // between U and V, so that exchanging the two directions would change the values.
    void BuildEveryKind()
    {
        AddNode("cube", BuildCube());
        AddNode("strip", BuildStrip());
        ZevNurbs* nurbs = ZevNurbs::Create(scene, "nurbs");
        nurbs->SetOrder(2, 2);
        nurbs->InitControlPoints(2, ZevNurbs::eOpen, 3, ZevNurbs::eOpen);
        for (int i = 0; i < 6; ++i)
            nurbs->SetControlPointAt(ZevVector4(i % 2, i / 2, 0.0, 1.0), i);
        // Order and point counts are set first, since the knot counts are read back from the
        // object. The values never decrease: U starts 0, 0, 1, 1 and V starts 0, 0, 0.5, 1, 1.
        for (int i = 0; i < nurbs->GetUKnotCount(); ++i)
            nurbs->GetUKnotVector()[i] = i < 2 ? 0.0 : 1.0;
        for (int i = 0; i < nurbs->GetVKnotCount(); ++i)
            nurbs->GetVKnotVector()[i] = i < 2 ? 0.0 : i < 3 ? 0.5 : 1.0;
        AddNode("nurbs", nurbs);
        ZevNurbsSurface* surface = ZevNurbsSurface::Create(scene, "surface");
        surface->SetOrder(2, 2);
        surface->InitControlPoints(2, ZevNurbsSurface::eOpen, 2, ZevNurbsSurface::eClosed);
        for (int i = 0; i < 4; ++i)
            surface->SetControlPointAt(ZevVector4(i % 2, i / 2, 1.0, 1.0), i);
        surface->SetFlipNormals(true);
        AddNode("surface", surface);
        ZevPatch* patch = ZevPatch::Create(scene, "patch");
        patch->InitControlPoints(2, ZevPatch::eBezier, 2, ZevPatch::eBSpline);
        for (int i = 0; i < 4; ++i)
            patch->SetControlPointAt(ZevVector4(i, 0.5 * i, 0.0, 1.0), i);
        // Each call passes two different flags, so a reader that exchanged them would give another
        // patch.
        patch->SetClosed(false, true);
        patch->SetUCapped(false, true);
        AddNode("patch", patch);
        ZevNurbsCurve* curve = ZevNurbsCurve::Create(scene, "curve");
        curve->SetOrder(2);
        curve->InitControlPoints(3, ZevNurbsCurve::eOpen);
        for (int i = 0; i < 3; ++i)
            curve->SetControlPointAt(ZevVector4(i, i * i, 0.0, 1.0), i);
        // Knot i simply has the value i, so a shifted or missing knot shows up as a different
        // number.
        for (int i = 0; i < curve->GetKnotCount(); ++i)
            curve->GetKnotVector()[i] = i;
        AddNode("curve", curve);
        ZevLine* line = ZevLine::Create(scene, "line");
        line->InitControlPoints(3);
        for (int i = 0; i < 3; ++i)
            line->SetControlPointAt(ZevVector4(0.0, i, 0.0, 0.0), i);
        // Four indices use three points, with point 0 taken twice, so the index list cannot be
        // rebuilt from the points alone. The flag is passed on the second and fourth entries.
        line->AddPointIndex(0);
        line->AddPointIndex(1, true);
        line->AddPointIndex(2);
        line->AddPointIndex(0, true);
        AddNode("line", line);
        // Both cameras exist and have their own nodes before the stereo camera refers to them, so
        // the file has to keep links between attributes as well as their values.
        ZevCamera* left = ZevCamera::Create(scene, "left");
        ZevCamera* right = ZevCamera::Create(scene, "right");
        AddNode("left", left);
        AddNode("right", right);
        ZevCameraStereo* stereo = ZevCameraStereo::Create(scene, "stereo");
        stereo->SetLeftCamera(left);
        stereo->SetRightCamera(right);
        AddNode("stereo", stereo);
        AddNode("light", ZevLight::Create(scene, "light"));
        ZevMarker* marker = ZevMarker::Create(scene, "marker");
        marker->SetType(ZevMarker::eEffectorIK);
        AddNode("marker", marker);
        ZevSkeleton* skeleton = ZevSkeleton::Create(scene, "limb");
        skeleton->SetSkeletonType(ZevSkeleton::eLimbNode);
        AddNode("limb", skeleton);
        AddNode("lod", ZevLODGroup::Create(scene, "lod"));
    }

    // Declares the options before giving them values. The minimum size is zero in both cases, so
    // two results of this method differ only in Compress_Arrays. The caller destroys the object.
    ZevIOSettings* ExportSettings(bool compressed)
    {
        ZevIOSettings* settings = ZevIOSettings::Create(manager, "IOSRoot");
        ZevAddCommonIOSettings(*settings, false);
        ZevDeclareZevExportOptions(*settings);
        Zev7SetOptionBool(settings, "Export|AdvOptGrp|Zev|Compress_Arrays", compressed);
        Zev7SetOptionInt(settings, "Export|AdvOptGrp|Zev|Compress_Minsize", 0);
        return settings;
    }
};

// No differences give an empty string, so a test can compare with "" and a failure prints each
// difference on its own line.
std::string Zev7JoinGeometryDifferences(const std::vector<std::string>& differences)
{
    std::string text;
    for (const std::string& line : differences)
        text += line + "\n";
    return text;
}

// One way of writing the scene. The name goes into the file names and failure messages, so it must
// be unique within a table; form is 0 for ASCII and 1 for binary.
struct Zev7GeometryFormCase {
    const char* name;
    const char* version;
    int form;
    bool compressed;
};

TEST_F(Zev7GeometryRoundTripTest, EveryKindComesBackInEveryFormAndVersion)
{
    BuildEveryKind();
    const Zev7GeometryFormCase cases[] = {
        {"raw", "ZEV201900", 1, false},
        {"compressed", "ZEV201900", 1, true},
        {"ascii", "ZEV201900", 0, false},
        {"older", "ZEV201300", 1, true},
    };
    for (const Zev7GeometryFormCase& c : cases) {
        ZevIOSettings* settings = ExportSettings(c.compressed);
        const std::string first = (scratch / (std::string(c.name) + "1.zev")).string();
        const std::string second = (scratch / (std::string(c.name) + "2.zev")).string();
        ASSERT_EQ(WriteScene(scene, first, c.version, c.form, settings), "") << c.name;
        ZevScene* once = ReadScene(first, "once");
        ASSERT_NE(once, nullptr) << c.name << ": " << lastStatus.GetErrorText();
        // A scene can come back together with an error status, so a non-null result alone is not
        // enough.
        EXPECT_FALSE(lastStatus.IsError()) << c.name << ": " << lastStatus.GetErrorText();
        Zev7ComparisonOptions options;
        // Set for the older version alone: the cube's normals carry W values such as 0.25 there,
        // and the comparison must be told that they do not come back.
        options.vectorWDropped = std::string(c.version) == "ZEV201300";
        EXPECT_EQ(Zev7JoinGeometryDifferences(Zev7CompareScenes(*scene, *once, options)), "") << c.name;
        // Read, write, read gives the same scene.
        ASSERT_EQ(WriteScene(once, second, c.version, c.form, settings), "") << c.name;
        ZevScene* twice = ReadScene(second, "twice");
        ASSERT_NE(twice, nullptr) << c.name << ": " << lastStatus.GetErrorText();
        // Default options are right here even for the older version. Whatever the first write
        // dropped is already gone from once, so a second trip must change nothing more.
        EXPECT_EQ(Zev7JoinGeometryDifferences(Zev7CompareScenes(*once, *twice)), "") << c.name;
        once->Destroy();
        twice->Destroy();
        settings->Destroy();
    }
}

// Same scene, version and form in both files, so the compression setting alone accounts for the
// difference in size. The strip's 2000 identical normals are the sort of array that shrinks well.
TEST_F(Zev7GeometryRoundTripTest, CompressionMakesTheArraysSmaller)
{
    BuildEveryKind();
    const std::string raw = (scratch / "raw.zev").string();
    const std::string compressed = (scratch / "compressed.zev").string();
    ZevIOSettings* rawSettings = ExportSettings(false);
    ZevIOSettings* compressedSettings = ExportSettings(true);
    ASSERT_EQ(WriteScene(scene, raw, "ZEV201900", 1, rawSettings), "");
    ASSERT_EQ(WriteScene(scene, compressed, "ZEV201900", 1, compressedSettings), "");
    EXPECT_LT(test_support::ReadFileBytes(compressed).size(), test_support::ReadFileBytes(raw).size());
    rawSettings->Destroy();
    compressedSettings->Destroy();
}

// Polygons of 3 to 7 vertices, then of one, over 300000 polygon vertices:
// the raw index array is gathered into the write buffer across several of
// its flushes (where the single vertices put an end on either side of
// every flush), and every polygon end must fall where it was, whichever
// form is written.
TEST_F(Zev7GeometryRoundTripTest, PolygonEndsSurviveTheWriteBufferFlushes)
{
    ZevMesh* mesh = ZevMesh::Create(scene, "big");
    const int points = 1000;
    mesh->InitControlPoints(points);
    // These two vectors are the expected result, filled alongside the mesh. Both are needed: the
    // vertex list alone does not say where one polygon ends and the next begins.
    std::vector<int> sizes;
    std::vector<int> vertices;
    for (int p = 0; static_cast<int>(vertices.size()) < 300000; ++p) {
        // The size depends on the vertices gathered before this polygon. Five polygons of 3, 4, 5,
        // 6 and 7 make 25 vertices, so 20000 polygons reach exactly 100000, and 200000 single ones
        // follow to reach 300000.
        sizes.push_back(vertices.size() < 100000 ? 3 + p % 5 : 1);
        mesh->BeginPolygon();
        for (int k = 0; k < sizes.back(); ++k) {
            // The start moves on by 7 for each polygon and wraps at 1000, keeping every index a
            // valid control point. Polygon 143 starts at 1001 % 1000 = 1.
            vertices.push_back((p * 7 + k) % points);
            mesh->AddPolygon(vertices.back());
        }
        mesh->EndPolygon();
    }
    AddNode("big", mesh);
    const Zev7GeometryFormCase cases[] = {
        {"raw", "ZEV201900", 1, false},
        {"compressed", "ZEV201900", 1, true},
        {"ascii", "ZEV201900", 0, false},
    };
    for (const Zev7GeometryFormCase& c : cases) {
        ZevIOSettings* settings = ExportSettings(c.compressed);
        const std::string path = (scratch / (std::string(c.name) + "_big.zev")).string();
        ASSERT_EQ(WriteScene(scene, path, c.version, c.form, settings), "") << c.name;
        settings->Destroy();
        ZevScene* read = ReadScene(path, "back");
        ASSERT_NE(read, nullptr) << c.name << ": " << lastStatus.GetErrorText();
        // An empty scene gives a null node and then a null mesh, so the assertion below reports
        // the failure instead of a crash on a missing child.
        ZevNode* node = read->GetRootNode()->GetChildCount() > 0 ? read->GetRootNode()->GetChild(0) : nullptr;
        const ZevMesh* back = node ? ZevMesh::Cast(node->GetNodeAttribute()) : nullptr;
        ASSERT_NE(back, nullptr) << c.name;
        std::vector<int> backSizes;
        for (int p = 0; p < back->GetPolygonCount(); ++p)
            backSizes.push_back(back->GetPolygonSize(p));
        // Compared as a plain truth value with the two polygon counts as the message, since
        // printing the lists themselves would be of little use at this length.
        EXPECT_TRUE(backSizes == sizes) << c.name << ": " << backSizes.size() << " polygons of " << sizes.size();
        EXPECT_TRUE(std::vector<int>(back->GetPolygonVertices(),
                                     back->GetPolygonVertices() + back->GetPolygonVertexCount()) == vertices)
            << c.name;
        read->Destroy();
    }
}

} // namespace
