/*
 * Checks how paths are normalised, split, joined and classified, and then the narrow-buffer
 * helpers and the directory calls. Most cases go from UTF-8 text through a wide string into a path
 * object and back to UTF-8, so expectations can be written as plain literals. The tables pass a
 * backslash as separator, and other cases rely on the default slash.
 */
#include "scene/formats/cache/cache_path.h"

#include "tests/support/scratch_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

std::string CachePathUtf8(const CacheWideString& text)
{
    // The result is built as a std::string before the local copy is destroyed, so it does not
    // depend on how long the text behind Utf8Text lives.
    CacheWideString copy(text);
    return copy.Utf8Text();
}

CacheWideString CachePathWide(const char* text)
{
    return CacheWideString(text, CacheWideString::kUtf8);
}

} // namespace

// The written examples use backslashes; the rules are the same with '/'.
TEST(CachePath, NormalisingAndSplittingTable)
{
    // Each row gives an input, its normalised path and the five parts split from that path. A ".."
    // removes the component before it only when something follows: "a\..\..\x" loses "a" to the
    // first ".." and keeps the second, while "a\b\.." stays whole. A "." counts as an ordinary
    // component, so it survives in "a\.\b" but is consumed in ".\..\x".
    struct Case {
        const char* input;
        const char* path;
        const char* drive;
        const char* directory;
        const char* fileName;
        const char* baseName;
        const char* extension;
    };
    const Case cases[] = {
        {"c:/dir//sub/../file.ext", "c:\\dir\\file.ext", "c:", "c:\\dir", "file.ext", "file", "ext"},
        {"\\\\server\\share\\dir\\file.txt", "\\\\server\\share\\dir\\file.txt", "\\\\server\\share",
         "\\\\server\\share\\dir", "file.txt", "file", "txt"},
        {"\\\\server\\share", "\\\\server\\share", "\\\\server\\share", "\\\\server\\share", "", "", ""},
        {"C:\\", "C:\\", "C:", "C:\\", "", "", ""},
        {"dir\\", "dir", "", "", "dir", "dir", ""},
        {"\\\\\\server", "\\\\server", "\\\\server", "\\\\server", "", "", ""},
        {"..\\..\\x", "..\\..\\x", "", "..\\..", "x", "x", ""},
        {"a\\..\\..\\x", "..\\x", "", "..", "x", "x", ""},
        {".\\..\\x", "..\\x", "", "..", "x", "x", ""},
        {"a\\.\\b", "a\\.\\b", "", "a\\.", "b", "b", ""},
        {"a\\b\\..", "a\\b\\..", "", "a\\b", "..", ".", ""},
        {"dir\\.xml", "dir\\.xml", "", "dir", ".xml", "", "xml"},
        {"name.", "name.", "", "", "name.", "name", ""},
        {"\\", "\\", "", "\\", "", "", ""},
        {"\\top", "\\top", "", "\\", "top", "top", ""},
        {"", "", "", "", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        // For a bare drive root or share the directory is the whole path and the file name is
        // empty. A trailing separator is kept for "C:\" but dropped from "dir\", which then counts
        // as a file name.
        const CachePath path(CachePathWide(c.input), u'\\');
        EXPECT_EQ(CachePathUtf8(path.GetPath()), c.path);
        EXPECT_EQ(CachePathUtf8(path.GetDrive()), c.drive);
        EXPECT_EQ(CachePathUtf8(path.GetDirectory()), c.directory);
        EXPECT_EQ(CachePathUtf8(path.GetFileName()), c.fileName);
        EXPECT_EQ(CachePathUtf8(path.GetBaseName()), c.baseName);
        // The last dot divides the name, even at either end: ".xml" has an empty base name,
        // "name." an empty extension, and ".." the base name ".".
        EXPECT_EQ(CachePathUtf8(path.GetExtension()), c.extension);
    }
}

TEST(CachePath, DefaultSeparatorIsTheSlash)
{
    const CachePath path(CachePathWide("c:\\dir\\\\sub\\..\\file.ext"));
    EXPECT_EQ(CachePathUtf8(path.GetPath()), "c:/dir/file.ext");
    EXPECT_EQ(CachePathUtf8(path.GetDirectory()), "c:/dir");
    const CachePath posix(CachePathWide("/data//cache/../a.xml"));
    EXPECT_EQ(CachePathUtf8(posix.GetPath()), "/data/a.xml");
    EXPECT_EQ(CachePathUtf8(posix.GetDirectory()), "/data");
    const CacheWideStringList parts = posix.GetComponents();
    // Stops the test on a wrong count, since the lines after it index up to 4.
    ASSERT_EQ(parts.Count(), 5);
    EXPECT_EQ(CachePathUtf8(parts.At(2)), "a.xml");
    EXPECT_EQ(CachePathUtf8(parts.At(4)), "xml");
}

TEST(CachePath, Joins)
{
    struct Case {
        const char* directory;
        const char* name;
        const char* joined;
    };
    // No separator is added after a drive such as "C:" or beside an empty part. The joined text is
    // normalised as well: "a\b" with "..\c" passes through "a\b\..\c" and ends as "a\c".
    const Case cases[] = {
        {"C:", "file", "C:file"}, {"dir", "", "dir"},           {"", "", ""},
        {"", "name", "name"},     {"a\\b", "..\\c", "a\\c"},    {"a\\", "b", "a\\b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.directory) + " + " + c.name);
        EXPECT_EQ(CachePathUtf8(CachePath::JoinText(CachePathWide(c.directory), CachePathWide(c.name), u'\\')),
                  c.joined);
    }
    EXPECT_EQ(CachePathUtf8(CachePath::Join(CachePathWide("a"), CachePathWide("b"), CachePathWide("c"),
                                            CachePathWide("d"))),
              "a/b/c/d");
    const CachePath joined(CachePath(CachePathWide("/x")), CachePath(CachePathWide("y.z")));
    EXPECT_EQ(CachePathUtf8(joined.GetPath()), "/x/y.z");
}

TEST(CachePath, IsAbsolute)
{
    struct Case {
        const char* text;
        bool absolute;
    };
    // With the backslash separator a path needs both a drive and a root, or a share, to be
    // absolute. "\dir\file" lacks the drive and "C:x" lacks the root.
    const Case cases[] = {{"\\dir\\file", false}, {"C:\\x", true},  {"\\\\server\\share", true},
                          {"C:x", false},          {"/data/x", false}, {"rel/x", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(CachePath(CachePathWide(c.text), u'\\').IsAbsolute(), c.absolute);
    }
    // With the platform's separator a leading '/' is a root.
    EXPECT_TRUE(CachePath(CachePathWide("/data")).IsAbsolute());
    EXPECT_TRUE(CachePath(CachePathWide("C:/x")).IsAbsolute());
}

TEST(CachePath, NarrowFunctionsRespectTheBufferSize)
{
    // "file.ext1" has nine characters and cannot fit in eight, so the call fails and leaves an
    // empty string, not a cut-off name. A capacity of zero fails too.
    char buffer[8];
    EXPECT_FALSE(CacheNarrowPath::FileName("dir/file.ext1", buffer, sizeof(buffer)));
    EXPECT_STREQ(buffer, "");
    EXPECT_TRUE(CacheNarrowPath::BaseName("dir/file.e", buffer, sizeof(buffer)));
    EXPECT_STREQ(buffer, "file");
    EXPECT_TRUE(CacheNarrowPath::Extension("dir/file.e", buffer, sizeof(buffer)));
    EXPECT_STREQ(buffer, "e");
    EXPECT_TRUE(CacheNarrowPath::Join("a", "b", buffer, sizeof(buffer)));
    EXPECT_STREQ(buffer, "a/b");
    EXPECT_FALSE(CacheNarrowPath::Drive("c:/x", buffer, 0));
}

TEST(CachePath, MakeDirectoryAndCurrentDirectory)
{
    const test_support::ScratchFolder scratch;
    const std::string made = (scratch / "made").string();
    EXPECT_TRUE(CacheNarrowPath::MakeDirectory(made.c_str()));
    EXPECT_TRUE(std::filesystem::is_directory(made));
    // The folder exists by now, and a second attempt reports failure, so callers cannot read false
    // as "the folder is absent".
    EXPECT_FALSE(CacheNarrowPath::MakeDirectory(made.c_str()));
    // Drive paths mean nothing here and reach no system call.
    EXPECT_FALSE(CachePath(CachePathWide("C:\\x")).MakeDirectory());
    CachePath current;
    ASSERT_TRUE(current.SetToCurrentDirectory());
    EXPECT_EQ(CachePathUtf8(current.GetPath()), std::filesystem::current_path().string());
}
