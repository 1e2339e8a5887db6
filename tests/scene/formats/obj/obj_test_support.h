#pragma once

// Reading OBJ text written into a scratch folder, with a user notification
// on the manager so the reader's reports can be checked.

#include "scene/core/zev_manager.h"
#include "scene/core/zev_status.h"
#include "scene/formats/obj/obj_file_reader.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/geometry/zev_surface_material.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"
#include "scene/processing/zev_user_notification.h"
#include "tests/scene/core/file_notifications.h"
#include "tests/scene/core/scratch_folder.h"

#include <string>
#include <vector>

// The repository's copies of OBJ files other programs wrote.
inline std::string ObjDataFolder()
{
    return std::string(TEST_SOURCE_DIR) + "/../../../data/models/obj/";
}

class ObjReadFixture {
public:
    ObjReadFixture()
    {
        manager = ZevManager::Create();
        ZevUserNotification::Create(manager, nullptr, nullptr);
        scene = ZevScene::Create(manager, "scene");
    }
    ~ObjReadFixture() { manager->Destroy(); }
    ObjReadFixture(const ObjReadFixture&) = delete;
    ObjReadFixture& operator=(const ObjReadFixture&) = delete;

    std::string Write(const std::string& name, const std::string& text)
    {
        const std::string path = folder.Sub(name);
        ScratchFolder::WriteFile(path, text);
        return path;
    }

    // Reads the file with a fresh reader into the fixture's scene.
    bool Read(const std::string& path)
    {
        ObjFileReader reader(*manager, 0, status);
        return reader.FileOpen(path.c_str()) && reader.Read(scene);
    }
    bool ReadText(const std::string& text, const std::string& name = "model.obj") { return Read(Write(name, text)); }

    std::vector<std::string> Notifications() const { return FileNotificationDetails(*manager); }

    // The details that start with the prefix.
    std::vector<std::string> NotificationsStarting(const std::string& prefix) const
    {
        std::vector<std::string> details;
        for (const std::string& detail : Notifications()) {
            if (detail.rfind(prefix, 0) == 0)
                details.push_back(detail);
        }
        return details;
    }

    // Occurrences of the file entry, repeats of one text included.
    int NotificationCount() const
    {
        int count = 0;
        ZevUserNotification* notification = manager->GetUserNotification();
        for (int i = 0; i < notification->GetOccurrenceCount(); ++i) {
            ZevNotificationEntry* entry = nullptr;
            notification->GetOccurrence(i, entry);
            if (entry && entry == notification->GetEntry(ZevUserNotification::eFileReadOrWrite))
                ++count;
        }
        return count;
    }
    // Names of the materials connected to a node.
    static std::vector<std::string> MaterialNames(ZevNode& node)
    {
        std::vector<std::string> names;
        for (int i = 0; i < node.GetMaterialCount(); ++i)
            names.push_back(node.GetMaterial(i)->GetName());
        return names;
    }

    // The children of the reference node (named after the file) or the root.
    ZevNode* Parent(const std::string& referenceName = "model_root") const
    {
        ZevNode* root = scene->GetRootNode();
        for (int i = 0; i < root->GetChildCount(); ++i) {
            if (referenceName == root->GetChild(i)->GetName())
                return root->GetChild(i);
        }
        return root;
    }
    ZevMesh* MeshOf(const std::string& nodeName, const std::string& referenceName = "model_root") const
    {
        ZevNode* parent = Parent(referenceName);
        for (int i = 0; i < parent->GetChildCount(); ++i) {
            if (nodeName == parent->GetChild(i)->GetName())
                return parent->GetChild(i)->GetMesh();
        }
        return nullptr;
    }
    static std::vector<int> PolygonOf(const ZevMesh& mesh, int polygon)
    {
        std::vector<int> vertices;
        for (int k = 0; k < mesh.GetPolygonSize(polygon); ++k)
            vertices.push_back(mesh.GetPolygonVertex(polygon, k));
        return vertices;
    }

    ZevManager* manager;
    ZevScene* scene;
    ZevStatus status;
    ScratchFolder folder;
};
