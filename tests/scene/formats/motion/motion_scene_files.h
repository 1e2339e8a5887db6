/*
 * Keeps one manager, its IO settings and one scene together, so that a test can load a file, look
 * at the scene and save it again. Loading and saving work on the same scene and settings, and both
 * leave their status text in one field, where the later call replaces the earlier text. The scene
 * and settings are created from the manager, and destroying it ends the object's use of them.
 */
#pragma once

// A scene of its own manager and IO settings, as the converter makes one,
// read from and written to files through the importer and exporter.

#include "scene/animation/zev_anim_layer.h"
#include "scene/animation/zev_anim_stack.h"
#include "scene/core/zev_manager.h"
#include "scene/io/zev_io_base.h"
#include "scene/io/zev_io_plugin_registry.h"
#include "scene/io/zev_io_settings.h"
#include "scene/model/zev_scene.h"
#include "scene/model/zev_take_info.h"

#include <string>

struct MotionScene {
    MotionScene()
    {
        manager = ZevManager::Create();
        settings = ZevIOSettings::Create(manager, "IOSRoot");
        manager->SetIOSettings(settings);
        scene = ZevScene::Create(manager, "");
    }
    ~MotionScene() { manager->Destroy(); }
    // A copy would hold the same manager, and the two destructors would then destroy it twice.
    MotionScene(const MotionScene&) = delete;
    MotionScene& operator=(const MotionScene&) = delete;

    bool Load(const std::string& path)
    {
        ZevImporter* importer = ZevImporter::Create(manager, "");
        const bool read = importer->Initialize(path.c_str(), -1, settings) && importer->Import(scene, false);
        // Taken before Destroy, since the status belongs to the importer, and taken after a failed
        // read too.
        message = importer->GetStatus().GetErrorText();
        importer->Destroy();
        return read;
    }

    // By the extension's writer, or as binary ZEV.
    bool Save(const std::string& path, bool zevBinary = false)
    {
        ZevExporter* exporter = ZevExporter::Create(manager, "");
        const int writer =
            zevBinary ? manager->GetIOPluginRegistry()->FindWriterIdByDescription("ZEV binary (*.zev)") : -1;
        const bool written = exporter->Initialize(path.c_str(), writer, settings) && exporter->Export(scene, false);
        message = exporter->GetStatus().GetErrorText();
        exporter->Destroy();
        return written;
    }

    ZevAnimLayer* Layer()
    {
        ZevAnimStack* stack = scene->GetCurrentAnimationStack();
        return stack ? static_cast<ZevAnimLayer*>(stack->GetMember(ZevCriteria::ObjectType(ZevAnimLayer::ClassId), 0))
                     : nullptr;
    }

    // The active take's start in seconds.
    double TakeStart()
    {
        const ZevTakeInfo* take = scene->GetTakeInfo(scene->ActiveAnimStackName.Get());
        // Without a take the answer is -1e9, which a test can't mistake for a take that starts at
        // 0.
        return take ? take->mLocalTimeSpan.GetStart().GetSeconds() : -1e9;
    }

    ZevManager* manager = nullptr;
    ZevIOSettings* settings = nullptr;
    ZevScene* scene = nullptr;
    std::string message;
};
