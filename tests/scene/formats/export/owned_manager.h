#pragma once

// A toolkit manager of a test's own with IO settings, destroyed with the
// test's object, and a scene read or written through it. One manager per
// scene keeps a writer's changes to its scene away from a scene compared
// with.

#include "scene/core/zev_manager.h"
#include "scene/core/zev_status.h"
#include "scene/io/zev_io_base.h"
#include "scene/io/zev_io_settings.h"
#include "scene/model/zev_scene.h"

#include <filesystem>
#include <string>

class OwnedManager {
public:
    OwnedManager() : manager(ZevManager::Create())
    {
        manager->SetIOSettings(ZevIOSettings::Create(manager, "IOSRoot"));
    }
    ~OwnedManager() { manager->Destroy(); }
    OwnedManager(const OwnedManager&) = delete;
    OwnedManager& operator=(const OwnedManager&) = delete;

    // The scene read, or null with the reader's reason in error.
    ZevScene* Read(const std::filesystem::path& file, std::string& error)
    {
        ZevScene* scene = ZevScene::Create(manager, "");
        ZevImporter* importer = ZevImporter::Create(manager, "");
        const bool read = importer->Initialize(file.string().c_str(), -1, manager->GetIOSettings()) &&
                          importer->Import(scene, false);
        if (!read)
            error = importer->GetStatus().GetErrorText();
        importer->Destroy();
        return read ? scene : nullptr;
    }

    // Whether the writer of the registry's id wrote the scene; its reason in
    // error when not.
    bool Write(ZevScene* scene, const std::filesystem::path& file, int writer, std::string& error)
    {
        ZevExporter* exporter = ZevExporter::Create(manager, "");
        const bool written = exporter->Initialize(file.string().c_str(), writer, manager->GetIOSettings()) &&
                             exporter->Export(scene, false);
        if (!written)
            error = exporter->GetStatus().GetErrorText();
        exporter->Destroy();
        return written;
    }

    ZevManager* manager;
};
