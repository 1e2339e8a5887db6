#include "scene/formats/obj/obj_line_reader.h"

#include "scene/core/zev_alloc.h"
#include "scene/core/zev_file.h"

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kObjReadBlock = 1 << 16;

bool IsObjBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r' || c == '\n';
}

} // namespace

ObjLineReader::~ObjLineReader()
{
    ZevFree(mBlock);
    if (mOwned)
        delete mFile;
}

void ObjLineReader::Attach(ZevFile* file, bool owned)
{
    if (mOwned && mFile != file)
        delete mFile;
    mFile = file;
    mOwned = owned;
    mBlockSize = 0;
    mBlockPosition = 0;
    mLineNumber = 0;
}

bool ObjLineReader::Rewind()
{
    mBlockSize = 0;
    mBlockPosition = 0;
    mLineNumber = 0;
    return mFile && mFile->Seek(0, 0);
}

int ObjLineReader::NextByte()
{
    if (mBlockPosition >= mBlockSize) {
        if (!mFile)
            return -1;
        if (!mBlock) {
            mBlock = static_cast<unsigned char*>(ZevMalloc(kObjReadBlock));
            if (!mBlock)
                return -1;
        }
        mBlockSize = static_cast<int>(mFile->Read(mBlock, kObjReadBlock));
        mBlockPosition = 0;
        if (mBlockSize <= 0) {
            mBlockSize = 0;
            return -1;
        }
    }
    return mBlock[mBlockPosition++];
}

bool ObjLineReader::ReadPhysicalLine(ZevArray<char>& line)
{
    int c = NextByte();
    if (c < 0)
        return false;
    ++mLineNumber;
    while (c >= 0 && c != '\n' && c != '\r') {
        // Fast path: copy the run of ordinary bytes in the block at once.
        const unsigned char* start = mBlock + mBlockPosition - 1;
        const unsigned char* limit = mBlock + mBlockSize;
        const unsigned char* p = start;
        while (p < limit && *p != '\n' && *p != '\r')
            ++p;
        const int run = static_cast<int>(p - start);
        const int at = line.GetCount();
        if (!line.SetCount(at + run))
            return true;
        std::memcpy(line.GetArray() + at, start, static_cast<size_t>(run));
        mBlockPosition += run - 1;
        c = NextByte();
    }
    if (c == '\r') {
        const int next = NextByte();
        if (next >= 0 && next != '\n')
            --mBlockPosition;
    }
    return true;
}

bool ObjLineReader::ReadStatement()
{
    mKeyword[0] = '\0';
    mRest.SetCount(0);
    mRest.Add('\0');
    mRestText = mRest.GetArray();
    for (;;) {
        mLine.SetCount(0);
        if (!ReadPhysicalLine(mLine))
            return false;
        const int length = mLine.GetCount();
        const char* text = mLine.GetArray();
        int i = 0;
        while (i < length && IsObjBlank(text[i]))
            ++i;
        if (i == length)
            continue;
        mStatementLine = mLineNumber;
        int k = 0;
        while (i < length && !IsObjBlank(text[i]) && k < kMaxKeyword)
            mKeyword[k++] = text[i++];
        mKeyword[k] = '\0';
        int first = i;
        while (first < length && IsObjBlank(text[first]))
            ++first;
        int last = length;
        while (last > first && IsObjBlank(text[last - 1]))
            --last;
        if (last == first || text[last - 1] != '\\') {
            // No continuation: the rest stays where it was read.
            if (last < length)
                mLine[last] = '\0';
            else if (mLine.Add('\0') < 0)
                return true; // out of memory: the rest stays empty
            mRestText = mLine.GetArray() + first;
            return true;
        }
        mRest.SetCount(0);
        for (;;) {
            const int at = mRest.GetCount();
            if (last > first && mRest.SetCount(at + (last - first)))
                std::memcpy(mRest.GetArray() + at, mLine.GetArray() + first, static_cast<size_t>(last - first));
            const int size = mRest.GetCount();
            if (size == 0 || mRest[size - 1] != '\\')
                break;
            mRest[size - 1] = ' ';
            mLine.SetCount(0);
            if (!ReadPhysicalLine(mLine))
                break;
            first = 0;
            last = mLine.GetCount();
            while (last > first && IsObjBlank(mLine[last - 1]))
                --last;
            // Trailing blanks of the joined text go once nothing follows.
            if (last == first) {
                int end = mRest.GetCount();
                while (end > 0 && IsObjBlank(mRest[end - 1]))
                    --end;
                mRest.SetCount(end);
                break;
            }
        }
        mRest.Add('\0');
        mRestText = mRest.GetArray();
        return true;
    }
}

int ObjScanDoubles(const char* text, double* values, int max)
{
    int count = 0;
    const char* p = text;
    while (count < max) {
        while (IsObjBlank(*p))
            ++p;
        // Plain decimal numbers take the fast exact path; signs, "inf",
        // "nan" and hexadecimal forms go through strtod as "%lf" reads them.
        const char* digits = *p == '+' ? p + 1 : p;
        double value = 0.0;
        const char* tokenEnd = digits;
        while (*tokenEnd && !IsObjBlank(*tokenEnd))
            ++tokenEnd;
        const auto fast = std::from_chars(digits, tokenEnd, value);
        const char* end = fast.ptr;
        if (fast.ec != std::errc() || end == digits || *end == 'x' || *end == 'X' || (*end && !IsObjBlank(*end))) {
            char* slow = nullptr;
            value = std::strtod(p, &slow);
            end = slow;
            if (end == p)
                break;
        }
        values[count++] = value;
        p = end;
    }
    return count;
}

bool ObjScanInt(const char* text, int& value, const char** end)
{
    const char* p = text;
    while (IsObjBlank(*p))
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    if (*p < '0' || *p > '9')
        return false;
    long long magnitude = 0;
    while (*p >= '0' && *p <= '9') {
        if (magnitude <= static_cast<long long>(INT_MAX) + 1)
            magnitude = magnitude * 10 + (*p - '0');
        ++p;
    }
    if (end)
        *end = p;
    if (magnitude > static_cast<long long>(INT_MAX) + (negative ? 1 : 0))
        return false;
    value = static_cast<int>(negative ? -magnitude : magnitude);
    return true;
}

void ObjFirstWord(const char* text, char* word, int size)
{
    const char* p = text;
    while (IsObjBlank(*p))
        ++p;
    int n = 0;
    while (*p && !IsObjBlank(*p) && n < size - 1)
        word[n++] = *p++;
    word[n] = '\0';
}
