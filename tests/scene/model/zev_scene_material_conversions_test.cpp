/*
 * Checks the scene passes that convert how geometry refers to materials, textures and normals. The
 * connect passes go from the layer elements to the nodes: what an element's direct array lists
 * becomes connected to every node using the mesh. The build and reindex passes go the other way
 * and resolve indices against the node's connections or the element's own array, leaving compact
 * index-to-direct elements. Since an owned material element can be filled from its node, the tests
 * detach an element from its owner whenever they need to write or read just its stored entries.
 */
#include <gtest/gtest.h>

#include "scene_test_world.h"

#include "scene/core/zev_data_type.h"
#include "scene/geometry/zev_layer.h"
#include "scene/geometry/zev_layer_container.h"
#include "scene/geometry/zev_layer_element_material.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/geometry/zev_surface_material.h"
#include "scene/geometry/zev_texture.h"

#include <initializer_list>
#include <string>
#include <vector>

namespace {

using LE = ZevLayerElement;

// Helpers to build meshes, elements and connections, and to read elements back. Layer 0 must exist
// before an element is set on it, so Mesh runs before Materials or Textures.
class SceneMaterialConversionsTest : public SceneTest {
protected:
    // Makes the mesh with its layer 0 and sets it as the attribute of each listed node. Several
    // nodes make it a shared instance; an empty list leaves geometry that no node uses.
    ZevMesh* Mesh(const char* name, std::initializer_list<ZevNode*> users)
    {
        ZevMesh* mesh = ZevMesh::Create(scene, name);
        mesh->CreateLayer();
        for (ZevNode* node : users)
            node->SetNodeAttribute(mesh);
        return mesh;
    }
    // The element starts with empty direct and index arrays; tests fill these afterwards, and some
    // leave one empty on purpose.
    ZevLayerElementMaterial* Materials(ZevMesh* mesh, LE::EReferenceMode mode)
    {
        ZevLayerElementMaterial* element = ZevLayerElementMaterial::Create(mesh, "");
        element->SetReferenceMode(mode);
        mesh->GetLayer(0)->SetMaterials(element);
        return element;
    }
    ZevLayerElementTexture* Textures(ZevMesh* mesh, int channel, LE::EReferenceMode mode)
    {
        ZevLayerElementTexture* element = ZevLayerElementTexture::Create(mesh, "");
        element->SetReferenceMode(mode);
        mesh->GetLayer(0)->SetTextures(channel, element);
        return element;
    }
    ZevSurfaceMaterial* Material(const char* name) { return ZevSurfaceLambert::Create(scene, name); }
    // File textures of these names, connected to the node in order.
    std::vector<ZevTexture*> NodeTextures(ZevNode* node, std::initializer_list<const char*> names)
    {
        std::vector<ZevTexture*> textures;
        for (const char* name : names) {
            textures.push_back(ZevFileTexture::Create(scene, name));
            // The order of these connections is the order that plain indices into the node's
            // textures count in.
            node->GetRootProperty().ConnectSrcObject(textures.back());
        }
        return textures;
    }
    static std::vector<int> Indices(ZevLayerElementTemplate<void*>& element)
    {
        std::vector<int> out;
        for (int i = 0; i < element.GetIndexArray().GetCount(); ++i)
            out.push_back(element.GetIndexArray().GetAt(i));
        return out;
    }
    static void SetIndices(ZevLayerElementTemplate<void*>& element, std::initializer_list<int> indices)
    {
        for (int index : indices)
            element.GetIndexArray().Add(index);
    }
    // Filled unowned, so the writes leave the nodes' materials alone.
    static void Fill(ZevLayerElementMaterial& element, std::initializer_list<ZevSurfaceMaterial*> materials)
    {
        ZevLayerContainer* owner = element.GetOwner();
        element.SetOwner(nullptr, 0);
        for (ZevSurfaceMaterial* material : materials)
            element.GetDirectArray().Add(static_cast<void*>(material));
        // The owner goes back before any pass runs, since the passes are meant to meet the element
        // as part of its mesh.
        element.SetOwner(owner, 0);
    }
    // The stored entries, without the owner's fill from its node.
    static std::vector<void*> Detached(ZevLayerElementMaterial& element)
    {
        ZevLayerContainer* owner = element.GetOwner();
        element.SetOwner(nullptr, 0);
        // The copy must be taken while the owner is off. Read after it is restored, the array
        // could show the node's materials instead of what the element itself stores.
        std::vector<void*> out = Direct(element);
        element.SetOwner(owner, 0);
        return out;
    }
    // What each index entry names in the element's own array; null for none.
    static std::vector<void*> Named(ZevLayerElementTemplate<void*>& element)
    {
        // Same detaching as in Detached, but for textures as well as materials. Comparing the
        // named objects rather than raw indices lets a pass renumber or reorder the array as long
        // as each entry still means the same object.
        ZevLayerContainer* owner = element.GetOwner();
        element.SetOwner(nullptr, 0);
        const std::vector<void*> direct = Direct(element);
        element.SetOwner(owner, 0);
        std::vector<void*> named;
        // With a direct array of {b} and indices {0, 1, -1} this gives {b, null, null}: an index
        // past the end and a negative one both count as naming nothing.
        for (const int index : Indices(element))
            named.push_back(index >= 0 && index < static_cast<int>(direct.size()) ? direct[index] : nullptr);
        return named;
    }
    // Reads the array as it is presented at the moment, so for an owned material element the
    // result may include the node's materials. Use Detached to see the stored entries.
    static std::vector<void*> Direct(ZevLayerElementTemplate<void*>& element)
    {
        std::vector<void*> out;
        for (int i = 0; i < element.GetDirectArray().GetCount(); ++i)
            out.push_back(element.GetDirectArray().GetAt(i));
        return out;
    }
};

TEST_F(SceneMaterialConversionsTest, UnusedGeometryLosesItsMaterialAndTextureElements)
{
    ZevMesh* unused = Mesh("unused", {});
    Materials(unused, LE::Direct);
    Textures(unused, LE::TextureDiffuse, LE::IndexToDirect);
    Textures(unused, LE::TextureBump, LE::IndexToDirect);

    scene->ConnectMaterials();
    EXPECT_EQ(unused->GetLayer(0)->GetMaterials(), nullptr);
    // The material pass removes material elements and leaves the texture elements in place; these
    // go in the texture pass, on each channel.
    EXPECT_NE(unused->GetLayer(0)->GetTextures(LE::TextureDiffuse), nullptr);
    scene->ConnectTextures();
    EXPECT_EQ(unused->GetLayer(0)->GetTextures(LE::TextureDiffuse), nullptr);
    EXPECT_EQ(unused->GetLayer(0)->GetTextures(LE::TextureBump), nullptr);
}

TEST_F(SceneMaterialConversionsTest, DirectMaterialsBecomeIndexedAndConnectedOnEveryNode)
{
    ZevNode* first = SceneNode("first");
    ZevNode* second = SceneNode("second");
    ZevMesh* mesh = Mesh("mesh", {first, second});
    ZevLayerElementMaterial* element = Materials(mesh, LE::Direct);
    ZevSurfaceMaterial* materials[3] = {Material("a"), Material("b"), Material("c")};
    Fill(*element, {materials[0], materials[1], materials[2]});

    scene->ConnectMaterials();

    EXPECT_EQ(element->GetReferenceMode(), LE::IndexToDirect);
    // Direct mode had one material per entry and no indices, so the conversion has to write the
    // identity sequence: entry i names material i.
    EXPECT_EQ(Indices(*element), (std::vector<int>{0, 1, 2}));
    for (ZevNode* node : {first, second}) {
        // Fill left both nodes without materials, so the three found here were connected by the
        // pass, on the second instance as well as the first.
        ASSERT_EQ(node->GetMaterialCount(), 3) << node->GetName();
        for (ZevSurfaceMaterial* material : materials)
            EXPECT_TRUE(node->GetRootProperty().IsConnectedSrcObject(material)) << node->GetName();
    }
}

TEST_F(SceneMaterialConversionsTest, AssetReferencedMaterialIsSwappedForOneSharedProxy)
{
    ZevNode* first = SceneNode("first");
    ZevNode* second = SceneNode("second");
    ZevMesh* mesh = Mesh("mesh", {first, second});
    ZevLayerElementMaterial* element = Materials(mesh, LE::IndexToDirect);
    ZevSurfaceMaterial* asset = Material("asset");
    ZevProperty reference =
        ZevProperty::Create(asset, ZevGetBuiltInDataType(ZevBuiltInDataType::KString), "RVZAssetReferenceID", "");
    // A material carrying this property refers to an asset, and that is what makes the pass swap
    // it. Two such materials with different values show that each gets its own proxy.
    reference.Set(ZevString("lib/asset"));
    ZevSurfaceMaterial* asset2 = Material("asset2");
    ZevProperty::Create(asset2, ZevGetBuiltInDataType(ZevBuiltInDataType::KString), "RVZAssetReferenceID", "")
        .Set(ZevString("lib/asset2"));
    ZevSurfaceMaterial* plain = Material("plain");
    Fill(*element, {asset, asset2, plain});
    // The nodes hold the materials beforehand, so the pass must also remove the swapped ones from
    // both instances, not just from the element.
    for (ZevSurfaceMaterial* material : {asset, asset2, plain}) {
        first->AddMaterial(material);
        second->AddMaterial(material);
    }
    SetIndices(*element, {0, 1, 2});
    // Counts every object connected to the scene, so a proxy made per node instead of per material
    // would raise the number.
    const int objectsBefore = scene->GetSrcObjectCount<ZevObject>();

    scene->ConnectMaterials();

    // Two proxies replace two materials: the scene's count of objects holds.
    EXPECT_EQ(scene->GetSrcObjectCount<ZevObject>(), objectsBefore);
    EXPECT_EQ(scene->GetSrcObjectCount<ZevSurfaceMaterial>(), 1);
    for (ZevNode* node : {first, second}) {
        EXPECT_EQ(node->GetMaterialCount(), 1) << node->GetName();
        EXPECT_EQ(node->GetMaterial(0), plain);
    }
    std::vector<ZevObject*> proxies;
    for (int i = 0; i < first->GetSrcObjectCount<ZevObject>(); ++i) {
        ZevObject* object = first->GetSrcObject<ZevObject>(i);
        // The exact class is compared because the lookup by base type also returns derived objects
        // such as the remaining material. A proxy is a plain object.
        if (object->GetClassId() == ZevObject::ClassId)
            proxies.push_back(object);
    }
    ASSERT_EQ(proxies.size(), 2u);
    EXPECT_STREQ(proxies[0]->GetName(), "asset");
    EXPECT_STREQ(proxies[1]->GetName(), "asset2");
    // The proxy takes over the reference as well as the name, so the link to the asset outlives
    // the material.
    EXPECT_STREQ(proxies[0]->FindProperty("RVZAssetReferenceID").Get<ZevString>().Buffer(), "lib/asset");
    EXPECT_STREQ(proxies[1]->FindProperty("RVZAssetReferenceID").Get<ZevString>().Buffer(), "lib/asset2");
    // The proxies were collected from the first node; finding the same objects on the second shows
    // that they are shared between instances.
    for (ZevObject* proxy : proxies)
        EXPECT_TRUE(second->GetRootProperty().IsConnectedSrcObject(proxy));
    // The element no longer points at the destroyed materials.
    EXPECT_EQ(Detached(*element), (std::vector<void*>{nullptr, nullptr, plain}));
}

// An empty own array stands for each node's materials: every asset-referenced
// one is swapped, however many the node holds, and the array stays empty.
TEST_F(SceneMaterialConversionsTest, AnEmptyOwnArraySwapsEveryAssetReferencedMaterialOfEachNode)
{
    ZevNode* first = SceneNode("first");
    ZevNode* second = SceneNode("second");
    ZevMesh* mesh = Mesh("mesh", {first, second});
    ZevLayerElementMaterial* element = Materials(mesh, LE::IndexToDirect);
    ZevSurfaceMaterial* plain = Material("plain");
    ZevSurfaceMaterial* asset = Material("asset");
    ZevProperty::Create(asset, ZevGetBuiltInDataType(ZevBuiltInDataType::KString), "RVZAssetReferenceID", "")
        .Set(ZevString("lib/asset"));
    ZevSurfaceMaterial* late = Material("late");
    ZevProperty::Create(late, ZevGetBuiltInDataType(ZevBuiltInDataType::KString), "RVZAssetReferenceID", "")
        .Set(ZevString("lib/late"));
    // The material without a reference comes first and the two with one follow, so a pass that
    // stopped after the first entry would miss both.
    for (ZevSurfaceMaterial* material : {plain, asset, late})
        first->AddMaterial(material);
    // The second node holds fewer materials and in other positions than the first, so each node's
    // own list has to be walked.
    second->AddMaterial(late);
    SetIndices(*element, {2, 0, 1});

    scene->ConnectMaterials();

    EXPECT_EQ(first->GetMaterialCount(), 1);
    EXPECT_EQ(first->GetMaterial(0), plain);
    EXPECT_EQ(second->GetMaterialCount(), 0);
    std::vector<const char*> firstProxies;
    for (int i = 0; i < first->GetSrcObjectCount<ZevObject>(); ++i) {
        ZevObject* object = first->GetSrcObject<ZevObject>(i);
        if (object->GetClassId() == ZevObject::ClassId) {
            firstProxies.push_back(object->GetName());
            // Both nodes held "late", so its proxy is connected to both; "asset" was on the first
            // node alone, and its proxy must not spread to the second.
            EXPECT_EQ(second->GetRootProperty().IsConnectedSrcObject(object), std::string(object->GetName()) == "late");
        }
    }
    ASSERT_EQ(firstProxies.size(), 2u);
    EXPECT_STREQ(firstProxies[0], "asset");
    EXPECT_STREQ(firstProxies[1], "late");
    EXPECT_EQ(Detached(*element), (std::vector<void*>{}));
    // The indices stay as they were, even though the first node now holds one material and 2 and 1
    // point past it.
    EXPECT_EQ(Indices(*element), (std::vector<int>{2, 0, 1}));
    EXPECT_EQ(element->GetReferenceMode(), LE::IndexToDirect);
}

TEST_F(SceneMaterialConversionsTest, MaterialIndicesPastTheNodesMaterialsBecomeMinusOne)
{
    // One row per pass and reference mode. The touched field tells whether the element is expected
    // to change.
    struct Case {
        const char* name;
        bool reindex;
        LE::EReferenceMode mode;
        bool touched;
    };
    // Both passes convert plain index mode. They differ on index-to-direct: the build pass
    // rewrites it, while the reindex pass leaves it as it stands.
    const Case cases[] = {
        {"build, index", false, LE::Index, true},
        {"build, index-to-direct", false, LE::IndexToDirect, true},
        {"reindex, index", true, LE::Index, true},
        {"reindex, index-to-direct", true, LE::IndexToDirect, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZevNode* node = SceneNode("node");
        ZevMesh* mesh = Mesh("mesh", {node});
        ZevLayerElementMaterial* element = Materials(mesh, c.mode);
        ZevSurfaceMaterial* a = Material("a");
        ZevSurfaceMaterial* b = Material("b");
        node->AddMaterial(a);
        node->AddMaterial(b);
        // The node holds {a, b}: 1 is in range and names b, while 5 is past the end and -3 is
        // negative.
        SetIndices(*element, {1, 5, -3});

        if (c.reindex)
            scene->ReindexMaterialConnections();
        else
            scene->BuildMaterialLayersDirectArray();

        if (c.touched) {
            EXPECT_EQ(element->GetReferenceMode(), LE::IndexToDirect);
            // Just the materials in use are stored. b is the first one met, so it gets slot 0 and
            // the old index 1 becomes 0; a is named by no entry and is left out.
            EXPECT_EQ(Indices(*element), (std::vector<int>{0, -1, -1}));
            EXPECT_EQ(Detached(*element), (std::vector<void*>{b}));
        } else {
            EXPECT_EQ(Indices(*element), (std::vector<int>{1, 5, -3}));
        }
        // Each case needs a fresh mesh and node, and removing them keeps the next pass over the
        // scene from converting this case's element again.
        mesh->Destroy();
        node->Destroy();
    }
}

// An index-to-direct entry names an entry of the element's own array,
// which may be in another order than the node's: rebuilding keeps what
// every entry names, so a second rebuild changes nothing either.
TEST_F(SceneMaterialConversionsTest, IndexToDirectEntriesKeepTheMaterialTheirOwnArrayNames)
{
    struct Case {
        const char* name;
        // Into {a, b, c}; the node holds a and b.
        std::vector<int> own;
        // Positions in the own array above, not in the node's list; they may run past its end or
        // be -1.
        std::vector<int> indices;
        // Into {a, b, c}, -1 for none.
        std::vector<int> named;
    };
    // In the first row the own array is {b, a}, so indices 0, 1, 0, -1 name b, a, b and nothing.
    // In the second it is {b}, and index 1 names nothing although the node has a second material.
    // In the third, index 0 names c, which the node lacks, so that entry becomes none while index
    // 1 still names a.
    const Case cases[] = {
        {"reordered", {1, 0}, {0, 1, 0, -1}, {1, 0, 1, -1}},
        {"past the own array", {1}, {0, 1}, {1, -1}},
        {"a material the node does not hold", {2, 0}, {0, 1}, {-1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZevNode* node = SceneNode("node");
        ZevMesh* mesh = Mesh("mesh", {node});
        ZevSurfaceMaterial* materials[3] = {Material("a"), Material("b"), Material("c")};
        node->AddMaterial(materials[0]);
        node->AddMaterial(materials[1]);
        ZevLayerElementMaterial* element = Materials(mesh, LE::IndexToDirect);
        ZevLayerContainer* owner = element->GetOwner();
        // Filled without an owner, as Fill does, so that adding c does not connect it to the node;
        // the third row depends on that.
        element->SetOwner(nullptr, 0);
        for (const int m : c.own)
            element->GetDirectArray().Add(static_cast<void*>(materials[m]));
        element->SetOwner(owner, 0);
        for (const int index : c.indices)
            element->GetIndexArray().Add(index);
        std::vector<void*> expected;
        for (const int m : c.named)
            expected.push_back(m < 0 ? nullptr : materials[m]);

        // The second pass reads the array and indices the first one wrote. Were the indices then
        // taken as positions in the node's list, the reordered row would come out swapped.
        for (int pass = 1; pass <= 2; ++pass) {
            SCOPED_TRACE(pass);
            scene->BuildMaterialLayersDirectArray();
            EXPECT_EQ(element->GetReferenceMode(), LE::IndexToDirect);
            EXPECT_EQ(Named(*element), expected);
        }
        EXPECT_EQ(node->GetMaterial(0), materials[0]) << "the node's order stays";
        mesh->Destroy();
        node->Destroy();
    }
}

TEST_F(SceneMaterialConversionsTest, IndexToDirectTextureEntriesKeepTheTextureTheirOwnArrayNames)
{
    ZevNode* node = SceneNode("node");
    const std::vector<ZevTexture*> t = NodeTextures(node, {"t0", "t1"});
    ZevLayerElementTexture* element = Textures(Mesh("mesh", {node}), LE::TextureDiffuse, LE::IndexToDirect);
    // The own array is the reverse of the node's order, so index 0 must go on naming t1. Resolved
    // against the node it would name t0.
    for (ZevTexture* texture : {t[1], t[0]})
        element->GetDirectArray().Add(static_cast<void*>(texture));
    // The own array has two entries, so 2 is just past the end; it and -1 both have to come out as
    // none.
    SetIndices(*element, {0, 1, 2, -1});

    for (int pass = 1; pass <= 2; ++pass) {
        SCOPED_TRACE(pass);
        scene->BuildTextureLayersDirectArray();
        EXPECT_EQ(Named(*element), (std::vector<void*>{t[1], t[0], nullptr, nullptr}));
    }
}

TEST_F(SceneMaterialConversionsTest, DirectMaterialsFillFromTheFirstNode)
{
    ZevNode* node = SceneNode("node");
    ZevMesh* mesh = Mesh("mesh", {node});
    ZevLayerElementMaterial* element = Materials(mesh, LE::Direct);
    ZevSurfaceMaterial* a = Material("a");
    ZevSurfaceMaterial* b = Material("b");
    node->AddMaterial(a);
    node->AddMaterial(b);

    scene->BuildMaterialLayersDirectArray();

    // Read without the owner, so the two materials are really stored in the element and not merely
    // supplied from the node on access.
    EXPECT_EQ(Detached(*element), (std::vector<void*>{a, b}));
}

TEST_F(SceneMaterialConversionsTest, ConnectTexturesConnectsAndDropsOutOfRangeIndices)
{
    ZevNode* first = SceneNode("first");
    ZevNode* second = SceneNode("second");
    ZevMesh* mesh = Mesh("mesh", {first, second});
    // Two elements on different channels, one indexed and one direct, so a single pass has to
    // handle both modes.
    ZevLayerElementTexture* indexed = Textures(mesh, LE::TextureSpecular, LE::IndexToDirect);
    ZevLayerElementTexture* direct = Textures(mesh, LE::TextureBump, LE::Direct);
    ZevTexture* textures[3] = {ZevFileTexture::Create(scene, "t0"), ZevFileTexture::Create(scene, "t1"),
                               ZevFileTexture::Create(scene, "t2")};
    for (ZevTexture* texture : textures)
        indexed->GetDirectArray().Add(static_cast<void*>(texture));
    // Of three textures, 7 is past the end and -4 is negative.
    SetIndices(*indexed, {2, 7, 0, -4});
    direct->GetDirectArray().Add(static_cast<void*>(textures[1]));

    scene->ConnectTextures();

    // Bad entries become -1 in place, and valid ones keep their numbers: unlike the build passes,
    // this one does not compact the array, and t1 stays in it unused.
    EXPECT_EQ(Indices(*indexed), (std::vector<int>{2, -1, 0, -1}));
    EXPECT_EQ(direct->GetReferenceMode(), LE::IndexToDirect);
    // The direct element had a single entry, so its new index array is just {0}.
    EXPECT_EQ(Indices(*direct), (std::vector<int>{0}));
    for (ZevNode* node : {first, second}) {
        // Three connections and not four: t1 is listed by both elements but is connected to each
        // node once.
        EXPECT_EQ(node->GetSrcObjectCount<ZevTexture>(), 3) << node->GetName();
        for (ZevTexture* texture : textures)
            EXPECT_TRUE(node->GetRootProperty().IsConnectedSrcObject(texture));
    }
}

TEST_F(SceneMaterialConversionsTest, BuildTexturesFillsDirectElementsOfTheFirstChannelOnly)
{
    ZevNode* node = SceneNode("node");
    ZevMesh* mesh = Mesh("mesh", {node});
    const std::vector<ZevTexture*> textures = NodeTextures(node, {"t0", "t1"});
    ZevTexture* t0 = textures[0];
    ZevTexture* t1 = textures[1];
    ZevLayerElementTexture* diffuse = Textures(mesh, LE::TextureDiffuse, LE::Direct);
    ZevLayerElementTexture* factor = Textures(mesh, LE::TextureDiffuseFactor, LE::Direct);
    ZevLayerElementTexture* indexed = Textures(mesh, LE::TextureAmbient, LE::Index);
    // Index mode counts in the node's textures {t0, t1}: 1 names t1 twice and 9 is out of range.
    SetIndices(*indexed, {1, 1, 9});

    scene->BuildTextureLayersDirectArray();

    EXPECT_EQ(Direct(*diffuse), (std::vector<void*>{t0, t1}));
    // This direct element on a later channel stays empty, while the indexed one on yet another
    // channel is still rebuilt: the limit to the first channel concerns direct elements.
    EXPECT_TRUE(Direct(*factor).empty());
    EXPECT_EQ(indexed->GetReferenceMode(), LE::IndexToDirect);
    EXPECT_EQ(Indices(*indexed), (std::vector<int>{0, 0, -1}));
    // t1 is the one texture in use and is stored once, so both entries share slot 0.
    EXPECT_EQ(Direct(*indexed), (std::vector<void*>{t1}));
}

TEST_F(SceneMaterialConversionsTest, MeshNormalsPerPolygonVertexBecomePerControlPoint)
{
    ZevNode* node = SceneNode("node");
    ZevMesh* mesh = Mesh("mesh", {node});
    // A unit square in the XY plane, wound counter-clockwise. Its first two edges, (1, 0, 0) and
    // (0, 1, 0), have the cross product (0, 0, 1), so the true normal points to +Z.
    const ZevVector4 points[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    for (int i = 0; i < 4; ++i)
        mesh->SetControlPointAt(points[i], i);
    mesh->BeginPolygon();
    for (int i = 0; i < 4; ++i)
        mesh->AddPolygon(i);
    mesh->EndPolygon();
    // Per-corner normals pointing the wrong way, as a file may hold them.
    ZevLayerElementNormal* normals = mesh->CreateElementNormal();
    ASSERT_NE(normals, nullptr);
    normals->SetMappingMode(LE::ByPolygonVertex);
    normals->SetReferenceMode(LE::Direct);
    for (int i = 0; i < 4; ++i)
        normals->GetDirectArray().Add(ZevVector4(0, 0, -1, 1));
    // A second mesh whose normals are already per control point stays.
    ZevMesh* other = Mesh("other", {SceneNode("other")});
    ZevLayerElementNormal* kept = other->CreateElementNormal();
    kept->SetMappingMode(LE::ByControlPoint);
    // One normal along +X, which no geometry in this mesh accounts for, so if the pass recomputed
    // it the checks at the end would notice.
    kept->GetDirectArray().Add(ZevVector4(1, 0, 0, 1));

    scene->ConvertMeshNormals();

    const ZevLayerElementNormal* converted = mesh->GetLayer(0)->GetNormals();
    ASSERT_NE(converted, nullptr);
    EXPECT_EQ(converted->GetMappingMode(), LE::ByControlPoint);
    ZevVector4 normal;
    ASSERT_TRUE(mesh->GetPolygonVertexNormal(0, 2, normal));
    // The stored normals had z = -1. Reading +1 shows that the pass computes them anew from the
    // polygon and does not average or copy the old ones.
    EXPECT_NEAR(normal[2], 1.0, 1e-9);
    EXPECT_EQ(other->GetLayer(0)->GetNormals()->GetMappingMode(), LE::ByControlPoint);
    EXPECT_EQ(kept->GetDirectArray().GetCount(), 1);
    EXPECT_NEAR(kept->GetDirectArray().GetAt(0)[0], 1.0, 1e-12);
}

} // namespace
