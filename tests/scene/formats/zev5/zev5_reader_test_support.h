#pragma once

// Writes a small ZEV 5 file with the field file, in the binary or the
// ASCII form, and reads it back into a scene with the ZEV 5 reader.

#include "scene/formats/zev5/zev5_reader.h"
#include "scene/formats/zev5/zev5_reader_content.h"
#include "scene/core/zev_data_type_registry.h"
#include "scene/io/zev_io_settings.h"
#include "scene/io/zevfile/zev_stream_field_file.h"
#include "scene/model/zev_scene.h"

#include "tests/scene/core/scratch_folder.h"
#include "tests/scene/io/zevfile/zev_field_file_test_support.h"
#include "tests/scene/startup/manager_test_support.h"

#include <functional>
#include <string>

using Zev5TestBody = std::function<void(ZevStreamFieldFile&)>;

// Writes the main section of a file of that version; "" when all went well.
inline std::string WriteZev5TestFile(const std::string& path, bool binary, int version, const Zev5TestBody& body)
{
    ZevTestFileForm form;
    form.binary = binary;
    form.version = version;
    form.zev7 = false;
    return WriteZevTestFile(path, form, body);
}

// "Definitions" listing the types, then an "Objects" block the body fills.
inline void WriteZev5TestObjects(ZevStreamFieldFile& file, std::initializer_list<const char*> types,
                                 const Zev5TestBody& body)
{
    file.FieldWriteBegin("Definitions");
    file.FieldWriteBlockBegin();
    for (const char* type : types)
        file.FieldWriteNamedString("ObjectType", type);
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
    file.FieldWriteBegin("Objects");
    file.FieldWriteBlockBegin();
    body(file);
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
}

// The ZEV format options the tests set, with their defaults (the ZEV option
// group itself is not part of the common options).
inline void AddZev5TestOptions(ZevIOSettings& settings)
{
    const ZevProperty fileFormat = settings.GetProperty("Import|AdvOptGrp|FileFormat");
    const ZevProperty zev = settings.AddSubGroup(fileFormat, "Zev", ZevGetDataTypeFromName("KString"), "Zev");
    const bool no = false;
    const int zero = 0;
    const ZevString empty("");
    for (const char* name : {"RelaxedZevCheck", "Password_Enable", "Template"})
        settings.AddOption(zev, name, ZevGetDataTypeFromName("Bool"), name, &no);
    const bool yes = true;
    for (const char* name : {"Character", "Gobo", "Texture", "ExtractEmbeddedData"})
        settings.AddOption(zev, name, ZevGetDataTypeFromName("Bool"), name, &yes);
    for (const char* name :
         {"Model_Count", "Device_Count", "Character_Count", "Actor_Count", "Constraint_Count", "Media_Count"})
        settings.AddOption(zev, name, ZevGetDataTypeFromName("Integer"), name, &zero);
    settings.AddOption(zev, "Password", ZevGetDataTypeFromName("KString"), "Password", &empty);
    settings.AddOption(zev, "Current_Take_Name", ZevGetDataTypeFromName("KString"), "Current_Take_Name", &empty);
}

// Each test runs on the binary form (true) and the ASCII form (false).
class Zev5ReaderTest : public ManagerTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        ManagerTest::SetUp();
        scene = ZevScene::Create(manager, "scene");
        settings = ZevIOSettings::Create(manager, "settings");
        AddZev5TestOptions(*settings);
    }

    void TearDown() override
    {
        status.Clear();
        ManagerTest::TearDown();
    }

    // Writes, opens, picks the layout by version and reads into the scene.
    bool Read(const Zev5TestBody& body, int version = 5800)
    {
        const std::string path = scratch.Sub(GetParam() ? "binary.zev" : "ascii.zev");
        const std::string written = WriteZev5TestFile(path, GetParam(), version, body);
        EXPECT_EQ(written, "");
        ZevStreamFieldFile file;
        if (!file.OpenFile(path.c_str())) {
            ADD_FAILURE() << file.GetStatus().GetErrorText();
            return false;
        }
        int major = 0, minor = 0, revision = 0;
        ZevStreamFieldFile::SplitVersionNumber(file.GetSectionVersion(0), major, minor, revision);
        file.SetLegacyLayout(Zev5ContentReader::IsLegacyVersion(major, minor, revision,
                                                                 file.FieldGetInstanceCount("Definitions") > 0));
        legacy = file.IsLegacyLayout();
        scene->Clear();
        Zev5ContentReader reader(file, settings);
        const bool ok = reader.ReadContent(*scene);
        status = file.GetStatus();
        file.Close();
        return ok;
    }

    ScratchFolder scratch;
    ZevScene* scene = nullptr;
    ZevIOSettings* settings = nullptr;
    ZevStatus status;
    bool legacy = false;
};

// A named field of int values.
inline void WriteZev5TestInts(ZevStreamFieldFile& file, const char* name, std::initializer_list<int> values)
{
    file.FieldWriteBegin(name);
    for (int value : values)
        file.FieldWriteInt(value);
    file.FieldWriteEnd();
}

inline void WriteZev5TestDoubles(ZevStreamFieldFile& file, const char* name, std::initializer_list<double> values)
{
    file.FieldWriteBegin(name);
    for (double value : values)
        file.FieldWriteDouble(value);
    file.FieldWriteEnd();
}

// A field with an optional string value (null: none) and a block the body
// writes.
inline void WriteZev5TestNamedBlock(ZevStreamFieldFile& file, const char* name, const char* value,
                                    const Zev5TestBody& body)
{
    file.FieldWriteBegin(name);
    if (value)
        file.FieldWriteString(value);
    file.FieldWriteBlockBegin();
    body(file);
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
}

// A legacy "Model" field named Model::<name> whose block the body writes.
inline void WriteZev5TestModel(ZevStreamFieldFile& file, const char* name, const Zev5TestBody& body)
{
    file.FieldWriteBegin("Model");
    file.FieldWriteString((std::string("Model::") + name).c_str());
    file.FieldWriteBlockBegin();
    body(file);
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
}

// A scene, the ZEV options and a ZEV 5 reader class on them.
class Zev5SceneReaderTest : public ManagerTest {
protected:
    void SetUp() override
    {
        ManagerTest::SetUp();
        scene = ZevScene::Create(manager, "scene");
        settings = ZevIOSettings::Create(manager, "settings");
        AddZev5TestOptions(*settings);
        reader = new Zev5SceneReader(*manager, nullptr, 0, status);
        reader->SetIOSettings(settings);
    }
    void TearDown() override
    {
        delete reader;
        status.Clear();
        ManagerTest::TearDown();
    }

    ScratchFolder scratch;
    ZevStatus status;
    ZevScene* scene = nullptr;
    ZevIOSettings* settings = nullptr;
    Zev5SceneReader* reader = nullptr;
};
