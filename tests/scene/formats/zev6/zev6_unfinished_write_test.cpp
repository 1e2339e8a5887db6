// A ZEV 6 save that never got a whole document (none given, none written,
// or refused by the exporter) leaves the old file byte for byte and says why.

#include "tests/scene/formats/zev6/zev6_test_support.h"

#include "scene/io/zev_io_base.h"
#include "scene/io/zev_io_plugin_registry.h"

#include <filesystem>
#include <iterator>

namespace {

// Runs saves that end without a document over a good file, then compares the file's bytes, the
// number of entries in the folder and the status text with what they should be. A writer is taken
// through FileCreate, Write and FileClose, and the close is where the new file either takes its
// place or is dropped. A last test shows that a refused Write does not spoil a later good one on
// the same writer.
class Zev6UnfinishedWriteTest : public Zev6Test {
protected:
    // Counts the entries directly in the scratch folder; the empty braces make the end iterator.
    // With only kept.zev saved, anything above 1 is a leftover.
    std::size_t FilesInScratch() const
    {
        return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(scratch.path), {}));
    }
};

TEST_F(Zev6UnfinishedWriteTest, NoDocumentLeavesTheOldFileByteForByte)
{
    SceneNode("cube");
    ASSERT_EQ(WriteFile(scene, "kept.zev"), "");
    const std::string path = Path("kept.zev");
    const std::string old = test_support::ReadFileBytes(path);
    // Without this, two failed reads giving empty strings would compare equal and the test would
    // prove nothing.
    ASSERT_FALSE(old.empty());

    enum class How { kNullDocument, kNeverWritten, kExporterWithoutDocument };
    struct Case {
        const char* what;
        How how;
        int form;
        // Null for the exporter case, whose branch never looks at it; searching a string for a
        // null pointer would be undefined.
        const char* reason;
    };
    const Case cases[] = {
        {"a null document, binary", How::kNullDocument, 1, "Invalid document handle"},
        {"a null document, ASCII", How::kNullDocument, 0, "Invalid document handle"},
        {"closed without a write, binary", How::kNeverWritten, 1, "No document was written"},
        {"closed without a write, encrypted", How::kNeverWritten, 2, "No document was written"},
        {"an export of no document", How::kExporterWithoutDocument, 1, nullptr},
    };
    // The cases share one path, and each compares with the bytes taken before the first, so the
    // old file has to survive all of them in a row.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeStatus.Clear();
        if (c.how == How::kExporterWithoutDocument) {
            ZevExporter* exporter = ZevExporter::Create(manager, "");
            const int writer = manager->GetIOPluginRegistry()->FindWriterIdByDescription("ZEV 6.0 binary (*.zev)");
            ASSERT_GE(writer, 0);
            ASSERT_TRUE(exporter->Initialize(path.c_str(), writer, settings));
            EXPECT_FALSE(exporter->Export(nullptr, false));
            exporter->Destroy();
        } else {
            // Lives only in this branch, so the file checks below see the folder after the writer
            // is both closed and destroyed.
            Zev6FileWriter writer(*manager, nullptr, 0, writeStatus);
            writer.SetIOSettings(settings);
            writer.SetFileFormat(c.form);
            ASSERT_TRUE(writer.FileCreate(path.c_str()));
            if (c.how == How::kNullDocument) {
                EXPECT_FALSE(writer.Write(nullptr));
            }
            // The close must fail even when Write was never called, and it then has to supply the
            // error itself, since the status was cleared at the start of the case.
            EXPECT_FALSE(writer.FileClose());
            EXPECT_TRUE(writeStatus.IsError());
            EXPECT_NE(std::string(writeStatus.GetErrorText()).find(c.reason), std::string::npos)
                << writeStatus.GetErrorText();
        }
        EXPECT_EQ(test_support::ReadFileBytes(path), old);
        // No temporary left beside it.
        EXPECT_EQ(FilesInScratch(), 1u);
    }
    ZevScene* read = nullptr;
    EXPECT_TRUE(ReadFileInto(path, read)) << readStatus.GetErrorText();
    ASSERT_NE(read, nullptr);
    EXPECT_NE(read->FindNodeByName("cube"), nullptr);
}

TEST_F(Zev6UnfinishedWriteTest, AWriteAfterARefusedOneStillPlacesTheFile)
{
    SceneNode("cube");
    Zev6FileWriter writer(*manager, nullptr, 0, writeStatus);
    writer.SetIOSettings(settings);
    ASSERT_TRUE(writer.FileCreate(Path("late.zev").c_str()));
    // The status is not cleared between the two writes, so the refusal's error must not make the
    // second Write or the close fail.
    EXPECT_FALSE(writer.Write(nullptr));
    EXPECT_TRUE(writer.Write(scene)) << writeStatus.GetErrorText();
    EXPECT_TRUE(writer.FileClose()) << writeStatus.GetErrorText();
    ZevScene* read = nullptr;
    EXPECT_TRUE(ReadFileInto(Path("late.zev"), read)) << readStatus.GetErrorText();
    ASSERT_NE(read, nullptr);
    EXPECT_NE(read->FindNodeByName("cube"), nullptr);
}

} // namespace
