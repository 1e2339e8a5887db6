#include "scene/formats/cache/cache_char_classes.h"

#include <cctype>
#include <cwctype>

namespace {

constexpr char16_t kCacheExtraLetters[] = {0x2103, 0x3005, 0x309B, 0x309C, 0x309D, 0x309E, 0x30FC, 0x30FD, 0x30FE};

int LowByte(int c)
{
    return c & 0xFF;
}

wint_t WideArgument(char16_t c)
{
    return static_cast<wint_t>(c);
}

} // namespace

bool CacheCharIsAscii(int c) { return LowByte(c) < 0x80; }
bool CacheCharIsUpper(int c) { return std::isupper(LowByte(c)) != 0; }
bool CacheCharIsLower(int c) { return std::islower(LowByte(c)) != 0; }
bool CacheCharIsDigit(int c) { return std::isdigit(LowByte(c)) != 0; }
bool CacheCharIsHexDigit(int c) { return std::isxdigit(LowByte(c)) != 0; }
bool CacheCharIsAlnum(int c) { return std::isalnum(LowByte(c)) != 0; }
bool CacheCharIsAlpha(int c) { return CacheCharIsAlnum(c) && !CacheCharIsDigit(c); }
bool CacheCharIsPunct(int c) { return std::ispunct(LowByte(c)) != 0; }
bool CacheCharIsPrint(int c) { return std::isprint(LowByte(c)) != 0; }
bool CacheCharIsSpace(int c) { return std::isspace(LowByte(c)) != 0; }
bool CacheCharIsGraph(int c) { return std::isgraph(LowByte(c)) != 0; }
bool CacheCharIsCntrl(int c) { return std::iscntrl(LowByte(c)) != 0; }
bool CacheCharIsNewline(int c)
{
    const int byte = LowByte(c);
    return (byte == '\n' || byte == '\r') && std::iscntrl(byte);
}
bool CacheCharIsTab(int c) { return LowByte(c) == '\t' && std::iscntrl('\t'); }
bool CacheCharIsExtraLetter(int) { return false; }

bool CacheCharIsExtraLetter(char16_t c)
{
    for (char16_t letter : kCacheExtraLetters) {
        if (letter > c)
            return false;
        if (letter == c)
            return true;
    }
    return false;
}

bool CacheCharIsAscii(char16_t c) { return c < 0x80; }
bool CacheCharIsUpper(char16_t c) { return std::iswupper(WideArgument(c)) != 0; }
bool CacheCharIsLower(char16_t c) { return std::iswlower(WideArgument(c)) != 0; }
bool CacheCharIsDigit(char16_t c) { return std::iswdigit(WideArgument(c)) != 0; }
bool CacheCharIsHexDigit(char16_t c) { return std::iswxdigit(WideArgument(c)) != 0; }
bool CacheCharIsAlnum(char16_t c) { return std::iswalnum(WideArgument(c)) != 0 || CacheCharIsExtraLetter(c); }
bool CacheCharIsAlpha(char16_t c) { return CacheCharIsAlnum(c) && !CacheCharIsDigit(c); }
bool CacheCharIsPunct(char16_t c) { return std::iswpunct(WideArgument(c)) != 0 && !CacheCharIsExtraLetter(c); }
bool CacheCharIsPrint(char16_t c)
{
    if (c == 9 && std::iswcntrl(9))
        return false;
    return std::iswprint(WideArgument(c)) != 0 || CacheCharIsExtraLetter(c);
}
bool CacheCharIsSpace(char16_t c) { return std::iswspace(WideArgument(c)) != 0; }
bool CacheCharIsGraph(char16_t c) { return std::iswgraph(WideArgument(c)) != 0 || CacheCharIsExtraLetter(c); }
bool CacheCharIsCntrl(char16_t c) { return std::iswcntrl(WideArgument(c)) != 0; }
bool CacheCharIsNewline(char16_t c) { return (c == u'\n' || c == u'\r') && std::iswcntrl(WideArgument(c)); }
bool CacheCharIsTab(char16_t c) { return c == 9 && std::iswcntrl(9); }

int CacheCharToLower(int c) { return std::tolower(LowByte(c)); }
int CacheCharToUpper(int c) { return std::toupper(LowByte(c)); }

char16_t CacheCharToLower(char16_t c)
{
    const wint_t mapped = std::towlower(WideArgument(c));
    return mapped <= 0xFFFF ? static_cast<char16_t>(mapped) : c;
}

char16_t CacheCharToUpper(char16_t c)
{
    const wint_t mapped = std::towupper(WideArgument(c));
    return mapped <= 0xFFFF ? static_cast<char16_t>(mapped) : c;
}

char CacheReplacementChar() { return '?'; }
char16_t CacheReplacementWideChar() { return u'?'; }
