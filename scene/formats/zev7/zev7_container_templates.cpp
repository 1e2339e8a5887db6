// Container template files on reading, for the ZEV 7 and ZEV 6 readers.

#include "scene/formats/zev7/zev7_container_templates.h"

#include "scene/core/zev_array.h"
#include "scene/core/zev_manager.h"
#include "scene/core/zev_path.h"
#include "scene/formats/zev7/zev7_options.h"
#include "scene/io/zevfile/zev_stream_field_file.h"
#include "scene/model/zev_container.h"
#include "scene/processing/zev_confined_folder.h"
#include "scene/processing/zev_user_notification.h"

#include <filesystem>
#include <string>
#include <system_error>

namespace {

// Whether some piece of the path below the base folder is a symbolic link:
// the template folders are made by name, so a planted link must stop them.
bool Zev7PassesLinkBelow(const std::string& base, const std::string& path)
{
    std::filesystem::path root = std::filesystem::path(base).lexically_normal();
    if (!root.has_filename())
        root = root.parent_path();
    const std::filesystem::path relative = std::filesystem::path(path).lexically_normal().lexically_relative(root);
    if (relative.empty())
        return true;
    std::filesystem::path walked(root);
    for (const std::filesystem::path& piece : relative) {
        if (piece.empty() || piece == ".")
            continue;
        if (piece == "..")
            return true;
        walked /= piece;
        std::error_code error;
        if (std::filesystem::is_symlink(std::filesystem::symlink_status(walked, error)))
            return true;
    }
    return false;
}

// The text after the last '.' of a template name (the whole name without one).
std::string Zev7LastTemplateNamePart(const char* templateName)
{
    const std::string name(templateName ? templateName : "");
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(dot + 1);
}

} // namespace

const char* Zev7EmbeddingMediaFolder(ZevStreamFieldFile& file, const ZevIOSettings* settings)
{
    const ZevString preferred = Zev7OptionString(settings, "Import|IncludeGrp|EmbedTexture|ExtractFolder", "");
    const char* folder = file.GetMediaFolder(true, preferred.IsEmpty() ? nullptr : preferred.Buffer());
    return folder && folder[0] && ZevPathUtils::FolderExists(folder) ? folder : nullptr;
}

void Zev7ReportRefusedEmbeddedName(ZevManager& manager, const char* name)
{
    if (ZevUserNotification* notification = manager.GetUserNotification()) {
        ZevString detail("Embedded file name outside the media folder refused: ");
        detail += name ? name : "";
        notification->AddDetail(ZevUserNotification::eFileReadOrWrite, detail.Buffer());
    }
}

bool Zev7ExtractTemplateContent(ZevStreamFieldFile& file, const ZevIOSettings* settings, ZevManager& manager,
                                const char* templateName, ZevString& writtenPath)
{
    const std::string lastPart = Zev7LastTemplateNamePart(templateName);
    const char* media = Zev7EmbeddingMediaFolder(file, settings);
    // Looked at before anything is made, so a link on the way makes nothing.
    ZevString folder(media && ZevConfinedFolder::IsPlainName(lastPart.c_str())
                         ? file.GetTemplateFolder(templateName, false)
                         : "");
    const bool refused = folder.IsEmpty() || (media && Zev7PassesLinkBelow(media, folder.Buffer()));
    if (media && !refused)
        folder = file.GetTemplateFolder(templateName, true);
    bool extracted = false;
    if (!media) {
        // No folder to extract into: the field stays in the file.
    } else if (refused || folder.IsEmpty()) {
        Zev7ReportRefusedEmbeddedName(manager, templateName);
    } else {
        // Keyed by folder, so templates of one last name in two folders
        // stay apart.
        writtenPath = ZevPathUtils::Join(folder.Buffer(), (lastPart + ".template").c_str());
        ZevString relative(writtenPath);
        extracted = file.FieldReadEmbeddedFile(writtenPath, relative, folder.Buffer());
    }
    file.FieldReadEnd();
    return extracted;
}

bool Zev7ReadContainerTemplateFields(ZevStreamFieldFile& file, const ZevIOSettings* settings, ZevManager& manager,
                                     ZevContainer& container, ZevString& templatePath)
{
    templatePath = "";
    if (!Zev7OptionBool(settings, "Import|AdvOptGrp|FileFormat|Zev|ExtractEmbeddedData", true) ||
        !file.FieldReadBegin("Content"))
        return true;
    const ZevString templateName = container.TemplateName.Get();
    ZevString written;
    bool result = Zev7ExtractTemplateContent(file, settings, manager, templateName.Buffer(), written);
    if (result)
        templatePath = written;
    ZevContainerTemplate* containerTemplate = container.GetTemplate();
    if (!result || !containerTemplate)
        return result;
    containerTemplate->ContainerTemplatePath.Set(written);
    ZevArray<ZevString*> extended;
    containerTemplate->LoadTemplateFile(written.Buffer(), extended);
    for (ZevString* name : extended) {
        if (!file.FieldReadBegin("Content"))
            break;
        result = Zev7ExtractTemplateContent(file, settings, manager, name->Buffer(), written);
        if (result)
            containerTemplate->AddExtendsPath(written.Buffer());
    }
    ZevArrayDeleteAll(extended);
    return result;
}
