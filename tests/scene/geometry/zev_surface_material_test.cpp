/*
 * Checks what the material classes set up when constructed: the shading model's name, the channel
 * defaults and the property flags. Lambert extends the plain material and Phong extends Lambert,
 * so each constructor stage may overwrite the model name left by the one before. The last two
 * tests look at the effects of that rewriting, on a repeated construction and on memory.
 */
#include "shading_test_world.h"

#include "scene/geometry/zev_surface_material.h"

namespace {

class MaterialTest : public ShadingTest {};

TEST_F(MaterialTest, EachClassNamesItsShadingModel)
{
    EXPECT_EQ(Make<ZevSurfaceMaterial>("m")->ShadingModel.Get(), "Unknown");
    EXPECT_EQ(Make<ZevSurfaceLambert>("l")->ShadingModel.Get(), "Lambert");
    EXPECT_EQ(Make<ZevSurfacePhong>("p")->ShadingModel.Get(), "Phong");
}

TEST_F(MaterialTest, DefaultsAndFlagsOfTheChannels)
{
    ZevSurfacePhong* phong = Make<ZevSurfacePhong>("p");
    EXPECT_EQ(phong->TransparencyFactor.Get(), 0.0);
    EXPECT_EQ(phong->DiffuseFactor.Get(), 1.0);
    const ZevDouble3 diffuse = phong->Diffuse.Get();
    EXPECT_EQ(diffuse[0], 0.8);
    EXPECT_EQ(diffuse[2], 0.8);
    EXPECT_EQ(phong->Shininess.Get(), 20.0);
    EXPECT_EQ(phong->Specular.Get()[1], 0.2);
    // The property's name differs from the member's, so a search by string has to use
    // "ShininessExponent".
    EXPECT_EQ(phong->FindProperty("ShininessExponent"), phong->Shininess);
    EXPECT_TRUE(phong->Emissive.GetFlag(ZevPropertyFlags::kAnimatable));
    EXPECT_FALSE(phong->Bump.GetFlag(ZevPropertyFlags::kAnimatable));
    EXPECT_FALSE(phong->NormalMap.GetFlag(ZevPropertyFlags::kAnimatable));
    EXPECT_TRUE(phong->Bump.GetFlag(ZevPropertyFlags::kStatic));
    EXPECT_TRUE(phong->GetClassId().Is(ZevSurfaceLambert::ClassId));
    EXPECT_TRUE(phong->GetClassId().Is(ZevSurfaceMaterial::ClassId));
    // The class test runs from derived to base only: a Phong is a Lambert, but not the reverse.
    EXPECT_FALSE(Make<ZevSurfaceLambert>("l")->GetClassId().Is(ZevSurfacePhong::ClassId));
}

TEST_F(MaterialTest, ReconstructionKeepsChangesButRewritesTheModel)
{
    ZevSurfaceLambert* lambert = Make<ZevSurfaceLambert>("l");
    lambert->Diffuse.Set(ZevDouble3(0.1, 0.2, 0.3));
    lambert->ShadingModel.Set(ZevString("Custom"));
    // Running the construction again keeps the diffuse value set above, but writes the model name
    // afresh, so "Custom" is lost.
    lambert->ConstructProperties(false);
    EXPECT_EQ(lambert->Diffuse.Get()[2], 0.3);
    EXPECT_EQ(lambert->ShadingModel.Get(), "Lambert");
}

TEST_F(MaterialTest, APhongHoldsNoMoreBlocksThanALambert)
{
    // The first of each class makes its class table.
    Make<ZevSurfaceLambert>("first");
    Make<ZevSurfacePhong>("first");
    size_t before = hooks.LiveBlocks();
    // Both measured objects get the same name, so its length cannot cause a difference in the
    // block counts.
    ZevSurfaceLambert* lambert = Make<ZevSurfaceLambert>("x");
    const size_t lambertBlocks = hooks.LiveBlocks() - before;
    before = hooks.LiveBlocks();
    ZevSurfacePhong* phong = Make<ZevSurfacePhong>("x");
    EXPECT_EQ(hooks.LiveBlocks() - before, lambertBlocks) << "the passing model name must leave nothing behind";
    EXPECT_EQ(phong->ShadingModel.Get(), "Phong");
    EXPECT_EQ(phong->ShadingModel.GetValueInheritType(), 1);
    EXPECT_EQ(lambert->ShadingModel.GetValueInheritType(), 1);
}

} // namespace
