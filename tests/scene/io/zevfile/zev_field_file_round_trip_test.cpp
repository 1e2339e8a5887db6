/*
 * Writes a sample of fields in each file form, reads it back and compares it with what was
 * written, then writes the copy that was read to a second file. Unencrypted forms must give the
 * same bytes both times, which relies on the fixed creation time in the header. Encrypted ones are
 * compared by reading the second file too. The table of forms drives both the writer and the
 * reader, so each form's settings reach both sides.
 */
#include "scene/io/zevfile/zev_stream_field_file.h"

#include "tests/scene/core/scratch_folder.h"
#include "zev_field_sample.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct RoundTripForm {
    const char* name;
    bool wide;
    bool binary;
    bool encrypted;
    int version;
    // Goes to both Make and Read, so the sample written and the one read agree on whether arrays
    // are present; false for the 6100 forms.
    bool arrays;
};

const RoundTripForm kRoundTripForms[] = {
    {"binary32", false, true, false, 7400, true},   {"binary64", true, true, false, 7500, true},
    {"enciphered32", false, true, true, 7400, true}, {"enciphered64", true, true, true, 7500, true},
    {"ascii", false, false, false, 7500, true},      {"ascii6100", false, false, false, 6100, false},
    {"binary6100", false, true, false, 6100, false},
};

// A fixed creation time, so that a rewrite gives the same bytes.
ZevFileHeaderInfo FixedTimeHeader(int version)
{
    ZevFileHeaderInfo info;
    info.mFileVersion = version;
    info.mYear = 2024;
    info.mMonth = 5;
    info.mDay = 17;
    info.mHour = 9;
    info.mMinute = 41;
    info.mSecond = 3;
    info.mMillisecond = 250;
    return info;
}

bool WriteSampleFile(const std::string& path, const RoundTripForm& form, const ZevFieldSample& sample)
{
    ZevStreamFieldFile file(form.wide);
    // On for 7400 and 7500, off for 6100.
    file.SetZev7Mode(form.version >= 7000);
    file.SetCompression(true);
    ZevFileHeaderInfo info = FixedTimeHeader(form.version);
    if (!file.CreateWithHeader(path.c_str(), nullptr, form.binary, form.encrypted, &info))
        return false;
    sample.Write(file);
    // Close comes first, so that an error it raises is still seen in the status.
    return file.Close() && !file.GetStatus().IsError();
}

ZevFieldSample ReadSampleFile(const std::string& path, const RoundTripForm& form, std::string& error)
{
    ZevStreamFieldFile file(form.wide);
    file.SetZev7Mode(true);
    if (!file.OpenFile(path.c_str())) {
        // The caller must check this text before comparing, since a failed open returns a default
        // sample.
        error = file.GetStatus().GetErrorText();
        return ZevFieldSample();
    }
    EXPECT_EQ(file.IsBinary(), form.binary);
    EXPECT_EQ(file.IsEncrypted(), form.encrypted);
    EXPECT_EQ(file.GetFileVersion(), form.version);
    ZevFieldSample sample = ZevFieldSample::Read(file, form.arrays);
    file.Close();
    return sample;
}

TEST(ZevFieldFileRoundTrip, EveryWriteFormReadsBackEqualAndRewritesIdentically)
{
    ScratchFolder scratch;
    for (const RoundTripForm& form : kRoundTripForms) {
        SCOPED_TRACE(form.name);
        const ZevFieldSample written = ZevFieldSample::Make(form.arrays);
        const std::string first = scratch.Sub(std::string(form.name) + "_first.zev");
        ASSERT_TRUE(WriteSampleFile(first, form, written));
        std::string error;
        const ZevFieldSample read = ReadSampleFile(first, form, error);
        ASSERT_EQ(error, "");
        EXPECT_TRUE(read == written);
        const std::string second = scratch.Sub(std::string(form.name) + "_second.zev");
        // Writes the sample that was read, not the original, so a loss in reading also shows in
        // the bytes.
        ASSERT_TRUE(WriteSampleFile(second, form, read));
        if (!form.encrypted)
            EXPECT_EQ(ScratchFolder::ReadFile(first), ScratchFolder::ReadFile(second));
        else
            EXPECT_TRUE(ReadSampleFile(second, form, error) == written);
    }
}

} // namespace
