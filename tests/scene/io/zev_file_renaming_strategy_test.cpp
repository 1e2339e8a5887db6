// The ZEV 6 and 7 renaming over a scene, and the collection of the files
// objects refer to.

#include "tests/scene/core/scratch_folder.h"
#include "tests/scene/startup/manager_test_support.h"

#include "scene/core/zev_external_ref_resolver.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/geometry/zev_shape.h"
#include "scene/geometry/zev_surface_material.h"
#include "scene/io/zev_embedded_file_collector.h"
#include "scene/io/zev_file_renaming_strategy.h"
#include "scene/model/zev_document.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

// Gives each test a fresh scene, itself named "scene", which matters where that name is reserved.
class FileRenamingStrategyTest : public ManagerTest {
protected:
    void SetUp() override
    {
        ManagerTest::SetUp();
        scene = ZevScene::Create(manager, "scene");
    }
    ZevNode* AddSceneNode(const char* name)
    {
        // Creating the node in the scene does not place it in the node tree; AddChild does that.
        ZevNode* node = ZevNode::Create(scene, name);
        scene->GetRootNode()->AddChild(node);
        return node;
    }

    ZevScene* scene = nullptr;
};

TEST_F(FileRenamingStrategyTest, NamesAreUniqueAcrossClassesAndDecodeBack)
{
    ZevNode* first = AddSceneNode("Cube");
    ZevNode* second = AddSceneNode("Cube");
    // A material shares the name to show that uniqueness spans object classes, not just nodes.
    ZevSurfaceMaterial* material = ZevSurfacePhong::Create(scene, "Cube");

    ZevFileRenamingStrategy encoder;
    EXPECT_TRUE(encoder.EncodeScene(scene));
    EXPECT_STREQ(first->GetName(), "Cube");
    // The first holder keeps the plain name and later ones are numbered from 1: Cube, Cube_ncl1_1,
    // Cube_ncl1_2.
    EXPECT_STREQ(second->GetName(), "Cube_ncl1_1");
    EXPECT_STREQ(material->GetName(), "Cube_ncl1_2");

    // A new strategy object does the decoding, so the original names must be recoverable from the
    // encoded names alone.
    ZevFileRenamingStrategy decoder;
    EXPECT_TRUE(decoder.DecodeScene(scene));
    EXPECT_STREQ(second->GetName(), "Cube");
    EXPECT_STREQ(material->GetName(), "Cube");
    // The names are plain again by now, and a pass with nothing to decode returns false.
    EXPECT_FALSE(decoder.DecodeScene(scene));
}

TEST_F(FileRenamingStrategyTest, BlendShapeTargetsKeepTheirNames)
{
    ZevNode* node = AddSceneNode("Head");
    ZevMesh* mesh = ZevMesh::Create(scene, "Head");
    node->SetNodeAttribute(mesh);
    ZevShape* shape = ZevShape::Create(scene, "Head");

    ZevFileRenamingStrategy encoder;
    EXPECT_TRUE(encoder.EncodeScene(scene));
    EXPECT_STREQ(node->GetName(), "Head");
    // The mesh clashes with its own node and takes number 1, while the shape of the same name is
    // left alone.
    EXPECT_STREQ(mesh->GetName(), "Head_ncl1_1");
    EXPECT_STREQ(shape->GetName(), "Head");
}

TEST_F(FileRenamingStrategyTest, TheReservedSceneNameIsNumberedProcessWide)
{
    ZevNode* lower = AddSceneNode("scene");
    ZevNode* mixed = AddSceneNode("Scene");
    // The counter outlives a single strategy and earlier tests may have advanced it, so expected
    // numbers are taken relative to its present value.
    const uint32_t counter = ZevFileRenamingStrategy::PeekSceneCounter();

    ZevFileRenamingStrategy encoder;
    EXPECT_TRUE(encoder.EncodeScene(scene));
    // The reserved name matches in either case but keeps its spelling. Even the first holder is
    // numbered: with a counter of 5, the nodes become scene_ncl1_5 and Scene_ncl1_6.
    EXPECT_EQ(lower->GetName(), "scene_ncl1_" + std::to_string(counter));
    EXPECT_EQ(mixed->GetName(), "Scene_ncl1_" + std::to_string(counter + 1));
    // Moving by exactly two shows that the scene object, also named "scene", used no number.
    EXPECT_EQ(ZevFileRenamingStrategy::PeekSceneCounter(), counter + 2);

    ZevObjectName skipped("SCENE");
    // With true as the second argument the reserved name is refused and left unchanged; the thread
    // test below passes false to have it numbered.
    EXPECT_FALSE(encoder.EncodeString(skipped, true));
    EXPECT_STREQ(skipped.GetCurrentName(), "SCENE");
}

TEST(FileRenamingStrategyThreads, ExportsOnTwoThreadsNeverShareASceneNumber)
{
    constexpr int kPerThread = 2000;
    std::vector<std::string> names[2];
    auto encodeMany = [](std::vector<std::string>& out) {
        // Each thread has its own strategy and output vector, so the process-wide counter is what
        // the two contend for.
        ZevFileRenamingStrategy strategy;
        for (int i = 0; i < kPerThread; ++i) {
            ZevObjectName name("SCENE");
            strategy.EncodeString(name, false);
            out.emplace_back(name.GetCurrentName());
        }
    };
    std::thread a(encodeMany, std::ref(names[0]));
    std::thread b(encodeMany, std::ref(names[1]));
    a.join();
    b.join();
    std::set<std::string> unique(names[0].begin(), names[0].end());
    unique.insert(names[1].begin(), names[1].end());
    // A number handed out twice would give two equal names, which the set merges, leaving fewer
    // than 4000.
    EXPECT_EQ(unique.size(), 2u * kPerThread);
}

class EmbeddedFileCollectorTest : public ManagerTest {
protected:
    ZevProperty AddUrl(ZevObject* holder, const char* name, const std::string& value)
    {
        // The property has the XRefUrl type, which marks its string as a file reference whatever
        // the property is called.
        ZevProperty url = ZevProperty::Create(holder, ZevGetBuiltInDataType(ZevBuiltInDataType::XRefUrl), name);
        url.Set(ZevString(value.c_str()));
        return url;
    }
};

TEST_F(EmbeddedFileCollectorTest, OneEntryPerFileWithEveryUser)
{
    ScratchFolder folder;
    std::filesystem::create_directories(folder.Path() / "sub");
    const std::string file = (folder.Path() / "sub" / "a.png").string();
    ScratchFolder::WriteFile(file, "png");
    ZevExternalRefResolver& resolver = manager->GetExternalRefResolver();
    // Two search folders let different relative urls reach one file: "sub/a.png" through the
    // first, "a.png" through the second.
    ASSERT_TRUE(resolver.AddSearchFolder("top", folder.Path().c_str()));
    ASSERT_TRUE(resolver.AddSearchFolder("sub", (folder.Path() / "sub").c_str()));

    ZevDocument* document = ZevDocument::Create(manager, "doc");
    ZevObject* first = ZevObject::Create(document, "first");
    ZevObject* second = ZevObject::Create(document, "second");
    // One property can hold several urls separated by "|". The second names a file that does not
    // exist and so yields no entry.
    AddUrl(first, "Url", "sub/a.png|missing.png");
    AddUrl(second, "Url", "a.png");
    AddUrl(second, "Skipped", "a.png");

    // The set names properties to pass over, so the second object's "Skipped" url is not collected
    // though its file exists.
    ZevEmbeddedFileCollector* collector = ZevEmbeddedFileCollector::Create(manager, "collector", {"Skipped"});
    ASSERT_NE(collector, nullptr);
    EXPECT_EQ(collector->GetClassId(), ZevProcessor::ClassId);
    EXPECT_TRUE(collector->ApplyToCollection(document));

    const ZevEmbeddedFileCollector::FileMap& files = collector->GetFiles();
    ASSERT_EQ(files.size(), 1u);
    const auto& [path, entry] = *files.begin();
    // Entries are keyed by resolved path; canonical also resolves links in the scratch folder's
    // own path, so that both sides compare equal.
    EXPECT_EQ(std::filesystem::path(path.Buffer()), std::filesystem::canonical(file));
    EXPECT_STREQ(entry.url.Buffer(), "a.png") << "the object processed last";
    ASSERT_EQ(entry.users.size(), 2u);
    ASSERT_EQ(entry.users.count(first), 1u);
    ASSERT_EQ(entry.users.at(first).size(), 1u);
    EXPECT_STREQ(entry.users.at(first).begin()->property.Buffer(), "Url");
    // The index is the url's position within the property's list, here 0 for the part before the
    // "|".
    EXPECT_EQ(entry.users.at(first).begin()->urlIndex, 0);
    ASSERT_EQ(entry.users.count(second), 1u);
    EXPECT_EQ(entry.users.at(second).size(), 1u) << "the skipped property adds nothing";
    collector->Destroy();
}

} // namespace
