// Saves that cannot finish: a disk that stops taking bytes fails the save,
// in every form of the file.
#include "scene/io/zevfile/zev_encrypted_file_stream.h"
#include "scene/io/zevfile/zev_stream_field_file.h"

#include "string_user_stream.h"
#include "zev_field_file_test_support.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A disk that fills up: bytes past the limit are refused, and the refusal
// stays in the error indicator until cleared.
class FillingUserStream : public StringUserStream {
public:
    int64_t limit = -1;
    int error = 0;

    uint64_t Write(const void* data, uint64_t size) override
    {
        if (limit >= 0 && position + static_cast<int64_t>(size) > limit) {
            error = 28;
            return 0;
        }
        return StringUserStream::Write(data, size);
    }
    int GetError() override { return error; }
    void ClearError() override { error = 0; }
};

void WriteRecords(ZevStreamFieldFile& file)
{
    for (int i = 0; i < 400; ++i)
        file.FieldWriteNamedInt("Record", i);
}

// Writes the records onto the stream; whether the save says it succeeded.
bool SaveOnto(FillingUserStream& stream, bool encrypted)
{
    ZevStreamFieldFile file;
    ZevFileHeaderInfo info;
    info.mFileVersion = 7400;
    if (!file.CreateStream(&stream, nullptr, nullptr, true, encrypted, &info))
        return false;
    WriteRecords(file);
    const bool closed = file.Close();
    return closed && !file.GetStatus().IsError();
}

TEST(ZevFieldFileFailedSaves, AFullDiskFailsPlainAndEncipheredSaves)
{
    for (bool encrypted : {false, true}) {
        SCOPED_TRACE(encrypted ? "enciphered" : "plain");
        FillingUserStream whole;
        ASSERT_TRUE(SaveOnto(whole, encrypted));
        ZevStreamFieldFile check;
        check.SetZev7Mode(true);
        ASSERT_TRUE(check.OpenMemory(whole.bytes.data(), static_cast<int64_t>(whole.bytes.size())))
            << check.GetStatus().GetErrorText();
        EXPECT_EQ(check.FieldReadNamedInt("Record", -1), 0);

        // The disk fills at several places: in the middle, and one block
        // (or one byte) short of the end.
        const int64_t size = static_cast<int64_t>(whole.bytes.size());
        for (int64_t limit : {size / 2, size - 16, size - 1}) {
            SCOPED_TRACE(limit);
            FillingUserStream cut;
            cut.limit = limit;
            EXPECT_FALSE(SaveOnto(cut, encrypted));
        }
    }
}

// A block that cannot be written back is not reported as written.
TEST(ZevFieldFileFailedSaves, TheCipherLayerReportsABlockItCouldNotWrite)
{
    FillingUserStream disk;
    disk.limit = 16;
    auto* plain = new ZevFieldStream;
    ASSERT_TRUE(plain->OpenStream(&disk, nullptr, "w"));
    ZevEncryptedFileStream layer(nullptr, 0, plain, ZevFieldStream::eWriteStream, true);
    const std::string bytes(48, 'x');
    // The first block fits; moving to the third writes back the second, which does not.
    EXPECT_EQ(layer.Write(bytes.data(), 16), 16u);
    EXPECT_EQ(layer.Write(bytes.data(), 16), 16u);
    EXPECT_LT(layer.Write(bytes.data(), 16), 16u);
    EXPECT_TRUE(layer.HasWriteFailed());
    // Moving elsewhere keeps the disk's complaint.
    layer.Seek(0, 0);
    EXPECT_NE(layer.GetError(), 0);
}

} // namespace
