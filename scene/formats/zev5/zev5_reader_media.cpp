// The legacy "Media" list of video clips: each clip's file name, extracted
// from the file when it is embedded, goes to the textures, camera
// backgrounds and light gobos that name the clip.

#include "scene/formats/zev5/zev5_reader_content.h"

#include "scene/core/zev_file_utils.h"
#include "scene/core/zev_path.h"
#include "scene/geometry/zev_light.h"
#include "scene/geometry/zev_texture.h"
#include "scene/io/zevfile/zev_stream_field_file.h"
#include "scene/model/zev_camera.h"
#include "scene/model/zev_scene.h"

#include <string>
#include <utility>
#include <vector>

// Picks one path for a clip whose block the caller has open. An extracted embedded file comes
// first, then the first candidate that exists on disk. Failing both, a non-empty candidate is
// returned even though it does not exist. The result is empty only when there is no name to use,
// and ReadMedia drops such clips.
std::string Zev5ContentReader::ReadVideoFileName()
{
    if (mFile.FieldReadNamedInt("Version", 100) > 100) {
        mFile.FieldReadNamedBool("OriginalFormat", true);
        mFile.FieldReadNamedString("OriginalFilename", "");
    }
    ZevString fileName(mFile.FieldReadNamedString("Filename", ""));
    ZevString relativeName(mFile.FieldReadNamedString("RelativeFilename", ""));
    const bool extract = Option("Import|AdvOptGrp|FileFormat|Zev|ExtractEmbeddedData", true);
    if (extract && mFile.FieldReadBegin("Content")) {
        const bool extracted = mFile.FieldReadEmbeddedFile(fileName, relativeName, nullptr);
        // The field is closed before the early return below, so the caller can go on reading the
        // clip's block.
        mFile.FieldReadEnd();
        if (extracted)
            return fileName.Buffer();
    }
    // Not extracted (or not to be): the clip is named by its file-name
    // fields, the first that names an existing file winning.
    const std::string full = fileName.IsEmpty() ? std::string() : mFile.GetFullFilePath(fileName.Buffer());
    const std::string relative =
        relativeName.IsEmpty() ? std::string() : mFile.GetFullFilePath(relativeName.Buffer());
    for (const std::string& candidate : {full, relative}) {
        if (!candidate.empty() && ZevFileUtils::Exist(candidate.c_str()))
            return candidate;
    }
    // Neither candidate exists at this point. The path is still returned so that users of the clip
    // get a name, and ApplyMediaClips may yet find a texture's file by its relative name.
    return full.empty() ? relative : full;
}

// Collects name and path pairs from the legacy list, then hands them out. The textures, cameras
// and lights must already be in the scene, because ApplyMediaClips visits only those it finds
// there.
bool Zev5ContentReader::ReadMedia(ZevScene& scene)
{
    std::vector<std::pair<std::string, std::string>> clips;
    if (mFile.FieldReadBegin("Media")) {
        if (mFile.FieldReadBlockBegin()) {
            // The outer "Video" field is a container, and the fields of the same name inside its
            // block are the clips.
            if (mFile.FieldReadBegin("Video")) {
                if (mFile.FieldReadBlockBegin()) {
                    while (mFile.FieldReadBegin("Video")) {
                        const std::string name = StripPrefix(mFile.FieldReadString());
                        if (mFile.FieldReadBlockBegin()) {
                            // A missing type reads as an empty string and is skipped like any type
                            // other than "Clip".
                            if (std::string(mFile.FieldReadNamedString("Type", "")) == "Clip") {
                                const std::string path = ReadVideoFileName();
                                bool known = false;
                                for (const auto& clip : clips)
                                    known = known || clip.first == name;
                                // The first usable clip of a name wins. If two are called "wood",
                                // the second path is dropped; a clip with an empty path does not
                                // reserve its name.
                                if (!known && !path.empty())
                                    clips.emplace_back(name, path);
                            }
                            mFile.FieldReadBlockEnd();
                        }
                        mFile.FieldReadEnd();
                    }
                    mFile.FieldReadBlockEnd();
                }
                mFile.FieldReadEnd();
            }
            mFile.FieldReadBlockEnd();
        }
        mFile.FieldReadEnd();
    }
    // Runs even when there is no "Media" field; the list is then empty and the scene is not
    // changed.
    ApplyMediaClips(scene, clips);
    return true;
}

// Goes through the whole scene once per clip, so one clip can serve several textures, cameras and
// lights.
void Zev5ContentReader::ApplyMediaClips(ZevScene& scene,
                                        const std::vector<std::pair<std::string, std::string>>& clips)
{
    const bool extract = Option("Import|AdvOptGrp|FileFormat|Zev|ExtractEmbeddedData", true);
    for (const auto& clip : clips) {
        const ZevString path = ZevPathUtils::Normalize(clip.second.c_str());
        for (int i = 0; i < scene.GetTextureCount(); ++i) {
            ZevTexture* texture = scene.GetTexture(i);
            // Only file textures have a media name, and this check is what makes the cast below
            // valid.
            if (!ZevIsOf(texture, ZevFileTexture::ClassId))
                continue;
            ZevFileTexture& file = *static_cast<ZevFileTexture*>(texture);
            if (clip.first != file.GetMediaName())
                continue;
            file.SetFileName(path.Buffer());
            // A relative name the texture already has is kept, since the search for moved media
            // below depends on it. Only an empty one is derived from the clip's path.
            if (!*file.GetRelativeFileName())
                file.SetRelativeFileName(mFile.GetRelativeFilePath(path.Buffer()));
            // The search beside the file is needed only when the clip's path does not exist and
            // there is a relative name to try. It is also tied to the extraction option.
            if (!extract || ZevFileUtils::Exist(path.Buffer()) || !*file.GetRelativeFileName())
                continue;
            // Moved media: the copy beside the file under its relative name.
            const ZevString local = ZevPathUtils::Normalize(mFile.GetFullFilePath(file.GetRelativeFileName()));
            // The folder test keeps a relative name that resolves to a directory from being taken
            // as the texture's file.
            if (ZevFileUtils::Exist(local.Buffer()) && !ZevPathUtils::FolderExists(local.Buffer()))
                file.SetFileName(local.Buffer());
        }
        for (int i = 0; i < scene.GetSrcObjectCount<ZevCamera>(); ++i) {
            ZevCamera* camera = scene.GetSrcObject<ZevCamera>(i);
            const char* media = camera->GetBackgroundMediaName();
            // The null test must come first, because comparing a std::string with a null pointer
            // is undefined.
            if (media && clip.first == media)
                camera->SetBackgroundFileName(path.Buffer());
        }
        for (int i = 0; i < scene.GetSrcObjectCount<ZevLight>(); ++i) {
            ZevLight* light = scene.GetSrcObject<ZevLight>(i);
            // A light has no separate media name here: its file name holds the clip's name until
            // the path replaces it. Later clips are therefore compared with the path.
            if (clip.first == light->FileName.Get().Buffer())
                light->FileName.Set(path);
        }
    }
}
