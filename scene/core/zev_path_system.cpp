/*
 * Connects path texts to the running process: its environment, working folder, temporary folder
 * and executable. Temporary files and folders get their names from UniqueTemplate, and the system
 * call that fills in the pattern also creates the entry. Relative paths are made absolute against
 * the working folder by GetFullPath, and GetRelativePath compares two such full paths folder by
 * folder. The temporary-folder override is shared by the whole process and guarded by a mutex, and
 * results that start from the working folder change whenever SetCurrentFolder succeeds.
 */
#include "scene/core/zev_path.h"

#include "scene/core/zev_alloc.h"
#include "scene/core/zev_path_text.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <new>
#include <unistd.h>

using namespace zev_path_detail;

namespace {

std::mutex gTemporaryFolderMutex;
// Read and written only under gTemporaryFolderMutex. An empty text means that no override is set;
// the extra byte holds the terminator.
char gTemporaryFolder[ZevPathUtils::kMaxTemporaryFolderLength + 1] = {0};

// A path text the prefix of a new file name may not change.
bool IsPlainPrefix(const char* prefix) { return prefix && LastSeparator(prefix) < 0; }

ZevString UniqueTemplate(const char* folder, const char* prefix)
{
    // ToPlatformPath gives "" for a drive or share folder, which makes the whole template empty,
    // and callers treat that as failure.
    ZevString base = (folder && *folder) ? ZevPathUtils::ToPlatformPath(folder) : ZevPathUtils::GetTemporaryFolder();
    if (base.IsEmpty() || !IsPlainPrefix(prefix))
        return ZevString();
    ZevString pattern = ZevWithTrailingSlash(base);
    pattern += prefix;
    // mkostemp and mkdtemp require these six characters at the end and overwrite them in place
    // with the unique part.
    pattern += "XXXXXX";
    return pattern;
}

// Roots of drive and share paths come from other systems and ignore case;
// POSIX names do not.
bool SamePiece(const ZevString& a, const ZevString& b, bool ignoreCase)
{
    return ignoreCase ? a.CompareNoCase(b) == 0 : a == b;
}

ZevArray<ZevString*> FolderPieces(const ZevString& fullPath)
{
    ZevArray<ZevString*> pieces;
    const ZevString rest = ZevPathUtils::GetFolderWithoutRoot(fullPath);
    const int count = rest.GetTokenCount("/");
    for (int i = 0; i < count; ++i) {
        // Each piece is built by placement new in a ZevMalloc block, so the array must be handed
        // to FreePieces; clearing it alone would leave the strings allocated.
        ZevString* piece = static_cast<ZevString*>(ZevMalloc(sizeof(ZevString)));
        new (piece) ZevString(rest.GetToken(i, "/"));
        pieces.Add(piece);
    }
    return pieces;
}

void FreePieces(ZevArray<ZevString*>& pieces)
{
    for (ZevString* piece : pieces) {
        // Placement new has no matching delete, so the destructor is called by hand before the
        // block is released.
        piece->~ZevString();
        ZevFree(piece);
    }
    pieces.Clear();
}

// The full path, keeping a trailing separator: a folder named that way is
// the base itself, not a file in its parent.
ZevString FullPathOf(const char* path)
{
    // Normalizing drops the trailing separator, so it is looked up in the original text and put
    // back: "/a/b/" comes back as "/a/b" and leaves as "/a/b/". The path must not be null, as
    // strlen reads it.
    ZevString full = ZevPathUtils::GetFullPath(path);
    const size_t length = std::strlen(path);
    if (length > 0 && IsSeparator(path[length - 1]))
        full = ZevWithTrailingSlash(full);
    return full;
}

} // namespace

namespace zev_path_detail {

// The path is assigned only on success, and the caller must then close the descriptor.
int CreateUniqueFile(const char* folder, const char* prefix, ZevString& path)
{
    ZevString pattern = UniqueTemplate(folder, prefix);
    if (pattern.IsEmpty())
        return -1;
    // mkstemp opens with O_EXCL and mode 0600.
    const int fd = mkostemp(pattern.Buffer(), O_CLOEXEC);
    if (fd < 0)
        return -1;
    path = pattern;
    return fd;
}

} // namespace zev_path_detail

ZevString ZevPathUtils::GetEnvironmentValue(const char* name)
{
    if (!name)
        return ZevString();
    return ZevString(std::getenv(name));
}

ZevString ZevPathUtils::GetApplicationFolder()
{
    size_t capacity = 256;
    for (;;) {
        ZevScopedFreePointer block(ZevMalloc(capacity));
        char* buffer = static_cast<char*>(block.Get());
        const ssize_t length = readlink("/proc/self/exe", buffer, capacity);
        if (length < 0)
            return ZevString();
        // readlink neither terminates the text nor reports that it was cut short. A length equal
        // to the capacity may therefore be a truncated path, so the buffer is doubled and the link
        // read again.
        if (static_cast<size_t>(length) < capacity) {
            ZevString exe(buffer, static_cast<size_t>(length));
            return ZevWithTrailingSlash(GetFolderName(exe));
        }
        capacity *= 2;
    }
}

ZevString ZevPathUtils::GetTemporaryFolder()
{
    {
        // The string is built while the lock is held, so a concurrent SetTemporaryFolder cannot
        // change the text halfway. The override comes back exactly as it was set; UniqueTemplate
        // and Join add a separator where one is lacking.
        std::lock_guard<std::mutex> lock(gTemporaryFolderMutex);
        if (gTemporaryFolder[0])
            return ZevString(gTemporaryFolder);
    }
    const char* fromEnvironment = std::getenv("TMPDIR");
    ZevString folder((fromEnvironment && *fromEnvironment) ? fromEnvironment : "/tmp");
    return ZevWithTrailingSlash(folder);
}

bool ZevPathUtils::SetTemporaryFolder(const char* folder)
{
    std::lock_guard<std::mutex> lock(gTemporaryFolderMutex);
    if (!folder || !*folder) {
        gTemporaryFolder[0] = '\0';
        return true;
    }
    const size_t length = std::strlen(folder);
    if (length > kMaxTemporaryFolderLength)
        return false;
    // Copies the terminator too; the longest accepted text, 259 bytes, fills the 260-byte buffer
    // exactly.
    std::memcpy(gTemporaryFolder, folder, length + 1);
    return true;
}

ZevString ZevPathUtils::GetCurrentFolder()
{
    size_t capacity = 256;
    for (;;) {
        ZevScopedFreePointer block(ZevMalloc(capacity));
        char* buffer = static_cast<char*>(block.Get());
        if (getcwd(buffer, capacity))
            return ZevString(buffer);
        // ERANGE means just that the buffer was too small, so the loop retries with twice the
        // size; any other error would not go away with more room.
        if (errno != ERANGE)
            return ZevString();
        capacity *= 2;
    }
}

bool ZevPathUtils::SetCurrentFolder(const char* folder)
{
    const ZevString platformPath = ToPlatformPath(folder);
    // The working folder belongs to the whole process, so this also changes what GetFullPath
    // answers on other threads.
    return !platformPath.IsEmpty() && chdir(platformPath) == 0;
}

ZevString ZevPathUtils::GetTemporaryFileName(const char* folder, const char* prefix)
{
    ZevString path;
    const int fd = CreateUniqueFile(folder, prefix, path);
    if (fd < 0)
        return ZevString();
    // Only the descriptor is given up. The empty file stays behind to hold the name, and removing
    // it is up to the caller.
    close(fd);
    return path;
}

ZevString ZevPathUtils::CreateTemporaryFolder(const char* prefix)
{
    ZevString pattern = UniqueTemplate(nullptr, prefix);
    // mkdtemp writes the final name into the pattern's own buffer, which is why the pattern is
    // what gets returned.
    if (pattern.IsEmpty() || !mkdtemp(pattern.Buffer()))
        return ZevString();
    return pattern;
}

ZevString ZevPathUtils::GetFullPath(const char* path)
{
    if (!path)
        return ZevString();
    if (!IsRelative(path))
        return Normalize(path);
    ZevString base = GetCurrentFolder();
    if (base.IsEmpty())
        base = GetTemporaryFolder();
    // With "/w" as the working folder, "x/../y" gives "/w/y", while "../../y" climbs above the
    // root and gives "".
    return Join(base, path, true);
}

ZevString ZevWrittenMediaFileName(const char* name)
{
    // The empty name is caught first because GetFullPath would turn it into the working folder
    // itself.
    return name && *name ? ZevPathUtils::GetFullPath(name) : ZevString();
}

ZevString ZevPathUtils::GetRelativePath(const char* from, const char* to)
{
    if (!from || !to)
        return ZevString();
    const ZevString fromFull = FullPathOf(from);
    const ZevString toFull = FullPathOf(to);
    const ZevString root = GetRoot(fromFull);
    // Returns before any pieces are allocated, so there is nothing to free on this path.
    if (root != GetRoot(toFull))
        return toFull;

    const bool ignoreCase = Classify(fromFull) != PathKind::ePosix;
    ZevArray<ZevString*> fromPieces = FolderPieces(fromFull);
    ZevArray<ZevString*> toPieces = FolderPieces(toFull);
    int common = 0;
    // Counts the leading folders both paths share. From "/a/b/x" to "/a/c/y" the pieces are a, b
    // and a, c, so common is 1 and the result is "../c/y".
    while (common < fromPieces.GetCount() && common < toPieces.GetCount() &&
           SamePiece(*fromPieces[common], *toPieces[common], ignoreCase))
        ++common;

    ZevString out;
    for (int i = common; i < fromPieces.GetCount(); ++i)
        out += "../";
    for (int i = common; i < toPieces.GetCount(); ++i) {
        out += *toPieces[i];
        out += '/';
    }
    // Empty when the target ends with a separator, so a path to a folder keeps its final '/'.
    out += GetFileName(toFull, true);
    FreePieces(fromPieces);
    FreePieces(toPieces);
    return out;
}

ZevString ZevPathUtils::GetRelativeFilePath(const char* base, const char* file)
{
    if (!base || !file)
        return ZevString();
    ZevString folder = GetFolderName(file);
    if (folder.IsEmpty())
        folder = GetCurrentFolder();
    // Without the '/', GetRelativePath would take the last folder for a file name and leave it out
    // of the comparison.
    folder += '/';
    const ZevString relativeFolder = GetRelativePath(base, folder);
    // When both lie in the same folder, relativeFolder is empty and Join gives the bare file name.
    // When the roots differ it is absolute, and so is the result.
    return Join(relativeFolder, GetFileName(file, true), true);
}
