/*
 * Gives motion tests a fixture that writes a text file, imports it into the scene, looks up
 * markers and their curves, and exports the scene again. The reader and writer templates differ by
 * document type alone: each opens its document through one shared helper, with a binary mode for
 * C3D and a text mode for the others. The fixture hands both the same settings and status, so a
 * test changes options in the settings before it calls the import or export.
 */
#pragma once

// Marker readers and writers as small test subclasses of the generic
// reader and writer (the format plug-ins come later), IO settings with the
// "Motion_Base" groups, and a scratch folder for the files.

#include "tests/scene/model/scene_test_world.h"
#include "tests/support/scratch_folder.h"

#include "scene/animation/zev_anim_curve.h"
#include "scene/core/zev_status.h"
#include "scene/formats/motion/zev_aoa_document.h"
#include "scene/formats/motion/zev_c3d_document.h"
#include "scene/formats/motion/zev_motion_file_reader.h"
#include "scene/formats/motion/zev_motion_file_writer.h"
#include "scene/formats/motion/zev_trc_document.h"
#include "scene/io/zev_builtin_io_options.h"
#include "scene/io/zev_io_settings.h"
#include "scene/model/zev_marker.h"

#include <fstream>
#include <string>

template <typename Document>
Document* OpenMotionTestDocument(const char* path, const char* mode, ZevIOSettings* settings)
{
    Document* document = new Document();
    // The C3D document gets its settings before it is opened. The constexpr branch keeps the call
    // from being compiled for document types that may have no such method.
    if constexpr (std::is_same_v<Document, ZevC3dDocument>)
        document->SetIOSettings(settings);
    if (!document->Open(path, mode)) {
        // A document that didn't open is deleted here, so the caller gets either an open document
        // or null, with nothing to clean up after a failure.
        delete document;
        return nullptr;
    }
    return document;
}

// A reader of one marker format; the C3D one applies its time-code start
// like the plug-in does.
template <typename Document>
class MotionTestReader : public ZevMotionFileReader {
public:
    MotionTestReader(ZevManager& manager, ZevStatus& status, const char* formatName)
        : ZevMotionFileReader(manager, 0, status)
    {
        mFormatName = formatName;
    }
    ZevMotionDocument* CreateDocument(const char* path) override
    {
        const bool binary = std::is_same_v<Document, ZevC3dDocument>;
        return OpenMotionTestDocument<Document>(path, binary ? "rb" : "r", mIOSettings);
    }
    bool SetDefaultOptions() override
    {
        // The cast holds because CreateDocument makes mDocument of this same Document type.
        if constexpr (std::is_same_v<Document, ZevC3dDocument>)
            static_cast<ZevC3dDocument*>(mDocument)->ApplyTimecodeStart();
        return true;
    }
};

template <typename Document>
class MotionTestWriter : public ZevMotionFileWriter {
public:
    MotionTestWriter(ZevManager& manager, ZevStatus& status) : ZevMotionFileWriter(manager, 0, status) {}
    ZevMotionDocument* CreateDocument(const char* path) override
    {
        const bool binary = std::is_same_v<Document, ZevC3dDocument>;
        return OpenMotionTestDocument<Document>(path, binary ? "wb" : "w", mIOSettings);
    }
    bool SetDefaultOptions() override { return true; }
};

class MotionTest : public SceneTest {
protected:
    void SetUp() override
    {
        // The base fixture has to come first: the settings below are created from its manager.
        SceneTest::SetUp();
        settings = ZevIOSettings::Create(manager, "IOSRoot");
        ZevDeclareMotionImportBase(*settings);
        ZevDeclareMotionExportBase(*settings);
    }

    void TearDown() override
    {
        status.Clear();
        SceneTest::TearDown();
    }

    std::string WriteMotionFile(const char* name, const std::string& text)
    {
        const std::string path = (scratch / name).string();
        // Binary mode keeps line ends just as the test wrote them. The stream is a temporary, so
        // the file is closed and complete at the end of this statement.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    // Open, options, read: the importer's order.
    template <typename Document>
    bool ImportMotion(const std::string& path, const char* formatName = "AOA")
    {
        MotionTestReader<Document> reader(*manager, status, formatName);
        reader.SetIOSettings(settings);
        lastRenameReport.clear();
        // The first step that fails ends the chain, so nothing is read from a file that didn't
        // open or whose options were refused.
        const bool read = reader.FileOpen(path.c_str()) && reader.GetReadOptions(true) && reader.Read(scene);
        // Copied out while the reader still lives, and after a failed read as well.
        lastRenameReport = reader.GetRenameReport().Buffer();
        return read;
    }

    template <typename Document>
    bool ExportMotion(const std::string& path)
    {
        MotionTestWriter<Document> writer(*manager, status);
        writer.SetIOSettings(settings);
        // Closing counts towards the result, so an export whose last step fails is not reported as
        // written.
        return writer.FileCreate(path.c_str()) && writer.GetWriteOptions() && writer.Write(scene) &&
               writer.FileClose();
    }

    // The imported group node's child of that name, or null.
    ZevNode* ImportedMarker(const char* group, const char* name)
    {
        ZevNode* root = scene->GetRootNode();
        for (int i = 0; i < root->GetChildCount(); ++i) {
            ZevNode* node = root->GetChild(i);
            // A group of that name without the marker doesn't end the search: the loop goes on to
            // later children of the root, which may have the same name. Deeper levels are not
            // searched.
            if (std::string(node->GetName()) != group)
                continue;
            for (int k = 0; k < node->GetChildCount(); ++k) {
                if (std::string(node->GetChild(k)->GetName()) == name)
                    return node->GetChild(k);
            }
        }
        return nullptr;
    }

    // A null channel asks for the marker's occlusion curve, any other for that channel of the
    // node's translation. The node must carry a marker attribute in the first case, as the cast
    // doesn't check it. The result is null when the scene has no active stack or the stack has no
    // layer.
    ZevAnimCurve* TranslationCurve(ZevNode* node, const char* channel)
    {
        ZevAnimStack* stack = static_cast<ZevAnimStack*>(scene->GetRootProperty().FindSrcObject(
            ZevCriteria::ObjectType(ZevAnimStack::ClassId), scene->ActiveAnimStackName.Get().Buffer()));
        ZevAnimLayer* layer = stack ? static_cast<ZevAnimLayer*>(
                                          stack->GetMember(ZevCriteria::ObjectType(ZevAnimLayer::ClassId), 0))
                                    : nullptr;
        if (!layer)
            return nullptr;
        if (!channel) {
            ZevProperty occlusion = static_cast<ZevMarker*>(node->GetNodeAttribute())->GetOcclusion();
            return occlusion.GetCurve(layer, nullptr, nullptr, false);
        }
        return node->LclTranslation.GetCurve(layer, nullptr, channel, false);
    }

    test_support::ScratchFolder scratch;
    ZevIOSettings* settings = nullptr;
    ZevStatus status;
    std::string lastRenameReport;
};
