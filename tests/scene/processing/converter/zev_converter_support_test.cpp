// The converter's small routines: user-data columns resized and copied by
// value type, the smoothing-bit test, the two NURBS copies, and the walk
// that removes bad polygons (which ends on a graph that loops).

#include "tests/scene/startup/manager_test_support.h"

#include "scene/geometry/zev_layer_element.h"
#include "scene/geometry/zev_layer_element_user_data.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/geometry/zev_nurbs_surface.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"
#include "scene/processing/converter/zev_bad_polygon_walk.h"
#include "scene/processing/converter/zev_geometry_converter.h"
#include "scene/processing/converter/zev_nurbs_copy.h"
#include "scene/processing/converter/zev_smoothing_bit.h"
#include "scene/processing/converter/zev_user_data_copy.h"

#include <initializer_list>
#include <vector>

namespace {

class ConverterSupportTest : public ManagerTest {
protected:
    void SetUp() override
    {
        // The base set-up has to come first, since the scene is created with the manager inherited
        // from it.
        ManagerTest::SetUp();
        scene = ZevScene::Create(manager, "scene");
    }

    // Makes one column per listed type. The columns all carry the same name, so the tests tell
    // them apart by index alone.
    ZevLayerElementUserData* UserData(ZevMesh* mesh, std::initializer_list<ZevBuiltInDataType> columns)
    {
        ZevArray<ZevDataType> types;
        ZevArray<const char*> names;
        for (ZevBuiltInDataType column : columns) {
            types.Add(ZevGetBuiltInDataType(column));
            names.Add("column");
        }
        return ZevLayerElementUserData::Create(mesh, "data", 1, types, names);
    }

    ZevScene* scene = nullptr;
};

// Rows given as lists of entries.
ZevCompressedTable CompressedTable(std::initializer_list<std::vector<int>> rows)
{
    ZevCompressedTable table;
    // Row r covers the entries from mOffsets[r] up to, but not including, mOffsets[r + 1], so
    // there is one more offset than there are rows. {{0, 1}, {1, 2}} gives offsets 0, 2, 4 and
    // entries 0, 1, 1, 2.
    table.mOffsets.Add(0);
    for (const std::vector<int>& row : rows) {
        for (int entry : row)
            table.mEntries.Add(entry);
        table.mOffsets.Add(table.mEntries.GetCount());
    }
    return table;
}

} // namespace

TEST_F(ConverterSupportTest, UserDataColumnsResizeAndCopyByValueType)
{
    ZevMesh* mesh = ZevMesh::Create(scene, "m");
    using BT = ZevBuiltInDataType;
    ZevLayerElementUserData* resized = UserData(mesh, {BT::Integer, BT::Vector2});
    // The result counts the columns resized, not the new length.
    EXPECT_EQ(resized->ResizeAllDirectArrays(10), 2);
    EXPECT_EQ(resized->GetColumnArray(0)->GetCount(), 10);
    EXPECT_EQ(resized->GetDataType(1), ZevGetBuiltInDataType(BT::Vector2));
    // One index below and one past the two columns: both give an invalid type.
    EXPECT_FALSE(resized->GetDataType(-1).IsValid());
    EXPECT_FALSE(resized->GetDataType(2).IsValid());

    ZevLayerElementUserData* source = UserData(mesh, {BT::Number, BT::KString, BT::Integer});
    // Matches the source in its first two columns and differs in the third, which serves the
    // mismatched-type case at the end.
    ZevLayerElementUserData* destination = UserData(mesh, {BT::Number, BT::KString, BT::Float});
    auto* doubles = static_cast<ZevLayerElementArrayTemplate<double>*>(source->GetColumnArray(0));
    doubles->Add(1.5);
    doubles->Add(-2.25);
    static_cast<ZevLayerElementArrayTemplate<int>*>(source->GetColumnArray(2))->Add(7);
    auto* copies = static_cast<ZevLayerElementArrayTemplate<double>*>(destination->GetColumnArray(0));
    copies->Add(9.0);

    // The copy appends to the 9.0 already there and returns the count from before, which is the
    // new value's index: 1.
    EXPECT_EQ(CopyUserDataValue(source, destination, 0, 1), 1);
    EXPECT_EQ(copies->GetCount(), 2);
    EXPECT_EQ(copies->GetAt(1), -2.25);

    // Each of these calls has one thing wrong with it. Index 2 is the first past the two doubles,
    // and column 3 the first past the three columns.
    struct Refusal {
        const char* what;
        ZevLayerElementUserData* from;
        ZevLayerElementUserData* to;
        int column;
        int index;
    } refusals[] = {
        {"string column", source, destination, 1, 0}, {"column past the end", source, destination, 3, 0},
        {"negative column", source, destination, -1, 0}, {"index past the values", source, destination, 0, 2},
        {"no source", nullptr, destination, 0, 0},       {"no destination", source, nullptr, 0, 0},
    };
    for (const Refusal& r : refusals)
        EXPECT_EQ(CopyUserDataValue(r.from, r.to, r.column, r.index), -1) << r.what;
    // A refusal must not append anything on its way out, so the two values from the successful
    // copy are still the only ones.
    EXPECT_EQ(copies->GetCount(), 2);

    // An int onto a float column: the count before, and the column refuses.
    EXPECT_EQ(CopyUserDataValue(source, destination, 2, 0), 0);
    // A result of 0 therefore does not show that a value arrived: with mismatched types the
    // destination column stays empty.
    EXPECT_EQ(destination->GetColumnArray(2)->GetCount(), 0);
}

TEST_F(ConverterSupportTest, TwoDimensionalValuesLockAsTheirType)
{
    ZevMesh* mesh = ZevMesh::Create(scene, "m");
    ZevLayerElementUV* uv = mesh->CreateElementUV("map");
    ZevLayerElementArrayTemplate<ZevVector2>& values = uv->GetDirectArray();
    values.Add(ZevVector2(0.25, 0.5));
    values.Add(ZevVector2(1.0, 2.0));
    // The lock gives a pointer to the array's own storage, so elements are indexed as vectors and
    // a write through it is seen by GetAt after the release.
    ZevVector2* locked = values.GetLocked(ZevLayerElementArray::LockReadWrite);
    ASSERT_NE(locked, nullptr);
    EXPECT_EQ(locked[1][1], 2.0);
    locked[0][0] = 3.0;
    // Release takes the pointer by address and sets it to null, so the caller keeps no pointer
    // into an unlocked array.
    values.Release(&locked);
    EXPECT_EQ(locked, nullptr);
    EXPECT_EQ(values.GetAt(0)[0], 3.0);
}

TEST(ConverterSmoothingBitTest, HardEdgesKeepABitFromSpreading)
{
    // A strip of three polygons: 0 -edge 0- 1 -edge 1- 2.
    const ZevCompressedTable edgePolygons = CompressedTable({{0, 1}, {1, 2}});
    const ZevCompressedTable polygonEdges = CompressedTable({{0}, {0, 1}, {1}});
    // An edge flag of 1 is smooth and 0 is hard. Polygon 1 touches both edges. In the first case
    // edge 1 is hard and polygon 2 behind it holds bit 1, so polygon 1 is refused. In the third
    // both edges are hard, but the neighbours hold only bit 2, so bit 1 can be given. A polygon
    // that already has the bit counts as assigned, even with holders behind hard edges.
    struct Case {
        const char* what;
        std::vector<int> edgeFlags;
        std::vector<int> masks;
        int polygon;
        bool assigned;
        int maskAfter;
    } cases[] = {
        {"hard edge to a holder", {1, 0}, {1, 0, 1}, 1, false, 0},
        {"only smooth edges", {1, 1}, {1, 0, 1}, 1, true, 1},
        {"hard edges, no holder", {0, 0}, {2, 0, 2}, 1, true, 1},
        {"already held", {0, 0}, {1, 1, 1}, 1, true, 1},
        {"polygon outside", {1, 1}, {0, 0, 0}, 3, false, 0},
        {"edge flags missing: hard", {}, {0, 0, 1}, 1, false, 0},
    };
    for (const Case& c : cases) {
        ZevLayerElementSmoothing* smoothing = ZevLayerElementSmoothing::Create(nullptr, "smoothing");
        for (int flag : c.edgeFlags)
            smoothing->GetDirectArray().Add(flag);
        ZevArray<int> masks;
        for (int mask : c.masks)
            masks.Add(mask);
        // The call both answers and changes masks: on success the bit is added to the polygon's
        // mask, on refusal the mask stays as it was.
        EXPECT_EQ(TryAssignSmoothingBit(1, masks, c.polygon, edgePolygons, polygonEdges, smoothing), c.assigned)
            << c.what;
        // The "polygon outside" case uses index 3 with three masks, so there is no mask to read.
        if (c.polygon < masks.GetCount()) {
            EXPECT_EQ(masks[c.polygon] & 1, c.maskAfter) << c.what;
        }
        // The element was created on a null container, so each pass destroys it itself.
        smoothing->Destroy();
    }
}

TEST_F(ConverterSupportTest, NurbsCopiesKeepKnownFormsAndEveryValue)
{
    ZevGeometryConverter converter(manager);
    ZevNurbs* nurbs = ZevNurbs::Create(scene, "nurbs");
    nurbs->SetOrder(3, 2);
    // The two directions differ in form, order and count, so a copy that swaps U and V fails. 4 by
    // 3 gives 12 control points.
    nurbs->InitControlPoints(4, ZevNurbs::ePeriodic, 3, ZevNurbs::eOpen);
    // The fourth component is 1 + i, different for each point; the last one, index 11, has 12.
    for (int i = 0; i < nurbs->GetControlPointsCount(); ++i)
        nurbs->SetControlPointAt(ZevVector4(i, 2.0 * i, 0.5, 1.0 + i), i);
    // U knots go up by 0.5 and V knots by 1, which keeps the two vectors distinguishable.
    for (int k = 0; k < nurbs->GetUKnotCount(); ++k)
        nurbs->GetUKnotVector()[k] = k * 0.5;
    for (int k = 0; k < nurbs->GetVKnotCount(); ++k)
        nurbs->GetVKnotVector()[k] = k;
    nurbs->SetStep(5, 6);
    nurbs->SetApplyFlipUV(true);

    ZevNurbsSurface* surface = ZevNurbsSurface::Create(scene, "surface");
    CopyNurbsToNurbsSurface(&converter, surface, nurbs);
    EXPECT_EQ(surface->GetNurbsUType(), ZevNurbsSurface::ePeriodic);
    EXPECT_EQ(surface->GetNurbsVType(), ZevNurbsSurface::eOpen);
    EXPECT_EQ(surface->GetUOrder(), 3);
    EXPECT_EQ(surface->GetVStep(), 6);
    EXPECT_TRUE(surface->GetApplyFlipUV());
    // Only the UV flip was set on the source, so this catches a copy that mixes up the two flags.
    EXPECT_FALSE(surface->GetApplyFlipLinks());
    ASSERT_EQ(surface->GetControlPointsCount(), 12);
    EXPECT_EQ(surface->GetControlPointAt(11)[3], 12.0);
    ASSERT_EQ(surface->GetUKnotCount(), nurbs->GetUKnotCount());
    EXPECT_EQ(surface->GetUKnotVector()[surface->GetUKnotCount() - 1], (nurbs->GetUKnotCount() - 1) * 0.5);
    EXPECT_EQ(surface->GetVKnotVector()[4], 4.0);

    // A form neither periodic nor closed comes back open.
    surface->InitControlPoints(4, ZevNurbsSurface::eClosed, 3, static_cast<ZevNurbsSurface::EType>(7));
    ZevNurbs* back = ZevNurbs::Create(scene, "back");
    CopyNurbsSurfaceToNurbs(&converter, back, surface);
    EXPECT_EQ(back->GetNurbsUType(), ZevNurbs::eClosed);
    EXPECT_EQ(back->GetNurbsVType(), ZevNurbs::eOpen);
    // A null destination must be accepted without a crash.
    CopyNurbsSurfaceToNurbs(&converter, nullptr, surface);
}

TEST_F(ConverterSupportTest, BadPolygonWalkDestroysBrokenMeshesAndListsTheirNodes)
{
    // Builds a node under the given parent with a four-point mesh holding the listed polygons;
    // node and mesh share the name.
    auto nodeWithMesh = [this](const char* name, ZevNode* parent, std::initializer_list<std::vector<int>> polygons) {
        ZevNode* node = ZevNode::Create(scene, name);
        parent->AddChild(node);
        ZevMesh* mesh = ZevMesh::Create(scene, name);
        mesh->InitControlPoints(4);
        for (const std::vector<int>& polygon : polygons) {
            mesh->BeginPolygon();
            for (int vertex : polygon)
                mesh->AddPolygon(vertex);
        }
        node->SetNodeAttribute(mesh);
        return node;
    };
    ZevNode* root = scene->GetRootNode();
    // A polygon with two corners is bad, and since it is the only one, its mesh ends up empty.
    ZevNode* twoCorners = nodeWithMesh("twoCorners", root, {{0, 1}});
    // The second polygon names vertex 3 twice and so has only two distinct corners. It goes, while
    // the triangle beside it stays.
    ZevNode* repaired = nodeWithMesh("repaired", twoCorners, {{0, 1, 2}, {1, 3, 3}});
    ZevNode* sound = nodeWithMesh("sound", root, {{0, 1, 2, 3}});
    // A loop back up, as a relaxed reader may let in.
    repaired->GetRootProperty().ConnectSrcObject(twoCorners);

    ZevArray<ZevNode*> listed;
    // Two nodes lose one polygon each and are listed in walk order, parent before child. The loop
    // leads back to twoCorners, so it must not be processed or listed a second time.
    EXPECT_EQ(RemoveBadPolygonsInTree(root, &listed), 2);
    ASSERT_EQ(listed.GetCount(), 2);
    EXPECT_EQ(listed[0], twoCorners);
    EXPECT_EQ(listed[1], repaired);
    // A mesh left without polygons is destroyed, but its node stays in the tree and its children
    // are still walked.
    EXPECT_EQ(twoCorners->GetMesh(), nullptr);
    ASSERT_NE(repaired->GetMesh(), nullptr);
    EXPECT_EQ(repaired->GetMesh()->GetPolygonCount(), 1);
    EXPECT_EQ(sound->GetMesh()->GetPolygonCount(), 1);
    // A null root gives 0, and the list of nodes may be left out.
    EXPECT_EQ(RemoveBadPolygonsInTree(nullptr), 0);
    // Undoes the loop, so that the scene is a plain tree again before the fixture tears it down.
    repaired->GetRootProperty().DisconnectSrcObject(twoCorners);
    listed.Clear();
}
