// Binary ZEV 7, 6 and 5 files made from a 3DS file of another program, each
// changed in one record header as files come damaged: a record whose end
// offset is 0 inside a block, or whose value count is 0, reads the whole
// file's scene and the notification names the record and where it lies; a
// top-level record whose end offset is 0 (nothing bounds it there) is
// refused with the record named. A header written as zeros where its block
// goes on reads the whole file's scene and says the null record and the
// record read back from its bytes; two side by side are refused with the
// place named. The whole files read with no notification.

#include "scene/core/zev_manager.h"
#include "scene/core/zev_status.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/io/zev_file_writer.h"
#include "scene/io/zev_io_base.h"
#include "scene/io/zev_io_format_creators.h"
#include "scene/io/zev_io_plugin_registry.h"
#include "scene/io/zev_io_settings.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"
#include "scene/processing/zev_user_notification.h"
#include "tests/support/scratch_folder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path kSource = fs::path(TEST_SOURCE_DIR) / "../../../data/models/3ds/cube_hierarchy.3ds";

class World {
public:
    World()
    {
        manager = ZevManager::Create();
        settings = ZevIOSettings::Create(manager, "IOSRoot");
        manager->SetIOSettings(settings);
        ZevUserNotification::Create(manager, nullptr, nullptr);
        scene = ZevScene::Create(manager, "");
    }
    ~World() { manager->Destroy(); }
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    bool Import(const fs::path& path, std::string& status)
    {
        ZevImporter* importer = ZevImporter::Create(manager, "");
        const bool read = importer->Initialize(path.c_str(), -1, settings) && importer->Import(scene, false);
        status = importer->GetStatus().GetErrorText();
        importer->Destroy();
        return read;
    }

    ZevManager* manager = nullptr;
    ZevIOSettings* settings = nullptr;
    ZevScene* scene = nullptr;
};

enum class Form { kZev7, kZev6, kZev5 };

const char* FormName(Form form)
{
    return form == Form::kZev7 ? "ZEV 7 binary" : form == Form::kZev6 ? "ZEV 6 binary" : "ZEV 5 binary";
}

// The 3DS file as ZEV 7 or 6 binary (the writers the registry names) or ZEV
// 5 binary (the ZEV 5 scene writer in file mode 1); "" when written.
std::string Write(const fs::path& to, Form form)
{
    const bool zev5 = form == Form::kZev5;
    World world;
    std::string status;
    if (!world.Import(kSource, status))
        return "cannot read the source: " + status;
    ZevExporter* exporter = ZevExporter::Create(world.manager, "");
    exporter->SetIOSettings(world.settings);
    bool written = false;
    if (zev5) {
        ZevStatus writerStatus;
        ZevFileWriter* writer =
            ZevCreateWriterOfClass(eZev5SceneWriter, {*world.manager, *exporter, 0, writerStatus, 1});
        written = writer && writer->FileCreate(to.c_str()) && writer->Write(world.scene);
        written = writer && writer->FileClose() && written;
        status = writerStatus.GetErrorText();
        delete writer;
    } else {
        const int writer = world.manager->GetIOPluginRegistry()->FindWriterIdByDescription(
            form == Form::kZev7 ? "ZEV binary (*.zev)" : "ZEV 6.0 binary (*.zev)");
        written = exporter->Initialize(to.c_str(), writer, world.settings) && exporter->Export(world.scene, false);
        status = exporter->GetStatus().GetErrorText();
    }
    exporter->Destroy();
    return written ? "" : "cannot write " + to.string() + ": " + status;
}

// Every record of a binary file, in file order; 64-bit record words from
// version 7500 on.
struct Record {
    std::string name;
    size_t at;
    bool top;
};

uint64_t Word(const std::string& bytes, size_t at, size_t width = 4)
{
    uint64_t value = 0;
    std::memcpy(&value, bytes.data() + at, width);
    return value;
}

size_t WordWidth(const std::string& bytes) { return Word(bytes, 23) >= 7500 ? 8 : 4; }

void WalkBlock(const std::string& bytes, size_t width, size_t at, size_t end, bool top, std::vector<Record>& records)
{
    const size_t header = 3 * width + 1;
    while (at + header <= end) {
        const uint64_t recordEnd = Word(bytes, at, width);
        if (recordEnd == 0 || recordEnd <= at || recordEnd > end)
            return;
        const size_t nameLength = static_cast<unsigned char>(bytes[at + 3 * width]);
        records.push_back({bytes.substr(at + header, nameLength), at, top});
        const size_t valuesEnd = at + header + nameLength + Word(bytes, at + 2 * width, width);
        if (valuesEnd < recordEnd)
            WalkBlock(bytes, width, valuesEnd, recordEnd, false, records);
        at = recordEnd;
    }
}

std::vector<Record> Records(const std::string& bytes)
{
    std::vector<Record> records;
    // The header extension (a block of its own), then section 0's records.
    WalkBlock(bytes, WordWidth(bytes), 27, bytes.size(), true, records);
    return records;
}

// What a read gives, to compare two reads: each node with its mesh's
// points, polygons and polygon vertices and its materials.
std::vector<std::string> Digest(ZevScene& scene)
{
    std::vector<std::string> digest;
    for (int i = 0; i < scene.GetSrcObjectCount<ZevNode>(); ++i) {
        ZevNode* node = scene.GetSrcObject<ZevNode>(i);
        std::string line = std::string(node->GetName()) + " materials " + std::to_string(node->GetMaterialCount());
        if (ZevMesh* mesh = node->GetMesh()) {
            line += " points " + std::to_string(mesh->GetControlPointsCount()) + " polygons " +
                    std::to_string(mesh->GetPolygonCount()) + " corners";
            for (int p = 0; p < mesh->GetPolygonCount(); ++p)
                for (int v = 0; v < mesh->GetPolygonSize(p); ++v)
                    line += " " + std::to_string(mesh->GetPolygonVertex(p, v));
        }
        digest.push_back(line);
    }
    return digest;
}

std::vector<std::string> Notes(ZevManager& manager)
{
    std::vector<std::string> notes;
    const ZevNotificationEntry* entry =
        manager.GetUserNotification()->GetEntry(ZevUserNotification::eFileReadOrWrite);
    for (int i = 0; entry && i < entry->GetDetailCount(); ++i)
        notes.push_back(entry->GetDetail(i)->Buffer());
    return notes;
}

// The 3DS file written in a form, read whole with no notification: its
// bytes and its scene's digest (empty when either failed).
struct WholeFile {
    fs::path path;
    std::string bytes;
    std::vector<std::string> digest;
};

WholeFile MakeWholeFile(const fs::path& folder, Form form)
{
    WholeFile file;
    file.path = folder / (std::string("cube") + std::to_string(static_cast<int>(form)) + ".zev");
    const std::string written = Write(file.path, form);
    EXPECT_EQ(written, "");
    World world;
    std::string status;
    if (!written.empty() || !world.Import(file.path, status)) {
        ADD_FAILURE() << "the whole file does not read: " << status;
        return file;
    }
    EXPECT_EQ(Notes(*world.manager), std::vector<std::string>{});
    file.bytes = test_support::ReadFileBytes(file.path);
    file.digest = Digest(*world.scene);
    return file;
}

TEST(Zev6RecordHeaders, HeadersThatDisagreeWithTheirBytesAreReadAsTheBytesHoldAndSaidOrRefusedWithThePlace)
{
    test_support::ScratchFolder scratch;
    for (const bool zev5 : {false, true}) {
        SCOPED_TRACE(zev5 ? "ZEV 5 binary" : "ZEV 6 binary");
        const WholeFile file = MakeWholeFile(scratch.Path(), zev5 ? Form::kZev5 : Form::kZev6);
        ASSERT_GT(file.digest.size(), 2u);
        const fs::path& whole = file.path;
        const std::vector<std::string>& wholeDigest = file.digest;
        const std::string& bytes = file.bytes;
        const std::vector<Record> records = Records(bytes);
        std::string status;

        struct Case {
            const char* record;
            bool top;  // the record at the top level of the section, or in a block
            int word;  // 0 end offset, 1 value count
            bool read;
            const char* said; // the note, or a piece of the refusal; @ the record's position
        };
        const Case cases[] = {
            {"Vertices", false, 0, true, "\"Vertices\" at byte @ gives its end offset as 0: read to the end of its values at byte "},
            {"PolygonVertexIndex", false, 0, true, "\"PolygonVertexIndex\" at byte @ gives its end offset as 0: read to the end of its values at byte "},
            {"Material", false, 0, true, "\"Material\" at byte @ gives its end offset as 0: read to the end of its block at byte "},
            {"Vertices", false, 1, true, "\"Vertices\" at byte @ announces 0 values and holds "},
            {"PolygonVertexIndex", false, 1, true, "\"PolygonVertexIndex\" at byte @ announces 0 values and holds "},
            {"FileId", true, 0, false, "the record \"FileId\" at byte @ gives its end offset as 0 and is no null record"},
            {"Takes", true, 0, false, "the record \"Takes\" at byte @ gives its end offset as 0 and is no null record"},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.record) + (c.word ? " value count" : " end offset"));
            const Record* record = nullptr;
            for (const Record& candidate : records)
                if (candidate.name == c.record && candidate.top == c.top && !record)
                    record = &candidate;
            ASSERT_NE(record, nullptr);
            std::string changed = bytes;
            std::memset(&changed[record->at + 4 * static_cast<size_t>(c.word)], 0, 4);
            const fs::path path = scratch.Path() / (std::string(c.record) + std::to_string(c.word) + whole.filename().string());
            std::ofstream(path, std::ios::binary) << changed;

            World world;
            std::string said = c.said;
            said.replace(said.find('@'), 1, std::to_string(record->at));
            EXPECT_EQ(world.Import(path, status), c.read) << status;
            const std::vector<std::string> notes = Notes(*world.manager);
            if (c.read) {
                EXPECT_EQ(status, "");
                EXPECT_EQ(Digest(*world.scene), wholeDigest);
                ASSERT_EQ(notes.size(), 1u);
                EXPECT_EQ(notes[0].rfind(said, 0), 0u) << notes[0];
            } else {
                EXPECT_EQ(status.rfind("File is corrupted", 0), 0u) << status;
                EXPECT_NE(status.find(said), std::string::npos) << status;
            }
        }
    }
}

TEST(Zev6RecordHeaders, AHeaderOfZerosWhereItsBlockGoesOnIsReadBackAndSaidOrTheFileRefusedWithThePlace)
{
    test_support::ScratchFolder scratch;
    for (const Form form : {Form::kZev7, Form::kZev6, Form::kZev5}) {
        SCOPED_TRACE(FormName(form));
        const WholeFile file = MakeWholeFile(scratch.Path(), form);
        ASSERT_GT(file.digest.size(), 2u);
        const fs::path& whole = file.path;
        const std::vector<std::string>& wholeDigest = file.digest;
        const std::string& bytes = file.bytes;
        const std::vector<Record> records = Records(bytes);
        std::string status;
        const size_t header = 3 * WordWidth(bytes) + 1;
        const auto find = [&records](const std::string& name, size_t after = 0) -> const Record* {
            for (const Record& record : records)
                if (record.name == name && record.at > after)
                    return &record;
            return nullptr;
        };

        // The ZEV 5 writer's layout has its models and materials at the top
        // level and no definitions; the others hold them in blocks.
        std::vector<std::string> lost = {"ZEVHeaderExtension", "Model", "Material", "PolygonVertexIndex"};
        if (form != Form::kZev5)
            lost.push_back("ObjectType");
        for (const std::string& name : lost) {
            SCOPED_TRACE(name);
            const Record* record = find(name);
            ASSERT_NE(record, nullptr);
            std::string changed = bytes;
            std::memset(&changed[record->at], 0, header);
            const fs::path path = scratch.Path() / ("lost" + name + whole.filename().string());
            std::ofstream(path, std::ios::binary) << changed;

            World world;
            ASSERT_TRUE(world.Import(path, status)) << status;
            EXPECT_EQ(Digest(*world.scene), wholeDigest);
            const std::vector<std::string> notes = Notes(*world.manager);
            ASSERT_EQ(notes.size(), 1u);
            const std::string said = "a null record at byte " + std::to_string(record->at) + " stands " +
                                     (record->top ? "where its section goes on" : "inside a block that ends at byte ");
            EXPECT_NE(notes[0].find(said), std::string::npos) << notes[0];
            EXPECT_NE(notes[0].find(": its bytes read as \"" + name + "\" ("), std::string::npos) << notes[0];
        }

        // Two side by side: what follows the first leads to no end of its
        // block, and the file is refused with the place.
        for (const std::string& name : {std::string("ZEVHeaderExtension"), std::string("PolygonVertexIndex")}) {
            SCOPED_TRACE(name + " and the record after it");
            const Record* record = find(name);
            ASSERT_NE(record, nullptr);
            const Record* next = &record[1];
            ASSERT_LT(next, records.data() + records.size());
            std::string changed = bytes;
            std::memset(&changed[record->at], 0, header);
            std::memset(&changed[next->at], 0, header);
            const fs::path path = scratch.Path() / ("twice" + name + whole.filename().string());
            std::ofstream(path, std::ios::binary) << changed;

            World world;
            EXPECT_FALSE(world.Import(path, status));
            EXPECT_EQ(status.rfind("File is corrupted", 0), 0u) << status;
            EXPECT_NE(status.find("a null record at byte " + std::to_string(record->at) + " stands "), std::string::npos)
                << status;
            EXPECT_NE(status.find("its bytes are no record leading to the block's end"), std::string::npos) << status;
        }
    }
}

} // namespace
