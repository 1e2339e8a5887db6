// The shader dependency processor: include closures copied once with their
// directives rewritten, numbered names when a name is taken, the new
// "DescAbsoluteURL", and what it leaves on disk.

#include "tests/scene/startup/manager_test_support.h"
#include "tests/support/scratch_folder.h"

#include "scene/geometry/zev_binding_table.h"
#include "scene/model/zev_scoped_destroy_pointer.h"
#include "scene/processing/zev_processor_shader_dependency.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The stream is a temporary, so it is closed and its bytes are handed over when the function
// returns. Writing a std::string in binary mode keeps embedded NUL bytes, which the rewrite test
// depends on.
void WriteShaderFile(const fs::path& path, const std::string& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

std::set<std::string> FilesIn(const fs::path& folder)
{
    std::set<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// DescAbsoluteURL holds its paths joined by bars. "x|y" gives x and y, and a text without a bar,
// even an empty one, gives one part.
std::vector<std::string> SplitBars(const ZevString& value)
{
    std::vector<std::string> parts;
    std::string text = value.Buffer();
    size_t start = 0;
    for (size_t bar = text.find('|'); bar != std::string::npos; bar = text.find('|', start)) {
        parts.push_back(text.substr(start, bar - start));
        start = bar + 1;
    }
    parts.push_back(text.substr(start));
    return parts;
}

// SetUp makes a table and a processor for each test. The processor sits in a scoped pointer
// because its destruction removes files, which one test triggers early with Reset.
class ShaderDependencyTest : public ManagerTest {
protected:
    void SetUp() override
    {
        ManagerTest::SetUp();
        table = ZevBindingTable::Create(manager, "table");
        processor.Reset(ZevProcessorShaderDependency::Create(manager, "shaders"));
    }
    void TearDown() override
    {
        // The processor must go while the manager still exists; left to the member's own
        // destructor, it would be destroyed after the base TearDown has run.
        processor.Reset();
        ManagerTest::TearDown();
    }

    // Processes the table with the description files in the working folder.
    bool Process(const std::vector<fs::path>& descriptions, const fs::path& work)
    {
        std::string urls;
        for (const fs::path& path : descriptions)
            urls += (urls.empty() ? "" : "|") + path.string();
        // Set anew for each call, because a successful run replaces the value with the paths of
        // the copies.
        table->DescAbsoluteURL.Set(ZevString(urls.c_str()));
        // The path is passed with a closing slash, the same form the processor uses when it stores
        // a folder it made itself.
        processor->RootProcessPath.Set(ZevString((work.string() + "/").c_str()));
        return processor->ApplyToObject(table);
    }

    test_support::ScratchFolder folder;
    ZevBindingTable* table = nullptr;
    ZevScopedDestroyPointer<ZevProcessorShaderDependency> processor;
};

} // namespace

// main includes a and b, and those two include each other. Copies lie flat in the working folder,
// so lib/b.fxh becomes b.fxh in the directive too, and angle brackets become quotes.
TEST_F(ShaderDependencyTest, AnIncludeCycleIsCopiedOnceWithDirectivesNamingTheCopies)
{
    WriteShaderFile(folder / "src/main.fx", "#include <a.fxh>\nfloat4 main();\n#include \"lib/b.fxh\"\n");
    WriteShaderFile(folder / "src/a.fxh", "#include \"lib/b.fxh\"\n");
    // b finds a beside main: include folders are those of the whole chain.
    WriteShaderFile(folder / "src/lib/b.fxh", "#include \"a.fxh\" // again\n#include \"a.fxh\" // twice\n");
    const fs::path work = folder / "work";
    ASSERT_TRUE(Process({folder / "src/main.fx"}, work));

    EXPECT_EQ(FilesIn(work), (std::set<std::string>{"main.fx", "a.fxh", "b.fxh"}));
    EXPECT_EQ(test_support::ReadFileBytes(work / "main.fx"),
              "#include \"a.fxh\"\nfloat4 main();\n#include \"b.fxh\"\n");
    EXPECT_EQ(test_support::ReadFileBytes(work / "a.fxh"), "#include \"b.fxh\"\n");
    EXPECT_EQ(test_support::ReadFileBytes(work / "b.fxh"), "#include \"a.fxh\" // again\n#include \"a.fxh\" // twice\n")
        << "directives already naming their copy stay";
    const std::vector<std::string> listed = SplitBars(table->DescAbsoluteURL.Get());
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_EQ(listed[0], (work / "main.fx").string()) << "description files first";
    EXPECT_EQ(std::set<std::string>(listed.begin() + 1, listed.end()),
              (std::set<std::string>{(work / "a.fxh").string(), (work / "b.fxh").string()}));
}

// Both b.fxh and b1.fxh are taken in the working folder, so the copy becomes b2.fxh. The two
// directives for one include must name the same copy rather than get a number each.
TEST_F(ShaderDependencyTest, TakenNamesGetNumbersAndEveryOccurrenceFollows)
{
    WriteShaderFile(folder / "src/main.fx", "#include <b.fxh>\nx\n#include <b.fxh>\n");
    WriteShaderFile(folder / "src/b.fxh", "b");
    const fs::path work = folder / "work";
    WriteShaderFile(work / "b.fxh", "the caller's");
    // A link at the next name is taken too, never written through.
    WriteShaderFile(folder / "victim", "keep");
    fs::create_symlink(folder / "victim", work / "b1.fxh");
    ASSERT_TRUE(Process({folder / "src/main.fx"}, work));

    EXPECT_EQ(test_support::ReadFileBytes(work / "main.fx"), "#include \"b2.fxh\"\nx\n#include \"b2.fxh\"\n");
    EXPECT_EQ(test_support::ReadFileBytes(work / "b2.fxh"), "b");
    EXPECT_EQ(test_support::ReadFileBytes(work / "b.fxh"), "the caller's");
    EXPECT_EQ(test_support::ReadFileBytes(folder / "victim"), "keep");
}

TEST_F(ShaderDependencyTest, BytesAfterANulSurviveTheRewrite)
{
    // The explicit length is needed: built from a plain C string, the tail would end at its first
    // byte, the NUL, and be empty.
    const std::string tail("\0binary\xff", 8);
    WriteShaderFile(folder / "src/main.fx", "#include <a.fxh>\n" + tail);
    WriteShaderFile(folder / "src/a.fxh", "a");
    ASSERT_TRUE(Process({folder / "src/main.fx"}, folder / "work"));
    EXPECT_EQ(test_support::ReadFileBytes(folder / "work/main.fx"), "#include \"a.fxh\"\n" + tail);
}

// A file is scanned for includes only when it is shorter than the limit. One byte less than the
// limit gives a rewritten copy with a.fxh beside it; exactly the limit gives an unchanged copy,
// and a.fxh is not collected.
TEST_F(ShaderDependencyTest, AFileThatFillsTheReadBufferKeepsItsByteCopy)
{
    WriteShaderFile(folder / "src/a.fxh", "a");
    const std::string directive = "#include <a.fxh>\n";
    for (const size_t size : {ZevProcessorShaderDependency::kMaxShaderFileSize - 1,
                              ZevProcessorShaderDependency::kMaxShaderFileSize}) {
        test_support::ScratchFolder work;
        const std::string text = directive + std::string(size - directive.size(), ' ');
        WriteShaderFile(folder / "src/main.fx", text);
        ASSERT_TRUE(Process({folder / "src/main.fx"}, work.Path())) << size;
        const bool scanned = size < ZevProcessorShaderDependency::kMaxShaderFileSize;
        const std::set<std::string> expected =
            scanned ? std::set<std::string>{"main.fx", "a.fxh"} : std::set<std::string>{"main.fx"};
        EXPECT_EQ(FilesIn(work.Path()), expected) << size;
        const std::string copy = test_support::ReadFileBytes(work / "main.fx");
        EXPECT_EQ(copy.size(), size);
        // The directive is 17 bytes with its line end in both forms, since two brackets become two
        // quotes. That is also why the size check holds for the rewritten copy.
        EXPECT_EQ(copy.compare(0, 17, scanned ? "#include \"a.fxh\"\n" : directive), 0) << size;
    }
}

// An include that cannot be resolved is not an error: the file is copied as it is and processing
// succeeds. The absolute and the parent-relative path both lead to a file that exists, so its
// missing copy shows that such paths are turned down by their form.
TEST_F(ShaderDependencyTest, IncludesThatDoNotResolveLeaveAByteCopy)
{
    WriteShaderFile(folder / "outside.fxh", "secret");
    const std::string absolute = "#include \"" + (folder / "outside.fxh").string() + "\"\n";
    const std::string cases[] = {absolute, "#include <missing.fxh>\n", "#include \"../outside.fxh\"\n"};
    for (const std::string& text : cases) {
        test_support::ScratchFolder work;
        WriteShaderFile(folder / "src/main.fx", text);
        ASSERT_TRUE(Process({folder / "src/main.fx"}, work.Path())) << text;
        EXPECT_EQ(FilesIn(work.Path()), std::set<std::string>{"main.fx"}) << text;
        EXPECT_EQ(test_support::ReadFileBytes(work / "main.fx"), text);
    }
}

// An include that does resolve but cannot be copied, here a folder, fails the whole run, unlike a
// name that is not found. The table must then keep the text that Process put in.
TEST_F(ShaderDependencyTest, FailuresLeaveTheTableAlone)
{
    WriteShaderFile(folder / "src/main.fx", "#include \"sub\"\n");
    fs::create_directories(folder / "src/sub");
    fs::create_symlink(folder / "src/nowhere.fx", folder / "src/dangling.fx");
    const std::vector<std::vector<fs::path>> cases = {
        {folder / "src/missing.fx"},
        {folder / "src/main.fx"},     // includes a folder
        {folder / "src/dangling.fx"}, // a link to nothing
    };
    for (const std::vector<fs::path>& descriptions : cases) {
        EXPECT_FALSE(Process(descriptions, folder / "work")) << descriptions[0];
        EXPECT_EQ(table->DescAbsoluteURL.Get(), ZevString(descriptions[0].c_str()));
    }
    table->DescAbsoluteURL.Set(ZevString(""));
    EXPECT_FALSE(processor->ApplyToObject(table));
}

TEST_F(ShaderDependencyTest, OtherObjectsAreAcceptedUntouched)
{
    ZevObject* other = ZevObject::Create(manager, "other");
    EXPECT_TRUE(processor->ApplyToObject(other));
    EXPECT_TRUE(processor->ApplyToObject(nullptr));
    // An empty path shows that no temporary folder was made for an object that is not a binding
    // table.
    EXPECT_EQ(processor->RootProcessPath.Get(), ZevString(""));
}

TEST_F(ShaderDependencyTest, DestructionRemovesTheFolderItMadeButOnlyItsCopiesElsewhere)
{
    WriteShaderFile(folder / "src/main.fx", "main");
    // RootProcessPath is left empty here, so the processor makes a folder of its own and stores
    // the path in that property.
    table->DescAbsoluteURL.Set(ZevString((folder / "src/main.fx").c_str()));
    ASSERT_TRUE(processor->ApplyToObject(table));
    const std::string made = processor->RootProcessPath.Get().Buffer();
    // The stored path ends in a slash; parent_path drops the slash and yields the folder itself,
    // not the one above.
    const fs::path madeFolder = fs::path(made).parent_path();
    EXPECT_EQ(madeFolder.filename().string().rfind("zev.shader.temp.", 0), 0u) << made;
    struct stat status {};
    ASSERT_EQ(::stat(madeFolder.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    EXPECT_TRUE(fs::exists(madeFolder / "main.fx"));
    // Deletion removes a link planted inside, never what it points at.
    WriteShaderFile(folder / "elsewhere/keep.txt", "keep");
    fs::create_directory_symlink(folder / "elsewhere", madeFolder / "link");
    processor.Reset();
    EXPECT_FALSE(fs::exists(fs::symlink_status(madeFolder)));
    EXPECT_EQ(test_support::ReadFileBytes(folder / "elsewhere/keep.txt"), "keep");

    processor.Reset(ZevProcessorShaderDependency::Create(manager, "shaders"));
    processor->CleanupOnDestroy.Set(false);
    // The last run left the path of a copy that has since been deleted, so the source is set
    // again.
    table->DescAbsoluteURL.Set(ZevString((folder / "src/main.fx").c_str()));
    ASSERT_TRUE(processor->ApplyToObject(table));
    const fs::path kept = fs::path(processor->RootProcessPath.Get().Buffer()).parent_path();
    processor.Reset();
    EXPECT_TRUE(fs::exists(kept / "main.fx")) << "without CleanupOnDestroy the folder stays";
    fs::remove_all(kept);

    // In a folder the caller chose, destruction takes away main.fx, which the processor wrote, and
    // leaves the folder and notes.txt.
    processor.Reset(ZevProcessorShaderDependency::Create(manager, "shaders"));
    WriteShaderFile(folder / "work/notes.txt", "the caller's");
    ASSERT_TRUE(Process({folder / "src/main.fx"}, folder / "work"));
    EXPECT_TRUE(fs::exists(folder / "work/main.fx"));
    processor.Reset();
    EXPECT_EQ(FilesIn(folder / "work"), std::set<std::string>{"notes.txt"});
}

TEST(ZevStringHashTable, HashesSignedBytesAndIteratesBucketsFromTheirHeads)
{
    // Worked by hand from the bytes 'a' and 0xE9 (-23 as a signed byte).
    EXPECT_EQ(ZevStringHashTable::Hash(""), 0u);
    EXPECT_EQ(ZevStringHashTable::Hash("a"), 3547834068u);
    EXPECT_EQ(ZevStringHashTable::Hash("\xe9"), 3785769857u);

    ZevStringHashTable table;
    std::vector<std::string> keys;
    for (int i = 0; i < 40; ++i)
        keys.push_back("key" + std::to_string(i));
    // first is a value stored under the key; setting it here lets the later InsertOrGet prove that
    // it got the same entry.
    for (const std::string& key : keys)
        table.InsertOrGet(key.c_str())->first = key.c_str();
    EXPECT_EQ(table.InsertOrGet("key3")->first, ZevString("key3")) << "an existing key keeps its values";
    std::vector<std::string> order;
    table.ForEach([&](const ZevStringHashTable::Node& node) { order.push_back(node.key.Buffer()); });
    std::vector<std::string> expected;
    for (int bucket = 0; bucket < ZevStringHashTable::kBucketCount; ++bucket) {
        // A new key goes to the head of its bucket, so within one bucket the keys come out newest
        // first: key12 before key3 if both fall together.
        for (auto key = keys.rbegin(); key != keys.rend(); ++key) {
            if (ZevStringHashTable::BucketOf(key->c_str()) == bucket)
                expected.push_back(*key);
        }
    }
    EXPECT_EQ(order, expected);
    table.Clear();
    EXPECT_EQ(table.Find("key3"), nullptr);
}
