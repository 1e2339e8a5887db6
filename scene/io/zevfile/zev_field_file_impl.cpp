#include "scene/io/zevfile/zev_field_file_impl.h"

#include "scene/core/zev_alloc.h"
#include "scene/io/zevfile/zev_field_list.h"
#include "scene/io/zevfile/zev_field_stream.h"

#include <cstring>

void* ZevFieldFileImpl::operator new(size_t size) { return ZevMalloc(size); }
void ZevFieldFileImpl::operator delete(void* block) { ZevFree(block); }

ZevFieldFileImpl::ZevFieldFileImpl(bool wide) : mWide(wide) {}

ZevFieldFileImpl::~ZevFieldFileImpl()
{
    delete mTopList;
    if (mSection0List != mTopList)
        delete mSection0List;
    delete mCipherLayer;
    delete mOwnStream;
    for (int i = 0; i < mExtractedSources.GetCount(); ++i)
        ZevFree(mExtractedSources.GetAt(i));
}

bool ZevFieldFileImpl::CanWrite() const
{
    return mStatus && !mStatus->IsError() && mStream && mStream->IsOpen() && mOpenMode != eRead;
}

bool ZevFieldFileImpl::RequireOpenField()
{
    if (mValueCounter > 0)
        return true;
    mStatus->SetCode(ZevStatus::kInvalidParameter, "Write field error : Field not opened");
    return false;
}

bool ZevFieldFileImpl::Put(const void* bytes, uint64_t size)
{
    return size == 0 || mStream->Write(bytes, size) == size;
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

bool ZevFieldFileImpl::PutHeaderWords(int64_t end, int64_t values, int64_t length)
{
    uint8_t bytes[24];
    if (mWide) {
        uint64_t words[3] = {static_cast<uint64_t>(end), static_cast<uint64_t>(values), static_cast<uint64_t>(length)};
        for (uint64_t& word : words)
            word = mBigEndian ? zevformat::Swap64(word) : word;
        std::memcpy(bytes, words, 24);
        return Put(bytes, 24);
    }
    uint32_t words[3] = {static_cast<uint32_t>(end), static_cast<uint32_t>(values), static_cast<uint32_t>(length)};
    for (uint32_t& word : words)
        word = mBigEndian ? zevformat::Swap32(word) : word;
    std::memcpy(bytes, words, 12);
    return Put(bytes, 12);
}

bool ZevFieldFileImpl::PutNullRecord()
{
    static const uint8_t kZeros[25] = {};
    return Put(kZeros, static_cast<uint64_t>(NullRecordSize()));
}

bool ZevFieldFileImpl::FixUpLevel(int level)
{
    LevelRecord& record = mLevels[level];
    if (record.start == 0)
        return true;
    const int64_t here = mStream->Tell();
    record.end = here;
    mStream->Seek(record.start, 0);
    const bool written = PutHeaderWords(record.end, record.values, record.length);
    mStream->Seek(here, 0);
    return written;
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

void ZevFieldFileImpl::PutBinaryValue(char code, const void* payload, int size)
{
    uint8_t bytes[16];
    bytes[0] = static_cast<uint8_t>(code);
    std::memcpy(bytes + 1, payload, static_cast<size_t>(size));
    if (!Put(bytes, static_cast<uint64_t>(size) + 1))
        mStatus->SetCode(ZevStatus::kUnknownError, "Write error");
    mLevels[mLevel].values += 1;
    mLevels[mLevel].length += 1 + size;
    ++mValueCounter;
}

void ZevFieldFileImpl::PutAsciiValue(const char* text, int64_t length, AsciiKind kind, int64_t visibleLength)
{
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
        if (mColumn > mLineWidth) {
            ok = ok && Put("\n", 1);
            for (int i = 0; ok && i < mIndent; ++i)
                ok = Put(" ", 1);
            mColumn = mIndent;
        }
    }
    if (!ok)
        mStatus->SetCode(ZevStatus::kUnknownError, "Write error");
}

ZevField* ZevFieldFileImpl::NextValue(int& index)
{
    ZevField* field = mCurrentField;
    if (!field || field->valueCursor >= field->GetValueCount())
        return nullptr;
    index = field->valueCursor++;
    return field;
}
