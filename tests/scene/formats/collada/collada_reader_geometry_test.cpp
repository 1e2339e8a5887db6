/*
 * Feeds small COLLADA documents to the reader and checks the meshes, lines, layer elements,
 * materials and animation keys it builds, or the error text it leaves. Many tests hand a
 * primitives fragment to ReadMesh and get back a mesh, or null when the read fails; the others
 * assemble a whole document, call ReadText and look the nodes up by name. The fixture's status and
 * scene carry the results, so status has to be looked at before the next read. Expected counts and
 * error positions follow from the exact numbers and line breaks of the embedded XML, so
 * reformatting a fragment can change what a test must expect.
 */
#include "collada_reader_test_support.h"

#include "scene/geometry/zev_layer.h"
#include "scene/geometry/zev_layer_element.h"
#include "scene/geometry/zev_layer_element_material.h"
#include "scene/geometry/zev_line.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/geometry/zev_surface_material.h"
#include "scene/animation/zev_anim_curve.h"
#include "scene/animation/zev_anim_layer.h"
#include "scene/animation/zev_anim_stack.h"

#include <gtest/gtest.h>

namespace {

using ColladaReaderGeometry = ColladaReaderMeshTest;

TEST_F(ColladaReaderGeometry, TrianglesWithNormalsAndUVs)
{
    // Three offsets make tuples of three numbers, so the 18 numbers of <p> are 6 corners, or two
    // triangles. The normal index stays 0 throughout while the UV index follows the point index,
    // which shows a mix-up of the offsets.
    ZevMesh* mesh = ReadMesh(R"(<triangles count="2"><input semantic="VERTEX" source="#v" offset="0"/>
        <input semantic="NORMAL" source="#nrm" offset="1"/><input semantic="TEXCOORD" source="#uv" offset="2" set="0"/>
        <p>0 0 0 1 0 1 2 0 2  0 0 0 2 0 2 3 0 3</p></triangles>)");
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->GetPolygonCount(), 2);
    EXPECT_EQ(mesh->GetPolygonSize(1), 3);
    ZevLayer* layer = mesh->GetLayer(0);
    ASSERT_NE(layer, nullptr);
    ASSERT_NE(layer->GetNormals(), nullptr);
    EXPECT_EQ(layer->GetNormals()->GetMappingMode(), ZevLayerElement::ByPolygonVertex);
    // One index per corner, not per point: 2 triangles of 3 corners give 6, although they use only
    // 4 different points.
    EXPECT_EQ(layer->GetNormals()->GetIndexArray().GetCount(), 6);
    ZevLayerElementUV* uvs = layer->GetUVs();
    ASSERT_NE(uvs, nullptr);
    EXPECT_EQ(uvs->GetReferenceMode(), ZevLayerElement::IndexToDirect);
    EXPECT_EQ(uvs->GetIndexArray().GetCount(), 6);
    // The last tuple is "3 0 3", so corner 5 takes UV 3 from the place at offset 2.
    EXPECT_EQ(uvs->GetIndexArray().GetAt(5), 3);
    EXPECT_EQ(uvs->GetDirectArray().GetAt(2)[1], 1.0);
}

// A mesh read first gives up its arrays only where nothing read later names
// them: another mesh's vertices and an animation's keys read from its
// sources after it still get their values.
TEST_F(ColladaReaderGeometry, SourcesNamedFromOutsideAMeshStayReadableAfterIt)
{
    // Geometry "h" has no source of its own: its vertices name "pos", which belongs to geometry
    // "g". The text ends with the library's closing tag because it is put in place of that tag
    // below.
    const std::string other = R"(<geometry id="h"><mesh>
      <vertices id="hv"><input semantic="POSITION" source="#pos"/></vertices>
      <triangles count="1"><input semantic="VERTEX" source="#hv" offset="0"/><p>0 2 3</p></triangles>
      </mesh></geometry></library_geometries>)";
    std::string geometries = ColladaQuadGeometry(R"(<triangles count="1"><input semantic="VERTEX" source="#v" offset="0"/>
        <p>0 1 2</p></triangles>)");
    // The keys' outputs lie in a source of "g" that its mesh does not read.
    geometries.insert(geometries.find("<vertices"), R"(<source id="keys"><float_array count="2">0 5</float_array>
        <technique_common><accessor count="2"/></technique_common></source>)");
    // The last closing tag gives way to "h" and a closing tag of its own, so both geometries end
    // up in one library with "g" first.
    geometries.replace(geometries.rfind("</library_geometries>"), std::string("</library_geometries>").size(), other);
    // The sampler pairs the times 0 and 1 with the outputs 0 and 5 from "keys", and the channel
    // moves node "m" along X.
    const std::string animation = R"(<library_animations><animation id="a"><source id="a-in"><float_array>0 1</float_array>
        <technique_common><accessor count="2"/></technique_common></source><sampler id="a-s">
        <input semantic="INPUT" source="#a-in"/><input semantic="OUTPUT" source="#keys"/></sampler>
        <channel source="#a-s" target="m/translate.X"/></animation></library_animations>)";
    const std::string nodes = R"(<node id="n"><instance_geometry url="#g"/></node>
        <node id="m"><translate sid="translate">0 0 0</translate><instance_geometry url="#h"/></node>)";
    ASSERT_TRUE(ReadText(ColladaDocument(nodes, geometries + animation))) << status.GetErrorText();
    ZevNode* first = FindNode("n");
    ZevNode* second = FindNode("m");
    ASSERT_TRUE(first && second);
    // The casts below check nothing at run time; they rely on both geometries holding triangles,
    // which the reader turns into meshes.
    auto* quad = static_cast<ZevMesh*>(first->GetNodeAttribute());
    auto* shared = static_cast<ZevMesh*>(second->GetNodeAttribute());
    ASSERT_TRUE(quad && shared && quad != shared);
    // The triangle of "h" names only points 0, 2 and 3, yet all 4 points of the source must
    // arrive.
    ASSERT_EQ(shared->GetControlPointsCount(), 4);
    // Both meshes take their points from the same text, so all four components can be compared
    // exactly.
    for (int i = 0; i < 4; ++i) {
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(shared->GetControlPointAt(i)[k], quad->GetControlPointAt(i)[k]) << i << " " << k;
    }
    // Two meshes with nothing but zeros would pass the loop above; this pins one value that is not
    // zero.
    EXPECT_EQ(shared->GetControlPointAt(2)[1], 1.0);
    auto* stack = static_cast<ZevAnimStack*>(
        scene->GetRootProperty().GetSrcObject(ZevCriteria::ObjectType(ZevAnimStack::ClassId), 0));
    ASSERT_NE(stack, nullptr);
    // A property has its curves per animation layer, so the first stack and then its first layer
    // are needed before the curve can be asked for.
    auto* layer = static_cast<ZevAnimLayer*>(
        stack->GetRootProperty().GetSrcObject(ZevCriteria::ObjectType(ZevAnimLayer::ClassId), 0));
    ZevAnimCurve* x = second->LclTranslation.GetCurve(layer, second->LclTranslation.GetName(), "X");
    ASSERT_NE(x, nullptr);
    ASSERT_EQ(x->KeyGetCount(), 2);
    // Key 1 pairs with the second number of "keys", which is 5. Had that source been given up
    // together with the mesh of "g", this value would be lost.
    EXPECT_FLOAT_EQ(x->KeyGetValue(1), 5.0f);
}

TEST_F(ColladaReaderGeometry, PolylistCounts)
{
    // The sizes 4 and 3 use up 7 indices: 0 1 2 3 for the first polygon and 0 1 2 for the second.
    ZevMesh* mesh = ReadMesh(R"(<polylist count="2"><input semantic="VERTEX" source="#v" offset="0"/>
        <vcount>4 3</vcount><p>0 1 2 3 0 1 2</p></polylist>)");
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->GetPolygonCount(), 2);
    EXPECT_EQ(mesh->GetPolygonSize(0), 4);
    EXPECT_EQ(mesh->GetPolygonSize(1), 3);
}

TEST_F(ColladaReaderGeometry, UVsOnlyWhenEveryPrimitiveHasThem)
{
    // The first block has two numbers per corner and the second has one, so only 3 of the 6
    // corners have a UV index.
    ZevMesh* mesh = ReadMesh(R"(<triangles count="1"><input semantic="VERTEX" source="#v" offset="0"/>
        <input semantic="TEXCOORD" source="#uv" offset="1"/><p>0 0 1 1 2 2</p></triangles>
        <triangles count="1"><input semantic="VERTEX" source="#v" offset="0"/><p>0 2 3</p></triangles>)");
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->GetPolygonCount(), 2);
    ZevLayerElementUV* uvs = mesh->GetLayer(0)->GetUVs();
    // A mapping by polygon vertex needs an index for each corner, which the second block cannot
    // give. Either no UV element or one with another mapping is accepted.
    EXPECT_TRUE(uvs == nullptr || uvs->GetMappingMode() != ZevLayerElement::ByPolygonVertex);
}

TEST_F(ColladaReaderGeometry, MaterialSymbolsBecomeIndices)
{
    const std::string libraries = R"(<library_effects><effect id="fx"><profile_COMMON><technique sid="t"><lambert/></technique></profile_COMMON></effect></library_effects>
        <library_materials><material id="ma" name="A"><instance_effect url="#fx"/></material>
        <material id="mb" name="B"><instance_effect url="#fx"/></material></library_materials>)";
    // The symbols SA and SB exist only between the primitives and this binding; the node's
    // instance_material entries tie them to the materials "ma" and "mb".
    const std::string node = R"(<node id="n"><instance_geometry url="#g"><bind_material><technique_common>
        <instance_material symbol="SA" target="#ma"/><instance_material symbol="SB" target="#mb"/>
        </technique_common></bind_material></instance_geometry></node>)";
    ZevMesh* mesh = ReadMesh(R"(<triangles count="1" material="SA"><input semantic="VERTEX" source="#v" offset="0"/><p>0 1 2</p></triangles>
        <triangles count="1" material="SB"><input semantic="VERTEX" source="#v" offset="0"/><p>0 2 3</p></triangles>)",
                             node, libraries);
    ASSERT_NE(mesh, nullptr);
    ZevLayerElementMaterial* materials = mesh->GetLayer(0)->GetMaterials();
    ASSERT_NE(materials, nullptr);
    EXPECT_EQ(materials->GetMappingMode(), ZevLayerElement::ByPolygon);
    // There is one entry per polygon, and it points into the node's material list. The first
    // triangle uses SA, bound to "A" in slot 0; the second uses SB, bound to "B" in slot 1.
    EXPECT_EQ(materials->GetIndexArray().GetAt(0), 0);
    EXPECT_EQ(materials->GetIndexArray().GetAt(1), 1);
    ZevNode* holder = FindNode("n");
    ASSERT_EQ(holder->GetMaterialCount(), 2);
    // Two materials of one effect are two objects, each with its own name.
    EXPECT_NE(holder->GetMaterial(0), holder->GetMaterial(1));
    EXPECT_STREQ(holder->GetMaterial(0)->GetName(), "A");
    EXPECT_STREQ(holder->GetMaterial(1)->GetName(), "B");
}

TEST_F(ColladaReaderGeometry, GeometryUnitScalesPoints)
{
    // The document's unit is 1 metre and the geometry's own is 0.01, so points scale by 0.01 / 1
    // and an x of 1 becomes 0.01.
    ZevMesh* mesh = ReadMesh(R"(<triangles count="1"><input semantic="VERTEX" source="#v" offset="0"/><p>0 1 2</p></triangles>)",
                             kColladaGeometryNode, "", R"(<unit meter="1"/>)", R"(<asset><unit meter="0.01"/></asset>)");
    ASSERT_NE(mesh, nullptr);
    EXPECT_NEAR(mesh->GetControlPoints()[1][0], 0.01, 1e-12);
}

TEST_F(ColladaReaderGeometry, BadIndicesAreCorruptData)
{
    // The quad geometry's primitives start on line 8.
    const struct {
        const char* primitives;
        // The part of the error text after the geometry's name. Values are counted from 1 across
        // the whole <p>, so in "0 0 1 7 2 2" the 7 is value 4. The offending text is quoted as
        // written, and the limits themselves are allowed.
        const char* damage;
    } cases[] = {
        {R"(<triangles count="1"><input semantic="VERTEX" source="#v" offset="0"/><p>0 1 9</p></triangles>)",
         R"(triangles: value 3 of <p> at line 8 ("9") is outside the 4 points)"},
        {R"(<triangles count="1"><input semantic="VERTEX" source="#v" offset="0"/><p>0 -1 2</p></triangles>)",
         R"(triangles: value 2 of <p> at line 8 ("-1") is outside the 4 points)"},
        {R"(<triangles count="1"><input semantic="VERTEX" source="#v" offset="0"/>
           <input semantic="TEXCOORD" source="#uv" offset="1"/><p>0 0 1 7 2 2</p></triangles>)",
         R"(triangles: value 4 of <p> at line 9 ("7") is outside the 4 values of source "uv")"},
        {R"(<polylist count="1"><input semantic="VERTEX" source="#v" offset="0"/><vcount>-3</vcount><p>0 1 2</p></polylist>)",
         R"(polylist: entry 1 of <vcount> at line 8 ("-3") is no polygon size)"},
        {R"(<triangles count="1"><input semantic="VERTEX" source="#v" offset="2000"/><p>0 1 2</p></triangles>)",
         R"(triangles: <input> at line 8 has offset="2000", outside 0 to 1024)"},
        {R"(<triangles count="1"><input semantic="VERTEX" source="#v" offset="0"/>
           <input semantic="TEXCOORD" source="#uv" offset="1" set="65"/><p>0 0 1 1 2 2</p></triangles>)",
         R"(triangles: <input> at line 9 has set="65", outside 0 to 64)"},
        {R"(<lines count="1"><input semantic="VERTEX" source="#v" offset="-1"/><p>0 1</p></lines>)",
         R"(lines: <input> at line 8 has offset="-1", outside 0 to 1024)"},
        // Not one whole number: read up to where it stops, each would name
        // another offset or set than the file's.
        {R"(<triangles count="1"><input semantic="VERTEX" source="#v" offset="1e308"/><p>0 1 2</p></triangles>)",
         R"(triangles: <input> at line 8 has offset="1e308", outside 0 to 1024)"},
        {R"(<lines count="1"><input semantic="VERTEX" source="#v" offset="0.5"/><p>0 1</p></lines>)",
         R"(lines: <input> at line 8 has offset="0.5", outside 0 to 1024)"},
        {R"(<triangles count="1"><input semantic="VERTEX" source="#v" offset="0"/>
           <input semantic="TEXCOORD" source="#uv" offset="1" set="1x"/><p>0 0 1 1 2 2</p></triangles>)",
         R"(triangles: <input> at line 9 has set="1x", outside 0 to 64)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ReadMesh(c.primitives), nullptr) << c.primitives;
        // The whole text is compared, not a part of it, so a change to the reader's wording or to
        // its position counting shows up here.
        EXPECT_EQ(std::string(status.GetErrorText()),
                  std::string("Corrupted data structure: geometry \"g\": ") + c.damage);
    }
}

TEST_F(ColladaReaderGeometry, SourceCountsPastTheirTextAreRefused)
{
    // The accessor claims 1000000000 points of 3 numbers over a text of three numbers. The
    // product, 3000000000, is also more than a signed 32-bit integer holds, so the count must be
    // refused before it is used as a size.
    const std::string geometry = R"(<library_geometries><geometry id="g" name="quad"><mesh>
      <source id="pos"><float_array count="3">0 0 0</float_array>
        <technique_common><accessor count="1000000000" stride="3"/></technique_common></source>
      <vertices id="v"><input semantic="POSITION" source="#pos"/></vertices>
      <triangles count="1"><input semantic="VERTEX" source="#v" offset="0"/><p>0 0 0</p></triangles>
      </mesh></geometry></library_geometries>)";
    EXPECT_FALSE(ReadText(ColladaDocument(kColladaGeometryNode, geometry)));
    EXPECT_STREQ(status.GetErrorText(), "Corrupted data structure");
}

TEST_F(ColladaReaderGeometry, LinesJoinTouchingSegments)
{
    // Points 0, 1 and 2 lie in a row. Segments 0-1 and 1-2 share point 1, where one ends and the
    // next begins; segment 3-0 starts at a point the run before it does not end on.
    const std::string geometry = R"(<library_geometries><geometry id="g" name="wire"><mesh>
      <source id="pos"><float_array>0 0 0 1 0 0 2 0 0 5 5 5</float_array>
        <technique_common><accessor count="4" stride="3"/></technique_common></source>
      <vertices id="v"><input semantic="POSITION" source="#pos"/></vertices>
      <lines count="3"><input semantic="VERTEX" source="#v" offset="0"/><p>0 1 1 2 3 0</p></lines>
      </mesh></geometry></library_geometries>)";
    ASSERT_TRUE(ReadText(ColladaDocument(kColladaGeometryNode, geometry)));
    ZevNode* node = FindNode("n");
    ASSERT_NE(node, nullptr);
    ASSERT_NE(node->GetNodeAttribute(), nullptr);
    // The class is checked first because the static_cast below would accept any node attribute.
    ASSERT_TRUE(node->GetNodeAttribute()->GetClassId().Is(ZevLine::ClassId));
    auto* line = static_cast<ZevLine*>(node->GetNodeAttribute());
    // The first two segments join into 0 1 2 and the third stays 3 0: five indices and two end
    // points. Unjoined, they would be six and three. Touching the start of the first run at point
    // 0 does not join them.
    EXPECT_EQ(line->GetIndexArraySize(), 5);
    EXPECT_EQ(line->GetEndPointCount(), 2);
}

} // namespace

namespace {

// Triangles over the quad's points with UVs, many more than one batch of
// the reader, the last corner's point index given.
std::string ManyColladaTriangles(int triangles, int lastPoint)
{
    std::string p;
    for (int t = 0; t < triangles; ++t) {
        // Only the last triangle gets lastPoint; the others end in point 2. A wrong value thus
        // sits at the very end of the text, behind all the good ones.
        const int corners[] = {0, 1, t + 1 == triangles ? lastPoint : 2};
        // Each corner writes point, -7 and UV. The -7 belongs to the UNSEEN input and would be out
        // of range if it were checked as an index.
        for (int c : corners)
            p += std::to_string(c) + " -7 " + std::to_string(c) + " ";
    }
    return "<triangles count=\"" + std::to_string(triangles) +
           R"("><input semantic="VERTEX" source="#v" offset="0"/><input semantic="UNSEEN" source="#v" offset="1"/>
           <input semantic="TEXCOORD" source="#uv" offset="2"/><p>)" + p + "</p></triangles>";
}

} // namespace

TEST_F(ColladaReaderGeometry, LongTriangleListsAreCheckedToTheirLastIndex)
{
    // Places of a tuple no array reads are not checked; the others are, up
    // to the end of the text.
    ZevMesh* mesh = ReadMesh(ManyColladaTriangles(20000, 3));
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->GetPolygonCount(), 20000);
    EXPECT_EQ(mesh->GetPolygonVertex(19999, 2), 3);
    // The triangle before the last still ends in 2, so the 3 above was not spread over its
    // neighbours.
    EXPECT_EQ(mesh->GetPolygonVertex(19998, 2), 2);
    ZevLayerElementUV* uvs = mesh->GetLayer(0)->GetUVs();
    ASSERT_NE(uvs, nullptr);
    EXPECT_EQ(uvs->GetIndexArray().GetCount(), 60000);
    EXPECT_EQ(uvs->GetIndexArray().GetAt(59999), 3);
    EXPECT_EQ(ReadMesh(ManyColladaTriangles(20000, 4)), nullptr);
    // 20000 triangles of 3 corners with 3 numbers each make 180000 values. The last corner's tuple
    // starts at value 179998 with the point index 4, the first one past points 0 to 3. Its UV
    // index, value 180000, is also 4, but the point is the one reported.
    EXPECT_STREQ(status.GetErrorText(), "Corrupted data structure: geometry \"g\": triangles: value 179998 of <p> at "
                                        "line 9 (\"4\") is outside the 4 points");
}
