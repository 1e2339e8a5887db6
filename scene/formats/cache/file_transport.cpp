/*
 * Provides a transport's default behaviour: unsupported answers for optional operations, and a
 * copy and move built on the virtual primitives. CopyTo checks its preconditions, then either
 * copies one file block by block or makes the directory and copies its entries. For entries, the
 * registry creates child transports, and their handles' CopyTo carries the recursion down the
 * tree. MoveTo removes the source only after a successful copy. Where several steps can fail, the
 * first failure is the one reported.
 */
#include "scene/formats/cache/file_transport.h"

#include "scene/formats/cache/file_transport_registry.h"

namespace {

const char kNotImplementedText[] = "This function is not implemented.";

// The child path: the parent, its separator when missing, the name.
CacheWideString ChildTransportPath(const CacheWideString& parent, char16_t separator, const CacheWideString& name)
{
    CacheWideString path(parent);
    // Testing for empty first keeps CharAt off a string without a last character. With '/' as
    // separator, "/a" and "/a/" both give "/a/b" for the name "b".
    if (path.IsEmpty() || path.CharAt(path.LastIndex()) != separator)
        path.Append(separator);
    path.Append(name);
    return path;
}

// These entries stand for the directory itself and its parent; following them would make the
// recursive copy run in circles. Whole names are compared, so ".cache" is still copied.
bool IsDotName(const CacheWideString& name)
{
    return name == CacheWideString(u".") || name == CacheWideString(u"..");
}

} // namespace

FileTransportStatus FileTransport::ReservedWithMode(int)
{
    return FileTransportStatus(FileTransportStatus::kUnsupported, kNotImplementedText);
}

FileTransportStatus FileTransport::Reserved()
{
    return FileTransportStatus(FileTransportStatus::kUnsupported, kNotImplementedText);
}

FileTransportStatus FileTransport::MakeDirectories()
{
    return FileTransportStatus(FileTransportStatus::kUnsupported, kNotImplementedText);
}

FileTransportStatus FileTransport::GetOwnerGroup(FileTransportInfo& info)
{
    // The placeholders are set even though the answer is unsupported, so a caller that goes on
    // reading info finds defined text.
    info.SetOwner("Unknown");
    info.SetGroup("Unknown");
    return FileTransportStatus(FileTransportStatus::kUnsupported, "This function still not supported.");
}

FileTransportStatus FileTransport::CopyTo(FileTransport& destination)
{
    // Both sides must start closed, because the file copy opens and closes them itself.
    if (IsOpen() || destination.IsOpen())
        return FileTransportStatus::FromCode(FileTransportStatus::kFileOpen);
    // With equal paths, opening the destination for creation would empty the file about to be
    // read.
    if (GetPath().Compare(destination.GetPath()) == 0)
        return FileTransportStatus::FromCode(FileTransportStatus::kNoOverwritePermission);
    if (!IsDirectory())
        return CopyFileContents(destination);
    FileTransportStatus made = destination.MakeDirectory();
    // An existing destination is accepted, which merges the entries into it; CopyDirectoryContents
    // then checks that it really is a directory.
    if (made.code != FileTransportStatus::kSuccess && made.code != FileTransportStatus::kFileExists)
        return made;
    return CopyDirectoryContents(destination);
}

FileTransportStatus FileTransport::CopyFileContents(FileTransport& destination)
{
    // The source opens first, so a source that cannot be read never
    // empties an existing destination.
    FileTransportStatus result = Open(kFileTransportRead | 0x2);
    if (result.code != FileTransportStatus::kSuccess)
        return result;
    if (destination.Open(kFileTransportWrite | kFileTransportCreate).code != FileTransportStatus::kSuccess) {
        // The source is already open here and has to be closed on this path too. The destination's
        // own error is reported as kInputOutput.
        Close();
        return FileTransportStatus::FromCode(FileTransportStatus::kInputOutput);
    }
    if (result.code == FileTransportStatus::kSuccess) {
        char block[kCopyBlockSize];
        for (;;) {
            uint64_t read = 0;
            const FileTransportStatus readStatus = Read(block, sizeof(block), &read);
            // The end may be reported together with the last bytes, so it is only noted here; the
            // block is written first and the loop left afterwards.
            const bool ended = readStatus.code == FileTransportStatus::kEndOfFile;
            if (readStatus.code != FileTransportStatus::kSuccess && !ended) {
                result = readStatus;
                break;
            }
            const FileTransportStatus written = destination.Write(block, read, nullptr);
            if (written.code != FileTransportStatus::kSuccess) {
                result = written;
                break;
            }
            if (ended)
                break;
        }
        // Closing happens after a failed read or write as well, but its status counts only if
        // nothing failed before.
        const FileTransportStatus closed = Close();
        if (result.code == FileTransportStatus::kSuccess)
            result = closed;
    }
    // A failed close of the destination makes an otherwise complete copy fail, which keeps MoveTo
    // from removing the source.
    const FileTransportStatus closedDestination = destination.Close();
    if (result.code == FileTransportStatus::kSuccess)
        result = closedDestination;
    return result;
}

FileTransportStatus FileTransport::CopyDirectoryContents(FileTransport& destination)
{
    if (!IsDirectory() || !destination.IsDirectory())
        return FileTransportStatus::FromCode(FileTransportStatus::kNotADirectory);
    CacheWideStringList names;
    FileTransportStatus listed = List(names, false);
    if (listed.code != FileTransportStatus::kSuccess)
        return listed;
    FileTransportStatus result;
    FileTransportRegistry& registry = FileTransportRegistry::Instance();
    for (int i = 0; i < names.Count(); ++i) {
        const CacheWideString& name = names.At(i);
        if (IsDotName(name))
            continue;
        // The handles own the new transports and destroy them at the end of each pass. Each path
        // uses the separator of its own side, since the two transports may differ.
        FileTransportHandle source(registry.CreateTransport(ChildTransportPath(GetPath(), Separator(), name)));
        FileTransportHandle target(
            registry.CreateTransport(ChildTransportPath(destination.GetPath(), destination.Separator(), name)));
        if (!source.IsValid() || !target.IsValid()) {
            if (result.code == FileTransportStatus::kSuccess)
                result = FileTransportStatus::FromCode(FileTransportStatus::kInputOutput);
            continue;
        }
        const FileTransportStatus copied = source.CopyTo(target);
        // Later entries are still copied after a failure, and the first failure is kept, so
        // success means that no entry failed.
        if (result.code == FileTransportStatus::kSuccess && copied.code != FileTransportStatus::kSuccess)
            result = copied;
    }
    return result;
}

FileTransportStatus FileTransport::MoveTo(FileTransport& destination)
{
    if (IsOpen())
        return FileTransportStatus::FromCode(FileTransportStatus::kFileOpen);
    if (GetPath().Compare(destination.GetPath()) == 0)
        return FileTransportStatus::FromCode(FileTransportStatus::kNoOverwritePermission);
    FileTransportStatus copied = CopyTo(destination);
    if (copied.code != FileTransportStatus::kSuccess)
        return copied;
    return Remove();
}
