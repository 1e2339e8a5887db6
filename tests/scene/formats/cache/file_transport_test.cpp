/*
 * Checks the local file transport against real files and folders, from status codes and path rules
 * to reading, listing, removal, copying and moving. Tests that touch the disk share a fixture
 * whose helpers write and read files directly, so the transport's effects are judged without going
 * through it. Expected results are largely numeric status codes, with 0 for success. Steps inside
 * a test build on each other: a handle opened or a folder made by one line is the starting state
 * of the next.
 */
#include "scene/formats/cache/file_transport_registry.h"
#include "tests/support/scratch_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A folder of this test's own, removed afterwards.
class FileTransportScratch : public ::testing::Test {
protected:
    void SetUp() override
    {
        mFolder = scratch.Path();
    }

    std::string PathOf(const std::string& name) const { return (mFolder / name).string(); }
    static CacheWideString Wide(const std::string& text)
    {
        return CacheWideString(text.c_str(), CacheWideString::kUtf8);
    }
    static void WriteText(const std::string& path, const std::string& text)
    {
        std::ofstream(path, std::ios::binary) << text;
    }
    static std::string ReadText(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    test_support::ScratchFolder scratch;

    fs::path mFolder;
};

// The order in which a folder yields its entries is not fixed, so the names are copied out and
// sorted before they are compared.
std::vector<std::string> SortedNames(CacheWideStringList& list)
{
    std::vector<std::string> names;
    for (int i = 0; i < list.Count(); ++i)
        names.push_back(list.At(i).Utf8Text());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

TEST(FileTransportStatus, CodesAndMessages)
{
    // Success carries no message at all, yet Message() turns the null pointer into an empty
    // string, so callers can print it unchecked.
    EXPECT_EQ(FileTransportStatus::FromCode(0).message, nullptr);
    EXPECT_STREQ(FileTransportStatus::FromCode(0).Message(), "");
    EXPECT_STREQ(FileTransportStatus::FromCode(18).Message(), "File does not exist");
    FileTransportStatus bare;
    bare.code = 4;
    // Equality covers the message as well as the code: a bare 4 without text differs from the 4
    // that FromCode fills in.
    EXPECT_NE(bare, FileTransportStatus::FromCode(4));
    EXPECT_EQ(FileTransportStatus::FromCode(4), FileTransportStatus(4, "An I/O problem has occurred"));
    FileTransportStatus formatted(14, "%s: %d", "call", 5);
    EXPECT_STREQ(formatted.Message(), "call: 5");
    FileTransportStatus copy(formatted);
    copy = copy;
    EXPECT_EQ(copy, formatted);
    copy.Swap(bare);
    EXPECT_EQ(bare, formatted);
    EXPECT_EQ(copy.message, nullptr);
}

TEST(FileTransportInfo, FileTimesToUnixSeconds)
{
    // File times count steps of 100 nanoseconds from 1601, and this constant is the start of 1970
    // on that scale. One step short of a second still gives 0, and a full second earlier, 10000000
    // steps, gives -1.
    EXPECT_EQ(FileTransportInfo::FileTimeToUnixSeconds(116444736000000000LL), 0);
    EXPECT_EQ(FileTransportInfo::FileTimeToUnixSeconds(116444736000000000LL + 9999999), 0);
    EXPECT_EQ(FileTransportInfo::FileTimeToUnixSeconds(116444736000000000LL - 10000000), -1);
    FileTransportInfo info;
    info.SetOwner("x");
    info.SetExists(true);
    info.Reset();
    EXPECT_FALSE(info.exists);
    EXPECT_STREQ(info.owner.CStr(), "");
}

TEST(LocalFileTransportFactory, FileUriRule)
{
    struct Case {
        const char* uri;
        const char* path;
    };
    const Case cases[] = {
        {"file:///C:/cache/a.xml", "C:/cache/a.xml"}, {"file:C:\\cache\\a.xml", "C:\\cache\\a.xml"},
        {"C:\\cache\\a.xml", "C:\\cache\\a.xml"},     {"file:///data/a.xml", "/data/a.xml"},
        {"file:/data/a.xml", "/data/a.xml"},           {"file:rel/a.xml", "rel/a.xml"},
        {"FILE:x", "FILE:x"},                          {"file:", ""},
        {"/plain/path", "/plain/path"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.uri);
        CacheWideString path =
            LocalFileTransportFactory::LocalPathOf(CacheWideString(c.uri, CacheWideString::kUtf8));
        EXPECT_STREQ(path.Utf8Text(), c.path);
    }
}

TEST_F(FileTransportScratch, OpenAndCloseGuards)
{
    WriteText(PathOf("a.txt"), "0123456789");
    FileTransportHandle handle(Wide(PathOf("a.txt")));
    ASSERT_TRUE(handle.IsValid());
    EXPECT_EQ(handle.Open(kFileTransportRead).code, 0);
    // The handle tracks whether it is open: a second Open and a Remove are both refused with 9
    // until Close, and a second Close gives 8.
    EXPECT_EQ(handle.Open(kFileTransportRead).code, 9);
    EXPECT_EQ(handle.Remove(0).code, 9);
    EXPECT_EQ(handle.Close().code, 0);
    EXPECT_EQ(handle.Close().code, 8);
    CacheWideStringList list;
    EXPECT_EQ(handle.List(list, false).code, 10);
}

TEST_F(FileTransportScratch, ReadingReportsEndOfFileAndErrors)
{
    WriteText(PathOf("ten.bin"), "0123456789");
    LocalFileTransport transport(Wide(PathOf("ten.bin")));
    char buffer[100];
    uint64_t count = 0;
    EXPECT_EQ(transport.Read(buffer, 10, &count).code, 4);
    ASSERT_EQ(transport.Open(kFileTransportRead).code, 0);
    // A short read reports 3 but still delivers: the ten bytes are counted, so a caller must look
    // at count before dropping them.
    EXPECT_EQ(transport.Read(buffer, 100, &count).code, 3);
    EXPECT_EQ(count, 10u);
    // Opening again starts at the first byte. Reading exactly ten of ten bytes is a plain success;
    // the end shows only on the next read, with a count of 0.
    ASSERT_EQ(transport.Open(kFileTransportRead).code, 0);
    EXPECT_EQ(transport.Read(buffer, 10, &count).code, 0);
    EXPECT_EQ(transport.Read(buffer, 10, &count).code, 3);
    EXPECT_EQ(count, 0u);
    transport.Close();

    // A folder opens for reading here, but reading it is an error, not the
    // end of a file.
    LocalFileTransport folder(Wide(mFolder.string()));
    ASSERT_EQ(folder.Open(kFileTransportRead).code, 0);
    EXPECT_EQ(folder.Read(buffer, 10, &count).code, 4);
}

TEST_F(FileTransportScratch, OpenModes)
{
    LocalFileTransport missing(Wide(PathOf("missing.txt")));
    EXPECT_EQ(missing.Open(kFileTransportRead).code, 18);
    EXPECT_EQ(missing.Open(kFileTransportAppend).code, 0);
    missing.Close();
    EXPECT_TRUE(fs::exists(PathOf("missing.txt")));

    WriteText(PathOf("rw.txt"), "abcdef");
    LocalFileTransport both(Wide(PathOf("rw.txt")));
    // Read and write together keep the content; adding the create flag is what empties the file,
    // as the last check shows.
    ASSERT_EQ(both.Open(kFileTransportRead | kFileTransportWrite).code, 0);
    char buffer[3] = {};
    uint64_t count = 0;
    EXPECT_EQ(both.Read(buffer, 3, &count).code, 0);
    EXPECT_EQ(std::string(buffer, 3), "abc");
    both.Close();
    EXPECT_EQ(ReadText(PathOf("rw.txt")), "abcdef");
    ASSERT_EQ(both.Open(kFileTransportRead | kFileTransportWrite | kFileTransportCreate).code, 0);
    both.Close();
    EXPECT_EQ(ReadText(PathOf("rw.txt")), "");
}

TEST_F(FileTransportScratch, DirectoriesAndListing)
{
    LocalFileTransport made(Wide(PathOf("one")));
    EXPECT_EQ(made.MakeDirectory().code, 0);
    // MakeDirectory insists on creating the folder and answers 2 when it is already there;
    // MakeDirectories builds missing parents and accepts an existing path.
    EXPECT_EQ(made.MakeDirectory().code, 2);
    LocalFileTransport deep(Wide(PathOf("x/y/z")));
    EXPECT_EQ(deep.MakeDirectories().code, 0);
    EXPECT_TRUE(fs::is_directory(PathOf("x/y/z")));
    EXPECT_EQ(deep.MakeDirectories().code, 0);

    WriteText(PathOf("one/f.txt"), "f");
    FileTransportHandle folder(Wide(PathOf("one")));
    CacheWideStringList list;
    ASSERT_EQ(folder.List(list, false).code, 0);
    EXPECT_EQ(SortedNames(list), (std::vector<std::string>{".", "..", "f.txt"}));
    ASSERT_EQ(folder.List(list, true).code, 0);
    // With true the entries come back as full paths. The list is refilled, not extended: a
    // leftover f.txt would sort after a path that starts with a slash and end up last.
    EXPECT_EQ(SortedNames(list).back(), PathOf("one") + "/f.txt");
    EXPECT_EQ(made.Remove().code, 13);

    // 260 characters with the separator can be listed, 261 cannot.
    std::string name260 = std::string(259 - mFolder.string().size() - 1, 'n');
    // The folder path, a slash and the name come to 259 characters, and a closing separator makes
    // 260. The scratch folder's own path must be shorter than 258 characters for the subtraction
    // to stay positive.
    fs::create_directory(PathOf(name260));
    CacheWideStringList longList;
    EXPECT_EQ(LocalFileTransport(Wide(PathOf(name260))).List(longList, false).code, 0);
    fs::create_directory(PathOf(name260 + "m"));
    EXPECT_EQ(LocalFileTransport(Wide(PathOf(name260 + "m"))).List(longList, false).code, 12);
}

TEST_F(FileTransportScratch, TreeRemovalLeavesLinkTargetsAlone)
{
    fs::create_directories(PathOf("tree/sub"));
    WriteText(PathOf("tree/sub/a.txt"), "a");
    fs::create_directories(PathOf("outside"));
    WriteText(PathOf("outside/keep.txt"), "keep");
    fs::create_directory_symlink(PathOf("outside"), PathOf("tree/link"));

    FileTransportHandle tree(Wide(PathOf("tree")));
    // This flag never reaches into the folder, so a filled one is refused with 13 and stays whole.
    EXPECT_EQ(tree.Remove(FileTransportHandle::kRemoveEntryOnly).code, 13);
    EXPECT_TRUE(fs::exists(PathOf("tree/sub/a.txt")));
    // Flag 0 removes the content too. The link goes as an entry of its own; following it would
    // delete keep.txt in the outside folder.
    EXPECT_EQ(tree.Remove(0).code, 0);
    EXPECT_FALSE(fs::exists(PathOf("tree")));
    EXPECT_EQ(ReadText(PathOf("outside/keep.txt")), "keep");
}

TEST_F(FileTransportScratch, InformationOfEntries)
{
    FileTransportInfo info;
    // A missing entry is an answer, not a failure: the code is 0, so callers must test exists.
    EXPECT_EQ(FileTransportGetInfo(Wide(PathOf("missing")), info).code, 0);
    EXPECT_FALSE(info.exists);
    EXPECT_FALSE(info.readable);
    EXPECT_FALSE(info.writable);

    WriteText(PathOf("five.txt"), "12345");
    ASSERT_EQ(FileTransportGetInfo(Wide(PathOf("five.txt")), info).code, 0);
    EXPECT_TRUE(info.exists);
    EXPECT_TRUE(info.readable);
    EXPECT_TRUE(info.writable);
    EXPECT_TRUE(info.isFile);
    EXPECT_FALSE(info.isDirectory);
    EXPECT_EQ(info.size, 5u);
    const int64_t now = static_cast<int64_t>(::time(nullptr));
    EXPECT_LE(std::abs(info.modified - now), 600);
    EXPECT_LE(std::abs(info.created - now), 600);

    FileTransportHandle handle(Wide(PathOf("five.txt")));
    ASSERT_EQ(handle.GetInfo(info, true).code, 0);
    EXPECT_NE(std::string(info.owner.CStr()).find('\\'), std::string::npos);
    EXPECT_NE(std::string(info.group.CStr()).find('\\'), std::string::npos);

    EXPECT_TRUE(FileTransportExists(PathOf("five.txt").c_str()));
    EXPECT_FALSE(FileTransportExists(PathOf("missing").c_str()));
    EXPECT_TRUE(FileTransportIsWritable(PathOf("five.txt").c_str()));
    EXPECT_TRUE(FileTransportExistsFlag(PathOf("five.txt").c_str()));
    EXPECT_TRUE(LocalFileTransport(Wide(mFolder.string())).IsDirectory());
}

TEST_F(FileTransportScratch, ReadBytesAndCopyFile)
{
    WriteText(PathOf("ten.bin"), "0123456789");
    char buffer[100];
    EXPECT_EQ(FileTransportReadBytes(PathOf("ten.bin").c_str(), buffer, 0), 0);
    // Fewer bytes than asked for counts as failure here, unlike the transport's Read, which hands
    // over what it got. A zero length is a success with 0, while a null buffer or a negative
    // length gives -1.
    EXPECT_EQ(FileTransportReadBytes(PathOf("ten.bin").c_str(), buffer, 100), -1);
    EXPECT_EQ(FileTransportReadBytes(PathOf("ten.bin").c_str(), buffer, 4), 4);
    EXPECT_EQ(FileTransportReadBytes(PathOf("ten.bin").c_str(), nullptr, 4), -1);
    EXPECT_EQ(FileTransportReadBytes(PathOf("ten.bin").c_str(), buffer, -1), -1);

    EXPECT_TRUE(FileTransportCopyFile(PathOf("ten.bin").c_str(), PathOf("copy.bin").c_str()));
    EXPECT_EQ(ReadText(PathOf("copy.bin")), "0123456789");
    WriteText(PathOf("existing.bin"), "keep me");
    // The source must prove readable before the target is opened for writing, or the failed copy
    // would leave existing.bin empty.
    EXPECT_FALSE(FileTransportCopyFile(PathOf("missing.bin").c_str(), PathOf("existing.bin").c_str()));
    EXPECT_EQ(ReadText(PathOf("existing.bin")), "keep me");
}

TEST_F(FileTransportScratch, CopyOntoItselfUnderAnotherSpellingKeepsTheFile)
{
    WriteText(PathOf("self.bin"), "payload");
    fs::create_hard_link(PathOf("self.bin"), PathOf("alias.bin"));
    FileTransportHandle source(Wide(PathOf("self.bin")));
    FileTransportHandle sameText(Wide(PathOf("self.bin")));
    FileTransportHandle link(Wide(PathOf("alias.bin")));
    FileTransportHandle dotted(Wide(mFolder.string() + "/./self.bin"));
    EXPECT_EQ(source.CopyTo(sameText).code, 7);
    // The hard link has another name but the same file behind it, so comparing paths cannot catch
    // it. Opening the target for writing would empty the source as well, so copy and move both
    // stop with 7 first.
    EXPECT_EQ(source.CopyTo(link).code, 7);
    EXPECT_EQ(source.CopyTo(dotted).code, 7);
    EXPECT_EQ(source.MoveTo(link).code, 7);
    EXPECT_EQ(ReadText(PathOf("self.bin")), "payload");
}

TEST_F(FileTransportScratch, MovesAndDirectoryCopies)
{
    FileTransportHandle missing(Wide(PathOf("missing.bin")));
    FileTransportHandle target(Wide(PathOf("target.bin")));
    EXPECT_EQ(missing.MoveTo(target).code, 18);

    WriteText(PathOf("from.bin"), "moved");
    WriteText(PathOf("taken.bin"), "there");
    FileTransportHandle from(Wide(PathOf("from.bin")));
    FileTransportHandle freeTarget(Wide(PathOf("to.bin")));
    EXPECT_EQ(from.MoveTo(freeTarget).code, 0);
    EXPECT_FALSE(fs::exists(PathOf("from.bin")));
    EXPECT_EQ(ReadText(PathOf("to.bin")), "moved");

    fs::create_directories(PathOf("src/inner"));
    WriteText(PathOf("src/inner/x.txt"), "x");
    WriteText(PathOf("src/y.txt"), "y");
    FileTransportHandle srcFolder(Wide(PathOf("src")));
    FileTransportHandle dstFolder(Wide(PathOf("dst")));
    EXPECT_EQ(srcFolder.CopyTo(dstFolder).code, 0);
    EXPECT_EQ(ReadText(PathOf("dst/inner/x.txt")), "x");
    EXPECT_EQ(ReadText(PathOf("dst/y.txt")), "y");
}

TEST(FileTransportIsReservedName, Cases)
{
    struct Case {
        const char* path;
        bool reserved;
    };
    const Case cases[] = {{"dir/aux.txt", true}, {"com1", true},   {"LPT9.log", true}, {"com0", false},
                          {"console", false},   {"nul", true},    {"comx", false},    {"prn.", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(FileTransportIsReservedName(CachePath(CacheWideString(c.path, CacheWideString::kUtf8))),
                  c.reserved);
    }
}
