// Writes that do not finish leave the old file as it was and say why.
#include "tests/scene/formats/zev7/zev7_round_trip_support.h"

#include "scene/core/zev_progress.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

std::string FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST_F(Zev7RoundTripTest, UnfinishedWritesLeaveTheOldFileByteForByte)
{
    BuildCheckedScene(scene);
    const std::string path = (scratch.path / "kept.zev").string();
    ASSERT_EQ(WriteScene(scene, path), "");
    const std::string old = FileBytes(path);
    ASSERT_FALSE(old.empty());

    enum class How { kCancelled, kNoDocument, kNeverWritten };
    struct Case {
        const char* what;
        How how;
        const char* reason;
    };
    const Case cases[] = {
        {"cancelled by the progress callback", How::kCancelled, "cancelled"},
        {"a null document", How::kNoDocument, "Invalid document handle"},
        {"closed without a write", How::kNeverWritten, "No document was written"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ZevStatus status;
        ZevProgressReporter progress;
        progress.SetCallback([](void*, float, const char*) { return false; }, nullptr);
        {
            Zev7FileWriter writer(*manager, nullptr, 1, 0, status);
            writer.SetFileExportVersion(ZevString("ZEV201900"));
            ASSERT_TRUE(writer.FileCreate(path.c_str()));
            if (c.how == How::kCancelled) {
                writer.SetProgressHandler(&progress);
                EXPECT_FALSE(writer.Write(scene));
            } else if (c.how == How::kNoDocument) {
                EXPECT_FALSE(writer.Write(nullptr));
            }
            EXPECT_FALSE(writer.FileClose());
        }
        EXPECT_TRUE(status.IsError());
        EXPECT_NE(std::string(status.GetErrorText()).find(c.reason), std::string::npos) << status.GetErrorText();
        EXPECT_EQ(FileBytes(path), old);
        // No temporary left beside it.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(scratch.path), {}), 1);
    }
    ZevScene* read = ReadScene(path);
    ASSERT_NE(read, nullptr) << lastStatus.GetErrorText();
    EXPECT_EQ(read->GetRootNode()->GetChildCount(), 2);
    read->Destroy();
}

} // namespace
