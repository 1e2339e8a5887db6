// A file created by name gathers its writes in a buffer in front of the
// stream; records whose headers are fixed up after the buffer moved on,
// values that straddle its edge and pieces larger than it must come out as
// on a user stream, which gets every write as it comes.
#include "scene/io/zevfile/zev_field_file_impl.h"
#include "scene/io/zevfile/zev_stream_field_file.h"

#include "string_user_stream.h"
#include "tests/scene/core/scratch_folder.h"
#include "tests/support/file_size_limit.h"
#include "zev_field_file_test_support.h"
#include "zev_field_sample.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kBufferCrossingParts = 3;
// Values of 5 to 9 bytes: a record a few times longer than the buffer.
constexpr int kBufferCrossingValues = static_cast<int>(ZevFieldFileImpl::kWriteBufferSize / 2);
// Raw data larger than the buffer.
constexpr int64_t kBufferCrossingBlobSize = ZevFieldFileImpl::kWriteBufferSize + 34464;

std::vector<uint8_t> BufferCrossingBlob(const ZevStreamFieldFile& file)
{
    const int64_t size =
        file.GetMaxRawDataSize() < kBufferCrossingBlobSize ? file.GetMaxRawDataSize() : kBufferCrossingBlobSize;
    std::vector<uint8_t> blob(static_cast<size_t>(size));
    for (size_t i = 0; i < blob.size(); ++i)
        blob[i] = static_cast<uint8_t>(i * 13 + 5);
    return blob;
}

// Nested blocks around the sample, a field of many values (a record longer
// than the buffer, its header fixed up after the buffer was flushed), raw
// data larger than the buffer, all written three times.
void WriteBufferCrossingContent(ZevStreamFieldFile& file, const ZevFieldSample& sample)
{
    const std::vector<uint8_t> blob = BufferCrossingBlob(file);
    file.FieldWriteBegin("Big");
    file.FieldWriteBlockBegin();
    for (int part = 0; part < kBufferCrossingParts; ++part) {
        file.FieldWriteBegin("Part");
        file.FieldWriteInt(part);
        file.FieldWriteBlockBegin();
        sample.Write(file);
        file.FieldWriteBegin("Values");
        for (int i = 0; i < kBufferCrossingValues; ++i) {
            if (i % 3 == 0)
                file.FieldWriteInt(i + part);
            else
                file.FieldWriteDouble(i * 0.5 + part);
        }
        file.FieldWriteEnd();
        file.FieldWriteNamedRawData("Blob", blob.data(), static_cast<int>(blob.size()));
        file.FieldWriteBlockEnd();
        file.FieldWriteEnd();
    }
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
}

// Reads what WriteBufferCrossingContent wrote; the first difference, or "".
std::string CheckBufferCrossingContent(ZevStreamFieldFile& file, const ZevFieldSample& sample, bool arrays)
{
    const std::vector<uint8_t> blob = BufferCrossingBlob(file);
    if (!file.FieldReadBegin("Big") || !file.FieldReadBlockBegin())
        return "no Big block";
    for (int part = 0; part < kBufferCrossingParts; ++part) {
        const std::string where = "part " + std::to_string(part) + ": ";
        if (!file.FieldReadBegin("Part") || file.FieldReadInt() != part || !file.FieldReadBlockBegin())
            return where + "no block";
        if (!(ZevFieldSample::Read(file, arrays) == sample))
            return where + "sample differs";
        if (!file.FieldReadBegin("Values"))
            return where + "no values";
        for (int i = 0; i < kBufferCrossingValues; ++i) {
            const bool same = i % 3 == 0 ? file.FieldReadInt() == i + part : file.FieldReadDouble() == i * 0.5 + part;
            if (!same)
                return where + "value " + std::to_string(i) + " differs";
        }
        file.FieldReadEnd();
        int size = 0;
        const void* data = file.FieldReadBegin("Blob") ? file.FieldReadRawData(size) : nullptr;
        if (!data || size != static_cast<int>(blob.size()) || std::memcmp(data, blob.data(), blob.size()) != 0)
            return where + "blob differs";
        file.FieldReadEnd();
        file.FieldReadBlockEnd();
        file.FieldReadEnd();
    }
    file.FieldReadBlockEnd();
    file.FieldReadEnd();
    return "";
}

// The bytes of the Big field: in a binary file its whole record (end offsets
// included), in ASCII everything from its name on.
std::string BigFieldBytes(const std::string& file, const ZevTestFileForm& form)
{
    if (!form.binary) {
        const size_t at = file.find("Big: ");
        return at == std::string::npos ? std::string() : file.substr(at);
    }
    const int word = form.wide ? 8 : 4;
    const size_t name = file.find(std::string("\x03", 1) + "Big");
    if (name == std::string::npos || name < static_cast<size_t>(3 * word))
        return std::string();
    const size_t start = name - 3 * word;
    uint64_t end = 0;
    std::memcpy(&end, file.data() + start, static_cast<size_t>(word));
    if (end <= start || end > file.size())
        return std::string();
    return std::to_string(start) + ":" + file.substr(start, end - start);
}

struct BufferCrossingForm {
    const char* name;
    ZevTestFileForm form;
};

const BufferCrossingForm kBufferCrossingForms[] = {
    {"binary32", {false, true, false, 7400, true, true}},
    {"binary64", {true, true, false, 7500, true, true}},
    {"enciphered64", {true, true, true, 7500, true, true}},
    {"ascii", {false, false, false, 7500, true, false}},
};

TEST(ZevFieldFileWriteBuffer, WritesAcrossTheBufferReadBackAndMatchAUserStream)
{
    ScratchFolder scratch;
    for (const BufferCrossingForm& entry : kBufferCrossingForms) {
        SCOPED_TRACE(entry.name);
        const ZevTestFileForm& form = entry.form;
        const ZevFieldSample sample = ZevFieldSample::Make(true);
        const std::string path = scratch.Sub(std::string(entry.name) + ".zev");
        ASSERT_EQ(WriteZevTestFile(path, form,
                                   [&](ZevStreamFieldFile& file) { WriteBufferCrossingContent(file, sample); }),
                  "");
        {
            ZevStreamFieldFile file(form.wide);
            file.SetZev7Mode(true);
            ASSERT_TRUE(file.OpenFile(path.c_str())) << file.GetStatus().GetErrorText();
            EXPECT_EQ(CheckBufferCrossingContent(file, sample, true), "");
        }
        if (form.encrypted)
            continue; // Its key is random: only what it reads back can be compared.
        StringUserStream user;
        {
            ZevStreamFieldFile file(form.wide);
            file.SetZev7Mode(form.zev7);
            file.SetCompression(form.compression);
            ZevFileHeaderInfo info;
            info.mFileVersion = form.version;
            ASSERT_TRUE(file.CreateStream(&user, nullptr, nullptr, form.binary, false, &info));
            WriteBufferCrossingContent(file, sample);
            ASSERT_TRUE(file.Close());
        }
        const std::string fromFile = BigFieldBytes(ScratchFolder::ReadFile(path), form);
        ASSERT_GT(fromFile.size(), 3u * static_cast<uint64_t>(ZevFieldFileImpl::kWriteBufferSize));
        EXPECT_TRUE(fromFile == BigFieldBytes(user.bytes, form));
    }
}

using test_support::FileSizeLimit;

// A write the disk refuses may surface only when the buffer is handed on,
// at the close: the save still fails and the old file stays.
TEST(ZevFieldFileWriteBuffer, AWriteTheDiskRefusesFailsTheSave)
{
    ScratchFolder scratch;
    const std::string path = scratch.Sub("full.zev");
    ScratchFolder::WriteFile(path, "old contents");
    const ZevFieldSample sample = ZevFieldSample::Make(true);
    for (const int values : {200, 200000}) {
        SCOPED_TRACE(values);
        std::string status;
        {
            FileSizeLimit limit(4096);
            ASSERT_TRUE(limit.IsSet());
            status = WriteZevTestFile(path, ZevTestFileForm(), [&](ZevStreamFieldFile& file) {
                sample.Write(file);
                file.FieldWriteBegin("Values");
                for (int i = 0; i < values; ++i)
                    file.FieldWriteDouble(i * 0.25);
                file.FieldWriteEnd();
            });
        }
        EXPECT_NE(status, "");
        EXPECT_EQ(ScratchFolder::ReadFile(path), "old contents");
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(scratch.Path()), {}), 1);
    }
}

// A save the disk stops short names the disk's reason, whichever form the
// file has and whether its arrays go out whole, past the buffer or deflated:
// "Unknown error" tells the user nothing.
TEST(ZevFieldFileWriteBuffer, AWriteTheDiskRefusesIsReportedWithItsReason)
{
    struct Case {
        const char* name;
        ZevTestFileForm form;
    };
    const Case cases[] = {
        {"binary32", {false, true, false, 7400, true, false}},
        {"binary64", {true, true, false, 7500, true, false}},
        {"binary64 deflated", {true, true, false, 7500, true, true}},
        {"ascii", {false, false, false, 7500, true, false}},
    };
    ScratchFolder scratch;
    const std::string path = scratch.Sub("full.zev");
    const std::string reason = std::strerror(EFBIG);
    // Values that hardly deflate, so that deflated arrays fill the disk too.
    std::vector<double> values(200000);
    uint64_t state = 88172645463325252u;
    for (double& value : values) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        value = static_cast<double>(state >> 11) * 0x1.0p-53;
    }
    for (const Case& entry : cases) {
        // Arrays smaller and larger than the write buffer, the disk full
        // within the first buffer or further on.
        for (const int count : {100, 200000}) {
            for (const rlim_t size : {rlim_t{4096}, rlim_t{600000}}) {
                SCOPED_TRACE(std::string(entry.name) + " " + std::to_string(count) + " values, " +
                             std::to_string(size) + " bytes");
                std::string status;
                {
                    FileSizeLimit limit(size);
                    ASSERT_TRUE(limit.IsSet());
                    // Twice as many values as the disk takes.
                    const rlim_t arrays = 2 * size / (static_cast<rlim_t>(count) * sizeof(double)) + 1;
                    status = WriteZevTestFile(path, entry.form, [&](ZevStreamFieldFile& file) {
                        for (rlim_t i = 0; i < arrays; ++i) {
                            file.FieldWriteBegin("Array");
                            file.FieldWriteArrayDouble(count, values.data());
                            file.FieldWriteEnd();
                        }
                    });
                }
                EXPECT_NE(status.find(reason), std::string::npos) << status;
                EXPECT_EQ(status.find("Unknown error"), std::string::npos) << status;
            }
        }
    }
}

} // namespace
