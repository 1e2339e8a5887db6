// zevconvert <in> <out> [--opt path=value]... [--version name] [--form name]:
// imports a scene file with the reader its extension picks and exports the
// scene with the writer the output's extension picks.
#include "../zevimport/io_option_assignment.h"

#include "scene/core/zev_manager.h"
#include "scene/core/zev_status.h"
#include "scene/formats/zev7/zev7_convert.h"
#include "scene/io/zev_io_base.h"
#include "scene/io/zev_io_plugin_registry.h"
#include "scene/io/zev_io_settings.h"
#include "scene/model/zev_scene.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

int ConvertUsage()
{
    std::fprintf(stderr, "usage: zevconvert <in> <out> [--opt path=value]... [--version name] "
                         "[--form ascii|binary|encrypted]\n");
    return 2;
}

// ZEV output picks its writer by form: binary, ASCII or encrypted.
int ZevWriterForForm(const ZevIOPluginRegistry& registry, int form)
{
    static const char* const kDescriptions[] = {"ZEV ascii (*.zev)", "ZEV binary (*.zev)", "ZEV encrypted (*.zev)"};
    return registry.FindWriterIdByDescription(kDescriptions[form]);
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<const char*> paths;
    std::vector<std::string> assignments;
    std::string version;
    int form = -1;
    for (int i = 1; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(argv[i], "--opt") == 0 && hasValue) {
            assignments.push_back(argv[++i]);
        } else if (std::strcmp(argv[i], "--version") == 0 && hasValue) {
            version = argv[++i];
        } else if (std::strcmp(argv[i], "--form") == 0 && hasValue) {
            form = Zev7FormFromName(argv[++i]);
            if (form < 0) {
                std::fprintf(stderr, "zevconvert: unknown form %s\n", argv[i]);
                return 2;
            }
        } else if (argv[i][0] == '-' && argv[i][1] == '-') {
            return ConvertUsage();
        } else {
            paths.push_back(argv[i]);
        }
    }
    if (paths.size() != 2)
        return ConvertUsage();

    ZevManager* manager = ZevManager::Create();
    ZevIOSettings* settings = ZevIOSettings::Create(manager, "IOSRoot");
    manager->SetIOSettings(settings);
    for (const std::string& assignment : assignments) {
        if (!SetIOOptionAssignment(*settings, assignment)) {
            std::fprintf(stderr, "zevconvert: cannot set option %s\n", assignment.c_str());
            manager->Destroy();
            return 2;
        }
    }

    ZevScene* scene = ZevScene::Create(manager, "");
    ZevImporter* importer = ZevImporter::Create(manager, "");
    bool done = importer->Initialize(paths[0], -1, settings) && importer->Import(scene, false);
    if (!done)
        std::fprintf(stderr, "zevconvert: reading %s: %s\n", paths[0], importer->GetStatus().GetErrorText());
    importer->Destroy();

    if (done) {
        ZevExporter* exporter = ZevExporter::Create(manager, "");
        const ZevIOPluginRegistry* registry = manager->GetIOPluginRegistry();
        const int writer = form >= 0 && registry ? ZevWriterForForm(*registry, form) : -1;
        done = exporter->Initialize(paths[1], writer, settings);
        if (done && !version.empty())
            done = exporter->SetFileExportVersion(ZevString(version.c_str()), 0);
        done = done && exporter->Export(scene, false);
        if (!done)
            std::fprintf(stderr, "zevconvert: writing %s: %s\n", paths[1], exporter->GetStatus().GetErrorText());
        exporter->Destroy();
    }
    manager->Destroy();
    return done ? 0 : 1;
}
