// A binary ZEV file whose top-level "Objects", "Definitions", "Connections",
// "Takes" or header extension record gives a name length one less, one
// more, or 255, reads that name short or into the record's block: no ZEV
// reader knows a section of that name, and the scene would lose it without
// a word. Each such file is read back as the whole file is, and said with
// the record's byte. The 255 bytes may happen to end where a record or a
// null record starts, a name of header words; the block may hold records
// the block's own parse reads back (a header of zeros, an end offset of 0),
// said again when read.

#include "scene/core/zev_manager.h"
#include "scene/core/zev_status.h"
#include "scene/geometry/zev_geometry.h"
#include "scene/geometry/zev_layer_element.h"
#include "scene/io/zev_io_base.h"
#include "scene/io/zev_io_settings.h"
#include "scene/model/zev_scene.h"
#include "scene/processing/zev_user_notification.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/text_lines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path kSectionCorpus = fs::path(TEST_SOURCE_DIR) / "../../../fuzz/corpus";

struct SectionReadOutcome {
    bool read = false;
    int code = 0;
    std::string text;
    std::vector<std::string> notes;
    std::vector<std::string> objects;
};

SectionReadOutcome ReadSectionScene(const fs::path& path)
{
    ZevManager* manager = ZevManager::Create();
    ZevIOSettings* settings = ZevIOSettings::Create(manager, "IOSRoot");
    manager->SetIOSettings(settings);
    ZevUserNotification::Create(manager, nullptr, nullptr);
    ZevScene* scene = ZevScene::Create(manager, "");
    ZevImporter* importer = ZevImporter::Create(manager, "");
    SectionReadOutcome outcome;
    outcome.read = importer->Initialize(path.c_str(), -1, settings) && importer->Import(scene, false);
    outcome.code = importer->GetStatus().GetCode();
    outcome.text = importer->GetStatus().GetErrorText();
    importer->Destroy();
    for (int i = 0; i < scene->GetSrcObjectCount<ZevObject>(); ++i) {
        const ZevObject* object = scene->GetSrcObject<ZevObject>(i);
        outcome.objects.push_back(std::string(object->GetClassId().GetName()) + " " + object->GetName());
    }
    // Each geometry's layers holding an element, by kind: a layer element
    // lost shows here, not among the objects.
    for (int i = 0; i < scene->GetSrcObjectCount<ZevGeometry>(); ++i) {
        const ZevGeometry* geometry = scene->GetSrcObject<ZevGeometry>(i);
        std::string layers = "layers of " + std::string(geometry->GetName());
        for (int type = ZevLayerElement::Normal; type <= ZevLayerElement::kLastChannel; ++type)
            layers += " " + std::to_string(geometry->GetLayerCount(type, type == ZevLayerElement::UV));
        outcome.objects.push_back(layers);
    }
    const ZevNotificationEntry* entry = manager->GetUserNotification()->GetEntry(ZevUserNotification::eFileReadOrWrite);
    for (int i = 0; entry && i < entry->GetDetailCount(); ++i)
        outcome.notes.push_back(entry->GetDetail(i)->Buffer());
    manager->Destroy();
    return outcome;
}

// Where the top-level record named name starts: the records after the
// 27-byte file header are walked end offset to end offset (64-bit words
// from version 7500 on, whose binary header says so).
size_t TopLevelRecord(const std::string& bytes, const std::string& name, bool& wide)
{
    int32_t version = 0;
    std::memcpy(&version, bytes.data() + 23, 4);
    wide = version >= 7500;
    const size_t header = wide ? 25 : 13;
    for (size_t at = 27; at + header <= bytes.size();) {
        uint64_t end = 0;
        std::memcpy(&end, bytes.data() + at, wide ? 8 : 4);
        const auto length = static_cast<unsigned char>(bytes[at + header - 1]);
        if (end <= at || end > bytes.size())
            break;
        if (bytes.compare(at + header, length, name) == 0 && length == name.size())
            return at;
        at = static_cast<size_t>(end);
    }
    ADD_FAILURE() << "no top-level record " << name;
    return 0;
}

TEST(ZevImporterSectionNames, ASectionNameLengthItsBytesDoNotFitIsReadBackAndSaid)
{
    struct Case {
        const char* file;
        const char* record;
        int length; // the name length set; 0: one more than the name's, -1: one less
        bool wholeSaid = false; // the whole file reads with notes of its own
    };
    const Case cases[] = {
        {"zev5_reader/objects_binary.zev", "Objects", 0},
        {"zev5_reader/objects_binary.zev", "Objects", 0xFF},
        {"zev5_reader/objects_binary.zev", "Connections", 0},
        {"zev7_reader/scene_binary7400.zev", "Objects", 0},
        {"zev7_reader/scene_binary7400.zev", "Objects", 0xFF},
        {"zev7_reader/scene_binary7400.zev", "Connections", 0},
        {"zev7_reader/poses_binary7500.zev", "Objects", 0},
        {"zev7_reader/poses_binary7500.zev", "Connections", 0xFF},
        {"zev6_reader/record_headers_of_zero.zev", "Objects", -1, true},
        {"zev6_reader/record_headers_of_zero.zev", "Objects", 0, true},
        {"zev6_reader/record_headers_of_zero.zev", "Objects", 0xFF, true},
        {"zev6_reader/record_headers_of_zero.zev", "Definitions", 0xFF, true},
        {"zev6_reader/shading_binary.zev", "Objects", 0xFF},
        {"zev6_reader/shading_binary.zev", "Definitions", 0xFF},
        {"zev7_reader/blend_weights_binary7100.zev", "Connections", 0xFF},
        {"zev7_reader/converter_scene_binary.zev", "Objects", 0xFF},
        {"zev7_reader/converter_scene_binary.zev", "Takes", 0xFF},
        {"zev7_reader/poses_binary7500.zev", "Objects", 0xFF},
        // The header extension is found by its name: an enciphered file is
        // deciphered only when it is.
        {"zev5_reader/objects_binary.zev", "ZEVHeaderExtension", 0xFF},
        {"zev7_reader/scene_encrypted7500.zev", "ZEVHeaderExtension", 0},
        {"zev7_reader/scene_encrypted7500.zev", "ZEVHeaderExtension", 0xFF},
    };
    test_support::ScratchFolder scratch;
    for (const Case& c : cases) {
        const std::string label = std::string(c.file) + " " + c.record + " " + std::to_string(c.length);
        SCOPED_TRACE(label);
        // Read where media a file embeds may be put beside it.
        const fs::path source = scratch.Path() / ("whole" + std::to_string(&c - cases) + ".zev");
        fs::copy_file(kSectionCorpus / c.file, source);
        const SectionReadOutcome whole = ReadSectionScene(source);
        ASSERT_TRUE(whole.read) << whole.text;
        ASSERT_EQ(whole.notes.empty(), !c.wholeSaid);
        ASSERT_GT(whole.objects.size(), 4u);

        std::string bytes = test_support::ReadFileBytes(source);
        bool wide = false;
        const size_t at = TopLevelRecord(bytes, c.record, wide);
        const int length = c.length > 0 ? c.length : static_cast<int>(std::strlen(c.record)) + (c.length ? -1 : 1);
        bytes[at + (wide ? 24 : 12)] = static_cast<char>(length);
        const fs::path damaged = scratch.Path() / ("damaged" + std::to_string(&c - cases) + ".zev");
        std::ofstream(damaged, std::ios::binary) << bytes;

        const SectionReadOutcome read = ReadSectionScene(damaged);
        EXPECT_TRUE(read.read) << read.text;
        EXPECT_EQ(read.code, 0) << read.text;
        EXPECT_EQ(read.objects, whole.objects);
        ASSERT_EQ(read.notes.size(), whole.notes.size() + 1);
        // What the whole file says comes after, as it says it.
        EXPECT_EQ(std::vector<std::string>(read.notes.begin() + 1, read.notes.end()), whole.notes);
        const std::string given(c.record, std::min<size_t>(length, std::strlen(c.record)));
        const std::string said = "the record at byte " + std::to_string(at) + " gives its name length as " +
                                 std::to_string(length) + " (\"" + given;
        EXPECT_EQ(read.notes[0].rfind(said, 0), 0u) << read.notes[0];
        EXPECT_NE(read.notes[0].find(std::string("its bytes fit \"") + c.record + "\" and are read as it"),
                  std::string::npos)
            << read.notes[0];
        // 255 bytes of name take in the header words after it: their first
        // 0 byte is named, whatever the bytes past the name read as.
        const size_t nameStart = at + (wide ? 25 : 13);
        const size_t zero = bytes.find('\0', nameStart);
        if (length == 0xFF && zero < nameStart + length) {
            EXPECT_NE(read.notes[0].find("where its name holds a 0 byte at byte " + std::to_string(zero) + ":"),
                      std::string::npos)
                << read.notes[0];
        }
    }
}

} // namespace

namespace {

// A refusal names the record and its byte: a record inside "Objects" whose
// end offset passes its block, (in ZEV 7) a "Documents" block whose "Count"
// says there is none, and a header extension whose first record announces
// a value in no bytes (no reader's probe opens it: the file is still a ZEV
// file, damaged, not one of an unexpected type). "Objects" read as "Object"
// as well: its block, one byte on, starts with no record, and "Objects"
// fits no better with its first record's end past the section, so neither
// name is read and the section is refused with the record named.
TEST(ZevImporterSectionNames, ARefusedFileNamesTheRecordAndItsByte)
{
    struct Case {
        const char* file;
        const char* section;
        const char* child;
        enum { kEndPastSection, kFirstValueZero, kNoValueBytes, kShortNameEndPastSection } damage;
    };
    const Case cases[] = {
        {"zev5_reader/objects_binary.zev", "Objects", "Model", Case::kEndPastSection},
        {"zev7_reader/scene_binary7400.zev", "Objects", "Model", Case::kEndPastSection},
        {"zev7_reader/scene_binary7400.zev", "Documents", "Count", Case::kFirstValueZero},
        {"zev5_reader/objects_binary.zev", "ZEVHeaderExtension", "ZEVHeaderVersion", Case::kNoValueBytes},
        {"zev7_reader/poses_binary7500.zev", "ZEVHeaderExtension", "ZEVHeaderVersion", Case::kNoValueBytes},
        {"zev5_reader/objects_binary.zev", "Objects", "Model", Case::kShortNameEndPastSection},
        {"zev7_reader/poses_binary7500.zev", "Objects", "Model", Case::kShortNameEndPastSection},
    };
    test_support::ScratchFolder scratch;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + c.section + " " + c.child);
        std::string bytes = test_support::ReadFileBytes(kSectionCorpus / c.file);
        bool wide = false;
        const size_t section = TopLevelRecord(bytes, c.section, wide);
        const size_t header = wide ? 25 : 13;
        // Neither section holds values: its block starts after its name.
        const size_t child = section + header + std::strlen(c.section);
        ASSERT_EQ(bytes.compare(child + header, std::strlen(c.child), c.child), 0);
        uint64_t sectionEnd = 0;
        std::memcpy(&sectionEnd, bytes.data() + section, wide ? 8 : 4);
        std::string expected;
        const int word = wide ? 8 : 4;
        if (c.damage == Case::kNoValueBytes) {
            std::memset(&bytes[child + 2 * word], 0, word);
            expected = std::string("the record \"") + c.child + "\" at byte " + std::to_string(child) +
                       " announces 1 values that its 0 bytes from byte " +
                       std::to_string(child + header + std::strlen(c.child)) + " do not hold";
        } else if (c.damage == Case::kFirstValueZero) {
            const size_t value = child + header + std::strlen(c.child);
            ASSERT_EQ(bytes[value], 'I');
            std::memset(&bytes[value + 1], 0, 4);
            expected = std::string("\"") + c.section + "\" at byte " + std::to_string(section) + " gives its \"" +
                       c.child + "\" as 0";
        } else {
            const uint64_t past = sectionEnd + 1;
            std::memcpy(&bytes[child], &past, wide ? 8 : 4);
            expected = std::string("the record \"") + c.child + "\" at byte " + std::to_string(child) +
                       " gives its end offset as " + std::to_string(past) + ", outside its block's bytes " +
                       std::to_string(child) + " to " + std::to_string(sectionEnd);
            if (c.damage == Case::kShortNameEndPastSection) {
                const size_t shorter = std::strlen(c.section) - 1;
                bytes[section + header - 1] = static_cast<char>(shorter);
                expected = "the record \"" + std::string(c.section, shorter) + "\" at byte " +
                           std::to_string(section) + " (name length " + std::to_string(shorter) +
                           "): its block from byte " + std::to_string(section + header + shorter) +
                           " starts with no record, and its bytes fit no other name length";
            }
        }
        const fs::path damaged = scratch.Path() / ("refused" + std::to_string(&c - cases) + ".zev");
        std::ofstream(damaged, std::ios::binary) << bytes;
        const SectionReadOutcome read = ReadSectionScene(damaged);
        EXPECT_FALSE(read.read);
        EXPECT_EQ(read.code, ZevStatus::kInvalidFile);
        // The file as the reader names it, then the place.
        EXPECT_EQ(read.text.rfind("File is corrupted ", 0), 0u) << read.text;
        EXPECT_TRUE(read.text.ends_with(damaged.filename().string() + ": " + expected)) << read.text;
    }
}

// A record inside a block whose name length is one more takes the first
// byte of its block as its name's last ("LayerElement\xd9"): no reader
// knows a field of that name, and a mesh would lose a layer's element. Read
// back at the one length its bytes fit, and said with its byte.
TEST(ZevImporterSectionNames, ANestedNameLengthOneMoreIsReadBackAndSaid)
{
    const char* files[] = {"zev5_reader/objects_binary.zev", "zev7_reader/converter_scene_binary.zev"};
    const std::string record = "LayerElement";
    test_support::ScratchFolder scratch;
    for (const char* file : files) {
        SCOPED_TRACE(file);
        const fs::path source = scratch.Path() / "whole.zev";
        fs::copy_file(kSectionCorpus / file, source, fs::copy_options::overwrite_existing);
        const SectionReadOutcome whole = ReadSectionScene(source);
        ASSERT_TRUE(whole.read) << whole.text;
        ASSERT_EQ(whole.notes, std::vector<std::string>{});
        const std::string bytes = test_support::ReadFileBytes(source);
        int changed = 0;
        // Its name length stands right before its name.
        for (size_t at = bytes.find(static_cast<char>(record.size()) + record); at != std::string::npos;
             at = bytes.find(static_cast<char>(record.size()) + record, at + 1)) {
            std::string damagedBytes = bytes;
            damagedBytes[at] = static_cast<char>(record.size() + 1);
            const fs::path damaged = scratch.Path() / "damaged.zev";
            std::ofstream(damaged, std::ios::binary | std::ios::trunc) << damagedBytes;
            const SectionReadOutcome read = ReadSectionScene(damaged);
            ASSERT_TRUE(read.read) << read.text;
            EXPECT_EQ(read.objects, whole.objects);
            ASSERT_EQ(read.notes.size(), 1u);
            EXPECT_NE(read.notes[0].find(" gives its name length as 13 (\"LayerElement"), std::string::npos)
                << read.notes[0];
            EXPECT_NE(read.notes[0].find("its bytes fit \"LayerElement\" and are read as it\n"), std::string::npos)
                << read.notes[0];
            ++changed;
        }
        EXPECT_GT(changed, 0);
    }
}

// An ASCII ZEV file whose first line lost its version (the banner deleted
// or a byte of it changed) is refused naming that line, where a text of
// another kind stays no ZEV file at all.
TEST(ZevImporterSectionNames, AnAsciiFileWithoutItsBannerIsRefusedNamingItsFirstLine)
{
    struct Case {
        const char* file;
        bool deleted; // else the first digit of its version changed
    };
    const Case cases[] = {
        {"zev5_reader/objects_ascii.zev", true},   {"zev5_reader/legacy_ascii.zev", false},
        {"zev6_reader/scene_ascii.zev", true},     {"zev6_reader/takes_ascii.zev", false},
        {"zev7_reader/curves_legacy_keys_ascii.zev", true},
    };
    test_support::ScratchFolder scratch;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::string text = test_support::ReadFileBytes(kSectionCorpus / c.file);
        const size_t lineEnd = text.find('\n');
        ASSERT_NE(lineEnd, std::string::npos);
        if (c.deleted)
            text.erase(0, lineEnd + 1);
        else
            text[text.find("ZEV ") + 4] = 'x';
        const fs::path damaged = scratch.Path() / "banner.zev";
        std::ofstream(damaged, std::ios::binary | std::ios::trunc) << text;
        const SectionReadOutcome read = ReadSectionScene(damaged);
        EXPECT_FALSE(read.read);
        EXPECT_EQ(read.code, ZevStatus::kInvalidFile);
        EXPECT_EQ(read.text, "File is corrupted " + damaged.string() + ": line 1 names no ZEV version");
    }
    const fs::path words = scratch.Path() / "words.zev";
    std::ofstream(words, std::ios::binary) << "plain words, no scene\n";
    const SectionReadOutcome read = ReadSectionScene(words);
    EXPECT_FALSE(read.read);
    EXPECT_EQ(read.text, "Unexpected file type");
}

// An ASCII ZEV file whose header extension's "ZEVVersion" was changed to a
// version of another major than its first line names is refused naming the
// version's line, where no reader would take it ("Unexpected file type"
// before); another version of the same major reads as it did.
TEST(ZevImporterSectionNames, AnAsciiFileWhoseHeaderVersionLeftItsMajorIsRefusedNamingItsLine)
{
    struct Case {
        const char* file;
        const char* version;
        const char* changedTo;
        int major;
    };
    const Case cases[] = {
        {"zev5_reader/objects_ascii.zev", "ZEVVersion: 5800", "11601", 5},
        {"zev5_reader/objects_ascii.zev", "ZEVVersion: 5800", "-2147483648", 5},
        {"zev6_reader/scene_ascii.zev", "ZEVVersion: 6100", "65535", 6},
        {"zev7_reader/curves_legacy_keys_ascii.zev", "ZEVVersion: 7100", "15001", 7},
        {"zev7_reader/curves_legacy_keys_ascii.zev", "ZEVVersion: 7100", "6100", 7},
    };
    test_support::ScratchFolder scratch;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + c.changedTo);
        std::string text = test_support::ReadFileBytes(kSectionCorpus / c.file);
        const int line = test_support::LineOf(text, c.version);
        ASSERT_GT(line, 0);
        text.replace(text.find(c.version), std::strlen(c.version), std::string("ZEVVersion: ") + c.changedTo);
        const fs::path damaged = scratch.Path() / "version.zev";
        std::ofstream(damaged, std::ios::binary | std::ios::trunc) << text;
        const SectionReadOutcome read = ReadSectionScene(damaged);
        EXPECT_FALSE(read.read);
        EXPECT_EQ(read.code, ZevStatus::kInvalidFile);
        EXPECT_EQ(read.text, "File is corrupted " + damaged.string() + ": line " + std::to_string(line) +
                                 ": ZEVVersion " + c.changedTo + " is no version of ZEV " + std::to_string(c.major) +
                                 ", which line 1 names");
    }
    std::string text = test_support::ReadFileBytes(kSectionCorpus / "zev7_reader/curves_legacy_keys_ascii.zev");
    text.replace(text.find("ZEVVersion: 7100"), 16, "ZEVVersion: 7200");
    const fs::path minor = scratch.Path() / "minor.zev";
    std::ofstream(minor, std::ios::binary) << text;
    const SectionReadOutcome read = ReadSectionScene(minor);
    EXPECT_TRUE(read.read) << read.text;
}

} // namespace
