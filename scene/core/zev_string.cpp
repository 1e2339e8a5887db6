/*
 * Implements a byte string that owns one heap block, or points to a shared static zero byte while
 * it has none. No length is stored: it is measured up to the first zero byte, so each length query
 * costs a scan. Text and number assignments go through SetBytes and appends through AppendBytes;
 * these two hold the rules for source text that lies inside the string's own block. Blocks come
 * from ZevRealloc and are released with ZevFree, and the shared byte must be neither written nor
 * freed.
 */
#include "scene/core/zev_string.h"

#include "scene/core/zev_alloc.h"

#include <charconv>
#include <cstdint>
#include <cstring>

namespace {

// Never written: every writable path that could reach it hands out the
// scratch byte instead.
char gSharedEmpty[1] = {0};

char& ScratchByte()
{
    // One byte per thread, reset on each request so that a write by an earlier caller is not seen
    // by the next. References handed out before on the same thread refer to this same byte.
    thread_local char scratch = 0;
    scratch = 0;
    return scratch;
}

// Wide enough for "%d" of any int.
struct IntText {
    // The longest value, -2147483648, takes 11 characters; the zero-initialised rest terminates
    // the text.
    char text[16];
    size_t length;
};

IntText FormatInt(int value)
{
    IntText out{};
    out.length = static_cast<size_t>(std::to_chars(out.text, out.text + sizeof(out.text), value).ptr - out.text);
    return out;
}

// "%f" of the largest double is 317 characters; sized so nothing is cut.
struct DoubleText {
    char text[400];
    size_t length;
};

// Same text as "%f" in the C locale, whatever locale the process has.
DoubleText FormatDouble(double value)
{
    DoubleText out{};
    // Fixed notation with six digits after the point: 0.5 gives "0.500000".
    out.length = static_cast<size_t>(
        std::to_chars(out.text, out.text + sizeof(out.text), value, std::chars_format::fixed, 6).ptr - out.text);
    return out;
}

const char* OrEmpty(const char* text) { return text ? text : ""; }

int Sign(int value) { return (value > 0) - (value < 0); }

bool IsAsciiSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}


// strchr also finds the terminator of the set, so a zero byte is ruled out first.
bool IsDelimiter(char c, const char* delimiters) { return c != '\0' && std::strchr(delimiters, c) != nullptr; }

}  // namespace

// --- construction and release -------------------------------------------

ZevString::ZevString() : mText(gSharedEmpty) {}

// mText is set before the body runs because SetBytes inspects the current block.
ZevString::ZevString(const ZevString& other) : mText(gSharedEmpty)
{
    SetBytes(other.mText, other.GetLength());
}

// Takes over the block without copying, and leaves the source as a valid empty string.
ZevString::ZevString(ZevString&& other) noexcept : mText(other.mText)
{
    other.mText = gSharedEmpty;
}

ZevString::ZevString(const char* text) : mText(gSharedEmpty)
{
    if (text)
        SetBytes(text, std::strlen(text));
}

// The caller guarantees count readable bytes. A zero byte among them is copied, but ends the text
// for later length queries.
ZevString::ZevString(const char* bytes, size_t count) : mText(gSharedEmpty)
{
    if (bytes)
        SetBytes(bytes, count);
}

ZevString::ZevString(char c, size_t count) : mText(gSharedEmpty)
{
    if (count == 0)
        return;
    mText = static_cast<char*>(ZevRealloc(nullptr, count + 1));
    std::memset(mText, c, count);
    mText[count] = '\0';
}

ZevString::ZevString(int value) : mText(gSharedEmpty)
{
    const IntText t = FormatInt(value);
    SetBytes(t.text, t.length);
}

ZevString::ZevString(float value) : ZevString(static_cast<double>(value)) {}

ZevString::ZevString(double value) : mText(gSharedEmpty)
{
    const DoubleText t = FormatDouble(value);
    SetBytes(t.text, t.length);
}

ZevString::~ZevString() { ReleaseBlock(); }

// --- size and access -------------------------------------------------------

size_t ZevString::GetLength() const { return mText ? std::strlen(mText) : 0; }

// An owned block can hold empty text too, for instance after '\0' is assigned, so the first byte
// is tested as well as the pointer.
bool ZevString::IsEmpty() const { return !mText || mText == gSharedEmpty || mText[0] == '\0'; }

ZevString& ZevString::Clear()
{
    ReleaseBlock();
    return *this;
}

char& ZevString::operator[](int index)
{
    if (index >= 0 && static_cast<int64_t>(index) < static_cast<int64_t>(GetLength()))
        return mText[index];
    // A write outside the text lands in the scratch byte and is lost, so the terminator cannot be
    // overwritten this way.
    return ScratchByte();
}

char ZevString::operator[](int index) const
{
    if (index >= 0 && static_cast<int64_t>(index) < static_cast<int64_t>(GetLength()))
        return mText[index];
    return '\0';
}

// The shared zero byte is not handed out for writing. An owned buffer has room for the current
// text and its terminator; callers cannot count on more.
char* ZevString::Buffer() { return IsShared() ? &ScratchByte() : mText; }

void ZevString::Swap(ZevString& other)
{
    char* text = mText;
    mText = other.mText;
    other.mText = text;
}

// --- assignment ------------------------------------------------------------

ZevString& ZevString::operator=(const ZevString& other)
{
    if (this != &other)
        SetBytes(other.mText, other.GetLength());
    return *this;
}

ZevString& ZevString::operator=(ZevString&& other) noexcept
{
    if (this != &other) {
        // Releasing first means the swap hands the shared empty byte to the source.
        ReleaseBlock();
        Swap(other);
    }
    return *this;
}

ZevString& ZevString::operator=(const char* text)
{
    SetBytes(text, text ? std::strlen(text) : 0);
    return *this;
}

ZevString& ZevString::operator=(char c)
{
    char* block = static_cast<char*>(ZevRealloc(nullptr, 2));
    block[0] = c;
    block[1] = '\0';
    ReleaseBlock();
    mText = block;
    return *this;
}

ZevString& ZevString::operator=(int value)
{
    const IntText t = FormatInt(value);
    SetBytes(t.text, t.length);
    return *this;
}

ZevString& ZevString::operator=(float value) { return *this = static_cast<double>(value); }

ZevString& ZevString::operator=(double value)
{
    const DoubleText t = FormatDouble(value);
    SetBytes(t.text, t.length);
    return *this;
}

ZevString& ZevString::Assign(const char* text, size_t count)
{
    // The count is an upper limit: strnlen stops at an earlier zero byte, so "abc" with a count of
    // 10 copies three bytes.
    SetBytes(text, text ? strnlen(text, count) : 0);
    return *this;
}

// --- appending -------------------------------------------------------------

ZevString& ZevString::operator+=(const ZevString& other)
{
    // Appending a string to itself works, because AppendBytes recognises a source in its own
    // block.
    AppendBytes(other.mText, other.GetLength());
    return *this;
}

ZevString& ZevString::operator+=(char c)
{
    AppendBytes(&c, 1);
    return *this;
}

ZevString& ZevString::operator+=(const char* text)
{
    if (text)
        AppendBytes(text, std::strlen(text));
    return *this;
}

ZevString& ZevString::operator+=(int value)
{
    const IntText t = FormatInt(value);
    AppendBytes(t.text, t.length);
    return *this;
}

ZevString& ZevString::operator+=(float value) { return *this += static_cast<double>(value); }

ZevString& ZevString::operator+=(double value)
{
    const DoubleText t = FormatDouble(value);
    AppendBytes(t.text, t.length);
    return *this;
}

ZevString& ZevString::Append(const char* text, size_t count)
{
    if (!text || count == 0) {
        ReleaseBlock();
        return *this;
    }
    AppendBytes(text, strnlen(text, count));
    return *this;
}

// --- comparison ------------------------------------------------------------

int ZevString::Compare(const char* text) const { return Sign(std::strcmp(OrEmpty(mText), OrEmpty(text))); }

int ZevString::CompareNoCase(const char* text) const
{
    const unsigned char* a = reinterpret_cast<const unsigned char*>(OrEmpty(mText));
    const unsigned char* b = reinterpret_cast<const unsigned char*>(OrEmpty(text));
    for (;; ++a, ++b) {
        const int ca = static_cast<unsigned char>(ZevAsciiLower(static_cast<char>(*a)));
        const int cb = static_cast<unsigned char>(ZevAsciiLower(static_cast<char>(*b)));
        // Two equal zero bytes mean that both texts ended, which returns 0. Otherwise the result
        // is the byte difference and not just -1 or 1: "a" against "c" gives -2.
        if (ca != cb || ca == 0)
            return ca - cb;
    }
}

bool ZevString::operator==(const ZevString& other) const { return Compare(other.mText) == 0; }
bool ZevString::operator!=(const ZevString& other) const { return Compare(other.mText) != 0; }
bool ZevString::operator<(const ZevString& other) const { return Compare(other.mText) < 0; }
bool ZevString::operator<=(const ZevString& other) const { return Compare(other.mText) <= 0; }
bool ZevString::operator>(const ZevString& other) const { return Compare(other.mText) > 0; }
bool ZevString::operator>=(const ZevString& other) const { return Compare(other.mText) >= 0; }
// Compare reads null as empty text, so an empty string equals a null pointer.
bool ZevString::operator==(const char* text) const { return Compare(text) == 0; }
bool ZevString::operator!=(const char* text) const { return Compare(text) != 0; }
bool ZevString::operator<(const char* text) const { return Compare(text) < 0; }
bool ZevString::operator<=(const char* text) const { return Compare(text) <= 0; }
bool ZevString::operator>(const char* text) const { return Compare(text) > 0; }
bool ZevString::operator>=(const char* text) const { return Compare(text) >= 0; }

bool operator==(const char* a, const ZevString& b) { return b.Compare(a) == 0; }
bool operator!=(const char* a, const ZevString& b) { return b.Compare(a) != 0; }
// The string is the right operand here, so the test is mirrored: for "a" < "b", b.Compare("a") is
// 1 and the result is true.
bool operator<(const char* a, const ZevString& b) { return b.Compare(a) > 0; }
bool operator<=(const char* a, const ZevString& b) { return b.Compare(a) >= 0; }
bool operator>(const char* a, const ZevString& b) { return b.Compare(a) < 0; }
bool operator>=(const char* a, const ZevString& b) { return b.Compare(a) <= 0; }

// --- transformations -------------------------------------------------------

ZevString ZevString::ToUpper() const
{
    ZevString copy(*this);
    // An empty copy still points at the shared byte; the loop ends before writing to it.
    for (char* p = copy.mText; *p; ++p)
        *p = ZevAsciiUpper(*p);
    return copy;
}

ZevString ZevString::ToLower() const
{
    ZevString copy(*this);
    for (char* p = copy.mText; *p; ++p)
        *p = ZevAsciiLower(*p);
    return copy;
}

ZevString ZevString::Copy(size_t count, size_t start) const
{
    const size_t length = GetLength();
    // The signed test catches a negative count converted to size_t, such as -1, and gives an empty
    // string. A start equal to the length passes and ends up empty as well.
    if (start > length || static_cast<int32_t>(count) < 0)
        return ZevString();
    // Limits the count to what is left: "hello" with start 3 and count 10 gives the last 2 bytes,
    // "lo".
    if (count + start > length)
        count = length - start;
    return ZevString(mText + start, count);
}

ZevString ZevString::Mid(size_t start, size_t count) const
{
    if (count == 0)
        return ZevString();
    return Copy(count, start);
}

ZevString ZevString::Mid(size_t start) const { return Copy(GetLength(), start); }

ZevString ZevString::Left(size_t count) const
{
    if (count == 0)
        return ZevString();
    return Copy(count, 0);
}

ZevString ZevString::Right(size_t count) const
{
    if (count == 0)
        return ZevString();
    const size_t length = GetLength();
    // The sizes are compared before subtracting, since the unsigned difference would wrap. "hello"
    // with a count of 2 starts at 3 and gives "lo".
    return Copy(count, count >= length ? 0 : length - count);
}

ZevString ZevString::Pad(int side, size_t size, char fill) const
{
    // Longer text is cut to the size as well: "hello" padded to 3 becomes "hel".
    ZevString result = Left(size);
    const size_t length = result.GetLength();
    if (length >= size)
        return result;
    const size_t missing = size - length;
    // Side 0 fills on the right, 1 on the left and 2 on both; another value adds no fill.
    switch (side) {
    case 0:
        return result + ZevString(fill, missing);
    case 1:
        return ZevString(fill, missing) + result;
    case 2:
        // An odd remainder goes to the right: "ab" padded to 5 with '*' has 3 missing and becomes
        // "*ab**".
        return ZevString(fill, missing / 2) + result + ZevString(fill, missing - missing / 2);
    default:
        return result;
    }
}

ZevString ZevString::Trim(int side, char c) const
{
    // A zero c selects ASCII whitespace instead of one particular byte.
    const auto inRun = [c](char byte) { return c == '\0' ? IsAsciiSpace(byte) : byte == c; };
    size_t begin = 0;
    size_t end = GetLength();
    // Side 1 trims the start, 0 the end and 2 both, matching the sides of Pad.
    if (side == 1 || side == 2) {
        while (begin < end && inRun(mText[begin]))
            ++begin;
    }
    if (side == 0 || side == 2) {
        // Stopping at begin makes text that consists only of trimmed bytes come out empty.
        while (end > begin && inRun(mText[end - 1]))
            --end;
    }
    return ZevString(mText + begin, end - begin);
}

// --- search ----------------------------------------------------------------

int ZevString::Find(char c, size_t start) const
{
    const size_t length = GetLength();
    if (c == '\0')
        return static_cast<int>(length);
    // A start past the end is moved to the terminator, so the search gives -1 instead of reading
    // beyond the text.
    if (start > length)
        start = length;
    const char* hit = std::strchr(mText + start, c);
    return hit ? static_cast<int>(hit - mText) : -1;
}

int ZevString::Find(const char* pattern, size_t start) const
{
    // A null pattern counts as found at 0 whatever start is, while an empty one is found at start
    // itself.
    if (!pattern)
        return 0;
    const size_t length = GetLength();
    if (start > length)
        start = length;
    const char* hit = std::strstr(mText + start, pattern);
    return hit ? static_cast<int>(hit - mText) : -1;
}

int ZevString::ReverseFind(char c) const
{
    if (c == '\0')
        return static_cast<int>(GetLength());
    const char* hit = std::strrchr(mText, c);
    return hit ? static_cast<int>(hit - mText) : -1;
}

int ZevString::FindOneOf(const char* set, size_t start) const
{
    if (!set)
        return -1;
    const size_t length = GetLength();
    if (start > length)
        start = length;
    const char* hit = std::strpbrk(mText + start, set);
    return hit ? static_cast<int>(hit - mText) : -1;
}

// --- replacement -----------------------------------------------------------

bool ZevString::ReplaceStep(const char* pattern, const char* replacement, size_t start, size_t* resume)
{
    const size_t length = GetLength();
    if (start > length)
        start = length;
    const char* hit = std::strstr(mText + start, pattern);
    if (!hit)
        return false;
    const size_t offset = static_cast<size_t>(hit - mText);
    const size_t patternLength = std::strlen(pattern);
    const size_t replacementLength = std::strlen(replacement);

    // Built in a fresh string: the replacement may point into this one.
    ZevString result(mText, offset);
    result.AppendBytes(replacement, replacementLength);
    result.AppendBytes(mText + offset + patternLength, length - offset - patternLength);
    // The old block now belongs to result and is freed on return, so pattern and replacement must
    // not be read after this point.
    Swap(result);
    *resume = offset + replacementLength;
    return true;
}

bool ZevString::FindAndReplace(const char* pattern, const char* replacement, size_t start)
{
    if (!pattern)
        return false;
    size_t resume = 0;
    // Replaces only the first match from start on. An empty pattern matches at start, so the
    // replacement is inserted there.
    return ReplaceStep(pattern, OrEmpty(replacement), start, &resume);
}

bool ZevString::ReplaceAll(const char* pattern, const char* replacement)
{
    // An empty pattern matches everywhere and would never stop.
    if (!pattern || pattern[0] == '\0')
        return false;
    // Own copies: either text could point into this string's block, which
    // each step replaces.
    const ZevString what(pattern);
    const ZevString with(OrEmpty(replacement));
    bool replaced = false;
    size_t position = 0;
    // Each search resumes after the inserted text, so a replacement that contains the pattern is
    // not replaced again. Turning "-" into "--" in "a-b-c" resumes at 3, then at 6, and gives
    // "a--b--c".
    while (ReplaceStep(what.mText, with.mText, position, &position))
        replaced = true;
    return replaced;
}

bool ZevString::ReplaceAllChars(char from, char to)
{
    bool replaced = false;
    // A zero byte would name the terminator, which is not part of the text, and a shared string
    // has no characters to replace.
    if (from == '\0' || IsShared())
        return false;
    for (char* p = mText; *p; ++p) {
        if (*p == from) {
            *p = to;
            replaced = true;
            // Writing a zero ends the text here; the block keeps its size.
            if (to == '\0')
                break;
        }
    }
    return replaced;
}

// --- tokens ----------------------------------------------------------------

int ZevString::GetTokenCount(const char* delimiters) const
{
    const char* set = OrEmpty(delimiters);
    int count = 0;
    bool inToken = false;
    for (const char* p = mText; *p; ++p) {
        const bool delimiter = IsDelimiter(*p, set);
        // A token starts where a non-delimiter follows a delimiter or the beginning, so a run of
        // delimiters separates only once: "a,,b" has 2 tokens. With an empty or null set,
        // non-empty text is one token.
        if (!delimiter && !inToken)
            ++count;
        inToken = !delimiter;
    }
    return count;
}

ZevString ZevString::GetToken(int index, const char* delimiters) const
{
    if (index < 0)
        return ZevString();
    const char* set = OrEmpty(delimiters);
    const char* p = mText;
    // Splits by the same rule as GetTokenCount, so indices below that count give a token and
    // larger ones an empty string.
    for (int current = 0;; ++current) {
        while (*p && IsDelimiter(*p, set))
            ++p;
        if (!*p)
            return ZevString();
        const char* begin = p;
        while (*p && !IsDelimiter(*p, set))
            ++p;
        if (current == index)
            return ZevString(begin, static_cast<size_t>(p - begin));
    }
}

// --- storage ---------------------------------------------------------------

bool ZevString::IsShared() const { return mText == gSharedEmpty; }

void ZevString::ReleaseBlock()
{
    // The shared byte was not allocated, so it must not reach ZevFree.
    if (mText && !IsShared())
        ZevFree(mText);
    mText = gSharedEmpty;
}

// Replaces the text with count bytes, which may come from this string's own block. Empty input
// returns to the shared byte without allocating.
void ZevString::SetBytes(const char* bytes, size_t count)
{
    if (count == 0 || !bytes) {
        ReleaseBlock();
        return;
    }
    if (IsShared()) {
        mText = static_cast<char*>(ZevRealloc(nullptr, count + 1));
        std::memcpy(mText, bytes, count);
    } else if (std::strlen(mText) == count) {
        // The block already fits text of this length. memmove is needed because source and target
        // may overlap.
        std::memmove(mText, bytes, count);
    } else {
        // The source may lie inside the block, which realloc could move.
        char* block = static_cast<char*>(ZevRealloc(nullptr, count + 1));
        // Copied before the old block is freed, since the bytes may lie in it.
        std::memcpy(block, bytes, count);
        ZevFree(mText);
        mText = block;
    }
    mText[count] = '\0';
}

void ZevString::AppendBytes(const char* bytes, size_t count)
{
    if (count == 0)
        return;
    const size_t length = GetLength();
    const bool shared = IsShared();
    // Appending from inside our own block: remember the offset across realloc.
    const uintptr_t from = reinterpret_cast<uintptr_t>(bytes);
    // Addresses are compared as integers, because ordering pointers to unrelated objects has no
    // specified result in C++.
    const uintptr_t base = reinterpret_cast<uintptr_t>(mText);
    const bool inside = !shared && from >= base && from <= base + length;
    const size_t offset = inside ? static_cast<size_t>(from - base) : 0;

    // For a shared string null is passed, which asks for a new block; the shared byte did not come
    // from the allocator and cannot be resized.
    char* block = static_cast<char*>(ZevRealloc(shared ? nullptr : mText, length + count + 1));
    // The old address may be stale by now, so an inside source is rebuilt from its offset. When
    // "ab" is appended to itself, offset is 0 and two bytes go from block to block + 2, giving
    // "abab".
    const char* source = inside ? block + offset : bytes;
    std::memmove(block + length, source, count);
    block[length + count] = '\0';
    mText = block;
}

// --- concatenation ---------------------------------------------------------

ZevString operator+(const ZevString& a, const ZevString& b)
{
    ZevString result(a);
    result += b;
    return result;
}

ZevString operator+(const ZevString& a, char b)
{
    ZevString result(a);
    result += b;
    return result;
}

ZevString operator+(char a, const ZevString& b)
{
    // Uses the constructor with a byte count, as a lone char has no terminator.
    ZevString result(&a, 1);
    result += b;
    return result;
}

ZevString operator+(const ZevString& a, const char* b)
{
    ZevString result(a);
    result += b;
    return result;
}

ZevString operator+(const char* a, const ZevString& b)
{
    // A null left side adds nothing, so the result is a copy of b.
    if (!a)
        return b;
    ZevString result(a);
    result += b;
    return result;
}

ZevString operator+(const ZevString& a, int b)
{
    ZevString result(a);
    result += b;
    return result;
}

ZevString operator+(int a, const ZevString& b)
{
    // The number is turned into decimal text first: 3 before the string "x" gives "3x".
    ZevString result(a);
    result += b;
    return result;
}

ZevString operator+(const ZevString& a, float b)
{
    ZevString result(a);
    result += b;
    return result;
}

ZevString operator+(float a, const ZevString& b)
{
    ZevString result(a);
    result += b;
    return result;
}

ZevString operator+(const ZevString& a, double b)
{
    // The number is appended with six decimals: "x" followed by 1.5 gives "x1.500000".
    ZevString result(a);
    result += b;
    return result;
}

ZevString operator+(double a, const ZevString& b)
{
    ZevString result(a);
    result += b;
    return result;
}
