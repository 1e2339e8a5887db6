/*
 * Follows the table of meshes a subdivision surface keeps, one slot per level, from base to
 * finest. InitSubdivLevel has to come first, since without levels there is no slot to store a mesh
 * in. The current mesh depends on the current level and on which meshes still exist. The slots are
 * backed by connections, so destroying or replacing a mesh must show up in both.
 */
#include "shading_test_world.h"

#include "scene/geometry/zev_mesh.h"
#include "scene/geometry/zev_subdiv.h"

namespace {

using SubDivTest = ShadingTest;

TEST_F(SubDivTest, LevelsHoldTheirMeshes)
{
    ZevSubDiv* subdiv = Make<ZevSubDiv>("subdiv");
    EXPECT_EQ(subdiv->GetAttributeType(), 19);
    ZevMesh* a = Make<ZevMesh>("A");
    EXPECT_TRUE(subdiv->SetBaseMesh(a)) << "no levels yet: nothing stored";
    for (int level : {-1, 0, 1})
        EXPECT_EQ(subdiv->GetMesh(level), nullptr);
    EXPECT_EQ(subdiv->GetCurrentMesh(), nullptr);
    EXPECT_EQ(subdiv->GetBaseMesh(), nullptr);

    ZevMesh* c = Make<ZevMesh>("C");
    // Makes levels 0 to 2, with 1 as the scheme and 2 as the tessellation pattern. The base is
    // then slot 0 and the finest slot 2.
    subdiv->InitSubdivLevel(3, 1, 2);
    EXPECT_EQ(subdiv->GetLevelCount(), 3);
    EXPECT_EQ(subdiv->GetSubdivScheme(), 1);
    EXPECT_EQ(subdiv->GetTessPattern(), 2);
    subdiv->SetBaseMesh(a);
    subdiv->SetFinestMesh(c);
    EXPECT_EQ(subdiv->GetMesh(0), a);
    EXPECT_EQ(subdiv->GetMesh(1), nullptr);
    EXPECT_EQ(subdiv->GetMesh(2), c);
    EXPECT_EQ(subdiv->GetMesh(3), nullptr);
    EXPECT_EQ(subdiv->GetCurrentMesh(), c);
    EXPECT_EQ(subdiv->GetFinestMesh(), c);

    ZevMesh* b = Make<ZevMesh>("B");
    // Storing a mesh at a level also makes that level current, so the current level becomes 1.
    subdiv->SetSubdivLevelMesh(1, b);
    EXPECT_EQ(subdiv->GetMesh(1), b);
    EXPECT_EQ(subdiv->GetCurrentLevel(), 1);
    // With three levels, 3 is one past the end. The mesh is not stored and the current level stays
    // at 1.
    subdiv->SetSubdivLevelMesh(3, Make<ZevMesh>("X"));
    EXPECT_EQ(subdiv->GetCurrentLevel(), 1);
    EXPECT_EQ(subdiv->GetMesh(3), nullptr);
}

TEST_F(SubDivTest, DestroyedMeshesReadAsNull)
{
    ZevSubDiv* subdiv = Make<ZevSubDiv>("subdiv");
    subdiv->InitSubdivLevel(2);
    ZevMesh* base = Make<ZevMesh>("base");
    ZevMesh* finest = Make<ZevMesh>("finest");
    subdiv->SetBaseMesh(base);
    subdiv->SetFinestMesh(finest);
    // The slot must not keep a dangling pointer: level 1 reads as null afterwards, although
    // nothing was cleared by hand.
    finest->Destroy();
    EXPECT_EQ(subdiv->GetMesh(1), nullptr);
    EXPECT_EQ(subdiv->GetFinestMesh(), nullptr);
    EXPECT_EQ(subdiv->GetCurrentMesh(), base) << "falls back to the base mesh";
    // A replaced mesh is let go once no level names it.
    ZevMesh* other = Make<ZevMesh>("other");
    subdiv->SetBaseMesh(other);
    EXPECT_EQ(subdiv->GetBaseMesh(), other);
    EXPECT_FALSE(subdiv->GetRootProperty().IsConnectedSrcObject(base));
}

TEST_F(SubDivTest, CopyTakesTheGeometryOnly)
{
    ZevSubDiv* source = Make<ZevSubDiv>("source");
    source->InitSubdivLevel(2);
    source->SetBaseMesh(Make<ZevMesh>("base"));
    source->InitControlPoints(3);
    ZevSubDiv* copy = Make<ZevSubDiv>("copy");
    // The three control points come across, but the levels and their meshes do not, so the copy
    // needs its own InitSubdivLevel.
    copy->Copy(*source);
    EXPECT_EQ(copy->GetControlPointsCount(), 3);
    EXPECT_EQ(copy->GetLevelCount(), 0);
    EXPECT_EQ(copy->GetBaseMesh(), nullptr);
}

} // namespace
