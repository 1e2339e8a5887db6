// The reference-copy processor: tracked values kept from the first
// rewrite and restored on revert, unresolved URLs told to the callback,
// and an empty collection accepted once the output folder exists.

#include "tests/scene/startup/manager_test_support.h"

#include "scene/model/zev_document.h"
#include "scene/model/zev_scoped_destroy_pointer.h"
#include "scene/processing/zev_processor.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

using ProcessorTest = ManagerTest;

namespace {

class Collect : public ZevProcessorXRefCopy::UnresolvedUrlCallback {
public:
    void operator()(const ZevString& url, const ZevProperty&) override { urls.push_back(url.Buffer()); }
    std::vector<std::string> urls;
};

} // namespace

TEST_F(ProcessorTest, TracksTheFirstValueAndRevertsToIt)
{
    const fs::path folder = fs::temp_directory_path() / ("zev-processor-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder / "src");
    std::ofstream(folder / "src" / "a.png") << "a";

    ZevScopedDestroyPointer<ZevProcessorXRefCopy> processor(ZevProcessorXRefCopy::Create(manager, "copy"));
    processor->OutputDirectory.Set(ZevString((folder / "out").c_str()));
    processor->TrackUpdatedProperties.Set(true);
    Collect collect;
    processor->mUnresolvedUrlCallback = &collect;
    ZevDocument* document = ZevDocument::Create(manager, "doc");
    EXPECT_TRUE(processor->ApplyToCollection(document)) << "empty collection, folder made";
    EXPECT_TRUE(fs::is_directory(folder / "out"));

    ZevObject* holder = ZevObject::Create(document, "holder");
    ZevProperty url = ZevProperty::Create(holder, ZevGetBuiltInDataType(ZevBuiltInDataType::XRefUrl), "Url");
    const std::string original = (folder / "src" / "a.png").string() + "|/nowhere/b.png";
    url.Set(ZevString(original.c_str()));
    EXPECT_TRUE(processor->ApplyToCollection(document));
    EXPECT_EQ(url.Get<ZevString>(), ZevString("a.png|/nowhere/b.png"));
    EXPECT_TRUE(fs::exists(folder / "out" / "a.png"));
    EXPECT_EQ(collect.urls, (std::vector<std::string>{"/nowhere/b.png"}));

    processor->ApplyToObject(holder);
    ASSERT_EQ(processor->GetTrackedProperties().size(), 1u);
    processor->RevertTrackedProperties();
    EXPECT_EQ(url.Get<ZevString>(), ZevString(original.c_str()));
    fs::remove_all(folder);
}
