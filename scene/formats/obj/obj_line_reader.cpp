/*
 * Reads an OBJ file in blocks and hands out one statement at a time, as a keyword and the trimmed
 * rest, with helpers that scan numbers, words and line ends. ReadStatement takes lines from
 * NextLine, which points into the block when the whole line lies there and otherwise has
 * ReadPhysicalLine copy it into mLine. NextByte refills the block from the file. Terminators are
 * written into the block and the buffers are reused, so a statement's text lasts only until the
 * next read. Attach, SeekTo and StartFromWholeFile each set a new starting point and restart the
 * line count.
 */
#include "scene/formats/obj/obj_line_reader.h"

#include "scene/core/zev_alloc.h"
#include "scene/core/zev_file.h"
#include "scene/core/zev_short_decimal.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr int kObjReadBlock = ObjLineReader::kBlockSize;

bool IsObjBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r' || c == '\n';
}

// Short decimals followed by a blank or the end (what writers mostly
// produce) take the shared exact path; null for anything else.
const char* ScanShortObjDecimal(const char* p, double& value)
{
    ZevShortDecimal number;
    const char* end = ZevScanShortDecimal(p, number);
    // A number with other text directly behind it is turned down, which leaves it to the slower
    // paths of ObjScanDoubles.
    if (!end || (*end && !IsObjBlank(*end)))
        return nullptr;
    value = ZevShortDecimalValue(number);
    return end;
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
    // Attaching the same file again must not delete it; only its ownership may change then.
    if (mOwned && mFile != file)
        delete mFile;
    mFile = file;
    mOwned = owned;
    mBlockSize = 0;
    mBlockPosition = 0;
    mBlockOffset = 0;
    mLimit = -1;
    mLineNumber = 0;
    mBytesRead = 0;
}

bool ObjLineReader::Rewind()
{
    return SeekTo(0);
}

void ObjLineReader::StartFromWholeFile(unsigned char* block, int size)
{
    // The reader takes the block over and frees it with ZevFree, so it must come from the matching
    // allocator.
    ZevFree(mBlock);
    mBlock = block;
    mBlockSize = size;
    mBlockPosition = 0;
    mBlockOffset = 0;
    // With the limit at the block's end, NextByte wants no more bytes once the block is used up
    // and leaves the file alone.
    mLimit = size;
    mLineNumber = 0;
}

// The limit is a position in the file, not a length, and a negative one means none. Line numbers
// count from the place sought, not from the start of the file.
bool ObjLineReader::SeekTo(int64_t offset, int64_t limit)
{
    mBlockSize = 0;
    mBlockPosition = 0;
    mBlockOffset = offset;
    mLimit = limit;
    mLineNumber = 0;
    return mFile && mFile->Seek(offset, 0);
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
        // mBlockOffset is the file position of the block's first byte, so it moves on by the block
        // just used up. After a seek the size is 0 and it stays.
        mBlockOffset += mBlockSize;
        mBlockPosition = 0;
        // Reads stop short of the limit: at offset 80 with limit 100, at most 20 bytes are asked
        // for.
        int64_t want = kObjReadBlock;
        if (mLimit >= 0)
            want = mLimit > mBlockOffset ? std::min<int64_t>(want, mLimit - mBlockOffset) : 0;
        mBlockSize = want > 0 ? static_cast<int>(mFile->Read(mBlock, static_cast<uint64_t>(want))) : 0;
        if (mBlockSize > 0)
            mBytesRead += mBlockSize;
        if (mBlockSize <= 0) {
            // A failed read may not leave a negative size, which would move mBlockOffset backwards
            // on the next call.
            mBlockSize = 0;
            return -1;
        }
    }
    return mBlock[mBlockPosition++];
}

// Appends the line to what the array holds, without its line end or a terminator. False means that
// no byte was left, so an empty line still gives true.
bool ObjLineReader::ReadPhysicalLine(ZevArray<char>& line)
{
    int c = NextByte();
    if (c < 0)
        return false;
    ++mLineNumber;
    while (c >= 0 && c != '\n' && c != '\r') {
        // Fast path: copy the run of ordinary bytes in the block at once.
        const unsigned char* start = mBlock + mBlockPosition - 1;
        // The byte in c is already consumed and is no line end, so the run starts one before
        // mBlockPosition and is at least 1 long. The search takes three bytes, hence the second
        // '\r'.
        const unsigned char* p = ObjFindAnyOf(start, mBlock + mBlockSize, '\n', '\r', '\r');
        const int run = static_cast<int>(p - start);
        const int at = line.GetCount();
        if (!line.SetCount(at + run))
            return true;
        std::memcpy(line.GetArray() + at, start, static_cast<size_t>(run));
        mBlockPosition += run - 1;
        c = NextByte();
    }
    // False when the file or the limit ran out before a line end.
    mLineEnded = c >= 0;
    if (c == '\r') {
        // "\r\n" is one line end, so a '\n' here is swallowed and any other byte given back.
        // Stepping back works even if this call refilled the block, since NextByte leaves the
        // position at 1 or more.
        const int next = NextByte();
        if (next >= 0 && next != '\n')
            --mBlockPosition;
    }
    return true;
}

bool ObjLineReader::NextLine(char*& text, int& length)
{
    // A line whose end lies in the block is used where it was read; only
    // lines crossing a block's end (or a carriage return at its very end,
    // whose next byte is still unknown) are copied.
    if (mBlockPosition < mBlockSize) {
        unsigned char* start = mBlock + mBlockPosition;
        unsigned char* end = mBlock + mBlockSize;
        unsigned char* p = const_cast<unsigned char*>(ObjFindAnyOf(start, end, '\n', '\r', '\r'));
        // A '\n' may be the block's last byte, but a '\r' needs one more byte behind it to tell
        // "\r\n" from a lone '\r'.
        if (p < end && (*p == '\n' || p + 1 < end)) {
            ++mLineNumber;
            mLineEnded = true;
            mBlockPosition = static_cast<int>(p - mBlock) + 1;
            if (*p == '\r' && mBlock[mBlockPosition] == '\n')
                ++mBlockPosition;
            *p = '\0';
            text = reinterpret_cast<char*>(start);
            length = static_cast<int>(p - start);
            return true;
        }
    }
    mLine.SetCount(0);
    if (!ReadPhysicalLine(mLine))
        return false;
    length = mLine.GetCount();
    if (mLine.Add('\0') < 0)
        return false;
    text = mLine.GetArray();
    return true;
}

bool ObjLineReader::ReadStatement()
{
    mKeyword[0] = '\0';
    mEmptyRest[0] = '\0';
    mRestText = mEmptyRest;
    for (;;) {
        // Taken before the line is read, so the statement's offset is the start of its first line
        // and can be given to SeekTo.
        const int64_t lineOffset = GetOffset();
        char* text = nullptr;
        int length = 0;
        if (!NextLine(text, length))
            return false;
        int i = 0;
        while (i < length && IsObjBlank(text[i]))
            ++i;
        if (i == length)
            continue;
        mStatementLine = mLineNumber;
        mStatementOffset = lineOffset;
        // A word longer than kMaxKeyword is cut there, and its remaining letters begin the rest.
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
        mStatementEnded = mLineEnded;
        // Blanks after a backslash are trimmed by now, so they don't hide a continuation.
        if (last == first || text[last - 1] != '\\') {
            // No continuation: the rest stays where it was read (the byte
            // after the line is always there to take the terminator).
            text[last] = '\0';
            mRestText = text + first;
            return true;
        }
        mRest.SetCount(0);
        const char* piece = text;
        for (;;) {
            // The first piece may lie in the block or in mLine, and reading the next line can
            // overwrite either, so it is copied before that.
            const int at = mRest.GetCount();
            if (last > first && mRest.SetCount(at + (last - first)))
                std::memcpy(mRest.GetArray() + at, piece + first, static_cast<size_t>(last - first));
            const int size = mRest.GetCount();
            if (size == 0 || mRest[size - 1] != '\\')
                break;
            // The blank keeps words of two lines apart: "1\" followed by "2" joins to "1 2", not
            // "12".
            mRest[size - 1] = ' ';
            mLine.SetCount(0);
            if (!ReadPhysicalLine(mLine))
                break;
            mStatementEnded = mLineEnded;
            piece = mLine.GetArray();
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
        if (mRest.Add('\0') < 0)
            return true; // out of memory: the rest stays empty
        mRestText = mRest.GetArray();
        return true;
    }
}

// Gives the number of values read, stopping at max, at the end or at the first text that is no
// number. "1.5abc 2" gives 1: strtod takes 1.5, and the next round finds nothing to convert at
// "abc".
int ObjScanDoubles(const char* text, double* values, int max)
{
    int count = 0;
    const char* p = text;
    while (count < max) {
        while (IsObjBlank(*p))
            ++p;
        if (!*p)
            break;
        double value = 0.0;
        if (const char* shortEnd = ScanShortObjDecimal(p, value)) {
            values[count++] = value;
            p = shortEnd;
            continue;
        }
        // Other plain decimal numbers take the fast exact path; signs, "inf",
        // "nan" and hexadecimal forms go through strtod as "%lf" reads them.
        const char* digits = *p == '+' ? p + 1 : p;
        // The word's end bounds from_chars, which needs a range and takes no leading '+', hence
        // the skip above.
        const char* tokenEnd = digits;
        while (*tokenEnd && !IsObjBlank(*tokenEnd))
            ++tokenEnd;
        const auto fast = std::from_chars(digits, tokenEnd, value);
        const char* end = fast.ptr;
        // from_chars reads just the 0 of "0x1F" and gives no value for a number out of range, so
        // both go to strtod, which turns 1e999 into infinity.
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

// Stops behind the last digit, so "7/2/3" gives 7 with the end at "/2/3". Without any digit the
// value and the end stay untouched.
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
    // Characters below '0' wrap to large unsigned values, so one comparison rules out everything
    // but digits.
    unsigned digit = static_cast<unsigned char>(*p) - unsigned('0');
    if (digit > 9)
        return false;
    long long magnitude = 0;
    do {
        // Growth stops once the magnitude is past 2147483648, which long long holds with ease, yet
        // the remaining digits are still consumed and the end lies behind the whole number even
        // when it is refused.
        if (magnitude <= static_cast<long long>(INT_MAX) + 1)
            magnitude = magnitude * 10 + digit;
        digit = static_cast<unsigned char>(*++p) - unsigned('0');
    } while (digit <= 9);
    if (end)
        *end = p;
    // The negative side reaches one further: -2147483648 is taken, 2147483648 is not.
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
    // The size counts the terminator and must be at least 1; with size 4, "smooth" becomes "smo".
    int n = 0;
    while (*p && !IsObjBlank(*p) && n < size - 1)
        word[n++] = *p++;
    word[n] = '\0';
}

// Gives the first match, or the end when there is none. Strides of 16 and 8 bytes are taken only
// while that many remain, so nothing past the end is read.
const unsigned char* ObjFindAnyOf(const unsigned char* p, const unsigned char* end, unsigned char a, unsigned char b,
                                  unsigned char c)
{
#if defined(__SSE2__)
    const __m128i wantA16 = _mm_set1_epi8(static_cast<char>(a));
    const __m128i wantB16 = _mm_set1_epi8(static_cast<char>(b));
    const __m128i wantC16 = _mm_set1_epi8(static_cast<char>(c));
    while (end - p >= 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, wantA16), _mm_cmpeq_epi8(bytes, wantB16)),
                                          _mm_cmpeq_epi8(bytes, wantC16));
        // Bit n stands for byte n, so the count of trailing zeros is the distance to the first
        // match.
        const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hits));
        if (mask)
            return p + std::countr_zero(mask);
        p += 16;
    }
#endif
    // Little-endian order puts the first byte in memory lowest in the word, which the search for
    // the lowest mark depends on.
    if constexpr (std::endian::native == std::endian::little) {
        constexpr uint64_t ones = 0x0101010101010101ull;
        constexpr uint64_t highs = 0x8080808080808080ull;
        // High bit set in each zero byte of v; a borrow can only mark bytes
        // above a true zero, so the lowest mark is exact.
        auto zeroBytes = [](uint64_t v) { return (v - ones) & ~v & highs; };
        const uint64_t wantA = ones * a;
        const uint64_t wantB = ones * b;
        const uint64_t wantC = ones * c;
        while (end - p >= 8) {
            uint64_t word;
            std::memcpy(&word, p, sizeof(word));
            // The exclusive or turns matching bytes into zero. A match in byte 2 sets bit 23, and
            // 23 >> 3 is 2 again.
            const uint64_t hits = zeroBytes(word ^ wantA) | zeroBytes(word ^ wantB) | zeroBytes(word ^ wantC);
            if (hits)
                return p + (std::countr_zero(hits) >> 3);
            p += 8;
        }
    }
    // Takes the last bytes, fewer than 8 on little-endian machines.
    while (p < end && *p != a && *p != b && *p != c)
        ++p;
    return p;
}
