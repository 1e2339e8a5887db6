/*
 * Exercises making, finding, deleting and listing folders on a real file system, with most of the
 * weight on symbolic links, ".." and paths that must be refused. Trees are built with
 * std::filesystem inside a ScratchFolder, handed to ZevPathUtils or ZevFolderIterator as text, and
 * checked again with std::filesystem. LinkedFolders supplies a layout in which reading ".." as
 * text and following the link first give different folders. The working folder belongs to the
 * whole process, so the test that changes it puts it back.
 */
#include "scene/core/zev_folder_iterator.h"
#include "scene/core/zev_path.h"

#include "tests/scene/core/scratch_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <map>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Gives an empty string when getcwd fails, for instance when the path does not fit in PATH_MAX
// bytes.
std::string WorkingFolder()
{
    char buffer[PATH_MAX];
    return getcwd(buffer, sizeof(buffer)) ? std::string(buffer) : std::string();
}

TEST(ZevFolderTest, CreateFolderMakesEveryLevelAndKeepsTheWorkingFolder)
{
    ScratchFolder scratch;
    const std::string before = WorkingFolder();
    const std::string deep = scratch.Sub("a/b/c");

    // None of the three levels exists yet, so a plain mkdir of the full path would fail here.
    EXPECT_TRUE(ZevPathUtils::CreateFolder(deep.c_str()));
    EXPECT_TRUE(fs::is_directory(deep));
    // Walking down with chdir would also create the levels, but would move relative paths for the
    // whole process.
    EXPECT_EQ(WorkingFolder(), before);
    EXPECT_TRUE(ZevPathUtils::FolderExists(deep.c_str()));

    // Backslashes separate too, and existing levels are fine.
    const std::string mixed = scratch.Path().string() + "\\a\\x/y";
    EXPECT_TRUE(ZevPathUtils::CreateFolder(mixed.c_str()));
    // Level "a" is left from the first call and x and y are new. Had the backslashes been taken as
    // part of a name, this path would be missing.
    EXPECT_TRUE(fs::is_directory(scratch.Sub("a/x/y")));
}

TEST(ZevFolderTest, CreateFolderResults)
{
    ScratchFolder scratch;
    const std::string file = scratch.Sub("file");
    ScratchFolder::WriteFile(file, "x");

    // Anything already at the path counts as done.
    EXPECT_TRUE(ZevPathUtils::CreateFolder(file.c_str()));
    // The file stays a file, so true from CreateFolder does not promise a folder; FolderExists
    // tells the two apart.
    EXPECT_TRUE(fs::is_regular_file(file));
    // A file in the way of a level cannot be passed.
    EXPECT_FALSE(ZevPathUtils::CreateFolder((file + "/below").c_str()));
    EXPECT_FALSE(ZevPathUtils::CreateFolder(""));
    EXPECT_FALSE(ZevPathUtils::CreateFolder(nullptr));
    // Drive paths have no meaning here and must not become folders named "C:".
    EXPECT_FALSE(ZevPathUtils::CreateFolder("C:\\zev_never_made"));
    EXPECT_FALSE(fs::exists("C:"));
}

TEST(ZevFolderTest, DeleteFolderRemovesTheTreeButNotWhatLinksPointTo)
{
    ScratchFolder scratch;
    // Lies beside the doomed tree and is reached from it through two links, one to a folder and
    // one to a file.
    const std::string outside = scratch.Sub("outside");
    fs::create_directories(outside + "/inner");
    ScratchFolder::WriteFile(outside + "/kept.txt", "keep");
    ScratchFolder::WriteFile(outside + "/inner/kept2.txt", "keep");

    const std::string doomed = scratch.Sub("doomed");
    fs::create_directories(doomed + "/sub/deeper");
    ScratchFolder::WriteFile(doomed + "/top.txt", "x");
    ScratchFolder::WriteFile(doomed + "/sub/deeper/leaf.txt", "x");
    // Sits one level down, so the rule for links has to hold during the descent and not just at
    // the top.
    fs::create_directory_symlink(outside, doomed + "/sub/link_to_folder");
    fs::create_symlink(outside + "/kept.txt", doomed + "/link_to_file");

    EXPECT_TRUE(ZevPathUtils::DeleteFolder(doomed.c_str()));
    // symlink_status does not follow links, so even a dangling link left at this path would count
    // as existing.
    EXPECT_FALSE(fs::exists(fs::symlink_status(doomed)));
    EXPECT_EQ(ScratchFolder::ReadFile(outside + "/kept.txt"), "keep");
    EXPECT_EQ(ScratchFolder::ReadFile(outside + "/inner/kept2.txt"), "keep");
}

TEST(ZevFolderTest, DeleteFolderRefusesALinkAndUnsafeTargets)
{
    ScratchFolder scratch;
    const std::string target = scratch.Sub("target");
    fs::create_directory(target);
    ScratchFolder::WriteFile(target + "/kept.txt", "keep");
    const std::string link = scratch.Sub("link");
    fs::create_directory_symlink(target, link);

    // Here the path itself is the link. It is refused outright: neither the link nor the folder
    // behind it is touched.
    EXPECT_FALSE(ZevPathUtils::DeleteFolder(link.c_str()));
    EXPECT_EQ(ScratchFolder::ReadFile(target + "/kept.txt"), "keep");
    EXPECT_TRUE(fs::is_symlink(link));

    EXPECT_FALSE(ZevPathUtils::DeleteFolder(nullptr));
    EXPECT_FALSE(ZevPathUtils::DeleteFolder("a"));
    // One character more than kMaxDeletePathLength.
    EXPECT_FALSE(ZevPathUtils::DeleteFolder(std::string(ZevPathUtils::kMaxDeletePathLength + 1, 'a').c_str()));
    EXPECT_FALSE(ZevPathUtils::DeleteFolder(scratch.Sub("missing").c_str()));
    // The working folder is never emptied by a path that normalizes to it.
    const std::string before = WorkingFolder();
    // From here on "./" names the target folder, whose kept.txt reveals a wrong deletion.
    ASSERT_EQ(chdir(target.c_str()), 0);
    EXPECT_FALSE(ZevPathUtils::DeleteFolder("./"));
    EXPECT_FALSE(ZevPathUtils::DeleteFolder("a/.."));
    // Goes back before scratch is destroyed, and so that later tests in this process start where
    // they expect.
    ASSERT_EQ(chdir(before.c_str()), 0);
    EXPECT_EQ(ScratchFolder::ReadFile(target + "/kept.txt"), "keep");
}

// scratch/link -> scratch/real/sub, so "link/.." is scratch/real for the
// system, while folding ".." in the text would give scratch itself.
class LinkedFolders {
public:
    // Both folders named keep hold a data.txt with a different text, so reading one back tells
    // which of the two a path reached.
    LinkedFolders()
    {
        fs::create_directories(scratch.Sub("real/sub"));
        fs::create_directories(scratch.Sub("real/keep"));
        ScratchFolder::WriteFile(scratch.Sub("real/keep/data.txt"), "behind the link");
        fs::create_directory(scratch.Sub("keep"));
        ScratchFolder::WriteFile(scratch.Sub("keep/data.txt"), "beside the link");
        fs::create_directory_symlink(scratch.Sub("real/sub"), scratch.Sub("link"));
    }
    // Public because the tests build their paths from it. As a member it is ready before the
    // constructor body fills it.
    ScratchFolder scratch;
};

TEST(ZevFolderTest, FolderOperationsResolveDotDotAfterFollowingLinksAsTheSystemDoes)
{
    LinkedFolders folders;
    const ScratchFolder& scratch = folders.scratch;

    // With scratch/keep gone, link/../keep exists only as real/keep, so folding the text first
    // would give false.
    fs::remove_all(scratch.Sub("keep"));
    EXPECT_TRUE(ZevPathUtils::FolderExists(scratch.Sub("link/../keep").c_str()));
    // Step by step: link/.. is real, sub is real/sub, the next .. is real again, and real/missing
    // does not exist.
    EXPECT_FALSE(ZevPathUtils::FolderExists(scratch.Sub("link/../sub/../missing").c_str()));
    // Put back so that the deletion below has a wrong folder it could hit.
    fs::create_directory(scratch.Sub("keep"));
    ScratchFolder::WriteFile(scratch.Sub("keep/data.txt"), "beside the link");

    // Has to create real/made/deeper; folding the text would create scratch/made/deeper, which the
    // check on "made" would catch.
    EXPECT_TRUE(ZevPathUtils::CreateFolder(scratch.Sub("link/../made/deeper").c_str()));
    EXPECT_TRUE(fs::is_directory(scratch.Sub("real/made/deeper")));
    EXPECT_FALSE(fs::exists(scratch.Sub("made")));

    EXPECT_TRUE(ZevPathUtils::DeleteFolder(scratch.Sub("link/../keep").c_str()));
    EXPECT_FALSE(fs::exists(scratch.Sub("real/keep")));
    EXPECT_EQ(ScratchFolder::ReadFile(scratch.Sub("keep/data.txt")), "beside the link");
}

TEST(ZevFolderTest, DeleteFolderRefusesPathsEndingInDotsAndLinksWithATrailingSlash)
{
    LinkedFolders folders;
    const ScratchFolder& scratch = folders.scratch;
    // Lies behind the link, so it would vanish if a path such as "link/" were followed and
    // emptied.
    ScratchFolder::WriteFile(scratch.Sub("real/sub/inside.txt"), "x");
    // A trailing slash or "/." makes the system follow the link to real/sub, so a check for a link
    // on the path as given would see a plain folder. The forms ending in ".." name the parent,
    // real, which holds both sub and keep.
    for (const char* path : {"link/", "link//", "link/.", "link/./", "real/keep/..", "real/keep/../", "link/.."}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(ZevPathUtils::DeleteFolder(scratch.Sub(path).c_str()));
        // Checked after each path, so SCOPED_TRACE names the form that did the damage.
        EXPECT_EQ(ScratchFolder::ReadFile(scratch.Sub("real/sub/inside.txt")), "x");
        EXPECT_EQ(ScratchFolder::ReadFile(scratch.Sub("real/keep/data.txt")), "behind the link");
        EXPECT_EQ(ScratchFolder::ReadFile(scratch.Sub("keep/data.txt")), "beside the link");
    }
    // A real folder named with a trailing separator is still deleted.
    EXPECT_TRUE(ZevPathUtils::DeleteFolder(scratch.Sub("real/keep/").c_str()));
    EXPECT_FALSE(fs::exists(scratch.Sub("real/keep")));
}

TEST(ZevFolderTest, IsFolderEmptyLooksAtEveryEntry)
{
    ScratchFolder scratch;
    const std::string folder = scratch.Sub("f");
    fs::create_directory(folder);
    // A new folder still lists "." and "..", which must not count as content.
    EXPECT_TRUE(ZevPathUtils::IsFolderEmpty(folder.c_str()));

    // With a single entry, whatever order the listing takes, it is examined.
    ScratchFolder::WriteFile(folder + "/only", "");
    EXPECT_FALSE(ZevPathUtils::IsFolderEmpty(folder.c_str()));
    // A missing folder counts as empty, so true does not prove that the folder exists.
    EXPECT_TRUE(ZevPathUtils::IsFolderEmpty(scratch.Sub("missing").c_str()));
}

TEST(ZevFolderTest, FolderExists)
{
    ScratchFolder scratch;
    ScratchFolder::WriteFile(scratch.Sub("file"), "");
    EXPECT_TRUE(ZevPathUtils::FolderExists(scratch.Path().c_str()));
    EXPECT_TRUE(ZevPathUtils::FolderExists((scratch.Path().string() + "/./").c_str()));
    EXPECT_TRUE(ZevPathUtils::FolderExists("./"));
    EXPECT_FALSE(ZevPathUtils::FolderExists(scratch.Sub("file").c_str()));
    EXPECT_FALSE(ZevPathUtils::FolderExists(scratch.Sub("missing").c_str()));
    // The empty path is not taken for the working folder, although "./" is.
    EXPECT_FALSE(ZevPathUtils::FolderExists(""));
}

TEST(ZevFolderIteratorTest, ListsMatchingEntries)
{
    ScratchFolder scratch;
    const std::string folder = scratch.Sub("plugins");
    fs::create_directories(folder + "/sub");
    ScratchFolder::WriteFile(folder + "/one.so", "");
    ScratchFolder::WriteFile(folder + "/two.so", "");
    ScratchFolder::WriteFile(folder + "/notes.txt", "");
    fs::create_directory_symlink(folder + "/sub", folder + "/linked");

    struct Seen {
        bool isFolder;
        std::string extension;
    };
    // Open already stands on the first match, so an entry is read before Next is called. The map
    // makes the result independent of listing order.
    auto list = [](const std::string& pattern) {
        std::map<std::string, Seen> seen;
        ZevFolderIterator iterator;
        for (bool more = iterator.Open(pattern.c_str()); more; more = iterator.Next())
            seen[iterator.GetEntryName()] = {iterator.IsFolder(), iterator.GetEntryExtension()};
        return seen;
    };

    const auto plugins = list(folder + "/*.so");
    ASSERT_EQ(plugins.size(), 2u);
    EXPECT_EQ(plugins.at("one.so").extension, "so");
    EXPECT_FALSE(plugins.at("two.so").isFolder);

    // A folder alone lists everything, "." and ".." included.
    const auto all = list(folder);
    // The seven are ".", "..", sub, linked, one.so, two.so and notes.txt.
    EXPECT_EQ(all.size(), 7u);
    EXPECT_TRUE(all.at("sub").isFolder);
    // A link to a folder is not reported as a folder, so a walk guided by IsFolder does not wander
    // through links.
    EXPECT_FALSE(all.at("linked").isFolder);
    EXPECT_TRUE(all.at(".").isFolder);
    EXPECT_EQ(all.at("notes.txt").extension, "txt");
    EXPECT_EQ(all.at("sub").extension, "");

    // The backslash separates folder and pattern, and "?" stands for one character: "t?o.*"
    // matches two.so and none of the others.
    EXPECT_EQ(list(folder + "\\t?o.*").size(), 1u);
}

TEST(ZevFolderIteratorTest, MissingFolderOrNoMatch)
{
    ScratchFolder scratch;
    ZevFolderIterator iterator;
    EXPECT_FALSE(iterator.Open(scratch.Sub("missing").c_str()));
    EXPECT_FALSE(iterator.IsValid());
    // The folder exists but nothing matches; the outcome is the same as for a missing folder.
    EXPECT_FALSE(iterator.Open((scratch.Path().string() + "/*.none").c_str()));
    EXPECT_FALSE(iterator.IsValid());
    // Calling Next after a failed Open is allowed and just gives false.
    EXPECT_FALSE(iterator.Next());

    // The same iterator opens again after two failures. Nothing was written to this folder, but
    // "." and ".." still give it entries.
    EXPECT_TRUE(iterator.Open(scratch.Path().c_str()));
    EXPECT_TRUE(iterator.IsValid());
    iterator.Close();
    EXPECT_FALSE(iterator.IsValid());
}

} // namespace
