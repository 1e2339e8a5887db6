/*
 * Checks the helpers beneath the streams: linked lists and their blocks, search paths, driver
 * lookup, and the splitting and making of file names. The list tests hold on to node pointers and
 * compare them as nodes move, so they prove identity as well as order. The lookup tests build real
 * folders in a scratch folder local to the test, then search them through a list made current or
 * through HOME. Both the current list and the environment belong to the whole process, so a test
 * that swaps the list or changes HOME puts the old one back at its end.
 */
#include "scene/core/zev_alloc.h"
#include "scene/formats/iff/iff_error.h"
#include "scene/formats/iff/iff_list.h"
#include "scene/formats/iff/iff_names.h"
#include "scene/formats/iff/iff_search.h"

#include "tests/support/scratch_folder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::vector<std::string> SearchEntriesOf(const FlSearchList* list)
{
    std::vector<std::string> entries;
    // The node without a successor ends the list and carries no entry, so the walk stops before
    // taking its name.
    for (FlNode* node = list->list.front.next; node->next; node = node->next)
        entries.push_back(node->name);
    return entries;
}

// A new folder of that name in the test's scratch folder.
fs::path IffSearchScratch(const test_support::ScratchFolder& scratch, const char* name)
{
    const fs::path folder = scratch / name;
    fs::create_directories(folder);
    return folder;
}

TEST(IffList, AddRemoveAndOrder)
{
    FlList* list = FlListNew();
    EXPECT_EQ(FlListFirst(list), nullptr);
    FlNode* a = FlNodeNew(sizeof(FlNode), "a", 1);
    FlNode* b = FlNodeNew(sizeof(FlNode), "b", 2);
    FlNode* c = FlNodeNew(sizeof(FlNode), "c", 3);
    FlListAddTail(list, a);
    FlListAddTail(list, b);
    FlListAddHead(list, c);
    // The order is now c, a, b, because c went in at the head.
    EXPECT_EQ(FlListFirst(list), c);
    EXPECT_EQ(FlListLast(list), b);
    FlListAddTail(list, c); // moves, does not duplicate
    EXPECT_EQ(FlListFirst(list), a);
    EXPECT_EQ(FlListLast(list), c);
    auto valueAtLeastTwo = [](FlNode* node, void*) { return node->value >= 2 ? 1 : 0; };
    // After the move the order is a, b, c with values 1, 2, 3. Searching forward meets b first,
    // searching backward meets c first.
    EXPECT_EQ(FlListFind(list, valueAtLeastTwo, nullptr), b);
    EXPECT_EQ(FlListFindLast(list, valueAtLeastTwo, nullptr), c);
    FlList* other = FlListNew();
    // Appending relinks the nodes instead of copying them: the source ends up empty and the other
    // list starts with the very same a.
    FlListAppend(other, list);
    EXPECT_EQ(FlListFirst(list), nullptr);
    EXPECT_EQ(FlListFirst(other), a);
    // Releasing needs only the node, not its list, and closes the gap so that a is followed by c.
    FlListRelease(b);
    EXPECT_EQ(FlListFirst(other)->next, c);
    FlListFree(list);
    FlListFree(other);
}

TEST(IffList, BlocksKeepLengthAndContents)
{
    FlList list;
    FlListInit(&list);
    auto* data = static_cast<char*>(FlBlockNewZeroed(&list, 16));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(FlBlockLength(data), 16u);
    data[0] = 'x';
    // The returned pointer replaces the old one, since growing may move the block.
    data = static_cast<char*>(FlBlockEnsureKeep(data, 4096));
    EXPECT_EQ(data[0], 'x');
    EXPECT_EQ(FlBlockLength(data), 4096u);
    EXPECT_EQ(FlBlockNew(&list, 0), nullptr);
    // Resizing to zero releases the block and unlinks it, which is why the list is empty
    // afterwards.
    EXPECT_EQ(FlBlockResize(data, 0), nullptr);
    EXPECT_EQ(FlListFirst(&list), nullptr);
}

TEST(IffSearch, ParseSplitsTrimsAndSkipsLongEntries)
{
    // Each entry ends in exactly one slash: "a//" loses one and "b" gains one.
    FlSearchList* list = FlNewSearchList("a//;b");
    EXPECT_EQ(SearchEntriesOf(list), (std::vector<std::string>{"a/", "b/"}));
    FlSetError(0);
    // The entry of 261 letters is dropped with an error, but parsing goes on after the tab, and
    // "c" joins the entries already there.
    FlParseSearchPath(list, (std::string(261, 'x') + "\tc").c_str());
    EXPECT_EQ(FlGetError(), kFlSystemError);
    EXPECT_EQ(errno, ENAMETOOLONG);
    EXPECT_EQ(SearchEntriesOf(list), (std::vector<std::string>{"a/", "b/", "c/"}));
    FlFreeSearchList(list);
}

TEST(IffSearch, FindFileThroughTheCurrentList)
{
    const test_support::ScratchFolder scratch;
    const fs::path first = IffSearchScratch(scratch, "first");
    const fs::path second = IffSearchScratch(scratch, "second");
    std::ofstream(second / "data.bin") << "x";
    fs::create_directories(first / "data.bin"); // a folder is never found
    FlSearchList* list = FlNewSearchList((first.string() + ";" + second.string()).c_str());
    FlSearchList* previous = FlSwapSearchList(list);
    const char* found = FlFindFile("data.bin", "r");
    ASSERT_NE(found, nullptr);
    // The answer is the folder with its closing slash, without the file name. For an absolute name
    // it is an empty string, which differs from null, the sign of failure.
    EXPECT_EQ(std::string(found), second.string() + "/");
    EXPECT_EQ(FlFindFile("missing.bin", "r"), nullptr);
    EXPECT_EQ(FlGetError(), kFlSystemError);
    // An absolute name ignores the list.
    EXPECT_STREQ(FlFindFile((second / "data.bin").c_str(), "r"), "");
    EXPECT_EQ(FlFindFile("", "r"), nullptr);
    EXPECT_EQ(FlGetError(), kFlEmptyName);
    EXPECT_EQ(FlFindFile("data.bin", "w"), nullptr);
    EXPECT_EQ(FlGetError(), kFlInvalidArguments);
    // The list must stop being the current one before it is freed.
    FlSwapSearchList(previous);
    FlFreeSearchList(list);
}

TEST(IffSearch, LibraryPathAndDriver)
{
    const test_support::ScratchFolder scratch;
    const fs::path home = IffSearchScratch(scratch, "home");
    // Copied into a string, because setenv below may invalidate the pointer getenv gave.
    const std::string oldHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    ::setenv("HOME", home.c_str(), 1);
    ::unsetenv("FLIB");
    ::unsetenv("PSOFT");
    FlSetGraphProj("G", "P");
    const char* project = nullptr;
    EXPECT_STREQ(FlGetGraphProj(&project), "G");
    EXPECT_STREQ(project, "P");
    EXPECT_STREQ(std::getenv("GRAPH"), "G");
    const std::string h = home.string();
    const std::string expected = ". " + h + "/.flib/drivers " + h + "/.psoft/drivers G/flib/drivers G/psoft/drivers " +
                                 "/drivers /drivers /usr/lib/flib/drivers /usr/lib/psoft/drivers " +
                                 "/usr/local/psoft/lib/drivers /usr/local/spi/lib/drivers";
    char small[8];
    // The full length is returned even when the buffer is too small, so a first call can size the
    // second. It leaves out the terminator, hence the one added below.
    EXPECT_EQ(FlLibraryPath(small, sizeof small, "drivers"), int(expected.size()));
    std::vector<char> buffer(expected.size() + 1);
    FlLibraryPath(buffer.data(), buffer.size(), "drivers");
    EXPECT_EQ(std::string(buffer.data()), expected);

    fs::create_directories(home / ".psoft/drivers");
    std::ofstream(home / ".psoft/drivers/tiffdrv") << "#!/bin/sh\n";
    char* folder = FlFindDriver("tiffdrv");
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(std::string(folder), h + "/.psoft/drivers/");
    // The caller owns the returned folder name and releases it with ZevFree.
    ZevFree(folder);
    EXPECT_EQ(FlFindDriver("nodriver"), nullptr);
    ::setenv("HOME", oldHome.c_str(), 1);
}

TEST(IffNames, HasExtension)
{
    struct Case {
        const char* name;
        bool expected;
    };
    // The extension must follow a dot and end at the name's end, a comma or another dot, so
    // "a.Zip" does not match "Z". Names that start a command have no extension, whatever their
    // last word looks like.
    for (const Case& c : {Case{"a.Z", true}, Case{"a.Z,3", true}, Case{"a.Z.b", true}, Case{"a.Zip", false},
                          Case{"pipe:cat a.Z", false}, Case{"|cat a.Z", false}, Case{"aZ", false}})
        EXPECT_EQ(FlHasExtension(c.name, "Z"), c.expected) << c.name;
}

TEST(IffNames, SplitName)
{
    struct Case {
        const char* path;
        const char* base;
        const char* extension;
        const char* frame;
    };
    // A part made of digits is the frame, even when it comes last: "shot.12" has frame "12" and no
    // extension. A backslash separates folders just as a slash does.
    for (const Case& c : {Case{"dir/a.1.tif", "a", "tif", "1"}, Case{"a.tif", "a", "tif", ""},
                          Case{"x\\shot.12", "shot", "", "12"}, Case{"plain", "plain", "", ""}}) {
        char base[64], extension[64], frame[64];
        FlSplitName(c.path, base, extension, frame);
        EXPECT_STREQ(base, c.base) << c.path;
        EXPECT_STREQ(extension, c.extension) << c.path;
        EXPECT_STREQ(frame, c.frame) << c.path;
    }
}

TEST(IffNames, TempNameReservesAPrivateFile)
{
    char name[1024];
    ASSERT_TRUE(FlTempName(name, sizeof name, "floc"));
    // The file already exists when the name comes back, readable and writable by its owner alone,
    // so the test has to unlink it.
    struct stat status {};
    ASSERT_EQ(::stat(name, &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    EXPECT_EQ(std::string(name).rfind(std::string(FlTempDirectory()), 0), 0u);
    ::unlink(name);
    char tiny[4];
    EXPECT_FALSE(FlTempName(tiny, sizeof tiny, "floc"));
    EXPECT_EQ(FlGetError(), kFlSystemError);

    const int descriptor = FlTempFile("floc");
    ASSERT_GE(descriptor, 0);
    EXPECT_EQ(FlWriteAll(descriptor, "abc", 3), 3u);
    ::close(descriptor);
}

} // namespace
