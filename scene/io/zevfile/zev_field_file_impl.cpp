/*
 * Puts the bytes of a field file into its stream, through an optional buffer that gathers small
 * writes. Writers append through Put in the header, which copies into a buffer that already holds
 * bytes and leaves the other cases to PutPastBuffer. While bytes wait, the stream's own position
 * lags behind, so positions come from WriteTell, and PutAt patches headers written before their
 * lengths were known. Failures pass through ReportWriteError into the shared status, where the
 * first one stays.
 */
#include "scene/io/zevfile/zev_field_file_impl.h"

#include "scene/core/zev_alloc.h"
#include "scene/core/zev_fallible_alloc.h"
#include "scene/io/zevfile/zev_field_list.h"
#include "scene/io/zevfile/zev_field_stream.h"

#include <cerrno>
#include <cstdint>
#include <cstring>

void* ZevFieldFileImpl::operator new(size_t size) { return ZevMalloc(size); }
void ZevFieldFileImpl::operator delete(void* block) { ZevFree(block); }

ZevFieldFileImpl::ZevFieldFileImpl(bool wide) : mWide(wide) { mArrays.SetKeepStreams(true); }

// Bytes still waiting in the buffer are dropped here, not flushed: EndWriteBuffer must run first
// for them to reach the stream.
ZevFieldFileImpl::~ZevFieldFileImpl()
{
    if (mWriteBuffer)
        ZevFree(mWriteBuffer);
    delete mTopList;
    // Both pointers may name the same list, which must be freed only once.
    if (mSection0List != mTopList)
        delete mSection0List;
    delete mCipherLayer;
    delete mOwnStream;
    for (int i = 0; i < mExtractedSources.GetCount(); ++i)
        ZevFree(mExtractedSources.GetAt(i));
}

bool ZevFieldFileImpl::StreamIsOpen() const { return mStream && mStream->IsOpen(); }

bool ZevFieldFileImpl::ReportFieldNotOpen()
{
    mStatus->SetCode(ZevStatus::kInvalidParameter, "Write field error : Field not opened");
    return false;
}

void ZevFieldFileImpl::ReportWriteError(int error, const char* what)
{
    // The first failure says what went wrong; what fails after it follows.
    if (mWriteError == 0)
        mWriteError = error;
    // mWriteError is set above even when the status already holds an error from another cause.
    if (mStatus->IsError())
        return;
    if (error != 0)
        mStatus->SetCode(ZevStatus::kUnknownError, "%s : %s", what ? what : "Write error", std::strerror(error));
    else if (what)
        mStatus->SetCode(ZevStatus::kUnknownError, "%s", what);
    else
        mStatus->SetCode(ZevStatus::kUnknownError);
}

bool ZevFieldFileImpl::StreamWrite(const void* bytes, uint64_t size)
{
    // errno is cleared first: a stream that is no file fails without one.
    errno = 0;
    if (mStream->Write(bytes, size) == size)
        return true;
    ReportWriteError(errno);
    return false;
}

// Reached when nothing waits or the bytes do not fit. With 262100 of 262144 bytes used, 100 more
// exceed the 44 left: the old bytes are flushed and the 100 start the buffer anew.
bool ZevFieldFileImpl::PutPastBuffer(const void* bytes, uint64_t size)
{
    if (size == 0)
        return true;
    if (!mWriteBuffer)
        return StreamWrite(bytes, size);
    if (mWriteBufferUsed > 0 && !FlushWriteBuffer())
        return false;
    if (size >= static_cast<uint64_t>(kWriteBufferSize))
        return StreamWrite(bytes, size);
    // Taken only once the buffer is empty, so that the stream's position is the place of the
    // buffer's first byte.
    mWriteBufferStart = mStream->Tell();
    std::memcpy(mWriteBuffer, bytes, size);
    mWriteBufferUsed = static_cast<int64_t>(size);
    return true;
}

// ---- the write buffer

bool ZevFieldFileImpl::BeginWriteBuffer()
{
    if (!mWriteBuffer)
        mWriteBuffer = static_cast<uint8_t*>(ZevTryMalloc(static_cast<size_t>(kWriteBufferSize)));
    mWriteBufferUsed = 0;
    return mWriteBuffer != nullptr;
}

bool ZevFieldFileImpl::FlushWriteBuffer()
{
    if (mWriteBufferUsed == 0)
        return true;
    const uint64_t waiting = static_cast<uint64_t>(mWriteBufferUsed);
    // Reset before the write: after a failure the same bytes are not sent again.
    mWriteBufferUsed = 0;
    return StreamWrite(mWriteBuffer, waiting);
}

bool ZevFieldFileImpl::EndWriteBuffer()
{
    const bool flushed = FlushWriteBuffer();
    if (mWriteBuffer)
        ZevFree(mWriteBuffer);
    mWriteBuffer = nullptr;
    return flushed;
}

int64_t ZevFieldFileImpl::WriteTell()
{
    return mWriteBufferUsed > 0 ? mWriteBufferStart + mWriteBufferUsed : mStream->Tell();
}

bool ZevFieldFileImpl::PutAt(int64_t position, const void* bytes, int size)
{
    // Only a range wholly inside the waiting bytes is patched in memory. With start 1000 and 50
    // bytes waiting, 12 bytes at 1040 would end at 1052, past 1050, so the buffer is flushed and
    // the stream rewritten.
    if (mWriteBufferUsed > 0 && position >= mWriteBufferStart &&
        position + size <= mWriteBufferStart + mWriteBufferUsed) {
        std::memcpy(mWriteBuffer + (position - mWriteBufferStart), bytes, static_cast<size_t>(size));
        return true;
    }
    if (!FlushWriteBuffer())
        return false;
    const int64_t here = mStream->Tell();
    mStream->Seek(position, 0);
    const bool written = StreamWrite(bytes, static_cast<uint64_t>(size));
    // Restored even when the write failed, so later appends do not land on earlier records.
    mStream->Seek(here, 0);
    return written;
}

bool ZevFieldFileImpl::PutText(const char* text) { return Put(text, std::strlen(text)); }

bool ZevFieldFileImpl::PutTabs(int count)
{
    static const char kTabs[] = "\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t";
    while (count > 0) {
        const int now = count < 16 ? count : 16;
        if (!Put(kTabs, static_cast<uint64_t>(now)))
            return false;
        count -= now;
    }
    return true;
}

// The caller provides room for 24 bytes. Narrow words are cut to 32 bits without a check here;
// FixUpLevel tests the range beforehand.
int ZevFieldFileImpl::HeaderWordBytes(int64_t end, int64_t values, int64_t length, uint8_t* bytes) const
{
    if (mWide) {
        uint64_t words[3] = {static_cast<uint64_t>(end), static_cast<uint64_t>(values), static_cast<uint64_t>(length)};
        for (uint64_t& word : words)
            word = mBigEndian ? zevformat::Swap64(word) : word;
        std::memcpy(bytes, words, 24);
        return 24;
    }
    uint32_t words[3] = {static_cast<uint32_t>(end), static_cast<uint32_t>(values), static_cast<uint32_t>(length)};
    for (uint32_t& word : words)
        word = mBigEndian ? zevformat::Swap32(word) : word;
    std::memcpy(bytes, words, 12);
    return 12;
}

bool ZevFieldFileImpl::PutHeaderWords(int64_t end, int64_t values, int64_t length)
{
    uint8_t bytes[24];
    return Put(bytes, static_cast<uint64_t>(HeaderWordBytes(end, values, length, bytes)));
}

bool ZevFieldFileImpl::PutNullRecord()
{
    static const uint8_t kZeros[25] = {};
    return Put(kZeros, static_cast<uint64_t>(NullRecordSize()));
}

// Call it once the record's last byte has been put, since the current position becomes its end
// offset. A start of 0 means there is no header to rewrite.
bool ZevFieldFileImpl::FixUpLevel(int level)
{
    LevelRecord& record = mLevels[level];
    if (record.start == 0)
        return true;
    record.end = WriteTell();
    // 4294967295 still fits; 5000000000 would be stored as 705032704.
    if (!mWide && (static_cast<uint64_t>(record.end) > UINT32_MAX || static_cast<uint64_t>(record.values) > UINT32_MAX ||
                   static_cast<uint64_t>(record.length) > UINT32_MAX)) {
        // Cut to 32 bits the offsets would point anywhere: no file at all
        // rather than one that cannot be read.
        if (!mStatus->IsError())
            mStatus->SetCode(ZevStatus::kUnknownError,
                             "Write error : the file grows past 4 GiB, which version %d records cannot address",
                             mFileVersion);
        return false;
    }
    uint8_t bytes[24];
    return PutAt(record.start, bytes, HeaderWordBytes(record.end, record.values, record.length, bytes));
}

void ZevFieldFileImpl::CheckStreamError(const char* message)
{
    if (mStream && mStream->GetError() != 0 && !mStatus->IsError()) {
        if (message)
            mStatus->SetCode(ZevStatus::kUnknownError, "%s", message);
        else
            mStatus->SetCode(ZevStatus::kUnknownError);
    }
}

void ZevFieldFileImpl::PutAsciiValue(const char* text, int64_t length, AsciiKind kind, int64_t visibleLength)
{
    // The counter already stands at 1 when a field is open without values, so the first value gets
    // no separator.
    const bool first = mValueCounter == 1;
    bool ok = true;
    if (!first) {
        if (kind == eNumber)
            ok = Put(",", 1);
        else if (kind == eString)
            ok = Put(", ", 2);
        else
            ok = Put(",\n ", 3);
        visibleLength += kind == eString ? 2 : 1;
    }
    ok = ok && Put(text, static_cast<uint64_t>(length));
    ++mValueCounter;
    if (kind != eRaw) {
        mColumn += visibleLength;
        // The line breaks after the value that passes the width. At column 118 of 120, a number of
        // 4 characters and its comma give 123: the value stays, and the next line starts at
        // mIndent.
        if (mColumn > mLineWidth) {
            ok = ok && Put("\n", 1);
            for (int i = 0; ok && i < mIndent; ++i)
                ok = Put(" ", 1);
            mColumn = mIndent;
        }
    }
    if (!ok)
        ReportWriteError(0, "Write error");
}

