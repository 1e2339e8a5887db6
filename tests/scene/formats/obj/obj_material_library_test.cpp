#include "obj_test_support.h"

#include "scene/geometry/zev_surface_material.h"

#include <gtest/gtest.h>

namespace {

constexpr const char* kTriangle = "v 0 0 0\nv 1 0 0\nv 1 1 0\n";

// Reads a library of one block named M and a triangle that uses name.
ZevSurfaceMaterial* ReadLibraryMaterial(ObjReadFixture& f, const std::string& block, const std::string& name = "M")
{
    f.Write("model.mtl", "newmtl M\n" + block + "\n");
    if (!f.ReadText(std::string("mtllib model.mtl\n") + kTriangle + "usemtl " + name + "\nf 1 2 3\n"))
        return nullptr;
    ZevNode* node = f.Parent()->GetChild(0);
    return node->GetMaterialCount() > 0 ? node->GetMaterial(0) : nullptr;
}

TEST(ObjMaterialLibrary, DiffuseAloneGivesAPhongMaterial)
{
    ObjReadFixture f;
    ZevSurfaceMaterial* material = ReadLibraryMaterial(f, "Kd 0.5 0.5 0.5");
    ASSERT_NE(material, nullptr);
    ASSERT_TRUE(material->GetClassId().Is(ZevSurfacePhong::ClassId));
    auto* phong = static_cast<ZevSurfacePhong*>(material);
    EXPECT_DOUBLE_EQ(phong->Diffuse.Get()[1], 0.5);
    EXPECT_DOUBLE_EQ(phong->DiffuseFactor.Get(), 1.0);
    EXPECT_STREQ(phong->GetName(), "M");
}

TEST(ObjMaterialLibrary, IlluminationBelowTwoGivesALambertWithoutSpecular)
{
    ObjReadFixture f;
    ZevSurfaceMaterial* material = ReadLibraryMaterial(f, "illum 1\nKs 1 1 1\nNs 50\nKa 0.2 0.3 0.4");
    ASSERT_NE(material, nullptr);
    EXPECT_TRUE(material->GetClassId().Is(ZevSurfaceLambert::ClassId));
    EXPECT_FALSE(material->GetClassId().Is(ZevSurfacePhong::ClassId));
    EXPECT_DOUBLE_EQ(static_cast<ZevSurfaceLambert*>(material)->Ambient.Get()[2], 0.4);
}

TEST(ObjMaterialLibrary, TransparencyComesFromDissolveOrFilter)
{
    struct Case {
        const char* block;
        double factor;
    };
    for (const Case& c : {Case{"d 0.25", 0.75}, Case{"Tf 0.5 0.5 0.5", 0.5}, Case{"Tr 0.3", 0.3}}) {
        ObjReadFixture f;
        auto* material = static_cast<ZevSurfaceLambert*>(ReadLibraryMaterial(f, c.block));
        ASSERT_NE(material, nullptr) << c.block;
        EXPECT_DOUBLE_EQ(material->TransparencyFactor.Get(), c.factor) << c.block;
        EXPECT_DOUBLE_EQ(material->TransparentColor.Get()[0], 1.0) << c.block;
    }
}

TEST(ObjMaterialLibrary, NamesCompareCaseSensitively)
{
    ObjReadFixture f;
    f.Write("model.mtl", "newmtl m1\nKd 1 0 0\n");
    ASSERT_TRUE(f.ReadText(std::string("mtllib model.mtl\n") + kTriangle + "usemtl M1\nf 1 2 3\n"));
    ASSERT_EQ(f.Notifications().size(), 1u);
    EXPECT_EQ(f.Notifications()[0], "Unable to read material \"M1\" in .mtl file\n");
    // Only the converter's stand-in material, never the library's.
    for (const std::string& name : ObjReadFixture::MaterialNames(*f.Parent()->GetChild(0)))
        EXPECT_NE(name, "m1");
}

TEST(ObjMaterialLibrary, AMaterialUnknownWithoutLibraryIsReportedEachTime)
{
    ObjReadFixture f;
    ASSERT_TRUE(f.ReadText(std::string(kTriangle) + "usemtl red\nf 1 2 3\nusemtl red\nf 1 2 3\n"));
    EXPECT_EQ(f.NotificationCount(), 2);
    for (const std::string& name : ObjReadFixture::MaterialNames(*f.Parent()->GetChild(0)))
        EXPECT_NE(name, "red");
}

TEST(ObjMaterialLibrary, LibrariesResolveOnlyInsideTheObjFolder)
{
    for (const char* name : {"../outside.mtl", "/etc/passwd", "sub/../../outside.mtl"}) {
        ObjReadFixture f;
        ASSERT_TRUE(f.ReadText(std::string("mtllib ") + name + "\n" + kTriangle + "f 1 2 3\n")) << name;
        ASSERT_FALSE(f.Notifications().empty()) << name;
        EXPECT_EQ(f.Notifications()[0], "Unable to load material library\n") << name;
    }
    ObjReadFixture f;
    std::filesystem::create_directory(f.folder.Sub("sub"));
    f.Write("sub/inside.mtl", "newmtl M\nKd 0 1 0\n");
    ASSERT_TRUE(f.ReadText(std::string("mtllib sub/inside.mtl\n") + kTriangle + "usemtl M\nf 1 2 3\n"));
    EXPECT_TRUE(f.Notifications().empty());
    EXPECT_EQ(ObjReadFixture::MaterialNames(*f.Parent()->GetChild(0)), std::vector<std::string>{"M"});
}

TEST(ObjMaterialLibrary, ALastLineWithoutLineEndStillCounts)
{
    ObjReadFixture f;
    f.Write("model.mtl", "newmtl M\nKd 0 0 1");
    ASSERT_TRUE(f.ReadText(std::string("mtllib model.mtl\n") + kTriangle + "usemtl M\nf 1 2 3"));
    auto* material = static_cast<ZevSurfaceLambert*>(f.Parent()->GetChild(0)->GetMaterial(0));
    ASSERT_NE(material, nullptr);
    EXPECT_DOUBLE_EQ(material->Diffuse.Get()[2], 1.0);
}

} // namespace
