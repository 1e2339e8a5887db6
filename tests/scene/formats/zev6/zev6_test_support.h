#pragma once

// Writes scenes as ZEV 6 files into a scratch folder and opens the written
// files as field files, so tests read back the records the writer left.

#include "tests/scene/model/scene_test_world.h"
#include "tests/support/scratch_folder.h"

#include "scene/core/zev_data_type.h"
#include "scene/core/zev_property.h"
#include "scene/core/zev_property_flags.h"
#include "scene/core/zev_status.h"
#include "scene/formats/zev6/zev6_file_reader.h"
#include "scene/formats/zev6/zev6_file_writer.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/io/zev_builtin_io_options.h"
#include "scene/io/zev_default_io_options.h"
#include "scene/io/zev_io_settings.h"
#include "scene/io/zevfile/zev_stream_field_file.h"
#include "scene/model/zev_document.h"
#include "scene/model/zev_scene.h"

#include <cstring>
#include <memory>
#include <string>

// Enters the named field's block in the current block.
inline bool Zev6EnterField(ZevFieldFile& file, const char* field)
{
    if (!file.FieldReadBegin(field))
        return false;
    if (!file.FieldReadBlockBegin()) {
        file.FieldReadEnd();
        return false;
    }
    return true;
}

inline void Zev6LeaveField(ZevFieldFile& file)
{
    file.FieldReadBlockEnd();
    file.FieldReadEnd();
}

// A field of three doubles.
inline void Zev6WriteDouble3(ZevStreamFieldFile& file, const char* name, double x, double y, double z)
{
    file.FieldWriteBegin(name);
    file.FieldWriteDouble(x);
    file.FieldWriteDouble(y);
    file.FieldWriteDouble(z);
    file.FieldWriteEnd();
}

// The member of the document with the name, null when none.
inline ZevObject* Zev6DocumentMember(ZevDocument* document, const char* name)
{
    const ZevProperty& members = document->GetRootProperty();
    for (int i = 0; i < members.GetSrcObjectCount(); ++i) {
        ZevObject* object = members.GetSrcObject(i);
        if (std::strcmp(object->GetName(), name) == 0)
            return object;
    }
    return nullptr;
}

// Closes a writer whose file a test filled record by record instead of with
// a whole document: the test places what it wrote itself, as a writer keeps
// the old file when no document went in.
inline bool Zev6ClosePieces(Zev6FileWriter& writer)
{
    ZevStreamFieldFile* file = writer.GetFieldFile();
    const bool placed = file && file->Close();
    return writer.FileClose() && placed;
}

class Zev6Test : public SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        settings = ZevIOSettings::Create(manager, "IOSRoot");
        ZevAddCommonIOSettings(*settings, true);
        ZevAddCommonIOSettings(*settings, false);
        ZevDeclareZevImportOptions(*settings);
        ZevDeclareZevExportOptions(*settings);
    }

    void TearDown() override
    {
        // Its text is toolkit memory, counted when the manager goes.
        writeStatus.Clear();
        readStatus.Clear();
        SceneTest::TearDown();
    }

    static ZevDataType Type(ZevBuiltInDataType which) { return ZevGetBuiltInDataType(which); }

    // A mesh of the scene of one triangle.
    ZevMesh* TriangleMesh(const char* name)
    {
        ZevMesh* mesh = ZevMesh::Create(scene, name);
        mesh->InitControlPoints(3);
        mesh->SetControlPointAt(ZevVector4(0, 0, 0), 0);
        mesh->SetControlPointAt(ZevVector4(1, 0, 0), 1);
        mesh->SetControlPointAt(ZevVector4(0, 1, 0), 2);
        mesh->BeginPolygon();
        for (int i = 0; i < 3; ++i)
            mesh->AddPolygon(i);
        mesh->EndPolygon();
        return mesh;
    }

    ZevProperty UserProperty(ZevObject* object, ZevBuiltInDataType which, const char* name, bool animatable = false)
    {
        ZevProperty property = ZevProperty::Create(object, Type(which), name, "", false);
        property.ModifyFlag(ZevPropertyFlags::kUserDefined, true);
        property.ModifyFlag(ZevPropertyFlags::kAnimatable, animatable);
        return property;
    }

    std::string Path(const std::string& name) const { return (scratch / name).string(); }

    // Writes the document with the version name and form (0 ASCII, 1
    // binary, 2 encrypted); empty on success, else the status text.
    std::string WriteFile(ZevDocument* document, const std::string& name, const char* version = "ZEV201000",
                          int form = 1)
    {
        writeStatus.Clear();
        Zev6FileWriter writer(*manager, nullptr, 0, writeStatus);
        writer.SetIOSettings(settings);
        writer.SetFileFormat(form);
        writer.SetFileExportVersion(ZevString(version));
        if (!writer.FileCreate(Path(name).c_str()))
            return std::string("create: ") + writeStatus.GetErrorText();
        const bool wrote = writer.Write(document);
        const bool closed = writer.FileClose();
        if (!wrote || !closed)
            return std::string("write: ") + writeStatus.GetErrorText();
        return "";
    }

    // The file at the path read into a new scene of the name (left in
    // target whatever the result), its read options asked for first as an
    // import asks; the reader's result, its status in readStatus.
    bool ReadFileInto(const std::string& path, ZevScene*& target, const char* name = "read")
    {
        readStatus.Clear();
        target = ZevScene::Create(manager, name);
        Zev6FileReader reader(*manager, nullptr, 0, readStatus);
        reader.SetIOSettings(settings);
        if (!reader.FileOpen(path.c_str()))
            return false;
        reader.GetReadOptions(true);
        const bool read = reader.Read(target);
        reader.FileClose();
        return read;
    }

    // A new version 6100 file of the test's own, main section open.
    bool CreateFieldFile(ZevStreamFieldFile& file, const std::string& name, bool binary)
    {
        ZevFileHeaderInfo header;
        header.mFileVersion = 6100;
        return file.Create(Path(name).c_str(), nullptr, binary, false, &header);
    }

    // The written file opened as a 32-bit field file, main section open.
    std::unique_ptr<ZevStreamFieldFile> OpenWritten(const std::string& name, bool openMainSection = true)
    {
        auto file = std::make_unique<ZevStreamFieldFile>(false, &readStatus);
        if (!file->OpenFile(Path(name).c_str(), nullptr, false, openMainSection))
            return nullptr;
        return file;
    }

    test_support::ScratchFolder scratch;
    ZevIOSettings* settings = nullptr;
    ZevStatus writeStatus;
    ZevStatus readStatus;
};
