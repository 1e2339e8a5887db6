/*
 * Exercises shader implementations and what surrounds them: their defaults, the binding tables and
 * operators they create, the filters that select them and the test for shading objects. The
 * fixture's Implementation helper fills in the four fields a filter compares, while other tests
 * start from a bare object. Tables and operators take a number from running counters that outlast
 * a single implementation. The tests therefore compare numbers with each other and never with
 * fixed values.
 */
#include "shading_test_world.h"

#include "scene/geometry/zev_binding_operator.h"
#include "scene/geometry/zev_binding_table.h"
#include "scene/geometry/zev_implementation.h"
#include "scene/geometry/zev_light.h"
#include "scene/geometry/zev_surface_material.h"
#include "scene/geometry/zev_texture.h"
#include "scene/model/zev_scene_settings.h"

#include <string>

namespace {

class ImplementationTest : public ShadingTest {
protected:
    ZevImplementation* Implementation(const char* api, const char* language, const char* apiVersion = "",
                                      const char* languageVersion = "")
    {
        // The four fields are overwritten one by one, since a new implementation comes with a
        // render API and language already set.
        ZevImplementation* implementation = Make<ZevImplementation>("impl");
        implementation->RenderAPI.Set(ZevString(api));
        implementation->Language.Set(ZevString(language));
        implementation->RenderAPIVersion.Set(ZevString(apiVersion));
        implementation->LanguageVersion.Set(ZevString(languageVersion));
        return implementation;
    }
};

// The number after the last space of an object name.
int TrailingNumber(const ZevObject* object)
{
    const std::string name = object->GetName();
    // "default 12" gives 12. With no space, rfind returns npos, adding 1 wraps to 0 and the whole
    // name goes to stoi, which throws if it does not begin with a number.
    return std::stoi(name.substr(name.rfind(' ') + 1));
}

TEST_F(ImplementationTest, AFreshImplementationHasTheDefaultsAndNoTables)
{
    ZevImplementation* implementation = Make<ZevImplementation>("impl");
    EXPECT_EQ(implementation->Language.Get(), "MentalRaySL");
    EXPECT_EQ(implementation->RenderAPI.Get(), "MentalRay");
    EXPECT_EQ(implementation->RootBindingName.Get(), "");
    EXPECT_EQ(implementation->GetTableCount(), 0);
    EXPECT_EQ(implementation->GetRootTable(), nullptr);
    EXPECT_TRUE(implementation->GetConstants().IsValid());
    // The constants property exists from the start and is a compound, ready to take child
    // properties.
    EXPECT_STREQ(implementation->GetConstants().GetPropertyDataType().GetName(), "Compound");
    EXPECT_TRUE(implementation->RenderName.IsEmpty());
}

TEST_F(ImplementationTest, TablesAndOperatorsAreNumberedOnTheirOwnAcrossImplementations)
{
    ZevImplementation* first = Make<ZevImplementation>("a");
    ZevImplementation* second = Make<ZevImplementation>("b");
    ZevBindingTable* one = first->AddNewTable("default", "kind");
    ZevBindingTable* two = second->AddNewTable("default", "kind");
    ASSERT_NE(one, nullptr);
    ASSERT_NE(two, nullptr);
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(std::string(one->GetName()).rfind("default ", 0), 0u);
    // The tables belong to different implementations and still get consecutive numbers.
    EXPECT_EQ(TrailingNumber(two), TrailingNumber(one) + 1);
    EXPECT_EQ(one->TargetType.Get(), "kind");

    ZevBindingOperator* op1 = first->AddNewBindingOperator("op", "AddOp");
    ZevBindingOperator* op2 = first->AddNewBindingOperator("op", "AddOp");
    // Made after two operators, yet its number follows the previous table directly. With a common
    // counter it would be three higher, not one.
    ZevBindingTable* three = first->AddNewTable("default", "kind");
    EXPECT_EQ(TrailingNumber(op2), TrailingNumber(op1) + 1);
    EXPECT_EQ(TrailingNumber(three), TrailingNumber(two) + 1);
    EXPECT_EQ(op1->FunctionName.Get(), "AddOp");
    EXPECT_EQ(first->GetBindingOperatorCount(), 2);
    EXPECT_EQ(first->GetTableCount(), 2);
    // Two operators have the target name "op"; the first one added is returned.
    EXPECT_EQ(first->GetOperatorByTargetName("op"), op1);
    EXPECT_EQ(first->GetOperatorByTargetName("nope"), nullptr);
}

TEST_F(ImplementationTest, TablesAreFoundByTargetNameAndType)
{
    ZevImplementation* implementation = Make<ZevImplementation>("impl");
    ZevBindingTable* root = implementation->AddNewTable("root", "default");
    ZevBindingTable* other = implementation->AddNewTable("other", "special");
    EXPECT_EQ(implementation->GetTable(1), other);
    EXPECT_EQ(implementation->GetTable(2), nullptr);
    EXPECT_EQ(implementation->GetTableByTargetType("special"), other);
    EXPECT_EQ(other->TargetType.Get(), "special");
    EXPECT_EQ(implementation->GetTableByTargetName("missing"), nullptr);
    // GetRootTable looks the table up by this name, so it has a result only after the name is set
    // to that of an existing table.
    implementation->RootBindingName.Set(ZevString("root"));
    EXPECT_EQ(implementation->GetRootTable(), root);

    ZevImplementation* unnamed = Make<ZevImplementation>("unnamed");
    ZevBindingTable* first = unnamed->AddNewTable("", "");
    unnamed->AddNewTable("", "");
    // Both tables were added with the same name, and the earlier one wins.
    EXPECT_EQ(unnamed->GetTableByTargetName(""), first);
}

TEST_F(ImplementationTest, FiltersCompareOnlyTheFieldsThatAreNotWildcards)
{
    // The order is render API, its version, language, language version; "*" leaves a field out of
    // the comparison.
    const ZevImplementationFilter hlsl("DirectX", "*", "HLSL", "*");
    EXPECT_FALSE(hlsl.IsValid(Implementation("OpenGL", "HLSL")));
    EXPECT_TRUE(hlsl.IsValid(Implementation("DirectX", "HLSL", "9.0", "3.0")));
    // Only the case of the language differs, and that is enough for the filter to refuse it.
    EXPECT_TRUE(hlsl.NotValid(Implementation("DirectX", "hlsl")));
    const ZevImplementationFilter versioned("DirectX", "10", "HLSL", "*");
    // API and language match, but the version "10" is not "9.0".
    EXPECT_FALSE(versioned.IsValid(Implementation("DirectX", "HLSL", "9.0")));

    // A default filter has wildcards throughout and accepts whichever implementation it is given,
    // but still refuses other kinds of object and null.
    const ZevImplementationFilter any;
    EXPECT_TRUE(any.IsValid(Implementation("x", "y")));
    EXPECT_FALSE(any.IsValid(Make<ZevSurfaceMaterial>("m")));
    EXPECT_FALSE(any.IsValid(nullptr));
}

TEST_F(ImplementationTest, ShadingObjectsAreLightsMaterialsAndTextures)
{
    ZevBindingTable* holder = Make<ZevBindingTable>("holder");
    // The casts give the list one element type; three different pointer types could not be
    // deduced.
    for (ZevObject* object : {static_cast<ZevObject*>(Make<ZevLight>("l")),
                              static_cast<ZevObject*>(Make<ZevSurfacePhong>("p")),
                              static_cast<ZevObject*>(Make<ZevFileTexture>("t"))}) {
        EXPECT_TRUE(ZevIsShadingObject(object)) << object->GetName();
        holder->GetRootProperty().ConnectSrcObject(object);
    }
    ZevImplementation* implementation = Make<ZevImplementation>("i");
    // The holder now has four sources, of which the criteria must count three.
    holder->GetRootProperty().ConnectSrcObject(implementation);
    EXPECT_FALSE(ZevIsShadingObject(implementation));
    EXPECT_FALSE(ZevIsShadingObject(nullptr));
    EXPECT_EQ(holder->GetRootProperty().GetSrcObjectCount(ZevShadingObjectCriteria()), 3);
    // Environments pass the criteria only.
    ZevEnvironment* environment = ZevEnvironment::Create(manager, "env");
    holder->GetRootProperty().ConnectSrcObject(environment);
    EXPECT_FALSE(ZevIsShadingObject(environment));
    // Five sources are connected: light, material, texture and environment pass, the
    // implementation does not. The function and the criteria thus differ on environments.
    EXPECT_EQ(holder->GetRootProperty().GetSrcObjectCount(ZevShadingObjectCriteria()), 4);
}

} // namespace
