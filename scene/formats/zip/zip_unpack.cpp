/*
 * Unpacks a zip archive entry by entry into a newly made folder, and deletes such folder trees
 * again. ZipUnpackArchive opens the archive, makes the folder, has it watched for signals and lets
 * a ZipUnpackRun walk the directory: an entry's name is checked before its path is built, its
 * subfolders made and its bytes copied. The run shares one byte total and one status across
 * entries, and the first failure ends the walk. A failed walk deletes the folder through
 * ZipRemoveUnpackedFolder, which also ends the watching.
 */
#include "scene/formats/zip/zip_unpack.h"
#include "scene/formats/zip/zip_unpacked_folders.h"

#include "scene/core/zev_path.h"
#include "scene/core/zev_status.h"

#include <minizip/unzip.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr size_t kZipCopyBlock = 8192;

// The archive, closed when the unpacking ends whichever way.
class ZipArchiveHandle {
public:
    explicit ZipArchiveHandle(const char* path) : mFile(unzOpen64(path)) {}
    ~ZipArchiveHandle()
    {
        if (mFile)
            unzClose(mFile);
    }
    ZipArchiveHandle(const ZipArchiveHandle&) = delete;
    ZipArchiveHandle& operator=(const ZipArchiveHandle&) = delete;
    unzFile Get() const { return mFile; }

private:
    unzFile mFile;
};

bool IsZipSeparator(char c)
{
    return c == '/' || c == '\\';
}

// Unix mode bits of an entry made on a system that records them.
bool IsZipLinkEntry(const unz_file_info64& info)
{
    // The upper 16 bits hold the mode: 0xA1FF0000 gives 0xA1FF, whose type bits 0xA000 mark a
    // symbolic link.
    const unsigned mode = static_cast<unsigned>(info.external_fa >> 16);
    return (mode & S_IFMT) == S_IFLNK;
}

// Calls visit(part, length) for each non-empty part of the name between
// separators, in order, until it answers false; false then.
template <typename Visit>
bool ForEachZipNamePart(const char* name, size_t length, Visit visit)
{
    size_t start = 0;
    // The step at i == length acts as a closing separator, so the last part is visited too. For
    // "a//b" the loop visits "a" at 1, skips the empty part at 2 and visits "b" at 4.
    for (size_t i = 0; i <= length; ++i) {
        if (i < length && !IsZipSeparator(name[i]))
            continue;
        if (i > start && !visit(name + start, i - start))
            return false;
        start = i + 1;
    }
    return true;
}

bool IsZipDotPart(const char* part, size_t length)
{
    return length == 1 && part[0] == '.';
}

// Makes every missing folder of the relative path below root; the root is
// ours, so nothing in it can be a link another process planted.
bool MakeZipSubfolders(const ZevString& root, const char* relative, size_t length)
{
    ZevString path = root;
    return ForEachZipNamePart(relative, length, [&path](const char* part, size_t partLength) {
        if (IsZipDotPart(part, partLength))
            return true;
        path += "/";
        path += ZevString(part, partLength);
        // Entries often share folders, so an existing name is fine here; the lstat below then
        // refuses one that is a file or a link rather than a folder.
        if (mkdir(path, 0700) != 0 && errno != EEXIST)
            return false;
        struct stat status;
        return lstat(path, &status) == 0 && S_ISDIR(status.st_mode);
    });
}

// The entry's path below root with '/' separators and "." parts dropped.
ZevString ZipOutputPath(const ZevString& root, const char* name, size_t length)
{
    ZevString path = root;
    ForEachZipNamePart(name, length, [&path](const char* part, size_t partLength) {
        if (!IsZipDotPart(part, partLength)) {
            path += "/";
            path += ZevString(part, partLength);
        }
        return true;
    });
    return path;
}

// State of one unpacking. The archive is borrowed from ZipArchiveHandle, and limits, list and
// status are references, so all of them must outlive the run.
struct ZipUnpackRun {
    ZipUnpackRun(unzFile archiveFile, const ZipUnpackLimits& unpackLimits, ZipExtractionList& list, ZevStatus& report)
        : archive(archiveFile), limits(unpackLimits), extraction(list), status(report)
    {
    }

    unzFile archive;
    const ZipUnpackLimits& limits;
    ZipExtractionList& extraction;
    ZevStatus& status;
    int64_t totalBytes = 0;
    char buffer[kZipCopyBlock] = {};

    bool Fail(const char* message, const char* detail = "")
    {
        // The texts go in as arguments, so a percent sign in an entry name is printed instead of
        // read as a format.
        status.SetCode(1, "%s%s", message, detail);
        return false;
    }

    // Copies the current entry into a new file at path.
    bool CopyEntry(const ZevString& path, const char* name)
    {
        if (unzOpenCurrentFilePassword(archive, nullptr) != UNZ_OK)
            return Fail("Cannot read zip entry ", name);
        const int out = open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (out < 0) {
            // Already unpacked under that name: the first copy stays.
            unzCloseCurrentFile(archive);
            return true;
        }
        bool copied = true;
        for (;;) {
            const int got = unzReadCurrentFile(archive, buffer, sizeof(buffer));
            if (got == 0)
                break;
            if (got < 0) {
                copied = Fail("Corrupted zip entry ", name);
                break;
            }
            // Counts bytes really unpacked, over the whole archive, rather than sizes the
            // directory claims. The test comes before the write, so the block that crosses the
            // limit never reaches the disk.
            totalBytes += got;
            if (totalBytes > limits.maxTotalBytes) {
                copied = Fail("Zip archive content too large");
                break;
            }
            if (write(out, buffer, static_cast<size_t>(got)) != got) {
                copied = Fail("Cannot write unpacked file ", path);
                break;
            }
        }
        // close can report a write error that was held back. The test of copied keeps an earlier
        // failure's message.
        if (close(out) != 0 && copied)
            copied = Fail("Cannot write unpacked file ", path);
        // A CRC mismatch shows only when the entry is closed.
        const int closed = unzCloseCurrentFile(archive);
        if (copied && closed != UNZ_OK)
            copied = Fail("Corrupted zip entry ", name);
        return copied;
    }

    bool UnpackCurrentEntry()
    {
        unz_file_info64 info;
        char name[1024];
        // One extra byte for the terminator: the default limit of 256 gives 257, so a
        // 256-character name fits and one of 257 is refused below. A limit above 1023 fails at the
        // first entry, as the buffer holds 1024.
        const size_t capacity = static_cast<size_t>(limits.maxNameLength) + 1;
        if (capacity > sizeof(name))
            return Fail("Zip entry name too long");
        if (unzGetCurrentFileInfo64(archive, &info, name, capacity, nullptr, 0, nullptr, 0) != UNZ_OK)
            return Fail("Cannot read zip entry information");
        if (info.size_filename >= capacity)
            return Fail("Zip entry name too long");
        const size_t length = info.size_filename;
        name[length] = 0;
        // Must precede any use of the name as a path. A name with a NUL is left out of the
        // message, where it would print cut short.
        if (const char* problem = ZipEntryNameProblem(name, length))
            return Fail(problem, std::memchr(name, 0, length) ? "" : name);
        if (IsZipLinkEntry(info))
            return Fail("Zip entry is a link: ", name);

        size_t fileStart = 0;
        // Finds where the last part begins: "a/b.txt" gives 2, a file; "a/b/" gives 4, its whole
        // length, which means a folder.
        for (size_t i = 0; i < length; ++i) {
            if (IsZipSeparator(name[i]))
                fileStart = i + 1;
        }
        if (fileStart == length) {
            // A folder entry.
            if (!MakeZipSubfolders(extraction.mFolder, name, length))
                return Fail("Cannot create folder for zip entry ", name);
            return true;
        }
        const ZevString path = ZipOutputPath(extraction.mFolder, name, length);
        extraction.mFiles.Add(path);
        // Passes just the part before the file name, "a/" for "a/b.txt"; an archive need not list
        // a folder before its files.
        if (fileStart > 0 && !MakeZipSubfolders(extraction.mFolder, name, fileStart))
            return Fail("Cannot create folder for zip entry ", name);
        return CopyEntry(path, name);
    }

    bool UnpackAll()
    {
        unz_global_info64 global;
        if (unzGetGlobalInfo64(archive, &global) != UNZ_OK)
            return Fail("Cannot read zip archive directory");
        if (global.number_entry > static_cast<ZPOS64_T>(limits.maxEntries))
            return Fail("Too many entries in zip archive");
        int result = unzGoToFirstFile(archive);
        int entries = 0;
        while (result == UNZ_OK) {
            // The directory's own count may lie: count what is walked.
            if (++entries > limits.maxEntries)
                return Fail("Too many entries in zip archive");
            if (!UnpackCurrentEntry())
                return false;
            result = unzGoToNextFile(archive);
        }
        if (result != UNZ_END_OF_LIST_OF_FILE) {
            status.SetCode(1, "error %d with zipfile in unzGoToNextFile", result);
            return false;
        }
        return true;
    }
};

// Deletes bottom up, since a folder must be empty to go, and works from the parent's descriptor so
// that a name is looked up in the folder already open. One descriptor stays open per level. A name
// already gone counts as removed.
bool RemoveZipTreeAt(int parent, const char* name)
{
    struct stat status;
    if (fstatat(parent, name, &status, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT;
    if (!S_ISDIR(status.st_mode))
        return unlinkat(parent, name, 0) == 0;
    const int folder = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0)
        return false;
    DIR* listing = fdopendir(folder);
    if (!listing) {
        // closedir below closes the descriptor along with the listing; here no listing took it
        // over.
        close(folder);
        return false;
    }
    bool removed = true;
    while (const dirent* entry = readdir(listing)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        // The call stands left of && so that siblings are still deleted after one failure.
        removed = RemoveZipTreeAt(dirfd(listing), entry->d_name) && removed;
    }
    closedir(listing);
    return unlinkat(parent, name, AT_REMOVEDIR) == 0 && removed;
}

} // namespace

const char* ZipEntryNameProblem(const char* name, size_t length)
{
    if (!name || length == 0)
        return "Zip entry without a name";
    if (std::memchr(name, 0, length))
        return "Zip entry name holds a NUL character";
    if (IsZipSeparator(name[0]))
        return "Zip entry has an absolute path: ";
    if (length >= 2 && name[1] == ':' && ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')))
        return "Zip entry names a drive: ";
    // Whole parts are compared: "a/../b" is refused although it would end up inside, while "a..b"
    // and "..." pass.
    const bool staysInside = ForEachZipNamePart(name, length, [](const char* part, size_t partLength) {
        return !(partLength == 2 && part[0] == '.' && part[1] == '.');
    });
    return staysInside ? nullptr : "Zip entry leaves its folder: ";
}

bool ZipUnpackArchive(const char* archivePath, const char* parentFolder, ZipExtractionList& extraction,
                      ZevStatus& status, const ZipUnpackLimits& limits)
{
    extraction.mFolder = "";
    extraction.mFiles.Clear();
    if (!archivePath || !*archivePath) {
        status.SetCode(1, "Cannot open zip archive");
        return false;
    }
    ZipArchiveHandle archive(archivePath);
    if (!archive.Get()) {
        status.SetCode(1, "Cannot open zip archive %s", archivePath);
        return false;
    }
    ZevString parent = parentFolder && *parentFolder ? ZevString(parentFolder) : ZevPathUtils::GetTemporaryFolder();
    while (parent.GetLength() > 1 && parent[parent.GetLength() - 1] == '/')
        parent = parent.Left(parent.GetLength() - 1);
    // mkdtemp replaces the six X in place, so afterwards pattern is the folder's real path.
    ZevString pattern = parent + "/zevzip_XXXXXX";
    if (!mkdtemp(pattern.Buffer())) {
        status.SetCode(1, "Cannot create a folder to unpack into in %s", parent.Buffer());
        return false;
    }
    extraction.mFolder = pattern;
    // From here until it goes, a signal that ends the process removes it.
    ZipWatchUnpackFolder(pattern.Buffer());

    auto run = std::make_unique<ZipUnpackRun>(archive.Get(), limits, extraction, status);
    const bool unpacked = run->UnpackAll();
    if (!unpacked) {
        ZipRemoveUnpackedFolder(extraction.mFolder);
        extraction.mFiles.Clear();
    }
    return unpacked;
}

bool ZipRemoveUnpackedFolder(const char* folder)
{
    if (!folder || !*folder)
        return false;
    const bool removed = RemoveZipTreeAt(AT_FDCWD, folder);
    // Comes after the deletion, so a signal arriving midway still finds the folder watched. The
    // watch ends even if something stayed.
    ZipUnwatchUnpackFolder(folder);
    return removed;
}
