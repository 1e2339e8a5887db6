#pragma once
// What the import tests share: archives from the test writer written to a
// scratch file, a manager with the built-in classes, and scene look-ups.
#include "scene/core/zev_manager.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"
#include "tests/scene/formats/alembic/archive/abc_test_writer.h"
#include "tests/support/scratch_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace alembic_import_test {

namespace writer = abc_test_writer;

// A scratch file holding the bytes, removed with the object.
class ScratchArchive {
public:
    ScratchArchive(const writer::Bytes& bytes, const std::string& name) : mPath((mFolder / name).string())
    {
        std::ofstream(mPath, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    const std::string& Path() const { return mPath; }

private:
    test_support::ScratchFolder mFolder;
    std::string mPath;
};

class ManagerTest : public ::testing::Test {
protected:
    void SetUp() override { manager = ZevManager::Create(); }
    void TearDown() override { manager->Destroy(); }
    ZevScene* NewScene() { return ZevScene::Create(manager, "scene"); }

    ZevManager* manager = nullptr;
};

// The first source of the given class with that name, or null.
template <class T>
T* FindSceneObject(ZevScene& scene, const char* name)
{
    for (int i = 0; i < scene.GetSrcObjectCount<T>(); ++i) {
        T* object = scene.GetSrcObject<T>(i);
        if (object && std::string(object->GetName()) == name)
            return object;
    }
    return nullptr;
}

template <class T>
int CountSceneObjects(ZevScene& scene)
{
    return scene.GetSrcObjectCount<T>();
}

// /xf: translation by x = 0, 1, 2 over three samples at 24 per second;
// /xf/mesh: one triangle with corners (0, 1, 2).
inline writer::Bytes AnimatedTransformOverTriangle()
{
    writer::ArchiveWriter archive;
    const uint32_t fps24 = archive.addTimeSampling(1.0 / 24.0, {0.0}, 3);
    writer::XformSpec xform;
    xform.timeSampling = fps24;
    xform.ops = {0x10};
    xform.values = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
    writer::ObjectSpec& xf = writer::AddXform(archive.top(), "xf", xform);
    writer::MeshSpec mesh;
    mesh.positions = {{0, 0, 0, 1, 0, 0, 0, 1, 0}};
    mesh.faceIndices = {{0, 1, 2}};
    mesh.faceCounts = {{3}};
    writer::AddPolyMesh(xf, "mesh", mesh);
    return archive.finish();
}

// /xf (static, translated by (10, 0, 0)) / mesh whose positions and
// normals change over three samples at 24 per second.
inline writer::Bytes DeformingMeshUnderStaticTransform()
{
    writer::ArchiveWriter archive;
    const uint32_t fps24 = archive.addTimeSampling(1.0 / 24.0, {0.0}, 3);
    writer::XformSpec xform;
    xform.ops = {0x10};
    xform.values = {{10, 0, 0}};
    writer::ObjectSpec& xf = writer::AddXform(archive.top(), "xf", xform);
    writer::MeshSpec mesh;
    mesh.timeSampling = fps24;
    for (int s = 0; s < 3; ++s) {
        const float z = float(s);
        mesh.positions.push_back({0, 0, z, 1, 0, z, 0, 1, z});
        mesh.faceIndices.push_back({0, 1, 2});
        mesh.faceCounts.push_back({3});
    }
    mesh.hasNormals = true;
    mesh.normals.name = "N";
    mesh.normals.scope = "vtx";
    for (int s = 0; s < 3; ++s) {
        const float n = 1.0f + float(s);
        mesh.normals.values.push_back({0, 0, n, 0, 0, n, 0, 0, n});
    }
    writer::AddPolyMesh(xf, "mesh", mesh);
    return archive.finish();
}

} // namespace alembic_import_test
