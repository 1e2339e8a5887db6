/*
 * Gives access to one path of a POSIX file system: its bytes, its directory entries and its
 * attributes. The path is kept as given, with either kind of separator, and PlatformPath converts
 * it when a system call needs it. Open must succeed before Read or Write, which share the stream
 * that Close, a new Open or the destructor releases. IsDirectory remembers its answer, and a
 * successful Remove or rename makes it look again. CopyTo and MoveTo deal with the purely local
 * cases and leave the rest to the base class.
 */
#include "scene/formats/cache/local_file_transport.h"

#include "scene/core/zev_file_utils.h"
#include "scene/core/zev_path.h"
#include "scene/processing/triangulation/zev_keyed_rb_tree.h"
#include "scene/processing/triangulation/zev_keyed_rb_tree_search.h"

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

bool IsTransportSeparator(uint32_t c)
{
    return c == u'/' || c == u'\\';
}

// Position of the last separator of either kind, or npos.
uint32_t LastTransportSeparator(const CacheWideString& path)
{
    return path.FindLastIf([](char16_t c) { return IsTransportSeparator(c); });
}

// The status of a failed system call by errno, with the system's text.
FileTransportStatus StatusFromErrno(int error)
{
    // An error without a code of its own is reported as an input/output failure, with the system's
    // text telling them apart.
    int code = FileTransportStatus::kInputOutput;
    if (error == ENOENT)
        code = FileTransportStatus::kFileDoesNotExist;
    else if (error == EEXIST)
        code = FileTransportStatus::kFileExists;
    else if (error == ENOTEMPTY)
        code = FileTransportStatus::kDirectoryNotEmpty;
    char text[256];
    // This form of strerror_r may return a fixed string and leave the buffer unused, so the
    // returned pointer is the one to use. The "%s" keeps the text from being taken as a format.
    const char* message = strerror_r(error, text, sizeof(text));
    return FileTransportStatus(code, "%s", message);
}

FileTransportStatus SystemCallStatus(int error)
{
    char text[256];
    return FileTransportStatus(FileTransportStatus::kSystemCall, "%s", strerror_r(error, text, sizeof(text)));
}

// ---- the probe map: access value to the flag it sets, probed in order

bool ProbeAccessLess(const uint32_t& a, const uint32_t& b)
{
    // Plain numeric order decides the order of the probes: attributes (0), then write, then read.
    // GetInfo needs the attributes first so that it can stop early.
    return a < b;
}

using ProbeAccessSearch = ZevKeyedRBTreeSearch<uint32_t, ProbeAccessLess>;

// The tree reaches key and value through the byte offsets in the descriptor below and copies them
// with memcpy, so both must stay plain data. The value points at a flag that belongs to the
// caller.
struct ProbeMapNode {
    ZevKeyedRBTreeNode link;
    uint32_t key;
    bool* value;
};

void CopyProbeKey(void* destination, const void* source)
{
    if (destination)
        std::memcpy(destination, source, sizeof(uint32_t));
}

void CopyProbeValue(void* destination, const void* source)
{
    if (destination)
        std::memcpy(destination, source, sizeof(bool*));
}

void ClearProbeValue(void* destination)
{
    if (destination)
        std::memset(destination, 0, sizeof(bool*));
}

// The callbacks match the key and value types of ProbeMapNode; changing either field means
// changing its copy function as well.
const ZevKeyedRBTreeDescriptor kProbeMapDescriptor = {static_cast<int32_t>(sizeof(ProbeMapNode)),
                                                      static_cast<int32_t>(offsetof(ProbeMapNode, key)),
                                                      static_cast<int32_t>(offsetof(ProbeMapNode, value)),
                                                      ProbeAccessSearch::LessKeys,
                                                      CopyProbeKey,
                                                      CopyProbeValue,
                                                      ClearProbeValue,
                                                      nullptr,
                                                      nullptr,
                                                      ZevKeyedRBTreeDestroySubtree,
                                                      ProbeAccessSearch::LowerBound,
                                                      ProbeAccessSearch::UpperBound,
                                                      ProbeAccessSearch::InsertPosition};

// The access values of the three probes, in the order they run.
constexpr uint32_t kProbeAttributes = 0;
constexpr uint32_t kProbeWrite = 0x40000000u;
constexpr uint32_t kProbeRead = 0x80000000u;

// Tests the access rights of the real user ID, as access() does. A value other than attributes or
// write is tested as read.
bool ProbePasses(const std::string& path, uint32_t access)
{
    if (access == kProbeAttributes)
        return ::access(path.c_str(), F_OK) == 0;
    return ::access(path.c_str(), access == kProbeWrite ? W_OK : R_OK) == 0;
}

// "host\name"; false when the name cannot be found.
bool AccountText(const char* name, CacheNarrowString& text)
{
    if (!name)
        return false;
    // The zeroed array and the shortened length guarantee a terminating zero even when the host
    // name is cut off.
    char host[256] = {};
    if (gethostname(host, sizeof(host) - 1) != 0)
        host[0] = 0;
    text = host;
    text.Append('\\');
    text.Append(name);
    return true;
}

// An unknown ID makes getpwuid_r return 0 with a null result, so both are tested. The name points
// into the buffer and must be copied into text before the buffer goes away.
bool OwnerName(uid_t uid, CacheNarrowString& text)
{
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    return getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
           AccountText(found->pw_name, text);
}

// Follows the same rules as OwnerName, for the group database.
bool GroupName(gid_t gid, CacheNarrowString& text)
{
    std::vector<char> buffer(16384);
    group entry{};
    group* found = nullptr;
    return getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
           AccountText(found->gr_name, text);
}

} // namespace

LocalFileTransport::LocalFileTransport(const CacheWideString& path) : mPath(path) {}

LocalFileTransport::~LocalFileTransport()
{
    Close();
}

// An empty result means that there is no usable path; callers test for it before they make a
// system call.
std::string LocalFileTransport::PlatformPath() const
{
    CacheWideString copy(mPath);
    const ZevString platform = ZevPathUtils::ToPlatformPath(copy.Utf8Text());
    return std::string(platform.Buffer(), platform.GetLength());
}

// Turns flags into an fopen mode. Read with write gives "r+", which needs an existing file, or
// "w+" with the create flag, which empties it. Write alone also empties the file, and append
// overrides the other choices with "a+".
FileTransportStatus LocalFileTransport::Open(unsigned flags)
{
    std::string mode;
    const bool read = (flags & kFileTransportRead) != 0;
    const bool write = (flags & kFileTransportWrite) != 0;
    if (read && write)
        mode = (flags & kFileTransportCreate) ? "w+" : "r+";
    else if (read)
        mode = "r";
    else if (write)
        mode = "w";
    if (flags & kFileTransportAppend)
        mode = "a+";
    // Text and bytes are the same here; "e" keeps the descriptor out of
    // child processes.
    mode += "be";
    // The old stream is closed before the path is checked, so a failed Open leaves the object
    // closed.
    Close();
    const std::string path = PlatformPath();
    if (path.empty())
        return FileTransportStatus::FromCode(FileTransportStatus::kFileDoesNotExist);
    // The mode is just the suffix when no read, write or append flag was given.
    if (mode == "be")
        return FileTransportStatus::FromCode(FileTransportStatus::kInputOutput);
    mStream = std::fopen(path.c_str(), mode.c_str());
    if (!mStream)
        return StatusFromErrno(errno);
    return FileTransportStatus();
}

// End of file is reported together with the data: asking for 16 bytes when 10 remain sets count to
// 10 and returns kEndOfFile. A caller must use count before it acts on the status.
FileTransportStatus LocalFileTransport::Read(void* buffer, uint64_t size, uint64_t* count)
{
    if (!mStream)
        return FileTransportStatus::FromCode(FileTransportStatus::kInputOutput);
    const size_t read = size == 0 ? 0 : std::fread(buffer, 1, static_cast<size_t>(size), mStream);
    if (count)
        *count = read;
    if (std::ferror(mStream))
        return FileTransportStatus::FromCode(FileTransportStatus::kInputOutput);
    if (std::feof(mStream))
        return FileTransportStatus::FromCode(FileTransportStatus::kEndOfFile);
    return FileTransportStatus();
}

FileTransportStatus LocalFileTransport::Write(const void* data, uint64_t size, uint64_t* count)
{
    if (!mStream)
        return FileTransportStatus::FromCode(FileTransportStatus::kInputOutput);
    // A zero size skips the call, so data is not touched then.
    const size_t written = size == 0 ? 0 : std::fwrite(data, 1, static_cast<size_t>(size), mStream);
    if (count)
        *count = written;
    // A short write is an error, though count still tells how much was accepted.
    if (written < size)
        return FileTransportStatus::FromCode(FileTransportStatus::kInputOutput);
    return FileTransportStatus();
}

// May be called repeatedly; without a stream it does nothing and succeeds.
FileTransportStatus LocalFileTransport::Close()
{
    if (mStream) {
        std::fclose(mStream);
        mStream = nullptr;
    }
    return FileTransportStatus();
}

FileTransportStatus LocalFileTransport::MakeDirectory()
{
    const std::string path = PlatformPath();
    if (path.empty())
        return FileTransportStatus::FromCode(FileTransportStatus::kInputOutput);
    // The process's umask reduces these permissions.
    if (mkdir(path.c_str(), 0777) == 0)
        return FileTransportStatus();
    // An existing entry has its own code, so callers can tell it from a real failure.
    if (errno == EEXIST)
        return FileTransportStatus::FromCode(FileTransportStatus::kFileExists);
    return FileTransportStatus::FromCode(FileTransportStatus::kInputOutput);
}

// Creates missing parents first, by recursion. For "a/b/c" with nothing there, it descends to "a"
// and then makes "a", "a/b" and "a/b/c" on the way back. An existing directory ends the descent,
// and the first failure is passed up.
FileTransportStatus LocalFileTransport::MakeDirectories()
{
    if (IsDirectory())
        return FileTransportStatus();
    const uint32_t last = LastTransportSeparator(mPath);
    // No parent to make: the root, or a single name.
    if (last == CacheWideString::npos || last == 0)
        return MakeDirectory();
    LocalFileTransport parent(mPath.Substring(0, last));
    FileTransportStatus made = parent.MakeDirectories();
    if (made.code != FileTransportStatus::kSuccess)
        return made;
    return MakeDirectory();
}

// Returns entries in the order the system gives them, including "." and "..", which callers such
// as ListFrameFiles skip themselves.
FileTransportStatus LocalFileTransport::List(CacheWideStringList& list, bool fullPaths)
{
    list.Clear();
    CacheWideString folder(mPath);
    // The separator is added so that full paths can be formed by simply appending the entry name.
    if (!folder.IsEmpty() && !IsTransportSeparator(folder.CharAt(folder.LastIndex())))
        folder.Append(Separator());
    if (folder.Length() > kMaxListPathLength)
        return FileTransportStatus::FromCode(FileTransportStatus::kPathTooLong);
    // An empty path stands for the current directory.
    const std::string path = folder.IsEmpty() ? std::string(".") : PlatformPath();
    DIR* listing = path.empty() ? nullptr : opendir(path.c_str());
    if (!listing)
        return path.empty() ? FileTransportStatus::FromCode(FileTransportStatus::kFileDoesNotExist)
                            : StatusFromErrno(errno);
    while (const dirent* entry = readdir(listing)) {
        const CacheWideString name(entry->d_name, CacheWideString::kUtf8);
        if (fullPaths) {
            CacheWideString full(folder);
            full.Append(name);
            list.Append(full);
        } else {
            list.Append(name);
        }
    }
    closedir(listing);
    return FileTransportStatus();
}

// Compares device and inode numbers, so two spellings of a path or two hard links count as the
// same file. If either file cannot be queried the answer is false.
bool LocalFileTransport::IsSameFileAs(FileTransport& other) const
{
    // The names must match before the cast below, which is valid only if the other object is a
    // local transport too.
    if (other.GetName() != GetName())
        return false;
    const std::string mine = PlatformPath();
    const std::string theirs = static_cast<LocalFileTransport&>(other).PlatformPath();
    struct stat a;
    struct stat b;
    return !mine.empty() && !theirs.empty() && stat(mine.c_str(), &a) == 0 && stat(theirs.c_str(), &b) == 0 &&
           a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

FileTransportStatus LocalFileTransport::CopyTo(FileTransport& destination)
{
    // Opening the destination for writing would empty the very file that is to be read, so copying
    // a file onto itself is refused.
    if (!IsOpen() && !destination.IsOpen() && IsSameFileAs(destination))
        return FileTransportStatus::FromCode(FileTransportStatus::kNoOverwritePermission);
    return FileTransport::CopyTo(destination);
}

// Tries a rename first and otherwise falls back to the base class, for instance when the other
// transport is of a different kind or the rename fails.
FileTransportStatus LocalFileTransport::MoveTo(FileTransport& destination)
{
    FileTransportInfo mine;
    FileTransportStatus status = GetInfo(mine);
    if (status.code != FileTransportStatus::kSuccess)
        return status;
    FileTransportInfo theirs;
    // The status is ignored because a destination that does not exist yet is normal.
    destination.GetInfo(theirs);
    // GetInfo succeeds for a missing file as well, so existence needs its own test.
    if (!mine.exists)
        return FileTransportStatus::FromCode(FileTransportStatus::kFileDoesNotExist);
    if (!IsOpen() && IsSameFileAs(destination))
        return FileTransportStatus::FromCode(FileTransportStatus::kNoOverwritePermission);
    const bool sameKind = mine.isDirectory == theirs.isDirectory;
    // A rename may replace an entry of the same kind, but not a file with a directory or the
    // reverse.
    if (!IsOpen() && destination.GetName() == GetName() && (sameKind || !theirs.exists)) {
        const std::string from = PlatformPath();
        const std::string to = static_cast<LocalFileTransport&>(destination).PlatformPath();
        if (!from.empty() && !to.empty() && ZevFileUtils::Rename(from.c_str(), to.c_str())) {
            // The path no longer names the moved entry, so the next IsDirectory has to query the
            // system again.
            mStatDone = false;
            return FileTransportStatus();
        }
    }
    return FileTransport::MoveTo(destination);
}

FileTransportStatus LocalFileTransport::Remove()
{
    const std::string path = PlatformPath();
    if (path.empty())
        return FileTransportStatus::FromCode(FileTransportStatus::kFileDoesNotExist);
    // Directories and files need different calls, and rmdir accepts only an empty directory.
    const int result = IsDirectory() ? rmdir(path.c_str()) : unlink(path.c_str());
    if (result == 0) {
        mStatDone = false;
        return FileTransportStatus();
    }
    // POSIX lets rmdir report a directory with entries by either of these errors.
    if (errno == ENOTEMPTY || errno == EEXIST)
        return FileTransportStatus::FromCode(FileTransportStatus::kDirectoryNotEmpty);
    return StatusFromErrno(errno);
}

bool LocalFileTransport::IsDirectory()
{
    if (mStatDone)
        return mStatIsDirectory;
    std::string path = PlatformPath();
    // A trailing slash is dropped, except for the root, where it is the whole path.
    if (path.size() > 1 && path.back() == '/')
        path.pop_back();
    struct stat status;
    if (!path.empty() && stat(path.c_str(), &status) == 0) {
        mStatIsDirectory = S_ISDIR(status.st_mode);
        // Only a successful query is remembered, so a path that does not exist yet is looked up
        // again next time.
        mStatDone = true;
    }
    return mStatIsDirectory;
}

CacheWideString LocalFileTransport::GetDirectory() const
{
    const uint32_t last = LastTransportSeparator(mPath);
    // The separator stays in the result: "a/b.txt" gives "a/". A path without one gives an empty
    // string.
    return last == CacheWideString::npos ? CacheWideString() : mPath.Substring(0, last + 1);
}

CacheWideString LocalFileTransport::GetFileName() const
{
    const uint32_t last = LastTransportSeparator(mPath);
    return last == CacheWideString::npos ? CacheWideString() : mPath.Substring(last + 1);
}

// A missing entry is a success with exists set to false, and the size and times in info are then
// left alone. O_PATH needs no read permission on the file itself, so an unreadable file can still
// be described.
FileTransportStatus LocalFileTransport::GetInfo(FileTransportInfo& info)
{
    const std::string path = PlatformPath();
    bool exists = false;
    bool writable = false;
    bool readable = false;
    ZevKeyedRBTree probes(&kProbeMapDescriptor);
    *static_cast<bool**>(probes.FindOrInsert(&kProbeRead)) = &readable;
    *static_cast<bool**>(probes.FindOrInsert(&kProbeWrite)) = &writable;
    *static_cast<bool**>(probes.FindOrInsert(&kProbeAttributes)) = &exists;
    // The first probe holds the entry open for its information.
    const int entry = path.empty() ? -1 : open(path.c_str(), O_PATH | O_CLOEXEC);
    // The tree is walked in key order, not in the order of insertion above, so existence is tested
    // first. If that fails the loop ends and the other flags keep their initial false.
    for (ZevKeyedRBTreeNode* node = probes.First(); node != probes.End(); node = probes.Next(node)) {
        const uint32_t access = probes.KeyAs<uint32_t>(node);
        const bool passed = access == kProbeAttributes ? entry >= 0 : ProbePasses(path, access);
        *probes.ValueAs<bool*>(node) = passed;
        if (access == kProbeAttributes && !passed)
            break;
    }
    info.SetExists(exists);
    info.SetWritable(writable);
    info.SetReadable(readable);
    if (entry < 0)
        return FileTransportStatus();
    struct statx status;
    // The empty name with AT_EMPTY_PATH queries the open descriptor itself, so the path is not
    // looked up a second time.
    const int read = statx(entry, "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, &status);
    // Saved before close, which may overwrite errno.
    const int error = errno;
    close(entry);
    if (read != 0)
        return SystemCallStatus(error);
    info.SetIsDirectory(S_ISDIR(status.stx_mode));
    // Whatever is not a directory counts as a file, devices and sockets included.
    info.SetIsFile(!S_ISDIR(status.stx_mode));
    info.SetExtraFlag1(false);
    info.SetSize(status.stx_size);
    // Not every file system records a birth time; without one the time of the last status change
    // stands in.
    info.SetCreated((status.stx_mask & STATX_BTIME) ? status.stx_btime.tv_sec : status.stx_ctime.tv_sec);
    info.SetModified(status.stx_mtime.tv_sec);
    return FileTransportStatus();
}

FileTransportStatus LocalFileTransport::GetOwnerGroup(FileTransportInfo& info)
{
    // Set before anything can fail, so a failure leaves readable text. If just the group lookup
    // fails, the owner is already filled in and the group stays "Unknown".
    info.SetOwner("Unknown");
    info.SetGroup("Unknown");
    CacheWideString path(mPath);
    const FileTransportStatus failure(FileTransportStatus::kUnsupported, "Failed to query Owner/Group of %s",
                                      path.Utf8Text());
    const std::string platformPath = PlatformPath();
    struct stat status;
    if (platformPath.empty() || stat(platformPath.c_str(), &status) != 0)
        return failure;
    CacheNarrowString owner;
    if (!OwnerName(status.st_uid, owner))
        return failure;
    info.SetOwner(owner);
    CacheNarrowString groupName;
    if (!GroupName(status.st_gid, groupName))
        return failure;
    info.SetGroup(groupName);
    return FileTransportStatus();
}
