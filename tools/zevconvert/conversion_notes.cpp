/*
 * Collects what a user should hear about a conversion: details the toolkit logged while reading
 * and writing, and texture files that are not there. The calls depend on their order: take the
 * reader's notes after reading and before writing, and check the textures before taking the
 * writer's notes. The paths of missing textures are remembered so that toolkit notes about the
 * same files are dropped. The texture check also changes the scene where a file differs only in
 * letter case.
 */
#include "conversion_notes.h"

#include "scene/core/zev_manager.h"
#include "scene/core/zev_path.h"
#include "scene/geometry/zev_texture.h"
#include "scene/model/zev_scene.h"
#include "scene/processing/zev_user_notification.h"

#include <cctype>
#include <dirent.h>
#include <sys/stat.h>

namespace {

// The entries that hold what a reader or writer left out, and how a
// detail of each reads as a sentence.
const struct {
    // A row's position in this table, not its id, indexes mTaken, so that needs a counter for each
    // row.
    int id;
    const char* lead;
} kNotedEntries[] = {
    {ZevUserNotification::eFileReadOrWrite, ""},
    {ZevUserNotification::eEmbedMediaNotFound, "not embedded, file not found: "},
};

// Follows symbolic links, so a link to a file counts. A folder, a missing path or a failed query
// gives false.
bool IsRegularFile(const std::string& path)
{
    struct stat status;
    return ::stat(ZevPathUtils::ToPlatformPath(path.c_str()).Buffer(), &status) == 0 && S_ISREG(status.st_mode);
}

bool SameButForCase(const std::string& one, const std::string& other)
{
    if (one.size() != other.size())
        return false;
    for (size_t i = 0; i < one.size(); ++i) {
        // The casts are needed because std::tolower is undefined for negative char values, which
        // bytes above 127 can be.
        if (std::tolower(static_cast<unsigned char>(one[i])) != std::tolower(static_cast<unsigned char>(other[i])))
            return false;
    }
    return true;
}

// The one regular file of the folder whose name is the given one but for
// letter case; "" when there is none or more than one.
std::string OnlyFileNamedButForCase(const std::string& folder, const std::string& name)
{
    // An empty folder is listed as ".", but the path given back stays a bare name without "./".
    const std::string where = folder.empty() ? "." : folder;
    DIR* listing = ::opendir(ZevPathUtils::ToPlatformPath(where.c_str()).Buffer());
    if (!listing)
        return std::string();
    std::string found;
    int matches = 0;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string candidate = entry->d_name;
        if (!SameButForCase(candidate, name))
            continue;
        const std::string path = folder.empty() ? candidate : folder + "/" + candidate;
        if (IsRegularFile(path)) {
            found = path;
            ++matches;
        }
    }
    ::closedir(listing);
    // With both "Wood.png" and "WOOD.PNG" present, nothing says which one "wood.png" meant, so
    // neither is chosen.
    return matches == 1 ? found : std::string();
}

std::string Trimmed(const std::string& text)
{
    const size_t start = text.find_first_not_of(" \t\r\n");
    if (start == std::string::npos)
        return std::string();
    const size_t end = text.find_last_not_of(" \t\r\n");
    return text.substr(start, end - start + 1);
}

} // namespace

ConversionNotes::ConversionNotes(ZevManager& manager) : mManager(manager)
{
    // The toolkit object is not kept here; TakeNotifications asks the manager for it each time.
    ZevUserNotification::Create(&mManager, nullptr, nullptr);
}

void ConversionNotes::CheckTextureFiles(ZevScene& scene)
{
    // Holds the paths already noted, since several textures may name one file. Each of those
    // textures is still corrected below; only the note is given once.
    std::set<std::string> checked;
    const int count = scene.GetSrcObjectCount<ZevFileTexture>();
    for (int i = 0; i < count; ++i) {
        ZevFileTexture* texture = scene.GetSrcObject<ZevFileTexture>(i);
        const std::string path = texture ? texture->GetFileName() : "";
        if (path.empty() || IsRegularFile(path))
            continue;
        const std::string folder = ZevPathUtils::GetFolderName(path.c_str()).Buffer();
        const std::string name = ZevPathUtils::GetFileName(path.c_str(), true).Buffer();
        const std::string found = OnlyFileNamedButForCase(folder, name);
        if (!found.empty()) {
            // Names written on a system that ignores case find their file.
            texture->SetFileName(found.c_str());
            // The relative name is changed only when it ends in the same file name. Its folder
            // part is kept: "tex/wood.png" loses the 8 characters of "wood.png" and becomes
            // "tex/Wood.PNG" when that is the file found.
            if (ZevPathUtils::GetFileName(texture->GetRelativeFileName(), true) == ZevString(name.c_str())) {
                const std::string relative = texture->GetRelativeFileName();
                texture->SetRelativeFileName(
                    (relative.substr(0, relative.size() - name.size()) +
                     ZevPathUtils::GetFileName(found.c_str(), true).Buffer())
                        .c_str());
            }
        }
        // Comes after the correction on purpose: tested earlier, it would leave the second texture
        // with the same path uncorrected.
        if (!checked.insert(path).second)
            continue;
        if (found.empty()) {
            // Kept so that NamesMissingTexture can recognise toolkit notes about this file, which
            // would say the same thing twice.
            mMissingTextures.insert(path);
            mTextureNotes.push_back("texture file not found: " + path);
        } else {
            mTextureNotes.push_back("texture file not found: " + path + "; using " + found +
                                    ", the same name in another letter case");
        }
    }
}

// Gives only the details added since the last call. If 3 were taken and the entry now holds 5,
// those at 3 and 4 are read and the counter moves to 5; blank ones are skipped but counted.
std::vector<std::string> ConversionNotes::TakeNotifications()
{
    std::vector<std::string> notes;
    ZevUserNotification* notification = mManager.GetUserNotification();
    for (size_t e = 0; e < sizeof(kNotedEntries) / sizeof(kNotedEntries[0]); ++e) {
        const ZevNotificationEntry* entry = notification ? notification->GetEntry(kNotedEntries[e].id) : nullptr;
        if (!entry)
            continue;
        for (int i = static_cast<int>(mTaken[e]); i < entry->GetDetailCount(); ++i) {
            const ZevString* detail = entry->GetDetail(i);
            const std::string text = Trimmed(detail ? detail->Buffer() : "");
            if (!text.empty())
                notes.push_back(kNotedEntries[e].lead + text);
        }
        mTaken[e] = static_cast<size_t>(entry->GetDetailCount());
    }
    return notes;
}

// A plain text search: the note must hold the path spelled exactly as the scene gave it.
bool ConversionNotes::NamesMissingTexture(const std::string& note) const
{
    for (const std::string& path : mMissingTextures) {
        if (note.find(path) != std::string::npos)
            return true;
    }
    return false;
}

void ConversionNotes::TakeReaderNotes()
{
    // Kept unfiltered, because the missing textures may not be known yet; InputNotes filters them
    // when asked.
    mReaderNotes = TakeNotifications();
}

void ConversionNotes::TakeWriterNotes()
{
    // Filtered at once, so only textures that CheckTextureFiles has already found missing are left
    // out.
    for (const std::string& note : TakeNotifications()) {
        if (!NamesMissingTexture(note))
            mWriterNotes.push_back(note);
    }
}

std::vector<std::string> ConversionNotes::InputNotes(const std::string& readReport) const
{
    std::vector<std::string> notes;
    const std::string report = Trimmed(readReport);
    for (const std::string& note : mReaderNotes) {
        // The notes were trimmed when taken, so the report is trimmed too before comparing; a note
        // equal to it is left out, as the caller already has that text.
        if (note != report && !NamesMissingTexture(note))
            notes.push_back(note);
    }
    notes.insert(notes.end(), mTextureNotes.begin(), mTextureNotes.end());
    return notes;
}
