/*
 * Holds everything one 3DS import test needs: a manager with its settings, notification and scene,
 * plus a toolkit database to fill. A test sets options first, then either fills the database with
 * PutMesh and calls SaveAndRead, or hands Read the path of an existing file. Results are then
 * looked up in the scene, the status and the manager's notifications. The toolkit's error state is
 * shared by the whole process, so it is cleared at both ends of a fixture's life.
 */
#pragma once

// 3DS files made with the toolkit in a scratch folder and read back by the
// 3DS reader into a fresh scene, with the import options at hand.

#include "scene/core/zev_manager.h"
#include "scene/core/zev_connection_criteria.h"
#include "scene/core/zev_status.h"
#include "scene/formats/3ds/plugins/tds_file_reader.h"
#include "scene/formats/3ds/tds_database.h"
#include "scene/formats/3ds/tds_records.h"
#include "scene/formats/3ds/tds_toolkit.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/io/zev_builtin_io_options.h"
#include "scene/io/zev_io_settings.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"
#include "scene/processing/zev_user_notification.h"
#include "tests/scene/core/scratch_folder.h"

#include <cstring>
#include <string>
#include <vector>

// Nothing here empties the scene or the notifications between reads, so a test that compares two
// reads needs a fixture for each.
class TdsReadFixture {
public:
    TdsReadFixture()
    {
        ThreeDsClearErrors();
        manager = ZevManager::Create();
        ZevUserNotification::Create(manager, nullptr, nullptr);
        settings = ZevIOSettings::Create(manager, "IOSRoot");
        manager->SetIOSettings(settings);
        ZevDeclareThreeDsImportOptions(*settings);
        scene = ZevScene::Create(manager, "scene");
        ThreeDsInitDatabase(&database);
        ThreeDsCreateDatabase(database, 1);
    }
    ~TdsReadFixture()
    {
        // This body runs before the members are destroyed, so files are closed while the scratch
        // folder still exists.
        ThreeDsReleaseDatabase(&database);
        ThreeDsClearErrors();
        ThreeDsCloseAllFiles();
        // The status member dies right after this body, so the toolkit must not keep a pointer to
        // it.
        ThreeDsSetStatus(nullptr);
        manager->Destroy();
    }
    // A copy would release the same database and destroy the same manager a second time.
    TdsReadFixture(const TdsReadFixture&) = delete;
    TdsReadFixture& operator=(const TdsReadFixture&) = delete;

    void Option(const char* name, bool value)
    {
        settings->SetBoolProp((std::string("Import|AdvOptGrp|FileFormat|Max_3ds|") + name).c_str(), value);
    }

    // The fixture's database written as a 3DS file.
    std::string Save(const std::string& name = "scene.3ds")
    {
        const std::string path = folder.Sub(name);
        ThreeDsFile* file = ThreeDsOpenFile(path.c_str(), "wb");
        ThreeDsWriteDatabase(file, database);
        // Closed before the path is returned, because SaveAndRead opens the same file at once.
        ThreeDsCloseFile(file);
        return path;
    }

    bool Read(const std::string& path)
    {
        ThreeDsFileReader reader(*manager, 0, status);
        reader.SetIOSettings(settings);
        // Read runs only if the file opened; false stands for either failure, and the status tells
        // which.
        return reader.FileOpen(path.c_str()) && reader.Read(scene);
    }
    bool SaveAndRead() { return Read(Save()); }

    ZevNode* Node(const char* name) const
    {
        return static_cast<ZevNode*>(
            scene->GetRootProperty().FindSrcObject(ZevCriteria::ObjectType(ZevNode::ClassId), name));
    }

    // Puts a mesh of the given vertices and triangles (identity placement).
    void PutMesh(const char* name, const std::vector<ThreeDsPoint>& vertices, const std::vector<ThreeDsFace>& faces,
                 const std::vector<uint32_t>& smoothing = {}, const float* localMatrix = nullptr)
    {
        ThreeDsMeshObject* mesh = nullptr;
        // Both counts are 16-bit, so a mesh may have at most 65535 vertices and as many faces.
        // Smoothing groups are requested only when some are given.
        ThreeDsInitMeshObject(&mesh, uint16_t(vertices.size()), uint16_t(faces.size()),
                              smoothing.empty() ? 0u : uint32_t(kThreeDsMeshSmoothGroups));
        // Names are cut to 10 characters: "TwelveLetter" is stored as "TwelveLett".
        std::strncpy(mesh->name, name, 10);
        for (size_t i = 0; i < vertices.size(); ++i)
            mesh->vertices[i] = vertices[i];
        for (size_t i = 0; i < faces.size(); ++i)
            mesh->faces[i] = faces[i];
        for (size_t i = 0; i < smoothing.size(); ++i)
            mesh->smoothGroups[i] = smoothing[i];
        if (localMatrix)
            std::memcpy(mesh->localMatrix, localMatrix, sizeof(mesh->localMatrix));
        ThreeDsPutMesh(database, mesh);
        ThreeDsFreeMeshObject(&mesh);
    }

    // The unit cube's corners and its twelve triangles, two per side.
    static std::vector<ThreeDsPoint> CubeVertices()
    {
        return {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
    }
    static std::vector<ThreeDsFace> CubeFaces()
    {
        // Corners run counter-clockwise seen from outside: 0, 2, 1 gives a normal along -z, out of
        // the bottom.
        return {{0, 2, 1, 0}, {0, 3, 2, 0}, {4, 5, 6, 0}, {4, 6, 7, 0}, {0, 1, 5, 0}, {0, 5, 4, 0},
                {1, 2, 6, 0}, {1, 6, 5, 0}, {2, 3, 7, 0}, {2, 7, 6, 0}, {3, 0, 4, 0}, {3, 4, 7, 0}};
    }

    ZevManager* manager = nullptr;
    ZevIOSettings* settings = nullptr;
    ZevScene* scene = nullptr;
    ZevStatus status;
    ThreeDsDatabase* database = nullptr;
    ScratchFolder folder;
};
