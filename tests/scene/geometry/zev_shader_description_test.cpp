/*
 * Drives the loading of shader implementations from XML description files, and the lookup that
 * prefers implementations already connected to a material. Each test starts from a new Phong
 * material. A test then either calls the loader with an explicit filter, or stores a file path in
 * a string property and lets the lookup find it. The expected values mirror the files in the data
 * folder, so the two must change together. Object counts and captured output show what a refused
 * or skipped load leaves behind. The last test uses the resolver alone.
 */
#include "shading_test_world.h"

#include "scene/core/zev_external_ref_resolver.h"
#include "scene/core/zev_manager.h"
#include "scene/geometry/zev_binding_operator.h"
#include "scene/geometry/zev_binding_table.h"
#include "scene/geometry/zev_entry_view.h"
#include "scene/geometry/zev_implementation.h"
#include "scene/geometry/zev_implementation_lookup.h"
#include "scene/geometry/zev_surface_material.h"

#include <string>

namespace {

// The trailing slash matters: file names are appended directly, and the expected URLs are compared
// as plain strings built from this same prefix.
const std::string kData = std::string(TEST_SOURCE_DIR) + "/data/";

class ShaderDescriptionTest : public ShadingTest {
protected:
    // The lookup's filters live for the process: made before the fixture
    // starts counting blocks.
    static void SetUpTestSuite() { ZevGetImplementation(nullptr, "ImplementationHLSL"); }

    void SetUp() override
    {
        ShadingTest::SetUp();
        material = Make<ZevSurfacePhong>("material");
    }

    // The material names the description under the target's property.
    void NameDescription(const char* target, const std::string& file)
    {
        ZevProperty property = ZevProperty::Create(material, ZevGetBuiltInDataType(ZevBuiltInDataType::KString),
                                                   target, "", true);
        property.Set(ZevString(file.c_str()));
    }

    // Leaves the implementation unconnected, so a test can attach it as a destination or as a
    // source. All of them share one object name, which is why the tests tell them apart by
    // pointer.
    ZevImplementation* WithApi(const char* api, const char* language)
    {
        ZevImplementation* implementation = Make<ZevImplementation>("impl");
        implementation->RenderAPI.Set(ZevString(api));
        implementation->Language.Set(ZevString(language));
        return implementation;
    }

    ZevSurfacePhong* material = nullptr;
};

const char* const kAnyVersion = ZevImplementationFilter::sCriteriaAnyShadingAPIVersion;

TEST_F(ShaderDescriptionTest, AMatchingDescriptionBuildsAConnectedImplementation)
{
    // Both version slots take the wildcard, so only the API and the language decide. The versions
    // read below, 9.0 and 3.0, therefore do not matter to the match.
    const ZevImplementationFilter hlsl("DirectX", kAnyVersion, "HLSL", kAnyVersion);
    ZevImplementation* implementation =
        ZevLoadImplementationFromDescription((kData + "hlsl_shader.xml").c_str(), &hlsl, material);
    ASSERT_NE(implementation, nullptr);
    // The test makes no connection itself: the loader attaches the result to the material's root
    // property as a source.
    EXPECT_TRUE(material->GetRootProperty().IsConnectedSrcObject(implementation));
    EXPECT_EQ(implementation->RenderName, "DirectX Shader");
    EXPECT_STREQ(implementation->GetName(), "DirectX Shader");
    EXPECT_EQ(implementation->LanguageVersion.Get(), "3.0");
    EXPECT_EQ(implementation->RenderAPIVersion.Get(), "9.0");

    const ZevProperty constants = implementation->GetConstants();
    // Exact comparison works for these numbers because 0.25, 0.5, 1.0 and 0.0 have exact binary
    // forms.
    EXPECT_EQ(constants.Find("gloss").Get<float>(), 0.25f);
    EXPECT_EQ(constants.Find("passes").Get<int>(), 3);
    EXPECT_EQ(constants.Find("broken").Get<int>(), 0);
    EXPECT_TRUE(constants.Find("lit").Get<bool>());
    EXPECT_FALSE(constants.Find("one").Get<bool>());
    const ZevDouble3 tint = constants.Find("tint").Get<ZevDouble3>();
    EXPECT_EQ(tint[0], 0.5);
    EXPECT_EQ(tint[1], 1.0);
    EXPECT_EQ(tint[2], 0.0);
    // The value is read as three doubles, yet the property still reports the named type Color, so
    // the named type says more than the storage does.
    EXPECT_STREQ(constants.Find("tint").GetPropertyDataType().GetName(), "Color");
    EXPECT_EQ(constants.Find("label").Get<ZevString>(), "shiny");
    // Validity is tested instead of a value, since a default value could not tell an absent
    // constant from a zero one.
    EXPECT_FALSE(constants.Find("skipped").IsValid());

    ZevBindingTable* root = implementation->GetRootTable();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->TargetType.Get(), "default");
    ASSERT_EQ(root->GetEntryCount(), 3u);
    const ZevBindingTableEntry& diffuse = root->GetEntry(0);
    // The flag picks the side of the entry: true gives the type of the source, here a property,
    // and false that of the destination, here a semantic.
    EXPECT_STREQ(diffuse.GetEntryType(true), "ZevPropertyEntry");
    EXPECT_STREQ(diffuse.GetEntryType(false), "ZevSemanticEntry");
    EXPECT_STREQ(diffuse.GetSource(), "DiffuseColor");
    EXPECT_STREQ(root->GetEntry(1).GetEntryType(true), "ZevBindingsEntry");
    EXPECT_STREQ(root->GetEntry(2).GetEntryType(true), "ZevOperatorEntry");
    EXPECT_STREQ(root->GetEntry(2).GetDestination(), "TEXCOORD1");
    EXPECT_EQ(root->DescTAG.Get(), "effect");
    EXPECT_EQ(root->CodeTAG.Get(), "shader");
    // One table answers to two keys, its target type "lighting" and its target name "lights", so
    // both lookups must give the same pointer.
    EXPECT_EQ(implementation->GetTableByTargetType("lighting"), implementation->GetTableByTargetName("lights"));

    ZevBindingOperator* add = implementation->GetOperatorByTargetName("add");
    ASSERT_NE(add, nullptr);
    ASSERT_EQ(add->GetEntryCount(), 2u);
    EXPECT_STREQ(add->GetEntry(1).GetEntryType(true), "ZevConstantEntry");
    // The operator reads the material's factor and the constant.
    int type = 0;
    void* value = nullptr;
    // Evaluate reports the type together with an untyped pointer. The cast on the next line is
    // valid only because the result is a float.
    ASSERT_TRUE(add->Evaluate(material, &type, &value));
    EXPECT_EQ(*static_cast<float*>(value), 1.25f);
    // The caller has to release the result and must pass the type back, because the void pointer
    // alone does not say what it holds.
    ZevBindingOperator::FreeEvaluationResult(type, value);
}

TEST_F(ShaderDescriptionTest, FileListsAreResolvedUnderTheDescriptionsFolder)
{
    // This goes through the property, unlike the test above: the lookup picks its filter by the
    // target's name and takes the path from the material.
    NameDescription("ImplementationHLSL", kData + "hlsl_shader.xml");
    ZevImplementation* implementation = ZevGetImplementation(material, "ImplementationHLSL");
    ASSERT_NE(implementation, nullptr);
    const ZevBindingTable* root = implementation->GetRootTable();
    ASSERT_NE(root, nullptr);
    // Each name in the list is resolved on its own and the bar is kept as separator. With a folder
    // /d/, the files a.fx and b.fx become /d/a.fx|/d/b.fx.
    const std::string expected = kData + "a.fx|" + kData + "b.fx";
    EXPECT_EQ(root->DescAbsoluteURL.Get(), expected.c_str());
    // The relative URL holds the same full paths as the absolute one, not names relative to the
    // folder.
    EXPECT_EQ(root->DescRelativeURL.Get(), expected.c_str());
    EXPECT_EQ(root->CodeAbsoluteURL.Get(), (kData + "a.fx").c_str());
    // The folder was only registered for the load.
    EXPECT_FALSE(manager->GetExternalRefResolver().RemoveFolder("Implementation Path"));
    // The second lookup finds the connected implementation instead of reading again.
    const int objects = manager->GetObjectCount();
    EXPECT_EQ(ZevGetImplementation(material, "ImplementationHLSL"), implementation);
    EXPECT_EQ(manager->GetObjectCount(), objects);
}

TEST_F(ShaderDescriptionTest, ARejectedDescriptionLeavesNothing)
{
    const ZevImplementationFilter hlsl("DirectX", kAnyVersion, "HLSL", kAnyVersion);
    const int objects = manager->GetObjectCount();
    EXPECT_EQ(ZevLoadImplementationFromDescription((kData + "opengl_shader.xml").c_str(), &hlsl, material), nullptr);
    // The description is refused by the filter, and the unchanged count shows that no object made
    // for it outlives the call.
    EXPECT_EQ(manager->GetObjectCount(), objects);
    // The same file is now reached through the material's property, where the lookup supplies the
    // filter. The outcome must not differ from the direct call.
    NameDescription("ImplementationHLSL", kData + "opengl_shader.xml");
    EXPECT_EQ(ZevGetImplementation(material, "ImplementationHLSL"), nullptr);
    EXPECT_EQ(manager->GetObjectCount(), objects);
}

TEST_F(ShaderDescriptionTest, AnUnreadableFileGivesNullAndOneErrorLine)
{
    const ZevImplementationFilter hlsl("DirectX", kAnyVersion, "HLSL", kAnyVersion);
    testing::internal::CaptureStdout();
    EXPECT_EQ(ZevLoadImplementationFromDescription((kData + "missing.xml").c_str(), &hlsl, material), nullptr);
    const std::string printed = testing::internal::GetCapturedStdout();
    // Comparing the whole output, newline included, also fails if a second message is printed.
    EXPECT_EQ(printed, "Error: Cannot read file " + kData + "missing.xml\n");
}

// An attribute may not reference an external entity: the document is
// refused rather than the file read into the name.
TEST_F(ShaderDescriptionTest, AnExternalEntityIsNeverRead)
{
    const ZevImplementationFilter hlsl("DirectX", kAnyVersion, "HLSL", kAnyVersion);
    const int objects = manager->GetObjectCount();
    testing::internal::CaptureStdout();
    EXPECT_EQ(ZevLoadImplementationFromDescription((kData + "entity_shader.xml").c_str(), &hlsl, material), nullptr);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed.find("SECRET"), std::string::npos);
    // A refused document gives the same line as a missing file, so the message does not tell the
    // two cases apart.
    EXPECT_EQ(printed, "Error: Cannot read file " + kData + "entity_shader.xml\n");
    EXPECT_EQ(manager->GetObjectCount(), objects);
}

TEST_F(ShaderDescriptionTest, ConnectedImplementationsComeBeforeDescriptions)
{
    // Destinations: the last accepted one.
    ZevImplementation* first = WithApi("DirectX", "HLSL");
    // The OpenGL implementation is attached between the two matching ones. Walking first, other,
    // second, the filter accepts, rejects and accepts, so the last accepted is second.
    ZevImplementation* second = WithApi("DirectX", "HLSL");
    ZevImplementation* other = WithApi("OpenGL", "HLSL");
    for (ZevImplementation* implementation : {first, other, second})
        material->AddImplementation(implementation);
    // The path leads to no readable file. If the description were consulted before the
    // connections, the lookup would return null instead of second.
    NameDescription("ImplementationHLSL", kData + "missing.xml");
    EXPECT_EQ(ZevGetImplementation(material, "ImplementationHLSL"), second);

    // Sources: the first accepted one.
    ZevSurfacePhong* sourced = Make<ZevSurfacePhong>("sourced");
    ZevProperty::Create(sourced, ZevGetBuiltInDataType(ZevBuiltInDataType::KString), "ImplementationCGFX", "", true);
    ZevImplementation* cg1 = WithApi("OpenGL", "CGFX");
    ZevImplementation* cg2 = WithApi("DirectX", "CGFX");
    // An HLSL implementation is connected first so that the lookup has to pass over it. Both cg1
    // and cg2 are acceptable although their APIs differ, and the earlier connection wins.
    sourced->GetRootProperty().ConnectSrcObject(WithApi("OpenGL", "HLSL"));
    sourced->GetRootProperty().ConnectSrcObject(cg1);
    sourced->GetRootProperty().ConnectSrcObject(cg2);
    EXPECT_EQ(ZevGetImplementation(sourced, "ImplementationCGFX"), cg1);
}

TEST_F(ShaderDescriptionTest, NoPropertyOrUnknownTargetReadsNothing)
{
    const int objects = manager->GetObjectCount();
    testing::internal::CaptureStdout();
    // The material has no such property yet, so there is no path to read.
    EXPECT_EQ(ZevGetImplementation(material, "ImplementationHLSL"), nullptr);
    // This file loads under the HLSL target, so the null result below comes from the target's name
    // and not from the file.
    NameDescription("ImplementationNone", kData + "hlsl_shader.xml");
    EXPECT_EQ(ZevGetImplementation(material, "ImplementationNone"), nullptr);
    EXPECT_EQ(ZevGetImplementation(nullptr, "ImplementationHLSL"), nullptr);
    // A failed attempt to read would print an error line, so empty output shows that no such
    // attempt was made.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(manager->GetObjectCount(), objects);
}

TEST_F(ShaderDescriptionTest, TheResolverKeepsNamedFoldersApart)
{
    ZevExternalRefResolver& resolver = manager->GetExternalRefResolver();
    ZevString resolved;
    // With no folder registered the call fails, but it still writes the URL to the output
    // unchanged, so the caller has something to use.
    EXPECT_FALSE(resolver.ResolveUrl("a.fx", resolved));
    EXPECT_EQ(resolved, "a.fx");
    // Folders are added and removed by name, and an empty name is refused.
    EXPECT_FALSE(resolver.AddFolder("", kData.c_str()));
    ASSERT_TRUE(resolver.AddFolder("Implementation Path", kData.c_str()));
    EXPECT_TRUE(resolver.ResolveUrl("a.fx", resolved));
    EXPECT_EQ(resolved, (kData + "a.fx").c_str());
    // ".." is never followed out of the folder; the bare file name is found inside it.
    EXPECT_TRUE(resolver.ResolveUrl("../data/a.fx", resolved));
    EXPECT_EQ(resolved, (kData + "a.fx").c_str());
    EXPECT_TRUE(resolver.RemoveFolder("Implementation Path"));
    // The result tells whether the name was registered. The file list test above relies on this to
    // see that a load removed its folder.
    EXPECT_FALSE(resolver.RemoveFolder("Implementation Path"));
    EXPECT_FALSE(resolver.ResolveUrl("a.fx", resolved));
}

} // namespace
