// zevimport <file> [--opt path=value]... [--dump]: imports a scene file and
// prints the status and a line per object, or with --dump the canonical
// text of the scene.
#include "io_option_assignment.h"
#include "scene_dump.h"

#include "scene/core/zev_class_id.h"
#include "scene/core/zev_data_type.h"
#include "scene/core/zev_manager.h"
#include "scene/io/zev_io_base.h"
#include "scene/io/zev_io_settings.h"
#include "scene/model/zev_scene.h"
#include "scene/processing/zev_user_notification.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

int Usage()
{
    std::fprintf(stderr, "usage: zevimport <file> [--opt path=value]... [--dump]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    const char* fileName = nullptr;
    std::vector<std::string> assignments;
    bool dump = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--dump") == 0) {
            dump = true;
        } else if (std::strcmp(argv[i], "--opt") == 0) {
            if (i + 1 >= argc)
                return Usage();
            assignments.push_back(argv[++i]);
        } else if (!fileName) {
            fileName = argv[i];
        } else {
            return Usage();
        }
    }
    if (!fileName)
        return Usage();

    ZevManager* manager = ZevManager::Create();
    ZevIOSettings* settings = ZevIOSettings::Create(manager, "IOSRoot");
    manager->SetIOSettings(settings);
    for (const std::string& assignment : assignments) {
        if (!SetIOOptionAssignment(*settings, assignment)) {
            std::fprintf(stderr, "zevimport: cannot set option %s\n", assignment.c_str());
            manager->Destroy();
            return 2;
        }
    }

    // Entry 7 collects what readers report without failing.
    if (dump)
        ZevUserNotification::Create(manager, nullptr, nullptr);
    ZevImporter* importer = ZevImporter::Create(manager, "");
    bool imported = importer->Initialize(fileName, -1, manager->GetIOSettings());
    ZevScene* scene = ZevScene::Create(manager, "myScene");
    if (imported)
        imported = importer->Import(scene, false);
    std::printf("status %d %s\n", importer->GetStatus().GetCode(),
                imported ? "imported" : importer->GetStatus().GetErrorText());
    importer->Destroy();
    if (imported && dump) {
        DumpScene(stdout, *manager, *scene);
    } else if (imported) {
        const int count = scene->GetSrcObjectCount<ZevObject>();
        for (int i = 0; i < count; ++i) {
            const ZevObject* object = scene->GetSrcObject<ZevObject>(i);
            std::printf("%s %s\n", object->GetClassId().GetName(), object->GetName());
        }
    }
    manager->Destroy();
    return imported ? 0 : 1;
}
