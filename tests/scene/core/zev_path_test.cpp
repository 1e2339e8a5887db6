/*
 * Checks the path helpers with tables of inputs and expected results, followed by cases that need
 * the real file system or environment. Results use forward slashes whichever separator came in,
 * and drive and share paths are understood on a POSIX system too. The tests for full paths,
 * temporary files and the application folder compare with what the system itself reports. The
 * temporary folder setting is shared by later calls, so the test that changes it ends by clearing
 * it.
 */
#include "scene/core/zev_path.h"

#include "tests/scene/core/scratch_folder.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

// Copies into a std::string, so the comparison is by content and does not depend on a temporary
// ZevString.
std::string Str(const ZevString& text) { return std::string(text.Buffer()); }

// Gives empty text when getcwd fails; the full path test asserts that this did not happen.
std::string WorkingFolder()
{
    char buffer[PATH_MAX];
    return getcwd(buffer, sizeof(buffer)) ? std::string(buffer) : std::string();
}

TEST(ZevPathTest, Normalize)
{
    struct Case {
        const char* path;
        const char* expected;
    };
    // A parent step cancels the name before it. In "../a/../../b" the a is cancelled and both
    // leading steps stay, giving "../../b". An absolute path has nothing above its root, so
    // climbing past it yields empty text, while a relative one keeps the extra steps.
    const Case cases[] = {
        {"C:/a/./b/../c/", "C:/a/c"},
        {"C:\\a\\.\\b\\..\\c\\", "C:/a/c"},
        {"//srv/share/x", "//srv/share/x"},
        {"\\\\srv\\share\\x", "//srv/share/x"},
        {"../a/../../b", "../../b"},
        {"a/b/../../..", ".."},
        {"a//b///c/", "a/b/c"},
        {"/x/y", "/x/y"},
        {"/x/./z/../y/", "/x/y"},
        {"/", "/"},
        {"/./", "/"},
        {"/x/../..", ""},
        {"C:\\..\\x", ""},
        {"//srv/../..", ""},
        {"C:", "C:/"},
        {"./", ""},
        {"", ""},
        // A single leading backslash does not make a path absolute.
        {"\\x\\y", "x/y"},
        // ':' is an ordinary character in a POSIX path.
        {"/home/u/a:b/../c", "/home/u/c"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Str(ZevPathUtils::Normalize(c.path)), c.expected) << c.path;
    // Null is accepted and treated like empty text.
    EXPECT_EQ(Str(ZevPathUtils::Normalize(nullptr)), "");
}

TEST(ZevPathTest, RelativeAndRoot)
{
    struct Case {
        const char* path;
        bool relative;
        const char* root;
    };
    // Roots come back in capitals with forward slashes, so two spellings of a drive or share
    // compare equal. A server without a share has no root yet is still not relative, so an empty
    // root does not prove a path relative.
    const Case cases[] = {
        {"a/b", true, ""},
        {"", true, ""},
        {"\\a", true, ""},
        {"/home/u", false, "/"},
        {"/a:b", false, "/"},
        {"c:\\x", false, "C:"},
        {"C:x", false, "C:"},
        {"\\\\srv\\share\\dir\\f", false, "//SRV/SHARE"},
        {"//srv/share/dir", false, "//SRV/SHARE"},
        {"\\\\srv\\share", false, "//SRV/SHARE"},
        {"\\\\srv", false, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ZevPathUtils::IsRelative(c.path), c.relative) << c.path;
        EXPECT_EQ(Str(ZevPathUtils::GetRoot(c.path)), c.root) << c.path;
    }
    // Null is not relative although empty text is, so callers cannot treat the two alike here.
    EXPECT_FALSE(ZevPathUtils::IsRelative(nullptr));
}

TEST(ZevPathTest, FolderFileAndExtension)
{
    struct Case {
        const char* path;
        const char* folder;
        const char* file;
        const char* fileWithoutExtension;
        const char* extension;
    };
    // Only the last dot of the file name counts: "m.tar.gz" has extension "gz", and the dot in
    // "dir.x" is ignored. A name starting with its only dot is all extension, leaving nothing in
    // front of it. Folders come back without a closing separator.
    const Case cases[] = {
        // Both separators split, whichever comes last.
        {"a/b\\c", "a/b", "c", "c", ""},
        {"a\\b/c.txt", "a/b", "c.txt", "c", "txt"},
        {"dir.x/file", "dir.x", "file", "file", ""},
        {".hidden", "", ".hidden", "", "hidden"},
        {"C:\\data\\m.tar.gz", "C:/data", "m.tar.gz", "m.tar", "gz"},
        {"/abs/model.obj", "/abs", "model.obj", "model", "obj"},
        {"noext", "", "noext", "noext", ""},
        {"folder/", "folder", "", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Str(ZevPathUtils::GetFolderName(c.path)), c.folder) << c.path;
        // The second argument decides whether the extension stays on the name.
        EXPECT_EQ(Str(ZevPathUtils::GetFileName(c.path, true)), c.file) << c.path;
        EXPECT_EQ(Str(ZevPathUtils::GetFileName(c.path, false)), c.fileWithoutExtension) << c.path;
        EXPECT_EQ(Str(ZevPathUtils::GetExtension(c.path)), c.extension) << c.path;
    }
}

TEST(ZevPathTest, ChangeExtension)
{
    struct Case {
        const char* path;
        const char* extension;
        const char* expected;
    };
    // The new extension is given with its dot. Empty text removes the old one together with its
    // dot, so "m.obj" becomes "m".
    const Case cases[] = {
        {"dir/model.obj", ".zev", "dir/model.zev"},
        {"dir/model", ".zev", "dir/model.zev"},
        {"dir\\m.obj", ".zev", "dir/m.zev"},
        // Only the name's own extension changes.
        {"a.gz.b.gz", ".zev", "a.gz.b.zev"},
        {"a.obj/a.obj", ".zev", "a.obj/a.zev"},
        {"m.zev", ".zev", "m.zev"},
        {"m.obj", "", "m"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Str(ZevPathUtils::ChangeExtension(c.path, c.extension)), c.expected) << c.path;
}

TEST(ZevPathTest, Join)
{
    struct Case {
        const char* root;
        const char* path;
        bool normalize;
        const char* expected;
    };
    // Separators are unified even without normalizing, but dot steps are resolved only with it. A
    // path that is already absolute replaces the root, and a root ending in a separator does not
    // get a second one.
    const Case cases[] = {
        {"C:\\data", "tex\\a.png", false, "C:/data/tex/a.png"},
        {"C:\\data\\", "./tex/../a.png", false, "C:/data/./tex/../a.png"},
        {"C:\\data\\", "./tex/../a.png", true, "C:/data/a.png"},
        // An empty root must not turn the path into an absolute one.
        {"", "a.png", false, "a.png"},
        {"", "a.png", true, "a.png"},
        {"any", "D:\\b.png", false, "D:/b.png"},
        {"/root", "/abs/x", true, "/abs/x"},
        {"/root/", "x", false, "/root/x"},
        {"rel", "../x", true, "x"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Str(ZevPathUtils::Join(c.root, c.path, c.normalize)), c.expected)
            << c.root << " + " << c.path << " normalize " << c.normalize;
}

TEST(ZevPathTest, RelativePath)
{
    struct Case {
        const char* from;
        const char* to;
        const char* expected;
    };
    // The last name in from is taken as a file and dropped. From "/p/q/r/scene.zev" the base is
    // "/p/q/r", so reaching "/p/a.png" takes two steps up. With different roots no relative path
    // exists, and the full target comes back.
    const Case cases[] = {
        {"C:\\p\\scene.zev", "C:\\p\\tex\\a.png", "tex/a.png"},
        {"C:\\p\\scene.zev", "D:\\tex\\a.png", "D:/tex/a.png"},
        // Drive and share paths ignore case, POSIX paths do not.
        {"c:\\P\\scene.zev", "C:\\p\\tex\\a.png", "tex/a.png"},
        {"//srv/share/a/s.zev", "\\\\SRV\\SHARE\\b\\t.png", "../b/t.png"},
        {"/p/Tex/scene.zev", "/p/tex/a.png", "../tex/a.png"},
        {"/p/q/r/scene.zev", "/p/a.png", "../../a.png"},
        // A folder is the base only when it ends with a separator.
        {"/p/", "/p/a.png", "a.png"},
        {"/p", "/p/a.png", "p/a.png"},
        {"/p/scene.zev", "C:\\x.png", "C:/x.png"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Str(ZevPathUtils::GetRelativePath(c.from, c.to)), c.expected) << c.from << " -> " << c.to;
}

TEST(ZevPathTest, RelativeFilePath)
{
    struct Case {
        const char* base;
        const char* file;
        const char* expected;
    };
    // The folder of the base file is the starting point, and parent steps inside the file path are
    // resolved before comparing.
    const Case cases[] = {
        {"/p/scene.zev", "/p/tex/a.png", "tex/a.png"},
        {"/p/q/scene.zev", "/p/a.png", "../a.png"},
        {"/p/scene.zev", "/p/a.png", "a.png"},
        {"C:\\p\\scene.zev", "C:\\p\\tex\\..\\b.png", "b.png"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Str(ZevPathUtils::GetRelativeFilePath(c.base, c.file)), c.expected) << c.base << " " << c.file;

    // A file without folder lies in the working folder.
    const std::string base = WorkingFolder() + "/sub/scene.zev";
    // The base lies in "sub" below the working folder and the bare name in the working folder
    // itself, hence one step up.
    EXPECT_EQ(Str(ZevPathUtils::GetRelativeFilePath(base.c_str(), "a.png")), "../a.png");
}

TEST(ZevPathTest, FullPathUsesTheWorkingFolderForRelativePathsOnly)
{
    const std::string cwd = WorkingFolder();
    // With an empty folder the comparisons below would test the wrong text, so the test stops
    // here.
    ASSERT_FALSE(cwd.empty());
    EXPECT_EQ(Str(ZevPathUtils::GetFullPath("x/../y")), cwd + "/y");
    EXPECT_EQ(Str(ZevPathUtils::GetFullPath("/a/./b/")), "/a/b");
    // A drive path counts as absolute even on a POSIX system, so the working folder must not be
    // put in front of it.
    EXPECT_EQ(Str(ZevPathUtils::GetFullPath("C:\\a\\..\\b")), "C:/b");
    EXPECT_EQ(Str(ZevPathUtils::GetFullPath(nullptr)), "");
    EXPECT_EQ(Str(ZevPathUtils::GetCurrentFolder()), cwd);
}

TEST(ZevPathTest, SplitPartsCutsTheTextInPlace)
{
    // This has to be a writable array, because the split ends each part inside it. The parts point
    // into this buffer and are valid only as long as it is.
    char text[] = "a/b\\c/d";
    ZevArray<char*> parts;
    // The three separators leave "a" in the text itself and put three parts in the array. The
    // result is 2, so it must not be read as the number of parts stored.
    EXPECT_EQ(ZevPathUtils::SplitParts(text, parts), 2);
    ASSERT_EQ(parts.GetCount(), 3);
    EXPECT_STREQ(text, "a");
    EXPECT_STREQ(parts[0], "b");
    EXPECT_STREQ(parts[1], "c");
    EXPECT_STREQ(parts[2], "d");
}

TEST(ZevPathTest, TemporaryFolderOverride)
{
    // One text has exactly the permitted length and one is a character longer, to test both sides
    // of the limit.
    const std::string longest(ZevPathUtils::kMaxTemporaryFolderLength, 'a');
    const std::string tooLong(ZevPathUtils::kMaxTemporaryFolderLength + 1, 'b');

    EXPECT_TRUE(ZevPathUtils::SetTemporaryFolder("/first/"));
    // A refused folder must leave the earlier setting in force, which the next line reads back
    // unchanged.
    EXPECT_FALSE(ZevPathUtils::SetTemporaryFolder(tooLong.c_str()));
    EXPECT_EQ(Str(ZevPathUtils::GetTemporaryFolder()), "/first/");
    EXPECT_TRUE(ZevPathUtils::SetTemporaryFolder(longest.c_str()));
    EXPECT_EQ(Str(ZevPathUtils::GetTemporaryFolder()), longest);

    // Null drops the override and brings back the platform's folder. It also keeps the setting
    // from reaching later tests.
    EXPECT_TRUE(ZevPathUtils::SetTemporaryFolder(nullptr));
    const std::string platformFolder = Str(ZevPathUtils::GetTemporaryFolder());
    ASSERT_FALSE(platformFolder.empty());
    EXPECT_EQ(platformFolder.back(), '/');
    EXPECT_NE(platformFolder, longest);
}

TEST(ZevPathTest, TemporaryFileNamesAreReservedPrivately)
{
    ScratchFolder scratch;
    ASSERT_FALSE(scratch.Path().empty());
    const std::string folder = scratch.Path().string();

    // Both calls use the same folder and prefix. The names must differ because the first file
    // already exists when the second is asked for.
    const ZevString first = ZevPathUtils::GetTemporaryFileName(folder.c_str(), "abc");
    const ZevString second = ZevPathUtils::GetTemporaryFileName(folder.c_str(), "abc");
    ASSERT_FALSE(first.IsEmpty());
    EXPECT_NE(Str(first), Str(second));
    EXPECT_EQ(Str(ZevPathUtils::GetFolderName(first)), folder);
    // Searching backwards from position 0 can match only at the start, so this tests that the name
    // begins with the prefix.
    EXPECT_EQ(Str(ZevPathUtils::GetFileName(first)).rfind("abc", 0), 0u);
    const auto status = std::filesystem::status(first.Buffer());
    EXPECT_EQ(status.type(), std::filesystem::file_type::regular);
    // The mask keeps the plain permission bits, and exactly read and write for the owner may be
    // set.
    EXPECT_EQ(status.permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    // The prefix cannot steer the file out of its folder.
    EXPECT_TRUE(ZevPathUtils::GetTemporaryFileName(folder.c_str(), "../x").IsEmpty());
    // A missing folder is not created; the call fails with an empty name.
    EXPECT_TRUE(ZevPathUtils::GetTemporaryFileName((folder + "/missing").c_str(), "x").IsEmpty());
}

TEST(ZevPathTest, EnvironmentAndApplicationFolder)
{
    // The last argument lets setenv replace a value already present in the environment.
    ASSERT_EQ(setenv("ZEV_PATH_TEST_VALUE", "some value", 1), 0);
    EXPECT_EQ(Str(ZevPathUtils::GetEnvironmentValue("ZEV_PATH_TEST_VALUE")), "some value");
    unsetenv("ZEV_PATH_TEST_VALUE");
    // An unset variable reads as empty text, so the result cannot tell it from one set to nothing.
    EXPECT_EQ(Str(ZevPathUtils::GetEnvironmentValue("ZEV_PATH_TEST_VALUE")), "");
    EXPECT_EQ(Str(ZevPathUtils::GetEnvironmentValue(nullptr)), "");

    // On Linux this link names the running program. The parent path has no closing separator, so
    // one is added to match the form the function returns.
    const std::string expected = std::filesystem::read_symlink("/proc/self/exe").parent_path().string() + "/";
    EXPECT_EQ(Str(ZevPathUtils::GetApplicationFolder()), expected);
}

} // namespace
