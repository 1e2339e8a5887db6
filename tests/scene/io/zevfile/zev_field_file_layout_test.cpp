// The bytes and text the field file writes.
#include "scene/io/zevfile/zev_file_format.h"
#include "scene/io/zevfile/zev_stream_field_file.h"

#include "zev_field_file_test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

namespace {

TEST(ZevFieldFileLayout, BinaryHeaderMagicAndFooter)
{
    ScratchFolder scratch;
    for (const bool wide : {false, true}) {
        const std::string path = scratch.Sub(wide ? "wide.zev" : "narrow.zev");
        ZevTestFileForm form;
        form.wide = wide;
        // Record width and version go together: wide records with 7500, narrow ones with 7400. The
        // writer refuses narrow records for 7500.
        form.version = wide ? 7500 : 7400;
        ASSERT_EQ(WriteZevTestFile(path, form, [](ZevStreamFieldFile& file) { file.FieldWriteNamedInt("A", 1); }), "");
        const std::string bytes = ScratchFolder::ReadFile(path);
        // The size check comes first because the fixed offsets and the footer position below are
        // read without further checks.
        ASSERT_GT(bytes.size(), 200u);
        EXPECT_EQ(bytes.substr(0, 20), "Divirod ZEV Binary  ");
        // The length is passed because the bytes start with a zero; without it the string would be
        // empty and the comparison would fail.
        EXPECT_EQ(bytes.substr(20, 3), std::string("\x00\x1A\x00", 3));
        uint32_t version = 0;
        // The version sits at offset 23, after 20 bytes of text and 3 marker bytes. It is copied
        // out because that offset is not aligned for a 32-bit read. The file stores it low byte
        // first, so the plain copy fits a little-endian machine.
        std::memcpy(&version, bytes.data() + 23, 4);
        EXPECT_EQ(version, static_cast<uint32_t>(form.version));
        // The file is filled up to a multiple of 16 bytes and its last 16 bytes are the footer
        // magic.
        EXPECT_EQ(bytes.size() % 16, 0u);
        EXPECT_EQ(std::memcmp(bytes.data() + bytes.size() - 16, zevformat::kFooterMagic, 16), 0);
        // The first record names the header extension after its header words.
        const size_t nameAt = 27 + (wide ? 24 : 12);
        EXPECT_EQ(static_cast<uint8_t>(bytes[nameAt]), 18);
        EXPECT_EQ(bytes.substr(nameAt + 1, 18), "ZEVHeaderExtension");
    }
}

TEST(ZevFieldFileLayout, OlderFilesSay3000InTheHeaderAndTheirVersionInTheExtension)
{
    ScratchFolder scratch;
    const std::string path = scratch.Sub("five.zev");
    ZevTestFileForm form;
    form.version = 5800;
    form.zev7 = false;
    ASSERT_EQ(WriteZevTestFile(path, form, [](ZevStreamFieldFile&) {}), "");
    const std::string bytes = ScratchFolder::ReadFile(path);
    // B8 0B 00 00, low byte first, is 0x0BB8 = 3000. The 5800 read back below therefore cannot
    // come from this header field.
    EXPECT_EQ(bytes.substr(23, 4), std::string("\xB8\x0B\x00\x00", 4));
    ZevStreamFieldFile file;
    ASSERT_TRUE(file.OpenFile(path.c_str())) << file.GetStatus().GetErrorText();
    EXPECT_EQ(file.GetFileVersion(), 5800);
}

TEST(ZevFieldFileLayout, ClassNamesAreStoredNameFirstAndReadBack)
{
    ScratchFolder scratch;
    const std::string path = scratch.Sub("names.zev");
    ASSERT_EQ(WriteZevTestFile(path, ZevTestFileForm(),
                               [](ZevStreamFieldFile& file) { file.FieldWriteNamedString("Object", "Model::Cube"); }),
              "");
    const std::string bytes = ScratchFolder::ReadFile(path);
    // A string value is 'S', a 4-byte length with the low byte first, then the text. "Model::Cube"
    // is stored as "Cube", the bytes 00 01, then "Model": 4 + 2 + 5 = 11 = 0x0B, and 1 + 4 + 11
    // gives the 16 passed here. The literal is split before "Cube" because C is a hex digit and
    // would be taken into the escape.
    EXPECT_EQ(CountZevTestBytes(bytes, std::string("S\x0B\x00\x00\x00" "Cube\x00\x01Model", 16)), 1u);
    ZevStreamFieldFile file;
    file.SetZev7Mode(true);
    ASSERT_TRUE(file.OpenFile(path.c_str()));
    EXPECT_STREQ(file.FieldReadNamedString("Object", ""), "Model::Cube");
}

TEST(ZevFieldFileLayout, NullRecordsEndOpenedBlocksOnly)
{
    ScratchFolder scratch;
    for (const bool wide : {false, true}) {
        // A null record is three zero header words and a zero name length: 3 * 4 + 1 = 13 bytes
        // narrow, 3 * 8 + 1 = 25 wide.
        const int nullSize = wide ? 25 : 13;
        const int words = wide ? 24 : 12;
        const std::string path = scratch.Sub("blocks.zev");
        ZevTestFileForm form;
        form.wide = wide;
        form.version = wide ? 7500 : 7400;
        ASSERT_EQ(WriteZevTestFile(path, form,
                                   [](ZevStreamFieldFile& file) {
                                       file.FieldWriteBegin("Empty");
                                       file.FieldWriteBlockBegin();
                                       file.FieldWriteBlockEnd();
                                       file.FieldWriteEnd();
                                       file.FieldWriteNamedInt("Plain", 5);
                                       file.FieldWriteNamedInt("Next", 6);
                                   }),
                  "");
        const std::string bytes = ScratchFolder::ReadFile(path);
        // "Empty": header, name, then a bare null record, then "Plain".
        const size_t empty = bytes.find("\x05" "Empty");
        ASSERT_NE(empty, std::string::npos);
        // The 6 skips the length byte and the five letters of the name. "Empty" has no values, so
        // its block starts right there.
        EXPECT_EQ(bytes.substr(empty + 6, static_cast<size_t>(nullSize)), std::string(static_cast<size_t>(nullSize), '\0'));
        EXPECT_EQ(bytes.substr(empty + 6 + static_cast<size_t>(nullSize) + static_cast<size_t>(words), 6), "\x05Plain");
        // "Plain" has no block: its end offset is where "Next" begins.
        const size_t plain = bytes.find("\x05Plain") - static_cast<size_t>(words);
        uint64_t end = 0;
        // A narrow file fills just the low four bytes, which is why the variable starts at zero.
        // The offset counts from the start of the file, so it indexes the bytes directly.
        std::memcpy(&end, bytes.data() + plain, wide ? 8 : 4);
        EXPECT_EQ(bytes.substr(end + static_cast<size_t>(words), 5), "\x04Next");
    }
}

TEST(ZevFieldFileLayout, AsciiBannerNumbersAndEscapes)
{
    ScratchFolder scratch;
    const std::string path = scratch.Sub("text.zev");
    ZevTestFileForm form;
    form.binary = false;
    form.version = 7500;
    ASSERT_EQ(WriteZevTestFile(path, form,
                               [](ZevStreamFieldFile& file) {
                                   file.FieldWriteBegin("Numbers");
                                   file.FieldWriteFloat(0.5f);
                                   // Written as "3" without a decimal point, so the text does not
                                   // keep the type. It is read back below as a double.
                                   file.FieldWriteFloat(3.0f);
                                   file.FieldWriteDouble(0.1);
                                   file.FieldWriteInt(-1);
                                   file.FieldWriteEnd();
                                   file.FieldWriteBegin("Texts");
                                   file.FieldWriteString("a\"b\nc");
                                   file.FieldWriteString("second");
                                   file.FieldWriteCharacter('"');
                                   file.FieldWriteEnd();
                                   file.FieldWriteBegin("Empty");
                                   file.FieldWriteBlockBegin();
                                   file.FieldWriteBlockEnd();
                                   file.FieldWriteEnd();
                               }),
              "");
    const std::string text = ScratchFolder::ReadFile(path);
    // A reverse search limited to position 0 tests whether the text starts with the banner.
    EXPECT_EQ(text.rfind("; ZEV 7.5.0 project file\n; ----", 0), 0u);
    EXPECT_NE(text.find("\nNumbers: 0.5,3,0.1,-1\n"), std::string::npos);
    // Strings stand in quotes with a comma and a blank before the next one, while numbers are
    // parted by a bare comma. A single character gets no quotes, so a quote character has to be
    // written as its escape.
    EXPECT_NE(text.find("\nTexts: \"a&quot;b&lf;c\", \"second\",&quot;\n"), std::string::npos);
    EXPECT_NE(text.find("\nEmpty:  {\n}\n"), std::string::npos);
    EXPECT_EQ(text.find("EncryptionType"), std::string::npos);
    EXPECT_EQ(text.find("FileId"), std::string::npos);

    ZevStreamFieldFile file;
    file.SetZev7Mode(true);
    ASSERT_TRUE(file.OpenFile(path.c_str())) << file.GetStatus().GetErrorText();
    ASSERT_TRUE(file.FieldReadBegin("Texts"));
    EXPECT_STREQ(file.FieldReadString(), "a\"b\nc");
    EXPECT_STREQ(file.FieldReadString(), "second");
    EXPECT_EQ(file.FieldReadCharacter(), '"');
    file.FieldReadEnd();
    // "Numbers" stands before "Texts" in the file but is read after it: fields are found by name,
    // whatever was read before.
    ASSERT_TRUE(file.FieldReadBegin("Numbers"));
    EXPECT_EQ(file.FieldReadFloat(), 0.5f);
    EXPECT_EQ(file.FieldReadDouble(), 3.0);
    EXPECT_EQ(file.FieldReadDouble(), 0.1);
    EXPECT_EQ(file.FieldReadInt(), -1);
}

TEST(ZevFieldFileLayout, BannerVersions)
{
    struct Case {
        const char* line;
        int version;
    };
    // "ZEV" banners count the minor number in hundreds, so 4.5 is 4500, while "Divirod 4.5" counts
    // it in tens and gives 4050. "Divirod 2.7" has a result of its own, 2001, where that sum would
    // give 2070. A line without the leading "; ", without "file" or with another word for
    // "project" gives -1.
    const Case cases[] = {
        {"; ZEV 7.5.0 project file", 7500}, {"; ZEV 6.1 project file", 6100},   {"; Divirod 4.5 project file", 4050},
        {"; Divirod 2.7 Project File", 2001}, {"; ZEV 6.1 project", -1},         {"ZEV 6.1 project file", -1},
        {"; ZEV 4.5 project file", 4500},    {"; ZEV 7.5.0 scene file", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(zevformat::VersionFromBanner(c.line), c.version) << c.line;
}

TEST(ZevFieldFileLayout, FileIdAndFooterCodeBelongTogether)
{
    zevformat::TimeStamp time{2021, 3, 4, 5, 6, 7, 890};
    uint8_t id[16], code[16];
    zevformat::MakeFileId(time, id);
    zevformat::MakeFooterCode(time, code);
    EXPECT_TRUE(zevformat::CodesMatch(time, id, code));
    zevformat::TimeStamp other = time;
    other.second = 8;
    EXPECT_FALSE(zevformat::CodesMatch(other, id, code));
    // The matching time is used again here, so the one flipped bit is the sole cause of the
    // mismatch.
    code[5] ^= 1;
    EXPECT_FALSE(zevformat::CodesMatch(time, id, code));
    EXPECT_EQ(zevformat::ExportVersionFromName("ZEV200602_RM75"), 200602);
    EXPECT_EQ(zevformat::ExportVersionFromName("zev201900"), -1);
    // Versions between the known ones are moved, not refused: 7099 becomes 7100 and 7450 becomes
    // 7500, so the file can carry another version than the one asked for.
    EXPECT_EQ(zevformat::NormalizeWriteVersion(7099), 7100);
    EXPECT_EQ(zevformat::NormalizeWriteVersion(7450), 7500);
}

TEST(ZevFieldFileLayout, EncipheredFilesHideTheirContent)
{
    ScratchFolder scratch;
    const std::string path = scratch.Sub("secret.zev");
    ZevTestFileForm form;
    form.encrypted = true;
    ASSERT_EQ(WriteZevTestFile(path, form,
                               [](ZevStreamFieldFile& file) { file.FieldWriteNamedString("Note", "visible text"); }),
              "");
    const std::string bytes = ScratchFolder::ReadFile(path);
    EXPECT_EQ(bytes.find("visible text"), std::string::npos);
    // The field name stays readable while the value of "Note" does not. The reader below is not
    // told beforehand that the file is enciphered and finds out on opening.
    EXPECT_NE(bytes.find("EncryptionType"), std::string::npos);
    ZevStreamFieldFile file;
    file.SetZev7Mode(true);
    ASSERT_TRUE(file.OpenFile(path.c_str())) << file.GetStatus().GetErrorText();
    EXPECT_TRUE(file.IsEncrypted());
    EXPECT_STREQ(file.FieldReadNamedString("Note", ""), "visible text");
}

TEST(ZevFieldFileLayout, EncipheredAsciiIsRefused)
{
    ScratchFolder scratch;
    const std::string path = scratch.Sub("secret.zev");
    ZevStreamFieldFile file;
    // The last two arguments ask for ASCII and for enciphering, a pair that Create turns down with
    // an error status.
    EXPECT_FALSE(file.Create(path.c_str(), nullptr, false, true));
    EXPECT_EQ(file.GetStatus().GetCode(), ZevStatus::kUnknownError);
    // Close may be called after a Create that failed. The folder must then be empty, which rules
    // out a leftover temporary file as well as the target.
    file.Close();
    EXPECT_TRUE(std::filesystem::is_empty(scratch.Path()));
}

} // namespace
