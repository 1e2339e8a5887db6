/*
 * Serves reads, writes and seeks from one open source, either a C-library file or a stream
 * supplied by the caller. Open decides which and records it in mOpen and mIsStream; later
 * operations test mOpen first, then branch on mIsStream to pass the call on. Text reading holds
 * the C-library lock for a whole line or word. Print goes out through Write, and GetSize is built
 * from Seek and Tell, so a deriving class that replaces those changes the results of both. After
 * Close the same object can be opened again.
 */
#include "scene/core/zev_file.h"

#include "scene/core/zev_file_utils.h"
#include "scene/core/zev_path.h"

#include <cstdarg>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The null result for eClosed and unknown numbers is what makes Open refuse them.
const char* ModeText(int mode)
{
    switch (mode) {
    case ZevFile::eRead:
        return "rb";
    case ZevFile::eReadWrite:
        return "r+b";
    case ZevFile::eWrite:
        return "wb";
    case ZevFile::eWriteRead:
        return "w+b";
    case ZevFile::eAppend:
        return "ab";
    default:
        return nullptr;
    }
}

bool IsCSpace(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// One word after skipped whitespace, as a width-limited "%s" reads it.
char* ReadWord(char* buffer, int size, FILE* file)
{
    // One byte is reserved for the terminator, so a size of 1 could never hold a word.
    if (size < 2)
        return nullptr;
    flockfile(file);
    int c = getc_unlocked(file);
    while (c != EOF && IsCSpace(c))
        c = getc_unlocked(file);
    int stored = 0;
    while (c != EOF && !IsCSpace(c)) {
        buffer[stored++] = static_cast<char>(c);
        // Stops before fetching another byte, so the rest of a long word stays in the file: with
        // size 4, "abcdef" comes back as "abc" and then "def".
        if (stored == size - 1)
            break;
        c = getc_unlocked(file);
    }
    // The whitespace that ended the word is put back, so a line read that follows still sees the
    // line end.
    if (c != EOF && IsCSpace(c))
        ungetc(c, file);
    funlockfile(file);
    if (stored == 0)
        return nullptr;
    buffer[stored] = '\0';
    return buffer;
}

} // namespace

FILE* ZevFopen(const char* path, const char* mode)
{
    if (!path || !mode)
        return nullptr;
    const ZevString platformPath = ZevPathUtils::ToPlatformPath(path);
    char modeText[8];
    const size_t length = std::strlen(mode);
    // Room is needed for the mode, the added 'e' and the terminator: "r+b" takes 5 of the 8 bytes,
    // and a mode longer than 6 characters is refused.
    if (platformPath.IsEmpty() || length + 2 > sizeof(modeText))
        return nullptr;
    std::memcpy(modeText, mode, length);
    modeText[length] = 'e';
    modeText[length + 1] = '\0';
    return std::fopen(platformPath, modeText);
}

char* ZevReadLine(char* buffer, int size, FILE* file)
{
    if (!buffer || !file || size < 2)
        return nullptr;
    flockfile(file);
    int stored = 0;
    bool endedEmpty = false;
    while (stored < size - 1) {
        const int c = getc_unlocked(file);
        if (c == EOF) {
            // Only an end before the first byte counts as no line; a last line without a line end
            // is still returned.
            endedEmpty = stored == 0;
            break;
        }
        buffer[stored++] = static_cast<char>(c);
        if (c == '\n')
            break;
        if (c == '\r') {
            // A CR may be half of a CR LF pair, so one byte is read ahead. With size 3, "a\r\n"
            // fills both usable bytes with "a\r"; the LF is put back and forms the next line.
            const int next = getc_unlocked(file);
            if (next == '\n' && stored < size - 1)
                buffer[stored++] = '\n';
            else if (next != EOF)
                ungetc(next, file);
            break;
        }
    }
    funlockfile(file);
    if (endedEmpty)
        return nullptr;
    buffer[stored] = '\0';
    return buffer;
}

// A virtual call from a destructor runs this class's Close, so an overriding Close in a deriving
// class is not reached from here.
ZevFile::~ZevFile() { Close(); }

bool ZevFile::Open(ZevStream* stream, void* data)
{
    if (!stream || mOpen)
        return false;
    mStream = stream;
    mIsStream = true;
    mOpen = stream->Open(data);
    return mOpen;
}

bool ZevFile::Open(const char* path, int mode, bool binary)
{
    (void)binary;
    const char* modeText = ModeText(mode);
    if (mOpen || !path || !modeText)
        return false;
    if (mode == eRead && !ZevFileUtils::Exist(path))
        return false;
    if (ZevPathUtils::FolderExists(path))
        return false;
    FILE* file = ZevFopen(path, modeText);
    if (!file)
        return false;
    // A folder opens for reading here; it is still no file.
    struct stat status;
    if (fstat(fileno(file), &status) != 0 || S_ISDIR(status.st_mode)) {
        std::fclose(file);
        return false;
    }
    mFile = file;
    mStream = nullptr;
    mIsStream = false;
    mOpen = true;
    mMode = mode;
    mPath = path;
    return true;
}

bool ZevFile::Close()
{
    if (!mOpen)
        return true;
    // Cleared before the close is tried, so the object counts as closed even when that fails, and
    // a second call returns true.
    mOpen = false;
    if (mIsStream)
        return mStream ? mStream->Close() : true;
    // Closing flushes buffered bytes, so false can mean that earlier writes did not reach the
    // file. The pointer is dropped either way, since fclose ends its use even on failure.
    const bool closed = mFile && std::fclose(mFile) == 0;
    mFile = nullptr;
    mMode = eClosed;
    mPath.Clear();
    return closed;
}

bool ZevFile::Seek(int64_t offset, int origin)
{
    // The range check also guards the index into kWhence. Seek(-4, 2) goes to four bytes before
    // the end.
    if (!mOpen || origin < 0 || origin > 2)
        return false;
    if (mIsStream)
        return mStream && mStream->Seek(offset, origin);
    static const int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    return fseeko(mFile, static_cast<off_t>(offset), kWhence[origin]) == 0;
}

int64_t ZevFile::Tell()
{
    if (!mOpen)
        return 0;
    if (mIsStream)
        return mStream ? mStream->GetPosition() : 0;
    return static_cast<int64_t>(ftello(mFile));
}

uint64_t ZevFile::Read(void* buffer, uint64_t size)
{
    if (!mOpen || !buffer)
        return 0;
    if (mIsStream)
        return mStream ? mStream->Read(buffer, size) : 0;
    // With an item size of 1 the result counts bytes: asking for 10 with 4 left gives 4.
    return std::fread(buffer, 1, size, mFile);
}

char* ZevFile::ReadString(char* buffer, int size, bool stopAtWhitespace)
{
    if (!mOpen || !buffer)
        return nullptr;
    if (mIsStream)
        return mStream ? mStream->ReadString(buffer, size, stopAtWhitespace) : nullptr;
    return stopAtWhitespace ? ReadWord(buffer, size, mFile) : ZevReadLine(buffer, size, mFile);
}

uint64_t ZevFile::Write(const void* data, uint64_t size)
{
    if (!mOpen || !data)
        return 0;
    if (mIsStream)
        return mStream ? mStream->Write(data, size) : 0;
    return std::fwrite(data, 1, size, mFile);
}

bool ZevFile::Print(const char* format, ...)
{
    if (!mOpen || mIsStream || !format)
        return false;
    char text[kPrintBufferSize];
    va_list arguments;
    va_start(arguments, format);
    const int length = std::vsnprintf(text, sizeof(text), format, arguments);
    va_end(arguments);
    // vsnprintf returns the length the whole text needs, without its terminator, so 16383 still
    // fits and 16384 means the text was cut.
    if (length < 0 || length >= kPrintBufferSize)
        return false;
    // Through Write, so that files deriving from this one print their way.
    return Write(text, static_cast<uint64_t>(length)) == static_cast<uint64_t>(length);
}

bool ZevFile::Truncate(uint64_t size)
{
    // A larger size would turn negative as a signed offset. The file position does not move with
    // the cut, so callers seek before writing on.
    if (!mOpen || mIsStream || size > static_cast<uint64_t>(INT64_MAX))
        return false;
    // Buffered bytes go out first, or they would land after the cut.
    return std::fflush(mFile) == 0 && ftruncate(fileno(mFile), static_cast<off_t>(size)) == 0;
}

bool ZevFile::EndOfFile()
{
    if (!mOpen || mIsStream)
        return false;
    // The indicator is set by a read that runs into the end: after reading exactly 4 bytes of a
    // 4-byte file this is still false.
    return std::feof(mFile) != 0;
}

int64_t ZevFile::GetSize()
{
    if (!mOpen)
        return 0;
    const int64_t position = Tell();
    // Seeking a plain file also writes out its buffered bytes, so they are counted. A source that
    // cannot seek reports 0.
    if (!Seek(0, 2))
        return 0;
    const int64_t size = Tell();
    Seek(position, 0);
    return size;
}

void ZevFile::GetMemoryBuffer(void** buffer) { (void)buffer; }

int ZevFile::GetLastError()
{
    if (!mOpen)
        return 0;
    if (mIsStream)
        return mStream ? mStream->GetError() : 0;
    // Files that derive from this one may be open without a C-library file.
    return mFile ? std::ferror(mFile) : 0;
}

void ZevFile::ClearError()
{
    if (!mOpen)
        return;
    if (mIsStream) {
        if (mStream)
            mStream->ClearError();
        return;
    }
    // clearerr also resets the end-of-file indicator, so EndOfFile turns false again.
    if (mFile)
        std::clearerr(mFile);
}
