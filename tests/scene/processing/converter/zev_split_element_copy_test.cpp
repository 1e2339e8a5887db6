// The per-sub-mesh steps of splitting by material: which elements a
// sub-mesh gets, and which values each corner or polygon call appends.

#include "tests/scene/startup/manager_test_support.h"

#include "scene/geometry/zev_layer.h"
#include "scene/geometry/zev_layer_element.h"
#include "scene/geometry/zev_layer_element_material.h"
#include "scene/geometry/zev_layer_element_user_data.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/model/zev_scene.h"
#include "scene/processing/converter/zev_geometry_converter.h"

namespace {

using LE = ZevLayerElement;

// Exercises the split in its two steps: PrepareSplitLayers gives the sub-mesh empty elements, then
// CopySplitElementValues appends to them one corner or one polygon at a time. The preparation has
// to come first, because the copy step fills elements that are already on the sub-mesh. The
// fixture supplies a fresh scene and a small source mesh, and each test attaches the layer
// elements it needs.
class SplitElementCopyTest : public ManagerTest {
protected:
    void SetUp() override
    {
        ManagerTest::SetUp();
        scene = ZevScene::Create(manager, "scene");
        // Two triangles sharing the edge 1-2.
        source = ZevMesh::Create(scene, "source");
        source->InitControlPoints(4);
        // Polygon 0 uses points 0, 1, 2 and polygon 1 uses points 1, 2, 3. Counted over the whole
        // mesh, the corners of polygon 1 are 3, 4 and 5, which is the numbering that by-corner
        // elements follow.
        for (int polygon = 0; polygon < 2; ++polygon) {
            source->BeginPolygon();
            for (int corner : {polygon, polygon + 1, polygon + 2})
                source->AddPolygon(corner);
            source->EndPolygon();
        }
    }

    template <typename Element>
    static Element* WithModes(Element* element, LE::EMappingMode mapping, LE::EReferenceMode reference)
    {
        // Handing back the same pointer lets an element be created, given its modes and passed to
        // a layer setter in one expression.
        element->SetMappingMode(mapping);
        element->SetReferenceMode(reference);
        return element;
    }

    // Both pointers are set anew by SetUp for each test; the scene comes from the base fixture's
    // manager, and the mesh from the scene.
    ZevScene* scene = nullptr;
    ZevMesh* source = nullptr;
};

} // namespace

TEST_F(SplitElementCopyTest, SubMeshGetsEmptyElementsOfTheCarriedKinds)
{
    ZevGeometryConverter converter(manager);
    // Layer 0 is there already, as the other tests use it without this call. This adds the second
    // layer, so that the preparation has to walk more than one.
    source->CreateLayer();
    ZevLayer* first = source->GetLayer(0);
    ZevLayerElementNormal* normals = WithModes(ZevLayerElementNormal::Create(source, "normals"),
                                               LE::ByControlPoint, LE::IndexToDirect);
    // One value in the source makes the later count of 0 meaningful: the preparation takes over
    // the name and the modes but not the data.
    normals->GetDirectArray().Add(ZevVector4(0, 0, 1, 1));
    first->SetNormals(normals);
    first->SetMaterials(WithModes(ZevLayerElementMaterial::Create(source, "materials"), LE::ByPolygon,
                                  LE::IndexToDirect));
    first->SetUVs(WithModes(ZevLayerElementUV::Create(source, "map"), LE::ByPolygonVertex, LE::IndexToDirect),
                  LE::TextureDiffuse);
    first->SetUVs(ZevLayerElementUV::Create(source, "vector"), LE::TextureVectorDisplacement);
    source->GetLayer(1)->SetVertexColors(ZevLayerElementVertexColor::Create(source, "colors"));
    source->GetLayer(1)->SetTangents(ZevLayerElementTangent::Create(source, "tangents"));

    ZevMesh* sub = ZevMesh::Create(scene, "sub");
    ASSERT_TRUE(converter.PrepareSplitLayers(sub, source));
    ASSERT_EQ(sub->GetLayerCount(), 2);
    ZevLayerElementNormal* subNormals = sub->GetLayer(0)->GetNormals();
    ASSERT_NE(subNormals, nullptr);
    EXPECT_STREQ(subNormals->GetName().Buffer(), "normals");
    EXPECT_EQ(subNormals->GetReferenceMode(), LE::IndexToDirect);
    EXPECT_EQ(subNormals->GetDirectArray().GetCount(), 0);
    ZevLayerElementMaterial* subMaterials = sub->GetLayer(0)->GetMaterials();
    ASSERT_NE(subMaterials, nullptr);
    // The source maps materials by polygon, but a sub-mesh holds the polygons of a single
    // material, so one index 0 with AllSame mapping is enough.
    EXPECT_EQ(subMaterials->GetMappingMode(), LE::AllSame);
    ASSERT_EQ(subMaterials->GetIndexArray().GetCount(), 1);
    EXPECT_EQ(subMaterials->GetIndexArray().GetAt(0), 0);
    EXPECT_NE(sub->GetLayer(0)->GetUVs(LE::TextureDiffuse), nullptr);
    // The vector displacement UVs here and the tangents on layer 1 are not carried over, although
    // their layers are.
    EXPECT_EQ(sub->GetLayer(0)->GetUVs(LE::TextureVectorDisplacement), nullptr);
    EXPECT_NE(sub->GetLayer(1)->GetVertexColors(), nullptr);
    EXPECT_EQ(sub->GetLayer(1)->GetTangents(), nullptr);

    // A null mesh on either side is refused with false.
    EXPECT_FALSE(converter.PrepareSplitLayers(nullptr, source));
    EXPECT_FALSE(converter.PrepareSplitLayers(sub, nullptr));
}

TEST_F(SplitElementCopyTest, CornersAndPolygonsAppendTheirValues)
{
    ZevGeometryConverter converter(manager);
    ZevLayer* layer = source->GetLayer(0);
    // Normals by control point, UVs by corner through an index, colours per polygon.
    ZevLayerElementNormal* normals = WithModes(ZevLayerElementNormal::Create(source, ""), LE::ByControlPoint, LE::Direct);
    // Each normal stores its point number in x, so the value found in the sub-mesh tells which
    // point it came from.
    for (int k = 0; k < 4; ++k)
        normals->GetDirectArray().Add(ZevVector4(k, 0, 0, 1));
    layer->SetNormals(normals);
    ZevLayerElementUV* uvs = WithModes(ZevLayerElementUV::Create(source, ""), LE::ByPolygonVertex, LE::IndexToDirect);
    uvs->GetDirectArray().Add(ZevVector2(0.5, 0.5));
    uvs->GetDirectArray().Add(ZevVector2(0.75, 0.25));
    // The index alternates 0, 1, so corners 3, 4 and 5 of the second triangle read the values 1, 0
    // and 1, that is u = 0.75, 0.5 and 0.75.
    for (int corner = 0; corner < 6; ++corner)
        uvs->GetIndexArray().Add(corner % 2);
    layer->SetUVs(uvs, LE::TextureDiffuse);
    ZevLayerElementVertexColor* colors =
        WithModes(ZevLayerElementVertexColor::Create(source, ""), LE::ByPolygon, LE::Direct);
    colors->GetDirectArray().Add(ZevColor(1, 0, 0, 1));
    colors->GetDirectArray().Add(ZevColor(0, 1, 0, 1));
    layer->SetVertexColors(colors);

    ZevMesh* sub = ZevMesh::Create(scene, "sub");
    ASSERT_TRUE(converter.PrepareSplitLayers(sub, source));
    // The second triangle (corners 3, 4, 5 over points 1, 2, 3) as if its
    // points 1 and 2 already existed in the sub-mesh.
    const bool existed[3] = {true, true, false};
    // The arguments after the meshes are the polygon, the position within it, the corner number
    // over the whole mesh, whether the point already existed, and whether this is the polygon
    // call. Positions 0 to 2 pair with corners 3 to 5.
    for (int position = 0; position < 3; ++position)
        ASSERT_TRUE(converter.CopySplitElementValues(sub, source, 1, position, 3 + position, existed[position], false));
    // With the last flag set the call appends per-polygon values only: the counts below stay at
    // one normal and three UVs, and one colour is added.
    ASSERT_TRUE(converter.CopySplitElementValues(sub, source, 1, 0, 0, false, true));

    ZevLayer* out = sub->GetLayer(0);
    ASSERT_EQ(out->GetNormals()->GetDirectArray().GetCount(), 1) << "only the new point's normal";
    // Points 1 and 2 were marked as existing and add no normal, so the only entry is that of point
    // 3, with x = 3.
    EXPECT_DOUBLE_EQ(out->GetNormals()->GetDirectArray().GetAt(0)[0], 3.0);
    auto& uvValues = out->GetUVs(LE::TextureDiffuse)->GetDirectArray();
    auto& uvIndices = out->GetUVs(LE::TextureDiffuse)->GetIndexArray();
    // Values are written once per corner and not shared: corners 3 and 5 both read source value 1,
    // yet the result has three values with the indices 0, 1, 2.
    ASSERT_EQ(uvValues.GetCount(), 3);
    EXPECT_DOUBLE_EQ(uvValues.GetAt(0)[0], 0.75);
    EXPECT_DOUBLE_EQ(uvValues.GetAt(1)[0], 0.5);
    ASSERT_EQ(uvIndices.GetCount(), 3);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(uvIndices.GetAt(k), k);
    ASSERT_EQ(out->GetVertexColors()->GetDirectArray().GetCount(), 1);
    // Green is 1 only in the second colour, which shows that polygon 1 was read.
    EXPECT_DOUBLE_EQ(out->GetVertexColors()->GetDirectArray().GetAt(0)[1], 1.0);

    EXPECT_FALSE(converter.CopySplitElementValues(nullptr, source, 0, 0, 0, false, false));
    EXPECT_FALSE(converter.CopySplitNormal(sub, nullptr, 0, 0, 0, false, false));
}

TEST_F(SplitElementCopyTest, UserDataGetsOneIndexPerValue)
{
    ZevGeometryConverter converter(manager);
    ZevArray<ZevDataType> types;
    ZevArray<const char*> names;
    // Types and names run in parallel: entry 0 describes the integer column "id" and entry 1 the
    // number column "weight".
    types.Add(ZevGetBuiltInDataType(ZevBuiltInDataType::Integer));
    types.Add(ZevGetBuiltInDataType(ZevBuiltInDataType::Number));
    names.Add("id");
    names.Add("weight");
    ZevLayerElementUserData* data = ZevLayerElementUserData::Create(source, "data", 1, types, names);
    data->SetMappingMode(LE::ByPolygon);
    data->SetReferenceMode(LE::IndexToDirect);
    // The columns need their two rows before SetAt can write to row 1. Only that row is given
    // values, because polygon 1 reaches it through index 1.
    data->ResizeAllDirectArrays(2);
    static_cast<ZevLayerElementArrayTemplate<int>*>(data->GetColumnArray(0))->SetAt(1, 42);
    static_cast<ZevLayerElementArrayTemplate<double>*>(data->GetColumnArray(1))->SetAt(1, 0.5);
    data->GetIndexArray().Add(0);
    data->GetIndexArray().Add(1);
    source->GetLayer(0)->SetUserData(data);

    ZevMesh* sub = ZevMesh::Create(scene, "sub");
    ASSERT_TRUE(converter.PrepareSplitLayers(sub, source));
    ZevLayerElementUserData* copied = sub->GetLayer(0)->GetUserData();
    ASSERT_NE(copied, nullptr);
    ASSERT_EQ(copied->GetColumnCount(), 2);
    // Both columns exist in the sub-mesh with their types but without rows, and the index array is
    // empty too.
    EXPECT_EQ(copied->GetColumnArray(0)->GetCount(), 0);
    EXPECT_EQ(copied->GetIndexArray().GetCount(), 0);

    ASSERT_TRUE(converter.CopySplitElementValues(sub, source, 1, 0, 0, false, true));
    EXPECT_EQ(static_cast<ZevLayerElementArrayTemplate<int>*>(copied->GetColumnArray(0))->GetAt(0), 42);
    EXPECT_EQ(static_cast<ZevLayerElementArrayTemplate<double>*>(copied->GetColumnArray(1))->GetAt(0), 0.5);
    // One polygon call adds a row to both columns but only a single index. That index is 0, the
    // row's place in the sub-mesh, and not the source's 1.
    ASSERT_EQ(copied->GetIndexArray().GetCount(), 1);
    EXPECT_EQ(copied->GetIndexArray().GetAt(0), 0);
}
