/*
 * Passes byte operations down a chain of stream layers until one without an inner layer hands them
 * to its file object. Opening a layer opens the one below and copies its mode up; the end of the
 * chain replaces its own file and stays at eClosed until the open succeeds. Transfers go one layer
 * at a time, so an overriding layer can act on the bytes, while open state, errors and path are
 * asked straight of the innermost file. Transfers do nothing until a file is opened or attached,
 * and the ownership flags decide what the destructor deletes.
 */
#include "scene/io/zevfile/zev_field_stream.h"

#include "scene/core/zev_alloc.h"
#include "scene/io/zevfile/zev_buffered_file.h"
#include "scene/io/zevfile/zev_file_object_alloc.h"
#include "scene/io/zevfile/zev_memory_file.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

ZevFieldStream::ZevFieldStream(int64_t startOffset, ZevFieldStream* inner, int mode, bool ownsInner)
    : mStartOffset(startOffset), mInner(inner), mMode(mode), mOwnsInner(ownsInner)
{
}

ZevFieldStream::~ZevFieldStream()
{
    // A borrowed inner layer is left alone here, so it has to outlive this one for as long as
    // calls are forwarded to it.
    if (mOwnsInner)
        delete mInner;
    mInner = nullptr;
    SetFile(nullptr, true);
}

void* ZevFieldStream::operator new(size_t size) { return ZevMalloc(size); }

void ZevFieldStream::operator delete(void* block) { ZevFree(block); }

void ZevFieldStream::SetFile(ZevFile* file, bool owned)
{
    // A borrowed file is only forgotten, not closed. The old file goes before the new one is
    // stored, so the argument must not be the owned file already held.
    if (mFile && mOwnsFile)
        ZevDeleteFileObject(mFile);
    mFile = file;
    mOwnsFile = owned;
}

const ZevFieldStream* ZevFieldStream::Innermost() const
{
    const ZevFieldStream* stream = this;
    while (stream->mInner)
        stream = stream->mInner;
    return stream;
}

// ---- opening

bool ZevFieldStream::OpenStream(ZevStream* stream, void* streamData, const char* modeText)
{
    if (mInner) {
        const bool opened = mInner->OpenStream(stream, streamData, modeText);
        mMode = mInner->GetMode();
        return opened;
    }
    SetFile(ZevNewFileObject<ZevFile>(), true);
    // Closed until the open succeeds: after a failure the new file object stays in place, but the
    // mode of an earlier opening does not linger.
    mMode = eClosed;
    if (!mFile->OpenStream(stream, streamData))
        return false;
    mFile->Seek(0, 0);
    // "rb" gives eRead; "w" and a null mode text both give eWriteStream.
    mMode = modeText && std::strchr(modeText, 'r') ? eRead : eWriteStream;
    return true;
}

bool ZevFieldStream::Open(const char* path, int fileMode, bool binary, int cacheKb)
{
    if (mInner) {
        const bool opened = mInner->Open(path, fileMode, binary, cacheKb);
        mMode = mInner->GetMode();
        return opened;
    }
    if (cacheKb > 0) {
        BufferedFile* buffered = ZevNewFileObject<BufferedFile>();
        // Widened before the multiplication, so a large cache size cannot overflow an int: 4194304
        // KB becomes 4294967296 bytes.
        buffered->SetBufferSize(static_cast<int64_t>(cacheKb) * 1024);
        SetFile(buffered, true);
    } else {
        SetFile(ZevNewFileObject<ZevFile>(), true);
    }
    mMode = eClosed;
    if (!mFile->Open(path, fileMode, binary))
        return false;
    mMode = fileMode == ZevFile::eRead ? eRead : eWriteFile;
    return true;
}

bool ZevFieldStream::OpenMemory(void* buffer, int64_t size)
{
    if (mInner) {
        const bool opened = mInner->OpenMemory(buffer, size);
        mMode = mInner->GetMode();
        return opened;
    }
    MemoryFile* memory = ZevNewFileObject<MemoryFile>();
    SetFile(memory, true);
    mMode = eClosed;
    if (!memory->OpenMemory(buffer, size))
        return false;
    mMode = eRead;
    return true;
}

bool ZevFieldStream::AttachFile(ZevFile* file)
{
    if (mInner) {
        const bool attached = mInner->AttachFile(file);
        mMode = mInner->GetMode();
        return attached;
    }
    // The earlier file is dropped before the null test, so a refused attach also leaves the stream
    // without a file.
    SetFile(nullptr, true);
    mMode = eClosed;
    if (!file)
        return false;
    SetFile(file, false);
    switch (file->GetFileMode()) {
    case ZevFile::eRead:
        mMode = eRead;
        break;
    case ZevFile::eWrite:
    case ZevFile::eWriteRead:
    case ZevFile::eAppend:
        mMode = eWriteFile;
        break;
    default:
        break;
    }
    return true;
}

void ZevFieldStream::Close()
{
    if (mInner)
        mInner->Close();
    else if (mFile)
        mFile->Close();
    mMode = eClosed;
}

// ---- transfers

void ZevFieldStream::Seek(int64_t offset, int origin)
{
    if (mInner)
        mInner->Seek(offset, origin);
    else if (mFile)
        mFile->Seek(offset, origin);
}

int64_t ZevFieldStream::Tell()
{
    if (mInner)
        return mInner->Tell();
    return mFile ? mFile->Tell() : 0;
}

uint64_t ZevFieldStream::Read(void* buffer, uint64_t size)
{
    if (mInner)
        return mInner->Read(buffer, size);
    return mFile ? mFile->Read(buffer, size) : 0;
}

char* ZevFieldStream::ReadString(char* buffer, int size, bool stopAtSpace)
{
    if (mInner)
        return mInner->ReadString(buffer, size, stopAtSpace);
    return mFile ? mFile->ReadString(buffer, size, stopAtSpace) : nullptr;
}

uint64_t ZevFieldStream::Write(const void* buffer, uint64_t size)
{
    if (mInner)
        return mInner->Write(buffer, size);
    return mFile ? mFile->Write(buffer, size) : 0;
}

bool ZevFieldStream::Print(const char* format, ...)
{
    if (!IsOpen() || !format)
        return false;
    char text[ZevFile::kPrintBufferSize];
    va_list arguments;
    va_start(arguments, format);
    const int length = std::vsnprintf(text, sizeof(text), format, arguments);
    va_end(arguments);
    // vsnprintf returns the length the whole text needs, so a result equal to the buffer size
    // already means that the last character was cut.
    if (length < 0 || length >= ZevFile::kPrintBufferSize)
        return false;
    return Write(text, static_cast<uint64_t>(length)) == static_cast<uint64_t>(length);
}

bool ZevFieldStream::Truncate(uint64_t size)
{
    if (mInner)
        return mInner->Truncate(size);
    return mFile && mFile->Truncate(size);
}

bool ZevFieldStream::EndOfFile()
{
    if (mInner)
        return mInner->EndOfFile();
    return mFile && mFile->EndOfFile();
}

int64_t ZevFieldStream::GetSize()
{
    if (mInner)
        return mInner->GetSize();
    return mFile ? mFile->GetSize() : 0;
}

void ZevFieldStream::GetMemoryBuffer(void** buffer)
{
    if (mFile)
        mFile->GetMemoryBuffer(buffer);
}

// ---- innermost file

bool ZevFieldStream::IsOpen() const
{
    // Asks the file and not mMode: an attached file whose mode maps to eClosed can still be open
    // here.
    const ZevFile* file = Innermost()->mFile;
    return file && file->IsOpen();
}

int ZevFieldStream::GetError()
{
    ZevFile* file = Innermost()->mFile;
    return file ? file->GetError() : 0;
}

void ZevFieldStream::ClearError()
{
    if (ZevFile* file = Innermost()->mFile)
        file->ClearError();
}

const char* ZevFieldStream::GetFilePath() const
{
    const ZevFile* file = Innermost()->mFile;
    return file ? file->GetFilePathName() : "";
}

int ZevFieldStream::GetFileMode() const
{
    const ZevFile* file = Innermost()->mFile;
    return file ? file->GetFileMode() : 0;
}
