// The reference-copy processors: tracked values kept from the first
// rewrite, relative sub-folders kept below the output folder, the copy
// decision, refusals of copies that would leave the folder or pass a link,
// and which URLs the asset-library copier takes.

#include "tests/scene/startup/manager_test_support.h"
#include "tests/support/scratch_folder.h"

#include "scene/core/zev_data_type.h"
#include "scene/core/zev_external_ref_resolver.h"
#include "scene/core/zev_log_msg.h"
#include "scene/core/zev_message_emitter.h"
#include "scene/model/zev_document.h"
#include "scene/model/zev_document_info.h"
#include "scene/model/zev_library.h"
#include "scene/model/zev_scoped_destroy_pointer.h"
#include "scene/processing/zev_processor.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

using ProcessorTest = ManagerTest;

namespace {

// Keeps the URL parts the copier could not resolve, in the order they were reported. The copier
// holds a plain pointer to it.
class CollectUnresolvedUrls : public ZevProcessorXRefCopy::UnresolvedUrlCallback {
public:
    void operator()(const ZevString& url, const ZevProperty&) override { urls.push_back(url.Buffer()); }
    std::vector<std::string> urls;
};

// Error texts the manager's emitters receive.
class CopyErrorCollector : public ZevMessageEmitter {
public:
    // Keeps just the "dest" value of a message, the path a copy would have gone to. Null messages
    // and those without that value are passed over.
    void Emit(ZevMessage* message) override
    {
        ZevString dest;
        if (message && message->GetValue("dest", dest))
            targets.push_back(dest.Buffer());
    }
    std::vector<std::string> targets;
};

void WriteProcessorFile(const fs::path& path, const std::string& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// Must run after the file is written, since writing sets the time again. A failed ASSERT leaves
// this helper but not the test that called it.
void SetModificationSeconds(const fs::path& path, int64_t seconds)
{
    timespec times[2] = {};
    times[0].tv_sec = static_cast<time_t>(seconds);
    times[1].tv_sec = static_cast<time_t>(seconds);
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

int64_t ModificationSeconds(const fs::path& path)
{
    // Zeroed first, so a file whose status cannot be read gives 0 and fails the comparison with
    // the expected time.
    struct stat status {};
    ::stat(path.c_str(), &status);
    return status.st_mtim.tv_sec;
}

// Every path below the folder, relative to it.
std::set<std::string> TreeBelow(const fs::path& folder)
{
    std::set<std::string> entries;
    // The iterator lists a link to a folder without entering it. fs::relative resolves links, so a
    // link is recorded under the path it points at; the refusal test relies on this when it adds a
    // name for a link that became a file.
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder))
        entries.insert(fs::relative(entry.path(), folder).string());
    return entries;
}

// The built-in XRefUrl type is what makes a property a candidate for copying; a property of a type
// derived from it, holding the same text, is left alone.
ZevProperty UrlProperty(ZevObject* holder, const char* name, const std::string& value)
{
    ZevProperty url = ZevProperty::Create(holder, ZevGetBuiltInDataType(ZevBuiltInDataType::XRefUrl), name);
    url.Set(ZevString(value.c_str()));
    return url;
}

} // namespace

// Tracking keeps the value a property had before its first rewrite. A second run starts from the
// rewritten text, and if that replaced the stored value, reverting would bring back a.png instead
// of the source path.
TEST_F(ProcessorTest, TracksTheFirstValueAndRevertsToIt)
{
    test_support::ScratchFolder folder;
    WriteProcessorFile(folder / "src/a.png", "a");

    ZevScopedDestroyPointer<ZevProcessorXRefCopy> processor(ZevProcessorXRefCopy::Create(manager, "copy"));
    processor->OutputDirectory.Set(ZevString((folder / "out").c_str()));
    processor->TrackUpdatedProperties.Set(true);
    CollectUnresolvedUrls collect;
    processor->mUnresolvedUrlCallback = &collect;
    ZevDocument* document = ZevDocument::Create(manager, "doc");
    EXPECT_TRUE(processor->ApplyToCollection(document)) << "empty collection, folder made";
    EXPECT_TRUE(fs::is_directory(folder / "out"));

    ZevObject* holder = ZevObject::Create(document, "holder");
    // One property may hold several URLs joined by bars. The first resolves and is replaced by its
    // name in the output folder; the second does not, keeps its text and goes to the callback,
    // while the call still succeeds.
    const std::string original = (folder / "src/a.png").string() + "|/nowhere/b.png";
    ZevProperty url = UrlProperty(holder, "Url", original);
    EXPECT_TRUE(processor->ApplyToCollection(document));
    EXPECT_EQ(url.Get<ZevString>(), ZevString("a.png|/nowhere/b.png"));
    EXPECT_TRUE(fs::exists(folder / "out/a.png"));
    EXPECT_EQ(collect.urls, (std::vector<std::string>{"/nowhere/b.png"}));

    processor->ApplyToObject(holder);
    ASSERT_EQ(processor->GetTrackedProperties().size(), 1u);
    processor->RevertTrackedProperties();
    EXPECT_EQ(url.Get<ZevString>(), ZevString(original.c_str()));
}

TEST_F(ProcessorTest, RelativeUrlsKeepTheirFoldersAndAbsoluteOnesTheirName)
{
    test_support::ScratchFolder folder;
    WriteProcessorFile(folder / "src/sub/a.png", "relative");
    WriteProcessorFile(folder / "abs/b.png", "absolute");
    // A time far in the past, so a copy stamped with the time of writing would be noticed.
    SetModificationSeconds(folder / "abs/b.png", 1000000000);
    // sub/a.png is found through this folder, and the part sub is kept below the output folder. An
    // absolute URL has no such relative part, so b.png lands directly in the output folder.
    manager->GetExternalRefResolver().AddSearchFolder("sources", (folder / "src").c_str());

    ZevScopedDestroyPointer<ZevProcessorXRefCopy> processor(ZevProcessorXRefCopy::Create(manager, "copy"));
    processor->OutputDirectory.Set(ZevString((folder / "out").c_str()));
    ZevObject* holder = ZevObject::Create(manager, "holder");
    ZevProperty url = UrlProperty(holder, "Url", "sub/a.png|" + (folder / "abs/b.png").string());
    EXPECT_TRUE(processor->ApplyToObject(holder));

    EXPECT_EQ(url.Get<ZevString>(), ZevString("sub/a.png|b.png"));
    EXPECT_EQ(test_support::ReadFileBytes(folder / "out/sub/a.png"), "relative");
    EXPECT_EQ(test_support::ReadFileBytes(folder / "out/b.png"), "absolute");
    EXPECT_EQ(ModificationSeconds(folder / "out/b.png"), 1000000000) << "the copy takes the source's time";
    EXPECT_EQ(TreeBelow(folder / "out"), (std::set<std::string>{"b.png", "sub", "sub/a.png"}))
        << "no temporary file is left";
}

// With ForceCopy off, a target counts as current when both its size and its modification time
// equal the source's. A newer target is copied over as well, because the test is for difference
// and not for age.
TEST_F(ProcessorTest, WithoutForceCopyOnlyADifferentTargetIsCopied)
{
    constexpr int64_t kSourceTime = 1500000000;
    struct Case {
        const char* what;
        std::string target;
        int64_t targetTime;
        bool copied;
    };
    // new! and old! are both 4 bytes, so time decides between the first two cases; older has 5
    // bytes and differs by size alone.
    const Case cases[] = {
        {"same size and time", "old!", kSourceTime, false},
        // A 32-bit comparison would see the same time.
        {"time 2^32 seconds later", "old!", kSourceTime + (int64_t(1) << 32), true},
        {"other size", "older", kSourceTime, true},
    };
    for (const Case& c : cases) {
        test_support::ScratchFolder folder;
        WriteProcessorFile(folder / "src/a.png", "new!");
        SetModificationSeconds(folder / "src/a.png", kSourceTime);
        WriteProcessorFile(folder / "out/a.png", c.target);
        SetModificationSeconds(folder / "out/a.png", c.targetTime);

        ZevScopedDestroyPointer<ZevProcessorXRefCopy> processor(ZevProcessorXRefCopy::Create(manager, "copy"));
        processor->OutputDirectory.Set(ZevString((folder / "out").c_str()));
        processor->ForceCopy.Set(false);
        // The target comes first and the source second. This is asked before the run, as the copy
        // would change the answer.
        EXPECT_EQ(processor->NeedsCopy((folder / "out/a.png").c_str(), (folder / "src/a.png").c_str()), c.copied)
            << c.what;
        ZevObject* holder = ZevObject::Create(manager, "holder");
        ZevProperty url = UrlProperty(holder, "Url", (folder / "src/a.png").string());
        processor->ApplyToObject(holder);
        EXPECT_EQ(url.Get<ZevString>(), ZevString("a.png")) << c.what << ": rewritten either way";
        EXPECT_EQ(test_support::ReadFileBytes(folder / "out/a.png"), c.copied ? "new!" : c.target) << c.what;
        // The holder is created on the manager, which lives through all rounds, so it is destroyed
        // here rather than piling up.
        holder->Destroy();
    }
}

// Three parts, two refusals: ../x.png would land beside the output folder, and link/a.png would be
// written through out/link into elsewhere. Only ok.png lies inside, and the link at its name is
// replaced by a regular file.
TEST_F(ProcessorTest, CopiesThatWouldLeaveTheFolderOrPassALinkAreRefusedAndKeepTheirText)
{
    test_support::ScratchFolder folder;
    WriteProcessorFile(folder / "src/x.png", "x");
    WriteProcessorFile(folder / "src/link/a.png", "a");
    WriteProcessorFile(folder / "src/ok.png", "ok");
    fs::create_directories(folder / "out");
    fs::create_directories(folder / "elsewhere");
    fs::create_directory_symlink(folder / "elsewhere", folder / "out/link");
    // A link at the target's own name is replaced by the copy, not followed.
    WriteProcessorFile(folder / "victim.png", "keep");
    fs::create_symlink(folder / "victim.png", folder / "out/ok.png");
    manager->GetExternalRefResolver().AddSearchFolder("sources", (folder / "src").c_str());
    CopyErrorCollector errors;
    // errors is a local object, so it has to be taken off the emitter again before it goes out of
    // scope; the manager outlives it.
    manager->GetMessageEmitter().Add(&errors);

    ZevScopedDestroyPointer<ZevProcessorXRefCopy> processor(ZevProcessorXRefCopy::Create(manager, "copy"));
    processor->OutputDirectory.Set(ZevString((folder / "out").c_str()));
    ZevObject* holder = ZevObject::Create(manager, "holder");
    // "../x.png" resolves through its file name in the search folder.
    ZevProperty url = UrlProperty(holder, "Url", "../x.png|link/a.png|ok.png");
    const std::set<std::string> before = TreeBelow(folder.Path());
    // A refused copy is reported through the emitter and does not make the call fail.
    EXPECT_TRUE(processor->ApplyToObject(holder));
    manager->GetMessageEmitter().Remove(&errors);

    // The refused parts keep their text, and ok.png is rewritten to the same name, so the whole
    // value looks unchanged.
    EXPECT_EQ(url.Get<ZevString>(), ZevString("../x.png|link/a.png|ok.png"));
    std::set<std::string> expected = before;
    // Before the run this entry was a link, which the listing shows as victim.png. Now it is a
    // file of its own and appears under its own name.
    expected.insert("out/ok.png");
    EXPECT_EQ(TreeBelow(folder.Path()), expected) << "only the copy inside the folder is written";
    EXPECT_TRUE(fs::is_empty(folder / "elsewhere"));
    EXPECT_FALSE(fs::is_symlink(folder / "out/ok.png"));
    EXPECT_EQ(test_support::ReadFileBytes(folder / "out/ok.png"), "ok");
    EXPECT_EQ(test_support::ReadFileBytes(folder / "victim.png"), "keep");
    EXPECT_EQ(errors.targets,
              (std::vector<std::string>{(folder / "x.png").string(), (folder / "out/link/a.png").string()}));
}

TEST_F(ProcessorTest, OnlyTheUrlTypeItselfIsACandidate)
{
    // The derived type has to outlive the property that uses it, so holder and processor go in the
    // inner block and the type is destroyed last.
    ZevDataType derived("DerivedUrl", ZevGetBuiltInDataType(ZevBuiltInDataType::XRefUrl));
    {
        ZevScopedDestroyPointer<ZevProcessorXRefCopy> processor(ZevProcessorXRefCopy::Create(manager, "copy"));
        ZevObject* holder = ZevObject::Create(manager, "holder");
        ZevProperty plain = UrlProperty(holder, "Url", "a.png");
        ZevProperty other = ZevProperty::Create(holder, derived, "Derived");
        other.Set(ZevString("a.png"));
        ZevProperty empty = UrlProperty(holder, "Empty", "");
        EXPECT_TRUE(processor->IsCopyCandidate(holder, plain));
        EXPECT_FALSE(processor->IsCopyCandidate(holder, other));
        EXPECT_FALSE(processor->IsCopyCandidate(holder, empty));
        holder->Destroy();
    }
    derived.Destroy();
}

TEST_F(ProcessorTest, WithoutExternalAssetsTheLibraryCopiesOnlyWhatTheDocumentProvides)
{
    test_support::ScratchFolder folder;
    WriteProcessorFile(folder / "doc/own.png", "own");
    WriteProcessorFile(folder / "shared/ext.png", "ext");
    manager->GetExternalRefResolver().AddSearchFolder("shared", (folder / "shared").c_str());
    ZevDocument* document = ZevDocument::Create(manager, "doc");
    // The document's folder becomes doc, so own.png is found beside the document. ext.png is found
    // solely through the search folder and therefore counts as external.
    document->GetDocumentInfo()->DocumentUrl.Set(ZevString((folder / "doc/doc.zev").c_str()));

    ZevScopedDestroyPointer<ZevProcessorXRefCopyUserLibrary> processor(
        ZevProcessorXRefCopyUserLibrary::Create(manager, "copy"));
    processor->OutputDirectory.Set(ZevString((folder / "out").c_str()));
    processor->CopyExternalAssets.Set(false);
    ZevObject* holder = ZevObject::Create(document, "holder");
    ZevProperty own = UrlProperty(holder, "Own", "own.png");
    ZevProperty external = UrlProperty(holder, "External", "ext.png");
    ZevProperty absolute = UrlProperty(holder, "Absolute", (folder / "shared/ext.png").string());
    EXPECT_TRUE(processor->ApplyToCollection(document));

    EXPECT_TRUE(fs::exists(folder / "out/own.png"));
    EXPECT_FALSE(fs::exists(folder / "out/ext.png"));
    EXPECT_EQ(own.Get<ZevString>(), ZevString("own.png"));
    EXPECT_EQ(external.Get<ZevString>(), ZevString("ext.png"));
    EXPECT_EQ(absolute.Get<ZevString>(), ZevString((folder / "shared/ext.png").c_str()))
        << "absolute URLs only with CopyAbsoluteUrlAssets";
    // CopyAllAssets outranks the switch for external assets, which is still off, and the default
    // for absolute URLs.
    processor->CopyAllAssets.Set(true);
    EXPECT_TRUE(processor->IsCopyCandidate(holder, absolute));
}

// An instance's URL is skipped when its value comes from the system library and the library itself
// provides the file. wood.png meets both conditions, gone.png has no file, and Own is set on the
// instance, so the last two stay candidates.
TEST_F(ProcessorTest, AUrlInheritedFromASystemLibraryThatProvidesItIsNotCopied)
{
    test_support::ScratchFolder folder;
    WriteProcessorFile(folder / "lib/wood.png", "wood");
    ZevLibrary* library = ZevLibrary::Create(manager, "lib");
    library->GetDocumentInfo()->DocumentUrl.Set(ZevString((folder / "lib/lib.zev").c_str()));
    ZevObject* asset = ZevObject::Create(library, "asset");
    UrlProperty(asset, "Texture", "wood.png");
    UrlProperty(asset, "Missing", "gone.png");
    ZevDocument* document = ZevDocument::Create(manager, "doc");
    ZevObject* instance = asset->Clone(1, document);
    ASSERT_NE(instance, nullptr);
    // Everything below rests on this link: the instance takes values from the asset unless it has
    // its own.
    ASSERT_EQ(instance->GetPropertyTemplateObject(), asset);
    const ZevProperty inherited = instance->FindProperty("Texture");
    const ZevProperty missing = instance->FindProperty("Missing");
    ZevProperty own = UrlProperty(instance, "Own", "wood.png");

    ZevScopedDestroyPointer<ZevProcessorXRefCopyUserLibrary> processor(
        ZevProcessorXRefCopyUserLibrary::Create(manager, "copy"));
    EXPECT_TRUE(processor->IsCopyCandidate(instance, inherited)) << "an ordinary library";
    library->SetSystemLibrary(true);
    EXPECT_FALSE(processor->IsCopyCandidate(instance, inherited));
    EXPECT_TRUE(processor->IsCopyCandidate(instance, missing)) << "the library lacks the file";
    EXPECT_TRUE(processor->IsCopyCandidate(instance, own)) << "not inherited";
    EXPECT_FALSE(processor->IsCopyCandidate(asset, asset->FindProperty("Texture"))) << "inside the system library";
}

TEST_F(ProcessorTest, AnOutputFolderThatCannotBeMadeStopsTheCollection)
{
    test_support::ScratchFolder folder;
    WriteProcessorFile(folder / "src/a.png", "a");
    WriteProcessorFile(folder / "file", "not a folder");
    ZevScopedDestroyPointer<ZevProcessorXRefCopy> processor(ZevProcessorXRefCopy::Create(manager, "copy"));
    // file is a regular file, so no folder can be created below it.
    processor->OutputDirectory.Set(ZevString((folder / "file/out").c_str()));
    ZevDocument* document = ZevDocument::Create(manager, "doc");
    ZevObject* holder = ZevObject::Create(document, "holder");
    const std::string original = (folder / "src/a.png").string();
    ZevProperty url = UrlProperty(holder, "Url", original);
    EXPECT_FALSE(processor->ApplyToCollection(document));
    // The run stops before the property is touched; a rewritten URL would name a copy that was
    // never made.
    EXPECT_EQ(url.Get<ZevString>(), ZevString(original.c_str()));
    EXPECT_EQ(test_support::ReadFileBytes(folder / "file"), "not a folder");
}
