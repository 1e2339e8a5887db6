// The external-reference resolver on its own: URL lists, search folders and
// the file lookups in a scratch tree. Document folders are tested where the
// documents are (tests/scene/startup).

#include "scratch_folder.h"

#include "scene/core/zev_external_ref_resolver.h"
#include "scene/core/zev_path.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

// assets/tex/wood.png, assets/flat.png, outside.png beside assets/.
class ResolverTree : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs on a tree
        // that was not built.
        ASSERT_FALSE(scratch.Path().empty());
        fs::create_directories(scratch.Path() / "assets" / "tex");
        ScratchFolder::WriteFile(scratch.Sub("assets/tex/wood.png"), "w");
        ScratchFolder::WriteFile(scratch.Sub("assets/flat.png"), "f");
        ScratchFolder::WriteFile(scratch.Sub("outside.png"), "o");
        // Kept without a trailing slash; tests that want one add it themselves.
        assets = scratch.Sub("assets");
    }

    // Expected paths pass through the same normalization as the resolver's results, so they can be
    // compared as plain strings.
    ZevString Normalized(const std::string& path) const { return ZevPathUtils::Normalize(path.c_str()); }

    ScratchFolder scratch;
    std::string assets;
    // Each test gets a new fixture and therefore starts with no search folders registered.
    ZevExternalRefResolver resolver;
};

TEST(ZevExternalRefResolverUrls, CountsTheNonEmptyPiecesBetweenBars)
{
    const struct {
        const char* urls;
        int count;
    } cases[] = {
        {"a.png|sub/b.png", 2}, {"", 0}, {"a.png", 1}, {"|a||b|", 2}, {"|", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ZevExternalRefResolver::GetUrlCount(ZevString(c.urls)), c.count) << c.urls;
}

TEST(ZevExternalRefResolverFolders, AddingUnderAnExistingNameReplacesInPlace)
{
    ZevExternalRefResolver resolver;
    EXPECT_TRUE(resolver.AddSearchFolder("first", "/one/./a"));
    EXPECT_TRUE(resolver.AddSearchFolder("second", "png", "/two"));
    // The name is already in slot 0, so the folder there changes and the count stays at 2. The
    // stored path is normalized: "/three/x/.." becomes "/three".
    EXPECT_TRUE(resolver.AddSearchFolder("first", "/three/x/.."));
    EXPECT_EQ(resolver.GetSearchFolderCount(), 2);
    EXPECT_STREQ(resolver.GetSearchFolderName(0), "first");
    EXPECT_STREQ(resolver.GetSearchFolderUrl(0), "/three");
    // The folder is the last argument in the three-argument form as well.
    EXPECT_STREQ(resolver.GetSearchFolderUrl("second"), "/two");
    // An index equal to the count, a negative index and an unknown name all give null instead of
    // failing.
    EXPECT_EQ(resolver.GetSearchFolderName(2), nullptr);
    EXPECT_EQ(resolver.GetSearchFolderName(-1), nullptr);
    EXPECT_EQ(resolver.GetSearchFolderUrl("third"), nullptr);
    // Names are compared exactly.
    EXPECT_FALSE(resolver.RemoveSearchFolder("FIRST"));
    EXPECT_TRUE(resolver.RemoveSearchFolder("first"));
    EXPECT_FALSE(resolver.RemoveSearchFolder("first"));
    // Removal closes the gap, so the entry that was at index 1 is now at 0. Indexes held across a
    // removal go stale.
    EXPECT_STREQ(resolver.GetSearchFolderName(0), "second");
    EXPECT_FALSE(resolver.AddSearchFolder(nullptr, "/x"));
    EXPECT_FALSE(resolver.AddSearchFolder("x", nullptr));
    EXPECT_TRUE(resolver.RemoveAllSearchFolders());
    EXPECT_EQ(resolver.GetSearchFolderCount(), 0);
}

// AddFolder and ClearFolders work on the same list as the search-folder calls, as the lookup and
// the count show. AddFolder also turns away empty strings.
TEST(ZevExternalRefResolverFolders, TheOlderNamesRefuseEmptyNamesAndFolders)
{
    ZevExternalRefResolver resolver;
    EXPECT_FALSE(resolver.AddFolder("", "/x"));
    EXPECT_FALSE(resolver.AddFolder("x", ""));
    EXPECT_TRUE(resolver.AddFolder("Implementation Path", "/x"));
    EXPECT_STREQ(resolver.GetSearchFolderUrl("Implementation Path"), "/x");
    resolver.ClearFolders();
    EXPECT_EQ(resolver.GetSearchFolderCount(), 0);
}

TEST_F(ResolverTree, ARelativeUrlIsFoundBelowASearchFolder)
{
    ZevString out;
    // Failure still writes the output, so callers must go by the return value and not by whether
    // the string is empty.
    EXPECT_FALSE(resolver.ResolveUrl("tex/wood.png", out));
    EXPECT_EQ(out, "tex/wood.png") << "the name itself when nothing is registered";
    // A registered folder that does not exist is passed over, and the search goes on to the next
    // one.
    resolver.AddSearchFolder("nowhere", scratch.Sub("missing").c_str());
    resolver.AddSearchFolder("assets", (assets + "/").c_str());
    // Neither the trailing slash of the folder nor the "./" in the URL survives in the result,
    // which is normalized as a whole.
    EXPECT_TRUE(resolver.ResolveUrl("tex/./wood.png", out));
    EXPECT_EQ(out, Normalized(assets + "/tex/wood.png"));
}

TEST_F(ResolverTree, OnlyTheFileNameIsFoundByTheRetry)
{
    resolver.AddSearchFolder("assets", assets.c_str());
    ZevString out;
    // The full path does not exist below assets/, so the lookup is tried again with the bare name
    // flat.png. The folder part of the URL is lost in that second try.
    EXPECT_TRUE(resolver.ResolveUrl("elsewhere/deep/flat.png", out));
    EXPECT_EQ(out, Normalized(assets + "/flat.png"));
    EXPECT_FALSE(resolver.ResolveUrl("elsewhere/none.png", out));
    EXPECT_EQ(out, "elsewhere/none.png");
}

TEST_F(ResolverTree, DotDotNeverLeavesTheSearchFolder)
{
    resolver.AddSearchFolder("assets", assets.c_str());
    ZevString out;
    // outside.png lies beside assets/, and only the climb would reach it.
    EXPECT_FALSE(resolver.ResolveUrl("../outside.png", out));
    // The climb is judged over the whole path: one step down and two up ends outside the folder,
    // although the path starts inside it.
    EXPECT_FALSE(resolver.ResolveUrl("tex/../../outside.png", out));
    EXPECT_FALSE(resolver.ResolveUrl("..", out));
    // A ".." that stays below the folder is fine.
    EXPECT_TRUE(resolver.ResolveUrl("tex/../flat.png", out));
    EXPECT_EQ(out, Normalized(assets + "/flat.png"));
    ZevString found;
    // Prefix searches keep the same limit. Without it, "../outside" with extension png would match
    // the file beside assets/.
    EXPECT_FALSE(resolver.FindFirstMatchingFile("../outside", "png", nullptr, found));
    EXPECT_FALSE(ZevExternalRefResolver::FindFileInFolder(assets.c_str(), "tex/../../out", nullptr, found));
}

TEST_F(ResolverTree, EmptyAndAbsoluteNames)
{
    resolver.AddSearchFolder("assets", assets.c_str());
    // The old content makes it visible that an empty URL clears the output, unlike a failed
    // lookup, which writes the name back.
    ZevString out("previous");
    EXPECT_FALSE(resolver.ResolveUrl("", out));
    EXPECT_TRUE(out.IsEmpty());
    out = "previous";
    EXPECT_FALSE(resolver.GetResolvedUrl("", nullptr, out));
    EXPECT_TRUE(out.IsEmpty());
    EXPECT_FALSE(resolver.GetResolvedUrl(nullptr, nullptr, out));
    EXPECT_FALSE(resolver.ResolveUrl(nullptr, out));

    const std::string absolute = scratch.Sub("outside.png");
    // The file lies outside the only search folder, so an absolute path is checked directly and
    // needs no registered folder. The "/./" is normalized away.
    EXPECT_TRUE(resolver.ResolveUrl((scratch.Path().string() + "/./outside.png").c_str(), out));
    EXPECT_EQ(out, Normalized(absolute));
    EXPECT_TRUE(resolver.GetResolvedUrl(absolute.c_str(), nullptr, out));
    EXPECT_EQ(out, absolute.c_str());
    // A flat.png does exist in assets/, but an absolute path gets no second try by bare name. The
    // output holds the path as it was given.
    const std::string gone = scratch.Sub("gone/flat.png");
    EXPECT_FALSE(resolver.GetResolvedUrl(gone.c_str(), nullptr, out));
    EXPECT_EQ(out, gone.c_str());
}

TEST_F(ResolverTree, FirstMatchingFileComparesPrefixAndExtensionIgnoringCase)
{
    fs::create_directories(scratch.Path() / "lib" / "wood");
    // This folder would fit both the prefix and the extension, so it catches a search that forgets
    // to test for regular files.
    fs::create_directories(scratch.Path() / "lib" / "woodland.png");
    ScratchFolder::WriteFile(scratch.Sub("lib/Wood_01.png"), "1");
    ScratchFolder::WriteFile(scratch.Sub("lib/wood.txt"), "t");
    resolver.AddSearchFolder("lib", scratch.Sub("lib").c_str());
    ZevString out;
    // The extension may come with or without its dot and in either case. The result keeps the
    // spelling found on disk, Wood_01.png.
    ASSERT_TRUE(resolver.FindFirstMatchingFile("wood", ".PNG", nullptr, out));
    EXPECT_EQ(out, Normalized(scratch.Sub("lib/Wood_01.png")));
    EXPECT_TRUE(resolver.FindFirstMatchingFile("WOOD", "txt", nullptr, out));
    EXPECT_EQ(out, Normalized(scratch.Sub("lib/wood.txt")));
    // Folders never match, whatever their names.
    EXPECT_FALSE(resolver.FindFirstMatchingFile("woodl", nullptr, nullptr, out));
    EXPECT_FALSE(resolver.FindFirstMatchingFile("wood", "jpg", nullptr, out));
    EXPECT_FALSE(resolver.FindFirstMatchingFile(nullptr, "png", nullptr, out));
    // A folder part in the prefix is searched below the folder.
    EXPECT_FALSE(resolver.FindFirstMatchingFile("../assets/tex/wo", "png", nullptr, out)) << "no climb out of lib/";
    // The lib folder stays registered and has no assets/tex below it, so the match must come from
    // this second folder.
    resolver.AddSearchFolder("root", scratch.Path().c_str());
    EXPECT_TRUE(resolver.FindFirstMatchingFile("assets/tex/wo", "png", nullptr, out));
    EXPECT_EQ(out, Normalized(assets + "/tex/wood.png"));
    // An absolute prefix names its folder itself.
    EXPECT_TRUE(resolver.FindFirstMatchingFile((assets + "/FL").c_str(), nullptr, nullptr, out));
    EXPECT_EQ(out, Normalized(assets + "/flat.png"));
}

TEST(ZevExternalRefResolverPaths, RelativeUrlsAreMadeAgainstTheFolderItself)
{
    // The base counts as a folder even without a trailing slash. If its last piece were taken for
    // a file name, the result would be "b/tex/x.png".
    EXPECT_EQ(ZevExternalRefResolver::MakeRelativeUrl("/a/b", "/a/b/tex/x.png"), "tex/x.png");
    EXPECT_EQ(ZevExternalRefResolver::MakeRelativeUrl("/a/b/", "/a/c/x.png"), "../c/x.png");
    // Empty and null URLs count as not existing, so callers need no check of their own.
    EXPECT_FALSE(ZevExternalRefResolver::UrlExists(""));
    EXPECT_FALSE(ZevExternalRefResolver::UrlExists(nullptr));
}

} // namespace
