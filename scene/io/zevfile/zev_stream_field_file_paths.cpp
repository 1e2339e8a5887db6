// Settings, paths and folders of the field file: the media, project and
// template folders, extraction targets, temporary names and embedded files
// read back out.
#include "scene/core/zev_alloc.h"
#include "scene/core/zev_external_ref_resolver.h"
#include "scene/core/zev_file.h"
#include "scene/core/zev_file_utils.h"
#include "scene/core/zev_path.h"
#include "scene/io/zevfile/zev_field_file_impl.h"
#include "scene/io/zevfile/zev_field_stream.h"
#include "scene/io/zevfile/zev_field_values.h"
#include "scene/io/zevfile/zev_stream_field_file.h"

#include <zlib.h>
#include <filesystem>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

// ---- settings

bool ZevStreamFieldFile::IsEncrypted() const { return mImpl->mEncrypted; }
bool ZevStreamFieldFile::IsVersion2000OrLater() const { return mImpl->mVersion2000; }
void ZevStreamFieldFile::SetVersion2000OrLater(bool on) { mImpl->mVersion2000 = on; }
int ZevStreamFieldFile::GetFileVersion() const { return mImpl->mFileVersion; }

void ZevStreamFieldFile::SplitVersionNumber(int version, int& major, int& minor, int& revision)
{
    // The number is read as decimal digits: 7512 gives 7512 / 1000 = 7, then 512 / 100 = 5, and
    // 7512 % 100 = 12 as the revision.
    major = version / 1000;
    minor = version % 1000 / 100;
    revision = version % 100;
}

int ZevStreamFieldFile::ExportVersionFromName(const char* name) { return zevformat::ExportVersionFromName(name); }
// A negative size is stored as 0.
void ZevStreamFieldFile::SetCacheSize(int kilobytes) { mImpl->mCacheSize = kilobytes < 0 ? 0 : kilobytes; }
int ZevStreamFieldFile::GetCacheSize() const { return mImpl->mCacheSize; }

void ZevStreamFieldFile::SetZev7Mode(bool on)
{
    mImpl->mZev7Mode = on;
    // The line width follows the mode, so switching the mode also replaces the width in use.
    mImpl->mLineWidth = on ? 256 : 120;
}

bool ZevStreamFieldFile::IsZev7Mode() const { return mImpl->mZev7Mode; }
void ZevStreamFieldFile::SetCompression(bool on) { mImpl->mCompression = on; }
// The compression flag is stored whatever the mode is, and this getter combines the two.
// SetCompression and SetZev7Mode can therefore be called in either order.
bool ZevStreamFieldFile::IsCompressionOn() const { return mImpl->mZev7Mode && mImpl->mCompression; }
void ZevStreamFieldFile::SetCompressionMinimumSize(int bytes) { mImpl->mCompressionMinimum = bytes; }
int ZevStreamFieldFile::GetCompressionMinimumSize() const { return mImpl->mCompressionMinimum; }
void ZevStreamFieldFile::SetCompressionLevel(int level) { mImpl->mCompressionLevel = level; }
int ZevStreamFieldFile::GetCompressionLevel() const { return mImpl->mCompressionLevel; }
void ZevStreamFieldFile::SetLegacyLayout(bool on) { mImpl->mLegacyLayout = on; }
bool ZevStreamFieldFile::IsLegacyLayout() const { return mImpl->mLegacyLayout; }
// The bare pointer is kept and GetMediaFolder calls through it later, so the resolver must still
// be alive then.
void ZevStreamFieldFile::SetExternalRefResolver(ZevExternalRefResolver* resolver) { mImpl->mResolver = resolver; }
ZevExternalRefResolver* ZevStreamFieldFile::GetExternalRefResolver() const { return mImpl->mResolver; }
bool ZevStreamFieldFile::IsEmbeddedMediaExtracted() const { return mImpl->mMediaExtracted; }
void* ZevStreamFieldFile::GetUserData() const { return mImpl->mUserData; }
void* ZevStreamFieldFile::GetWriter() const { return mImpl->mWriter; }

void ZevStreamFieldFile::SetStreamOptions(const char* key, void* value, void* extra)
{
    // The streams of this layer take no options; kept for the readers
    // and writers that hand theirs on.
    (void)key;
    (void)value;
    (void)extra;
}

// ---- paths

namespace {

// A single component that stays inside its folder.
bool IsSafeFileName(const char* name)
{
    // Null, the empty string and names longer than 255 bytes are refused before any comparison
    // reads them.
    if (!name || !*name || std::strlen(name) > 255)
        return false;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
        return false;
    // The backslash counts as a separator on every platform, so "a\b" is refused even where it
    // could be a plain file name.
    return std::strpbrk(name, "/\\") == nullptr;
}

ZevString WithExtension(const char* name, const char* extension)
{
    return ZevPathUtils::ChangeExtension(name, extension);
}

} // namespace

const char* ZevStreamFieldFile::GetFileBaseName() const { return mImpl->mFileName.Buffer(); }

// Gives the given name with its extension changed to .fbd and a slash at the end, provided that
// folder exists, and an empty string otherwise. The result lives in mScratchPath, which the other
// path methods also write, so a caller must copy it before calling them.
const char* ZevStreamFieldFile::GetProjectFolder()
{
    ZevFieldFileImpl& impl = *mImpl;
    impl.mScratchPath.Clear();
    if (impl.mGivenName.IsEmpty())
        return impl.mScratchPath.Buffer();
    const ZevString folder = WithExtension(impl.mGivenName.Buffer(), ".fbd");
    if (ZevPathUtils::FolderExists(folder.Buffer()))
        impl.mScratchPath = ZevWithTrailingSlash(folder);
    return impl.mScratchPath.Buffer();
}

// Finds or creates the media folder and remembers it in mMediaFolder. With a resolver the
// candidates are tried in order: the preferred folder, the embedded project folder, a folder
// beside the given file, the temporary project folder, and the system's temporary folder. The
// first one that can be created wins.
const char* ZevStreamFieldFile::GetMediaFolder(bool create, const char* preferredFolder)
{
    ZevFieldFileImpl& impl = *mImpl;
    // Without create the stored folder is returned as it is, possibly empty, and the disk is not
    // touched. Once a folder is stored, preferredFolder has no further effect.
    if (!create || !impl.mMediaFolder.IsEmpty())
        return impl.mMediaFolder.Buffer();
    const ZevString mediaName = WithExtension(impl.mFileName.Buffer(), ".fbm");
    ZevString found;
    if (impl.mResolver) {
        if (preferredFolder && *preferredFolder) {
            const ZevString folder = ZevPathUtils::Join(ZevPathUtils::Normalize(preferredFolder).Buffer(), mediaName.Buffer());
            if (ZevPathUtils::CreateFolder(folder.Buffer()))
                found = folder;
        }
        // The null entry stands for the folder beside the given file, which needs no url from the
        // resolver. Its position in the list sets its rank.
        const char* projectFolders[] = {"EmbeddedFileProject", nullptr, "TemporaryFileProject"};
        for (const char* project : projectFolders) {
            if (!found.IsEmpty())
                break;
            if (!project) {
                const ZevString sibling = WithExtension(impl.mGivenName.Buffer(), ".fbm");
                // Without a given name there is no place beside the file, and the test stops
                // CreateFolder from running on a path made from nothing.
                if (!impl.mGivenName.IsEmpty() && ZevPathUtils::CreateFolder(sibling.Buffer()))
                    found = sibling;
                continue;
            }
            const char* url = impl.mResolver->GetSearchFolderUrl(project);
            // A url that is missing, empty or cannot be created passes the turn to the next
            // candidate.
            if (!url || !*url || !ZevPathUtils::CreateFolder(url))
                continue;
            // With no given name there is nothing to build a checksum from, so the project folder
            // itself is taken, without the media name below it.
            if (impl.mGivenName.IsEmpty()) {
                found = url;
                continue;
            }
            // Lowercased on a copy, so that spellings of one name that differ only in ASCII case
            // lead to the same checksum, while mGivenName keeps its own.
            ZevString lowered(impl.mGivenName);
            for (char* c = lowered.Buffer(); *c; ++c)
                *c = static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
            // The Adler-32 of the whole given name becomes a folder level, which keeps apart files
            // that share a base name but come from different folders. It is printed in hex without
            // leading zeros: the name "a" sums to 0x00620062 and gives "620062".
            char checksum[32];
            std::snprintf(checksum, sizeof(checksum), "%lX",
                          static_cast<unsigned long>(adler32(adler32(0, nullptr, 0), reinterpret_cast<const Bytef*>(lowered.Buffer()),
                                                             static_cast<uInt>(lowered.GetLength()))));
            const ZevString level = ZevPathUtils::Join(url, checksum);
            const ZevString folder = ZevPathUtils::Join(level.Buffer(), mediaName.Buffer());
            if (ZevPathUtils::CreateFolder(folder.Buffer()))
                found = folder;
        }
        // Last choice while a resolver is set. Without one this whole branch is skipped and the
        // folder is made from the file's own name below.
        if (found.IsEmpty()) {
            const ZevString folder = ZevPathUtils::Join(ZevPathUtils::GetTemporaryFolder().Buffer(), mediaName.Buffer());
            if (ZevPathUtils::CreateFolder(folder.Buffer()))
                found = folder;
        }
    }
    if (found.IsEmpty()) {
        found = WithExtension(impl.mGivenName.IsEmpty() ? mediaName.Buffer() : impl.mGivenName.Buffer(), ".fbm");
        // A failure is reported through mStatus, while the name is still stored and returned. The
        // returned text alone does not tell the caller that the folder exists.
        if (!ZevPathUtils::CreateFolder(found.Buffer()))
            mStatus->SetCode(ZevStatus::kUnknownError, "Unable to create directory %s", found.Buffer());
    }
    // Stored with its slash, so names can be appended directly; GetTemplateFolder has to take it
    // off again.
    impl.mMediaFolder = ZevWithTrailingSlash(found);
    return impl.mMediaFolder.Buffer();
}

void ZevStreamFieldFile::SetMediaFolder(const char* folder)
{
    // A folder set here is what GetMediaFolder returns from then on, in place of its own search.
    // Null is handled as the empty string.
    mImpl->mMediaFolder = ZevWithTrailingSlash(ZevString(folder ? folder : ""));
}

const char* ZevStreamFieldFile::GetMediaFolderPath() const { return mImpl->mMediaFolder.Buffer(); }

// Builds the "templates" folder under the media folder plus one level for each dotted component of
// name except the last. An empty result means that there is no media folder or that a component
// was refused.
const char* ZevStreamFieldFile::GetTemplateFolder(const char* name, bool create)
{
    ZevFieldFileImpl& impl = *mImpl;
    // A copy, because GetMediaFolder returns the buffer of mMediaFolder and the text is shortened
    // below.
    ZevString media(GetMediaFolder(create));
    impl.mScratchPath.Clear();
    if (media.IsEmpty())
        return impl.mScratchPath.Buffer();
    // Drops the slash GetMediaFolder leaves at the end, but keeps a path that is a single
    // character, such as "/".
    if (media.GetLength() > 1)
        media = media.Left(media.GetLength() - 1);
    ZevString folder = ZevPathUtils::Join(media.Buffer(), "templates");
    if (create)
        ZevPathUtils::CreateFolder(folder.Buffer());
    // Every component but the last names a folder: a.b.c gives a/b.
    ZevString rest(name ? name : "");
    // Each round cuts the part before the first dot: "a.b.c" leaves "b.c", then "c", which has no
    // dot and ends the loop. A name without dots, or null, adds no level.
    while (true) {
        char* dot = std::strchr(rest.Buffer(), '.');
        if (!dot)
            break;
        const ZevString component = rest.Left(static_cast<size_t>(dot - rest.Buffer()));
        // An empty component, as in "a..b", is refused too. Levels created in earlier rounds stay
        // on disk, but the result is empty.
        if (!IsSafeFileName(component.Buffer()))
            return impl.mScratchPath.Buffer();
        folder = ZevPathUtils::Join(folder.Buffer(), component.Buffer());
        if (create)
            ZevPathUtils::CreateFolder(folder.Buffer());
        // dot points into the buffer of rest, so the remainder is first built as a separate string
        // and then assigned.
        rest = ZevString(dot + 1);
    }
    impl.mScratchPath = folder;
    return impl.mScratchPath.Buffer();
}

const char* ZevStreamFieldFile::GetRelativeFilePath(const char* path)
{
    ZevString base(mImpl->mFolder);
    // The path helper is given the name of a file as its base, so a made-up name "x" is put after
    // the folder. It does not have to exist.
    base += "x";
    mImpl->mScratchPath = ZevPathUtils::GetRelativeFilePath(base.Buffer(), path ? path : "");
    return mImpl->mScratchPath.Buffer();
}

const char* ZevStreamFieldFile::GetRelativePath(const char* path)
{
    ZevString base(mImpl->mFolder);
    base += "x";
    mImpl->mScratchPath = ZevPathUtils::GetRelativePath(base.Buffer(), path ? path : "");
    return mImpl->mScratchPath.Buffer();
}

const char* ZevStreamFieldFile::GetFullFilePath(const char* name)
{
    mImpl->mScratchPath = ZevPathUtils::Join(mImpl->mFolder.Buffer(), name ? name : "");
    return mImpl->mScratchPath.Buffer();
}

const char* ZevStreamFieldFile::GetFullPath(const char* name) { return GetFullFilePath(name); }

// Judges the text alone and does not look at the disk. "C:a.png" and "/a.png" are refused as
// absolute, and a ".." component is refused wherever it stands, so "tex/../a.png" fails although
// it would end up inside.
bool ZevStreamFieldFile::IsNameInsideFolder(const char* name)
{
    if (!name || !*name)
        return false;
    // Read as the path builder reads it: '/' and '\' both separate, a
    // leading one or a drive makes the name absolute.
    if (name[0] == '/' || name[0] == '\\' || (std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':'))
        return false;
    for (const char* part = name; *part;) {
        const size_t length = std::strcspn(part, "/\\");
        // Only a whole component counts: "a..b/c" passes, because its first part is four
        // characters long.
        if (length == 2 && part[0] == '.' && part[1] == '.')
            return false;
        // Doubled separators give a part of length 0, which passes; the step over the separator
        // keeps the loop moving.
        part += length;
        if (*part)
            ++part;
    }
    return true;
}

// Returns the full path of an existing regular file below the folder, or an empty string when any
// check fails. The result is an own copy, so later path calls do not change it.
std::string ZevStreamFieldFile::GetFilePathInsideFolder(const char* name)
{
    if (!IsNameInsideFolder(name))
        return std::string();
    const std::string path = GetFullFilePath(name);
    // The built path itself must still lie in the folder.
    const std::string folder = ZevPathUtils::Normalize(mImpl->mFolder.Buffer()).Buffer();
    const std::string built = ZevPathUtils::Normalize(path.c_str()).Buffer();
    // The prefix must end at a component boundary. With folder "/data/scene", the path
    // "/data/scene2/a.png" matches the first 11 characters but has '2' where a slash is needed, so
    // it is refused. The length test comes first so that the index into built stays in range. An
    // empty folder skips the comparison.
    if (!folder.empty() && (built.size() <= folder.size() || built.compare(0, folder.size(), folder) != 0 ||
                            (folder.back() != '/' && built[folder.size()] != '/')))
        return std::string();
    // The overload with an error code does not throw; a missing or unreadable path simply counts
    // as no regular file.
    std::error_code error;
    if (path.empty() || !std::filesystem::is_regular_file(path, error))
        return std::string();
    return path;
}

// Picks a path that this object has not extracted to yet. Only mEmbeddedNames is asked, not the
// disk, so a file left there by an earlier run does not change the name.
const char* ZevStreamFieldFile::MakeUniqueEmbeddedPath(const char* folder, const char* fileName, bool create)
{
    ZevFieldFileImpl& impl = *mImpl;
    impl.mScratchPath.Clear();
    if (!IsSafeFileName(fileName))
        return impl.mScratchPath.Buffer();
    const ZevString base = ZevWithTrailingSlash(ZevString(folder ? folder : ""));
    ZevString target = base;
    target += fileName;
    // On a clash the file keeps its name and moves to a numbered subfolder: a.png, then 1/a.png,
    // then 2/a.png.
    for (int number = 1; impl.mEmbeddedNames.Find(target.Buffer()); ++number) {
        char numbered[32];
        std::snprintf(numbered, sizeof(numbered), "%d/", number);
        ZevString sub = base;
        sub += numbered;
        // Without create the path may name a subfolder that is not there yet.
        if (create)
            ZevPathUtils::CreateFolder(sub.Buffer());
        target = sub;
        target += fileName;
    }
    impl.mScratchPath = target;
    return impl.mScratchPath.Buffer();
}

ZevString ZevStreamFieldFile::GetTemporaryFileName(const char* name)
{
    ZevString full(name ? name : "");
    // The extension is added before it is changed, so a dotted name keeps all its parts: "a.b"
    // becomes "a.b.zev" and then "a.b.tmp". "scene.ZEV" is recognised whatever its case and gives
    // "scene.tmp".
    if (strcasecmp(ZevPathUtils::GetExtension(full.Buffer()).Buffer(), "zev") != 0)
        full += ".zev";
    return ZevPathUtils::ChangeExtension(full.Buffer(), ".tmp");
}

// Puts the finished temporary file in place of the real one, then removes the temporary's project
// folder. On failure the reason goes into message, if the caller gave a buffer.
bool ZevStreamFieldFile::ReplaceFileWithTemporary(const char* name, char* message, int messageSize)
{
    // A size of zero or less is taken as 260, so a caller that passes no size must supply at least
    // that many bytes.
    if (messageSize <= 0)
        messageSize = 260;
    ZevString full(name ? name : "");
    // The same extension rule as in GetTemporaryFileName, so that both names share one stem.
    if (strcasecmp(ZevPathUtils::GetExtension(full.Buffer()).Buffer(), "zev") != 0)
        full += ".zev";
    const ZevString temporary = GetTemporaryFileName(name);
    // Checked before anything is changed: without a temporary file the existing one is left alone.
    if (!ZevFileUtils::Exist(temporary.Buffer())) {
        if (message)
            std::snprintf(message, static_cast<size_t>(messageSize),
                          "Failed at renaming the new saved %s file to %s   Current saved file will be named %s",
                          temporary.Buffer(), full.Buffer(), temporary.Buffer());
        return false;
    }
    // One rename: the old file stays whole until the new one is in place.
    if (std::rename(temporary.Buffer(), full.Buffer()) != 0) {
        if (message)
            std::snprintf(message, static_cast<size_t>(messageSize), "Can't overwrite %s. File is read-only.",
                          full.Buffer());
        return false;
    }
    const ZevString project = ZevPathUtils::ChangeExtension(temporary.Buffer(), ".fbd");
    // By now the new file is already in place, so false from here means that the old folder is
    // still on disk, not that the save was lost.
    if (ZevPathUtils::FolderExists(project.Buffer()) && !ZevPathUtils::DeleteFolder(project.Buffer())) {
        if (message)
            std::snprintf(message, static_cast<size_t>(messageSize),
                          "Failed at remove the older version of the file %s. File will remain on disk",
                          project.Buffer());
        return false;
    }
    return true;
}

// ---- embedded files read back

bool ZevStreamFieldFile::ExtractTo(const ZevString& target, ZevString& path)
{
    ZevFieldFileImpl& impl = *mImpl;
    ZevField* field = impl.mCurrentField;
    // The platform form is used for the disk only; the tables below are keyed by the names as they
    // were passed in.
    const ZevString platformTarget = ZevPathUtils::ToPlatformPath(target.Buffer());
    if (!field || platformTarget.IsEmpty())
        return false;
    // Written beside the target and renamed over it: a failed extraction
    // leaves what the target held, and a link at the target is replaced
    // rather than written through. mkstemp creates exclusively, mode 0600.
    std::string temporary = std::string(platformTarget.Buffer()) + ".XXXXXX";
    // mkstemp writes the chosen characters over the X's, hence the writable buffer. Being in the
    // target's folder also keeps the later rename within one file system.
    const int descriptor = ::mkstemp(temporary.data());
    if (descriptor < 0)
        return false;
    FILE* out = ::fdopen(descriptor, "wb");
    // When fdopen fails, the descriptor is still ours to close. Once it succeeds, fclose closes
    // both.
    if (!out) {
        ::close(descriptor);
        ::unlink(temporary.c_str());
        return false;
    }
    int lastSize = 0;
    bool ok = true;
    // The contents may be split over several values, which are written one after another in order.
    for (int i = 0; i < field->GetValueCount(); ++i) {
        const uint8_t* bytes = field->GetRawData(i, impl.mBigEndian, lastSize);
        // Empty pieces are skipped. After one failed write ok stays false, and the short circuit
        // stops further writes.
        if (bytes && lastSize > 0)
            ok = ok && std::fwrite(bytes, 1, static_cast<size_t>(lastSize), out) == static_cast<size_t>(lastSize);
    }
    // fclose stands first so that it runs even after a failed write, and its result counts because
    // buffered bytes may reach the disk only here. A field with no values, or with an empty last
    // one, is a failure.
    ok = std::fclose(out) == 0 && ok && lastSize > 0;
    // The temporary file was private; the extracted one is the user's.
    ok = ok && ::chmod(temporary.c_str(), ZevFileUtils::ModeForReplacing(platformTarget.Buffer())) == 0;
    if (!ok || std::rename(temporary.c_str(), platformTarget.Buffer()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    // The value 1 is just a non-null mark that makes Find succeed in MakeUniqueEmbeddedPath.
    impl.mEmbeddedNames.Add(target.Buffer(), reinterpret_cast<void*>(1));
    const size_t length = target.GetLength() + 1;
    // Remembers where this source went, terminator included. path must still hold the source name
    // here, which is why the caller changes it only after this returns. If memory runs out the
    // extraction still counts, but a repeated request will not be recognised.
    if (void* copy = ZevMalloc(length)) {
        std::memcpy(copy, target.Buffer(), length);
        impl.mExtractedSources.Add(path.Buffer(), copy);
    }
    return true;
}

// Writes the current field's embedded data to disk. path comes in as the name stored for the
// source and leaves as the file on disk; written becomes true only when this call created the
// contents.
bool ZevStreamFieldFile::FieldReadEmbeddedFile(ZevString& path, ZevString& relativePath, const char* targetFolder,
                                              bool* written)
{
    ZevFieldFileImpl& impl = *mImpl;
    if (written)
        *written = false;
    if (!impl.mCurrentField)
        return false;
    // Set before the name is checked, so it records that an extraction was asked for, not that it
    // succeeded.
    impl.mMediaExtracted = true;
    const ZevString fileName = ZevPathUtils::GetFileName(path.Buffer());
    // A name from the file must stay one file inside the target folder.
    if (!IsSafeFileName(fileName.Buffer()))
        return false;
    // Already extracted through this object: the file is there.
    if (const char* earlier = static_cast<const char*>(impl.mExtractedSources.Find(path.Buffer()))) {
        // The repeated request gets the earlier file, and written stays false because nothing new
        // was put on disk.
        path = earlier;
        relativePath = GetRelativeFilePath(earlier);
        return true;
    }
    ZevString folder;
    if (targetFolder && *targetFolder) {
        folder = ZevWithTrailingSlash(ZevString(targetFolder));
        ZevPathUtils::CreateFolder(folder.Buffer());
    } else if (!impl.mGivenName.IsEmpty()) {
        folder = GetMediaFolder(true);
    } else {
        folder = ZevPathUtils::GetTemporaryFolder();
    }
    // The first round uses the chosen folder, the second the temporary folder, for instance when
    // the first cannot be written to.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const ZevString target(MakeUniqueEmbeddedPath(folder.Buffer(), fileName.Buffer(), true));
        if (!target.IsEmpty() && ExtractTo(target, path)) {
            path = target;
            relativePath = GetRelativeFilePath(target.Buffer());
            if (written)
                *written = true;
            return true;
        }
        // The write failed but a file of that name is already there, so it is used, with written
        // left false.
        if (!target.IsEmpty() && ZevFileUtils::Exist(target.Buffer())) {
            path = target;
            relativePath = GetRelativeFilePath(target.Buffer());
            return true;
        }
        folder = ZevPathUtils::GetTemporaryFolder();
    }
    // Both rounds failed and path is unchanged, so the answer is whether the original source
    // happens to exist on this machine.
    return ZevFileUtils::Exist(path.Buffer());
}
