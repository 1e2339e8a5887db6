// The manager's external-reference resolver with real documents: the
// folders a scene's document info names, URLs of an object's property, and
// the order folders are tried in.

#include "manager_test_support.h"

#include "scene/core/zev_data_type.h"
#include "scene/core/zev_external_ref_resolver.h"
#include "scene/core/zev_path.h"
#include "scene/core/zev_property.h"
#include "scene/model/zev_document_info.h"
#include "scene/model/zev_scene.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// project/scene.zev's folders in a scratch tree, and a search folder
// assets/ beside it.
class ResolverDocumentsTest : public ManagerTest {
protected:
    // The base class comes first because the scene is created in its manager.
    void SetUp() override
    {
        ManagerTest::SetUp();
        // mkdtemp writes the final name over the X characters, so it needs a writable string, and
        // root can only be set afterwards.
        std::string pattern = (fs::temp_directory_path() / "zev_resolver_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern;
        // A document's media folder has the document's name with .fbm in place of the extension:
        // scene.zev goes with scene.fbm.
        fs::create_directories(root / "project" / "scene.fbm");
        fs::create_directories(root / "origin" / "source.fbm");
        fs::create_directories(root / "embedded");
        fs::create_directories(root / "assets" / "tex");
        scene = ZevScene::Create(manager, "scene");
        ZevDocumentInfo* info = scene->GetDocumentInfo();
        // Neither document is ever written to disk; only the folders named by their paths matter.
        info->DocumentUrl.Set(ZevString(Path("project/scene.zev").c_str()));
        info->SrcDocumentUrl.Set(ZevString(Path("origin/source.zev").c_str()));
    }
    void TearDown() override
    {
        // Taking an error code keeps a failed removal from throwing and skipping the base class's
        // tear-down.
        std::error_code ignored;
        fs::remove_all(root, ignored);
        ManagerTest::TearDown();
    }

    std::string Path(const std::string& relative) const { return (root / relative).string(); }
    // The temporary stream closes at the end of the statement, so the file is there for the next
    // lookup. The folder must exist already, or no file is made and nothing reports it.
    void Touch(const std::string& relative) const { std::ofstream(root / relative) << relative; }
    ZevExternalRefResolver& Resolver() { return manager->GetExternalRefResolver(); }

    fs::path root;
    ZevScene* scene = nullptr;
};

TEST_F(ResolverDocumentsTest, TheDocumentInfoNamesFiveFolders)
{
    // False asks for the folder that holds the document, true for the media folder beside it.
    // Results end in a slash.
    EXPECT_EQ(ZevExternalRefResolver::GetDocumentFolder(scene, false), (Path("project") + "/").c_str());
    EXPECT_EQ(ZevExternalRefResolver::GetDocumentFolder(scene, true), (Path("project/scene.fbm") + "/").c_str());
    EXPECT_EQ(ZevExternalRefResolver::GetSourceDocumentFolder(scene, false), (Path("origin") + "/").c_str());
    EXPECT_EQ(ZevExternalRefResolver::GetSourceDocumentFolder(scene, true), (Path("origin/source.fbm") + "/").c_str());
    EXPECT_EQ(ZevExternalRefResolver::GetEmbeddedMediaFolder(scene), "");
    // The extra "/./" shows that the URL is normalized: the result is the plain folder with one
    // slash at its end.
    scene->GetDocumentInfo()->DocumentEmbeddedUrl.Set(ZevString((Path("embedded") + "/./").c_str()));
    EXPECT_EQ(ZevExternalRefResolver::GetEmbeddedMediaFolder(scene), (Path("embedded") + "/").c_str());
    // No document, or no URL, names no folder (never the working folder).
    EXPECT_EQ(ZevExternalRefResolver::GetDocumentFolder(nullptr, false), "");
    scene->GetDocumentInfo()->DocumentUrl.Set(ZevString(""));
    EXPECT_EQ(ZevExternalRefResolver::GetDocumentFolder(scene, false), "");
    EXPECT_EQ(ZevExternalRefResolver::GetDocumentFolder(scene, true), "");
}

TEST_F(ResolverDocumentsTest, RelativeUrlsTryTheDocumentFoldersInOrder)
{
    ZevString out;
    // Files are added from the last folder tried to the first, and earlier ones stay, so every new
    // file must win over all before it. Read backwards, this gives the order: embedded, project,
    // scene.fbm, origin, source.fbm.
    Touch("origin/source.fbm/a.png");
    ASSERT_TRUE(Resolver().GetResolvedUrl("a.png", scene, out));
    EXPECT_EQ(ZevPathUtils::Normalize(out), ZevPathUtils::Normalize(Path("origin/source.fbm/a.png").c_str()));
    Touch("origin/a.png");
    ASSERT_TRUE(Resolver().GetResolvedUrl("a.png", scene, out));
    EXPECT_EQ(ZevPathUtils::Normalize(out), ZevPathUtils::Normalize(Path("origin/a.png").c_str()));
    Touch("project/scene.fbm/a.png");
    ASSERT_TRUE(Resolver().GetResolvedUrl("a.png", scene, out));
    EXPECT_EQ(ZevPathUtils::Normalize(out), ZevPathUtils::Normalize(Path("project/scene.fbm/a.png").c_str()));
    Touch("project/a.png");
    ASSERT_TRUE(Resolver().GetResolvedUrl("a.png", scene, out));
    EXPECT_EQ(ZevPathUtils::Normalize(out), ZevPathUtils::Normalize(Path("project/a.png").c_str()));
    Touch("embedded/a.png");
    // The file alone is not enough; the embedded folder joins the search once the document info
    // names it.
    scene->GetDocumentInfo()->DocumentEmbeddedUrl.Set(ZevString(Path("embedded").c_str()));
    ASSERT_TRUE(Resolver().GetResolvedUrl("a.png", scene, out));
    EXPECT_EQ(ZevPathUtils::Normalize(out), ZevPathUtils::Normalize(Path("embedded/a.png").c_str()));
    // Then the search folders.
    Touch("assets/b.png");
    // The file exists, but no folder of the document holds it, so it stays unfound until assets is
    // added as a search folder.
    EXPECT_FALSE(Resolver().GetResolvedUrl("b.png", scene, out));
    Resolver().AddSearchFolder("assets", Path("assets").c_str());
    EXPECT_TRUE(Resolver().GetResolvedUrl("b.png", scene, out));
    EXPECT_EQ(out, ZevPathUtils::Normalize(Path("assets/b.png").c_str()));
}

TEST_F(ResolverDocumentsTest, AMissingAbsolutePathIsFoundRelativeToTheDocumentFolder)
{
    Touch("assets/tex/wood.png");
    Resolver().AddSearchFolder("assets", Path("assets").c_str());
    // Where the file was when the scene was written.
    const std::string stale = Path("project/tex/wood.png");
    ZevString out;
    // The stale path lies below the document's folder project/, which leaves tex/wood.png; that
    // remainder is then tried in the search folder and gives assets/tex/wood.png.
    ASSERT_TRUE(Resolver().GetResolvedUrl(stale.c_str(), scene, out));
    EXPECT_EQ(out, ZevPathUtils::Normalize(Path("assets/tex/wood.png").c_str()));
    // Without a document only the path itself counts.
    EXPECT_FALSE(Resolver().GetResolvedUrl(stale.c_str(), nullptr, out));
    // A failed lookup still writes the output: it holds the URL that was asked for.
    EXPECT_EQ(out, stale.c_str());
}

TEST_F(ResolverDocumentsTest, UrlsOfAPropertyResolveForTheOwnersDocument)
{
    ZevObject* holder = ZevObject::Create(manager, "holder");
    // Connects the property's owner to the scene; the lookups by property below pass no document
    // and find it through the owner.
    ASSERT_TRUE(scene->ConnectMember(holder));
    ZevProperty url = ZevProperty::Create(holder, ZevGetBuiltInDataType(ZevBuiltInDataType::XRefUrl), "Url");
    // One string holds several URLs separated by "|". Index 1 comes back normalized as sub/b.png,
    // while index 2 is past the end and yields an empty string that does not count as relative.
    url.Set(ZevString("a.png|sub/./b.png"));
    EXPECT_EQ(ZevExternalRefResolver::GetUrlCount(url), 2);
    EXPECT_EQ(ZevExternalRefResolver::GetUrl(url, 1), "sub/b.png");
    EXPECT_EQ(ZevExternalRefResolver::GetUrl(url, 2), "");
    EXPECT_TRUE(ZevExternalRefResolver::IsRelativeUrl(url, 0));
    EXPECT_FALSE(ZevExternalRefResolver::IsRelativeUrl(url, 2));
    EXPECT_EQ(ZevExternalRefResolver::GetUrlCount(ZevProperty()), 0);

    fs::create_directories(root / "project" / "sub");
    Touch("project/sub/b.png");
    ZevString out;
    ASSERT_TRUE(Resolver().GetResolvedUrl(url, 1, out));
    EXPECT_EQ(ZevPathUtils::Normalize(out), ZevPathUtils::Normalize(Path("project/sub/b.png").c_str()));
    EXPECT_TRUE(Resolver().ResolveUrlOfProperty(url, 1, out));
    // No a.png was created, so the lookup fails and hands the URL back unchanged.
    EXPECT_FALSE(Resolver().GetResolvedUrl(url, 0, out));
    EXPECT_EQ(out, "a.png");

    // Replaces the whole list, so index 0 is now an absolute path.
    url.Set(ZevString(Path("project/sub/b.png").c_str()));
    EXPECT_FALSE(ZevExternalRefResolver::IsRelativeUrl(url, 0));
    holder->Destroy();
}

TEST_F(ResolverDocumentsTest, DocumentsLendTheirMediaFolderAsASearchFolder)
{
    EXPECT_FALSE(Resolver().AddDocumentSearchFolder(nullptr));
    ASSERT_TRUE(Resolver().AddDocumentSearchFolder(scene));
    // The folder is filed under the scene's name. Without an embedded folder it is the source
    // document's media folder, not project/scene.fbm, although that exists too.
    EXPECT_STREQ(Resolver().GetSearchFolderUrl("scene"), ZevPathUtils::Normalize(Path("origin/source.fbm").c_str()));
    scene->GetDocumentInfo()->DocumentEmbeddedUrl.Set(ZevString(Path("embedded").c_str()));
    // Adding the same document again replaces its entry, so the count stays 1; the embedded folder
    // now takes precedence.
    ASSERT_TRUE(Resolver().AddDocumentSearchFolder(scene));
    EXPECT_EQ(Resolver().GetSearchFolderCount(), 1);
    EXPECT_STREQ(Resolver().GetSearchFolderUrl("scene"), ZevPathUtils::Normalize(Path("embedded").c_str()));
    scene->GetDocumentInfo()->DocumentEmbeddedUrl.Set(ZevString(""));
    scene->GetDocumentInfo()->SrcDocumentUrl.Set(ZevString(""));
    // DocumentUrl is still set, yet with the other two URLs empty there is no folder to lend.
    EXPECT_FALSE(Resolver().AddDocumentSearchFolder(scene));
}

TEST_F(ResolverDocumentsTest, MatchingFilesAreLookedForInTheDocumentFoldersFirst)
{
    Touch("project/scene.fbm/Wood_01.png");
    Touch("assets/wood_02.png");
    Resolver().AddSearchFolder("assets", Path("assets").c_str());
    ZevString out;
    // "wood" with ".PNG" matches Wood_01.png, so neither the name nor the extension is compared by
    // case.
    ASSERT_TRUE(Resolver().FindFirstMatchingFile("wood", ".PNG", scene, out));
    EXPECT_EQ(out, ZevPathUtils::Normalize(Path("project/scene.fbm/Wood_01.png").c_str()));
    // Without a document its folders are left out, so the same request now ends at the file in the
    // search folder.
    ASSERT_TRUE(Resolver().FindFirstMatchingFile("wood", ".PNG", nullptr, out));
    EXPECT_EQ(out, ZevPathUtils::Normalize(Path("assets/wood_02.png").c_str()));
}

} // namespace
