/*
 * Carries a ZEV 7 file through one scene in two passes: reading fills the scene, then writing
 * stores it in the requested form and version. Each pass has its own status, and the error text
 * joins them, since text left by the reading pass keeps the writer from being made. The single
 * manager behind both is destroyed on the way out, whichever pass failed.
 */
#include "scene/formats/zev7/zev7_convert.h"

#include "scene/core/zev_manager.h"
#include "scene/core/zev_status.h"
#include "scene/formats/zev7/zev7_file_reader.h"
#include "scene/formats/zev7/zev7_file_writer.h"
#include "scene/model/zev_scene.h"

#include <cstring>

int Zev7FormFromName(const char* name)
{
    if (!name)
        return -1;
    if (std::strcmp(name, "ascii") == 0 || std::strcmp(name, "0") == 0)
        return 0;
    if (std::strcmp(name, "binary") == 0 || std::strcmp(name, "1") == 0)
        return 1;
    if (std::strcmp(name, "encrypted") == 0 || std::strcmp(name, "2") == 0)
        return 2;
    return -1;
}

std::string Zev7ConvertFile(const char* inputPath, const char* outputPath, const char* versionName, int form)
{
    ZevManager* manager = ZevManager::Create();
    if (!manager)
        return "no manager";
    std::string error;
    ZevScene* scene = ZevScene::Create(manager, "");
    {
        ZevStatus status;
        Zev7FileReader reader(*manager, nullptr, 0, status);
        const bool read = reader.FileOpen(inputPath) && reader.GetReadOptions(true) && reader.Read(scene);
        if (!read)
            error = std::string("reading ") + inputPath + ": " + status.GetErrorText();
        // A failed read can leave the file open, so the close depends on the file's state and not
        // on the result.
        if (reader.IsFileOpen())
            reader.FileClose();
    }
    if (error.empty()) {
        ZevStatus status;
        Zev7FileWriter writer(*manager, nullptr, form, 0, status);
        writer.SetFileExportVersion(ZevString(versionName ? versionName : ""));
        const bool wrote = writer.FileCreate(outputPath) && writer.Write(scene);
        // A failed close counts as a failed write, even when Write itself succeeded.
        const bool closed = writer.IsFileOpen() ? writer.FileClose() : false;
        if (!wrote || !closed)
            error = std::string("writing ") + outputPath + ": " + status.GetErrorText();
    }
    manager->Destroy();
    return error;
}
