// Writes that do not finish leave the old file as it was and say why.
#include "tests/scene/formats/zev7/zev7_round_trip_support.h"

#include "scene/core/zev_progress.h"
#include "scene/geometry/zev_mesh.h"
#include "tests/support/file_size_limit.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

// Binary mode keeps line ends untranslated, so equal strings mean equal bytes. A file that cannot
// be opened gives an empty string.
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
    // An unreadable file also reads as empty, and then the later comparisons could pass with two
    // empty strings and prove nothing.
    ASSERT_FALSE(old.empty());

    enum class How { kCancelled, kNoDocument, kNeverWritten };
    struct Case {
        const char* what;
        How how;
        // A part of the expected error text, searched for within it, so the message may say more
        // around it.
        const char* reason;
    };
    const Case cases[] = {
        {"cancelled by the progress callback", How::kCancelled, "cancelled"},
        {"a null document", How::kNoDocument, "Invalid document handle"},
        {"closed without a write", How::kNeverWritten, "No document was written"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Declared outside the writer's block because the writer reports into it and the checks
        // read it after the writer is gone.
        ZevStatus status;
        ZevProgressReporter progress;
        // Returning false from the callback is what asks for the cancel; only the first case hands
        // this reporter to the writer.
        progress.SetCallback([](void*, float, const char*) { return false; }, nullptr);
        {
            Zev7FileWriter writer(*manager, nullptr, 1, 0, status);
            writer.SetFileExportVersion(ZevString("ZEV201900"));
            // The writer opens the very path that holds the old file, so creating it must not
            // already cut that file short.
            ASSERT_TRUE(writer.FileCreate(path.c_str()));
            if (c.how == How::kCancelled) {
                writer.SetProgressHandler(&progress);
                EXPECT_FALSE(writer.Write(scene));
            } else if (c.how == How::kNoDocument) {
                EXPECT_FALSE(writer.Write(nullptr));
            }
            // Closing must fail in all three cases. The third takes neither branch above, so there
            // this call alone has to bring out the error.
            EXPECT_FALSE(writer.FileClose());
        }
        EXPECT_TRUE(status.IsError());
        EXPECT_NE(std::string(status.GetErrorText()).find(c.reason), std::string::npos) << status.GetErrorText();
        EXPECT_EQ(FileBytes(path), old);
        // No temporary left beside it.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(scratch.path), {}), 1);
    }
    // Beyond equal bytes, the kept file must still import, with the two nodes the built scene has
    // under its root.
    ZevScene* read = ReadScene(path);
    ASSERT_NE(read, nullptr) << lastStatus.GetErrorText();
    EXPECT_EQ(read->GetRootNode()->GetChildCount(), 2);
    read->Destroy();
}

// A save the disk stops short names the disk's reason, whether the mesh
// arrays go out raw, deflated or as text, and keeps the old file.
TEST_F(Zev7RoundTripTest, ASaveTheDiskStopsShortSaysWhyAndKeepsTheOldFile)
{
    const int side = 100;
    ZevMesh* mesh = ZevMesh::Create(scene, "grid");
    mesh->InitControlPoints(side * side);
    // The index is split into column and row: point 250 has column 50 and row 2, so x is 18.5 and
    // y is 1.06. The sine gives the heights some variety.
    for (int i = 0; i < side * side; ++i)
        mesh->SetControlPointAt(ZevVector4(i % side * 0.37, i / side * 0.53, std::sin(i * 0.1), 1), i);
    for (int y = 0; y + 1 < side; ++y) {
        for (int x = 0; x + 1 < side; ++x) {
            mesh->BeginPolygon();
            // The corners go round the cell: the first one uses points 0, 1, 101 and 100. The grid
            // has 99 by 99 cells, so 9801 polygons.
            for (const int corner : {y * side + x, y * side + x + 1, (y + 1) * side + x + 1, (y + 1) * side + x})
                mesh->AddPolygon(corner);
            mesh->EndPolygon();
        }
    }
    ZevNode* node = ZevNode::Create(scene, "grid");
    node->SetNodeAttribute(mesh);
    scene->GetRootNode()->AddChild(node);
    const std::string path = (scratch.path / "kept.zev").string();
    // This write runs before any limit is set and provides the old file that each limited save
    // must leave alone.
    ASSERT_EQ(WriteScene(scene, path), "");
    const std::string old = FileBytes(path);

    const struct {
        const char* name;
        int form;
        bool compressed;
    } cases[] = {{"raw", 1, false}, {"deflated", 1, true}, {"ascii", 0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ZevIOSettings* settings = SettingsWith("Export|AdvOptGrp|Zev|Compress_Arrays", c.compressed);
        std::string status;
        {
            // Far less than any form of the mesh takes.
            test_support::FileSizeLimit limit(64 << 10);
            // The limit is 65536 bytes. If it could not be set, the save would succeed and the
            // case would say nothing about a full disk. The block ends the limit object's life
            // before the checks.
            ASSERT_TRUE(limit.IsSet());
            status = WriteScene(scene, path, "ZEV201900", c.form, settings);
        }
        settings->Destroy();
        // EFBIG is the POSIX error for a file grown past its allowed size, so its system text must
        // reach the caller's status.
        EXPECT_NE(status.find(std::strerror(EFBIG)), std::string::npos) << status;
        EXPECT_EQ(status.find("Unknown error"), std::string::npos) << status;
        EXPECT_EQ(FileBytes(path), old);
        // Only kept.zev may remain in the folder, so a partly written temporary would raise the
        // count to two.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(scratch.path), {}), 1);
    }
}

} // namespace
