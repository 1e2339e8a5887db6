/*
 * Implements a status value, a code with an optional message on the heap, plus two helpers of the
 * entry information record. A null message pointer stands for no text, and Message, the comparison
 * and the copying all rely on that. The formatting constructors go through SetMessage, while
 * FromCode takes its text from a fixed table. Each status owns its message alone, so copies
 * duplicate the text and Swap only trades pointers.
 */
#include "scene/formats/cache/file_transport_status.h"

#include <new>
#include <utility>

namespace {

// The string is built in a ZevMalloc block, so it has to be given back through DeleteMessage,
// which runs the destructor by hand and then calls ZevFree; a plain delete would not match.
CacheWideString* NewStatusMessage()
{
    return new (ZevMalloc(sizeof(CacheWideString))) CacheWideString();
}

} // namespace

FileTransportStatus::FileTransportStatus(const FileTransportStatus& other) : code(other.code)
{
    // The text is duplicated, because both statuses will free their own message when they are
    // destroyed.
    if (other.message)
        message = new (ZevMalloc(sizeof(CacheWideString))) CacheWideString(*other.message);
}

FileTransportStatus::FileTransportStatus(int code, const char* format, ...) : code(code)
{
    va_list arguments;
    va_start(arguments, format);
    // SetMessage first deletes the old message, which works in a constructor because the member
    // initializer has already made the pointer null.
    SetMessage(format, arguments);
    va_end(arguments);
}

FileTransportStatus::FileTransportStatus(int code, const char* format, va_list arguments) : code(code)
{
    SetMessage(format, arguments);
}

FileTransportStatus::FileTransportStatus(int code, const char16_t* format, ...) : code(code)
{
    va_list arguments;
    va_start(arguments, format);
    SetMessage(format, arguments);
    va_end(arguments);
}

FileTransportStatus::FileTransportStatus(int code, const char16_t* format, va_list arguments) : code(code)
{
    SetMessage(format, arguments);
}

FileTransportStatus::~FileTransportStatus()
{
    DeleteMessage();
}

void FileTransportStatus::DeleteMessage()
{
    if (message) {
        message->~CacheWideString();
        ZevFree(message);
        message = nullptr;
    }
}

const char* FileTransportStatus::StandardText(int code)
{
    // Indexed by the code itself, so the order must follow the Code enumeration: entry 18 is the
    // text for kFileDoesNotExist.
    static const char* const kTexts[] = {"",
                                         "Not Implemented",
                                         "File Exists",
                                         "End Of File",
                                         "An I/O problem has occurred",
                                         "No write permission",
                                         "No read permission",
                                         "No Overwrite permission",
                                         "File is not open",
                                         "File is open",
                                         "Resource is not a directory",
                                         "Resource is not a file",
                                         "The path is too long",
                                         "The directory is not empty",
                                         "ErrSyscall",
                                         "The URL is invalid",
                                         "Permission Denied",
                                         "Authentication Failed",
                                         "File does not exist",
                                         "Cannot become the parent of a root directory"};
    // The limit follows the table size: with 20 entries, -1 and 20 both give the empty text.
    if (code < 0 || code >= static_cast<int>(sizeof(kTexts) / sizeof(kTexts[0])))
        return "";
    return kTexts[code];
}

FileTransportStatus FileTransportStatus::FromCode(int code)
{
    FileTransportStatus status;
    status.code = code;
    const char* text = StandardText(code);
    // Code 0 and unknown codes keep the pointer null, so FromCode(0) compares equal to a default
    // status.
    if (*text) {
        status.message = NewStatusMessage();
        status.message->SetNarrow(text, CacheWideString::kUtf8);
    }
    return status;
}

void FileTransportStatus::SetMessage(const char* format, va_list arguments)
{
    // Runs before the format is looked at, so a null or empty format still clears the old text.
    // Neither the format nor the arguments may point into the old message.
    DeleteMessage();
    if (!format || !*format)
        return;
    message = NewStatusMessage();
    message->FormatV(format, arguments);
}

void FileTransportStatus::SetMessage(const char16_t* format, va_list arguments)
{
    DeleteMessage();
    if (!format || !*format)
        return;
    message = NewStatusMessage();
    message->FormatV(format, arguments);
}

const char* FileTransportStatus::Message() const
{
    return message ? message->LocalText() : "";
}

FileTransportStatus& FileTransportStatus::operator=(const FileTransportStatus& other)
{
    // Copying before the swap makes self-assignment work; the old message leaves with the local
    // copy.
    FileTransportStatus copy(other);
    Swap(copy);
    return *this;
}

void FileTransportStatus::Swap(FileTransportStatus& other)
{
    std::swap(code, other.code);
    std::swap(message, other.message);
}

bool FileTransportStatus::operator==(const FileTransportStatus& other) const
{
    if (code != other.code)
        return false;
    // A missing message equals only another missing one, not an empty string.
    if (!message || !other.message)
        return !message && !other.message;
    return *message == *other.message;
}

void FileTransportInfo::Reset()
{
    // The constructor relies on this for the flags, size and times, which have no initializers of
    // their own; a new field of that kind must be set here too.
    exists = readable = writable = isDirectory = isFile = extraFlag1 = extraFlag2 = false;
    size = 0;
    created = modified = 0;
    owner = "";
    group = "";
}

// The constant subtracted is the file time of 1970 began: 116444736010000000 gives 1, and half a
// second before 1970, 116444735995000000, gives 0.
int64_t FileTransportInfo::FileTimeToUnixSeconds(int64_t fileTime)
{
    // Wide arithmetic: the difference of two 64-bit values can overflow.
    return static_cast<int64_t>((static_cast<__int128>(fileTime) - 116444736000000000LL) / 10000000LL);
}
