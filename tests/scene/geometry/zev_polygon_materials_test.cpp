// Which of a node's materials each polygon takes through the mesh's
// material element, whose own array the scene's preparation for writing
// orders by first use, otherwise than the node's materials.
#include "scene/geometry/zev_polygon_materials.h"

#include "tests/scene/geometry/geometry_test_world.h"
#include "tests/scene/geometry/material_square.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using LE = ZevLayerElement;

class ZevPolygonMaterialsTest : public GeometryTest {
protected:
    // Three triangles over the square with the materials red, blue, green.
    ZevMesh* ThreeTriangles(LE::EMappingMode mapping, const std::vector<int>& indices)
    {
        scene = ZevScene::Create(manager, "");
        return MaterialSquare(scene, "first", {{0, 1, 2}, {0, 2, 3}, {1, 2, 3}},
                              {{"red", ZevDouble3(1, 0, 0)}, {"blue", ZevDouble3(0, 0, 1)}, {"green", ZevDouble3(0, 1, 0)}},
                              mapping, indices);
    }

    // The names of the node's materials the polygons take, "" for none.
    static std::vector<std::string> Names(ZevMesh& mesh, ZevNode& node)
    {
        const ZevPolygonMaterials materials(mesh.GetLayer(0)->GetMaterials(), node);
        std::vector<std::string> names;
        for (int p = 0; p < mesh.GetPolygonCount(); ++p) {
            const int number = materials.OfPolygon(mesh, p);
            names.push_back(number >= 0 ? node.GetMaterial(number)->GetName() : "");
        }
        return names;
    }

    ZevScene* scene = nullptr;
};

TEST_F(ZevPolygonMaterialsTest, EachPolygonTakesTheNodesMaterialItsEntryNames)
{
    struct Case {
        const char* what;
        LE::EReferenceMode reference;
        LE::EMappingMode mapping;
        std::vector<int> indices;
        // The element's own array rebuilt in the order of first use, as
        // the scene's preparation for writing does.
        bool renumbered;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"by polygon, renumbered", LE::IndexToDirect, LE::ByPolygon, {2, 0, 1}, true, {"green", "red", "blue"}},
        {"by polygon, an index past the materials", LE::IndexToDirect, LE::ByPolygon, {1, 5, 1}, true,
         {"blue", "", "blue"}},
        {"by polygon, a polygon past the indices", LE::IndexToDirect, LE::ByPolygon, {0, 1}, false,
         {"red", "blue", ""}},
        {"one for all, renumbered", LE::IndexToDirect, LE::AllSame, {1}, true, {"blue", "blue", "blue"}},
        {"one for all naming none: the last", LE::IndexToDirect, LE::AllSame, {-1}, false,
         {"green", "green", "green"}},
        {"by control point, renumbered", LE::IndexToDirect, LE::ByControlPoint, {1, 0, 2, 2}, true,
         {"blue", "blue", "red"}},
        {"index reference: the node's numbers", LE::Index, LE::ByPolygon, {2, 0, 1}, false,
         {"green", "red", "blue"}},
        {"direct reference: the element's own entries", LE::Direct, LE::ByPolygon, {}, false,
         {"red", "blue", "green"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ZevMesh* mesh = ThreeTriangles(c.mapping, c.indices);
        ZevLayerElementMaterial& element = *mesh->GetLayer(0)->GetMaterials();
        element.SetReferenceMode(c.reference);
        if (c.renumbered) {
            scene->BuildMaterialLayersDirectArray();
            // The first polygon's material comes first now.
            ASSERT_GT(element.GetDirectArray().GetCount(), 0);
            EXPECT_EQ(static_cast<ZevSurfaceMaterial*>(element.GetDirectArray().GetAt(0))->GetName(), c.expected[0]);
        }
        EXPECT_EQ(Names(*mesh, *mesh->GetNode()), c.expected);
    }
}

TEST_F(ZevPolygonMaterialsTest, ANodeSharingTheMeshTakesItsOwnMaterialsOfTheSameNumbers)
{
    ZevMesh* mesh = ThreeTriangles(LE::ByPolygon, {2, 0, 1});
    scene->BuildMaterialLayersDirectArray();
    ZevNode* second = ZevNode::Create(scene, "second");
    second->SetNodeAttribute(mesh);
    scene->GetRootNode()->AddChild(second);
    for (const char* name : {"white", "black", "grey"})
        second->AddMaterial(ZevSurfacePhong::Create(scene, name));
    EXPECT_EQ(Names(*mesh, *mesh->GetNode(0)), (std::vector<std::string>{"green", "red", "blue"}));
    EXPECT_EQ(Names(*mesh, *second), (std::vector<std::string>{"grey", "white", "black"}));
}

// Short material lists are looked through, long ones hashed: either way an
// entry of the element's own array takes the first number of its material
// on the node, and one the node does not hold (or none) takes -1.
TEST_F(ZevPolygonMaterialsTest, OwnArrayEntriesTakeTheFirstNumberOfTheirMaterialOnTheNode)
{
    std::mt19937 random(171);
    for (int history = 0; history < 40; ++history) {
        SCOPED_TRACE(history);
        ZevMesh* mesh = ThreeTriangles(LE::ByPolygon, {0, 1, 2});
        ZevNode& node = *mesh->GetNode();
        const int held = static_cast<int>(random() % 40);
        for (int m = 3; m < held; ++m)
            node.AddMaterial(ZevSurfacePhong::Create(scene, ("more" + std::to_string(m)).c_str()));
        ZevSurfaceMaterial* foreign = ZevSurfacePhong::Create(scene, "foreign");
        std::vector<void*> entries;
        const int entryCount = 1 + static_cast<int>(random() % 50);
        for (int d = 0; d < entryCount; ++d) {
            const int pick = static_cast<int>(random() % (node.GetMaterialCount() + 2));
            entries.push_back(pick < node.GetMaterialCount() ? static_cast<void*>(node.GetMaterial(pick))
                              : pick == node.GetMaterialCount() ? static_cast<void*>(foreign)
                                                                : nullptr);
        }
        ZevLayerElementMaterial& element = *mesh->GetLayer(0)->GetMaterials();
        // Filled unowned, so the writes leave the node's materials alone.
        ZevLayerContainer* owner = element.GetOwner();
        element.SetOwner(nullptr, 0);
        for (void* entry : entries)
            element.GetDirectArray().Add(entry);
        element.SetOwner(owner, 0);

        const ZevPolygonMaterials numbers(&element, node);
        for (int d = 0; d < entryCount; ++d) {
            int expected = -1;
            for (int m = node.GetMaterialCount() - 1; m >= 0; --m) {
                if (entries[d] && node.GetMaterial(m) == entries[d])
                    expected = m;
            }
            EXPECT_EQ(numbers.OfIndexValue(d), expected) << "entry " << d;
        }
        EXPECT_EQ(numbers.OfIndexValue(entryCount), -1);
    }
}

} // namespace
