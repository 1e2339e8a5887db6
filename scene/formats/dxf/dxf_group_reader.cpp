#include "scene/formats/dxf/dxf_group_reader.h"

#include "scene/core/zev_alloc.h"
#include "scene/core/zev_file.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kDxfBlockSize = 1 << 16;

bool IsDxfBlank(int c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

} // namespace

DxfGroupReader::~DxfGroupReader()
{
    ZevFree(mBlock);
}

void DxfGroupReader::Attach(ZevFile* file)
{
    mFile = file;
    mBlockStart = file ? file->Tell() : 0;
    mSize = 0;
    mPosition = 0;
    mCountedTo = 0;
    mCountedLine = 1;
    mCutValues.clear();
}

bool DxfGroupReader::Seek(int64_t position)
{
    if (position >= mBlockStart && position <= mBlockStart + mSize) {
        mPosition = static_cast<int>(position - mBlockStart);
        return true;
    }
    if (!mFile || !mFile->Seek(position, 0))
        return false;
    mBlockStart = position;
    mSize = 0;
    mPosition = 0;
    return true;
}

bool DxfGroupReader::Fill()
{
    if (!mFile)
        return false;
    if (!mBlock) {
        mBlock = static_cast<unsigned char*>(ZevMalloc(kDxfBlockSize));
        if (!mBlock)
            return false;
    }
    mBlockStart += mSize;
    // The file's own position is the end of the previous block, unless a
    // Seek inside the block moved the reading point back.
    mFile->Seek(mBlockStart, 0);
    const uint64_t got = mFile->Read(mBlock, kDxfBlockSize);
    mSize = static_cast<int>(got);
    mPosition = 0;
    return mSize > 0;
}

bool DxfGroupReader::ReadLine(char* line, int64_t& whole)
{
    int length = 0;
    whole = 0;
    int returns = 0;
    bool any = false;
    for (;;) {
        if (mPosition >= mSize && !Fill())
            break;
        const int c = mBlock[mPosition++];
        any = true;
        if (c == '\n')
            break;
        ++whole;
        returns = c == '\r' ? returns + 1 : 0;
        if (length < kLineSize - 1)
            line[length++] = static_cast<char>(c);
    }
    whole -= returns;
    while (length > 0 && line[length - 1] == '\r')
        --length;
    line[length] = '\0';
    return any;
}

bool DxfGroupReader::ReadGroup(int& code, char* value)
{
    mBadCode = false;
    mGroupStart = Tell();
    char line[kLineSize];
    int64_t length = 0;
    if (!ReadLine(line, length))
        return false;
    // A byte-order mark before the first code is no part of it.
    const char* text = line;
    if (mGroupStart == 0 && std::strncmp(text, "\xEF\xBB\xBF", 3) == 0)
        text += 3;
    if (!DxfParseCode(text, code)) {
        mBadCode = true;
        while (IsDxfBlank(*text))
            ++text;
        std::strcpy(mBadCodeText, text);
        for (size_t n = std::strlen(mBadCodeText); n > 0 && IsDxfBlank(mBadCodeText[n - 1]); --n)
            mBadCodeText[n - 1] = '\0';
        return false;
    }
    const int64_t valueStart = Tell();
    if (!ReadLine(line, length))
        return false;
    const char* p = line;
    while (IsDxfBlank(*p))
        ++p;
    int n = 0;
    while (*p && !IsDxfBlank(*p))
        value[n++] = *p++;
    value[n] = '\0';
    // A word that runs up to the cut may go on past it.
    if (length > static_cast<int64_t>(p - line) && !*p && n > 0)
        mCutValues.emplace(valueStart, length);
    return true;
}

bool DxfGroupReader::AtEnd()
{
    if (mPosition < mSize)
        return false;
    const int64_t at = Tell();
    const bool end = !Fill();
    Seek(at);
    return end;
}

int64_t DxfGroupReader::NextContent()
{
    const int64_t resume = Tell();
    int64_t found = -1;
    for (;;) {
        if (mPosition >= mSize && !Fill())
            break;
        const int c = mBlock[mPosition];
        if (!IsDxfBlank(c) && c != '\0' && c != 0x1A) {
            found = Tell();
            break;
        }
        ++mPosition;
    }
    Seek(resume);
    return found;
}

long long DxfGroupReader::LineAt(int64_t position)
{
    const int64_t resume = Tell();
    // Counting goes on from the last position asked for when this one lies
    // past it: lines asked in the file's order cost one pass over it.
    const bool onward = position >= mCountedTo;
    long long line = onward ? mCountedLine : 1;
    if (!Seek(onward ? mCountedTo : 0))
        return 0;
    while (Tell() < position) {
        if (mPosition >= mSize && !Fill())
            break;
        const int64_t left = position - Tell();
        const int end = left < mSize - mPosition ? mPosition + static_cast<int>(left) : mSize;
        for (; mPosition < end; ++mPosition)
            line += mBlock[mPosition] == '\n' ? 1 : 0;
    }
    mCountedTo = Tell();
    mCountedLine = line;
    Seek(resume);
    return line;
}

namespace {

// The int at the text's start ("%d") and where it ends; null, the value
// untouched, when none is there or it does not fit.
const char* DxfIntPrefix(const char* text, int& value)
{
    char* end = nullptr;
    errno = 0;
    const long parsed = std::strtol(text, &end, 10);
    if (end == text || errno == ERANGE || parsed < INT_MIN || parsed > INT_MAX)
        return nullptr;
    value = static_cast<int>(parsed);
    return end;
}

} // namespace

bool DxfParseCode(const char* text, int& code)
{
    // The whole line is the number, blanks around it aside.
    int parsed = 0;
    const char* end = DxfIntPrefix(text, parsed);
    while (end && IsDxfBlank(*end))
        ++end;
    if (!end || *end)
        return false;
    code = parsed;
    return true;
}

bool DxfParseInt(const char* text, int& value)
{
    return DxfIntPrefix(text, value) != nullptr;
}

bool DxfParseDouble(const char* text, double& value)
{
    char* end = nullptr;
    const double parsed = std::strtod(text, &end);
    if (end == text)
        return false;
    value = parsed;
    return true;
}
